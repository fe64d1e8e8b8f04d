#!/usr/bin/env python3
"""Long lab runs over many seeds: contests end on the survivor screen and new ones begin, and the
table and the call log stay consistent with each other from frame to frame.

usage: contests_test.py LAB FIRST_SEED LAST_SEED FRAMES
"""
import subprocess
import sys
import tempfile
from pathlib import Path

HEADER = ("contest,frame,slot,color,x,y,xchange,ychange,size,exist,fertile,trait0,trait1,trait2,"
          "trait3,turns")
SURVIVOR_SCREEN = ["cleardevice", "rectangle 100 100 300 300",
                   'outtextxy 110 120 "And the survivor is..."']


class Failures:
    def __init__(self):
        self.messages = []

    def check(self, condition, message):
        if not condition and len(self.messages) < 50:
            self.messages.append(message)
        return condition


def read_table(path, frames, failures, seed):
    """One entry per normal frame: (contest, number of living slots, living slots' rows)."""
    lines = path.read_text().splitlines()
    failures.check(lines[0] == HEADER, f"seed {seed}: table header {lines[0]!r}")
    failures.check(len(lines) == 1 + 30 * frames, f"seed {seed}: {len(lines) - 1} table rows")
    rows = [[int(v) for v in line.split(",")] for line in lines[1:]]
    columns = list(zip(*rows))
    names = HEADER.split(",")
    for name in ("exist", "fertile", "trait0", "trait1", "trait2", "trait3"):
        values = set(columns[names.index(name)])
        failures.check(values <= {0, 1}, f"seed {seed}: {name} takes {sorted(values)}")
    colors = set(columns[names.index("color")])
    failures.check(colors <= set(range(1, 12)), f"seed {seed}: colours {sorted(colors)}")
    turns = set(columns[names.index("turns")])
    failures.check(turns <= set(range(0, 36)), f"seed {seed}: turns {sorted(turns)}")
    failures.check(min(columns[names.index("size")]) >= 0, f"seed {seed}: negative size")
    failures.check(columns[2] == tuple(range(30)) * frames, f"seed {seed}: slots 0 to 29")
    failures.check(columns[1] == tuple(f for f in range(1, frames + 1) for _ in range(30)),
                   f"seed {seed}: frames 1 to {frames}, 30 rows each")
    table = []
    for start in range(0, len(rows), 30):
        frame_rows = rows[start:start + 30]
        failures.check(len({r[0] for r in frame_rows}) == 1,
                       f"seed {seed}, frame {start // 30 + 1}: one contest per frame")
        living = [r for r in frame_rows if r[9] == 1]
        table.append((frame_rows[0][0], len(living), living))
    return table


def read_log(path):
    """The counter's number of every normal frame, the survivor screens, and the whole log."""
    lines = path.read_text().splitlines()
    counters, screens = [], []
    for index, line in enumerate(lines):
        if line.startswith('outtextxy 170 5 "') and "\\x" not in line:
            counters.append(int(line[len('outtextxy 170 5 "'):-1]))
        elif line == "sleep 10":
            screens.append(index)
    return lines, counters, screens


