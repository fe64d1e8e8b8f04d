#!/usr/bin/env python3
"""The lab's command line: help, good boundaries, and every kind of bad argument.

usage: arguments_test.py LAB
A bad command line exits with status 2, prints one line naming the problem and then the usage on
standard error, prints nothing on standard output and leaves no file behind.
"""
import os
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

failures = []


def check(condition: bool, message: str) -> None:
    if not condition:
        failures.append(message)


def run(lab: str, arguments: list, cwd: str) -> subprocess.CompletedProcess:
    return subprocess.run([lab] + arguments, cwd=cwd, capture_output=True, text=True)


def bad_arguments(lab: str) -> None:
    # (what is wrong, arguments, a word the error line must contain)
    cases = [
        ("no subcommand", [], "subcommand"),
        # Unknown words are named, with the one meant where one is close.
        ("subcommand in capitals", ["RUN", "--seed", "1", "--frames", "5"],
         "RUN: unknown subcommand; did you mean run?"),
        ("unknown subcommand", ["walk"], "walk: unknown subcommand; expected run or study"),
        ("option in capitals", ["run", "--Seed", "1", "--frames", "5"],
         "--Seed: unknown option; did you mean --seed?"),
        ("option with one dash", ["run", "-seed", "1", "--frames", "5"],
         "-seed: unknown option; did you mean --seed?"),
        ("option cut short", ["run", "--seed", "1", "--frames", "5", "--lo", "x"],
         "--lo: unknown option; did you mean --log?"),
        ("option of the other command", ["run", "--seeds", "1", "--frames", "5"],
         "did you mean --seed?"),
        ("option before the subcommand", ["--seed", "1", "run"], "the subcommand comes first"),
        ("an option as a file name", ["run", "--seed", "1", "--frames", "5", "--log", "--table"],
         "--log: expected a value, not the option --table"),
        ("unknown option", ["run", "--seed", "1", "--frames", "5", "--colour", "3"], "--colour"),
        ("stray argument", ["run", "--seed", "1", "--frames", "5", "extra"], "extra"),
        ("missing --seed", ["run", "--frames", "5"], "--seed"),
        # Rules: the rule, its range, and a rules file's line.
        ("unknown rule", ["run", "--seed", "1", "--frames", "5", "--set", "slot=60"],
         "--set unknown rule 'slot'"),
        ("rule out of range", ["run", "--seed", "1", "--frames", "5", "--set", "slots=99"],
         "--set rule slots: 99 is outside its range (a whole number from 2 to 64)"),
        ("missing --frames", ["run", "--seed", "5"], "--frames"),
        ("--seed without its value", ["run", "--frames", "5", "--seed"], "--seed"),
        ("non-numeric seed", ["run", "--seed", "five", "--frames", "5"],
         "--seed: \"five\" is not a whole number from 0 to 65535"),
        # CLI11 alone would read these as 16, 5 and 8.
        ("hexadecimal seed", ["run", "--seed", "0x10", "--frames", "5"],
         "--seed: \"0x10\" is not a whole number"),
        ("seed after a space", ["run", "--seed", " 5", "--frames", "5"],
         "--seed: \" 5\" is not a whole number"),
        ("seed with a plus sign", ["run", "--seed", "+8", "--frames", "5"],
         "--seed: \"+8\" is not a whole number"),
        ("seed above 65535", ["run", "--seed", "65536", "--frames", "5"],
         "--seed: \"65536\" is not a whole number from 0 to 65535"),
        ("negative seed", ["run", "--seed", "-1", "--frames", "5"], "--seed"),
        ("seed given twice", ["run", "--seed", "1", "--seed", "2", "--frames", "5"], "--seed"),
        ("zero frames", ["run", "--seed", "1", "--frames", "0"], "--frames"),
        ("negative frames", ["run", "--seed", "1", "--frames", "-3"], "--frames"),
        ("non-numeric frames", ["run", "--seed", "1", "--frames", "10x"],
         "--frames: expected a whole number"),
        ("fractional frames", ["run", "--seed", "1", "--frames", "2.5"],
         "--frames: expected a whole number, not 2.5"),
        ("frames beyond the limit", ["run", "--seed", "1", "--frames", "1099511627777"],
         "--frames"),
        ("empty log name", ["run", "--seed", "1", "--frames", "5", "--log", ""], "--log"),
        ("empty png name", ["run", "--seed", "1", "--frames", "5", "--png", ""], "--png"),
        # A newline in an argument must not split the error over two lines.
        ("newline in a stray argument", ["run", "--seed", "1", "--frames", "5", "a\nb"], "a\\nb"),
        ("one file as log and table",
         ["run", "--seed", "1", "--frames", "5", "--log", "x", "--table", "./x"], "--table"),
        ("--gif-every without --gif", ["run", "--seed", "1", "--frames", "5", "--gif-every", "3"],
         "--gif-every: only with --gif"),
        ("one file as log and png, through a link",
         ["run", "--seed", "1", "--frames", "5", "--log", "linked/x", "--png", "folder/x"],
         "--png"),
    ]
    for name, arguments, word in cases:
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(Path(work) / "folder")
            os.symlink("folder", Path(work) / "linked")
            result = run(lab, arguments, work)
            lines = result.stderr.splitlines()
            check(result.returncode == 2, f"{name}: exit status {result.returncode}, not 2")
            check(result.stdout == "", f"{name}: wrote to standard output: {result.stdout!r}")
            check(len(lines) >= 2, f"{name}: expected an error line and the usage: {lines}")
            if len(lines) >= 2:
                check(lines[0].startswith("organisms-lab: ") and word in lines[0],
                      f"{name}: error line should name {word!r}: {lines[0]!r}")
                check(lines[1].startswith("usage: organisms-lab run --seed S --frames N"),
                      f"{name}: second line should be the usage: {lines[1]!r}")
                check(not any(line.startswith("organisms-lab:") for line in lines[1:]),
                      f"{name}: more than one error line: {lines}")
            left = sorted(str(p.relative_to(work)) for p in Path(work).rglob("*"))
            check(left == ["folder", "linked"], f"{name}: left files behind: {left}")


