#!/usr/bin/env python3
"""run --events against the table and the study's counts, and run --gif decoded here, frame by
frame, against the PNG of the same run.

usage: events_gif_test.py LAB
"""
import csv
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

LAB = ""


def lab(*args):
    result = subprocess.run([LAB, *args], capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError(f"{args}: {result.stderr}")
    return result


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def read_csv(path):
    with open(path, newline="") as file:
        return list(csv.DictReader(file))


# --- A GIF decoder of its own: frames composed as a viewer shows them, with their delays.


def lzw_decode(data, minimum):
    clear, end = 1 << minimum, (1 << minimum) + 1
    size, table, out, previous = minimum + 1, None, bytearray(), None
    bits = int.from_bytes(data, "little")
    position, total = 0, len(data) * 8

    def reset():
        return [bytes([i]) for i in range(clear)] + [b"", b""]

    table = reset()
    while position + size <= total:
        code = (bits >> position) & ((1 << size) - 1)
        position += size
        if code == clear:
            table, size, previous = reset(), minimum + 1, None
            continue
        if code == end:
            break
        if code < len(table):
            entry = table[code]
            if previous is not None:
                table.append(previous + entry[:1])
        else:
            entry = previous + previous[:1]
            table.append(entry)
        out += entry
        previous = entry
        if len(table) == (1 << size) and size < 12:
            size += 1
    return bytes(out)


def sub_blocks(data, at):
    """The bytes of a run of sub-blocks from `at`, and where the run ends."""
    blocks = b""
    while data[at]:
        blocks += data[at + 1:at + 1 + data[at]]
        at += 1 + data[at]
    return blocks, at + 1


def decode_gif(path):
    """The palette, the canvas's size, and per frame its delay (1/100 s), rectangle and the
    whole picture after it, as palette indexes."""
    data = read_bytes(path)
    assert data[:6] == b"GIF89a", data[:6]
    width, height, flags = struct.unpack("<HHB", data[6:11])
    at = 13
    palette = []
    if flags & 0x80:
        count = 2 << (flags & 7)
        palette = [tuple(data[at + 3 * i:at + 3 * i + 3]) for i in range(count)]
        at += 3 * count
    canvas = bytearray(width * height)
    frames, delay = [], None
    while True:
        kind = data[at]
        at += 1
        if kind == 0x3B:
            break
        if kind == 0x21:
            label = data[at]
            blocks, at = sub_blocks(data, at + 1)
            if label == 0xF9:
                delay = struct.unpack("<H", blocks[1:3])[0]
            continue
        assert kind == 0x2C, hex(kind)
        left, top, w, h, image_flags = struct.unpack("<HHHHB", data[at:at + 9])
        at += 9
        assert not image_flags & 0xC0, "no local palette, no interlace"
        minimum = data[at]
        raster, at = sub_blocks(data, at + 1)
        pixels = lzw_decode(raster, minimum)
        assert len(pixels) >= w * h
        for y in range(h):
            start = (top + y) * width + left
            canvas[start:start + w] = pixels[y * w:(y + 1) * w]
        frames.append((delay, (left, top, w, h), bytes(canvas)))
        delay = None
    return palette, (width, height), frames


def decode_png(path):
    """Palette and pixels (palette indexes) of a paletted PNG."""
    data = read_bytes(path)
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, palette = 8, b"", []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert colour == 3, "paletted"
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - 1] if i else 0
            b, c = previous[i], previous[i - 1] if i else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    pixels = bytearray()
    per_byte = 8 // depth
    for line in rows:
        for x in range(width):
            byte = line[x // per_byte]
            shift = 8 - depth * (x % per_byte + 1)
            pixels.append((byte >> shift) & ((1 << depth) - 1))
    return palette, bytes(pixels)


class EventsTest(unittest.TestCase):
    def test_events_agree_with_the_table_and_the_study(self):
        for seed, frames in ((1, 1000), (5, 3000)):
            with self.subTest(seed=seed), tempfile.TemporaryDirectory() as scratch:
                events_path = os.path.join(scratch, "events.csv")
                table_path = os.path.join(scratch, "table.csv")
                lab("run", "--seed", str(seed), "--frames", str(frames), "--events", events_path,
                    "--table", table_path)
                lab("study", "--seeds", f"{seed}-{seed}", "--frames", str(frames), "--out",
                    os.path.join(scratch, "study"))
                events = read_csv(events_path)
                table = {(r["contest"], r["frame"], r["slot"]): r for r in read_csv(table_path)}
                contests = read_csv(os.path.join(scratch, "study", "contests.csv"))
                for contest in contests:
                    mine = [e for e in events if e["contest"] == contest["contest"]]
                    self.assertEqual(sum(e["event"] == "birth" for e in mine),
                                     int(contest["births"]), contest)
                    self.assertEqual(sum(e["event"] == "death" for e in mine),
                                     int(contest["deaths"]), contest)
                    self.assertEqual(sum(e["event"] == "founder" for e in mine), 4)
                lives = {}
                for e in events:
                    row = table[(e["contest"], e["frame"], e["slot"])]
                    if e["event"] in ("founder", "birth"):
                        # The slot holds the newcomer on the table line of its first frame.
                        self.assertNotIn(e["id"], lives)
                        lives[e["id"]] = e
                        self.assertEqual(row["exist"], "1", e)
                        for name in ("size", "color", "trait0", "trait1", "trait2", "trait3"):
                            self.assertEqual(row[name], e[name], (name, e))
                    if e["event"] == "founder":
                        self.assertEqual((e["generation"], e["founder"]), ("0", e["slot"]))
                        self.assertEqual(e["parent_a"] + e["parent_b"] + e["killer"], "")
                    if e["event"] == "birth":
                        a, b = lives[e["parent_a"]], lives[e["parent_b"]]
                        self.assertEqual(a["contest"], e["contest"])
                        self.assertEqual(b["contest"], e["contest"])
                        self.assertEqual(int(e["generation"]),
                                         1 + max(int(a["generation"]), int(b["generation"])))
                        self.assertEqual(e["founder"], a["founder"])
                    if e["event"] == "death":
                        self.assertEqual(lives[e["id"]]["slot"], e["slot"])
                        self.assertIn(e["killer"], lives)
                        # Emptied, unless a child took the slot in the same frame.
                        refilled = any(o["event"] == "birth" and o["slot"] == e["slot"] and
                                       o["frame"] == e["frame"] and o["contest"] == e["contest"]
                                       for o in events)
                        self.assertEqual(row["exist"], "1" if refilled else "0", e)
                self.assertEqual(len({e["id"] for e in events if e["event"] == "death"}),
                                 sum(e["event"] == "death" for e in events), "each dies once")


class ArgumentsTest(unittest.TestCase):
    def test_bad_new_options_are_usage_errors_that_write_nothing(self):
        with tempfile.TemporaryDirectory() as scratch:
            out = os.path.join(scratch, "out")
            cases = [
                (["--gif", out, "--gif-every", "0"], "--gif-every"),
                (["--gif", out, "--gif-every", "x"], "--gif-every"),
                (["--events", ""], "--events: the file name is empty"),
                (["--gif", ""], "--gif: the file name is empty"),
                (["--gif", out, "--png", out], "name the same file"),
                (["--events", out, "--table", out], "name the same file"),
                (["--gif-every", "3"], "--gif-every: only with --gif"),
            ]
            for extra, words in cases:
                with self.subTest(extra=extra):
                    result = subprocess.run([LAB, "run", "--seed", "5", "--frames", "10", *extra],
                                            capture_output=True, text=True, timeout=60)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(words, result.stderr)
                    self.assertEqual(os.listdir(scratch), [])


class GifTest(unittest.TestCase):
    # Seed 5 shows two survivor screens in its first 1,300 frames, before frames 1106 and 1234.
    FRAMES, SURVIVORS = 1300, 2

    def run_gif(self, scratch, *extra):
        gif, png = os.path.join(scratch, "run.gif"), os.path.join(scratch, "end.png")
        lab("run", "--seed", "5", "--frames", str(self.FRAMES), "--gif", gif, "--png", png, *extra)
        return decode_gif(gif), decode_png(png)

    def assertLastFrameIsThePng(self, gif, png):
        (gif_palette, size, frames), (png_palette, png_pixels) = gif, png
        self.assertEqual(size, (640, 480))
        last = frames[-1][2]
        self.assertEqual([gif_palette[i] for i in last], [png_palette[i] for i in png_pixels])

    def test_every_frame_with_its_pause(self):
        with tempfile.TemporaryDirectory() as scratch:
            gif, png = self.run_gif(scratch)
            frames = gif[2]
            # A frame at each pause of frames 1 to N-1, one per survivor screen, and the last.
            self.assertEqual(len(frames), self.FRAMES - 1 + self.SURVIVORS + 1)
            delays = [delay for delay, _, _ in frames]
            self.assertEqual(delays.count(1000), self.SURVIVORS)
            self.assertEqual(delays.count(3), len(frames) - self.SURVIVORS)
            self.assertEqual(frames[0][1], (0, 0, 640, 480))
            # Only the changed rectangle: far smaller than the screen after the first frame.
            areas = [w * h for _, (_, _, w, h), _ in frames[1:]]
            self.assertLess(sorted(areas)[len(areas) // 2], 640 * 480 // 2)
            self.assertLastFrameIsThePng(gif, png)

    def test_imagemagick_reads_it_alike(self):
        # A decoder that is not ours: the frame count, the delays and the last picture.
        with tempfile.TemporaryDirectory() as scratch:
            gif, png = os.path.join(scratch, "run.gif"), os.path.join(scratch, "end.png")
            lab("run", "--seed", "5", "--frames", "200", "--gif", gif, "--png", png)
            delays = subprocess.run(["identify", "-format", "%T\n", gif], capture_output=True,
                                    text=True, check=True).stdout.split()
            self.assertEqual(delays, ["3"] * 200)
            last = os.path.join(scratch, "last.png")
            subprocess.run(["convert", gif, "-coalesce", "-delete", "0--2", last], check=True)
            result = subprocess.run(["compare", "-metric", "AE", last, png, "null:"],
                                    capture_output=True, text=True)
            self.assertEqual(result.stderr.strip(), "0", "pixels that differ")

    def test_every_seventh_frame(self):
        with tempfile.TemporaryDirectory() as scratch:
            gif, png = self.run_gif(scratch, "--gif-every", "7")
            frames = gif[2]
            self.assertEqual(len(frames), (self.FRAMES - 1) // 7 + self.SURVIVORS + 1)
            delays = [delay for delay, _, _ in frames]
            # Each frame shows until the run's next one: 7 pauses, fewer before a survivor screen,
            # ten seconds more on it; all told as long as the run from the first frame taken.
            self.assertEqual(sum(d >= 1000 for d in delays), self.SURVIVORS)
            self.assertTrue(all(d <= 21 or 1000 <= d <= 1021 for d in delays), delays)
            self.assertEqual(sum(delays[:-1]) * 10,
                             (self.FRAMES - 1) * 30 + self.SURVIVORS * 10000 - 6 * 30)
            self.assertEqual(delays[-1], 21)
            self.assertLastFrameIsThePng(gif, png)

    def test_pauses_longer_than_one_frame_can_hold(self):
        # A frame's delay holds 655.35 s at most; seed 42's first contest outlasts these frames,
        # so each GIF frame stands for 100,000 pauses of 30 ms: 3,000 s, shared over held frames.
        with tempfile.TemporaryDirectory() as scratch:
            gif, png = os.path.join(scratch, "run.gif"), os.path.join(scratch, "end.png")
            lab("run", "--seed", "42", "--frames", "300000", "--gif-every", "100000", "--gif", gif,
                "--png", png)
            decoded = decode_gif(gif)
            delays = [delay for delay, _, _ in decoded[2]]
            self.assertTrue(all(0 < d <= 65535 for d in delays), delays)
            self.assertEqual(sum(delays), 3 * 300000)  # as long as the run, in hundredths
            self.assertLastFrameIsThePng(decoded, decode_png(png))


if __name__ == "__main__":
    LAB = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1], verbosity=2)