def check_run(lab, seed, frames, work, failures, totals):
    log, csv = Path(work) / f"{seed}.log", Path(work) / f"{seed}.csv"
    result = subprocess.run([lab, "run", "--seed", str(seed), "--frames", str(frames), "--log",
                             str(log), "--table", str(csv)], capture_output=True, text=True)
    if not failures.check(result.returncode == 0, f"seed {seed}: exit {result.returncode}"):
        return
    table = read_table(csv, frames, failures, seed)
    lines, counters, screens = read_log(log)
    log.unlink()
    csv.unlink()

    failures.check(len(counters) == frames, f"seed {seed}: {len(counters)} counters")
    failures.check(all(2 <= c <= 30 for c in counters), f"seed {seed}: counter outside 2 to 30")
    failures.check(lines[-2:] == ["kbhit 1", "closegraph"], f"seed {seed}: end {lines[-2:]}")
    failures.check(lines.count("kbhit 1") == 1, f"seed {seed}: more than one key found")
    failures.check(lines.count("kbhit 0") == frames - 1, f"seed {seed}: key tests")
    failures.check(lines.count("delay 30") == frames - 1, f"seed {seed}: pauses")

    # The counter shows the census at the start of its frame: what the frame before left, or the
    # four founders of a new contest. A contest ends exactly when fewer than two are left.
    survivors = []
    for index, (contest, living, rows) in enumerate(table):
        previous = table[index - 1] if index > 0 else None
        new_contest = previous is None or previous[0] != contest
        where = f"seed {seed}, frame {index + 1}"
        if previous is None:
            failures.check(contest == 1, f"{where}: first contest is {contest}")
        elif new_contest:
            failures.check(contest == previous[0] + 1, f"{where}: contest {contest} skips")
            failures.check(previous[1] < 2, f"{where}: new contest after {previous[1]} living")
            survivors.append(previous[2])
        else:
            failures.check(previous[1] >= 2, f"{where}: contest went on with {previous[1]}")
        expected = 4 if new_contest else previous[1]
        failures.check(index >= len(counters) or counters[index] == expected,
                       f"{where}: counter {counters[index] if index < len(counters) else None},"
                       f" census {expected}")

    failures.check(len(screens) == len(survivors),
                   f"seed {seed}: {len(screens)} survivor screens, {len(survivors)} contests ended")
    for screen, rows in zip(screens, survivors):
        start = screen
        while start > 0 and lines[start] != "cleardevice":
            start -= 1
        placed = lines[start + 3:screen]
        failures.check(lines[start - 1] == "setcolor 15" and
                       lines[start:start + 3] == SURVIVOR_SCREEN,
                       f"seed {seed}: survivor screen at log line {start + 1}")
        failures.check(lines[screen + 1] == "cleardevice", f"seed {seed}: no clear after the hold")
        draws = lines[screen + 2:screen + 182]
        failures.check(len(draws) == 180 and all(d.startswith("random ") for d in draws),
                       f"seed {seed}: seeding does not follow the survivor screen")
        failures.check(lines[screen + 182:screen + 184] ==
                       ["setcolor 15", 'outtextxy 5 5 "ORGANISMS REMAINING:"'],
                       f"seed {seed}: the next contest's first frame does not follow at once")
        if len(rows) == 1:
            size = rows[0][8]
            failures.check(f"circle 200 210 {size}" in placed,
                           f"seed {seed}: the survivor is not drawn at (200, 210)")
            totals["one"] += 1
        else:
            failures.check(placed == [], f"seed {seed}: a figure on an empty survivor screen")
            totals["none"] += 1

    for line in {line for line in lines if line.startswith("random ")}:
        bound, value = (int(v) for v in line.split()[1:])
        low, high = (0, bound - 1) if bound >= 1 else (min(bound + 1, 0), 0)
        failures.check(low <= value <= high, f"seed {seed}: {line} out of range")
    totals["contests"] += table[-1][0]


def main():
    lab, first, last, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    failures = Failures()
    totals = {"contests": 0, "one": 0, "none": 0}
    with tempfile.TemporaryDirectory() as work:
        for seed in range(first, last + 1):
            check_run(lab, seed, frames, work, failures, totals)
    # Over this many runs contests end with a survivor and new ones follow.
    failures.check(totals["one"] > 0, "no contest ended with one survivor")
    failures.check(totals["contests"] > 2 * (last - first + 1), f"only {totals['contests']} contests")
    for message in failures.messages:
        print(message)
    print(f"{totals['contests']} contests; ended with one survivor {totals['one']}, "
          f"with none {totals['none']}")
    return 1 if failures.messages else 0


if __name__ == "__main__":
    sys.exit(main())
