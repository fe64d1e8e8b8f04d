// The page in headless Chromium: the picture, the keyboard, the seed and the layout, checked
// against the lab's runs of the same seeds.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { accessSync, constants, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import { chromium } from "playwright-core";

import { serve } from "../../web/serve.mjs";
import { decode_png } from "./png.js";

const page_folder = process.env.ORGANISMS_PAGE_DIR;
const lab = process.env.ORGANISMS_LAB;
const width = 640;
const height = 480;
const palette = [
  [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0],
  [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85],
  [255, 85, 255], [255, 255, 85], [255, 255, 255],
];
const white = 15;

function find_chromium() {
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

let server;
let browser;
let base_url;
let scratch;

before(async () => {
  assert.ok(page_folder && lab, "set ORGANISMS_PAGE_DIR and ORGANISMS_LAB (tests/browser/run does)");
  server = await serve(page_folder);
  base_url = `http://127.0.0.1:${server.address().port}/organisms.html`;
  browser = await chromium.launch({
    executablePath: find_chromium(),
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
  scratch = mkdtempSync(join(tmpdir(), "organisms-browser-"));
});

after(async () => {
  await browser?.close();
  await new Promise((done) => (server ? server.close(done) : done()));
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// A fresh page whose console errors and uncaught exceptions are collected in `errors`.
async function open_page(options = {}) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 1000 }, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  page.on("pageerror", (error) => errors.push(String(error)));
  return { context, page, errors };
}

// Sets the test hook before the page's own scripts run: the run freezes after that frame.
async function stop_at_frame(page, frame) {
  await page.addInitScript((stop) => { window.organismsTestHooks = { stopAtFrame: stop }; }, frame);
}

async function wait_for_first_frame(page) {
  await page.waitForFunction(
    () => performance.getEntriesByName("organisms-first-frame").length > 0, null,
    { timeout: 10000 });
  return page.evaluate(() => performance.getEntriesByName("organisms-first-frame")[0].startTime);
}

// The canvas as palette indices, one per pixel; a colour outside the palette fails the test.
async function canvas_indices(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const bytes = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let at = 0; at < bytes.length; at += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    }
    return btoa(text);
  });
  return rgba_to_indices(Buffer.from(base64, "base64"), "canvas");
}

