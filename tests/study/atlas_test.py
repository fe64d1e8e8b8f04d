#!/usr/bin/env python3
"""The atlas: its rows are a study's figures, it is the same page however it was made (from the
seeds, from a study's folder, from shards merged), and it refuses what is no study.

Usage: atlas_test.py PATH_TO_ORGANISMS_LAB
"""

import json
import os
import re
import shutil
import subprocess
import sys
import unittest

from scratch_folder import ScratchFolderTest

LAB = ""
SEEDS = "0-59"
FRAMES = "4000"


def lab(*args, **kwargs):
    return subprocess.run([LAB, *args], capture_output=True, text=True, timeout=300, **kwargs)


def ok(*args, **kwargs):
    result = lab(*args, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{args[0]} failed: {result.stderr}")
    return result


def read(path, mode="r"):
    with open(path, mode) as file:
        return file.read()


def atlas_data(path):
    page = read(path)
    found = re.search(r'<script type="application/json" id="atlas-data">(.*?)</script>', page,
                      re.S)
    if not found:
        raise AssertionError(f"{path}: no data in the page")
    return json.loads(found.group(1))


def rows_from_contests(path):
    """The atlas's rows worked out again from contests.csv, one dict per seed."""
    lines = read(path).splitlines()
    names = lines[0].split(",")
    seeds = {}
    for line in lines[1:]:
        c = dict(zip(names, line.split(",")))
        number = lambda name: int(c[name])
        row = seeds.setdefault(number("seed"), {
            "seed": number("seed"), "contests": 0, "longest_frames": None, "longest_contest": 0,
            "longest_first_frame": 0, "largest_population": 0, "births": 0, "deaths": 0,
            "survivors": 0, "deepest_generation": None, "survivors_trait0": 0,
            "survivors_trait1": 0, "survivors_trait2": 0, "survivors_trait3": 0,
            "founder_survivors": 0, "founder_slots": ""})
        row["contests"] += 1
        if c["finished"] == "1" and (row["longest_frames"] is None or
                                     number("frames") > row["longest_frames"]):
            row.update(longest_frames=number("frames"), longest_contest=number("contest"),
                       longest_first_frame=number("first_frame"))
        row["largest_population"] = max(row["largest_population"], number("peak_population"))
        row["births"] += number("births")
        row["deaths"] += number("deaths")
        if c["survivors"] == "1":
            row["survivors"] += 1
            generation = number("survivor_generation")
            row["deepest_generation"] = max(row["deepest_generation"] or 0, generation)
            for trait in range(4):
                row[f"survivors_trait{trait}"] += number(f"survivor_trait{trait}")
            row["founder_survivors"] += number("survivor_founder")
            row["founder_slots"] += c["survivor_founder_slot"]
    return [seeds[seed] for seed in sorted(seeds)]


class AtlasTest(ScratchFolderTest):
    def test_rows_are_the_study_figures_and_every_way_gives_the_same_page(self):
        explorer = ["--explorer", "../explorer.html"]
        ok("atlas", "--seeds", SEEDS, "--frames", FRAMES, "--jobs", "3", "--out",
           self.path("atlas"), *explorer)
        ok("study", "--seeds", SEEDS, "--frames", FRAMES, "--out", self.path("study"))
        # An atlas's folder is the study's folder, with the page beside its files and listed
        # last in the manifest of its summary.json.
        self.assertEqual(sorted(os.listdir(self.path("atlas"))),
                         sorted(os.listdir(self.path("study")) + ["atlas.html"]))
        for name in os.listdir(self.path("study")):
            if name != "summary.json":
                self.assertEqual(read(self.path("atlas", name), "rb"),
                                 read(self.path("study", name), "rb"), name)
        with_page = json.loads(read(self.path("atlas", "summary.json")))
        self.assertEqual(with_page["manifest"]["files"].pop()["name"], "atlas.html")
        self.assertEqual(with_page, json.loads(read(self.path("study", "summary.json"))))

        data = atlas_data(self.path("atlas", "atlas.html"))
        rows = [dict(zip(data["columns"], row)) for row in data["rows"]]
        self.assertEqual(rows, rows_from_contests(self.path("study", "contests.csv")))
        self.assertEqual((data["first_seed"], data["last_seed"], data["frames"]),
                         (0, 59, int(FRAMES)))
        self.assertEqual(data["explorer"], "../explorer.html")
        # The range has survivors, founders among them and seeds without one, or the comparison
        # above says little.
        self.assertTrue(any(row["founder_survivors"] for row in rows))
        self.assertTrue(any(row["deepest_generation"] is None for row in rows))
        self.assertTrue(any((row["deepest_generation"] or 0) > 3 for row in rows))

        # From the study's folder, and from two shards merged, the same page byte for byte.
        ok("atlas", "--from", self.path("study"), "--out", self.path("from-study"), *explorer)
        for first, last in (("0", "24"), ("25", "59")):
            ok("study", "--seeds", f"{first}-{last}", "--frames", FRAMES, "--out",
               self.path("shards", first))
        ok("merge", self.path("shards", "0"), self.path("shards", "25"), "--out",
           self.path("merged"))
        ok("atlas", "--from", self.path("merged"), "--out", self.path("merged"), *explorer)
        page = read(self.path("atlas", "atlas.html"), "rb")
        self.assertEqual(os.listdir(self.path("from-study")), ["atlas.html"])
        self.assertEqual(read(self.path("from-study", "atlas.html"), "rb"), page)
        self.assertEqual(read(self.path("merged", "atlas.html"), "rb"), page)

        # A study written over an atlas's folder takes the page away with its other old files.
        ok("study", "--seeds", "0-2", "--frames", "100", "--out", self.path("atlas"))
        self.assertNotIn("atlas.html", os.listdir(self.path("atlas")))

    def test_an_address_that_would_end_the_script_stays_inside_the_data(self):
        address = 'x"</script><b>&\n'
        ok("atlas", "--seeds", "3", "--frames", "50", "--out", self.path("a"), "--explorer",
           address)
        self.assertEqual(atlas_data(self.path("a", "atlas.html"))["explorer"], address)

    def test_without_an_address_the_installed_explorer_is_linked(self):
        prefix = self.path("prefix dir")
        os.makedirs(os.path.join(prefix, "bin"))
        os.makedirs(os.path.join(prefix, "share", "organisms", "web"))
        shutil.copy(LAB, os.path.join(prefix, "bin", "organisms-lab"))
        open(os.path.join(prefix, "share", "organisms", "web", "explorer.html"), "w").close()
        for program, expected in ((os.path.join(prefix, "bin", "organisms-lab"),
                                   "file://" + prefix.replace(" ", "%20") +
                                   "/share/organisms/web/explorer.html"),
                                  (LAB, "explorer.html")):
            out = self.path("out", str(len(expected)))
            result = subprocess.run([program, "atlas", "--seeds", "1", "--frames", "20", "--out",
                                     out], capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(atlas_data(os.path.join(out, "atlas.html"))["explorer"], expected)

    def test_what_is_no_study_is_refused_and_nothing_is_written(self):
        ok("study", "--seeds", "0-9", "--frames", "200", "--out", self.path("study"))
        damaged = self.path("damaged")
        shutil.copytree(self.path("study"), damaged)
        lines = read(os.path.join(damaged, "contests.csv")).splitlines(keepends=True)
        with open(os.path.join(damaged, "contests.csv"), "w") as file:
            file.writelines(line for line in lines if not line.startswith("4,"))
        # (what is wrong, arguments, words of the one error line, the usage follows)
        cases = [
            ("no seeds", ["atlas", "--frames", "5", "--out", "x"], "--seeds and --frames", True),
            ("seeds and a folder", ["atlas", "--from", self.path("study"), "--seeds", "1",
                                    "--out", "x"], "--seeds excludes --from", True),
            ("bad range", ["atlas", "--seeds", "9-1", "--frames", "5", "--out", "x"],
             "FIRST is above LAST", True),
            ("no study", ["atlas", "--from", self.dir, "--out", "x"], "not a study folder", False),
            ("a seed missing", ["atlas", "--from", damaged, "--out", "x"],
             "contests.csv does not match its summary", False),
            ("no folder", ["atlas", "--from", self.path("gone"), "--out", "x"], "not a folder",
             False),
        ]
        for name, arguments, words, usage in cases:
            with self.subTest(name):
                result = lab(*arguments, cwd=self.dir)
                lines = result.stderr.splitlines()
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(words, lines[0])
                self.assertEqual(len(lines), 3 if usage else 1, lines)
                if usage:
                    self.assertTrue(lines[1].startswith("usage: organisms-lab atlas"))
                self.assertFalse(os.path.exists(self.path("x")))


if __name__ == "__main__":
    LAB = os.path.abspath(sys.argv.pop(1))
    unittest.main()