def file_errors(lab: str) -> None:
    """A file that cannot be written is status 1 and one line with the system's reason."""
    cases = [
        ("log in a missing folder",
         ["--table", "t.csv", "--log", "gone/run.log"],
         "cannot write gone/run.log: No such file or directory"),
        ("table in a missing folder",
         ["--log", "run.log", "--table", "gone/t.csv"],
         "cannot write gone/t.csv: No such file or directory"),
        ("png in a missing folder",
         ["--log", "run.log", "--png", "gone/end.png"],
         "cannot write gone/end.png: No such file or directory"),
        ("table onto a folder",
         ["--log", "run.log", "--table", "folder"], "cannot write folder: Is a directory"),
        ("table onto a full device",
         ["--log", "run.log", "--table", "/dev/full"],
         "cannot write /dev/full: No space left on device"),
    ]
    for name, arguments, words in cases:
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(Path(work) / "folder")
            result = run(lab, ["run", "--seed", "1", "--frames", "50"] + arguments, work)
            check(result.returncode == 1, f"{name}: exit status {result.returncode}, not 1")
            check(result.stdout == "", f"{name}: wrote to standard output: {result.stdout!r}")
            check(result.stderr == f"organisms-lab: {words}\n",
                  f"{name}: expected one line saying {words!r}: {result.stderr!r}")
            left = sorted(str(p.relative_to(work)) for p in Path(work).rglob("*"))
            check(left == ["folder"], f"{name}: left files behind: {left}")


def png_size(path: Path) -> tuple:
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return (0, 0)
    return struct.unpack(">II", data[16:24])