function rgba_to_indices(rgba, source) {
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

function lab_run(seed, frames, extra = []) {
  execFileSync(lab, ["run", "--seed", String(seed), "--frames", String(frames), ...extra]);
}

function lab_screen(seed, frames) {
  const file = join(scratch, `seed${seed}-frames${frames}.png`);
  lab_run(seed, frames, ["--png", file]);
  return rgba_to_indices(decode_png(readFileSync(file)).rgba, file);
}

function assert_same_screen(actual, expected, what) {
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

// Runs the page with a seed up to a frame and returns the frozen canvas.
async function page_screen(page, seed, frame, timeout) {
  await stop_at_frame(page, frame);
  await page.goto(`${base_url}?seed=${seed}`);
  await page.waitForFunction((stop) => window.organismsTestHooks.stoppedAtFrame === stop, frame,
                             { timeout });
  return canvas_indices(page);
}

test("the page starts with no console errors and shows the counter and organisms on black",
     async (t) => {
  const { context, page, errors } = await open_page();
  await page.goto(base_url);
  const first_frame = await wait_for_first_frame(page);
  t.diagnostic(`first frame ${first_frame.toFixed(0)} ms after the page began to load`);
  await page.waitForTimeout(1000);
  const indices = await canvas_indices(page);
  let label_white = 0;
  let organism_pixels = 0;
  let black = 0;
  for (let i = 0; i < indices.length; ++i) {
    const x = i % width;
    const y = Math.floor(i / width);
    if (x >= 5 && x < 165 && y >= 5 && y < 13 && indices[i] === white) ++label_white;
    if (indices[i] >= 1 && indices[i] <= 11) ++organism_pixels;
    if (indices[i] === 0) ++black;
  }
  assert.ok(label_white > 100, `only ${label_white} white pixels in the label's place`);
  assert.ok(organism_pixels > 20, `only ${organism_pixels} pixels in organism colours`);
  assert.ok(black > indices.length * 0.9, "the background is not black");
  assert.ok(first_frame < 3000, `the first frame came ${first_frame} ms after the load began`);
  assert.deepEqual(errors, []);
  await context.close();
});

test("with a seed, the picture after a frame equals the lab's picture of that frame", async () => {
  const { context, page, errors } = await open_page();
  for (const [seed, frames] of [[1, 100], [5, 40]]) {
    assert_same_screen(await page_screen(page, seed, frames, 20000), lab_screen(seed, frames),
                       `seed ${seed}, frame ${frames}`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test("the page answers during the survivor screen's ten seconds, and the next contest " +
     "matches the lab", async () => {
  // Seed 7's first contest ends within a few dozen frames.
  const seed = 7;
  const log = join(scratch, "survivor.log");
  lab_run(seed, 400, ["--log", log]);
  const lines = readFileSync(log, "utf8").split("\n");
  const frames_before = lines.slice(0, lines.indexOf("sleep 10"))
                             .filter((line) => line.startsWith("kbhit")).length;
  assert.ok(lines.includes("sleep 10") && frames_before < 60,
            `seed ${seed} no longer ends its first contest early`);
  const stop = frames_before + 20;

  const { context, page, errors } = await open_page();
  await page.addInitScript(() => {
    window.organismsTicks = [];
    setInterval(() => window.organismsTicks.push(performance.now()), 100);
  });
  await stop_at_frame(page, stop);
  await page.goto(`${base_url}?seed=${seed}`);
  // The frame's corners and the caption's first letter are white only on the survivor screen.
  const survivor_shown = await page.waitForFunction(() => {
    const pixel = (x, y) => document.getElementById("screen").getContext("2d")
                                    .getImageData(x, y, 1, 1).data;
    const corners = [[100, 100], [300, 100], [100, 300], [300, 300]];
    return corners.every(([x, y]) => pixel(x, y)[0] === 255 && pixel(x, y)[2] === 255)
      ? performance.now() : 0;
  }, null, { polling: 50, timeout: 15000 }).then((handle) => handle.jsonValue());
  await page.waitForFunction((frame) => window.organismsTestHooks.stoppedAtFrame === frame, stop,
                             { timeout: 25000 });
  const { ticks, stopped } = await page.evaluate(() => ({
    ticks: window.organismsTicks, stopped: performance.now() }));
  const held = ticks.filter((tick) => tick >= survivor_shown && tick <= survivor_shown + 9000);
  const longest_gap = Math.max(...held.slice(1).map((tick, i) => tick - held[i]));
  assert.ok(stopped - survivor_shown > 9500,
            `the survivor screen held only ${stopped - survivor_shown} ms`);
  assert.ok(held.length >= 80, `the page's timer fired only ${held.length} times in 9 s`);
  assert.ok(longest_gap < 400, `the page's timer stalled for ${longest_gap} ms`);
  assert_same_screen(await canvas_indices(page), lab_screen(seed, stop), `seed ${seed}, frame ${stop}`);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a key ends the run with the end text, a bare modifier does not, and the button " +
     "starts a new run", async () => {
  const { context, page, errors } = await open_page();
  await page.goto(base_url);
  await wait_for_first_frame(page);
  await page.keyboard.press("Shift");
  await page.waitForTimeout(300);
  assert.equal(await page.locator("#screen").count(), 1, "a bare Shift ended the run");
  await page.keyboard.press("q");
  await page.locator("#ended").waitFor({ timeout: 2000 });
  assert.equal(await page.locator("#screen").count(), 0, "the canvas is still there");
  assert.match(await page.locator("#ended").innerText(), /simulation has ended/i);
  await page.getByRole("button", { name: /new run/i }).click();
  await wait_for_first_frame(page);
  assert.equal(await page.locator("#ended").count(), 0);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a seed outside 0 to 65535 is reported in one line, and the run goes on", async () => {
  const { context, page, errors } = await open_page();
  const message = page.locator("#message");
  for (const text of ["65536", "-1", "12x", "", "1e3", " 5"]) {
    await page.goto(`${base_url}?seed=${encodeURIComponent(text)}`);
    await wait_for_first_frame(page);
    assert.match(await message.innerText(), /seed.*time of day/i, `seed "${text}"`);
    const box = await message.boundingBox();
    assert.ok(box.height < 40, `the message for "${text}" takes more than one line`);
  }
  for (const text of ["0", "65535", "007"]) {
    await page.goto(`${base_url}?seed=${text}`);
    await wait_for_first_frame(page);
    assert.equal(await message.isVisible(), false, `seed "${text}" was reported as bad`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test("the picture takes the largest whole scale that fits, or shrinks to fit, centred, and " +
     "follows the window",
     async () => {
  // [viewport, device pixel ratio, expected size in CSS pixels]
  const cases = [
    [{ width: 1400, height: 1000 }, 1, [1280, 960]],
    [{ width: 1000, height: 700 }, 1, [640, 480]],
    [{ width: 2000, height: 1500 }, 1, [1920, 1440]],
    [{ width: 500, height: 400 }, 1, [500, 375]],
    [{ width: 800, height: 600 }, 2, [640, 480]],
    [{ width: 1000, height: 800 }, 1.5, [853.33, 640]],
  ];
  for (const ratio of [1, 1.5, 2]) {
    const { context, page, errors } = await open_page({ deviceScaleFactor: ratio });
    await page.goto(base_url);
    await wait_for_first_frame(page);
    for (const [viewport, case_ratio, [css_width, css_height]] of cases) {
      if (case_ratio !== ratio) continue;
      await page.setViewportSize(viewport);
      // The page resizes the canvas on the resize event; give it that, but no longer than it
      // takes to show a wrong size below.
      await page.waitForFunction(([width, height]) => {
        const box = document.getElementById("screen").getBoundingClientRect();
        return Math.abs(box.width - width) < 0.5 && Math.abs(box.height - height) < 0.5;
      }, [css_width, css_height], { timeout: 5000 }).catch(() => {});
      const box = await page.locator("#screen").boundingBox();
      const where = `${viewport.width} x ${viewport.height} at ratio ${ratio}`;
      assert.ok(Math.abs(box.width - css_width) < 0.5 && Math.abs(box.height - css_height) < 0.5,
                `${where}: ${box.width} x ${box.height}`);
      assert.ok(Math.abs(box.x - (viewport.width - box.width) / 2) < 1 &&
                Math.abs(box.y - (viewport.height - box.height) / 2) < 1,
                `${where}: not centred, at (${box.x}, ${box.y})`);
    }
    assert.equal(await page.locator("#screen").evaluate((canvas) =>
      getComputedStyle(canvas).imageRendering), "pixelated");
    assert.deepEqual(errors, []);
    await context.close();
  }
});
