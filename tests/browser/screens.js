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

// The canvas of that id as it is, in its own pixels: { width, height, rgba }.
export async function canvas_image(page, id = "screen") {
  const { base64, canvas_width, canvas_height } = await page.evaluate((canvas_id) => {
    const canvas = document.getElementById(canvas_id);
    const bytes = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let at = 0; at < bytes.length; at += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    }
    return { base64: btoa(text), canvas_width: canvas.width, canvas_height: canvas.height };
  }, id);
  return { width: canvas_width, height: canvas_height, rgba: Buffer.from(base64, "base64") };
}

// The 640 x 480 canvas of that id as palette indices; a colour outside the palette fails.
export async function canvas_indices(page, id = "screen") {
  return rgba_to_indices((await canvas_image(page, id)).rgba, `canvas #${id}`);
}

const index_of = new Map(palette.map(([r, g, b], index) => [(r << 16) | (g << 8) | b, index]));

export function rgba_to_indices(rgba, source) {
  assert.equal(rgba.length, width * height * 4, `${source} is not 640 x 480`);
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

// A picture enlarged by a whole factor back to 640 x 480 palette indices: every block of
// factor x factor pixels must be one palette colour.
export function whole_factor_indices(image, source) {
  const factor = image.width / width;
  assert.ok(Number.isInteger(factor) && factor >= 1 && image.height === height * factor,
            `${source} is ${image.width} x ${image.height}, not 640 x 480 times a whole factor`);
  const indices = new Uint8Array(width * height);
  for (let y = 0; y < image.height; ++y) {
    for (let x = 0; x < image.width; ++x) {
      const at = (y * image.width + x) * 4;
      const rgba = image.rgba;
      const index = index_of.get((rgba[at] << 16) | (rgba[at + 1] << 8) | rgba[at + 2]);
      if (index === undefined || rgba[at + 3] !== 255) {
        assert.fail(`${source}: pixel (${x}, ${y}) is ${Array.from(rgba.subarray(at, at + 4))}, ` +
                    "not a palette colour");
      }
      const picture = Math.floor(y / factor) * width + Math.floor(x / factor);
      if (x % factor === 0 && y % factor === 0) {
        indices[picture] = index;
      } else if (indices[picture] !== index) {
        assert.fail(`${source}: pixel (${x}, ${y}) differs from the rest of its ${factor} x ` +
                    `${factor} block`);
      }
    }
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
