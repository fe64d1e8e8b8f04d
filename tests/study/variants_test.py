#!/usr/bin/env python3
"""Variants in the lab: --set and --rules on run, study and merge, and sweeps.

Usage: variants_test.py PATH_TO_ORGANISMS_LAB
"""

import csv
import json
import os
import subprocess
import sys
import unittest

from scratch_folder import ScratchFolderTest

LAB = ""


def lab(*args, **kwargs):
    return subprocess.run([LAB, *args], capture_output=True, text=True, timeout=300, **kwargs)


def ok(*args):
    result = lab(*args)
    if result.returncode != 0:
        raise AssertionError(f"{args[0]} failed: {result.stderr}")
    return result


def summary(folder):
    with open(os.path.join(folder, "summary.json")) as file:
        return json.load(file)


class Variants(ScratchFolderTest):
    def test_knocked_out_kill_bonus_leaves_trait_2_like_the_control(self):
        # With its bonus, trait 2's carriers die in a frame far less often than the children
        # without it beside them, and the trait is selected for; with the bonus gone their
        # within-frame death ratio is the control's, about 1, and so is the verdict.
        ok("study", "--seeds", "0-199", "--frames", "5000", "--out", self.path("faithful"))
        ok("study", "--seeds", "0-199", "--frames", "5000", "--out", self.path("knockout"),
           "--set", "trait2.kill=0")
        faithful = summary(self.path("faithful"))["figures"]["selection"][2]
        knockout = summary(self.path("knockout"))["figures"]["selection"][2]
        deaths = faithful["against_control"]["deaths_rate_ratio_same_frame"]
        self.assertLess(deaths["value"], 0.7)
        self.assertLess(deaths["difference_high"], 0)
        self.assertEqual(faithful["verdict"], "selected for")
        deaths = knockout["against_control"]["deaths_rate_ratio_same_frame"]
        self.assertAlmostEqual(deaths["value"], 1, delta=0.1)
        self.assertLess(deaths["difference_low"], 0)
        self.assertGreater(deaths["difference_high"], 0)
        self.assertEqual(knockout["verdict"], "inconclusive")

    def test_a_variant_is_recorded_and_the_program_leaves_no_trace(self):
        with open(self.path("k.toml"), "w") as file:
            file.write("# knock-out in a larger table\n[trait2]\nkill = 0\n")
        ok("study", "--seeds", "0-3", "--frames", "500", "--out", self.path("variant"),
           "--rules", self.path("k.toml"), "--set", "slots=60")
        ok("study", "--seeds", "0-3", "--frames", "500", "--out", self.path("program"),
           "--set", "slots=30")
        self.assertEqual(summary(self.path("variant"))["parameters"]["rules"],
                         {"trait2.kill": 0, "slots": 60})
        with open(self.path("variant", "summary.txt")) as file:
            self.assertEqual(file.read().splitlines()[2], "rules: trait2.kill=0, slots=60")
        self.assertNotIn("rules", summary(self.path("program"))["parameters"])
        with open(self.path("program", "summary.txt")) as file:
            self.assertNotIn("rules", file.read())

        ok("run", "--seed", "3", "--frames", "40", "--set", "slots=60",
           "--table", self.path("t.csv"), "--events", self.path("e.csv"), "--log",
           self.path("l.txt"))
        for name in ("t.csv", "e.csv", "l.txt"):
            with open(self.path(name)) as file:
                self.assertEqual(file.readline(), "# rules: slots=60\n", name)
        with open(self.path("t.csv")) as file:
            rows = list(csv.DictReader(line for line in file if not line.startswith("#")))
        self.assertEqual(len(rows), 40 * 60)
        ok("run", "--seed", "3", "--frames", "40", "--table", self.path("p.csv"))
        with open(self.path("p.csv")) as file:
            self.assertTrue(file.readline().startswith("contest,frame,slot,"))
        # The pictures carry it as their formats' comments: a PNG text chunk, a GIF comment block.
        ok("run", "--seed", "3", "--frames", "40", "--set", "slots=60", "--png",
           self.path("v.png"), "--gif", self.path("v.gif"))
        ok("run", "--seed", "3", "--frames", "40", "--png", self.path("p.png"), "--gif",
           self.path("p.gif"))
        comment = b"rules: slots=60"
        with open(self.path("v.png"), "rb") as file:
            self.assertIn(b"tEXtComment\0" + comment, file.read())
        with open(self.path("v.gif"), "rb") as file:
            self.assertIn(b"\x21\xfe" + bytes([len(comment)]) + comment + b"\0", file.read())
        for name in ("p.png", "p.gif"):
            with open(self.path(name), "rb") as file:
                self.assertNotIn(b"rules", file.read(), name)

    def test_merge_takes_shards_of_one_variant_and_refuses_other_rules(self):
        rules = ["--set", "litter.base=3", "--set", "founders=6"]
        ok("study", "--seeds", "0-5", "--frames", "800", "--out", self.path("whole"), *rules)
        ok("study", "--seeds", "0-2", "--frames", "800", "--out", self.path("a"), *rules)
        ok("study", "--seeds", "3-5", "--frames", "800", "--out", self.path("b"), *rules)
        ok("merge", self.path("a"), self.path("b"), "--out", self.path("merged"))
        for name in ("contests.csv", "summary.txt", "summary.json"):
            with open(self.path("whole", name)) as w, open(self.path("merged", name)) as m:
                self.assertEqual(w.read(), m.read(), name)
        ok("study", "--seeds", "3-5", "--frames", "800", "--out", self.path("c"))
        result = lab("merge", self.path("a"), self.path("c"), "--out", self.path("mixed"))
        self.assertEqual(result.returncode, 2)
        self.assertIn("ran other rules (the program's own) than", result.stderr)
        self.assertIn("(litter.base=3, founders=6)", result.stderr)
        self.assertFalse(os.path.exists(self.path("mixed")))

    def test_bad_rules_are_one_line_status_2_and_nothing_written(self):
        with open(self.path("bad.toml"), "w") as file:
            file.write("slots = 60\n\nsight = 500\n")
        with open(self.path("broken.toml"), "w") as file:
            file.write("slots = 60\nslots 3\n")
        cases = [
            (["--set", "sihgt=3"], "--set unknown rule 'sihgt' (the rules: trait0.kill,"),
            (["--set", "slots=65"],
             "--set rule slots: 65 is outside its range (a whole number from 2 to 64)"),
            (["--set", "founders=31"],
             "rule founders: 31 is outside its range (a whole number from 2 to slots, here 30)"),
            (["--rules", self.path("bad.toml")],
             f"--rules {self.path('bad.toml')}:3: rule sight: 500 is outside its range"),
            (["--rules", self.path("broken.toml")], f"--rules {self.path('broken.toml')}:2: "),
            (["--rules", self.path("missing.toml")],
             f"--rules {self.path('missing.toml')}: No such file or directory"),
        ]
        for extra, message in cases:
            for command in (["study", "--seeds", "0-1", "--out", self.path("out")],
                            ["run", "--seed", "1", "--table", self.path("t.csv")]):
                result = lab(*command, "--frames", "10", *extra)
                self.assertEqual(result.returncode, 2, extra)
                first = result.stderr.splitlines()[0]
                self.assertTrue(first.startswith("organisms-lab: " + message), first)
                self.assertTrue(result.stderr.splitlines()[1].startswith("usage:"))
                self.assertFalse(os.path.exists(self.path("out")))
                self.assertFalse(os.path.exists(self.path("t.csv")))