def good_arguments(lab: str) -> None:
    result = run(lab, ["--help"], ".")
    check(result.returncode == 0, f"--help: exit status {result.returncode}")
    check("run" in result.stdout and result.stderr == "", f"--help: {result.stdout!r}")
    result = run(lab, ["run", "--help"], ".")
    check(result.returncode == 0, f"run --help: exit status {result.returncode}")
    for option in ("--seed", "--frames", "--log", "--table", "--png"):
        check(option in result.stdout, f"run --help does not mention {option}")

    # The boundaries of the ranges are accepted; one frame writes one table of 30 rows.
    with tempfile.TemporaryDirectory() as work:
        arguments = ["run", "--seed", "65535", "--frames", "1", "--log", "run.log", "--table",
                     "run.csv", "--png", "end.png"]
        result = run(lab, arguments, work)
        check(result.returncode == 0, f"seed 65535, one frame: {result.returncode} {result.stderr}")
        check(result.stdout == "" and result.stderr == "", "a good run prints nothing")
        log = (Path(work) / "run.log").read_text().splitlines()
        check(log[:2] == ["srand 65535", "initgraph"], f"log starts {log[:2]}")
        check(log[-2:] == ["kbhit 1", "closegraph"], f"log ends {log[-2:]}")
        table = (Path(work) / "run.csv").read_text().splitlines()
        check(len(table) == 31, f"one frame gives 30 rows after the header, not {len(table) - 1}")
        check(all(row.startswith("1,1,") for row in table[1:]), "rows of contest 1, frame 1")
        check(png_size(Path(work) / "end.png") == (640, 480), "the PNG is 640 x 480")
        left = sorted(p.name for p in Path(work).iterdir())
        check(left == ["end.png", "run.csv", "run.log"], f"only the three outputs: {left}")
    # Leading zeros do not make a number octal.
    with tempfile.TemporaryDirectory() as work:
        result = run(lab, ["run", "--seed", "010", "--frames", "1", "--log", "run.log"], work)
        log = (Path(work) / "run.log").read_text().splitlines() if result.returncode == 0 else []
        check(log[:1] == ["srand 10"], f"seed 010: {result.returncode} {result.stderr} {log[:1]}")
    result = run(lab, ["run", "--seed", "0", "--frames", "3"], ".")
    check(result.returncode == 0 and result.stdout == "" and result.stderr == "",
          f"seed 0 with no outputs: {result.returncode} {result.stderr}")


def read_pipe_while_running(fifo: Path, process: subprocess.Popen) -> bytes:
    # Opened without blocking, so that a program that never opens the pipe fails the test
    # instead of hanging it.
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    data = b""
    deadline = time.monotonic() + 60
    try:
        while time.monotonic() < deadline:
            running = process.poll() is None
            try:
                chunk = os.read(reader, 1 << 16)
            except BlockingIOError:
                chunk = b""
            data += chunk
            if not chunk:
                if not running:
                    break
                time.sleep(0.01)
    finally:
        os.close(reader)
    return data


