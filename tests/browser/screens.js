// What the browser tests share: Chromium on PATH, a canvas or a PNG as palette indices, the
// lab's picture and table of a frame, and a comparison that names the first differing pixel.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { accessSync, constants, readFileSync } from "node:fs";
import { delimiter, join } from "node:path";

import { decode_png } from "./png.js";

export const width = 640;
export const height = 480;
export const palette = [
  [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0],
  [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85],
  [255, 85, 255], [255, 255, 85], [255, 255, 255],
];

export function find_chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH ?? "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      try {
        accessSync(join(folder, name), constants.X_OK);
        return join(folder, name);
      } catch {}
    }
  }
  throw new Error("no chromium on PATH (set CHROMIUM to its path)");
}

export const chromium_arguments = [
  "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync",
];

// The canvas of that id as palette indices, one per pixel; a colour outside the palette fails.
export async function canvas_indices(page, id = "screen") {
  const base64 = await page.evaluate((canvas_id) => {
    const canvas = document.getElementById(canvas_id);
    const bytes = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let at = 0; at < bytes.length; at += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    }
    return btoa(text);
  }, id);
  return rgba_to_indices(Buffer.from(base64, "base64"), `canvas #${id}`);
}

export function rgba_to_indices(rgba, source) {
  assert.equal(rgba.length, width * height * 4, `${source} is not 640 x 480`);
  const index_of = new Map(palette.map(([r, g, b], index) => [(r << 16) | (g << 8) | b, index]));
  const indices = new Uint8Array(width * height);
  for (let i = 0; i < indices.length; ++i) {
    const key = (rgba[i * 4] << 16) | (rgba[i * 4 + 1] << 8) | rgba[i * 4 + 2];
    const index = index_of.get(key);
    if (index === undefined || rgba[i * 4 + 3] !== 255) {
      assert.fail(`${source}: pixel (${i % width}, ${Math.floor(i / width)}) is ` +
                  `${Array.from(rgba.subarray(i * 4, i * 4 + 4))}, not a palette colour`);
    }
    indices[i] = index;
  }
  return indices;
}

export function png_indices(file) {
  return rgba_to_indices(decode_png(readFileSync(file)).rgba, file);
}

export function lab_run(lab, seed, frames, extra = []) {
  execFileSync(lab, ["run", "--seed", String(seed), "--frames", String(frames), ...extra]);
}

// The lab's picture after that frame, as palette indices.
export function lab_screen(lab, folder, seed, frames) {
  const file = join(folder, `seed${seed}-frames${frames}.png`);
  lab_run(lab, seed, frames, ["--png", file]);
  return png_indices(file);
}

// The lab's table rows of that frame, one object per slot with the header's names.
export function lab_table(lab, folder, seed, frames) {
  const file = join(folder, `seed${seed}-frames${frames}.csv`);
  lab_run(lab, seed, frames, ["--table", file]);
  const [header, ...lines] = readFileSync(file, "utf8").trim().split("\n");
  const names = header.split(",");
  return lines.map((line) => Object.fromEntries(line.split(",").map((value, i) =>
    [names[i], Number(value)]))).filter((row) => row.frame === frames);
}

export function assert_same_screen(actual, expected, what) {
  const differing = [];
  for (let i = 0; i < actual.length; ++i) {
    if (actual[i] !== expected[i]) differing.push(i);
  }
  if (differing.length > 0) {
    const [first] = differing;
    assert.fail(`${what}: ${differing.length} pixels differ, the first at ` +
                `(${first % width}, ${Math.floor(first / width)}): ` +
                `colour ${actual[first]} in the browser, ${expected[first]} in the lab`);
  }
}
