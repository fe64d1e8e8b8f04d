"""The Python module against organisms-lab's own files for the same arguments, its errors, and
how it shares the interpreter: other threads run on while it works, and Ctrl-C (or an exception
sent to its thread) stops it and its worker threads.

Needs PYTHONPATH naming the built package and ORGANISMS_LAB the lab (the ctest entry sets both).
"""
import ctypes
import itertools
import json
import os
import signal
import subprocess
import threading
import time
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

import organisms

LAB = os.environ["ORGANISMS_LAB"]

# Long enough that no test sees it end: every seed for 5,000 frames takes a minute on 15 cores.
ENDLESS_STUDY = (range(0, 65536), 5000)


def lab(*arguments):
    subprocess.run([LAB, *map(str, arguments)], check=True, stdout=subprocess.DEVNULL)


def threads_of_this_process():
    return len(os.listdir("/proc/self/task"))


def wait_for_threads(count, seconds=2.0):
    """True once the process is back to `count` threads; joined threads may take a moment."""
    deadline = time.monotonic() + seconds
    while threads_of_this_process() > count and time.monotonic() < deadline:
        time.sleep(0.01)
    return threads_of_this_process() <= count


# Seed 5 is a reference run; 20157 fills the table (many births, deaths and kills); 42's first
# contest never ends within these frames, 1's ends on a survivor screen.
@pytest.mark.parametrize("seed,frames", [(1, 1000), (5, 3000), (42, 1500), (20157, 2500)])
def test_run_equals_the_labs_files(tmp_path, seed, frames):
    lab("run", "--seed", seed, "--frames", frames, "--log", tmp_path / "log",
        "--table", tmp_path / "table.csv", "--events", tmp_path / "events.csv",
        "--png", tmp_path / "lab.png")
    run = organisms.run(seed, frames, table=True, events=True, png=tmp_path / "module.png")

    assert run.table.to_csv(index=False) == (tmp_path / "table.csv").read_text()
    assert run.events.to_csv(index=False) == (tmp_path / "events.csv").read_text()
    assert (tmp_path / "module.png").read_bytes() == (tmp_path / "lab.png").read_bytes()
    with Image.open(tmp_path / "lab.png") as png:
        assert png.mode == "P"
        assert np.array_equal(run.picture, np.asarray(png))
        assert np.array_equal(organisms.palette[run.picture], np.asarray(png.convert("RGB")))
    assert list(run.log_lines()) == (tmp_path / "log").read_text().splitlines()
    # Each reading of the log is the run made again, from its first call.
    assert next(iter(run.log_lines())) == f"srand {seed}"


def test_study_equals_the_labs_files(tmp_path):
    lab("study", "--seeds", "3-10", "--frames", 3000, "--out", tmp_path / "study")
    study = organisms.study(range(3, 11), 3000, jobs=3)
    summary, contests = study
    with open(tmp_path / "study" / "summary.json") as file:
        assert summary == json.load(file)
    assert contests.to_csv(index=False) == (tmp_path / "study" / "contests.csv").read_text()
    # A list of consecutive seeds is the same study, and so is one on a single thread.
    again = organisms.study(list(range(3, 11)), 3000, jobs=1)
    assert again.summary == summary and again.contests.equals(contests)


# A variant is the lab's --set: the same files, its rules recorded in them.
def test_rules_are_the_labs_variants(tmp_path):
    settings = {"trait2.kill": 0, "slots": 40}
    lab("run", "--seed", 20157, "--frames", 1500, "--set", "trait2.kill=0", "--set", "slots=40",
        "--table", tmp_path / "table.csv", "--log", tmp_path / "log")
    run = organisms.run(20157, 1500, table=True, rules=settings)
    rules_line, _, lab_table = (tmp_path / "table.csv").read_text().partition("\n")
    assert rules_line == "# rules: " + run.table.attrs["rules"]
    assert run.table.to_csv(index=False) == lab_table
    assert list(run.log_lines()) == (tmp_path / "log").read_text().splitlines()
    lab("study", "--seeds", "0-5", "--frames", 2000, "--set", "trait2.kill=0", "--set",
        "slots=40", "--out", tmp_path / "study")
    summary, contests = organisms.study(range(0, 6), 2000, rules=settings)
    with open(tmp_path / "study" / "summary.json") as file:
        assert summary == json.load(file)
    assert contests.to_csv(index=False) == (tmp_path / "study" / "contests.csv").read_text()


def test_outputs_a_run_did_not_ask_for_are_refused():
    run = organisms.run(5, 10)
    for name, hint in (("table", "table=True"), ("events", "events=True")):
        with pytest.raises(AttributeError, match=hint):
            getattr(run, name)


