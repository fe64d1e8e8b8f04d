#!/usr/bin/env python3
"""Commands that meet in one folder, and stop signals while the files are being put in place.

usage: writers_test.py LAB RENAME_SHIM
RENAME_SHIM is preloaded into the lab to slow its renames (so that two commands overlap where
they would otherwise pass each other) or to raise a signal at a given rename.
"""
import csv
import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

OLD = b"PRECIOUS\n"
failures = []


def check(condition: bool, message: str) -> None:
    if not condition:
        failures.append(message)


def shim_environment(shim: str, **settings) -> dict:
    environment = dict(os.environ, LD_PRELOAD=shim)
    # A sanitized lab wants its runtime first; the shim comes before it here, harmlessly.
    environment["ASAN_OPTIONS"] = ":".join(
        filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    environment.update({f"ORGANISMS_TEST_{k.upper()}": str(v) for k, v in settings.items()})
    return environment


def stray(work: Path) -> list:
    return sorted(p.name for p in work.rglob(".organisms-lab.*"))


def one_study(folder: Path) -> str:
    """Which study the folder holds, or why it is a mix."""
    if not (folder / "summary.txt").is_file() or not (folder / "contests.csv").is_file():
        return f"no study: {sorted(p.name for p in folder.glob('*'))}"
    summary = (folder / "summary.txt").read_text().splitlines()[0]
    with open(folder / "contests.csv", newline="") as table:
        seeds = sorted({int(row["seed"]) for row in csv.DictReader(table)})
    expected = f"seeds: {seeds[0]}-{seeds[-1]} ({len(seeds)} runs)" if seeds else "no rows"
    return summary if summary == expected else f"a mix: {summary!r} beside rows of {seeds}"


def two_studies_at_once(lab: str, shim: str) -> None:
    """Two studies into one folder, their renames slowed so that they overlap: without --wait
    the second says who holds the folder; with it, it waits. Either way the folder holds one
    study whole."""
    for wait in ([], ["--wait"]):
        with tempfile.TemporaryDirectory() as scratch:
            work = Path(scratch)
            environment = shim_environment(shim, rename_delay_ms=300)
            studies = [subprocess.Popen([lab, "study", "--seeds", seeds, "--frames", "10",
                                         "--out", "out", *wait], cwd=work, env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                       for seeds in ("0-1", "2-3")]
            results = [(s.wait(timeout=60), s.stderr.read().decode()) for s in studies]
            name = f"two studies{' with --wait' if wait else ''}"
            statuses = sorted(status for status, _ in results)
            if wait:
                check(statuses == [0, 0], f"{name}: statuses {results}")
            else:
                check(statuses == [0, 1], f"{name}: statuses {results}")
                refused = [error for status, error in results if status == 1]
                check(len(refused) == 1 and refused[0].startswith(
                    "organisms-lab: out is being written by organisms-lab, process ") and
                    "(--wait waits for it)" in refused[0], f"{name}: said {refused}")
            held = one_study(work / "out")
            check(held.startswith("seeds: "), f"{name}: the folder holds {held}")
            check(stray(work) == [], f"{name}: left {stray(work)}")


def two_runs_at_once(lab: str, shim: str) -> None:
    """Two runs writing the same names into one folder, the second put in place while the
    first is between its renames: the folder ends with all of one run's files."""
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        outputs = ["--log", "x.log", "--table", "y.csv"]
        reference = {}
        for seed in ("1", "2"):
            subprocess.run([lab, "run", "--seed", seed, "--frames", "50", "--table", f"{seed}.csv"],
                           cwd=work, check=True)
            reference[seed] = (work / f"{seed}.csv").read_bytes()
        slow = subprocess.Popen([lab, "run", "--seed", "1", "--frames", "50", *outputs], cwd=work,
                                env=shim_environment(shim, rename_delay_ms=1000),
                                stderr=subprocess.PIPE)
        time.sleep(1.3)  # its log is in place, its table not yet
        fast = subprocess.run([lab, "run", "--seed", "2", "--frames", "50", *outputs], cwd=work,
                              capture_output=True, timeout=60)
        slow.wait(timeout=60)
        check(slow.returncode == 0 and fast.returncode == 0,
              f"two runs: statuses {slow.returncode} {fast.returncode} {fast.stderr!r}")
        seed = (work / "x.log").read_text().split("\n")[0].split()[-1]
        check((work / "y.csv").read_bytes() == reference.get(seed),
              f"two runs: the log of seed {seed} beside another run's table")
        check(stray(work) == [], f"two runs: left {stray(work)}")


def wait_for(condition, seconds: float = 30) -> bool:
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return False


def signal_while_waiting(lab: str) -> None:
    """A study waiting with --wait for a folder a run is writing into stops at a signal as it
    would at work, and leaves the run alone."""
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        run = subprocess.Popen([lab, "run", "--seed", "1", "--frames", "100000000", "--log",
                                "run.log"], cwd=work, stderr=subprocess.PIPE)
        check(wait_for(lambda: (work / ".organisms-lab.lock").exists()), "waiting: no lock")
        study = subprocess.Popen([lab, "study", "--seeds", "0-1", "--frames", "10", "--out", ".",
                                  "--wait"], cwd=work, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        time.sleep(0.5)
        check(study.poll() is None, f"waiting: the study did not wait ({study.poll()})")
        study.send_signal(signal.SIGTERM)
        _, error = study.communicate(timeout=60)
        check(study.returncode == 130 and
              error == b"organisms-lab: interrupted by SIGTERM: no file written\n",
              f"waiting: the study ended with {study.returncode} {error!r}")
        check(run.poll() is None, "waiting: the run ended too")
        run.send_signal(signal.SIGTERM)
        run.wait(timeout=60)
        check(sorted(p.name for p in work.iterdir()) == [],
              f"waiting: left {sorted(p.name for p in work.iterdir())}")


def pid_namespace(lab: str) -> None:
    """A run in another PID namespace (a container, or a host sharing the folder) cannot see a
    live run's process, and must leave its temporary alone all the same."""
    probe = subprocess.run(["unshare", "--pid", "--fork", "--mount-proc", "true"],
                           capture_output=True)
    if probe.returncode != 0:
        print("no PID namespace can be made here: that case is not run")
        return
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        live = subprocess.Popen([lab, "run", "--seed", "1", "--frames", "100000000", "--log",
                                 "live.log"], cwd=work, stderr=subprocess.PIPE)
        temporaries = lambda: [p for p in work.iterdir() if p.name.endswith(".tmp")]
        check(wait_for(lambda: temporaries() != []), "namespace: the live run wrote nothing")
        before = temporaries()
        other = subprocess.run(["unshare", "--pid", "--fork", "--mount-proc", lab, "run",
                                "--seed", "2", "--frames", "20", "--log", "other.log"], cwd=work,
                               capture_output=True, timeout=60)
        check(other.returncode == 0, f"namespace: the other run: {other.returncode} "
              f"{other.stderr!r}")
        check(temporaries() == before, f"namespace: the live run's temporary {before} is now "
              f"{temporaries()}")
        live.send_signal(signal.SIGTERM)
        error = live.communicate(timeout=60)[1].decode()
        check(live.returncode == 130, f"namespace: the live run: {live.returncode} {error!r}")
        check(sorted(p.name for p in work.iterdir()) == ["other.log"],
              f"namespace: left {sorted(p.name for p in work.iterdir())}")


def signal_while_placing(lab: str, shim: str) -> None:
    """A stop signal at the first or the last rename of the put-in-place: every file goes back
    to what it was, status 130, no temporary or kept-aside copy left."""
    arguments = ["run", "--seed", "1", "--frames", "50", "--log", "old.log", "--table", "t.csv",
                 "--png", "new.png"]
    for at in (1, 3):
        for number in (signal.SIGTERM, signal.SIGINT):
            with tempfile.TemporaryDirectory() as scratch:
                work = Path(scratch)
                for name in ("old.log", "t.csv"):
                    (work / name).write_bytes(OLD)
                result = subprocess.run(
                    [lab] + arguments, cwd=work, capture_output=True, timeout=60,
                    env=shim_environment(shim, signal_at_rename=at, rename_signal=int(number)))
                what = f"{signal.Signals(number).name} at rename {at}"
                error = result.stderr.decode()
                check(result.returncode == 130, f"{what}: status {result.returncode}: {error!r}")
                check(error == f"organisms-lab: interrupted by {signal.Signals(number).name}: "
                      "no file written\n", f"{what}: said {error!r}")
                left = sorted(p.name for p in work.iterdir())
                check(left == ["old.log", "t.csv"], f"{what}: left {left}")
                check(all((work / n).read_bytes() == OLD for n in ("old.log", "t.csv")),
                      f"{what}: an old file changed")


def main() -> int:
    lab, shim = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    two_studies_at_once(lab, shim)
    two_runs_at_once(lab, shim)
    signal_while_waiting(lab)
    pid_namespace(lab)
    signal_while_placing(lab, shim)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
