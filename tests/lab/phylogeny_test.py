#!/usr/bin/env python3
"""run --phylogeny read back with the csv module and checked against run --events of the same run.

usage: phylogeny_test.py LAB
"""
import csv
import os
import re
import subprocess
import sys
import tempfile
import unittest

LAB = ""
HEADER = ["id", "ancestor_list", "origin_time", "destruction_time", "generation", "founder_slot",
          "contest", "trait0", "trait1", "trait2", "trait3"]
# Short runs of several contests, one cut in a contest's middle, and seed 42's first contest of
# 433,222 frames (87,654 births) run into its second.
RUNS = [(0, 3000), (3, 2500), (6, 3400), (11, 4000), (42, 433300)]


def read_csv(path):
    with open(path, newline="") as file:
        reader = csv.reader(file)
        return next(reader), [dict(zip(HEADER, row)) for row in reader]


def ancestors(text):
    if text == "[NONE]":
        return []
    match = re.fullmatch(r"\[(\d+)(?:, (\d+))?\]", text)
    if match is None:
        raise AssertionError(f"ancestor_list {text!r}")
    return [int(group) for group in match.groups() if group is not None]


def expected_rows(events):
    """What the phylogeny must say of each organism, from the events alone."""
    first_frame = {}
    lives = {}
    for e in events:
        contest = int(e["contest"])
        if e["event"] in ("founder", "birth"):
            first_frame.setdefault(contest, int(e["frame"]))
            parents = [] if e["event"] == "founder" else [int(e["parent_a"]), int(e["parent_b"])]
            lives[int(e["id"])] = {
                "ancestors": parents, "origin_time": int(e["frame"]), "destruction_time": None,
                "generation": int(e["generation"]), "founder_slot": int(e["founder"]),
                "contest": contest, "traits": [int(e[f"trait{h}"]) for h in range(4)]}
        else:
            lives[int(e["id"])]["destruction_time"] = int(e["frame"])
    # A contest's survivor leaves when the next contest begins.
    for life in lives.values():
        if life["destruction_time"] is None and life["contest"] + 1 in first_frame:
            life["destruction_time"] = first_frame[life["contest"] + 1]
    return lives


class PhylogenyTest(unittest.TestCase):
    def test_every_organism_with_its_ancestors_as_the_events_tell(self):
        for seed, frames in RUNS:
            with self.subTest(seed=seed, frames=frames), tempfile.TemporaryDirectory() as scratch:
                phylogeny_path = os.path.join(scratch, "phylogeny.csv")
                events_path = os.path.join(scratch, "events.csv")
                subprocess.run([LAB, "run", "--seed", str(seed), "--frames", str(frames),
                                "--phylogeny", phylogeny_path, "--events", events_path],
                               check=True, capture_output=True, timeout=300)
                header, rows = read_csv(phylogeny_path)
                self.assertEqual(header, HEADER)
                with open(events_path, newline="") as file:
                    lives = expected_rows(list(csv.DictReader(file)))

                by_id = {}
                for row in rows:
                    self.assertNotIn(int(row["id"]), by_id, "one row per organism")
                    by_id[int(row["id"])] = row
                self.assertEqual(sorted(by_id), sorted(lives))
                for key, row in by_id.items():
                    life = lives[key]
                    parents = ancestors(row["ancestor_list"])
                    self.assertEqual(parents, life["ancestors"], key)
                    for parent in parents:
                        self.assertIn(parent, by_id, f"{key}'s ancestor {parent} is present")
                        self.assertEqual(by_id[parent]["contest"], row["contest"])
                    self.assertEqual(row["generation"] == "0", parents == [], key)
                    if parents:
                        self.assertEqual(int(row["generation"]),
                                         1 + max(int(by_id[p]["generation"]) for p in parents))
                    destruction = row["destruction_time"]
                    self.assertEqual(None if destruction == "" else int(destruction),
                                     life["destruction_time"], key)
                    self.assertEqual(
                        [int(row["origin_time"]), int(row["generation"]),
                         int(row["founder_slot"]), int(row["contest"])] +
                        [int(row[f"trait{h}"]) for h in range(4)],
                        [life["origin_time"], life["generation"], life["founder_slot"],
                         life["contest"]] + life["traits"], key)
                living = [row for row in rows if row["destruction_time"] == ""]
                self.assertTrue(living, "the living at the end have no destruction time")
                self.assertEqual({row["contest"] for row in living}, {rows[-1]["contest"]})

    def test_bad_names_are_usage_errors_that_write_nothing(self):
        with tempfile.TemporaryDirectory() as scratch:
            out = os.path.join(scratch, "out")
            for extra, words in [(["--phylogeny", ""], "--phylogeny: the file name is empty"),
                                 (["--phylogeny", out, "--events", out], "name the same file")]:
                with self.subTest(extra=extra):
                    result = subprocess.run([LAB, "run", "--seed", "5", "--frames", "10", *extra],
                                            capture_output=True, text=True, timeout=60)
                    self.assertEqual(result.returncode, 2)
                    self.assertIn(words, result.stderr)
                    self.assertEqual(os.listdir(scratch), [])


if __name__ == "__main__":
    LAB = sys.argv.pop(1)
    unittest.main()
