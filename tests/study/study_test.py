#!/usr/bin/env python3
"""Tests of `organisms-lab study` against its own files and against the call log of `run`.

Usage: study_test.py PATH_TO_ORGANISMS_LAB
"""

import csv
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

LAB = ""


def lab(*args, **kwargs):
    return subprocess.run([LAB, *args], capture_output=True, text=True, timeout=300, **kwargs)


def read_csv(path):
    with open(path, newline="") as file:
        return list(csv.DictReader(file))


def study(out, seeds, frames, *extra):
    result = lab("study", "--seeds", seeds, "--frames", str(frames), "--out", out, *extra)
    if result.returncode != 0:
        raise AssertionError(f"study failed: {result.stderr}")
    return result


# --- An independent count of births and deaths, read from the draws and erases of a call log.


def tokens_of(log_lines):
    """One token per call: ("R", n) for a draw, "E" for the first call of an erase (which always
    begins with setcolor 0), "D" for other drawing, "K" for the key test, "O" for the rest."""
    tokens = []
    for line in log_lines:
        words = line.split()
        name = words[0]
        if name == "random":
            tokens.append(("R", int(words[1]), int(words[2])))
        elif name == "setcolor" and words[1] == "0":
            tokens.append(("E",))
        elif name in ("setcolor", "circle", "line", "putpixel"):
            tokens.append(("D",))
        elif name == "kbhit":
            tokens.append(("K",))
        else:
            tokens.append(("O",))
    return tokens


def is_draw(token, n=None):
    return token[0] == "R" and (n is None or token[1] == n)


def erase_then_draw(tokens, at):
    """Where the erase starting at `at` is followed straight by a draw: (True, index of draw)."""
    end = at + 1
    while end < len(tokens) and tokens[end][0] == "D":
        end += 1
    return end < len(tokens) and is_draw(tokens[end]), end


def events_per_frame(log_lines):
    """Births and deaths of each normal frame, from the order of draws alone.

    A partner in sight makes four random(4) flight draws; one in contact adds the fight draw for
    the partner, the fight draw for the organism whose pass it is, and the random(6) mating gate.
    A death is the erase that `die` makes right after a fight draw. A birth is the child's seven
    draws random(2), random(4), random(2), random(8) x 4. A dead organism goes on through its own
    pass and can be killed again: only its first death counts."""
    tokens = tokens_of(log_lines)
    frames = []
    births = deaths = 0
    owner_dead = False
    at = 0
    while at < len(tokens):
        token = tokens[at]
        if token[0] == "K":
            frames.append((births, deaths))
            births = deaths = 0
            at += 1
            continue
        if is_draw(token, 10):  # the nudge of a move: the next pass begins
            owner_dead = False
            at += 1
            continue
        if at + 4 > len(tokens) or not all(is_draw(tokens[at + k], 4) for k in range(4)):
            at += 1
            continue
        gates_end = at + 4
        contact = parse_contact(tokens, gates_end)
        if contact is None:
            at = gates_end
            continue
        partner_died, owner_died, gate, at = contact
        deaths += partner_died
        if owner_died and not owner_dead:
            deaths += 1
            owner_dead = True
        if gate <= 1:
            while at + 7 <= len(tokens) and [
                (t[0], t[1]) if t[0] == "R" else t for t in tokens[at : at + 7]
            ] == [("R", 2), ("R", 4), ("R", 2), ("R", 8), ("R", 8), ("R", 8), ("R", 8)]:
                births += 1
                at += 7
                # The child's bounce erases it where it was made.
                at = erase_then_draw(tokens, at)[1] if tokens[at][0] == "E" else at
    return frames


def parse_contact(tokens, at):
    """The two fight draws and the mating gate after four flight draws, or None when the four
    were all (the partner was in sight only)."""
    draws = []
    died = []
    while len(draws) < 3:
        if at >= len(tokens):
            return None
        token = tokens[at]
        if is_draw(token):
            draws.append(token)
            died.append(False)
            at += 1
        elif token[0] == "E" and 0 < len(draws) < 3:
            follows_draw, end = erase_then_draw(tokens, at)
            if not follows_draw:
                return None
            died[-1] = True
            at = end
        else:
            return None
    if not is_draw(draws[2], 6) or died[2]:
        return None
    return int(died[0]), int(died[1]), draws[2][2], at


class StudyTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.dir = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def test_files_are_the_same_for_any_number_of_jobs(self):
        charts = ["population.png", "traits_over_time.png", "contest_lengths.png",
                  "trait_shares.png"]
        # Seed 6431 is followed a million frames past its last: the other workers run far ahead
        # of it, and each adds up the runs it took.
        cases = [("3-12", 2000, ["--frames-table"], ["frames.csv"]),
                 ("6420-6445", 5000, [], [])]
        for seeds, frames, flags, tables in cases:
            with self.subTest(seeds=seeds):
                outs = [os.path.join(self.dir, f"{seeds}-jobs{jobs}") for jobs in (1, 4)]
                for out, jobs in zip(outs, (1, 4)):
                    study(out, seeds, frames, "--jobs", str(jobs), "--plots", *flags)
                names = sorted(os.listdir(outs[0]))
                self.assertEqual(names, sorted(os.listdir(outs[1])))
                self.assertEqual(names, sorted(["contests.csv", "summary.txt", "summary.json"] +
                                               charts + tables))
                for name in names:
                    with open(os.path.join(outs[0], name), "rb") as one, open(
                        os.path.join(outs[1], name), "rb"
                    ) as four:
                        self.assertEqual(one.read(), four.read(), name)

    def test_counts_match_the_call_log_of_run(self):
        # Seed 1 fills the table and has children in dead parents' slots; seed 5 ends contests.
        for seed, frames in ((1, 1000), (5, 3000)):
            with self.subTest(seed=seed):
                out = os.path.join(self.dir, f"seed{seed}")
                study(out, str(seed), frames, "--frames-table")
                log = os.path.join(self.dir, f"seed{seed}.log")
                table = os.path.join(self.dir, f"seed{seed}.csv")
                result = lab("run", "--seed", str(seed), "--frames", str(frames), "--log", log,
                             "--table", table)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(log) as file:
                    from_log = events_per_frame(file.read().splitlines())
                rows = read_csv(os.path.join(out, "frames.csv"))
                counted = [(int(row["births"]), int(row["deaths"])) for row in rows]
                self.assertEqual(len(counted), frames)
                self.assertEqual(counted, from_log)
                self.assertGreater(sum(b for b, _ in counted), 0)
                self.assertGreater(sum(d for _, d in counted), 0)
                # The population the study reports is the run's table after each frame.
                living = {}
                for row in read_csv(table):
                    living[int(row["frame"])] = living.get(int(row["frame"]), 0) + int(row["exist"])
                self.assertEqual([int(row["population"]) for row in rows],
                                 [living[frame] for frame in range(1, frames + 1)])

    def test_contests_add_up(self):
        out = os.path.join(self.dir, "out")
        frames = 3000
        result = study(out, "0-19", frames, "--frames-table")
        # Not on a terminal: no progress bar, one closing line; the summary on standard output.
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertTrue(result.stderr.startswith("study: 20/20 seeds"), result.stderr)
        with open(os.path.join(out, "summary.txt")) as file:
            self.assertEqual(result.stdout, file.read())
        contests = read_csv(os.path.join(out, "contests.csv"))
        per_frame = read_csv(os.path.join(out, "frames.csv"))
        for seed in range(20):
            mine = [c for c in contests if int(c["seed"]) == seed]
            with self.subTest(seed=seed):
                self.assertEqual(sum(int(c["frames"]) for c in mine), frames)
                self.assertEqual([int(c["contest"]) for c in mine], list(range(1, len(mine) + 1)))
                self.assertEqual([c["finished"] for c in mine], ["1"] * (len(mine) - 1) + ["0"])
                next_first = 1
                for c in mine:
                    self.assertEqual(int(c["first_frame"]), next_first)
                    next_first += int(c["frames"])
                    left = 4 + int(c["births"]) - int(c["deaths"])
                    if c["finished"] == "1":
                        # A contest ends when fewer than two are left: the survivor or none.
                        self.assertEqual(int(c["survivors"]), left)
                        self.assertEqual(c["survivor_size"] != "", left == 1)
                    else:
                        self.assertEqual(c["survivors"], "")
                rows = [r for r in per_frame if int(r["seed"]) == seed]
                for c in mine:
                    inside = [r for r in rows if r["contest"] == c["contest"]]
                    self.assertEqual(len(inside), int(c["frames"]))
                    self.assertEqual(sum(int(r["births"]) for r in inside), int(c["births"]))
                    self.assertEqual(sum(int(r["deaths"]) for r in inside), int(c["deaths"]))
                    self.assertGreaterEqual(int(c["peak_population"]),
                                            max(int(r["population"]) for r in inside))
        with open(os.path.join(out, "summary.txt")) as file:
            summary = file.read()
        finished = sum(c["finished"] == "1" for c in contests)
        self.assertIn(f"finished contests: {finished} ", summary)
        self.assertIn("trait", summary)

    def test_bad_arguments(self):
        a_file = os.path.join(self.dir, "a-file")
        open(a_file, "w").close()
        out = os.path.join(self.dir, "never")
        cases = [
            (["--seeds", "9-3", "--frames", "10", "--out", out], "empty"),
            (["--seeds", "", "--frames", "10", "--out", out], "empty"),
            (["--seeds", "1-70000", "--frames", "10", "--out", out], "FIRST-LAST"),
            (["--seeds", "1-x", "--frames", "10", "--out", out], "FIRST-LAST"),
            (["--seeds", "1-2", "--frames", "0", "--out", out], "--frames"),
            (["--seeds", "1-2", "--frames", "10", "--jobs", "0", "--out", out], "--jobs"),
            (["--seeds", "1-2", "--frames", "10", "--jobs", "x", "--out", out],
             "--jobs: expected a whole number, not x"),
            (["--seeds", "1-2", "--frames", "0x10", "--out", out],
             "--frames: expected a whole number"),
            (["--seeds", "1-2", "--frames", "10"], "--out"),
            (["--seeds", "1-2", "--frames", "10", "--out", ""], "--out"),
        ]
        for args, mentioned in cases:
            with self.subTest(args=args):
                result = lab("study", *args)
                self.assertEqual(result.returncode, 2)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 2, result.stderr)
                self.assertIn(mentioned, lines[0])
                self.assertTrue(lines[1].startswith("usage: organisms-lab study"))
                self.assertEqual(result.stdout, "")
                self.assertFalse(os.path.exists(out))
        # A folder that cannot be made is a file error: status 1 and the system's reason.
        for out_dir in (a_file, os.path.join(a_file, "d")):
            with self.subTest(out=out_dir):
                result = lab("study", "--seeds", "1-2", "--frames", "10", "--out", out_dir)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(a_file, result.stderr)
                self.assertIn("Not a directory", result.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a-file"])
        for command in ("run", "study"):
            with self.subTest(help=command):
                result = lab(command, "--help")
                self.assertEqual(result.returncode, 0)
                self.assertIn("--frames", result.stdout)

    @unittest.skipIf(os.environ.get("ORGANISMS_SANITIZED"), "memory is the sanitizers' there")
    def test_frames_table_memory_stays_flat(self):
        # Each seed's 400,000 rows are 16 MB: held in memory, four of them would pass the bound.
        out = os.path.join(self.dir, "out")
        process = subprocess.Popen([LAB, "study", "--seeds", "0-3", "--frames", "400000",
                                    "--jobs", "4", "--frames-table", "--out", out],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # The peak of the program itself: a child's ru_maxrss would count this test's memory
        # from before the exec.
        peak_kib = 0
        while process.poll() is None:
            try:
                with open(f"/proc/{process.pid}/status") as status:
                    for line in status:
                        if line.startswith("VmHWM:"):
                            peak_kib = max(peak_kib, int(line.split()[1]))
            except (FileNotFoundError, ProcessLookupError):
                break
            time.sleep(0.01)
        _, stderr = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 0, stderr)
        self.assertGreater(peak_kib, 0)
        self.assertLess(peak_kib, 40 * 1024)
        with open(os.path.join(out, "frames.csv"), "rb") as file:
            self.assertEqual(sum(1 for _ in file), 1 + 4 * 400000)

    @unittest.skipUnless(os.geteuid() == 0 and (os.cpu_count() or 1) >= 4,
                         "needs root, to run as a user with a thread limit, and 4 cores")
    def test_progress_line_tells_the_threads_that_started(self):
        import resource
        import shutil

        def limited():
            os.setgid(65534)
            os.setuid(65534)
            # The main thread and two workers, whatever --jobs asks.
            resource.setrlimit(resource.RLIMIT_NPROC, (3, 3))

        os.chmod(self.dir, 0o777)
        copy = os.path.join(self.dir, "organisms-lab")
        shutil.copy(LAB, copy)
        out = os.path.join(self.dir, "out")
        result = subprocess.run([copy, "study", "--seeds", "0-99", "--frames", "100", "--jobs",
                                 "1000", "--out", out], capture_output=True, text=True,
                                timeout=120, preexec_fn=limited)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stderr,
                         r", 2 jobs \(of \d+ planned: the system would start no more\)\n$")

    def test_interrupted_study_leaves_no_file(self):
        out = os.path.join(self.dir, "made", "out")  # neither folder is there before
        process = subprocess.Popen(
            [LAB, "study", "--seeds", "0-65535", "--frames", "100000", "--jobs", "2",
             "--frames-table", "--out", out],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 10
        while not os.path.isdir(out) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.3)
        process.send_signal(signal.SIGINT)
        _, stderr = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 130, stderr)
        self.assertEqual(stderr.splitlines(),
                         ["organisms-lab: interrupted by SIGINT: no file written"])
        self.assertEqual(os.listdir(self.dir), [])


if __name__ == "__main__":
    LAB = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