def outputs_that_are_not_plain_files(lab: str) -> None:
    """A pipe or a device is written in place, and a link is written through, never replaced."""
    with tempfile.TemporaryDirectory() as work:
        fifo = Path(work) / "pipe"
        os.mkfifo(fifo)
        target = Path(work) / "target.csv"
        target.write_text("old\n")
        link = Path(work) / "link.csv"
        link.symlink_to("target.csv")
        process = subprocess.Popen(
            [lab, "run", "--seed", "1", "--frames", "5", "--log", "pipe", "--table", "link.csv"],
            cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        log = read_pipe_while_running(fifo, process).decode().splitlines()
        out, err = process.communicate(timeout=60)
        check(process.returncode == 0, f"log into a pipe: {process.returncode} {err}")
        check(log[:1] == ["srand 1"] and log[-1:] == ["closegraph"], f"the pipe got {log[:1]}")
        check(stat.S_ISFIFO(os.lstat(fifo).st_mode), "the pipe was replaced")
        check(link.is_symlink(), "the link to the table was replaced")
        table = target.read_text().splitlines()
        check(len(table) == 1 + 5 * 30, f"the link's target holds {len(table)} lines")
        left = sorted(p.name for p in Path(work).iterdir())
        check(left == ["link.csv", "pipe", "target.csv"], f"left behind: {left}")
    before = os.stat(os.devnull)
    result = run(lab, ["run", "--seed", "1", "--frames", "5", "--log", os.devnull], ".")
    after = os.stat(os.devnull)
    check(result.returncode == 0, f"--log {os.devnull}: {result.returncode} {result.stderr}")
    check(stat.S_ISCHR(after.st_mode) and after.st_ino == before.st_ino,
          f"{os.devnull} is no longer the device")


def interrupted_run(lab: str) -> None:
    """A run stopped by a signal ends with status 130 and leaves none of its files."""
    for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT,
                          signal.SIGPIPE, signal.SIGUSR1, signal.SIGUSR2):
        with tempfile.TemporaryDirectory() as work:
            process = subprocess.Popen(
                [lab, "run", "--seed", "1", "--frames", "100000000", "--log", "run.log",
                 "--table", "run.csv", "--png", "end.png"],
                cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            time.sleep(0.5)
            process.send_signal(signal_number)
            out, err = process.communicate(timeout=60)
            name = signal.Signals(signal_number).name
            check(process.returncode == 130, f"{name}: exit status {process.returncode}, not 130")
            check(out == "" and err == f"organisms-lab: interrupted by {name}: no file written\n",
                  f"{name}: expected one line saying so: {err!r}")
            left = sorted(p.name for p in Path(work).iterdir())
            check(left == [], f"{name}: left files behind: {left}")


def first_progress(process: subprocess.Popen, reader: int, seconds: float) -> bytes:
    """What the command wrote on standard error until its first progress line, or the deadline."""
    data = b""
    deadline = time.monotonic() + seconds
    os.set_blocking(reader, False)
    while time.monotonic() < deadline and b"frames/s" not in data:
        try:
            data += os.read(reader, 4096)
        except (BlockingIOError, OSError):
            time.sleep(0.02)
    return data


def progress(lab: str) -> None:
    """Long work shows progress: a bar on a terminal, lines for a log with --progress, nothing
    otherwise."""
    long_run = ["run", "--seed", "1", "--frames", "100000000"]
    long_study = ["study", "--seeds", "0-100", "--frames", "2000000", "--jobs", "2", "--out",
                  "out"]
    cases = [  # (name, arguments, on a terminal, what the first line must hold, None: nothing)
        ("a run for a log", long_run + ["--progress"], False,
         rb"^progress: frame \d+/100000000 \(\d+\.\d %\), \d+ frames/s, \d+:\d\d:\d\d left\n"),
        ("a study for a log", long_study + ["--progress"], False,
         rb"^progress: \d+/101 seeds \(\d+\.\d %\), \d+ frames/s, [\d:?]+ left\n"),
        ("a run on a terminal", long_run, True,
         rb"^\r\[[#-]{30}\] frame \d+/100000000  \d+ frames/s  \d+:\d\d:\d\d left \x1b\[K"),
        ("a run for a log, not asked", long_run, False, None),
    ]
    import pty
    import re
    for name, arguments, terminal, pattern in cases:
        with tempfile.TemporaryDirectory() as work:
            if terminal:
                reader, writer = pty.openpty()
            else:
                reader, writer = os.pipe()
            process = subprocess.Popen([lab] + arguments, cwd=work, stdout=subprocess.DEVNULL,
                                       stderr=writer)
            os.close(writer)
            seen = first_progress(process, reader, 3 if pattern else 1.5)
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=60)
            os.close(reader)
            if pattern is None:
                check(seen == b"", f"progress, {name}: {seen!r}")
            else:
                check(re.match(pattern, seen) is not None, f"progress, {name}: {seen!r}")
            check(process.returncode == 130, f"progress, {name}: status {process.returncode}")


def main() -> int:
    lab = os.path.abspath(sys.argv[1])
    bad_arguments(lab)
    file_errors(lab)
    good_arguments(lab)
    outputs_that_are_not_plain_files(lab)
    interrupted_run(lab)
    progress(lab)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
