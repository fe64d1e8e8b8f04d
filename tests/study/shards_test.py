#!/usr/bin/env python3
"""Shards of a study merged into one study's folder, the README's recipes, and summary.json.

Usage: shards_test.py PATH_TO_ORGANISMS_LAB PATH_TO_README PATH_TO_SLURM_SCRIPT
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

LAB = README = SLURM = ""
FRAMES = "2000"


def lab(*args, **kwargs):
    return subprocess.run([LAB, *args], capture_output=True, text=True, timeout=300, **kwargs)


def study(out, seeds, *extra, frames=FRAMES):
    result = lab("study", "--seeds", seeds, "--frames", frames, "--out", out, *extra)
    if result.returncode != 0:
        raise AssertionError(f"study failed: {result.stderr}")


def read(path, mode="r"):
    with open(path, mode) as file:
        return file.read()


def folder_bytes(path):
    """Every file of a folder and its contents, as diff -r compares them."""
    return {name: read(os.path.join(path, name), "rb") for name in sorted(os.listdir(path))}


class ShardsTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.dir = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def assertSameFolder(self, one, other):
        a, b = folder_bytes(one), folder_bytes(other)
        self.assertEqual(sorted(a), sorted(b))
        for name in a:
            self.assertEqual(a[name], b[name], name)

    def test_merge_of_two_halves_equals_one_study(self):
        for extra in ([], ["--plots", "--frames-table"]):
            tag = "plots" if extra else "plain"
            study(self.path(tag, "all"), "0-99", *extra)
            study(self.path(tag, "low"), "0-49", *extra)
            study(self.path(tag, "high"), "50-99", *extra)
            # The order of the folders on the command line does not matter.
            result = lab("merge", self.path(tag, "high"), self.path(tag, "low"), "--out",
                         self.path(tag, "merged"))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertSameFolder(self.path(tag, "all"), self.path(tag, "merged"))
            with open(self.path(tag, "merged", "summary.txt")) as summary:
                self.assertEqual(result.stdout, summary.read())
            if extra:
                self.assertIn("population.png", os.listdir(self.path(tag, "merged")))
                self.assertIn("frames.csv", os.listdir(self.path(tag, "merged")))

    def test_folders_that_are_no_parts_of_one_study(self):
        study(self.path("a"), "0-29")
        study(self.path("b"), "20-49")
        study(self.path("c"), "40-59")
        study(self.path("d"), "30-49", frames="1500")
        study(self.path("e"), "30-49", "--plots")
        os.mkdir(self.path("empty"))
        os.mkdir(self.path("broken"))
        shutil.copy(self.path("a", "contests.csv"), self.path("broken"))
        with open(self.path("broken", "summary.json"), "w") as file:
            file.write('{"format": "organisms-lab study", "format_version": 3}')
        cases = [
            (["a", "b"], "overlap"),
            (["a", "a"], "overlap"),
            (["a", "c"], "30-39 are missing"),
            (["a", "d"], "frames per run"),
            (["a", "e"], "different outputs"),
            (["a", "empty"], "not a study folder"),
            (["a", "broken"], "not a study folder"),
            (["a", "nowhere"], "not a folder"),
        ]
        # A folder the user already has keeps its file, and a missing one is not made.
        os.mkdir(self.path("kept"))
        with open(self.path("kept", "notes.txt"), "w") as file:
            file.write("mine\n")
        for names, words in cases:
            for out in ("kept", "new"):
                with self.subTest(names=names, out=out):
                    result = lab("merge", *[self.path(n) for n in names], "--out", self.path(out))
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(words, result.stderr)
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertEqual(result.stdout, "")
        self.assertEqual(os.listdir(self.path("kept")), ["notes.txt"])
        self.assertFalse(os.path.exists(self.path("new")))

    def test_gnu_parallel_recipe_of_the_readme(self):
        text = read(README)
        block = re.search(r"\n    first=0 last=65535 size=4096 frames=5000\n((?:    .*\n)+)", text)
        self.assertIsNotNone(block, "the recipe is in the README")
        recipe = "first=0 last=99 size=30 frames=" + FRAMES + "\n" + re.sub(
            r"(?m)^    ", "", block.group(1))
        env = dict(os.environ, PATH=os.path.dirname(LAB) + os.pathsep + os.environ["PATH"])
        os.mkdir(self.path("cluster"))
        result = subprocess.run(["bash", "-euo", "pipefail", "-c", recipe], cwd=self.path("cluster"),
                                env=env, capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("cluster", "shards"))),
                         ["0", "30", "60", "90"])
        study(self.path("one"), "0-99")
        self.assertSameFolder(self.path("one"), self.path("cluster", "study"))

    def test_slurm_array_script_task_by_task(self):
        env = dict(os.environ, PATH=os.path.dirname(LAB) + os.pathsep + os.environ["PATH"],
                   SIZE="25", FRAMES=FRAMES, SLURM_CPUS_PER_TASK="2")
        os.mkdir(self.path("cluster"))
        for task in range(4):  # as sbatch --array=0-3 would start them
            result = subprocess.run(["bash", SLURM], cwd=self.path("cluster"),
                                    env=dict(env, SLURM_ARRAY_TASK_ID=str(task)),
                                    capture_output=True, text=True, timeout=300)
            self.assertEqual(result.returncode, 0, result.stderr)
        shards = [self.path("cluster", "shards", name) for name in ("0", "25", "50", "75")]
        result = lab("merge", *shards, "--out", self.path("cluster", "study"))
        self.assertEqual(result.returncode, 0, result.stderr)
        study(self.path("one"), "0-99")
        self.assertSameFolder(self.path("one"), self.path("cluster", "study"))

    def test_summary_json_holds_the_figures_of_the_summary(self):
        study(self.path("s"), "0-99")
        with open(self.path("s", "summary.json")) as file:
            summary = json.load(file)
        text = read(self.path("s", "summary.txt"))
        self.assertEqual(summary["parameters"]["first_seed"], 0)
        self.assertEqual(summary["parameters"]["last_seed"], 99)
        self.assertEqual(summary["parameters"]["frames"], int(FRAMES))
        self.assertTrue(summary["program_version"])
        figures = summary["figures"]
        self.assertIn(f"finished contests: {figures['contests_finished']} ", text)
        self.assertIn(figures["verdict_rule"], " ".join(text.split()))  # wrapped
        for trait in figures["selection"]:
            self.assertIn(f"{trait['trait']} {trait['effect']}: {trait['verdict']}\n", text)
            carriers = trait["crude"]["carriers"]["lifetime_children"]
            self.assertIn(f"{carriers['value']:.3f} ({carriers['low']:.3f}-{carriers['high']:.3f})",
                          text)
            share = trait["crude"]["share_at_end_percent"]
            self.assertIn(f"{share['value']:.1f} ({share['low']:.1f}-{share['high']:.1f})\n", text)
            littermates = trait["against_control"]["lifetime_children_ratio_littermates"]
            self.assertIn(f"lifetime, littermates  {littermates['value']:.3f} "
                          f"({littermates['low']:.3f}, {littermates['high']:.3f})", text)
        control = figures["control"]
        self.assertIn(f"control, the pool of {control['shadows']} shadows: {control['verdict']}\n",
                      text)
        self.assertIn(f"{control['shadows_selected_for']} came out selected for and "
                      f"{control['shadows_selected_against']} selected against",
                      " ".join(text.split()))
        length = figures["contest_length_frames"]
        self.assertIn(f"finished contests' length in frames: mean {length['mean']:.1f}, median "
                      f"{length['median']:.1f}", text)


if __name__ == "__main__":
    LAB, README, SLURM = (os.path.abspath(p) for p in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1], verbosity=2)