@pytest.mark.parametrize("call,error,words", [
    (lambda: organisms.run(-1, 10), ValueError, "outside 0 to 65535"),
    (lambda: organisms.run(65536, 10), ValueError, "outside 0 to 65535"),
    (lambda: organisms.run(5, 0), ValueError, "frames: 0 is outside"),
    (lambda: organisms.run(5, 2 ** 41), ValueError, "frames: .* is outside"),
    (lambda: organisms.run(5.0, 10), TypeError, "whole number"),
    (lambda: organisms.run(True, 10), TypeError, "whole number"),
    (lambda: organisms.run(5, 10, rules={"litter": 3}), ValueError, "unknown rule"),
    (lambda: organisms.run(5, 10, rules={"slots": 65}), ValueError, "slots"),
    (lambda: organisms.run(5, 10, rules="litter=3"), ValueError, "dict"),
    (lambda: organisms.study(range(0, 10, 2), 10), ValueError, "consecutive"),
    (lambda: organisms.study([4, 3], 10), ValueError, "consecutive"),
    (lambda: organisms.study(range(0), 10), ValueError, "consecutive"),
    (lambda: organisms.study(range(65535, 65537), 10), ValueError, "65536 is outside"),
    (lambda: organisms.study(range(3), 10, jobs=0), ValueError, "jobs: 0"),
    (lambda: organisms.study(range(3), 10, rules={"founders": 40}), ValueError, "founders"),
    (lambda: organisms.study(3, 10), TypeError, "range"),
])
def test_bad_arguments_are_named(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_a_png_that_cannot_be_written_is_an_os_error(tmp_path):
    with pytest.raises(OSError, match="missing"):
        organisms.run(5, 10, png=tmp_path / "missing" / "end.png")
    assert list(tmp_path.iterdir()) == []


def test_a_log_read_in_part_ends_its_run():
    # Its whole log would be about 130 MB, written in some seconds.
    run = organisms.run(5, 300_000)
    threads = threads_of_this_process()
    started = time.monotonic()
    lines = run.log_lines()
    assert list(itertools.islice(lines, 3)) == ["srand 5", "initgraph", "random 17 9"]
    del lines
    assert time.monotonic() - started < 0.5
    assert wait_for_threads(threads), "the run of a dropped log went on"


def test_ctrl_c_stops_a_study_and_its_workers():
    threads = threads_of_this_process()
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        organisms.study(*ENDLESS_STUDY, jobs=4)
    assert time.monotonic() - started < 3
    timer.join()
    assert wait_for_threads(threads), "workers still running after the interrupt"


def test_ctrl_c_stops_a_run_and_keeps_the_old_png(tmp_path):
    old = tmp_path / "end.png"
    old.write_bytes(b"the user's own")
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        organisms.run(5, organisms._organisms.max_frames, png=old)
    assert time.monotonic() - started < 3
    timer.join()
    assert old.read_bytes() == b"the user's own"
    assert list(tmp_path.iterdir()) == [old], "a temporary file was left"


class StudyInAThread:
    """A study that would run for minutes, in a thread of its own, stopped the way one stops a
    Python thread: an exception raised in it."""

    def __init__(self):
        self.outcome = None
        self.thread = threading.Thread(target=self._study)

    def _study(self):
        try:
            organisms.study(*ENDLESS_STUDY, jobs=2)
            self.outcome = "finished"
        except KeyboardInterrupt:
            self.outcome = "interrupted"

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        ctypes.pythonapi.PyThreadState_SetAsyncExc(ctypes.c_ulong(self.thread.ident),
                                                   ctypes.py_object(KeyboardInterrupt))
        self.thread.join(3)


def test_a_study_in_a_thread_can_be_interrupted():
    threads = threads_of_this_process()
    with StudyInAThread() as study:
        time.sleep(0.3)
        assert study.thread.is_alive()
    assert not study.thread.is_alive() and study.outcome == "interrupted"
    assert wait_for_threads(threads)


def test_other_threads_run_while_a_study_does():
    # Held by the study, the interpreter's lock would stop this loop for the whole second.
    with StudyInAThread() as study:
        beats = [time.monotonic()]
        while beats[-1] - beats[0] < 1.0:
            sum(range(1000))
            beats.append(time.monotonic())
        assert study.thread.is_alive()
    # Waits for the lock of a few milliseconds are normal (the study looks for Ctrl-C every
    # 100 ms); waits filling half the second are not.
    pauses = [b - a for a, b in zip(beats, beats[1:]) if b - a > 0.02]
    assert sum(pauses) < 0.5, f"{len(pauses)} pauses, {sum(pauses):.2f} s in all"