class Sweeps(ScratchFolderTest):
    grid = ["--vary", "trait2.kill=0,20", "--vary", "slots=15,40", "--seeds", "0-5",
            "--frames", "600"]
    folders = ["trait2.kill=0_slots=15", "trait2.kill=0_slots=40", "trait2.kill=20_slots=15",
               "trait2.kill=20_slots=40"]

    def read(self, *names):
        with open(self.path(*names)) as file:
            return file.read()

    def test_every_combination_is_its_variant_s_study(self):
        ok("sweep", *self.grid, "--out", self.path("sweep"), "--set", "infertile=30")
        with open(self.path("sweep", "sweep.csv")) as file:
            rows = list(csv.DictReader(file))
        self.assertEqual([row["folder"] for row in rows], self.folders)
        self.assertEqual([(row["trait2.kill"], row["slots"]) for row in rows],
                         [("0", "15"), ("0", "40"), ("20", "15"), ("20", "40")])
        for row in rows:
            self.assertIn(row["trait2_verdict"], ("selected for", "selected against",
                                                  "inconclusive"))
            self.assertEqual(row["runs"], "6")
        sweep = json.loads(self.read("sweep", "sweep.json"))
        self.assertEqual(sweep["combinations"][1]["rules"],
                         {"infertile": 30, "trait2.kill": 0, "slots": 40})
        # A combination's folder is what a study of its variant writes.
        ok("study", "--seeds", "0-5", "--frames", "600", "--out", self.path("alone"),
           "--set", "trait2.kill=0", "--set", "slots=40", "--set", "infertile=30")
        for name in ("contests.csv", "summary.txt", "summary.json"):
            self.assertEqual(self.read("alone", name),
                             self.read("sweep", "trait2.kill=0_slots=40", name), name)
        self.assertEqual(sweep["combinations"][1]["figures"],
                         json.loads(self.read("alone", "summary.json"))["figures"])

    def test_combinations_run_as_shards_gather_into_the_same_tables(self):
        ok("sweep", *self.grid, "--out", self.path("whole"), "--plots")
        for k in range(4):
            ok("sweep", *self.grid, "--out", self.path("shards"), "--combination", str(k),
               "--jobs", "1")
        self.assertFalse(os.path.exists(self.path("shards", "sweep.csv")))
        ok("sweep", *self.grid, "--out", self.path("shards"), "--collect", "--plots")
        for name in ("sweep.csv", "sweep.json"):
            self.assertEqual(self.read("whole", name), self.read("shards", name), name)
        for rule in ("trait2.kill", "slots"):
            self.assertTrue(os.path.getsize(self.path("whole", f"lifetime_children_by_{rule}.png")))

    def test_a_sweep_that_cannot_run_writes_nothing(self):
        cases = [
            (["--vary", "slots=15,70"], "--vary rule slots: 70 is outside its range"),
            (["--vary", "sihgt=1,2"], "--vary unknown rule 'sihgt'"),
            (["--vary", "slots=15,15"], "--vary slots=15,15: 15 is given twice"),
            (["--vary", "slots"], "--vary slots: expected NAME=V1,V2,..."),
            (["--vary", "slots=5,10", "--vary", "founders=4,8"],
             "combination slots=5_founders=8: rule founders: 8 is outside its range"),
            (["--vary", "slots=10", "--vary", "slots=20"], "--vary: slots is varied twice"),
            (["--vary", "slots=10,20", "--combination", "2"],
             "--combination 2: the sweep has 2 combinations, 0 to 1"),
        ]
        for extra, message in cases:
            result = lab("sweep", *extra, "--seeds", "0-1", "--frames", "10", "--out",
                         self.path("out"))
            self.assertEqual(result.returncode, 2, extra)
            self.assertTrue(result.stderr.startswith("organisms-lab: " + message), result.stderr)
            self.assertFalse(os.path.exists(self.path("out")))
        result = lab("sweep", *self.grid, "--out", self.path("out"), "--collect")
        self.assertEqual(result.returncode, 2)
        self.assertIn("missing (run the sweep, or that combination, first)", result.stderr)


if __name__ == "__main__":
    LAB = os.path.abspath(sys.argv.pop(1))
    unittest.main()
