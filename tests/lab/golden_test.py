#!/usr/bin/env python3
"""A lab run against a stored reference run: call log and table, byte for byte.

usage: golden_test.py LAB REFERENCE_PREFIX SEED FRAMES
The reference is REFERENCE_PREFIX.log.gz and REFERENCE_PREFIX.csv.gz.
"""
import gzip
import subprocess
import sys
import tempfile
from pathlib import Path


def first_difference(expected: bytes, actual: bytes) -> str:
    expected_lines = expected.split(b"\n")
    actual_lines = actual.split(b"\n")
    for number, (want, got) in enumerate(zip(expected_lines, actual_lines), start=1):
        if want != got:
            return f"line {number}: expected {want!r}, got {got!r}"
    return f"lengths differ: expected {len(expected_lines)} lines, got {len(actual_lines)}"


def main() -> int:
    lab, prefix, seed, frames = sys.argv[1:5]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        log = Path(work) / "run.log"
        table = Path(work) / "run.csv"
        command = [lab, "run", "--seed", seed, "--frames", frames, "--log", str(log),
                   "--table", str(table)]
        result = subprocess.run(command, capture_output=True)
        if result.returncode != 0:
            print(f"{' '.join(command)} exited {result.returncode}: {result.stderr.decode()}")
            return 1
        for produced, suffix in ((log, ".log.gz"), (table, ".csv.gz")):
            expected = gzip.decompress(Path(prefix + suffix).read_bytes())
            actual = produced.read_bytes()
            if expected != actual:
                print(f"{Path(prefix).name}{suffix}: {first_difference(expected, actual)}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
