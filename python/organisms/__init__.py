"""The organisms simulation from Python: the runs and studies of ``organisms-lab``, as pandas
tables, NumPy pictures and dicts, equal to what the lab writes for the same arguments.

    import organisms
    run = organisms.run(5, 3000, table=True, events=True)
    run.table            # the organism table after every frame (run --table)
    run.events           # every founder, birth and death (run --events)
    run.picture          # the screen at the end, 480 x 640 palette indices (run --png)
    organisms.palette[run.picture]   # the same as RGB, for matplotlib's imshow
    for line in run.log_lines(): ... # the call log (run --log), a line at a time

    summary, contests = organisms.study(range(100), 5000)   # study: summary.json, contests.csv

Runs and studies leave the interpreter free while they go (other threads run on) and stop with
Ctrl-C (KeyboardInterrupt); a study uses every core unless given ``jobs``.
"""

import io
import json
import os
from typing import Iterator, NamedTuple, Optional

import numpy as np
import pandas as pd

from . import _organisms

__all__ = ["run", "study", "Run", "Study", "palette", "traits", "__version__"]

__version__ = _organisms.version

#: The 16 colours of the screen as RGB rows: ``palette[picture]`` is the picture in colour.
palette = np.array(_organisms.palette, dtype=np.uint8)
palette.setflags(write=False)

#: The four traits: each one's mark, short name, effect in words and in numbers, the palette
#: colours of its mark and of its line in the lab's charts, and what it adds to the litter limit
#: and to the odds of winning a fight.
traits = pd.DataFrame(_organisms.traits,
                      columns=["trait", "mark", "name", "effect", "in_numbers", "color",
                               "chart_color", "litter_bonus", "fight_bonus"]).set_index("trait")


def _table(text: bytes) -> pd.DataFrame:
    """A CSV file of the lab as a DataFrame. Every column is whole numbers but the events' text;
    where some rows leave a column empty (no parent, no survivor) it is pandas's nullable Int64,
    so that ids stay whole and ``to_csv(index=False)`` writes the lab's file again (after the
    ``# rules:`` line a variant's file begins with, kept in ``frame.attrs["rules"]``)."""
    rules = ""
    if text.startswith(b"# rules: "):  # a variant's file names its rules on a first line
        first_line, _, text = text.partition(b"\n")
        rules = first_line[len(b"# rules: "):].decode()
    frame = pd.read_csv(io.BytesIO(text))
    for column in frame.columns:
        if frame[column].dtype.kind == "f":
            frame[column] = frame[column].astype("Int64")
    frame.attrs["rules"] = rules
    return frame


def _settings(rules) -> list:
    """Rule variants as NAME=VALUE settings, as the lab's command line would take them."""
    if rules is None:
        return []
    if isinstance(rules, dict):
        return [f"{name}={value}" for name, value in rules.items()]
    raise ValueError(f"rules: expected None or a dict of NAME -> VALUE, not {type(rules).__name__}")


def _whole(name: str, value) -> int:
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name}: expected a whole number, not {value!r}")
    return int(value)


class Run:
    """One run from a seed, as ``organisms-lab run --seed SEED --frames FRAMES`` makes it."""

    def __init__(self, seed: int, frames: int, picture: np.ndarray, table: Optional[bytes],
                 events: Optional[bytes], rules: list):
        self.seed = seed
        self.frames = frames
        #: The screen the run ends on: 480 rows of 640 palette indices (0 to 15).
        self.picture = picture
        self._texts = {"table": table, "events": events}
        self._frames = {}
        self._rules = rules

    def _kept(self, name: str) -> pd.DataFrame:
        if name not in self._frames:
            if self._texts[name] is None:
                raise AttributeError(f"this run kept no {name}: pass {name}=True to organisms.run")
            self._frames[name] = _table(self._texts[name])
        return self._frames[name]

    @property
    def table(self) -> pd.DataFrame:
        """The 30 slots after every frame, with the columns of ``run --table``."""
        return self._kept("table")

    @property
    def events(self) -> pd.DataFrame:
        """Every founder, birth and death, with the columns of ``run --events``."""
        return self._kept("events")

    def log_lines(self) -> Iterator[str]:
        """The run's call log (``run --log``), one line at a time without its line end. The run
        is made again as the lines are read, so that a long log never has to fit in memory."""
        return _organisms.LogLines(self.seed, self.frames, self._rules)

    def __repr__(self) -> str:
        return f"organisms.Run(seed={self.seed}, frames={self.frames})"


def run(seed: int, frames: int, *, events: bool = False, table: bool = False,
        png: Optional[os.PathLike] = None, rules: Optional[dict] = None) -> Run:
    """One run from ``seed`` (0 to 65535) for ``frames`` normal frames; the key test of the last
    finds a key, as ``organisms-lab run`` has it. ``table`` and ``events`` keep those tables;
    ``png`` writes the final screen to that file, whole or not at all, as ``--png`` does."""
    seed = _whole("seed", seed)
    frames = _whole("frames", frames)
    settings = _settings(rules)
    png_path = None if png is None else os.fsdecode(os.fspath(png))
    result = _organisms.run(seed, frames, bool(table), bool(events), png_path, settings)
    return Run(seed, frames, result["picture"], result["table"], result["events"], settings)


class Study(NamedTuple):
    """A study: ``summary`` holds the fields of summary.json, ``contests`` the rows of
    contests.csv."""
    summary: dict
    contests: pd.DataFrame


def _seed_range(seeds) -> tuple:
    if isinstance(seeds, range):
        if seeds.step != 1 or len(seeds) == 0:
            raise ValueError(f"seeds: expected consecutive seeds, as range(FIRST, LAST + 1), "
                             f"not {seeds!r}")
        return seeds.start, seeds.stop - 1
    try:
        listed = [_whole("seeds", seed) for seed in seeds]
    except TypeError as error:
        raise TypeError(f"seeds: expected a range or a list of whole numbers, not {seeds!r}") \
            from error
    if not listed or listed != list(range(listed[0], listed[0] + len(listed))):
        raise ValueError("seeds: expected consecutive seeds in increasing order, "
                         "as organisms-lab study --seeds FIRST-LAST runs them")
    return listed[0], listed[-1]


def study(seeds, frames: int, *, jobs: Optional[int] = None,
          rules: Optional[dict] = None) -> Study:
    """The run of every seed (a range of consecutive seeds, 0 to 65535) for ``frames`` frames,
    as ``organisms-lab study --seeds FIRST-LAST --frames FRAMES`` makes it, on ``jobs`` threads
    (default: every hardware thread). The same figures for any ``jobs``."""
    first, last = _seed_range(seeds)
    for seed in (first, last):
        if not 0 <= seed <= 65535:
            raise ValueError(f"seeds: {seed} is outside 0 to 65535")
    frames = _whole("frames", frames)
    if jobs is not None:
        jobs = _whole("jobs", jobs)
    contests, summary = _organisms.study(first, last, frames, jobs, _settings(rules))
    return Study(json.loads(summary), _table(contests))
