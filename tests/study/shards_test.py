#!/usr/bin/env python3
"""Shards of a study merged into one study's folder, the README's recipes, and summary.json.

Usage: shards_test.py PATH_TO_ORGANISMS_LAB PATH_TO_README PATH_TO_SLURM_SCRIPT
"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import unittest

from scratch_folder import ScratchFolderTest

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


class ShardsTest(ScratchFolderTest):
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

    def test_damaged_shards_are_refused(self):
        """A shard that is not as its study wrote it is refused with one line naming the shard,
        the file and the line, status 2, and nothing written. Each damage also with the manifest
        made to fit it, as a careless tool that rewrites the folder would, so that the rows
        themselves are checked too."""
        study(self.path("low"), "0-9", "--frames-table", frames="1500")
        study(self.path("good"), "10-19", "--frames-table", frames="1500")
        other = read(self.path("low", "contests.csv")).splitlines(keepends=True)[1:]

        def lines(name):
            return read(self.path("bad", name)).splitlines(keepends=True)

        def write(name, text):
            with open(self.path("bad", name), "w") as file:
                file.write(text)

        def rows(name, edit):
            write(name, "".join(edit(lines(name))))

        def totals(edit):
            summary = json.loads(read(self.path("bad", "summary.json")))
            edit(summary)
            write("summary.json", json.dumps(summary, indent=2) + "\n")

        def one_more_birth(table):
            fields = table[1].split(",")
            fields[5] = str(int(fields[5]) + 1)
            return [table[0], ",".join(fields)] + table[2:]

        def set_total(name, value):
            return lambda s: s["totals"].__setitem__(name, value)

        csv_damages = [
            ("contests.csv cut to 3 lines", "contests.csv", lambda: rows("contests.csv", lambda t: t[:3])),
            ("contests.csv cut to its header", "contests.csv", lambda: rows("contests.csv", lambda t: t[:1])),
            ("contests.csv cut mid-line", "contests.csv, line",
             lambda: write("contests.csv", read(self.path("good", "contests.csv"))[:-9])),
            ("a junk row", "contests.csv, line", lambda: rows("contests.csv", lambda t: t + ["1,2,3\n"])),
            ("another shard's rows appended", "contests.csv, line",
             lambda: rows("contests.csv", lambda t: t + other)),
            ("a birth more in a row", "contests.csv", lambda: rows("contests.csv", one_more_birth)),
            ("frames.csv truncated", "frames.csv", lambda: rows("frames.csv", lambda t: t[:-100])),
            ("frames.csv cut mid-line", "frames.csv, line",
             lambda: write("frames.csv", read(self.path("good", "frames.csv"))[:-3])),
            ("summary.txt changed", "summary.txt",
             lambda: write("summary.txt", read(self.path("good", "summary.txt")) + "\n")),
        ]
        json_damages = [
            ("frames -5", "frames", lambda: totals(lambda s: s["parameters"].__setitem__("frames", -5))),
            ("frames 0", "frames", lambda: totals(lambda s: s["parameters"].__setitem__("frames", 0))),
            ("children -5", "children", lambda: totals(set_total("children", -5))),
            ("children 2^64 - 1", "summary.json",
             lambda: totals(set_total("children", 18446744073709551615))),
            ("unfinished -1e18", "summary.json", lambda: totals(set_total("unfinished", -1e18))),
            ("unfinished -10^18", "unfinished", lambda: totals(set_total("unfinished", -10**18))),
            ("bin_frames 0", "bin_frames", lambda: totals(set_total("bin_frames", 0))),
            ("a negative histogram count", "lengths",
             lambda: totals(lambda s: s["totals"]["lengths"][0].__setitem__(1, -3))),
            ("a negative group count", "selection",
             lambda: totals(lambda s: s["totals"]["selection"][1][0].__setitem__("deaths", -1))),
            ("a survivor more", "summary.json",
             lambda: totals(lambda s: s["totals"].__setitem__("survivors", s["totals"]["survivors"] + 1))),
            ("no manifest", "manifest", lambda: totals(lambda s: s.pop("manifest"))),
        ]
        cases = [(what, words, damage, refit) for what, words, damage in csv_damages
                 for refit in (False, True)] + [(what, words, damage, False)
                                                for what, words, damage in json_damages]
        for what, words, damage, refit in cases:
            with self.subTest(damage=what, manifest_refitted=refit):
                for folder in ("bad", "kept"):
                    shutil.rmtree(self.path(folder), ignore_errors=True)
                shutil.copytree(self.path("good"), self.path("bad"))
                os.mkdir(self.path("kept"))
                with open(self.path("kept", "notes.txt"), "w") as file:
                    file.write("mine\n")
                damage()
                if refit:
                    self.refit_manifest(self.path("bad"))
                for out in ("kept", "new"):
                    result = lab("merge", self.path("low"), self.path("bad"), "--out",
                                 self.path(out))
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertIn(self.path("bad") + ": ", result.stderr)
                    self.assertIn(words, result.stderr)
                    self.assertEqual(result.stdout, "")
                self.assertEqual(os.listdir(self.path("kept")), ["notes.txt"])
                self.assertFalse(os.path.exists(self.path("new")))
        # The undamaged shard still merges: the damages, not the checks, were refused.
        shutil.rmtree(self.path("bad"))
        shutil.copytree(self.path("good"), self.path("bad"))
        result = lab("merge", self.path("low"), self.path("bad"), "--out", self.path("new"))
        self.assertEqual(result.returncode, 0, result.stderr)

    @staticmethod
    def refit_manifest(folder):
        """The manifest made to fit the folder's files as they are now."""
        path = os.path.join(folder, "summary.json")
        text = read(path)
        if '"manifest"' not in text:
            return
        summary = json.loads(text)
        for entry in summary["manifest"]["files"]:
            data = read(os.path.join(folder, entry["name"]), "rb")
            # Only the manifest's lines change, so that the rest stays as the program wrote it.
            text = text.replace(f'"size": {entry["size"]},\n', f'"size": {len(data)},\n', 1)
            text = text.replace(entry["sha256"], hashlib.sha256(data).hexdigest(), 1)
        with open(path, "w") as file:
            file.write(text)

    def test_a_study_takes_away_only_its_own_earlier_files(self):
        """An earlier study's files that this one does not write again go, when they are still
        as the earlier study wrote them; a user's file of the same name stays."""
        out = self.path("s")
        study(out, "0-4", "--frames-table", frames="500")
        study(out, "0-4", frames="500")
        self.assertNotIn("frames.csv", os.listdir(out))
        os.makedirs(self.path("mine"))
        for name in ("frames.csv", "population.png"):
            with open(self.path("mine", name), "w") as file:
                file.write("my own\n")
        study(self.path("mine"), "0-4", frames="500")
        study(self.path("mine"), "0-4", frames="500")
        self.assertEqual(read(self.path("mine", "frames.csv")), "my own\n")
        self.assertEqual(read(self.path("mine", "population.png")), "my own\n")
        # A study's frames.csv changed since goes no more than a user's own.
        study(out, "0-4", "--frames-table", frames="500")
        with open(os.path.join(out, "frames.csv"), "a") as file:
            file.write("my note\n")
        study(out, "0-4", frames="500")
        self.assertIn("frames.csv", os.listdir(out))


if __name__ == "__main__":
    LAB, README, SLURM = (os.path.abspath(p) for p in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1], verbosity=2)
