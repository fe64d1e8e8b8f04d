// What the page tests share: the served page, a headless Chromium, the lab's pictures, and
// reading the picture back from the canvas or from a screenshot.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

import { serve } from "../../web/serve.mjs";
import { decode_png } from "./png.js";
import { assert_same_screen, canvas_image, chromium_arguments, find_chromium, height,
         lab_run as run_lab, palette, whole_factor_indices, width } from "./screens.js";

export { assert_same_screen, height, palette, whole_factor_indices, width };

export const page_folder = process.env.ORGANISMS_PAGE_DIR;
const lab = process.env.ORGANISMS_LAB;

// Set by the before() hook that every test file gets by importing this module.
export const shared = { base_url: null, browser: null, scratch: null };
let server;

before(async () => {
  assert.ok(page_folder && lab, "set ORGANISMS_PAGE_DIR and ORGANISMS_LAB (tests/browser/run does)");
  server = await serve(page_folder);
  shared.base_url = `http://127.0.0.1:${server.address().port}/organisms.html`;
  shared.browser = await chromium.launch({ executablePath: find_chromium(), headless: true,
                                           args: chromium_arguments });
  shared.scratch = mkdtempSync(join(tmpdir(), "organisms-browser-"));
});

after(async () => {
  await shared.browser?.close();
  await new Promise((done) => (server ? server.close(done) : done()));
  if (shared.scratch) rmSync(shared.scratch, { recursive: true, force: true });
});

// A fresh page whose console errors and uncaught exceptions are collected in `errors`.
export async function open_page(options = {}) {
  const context = await shared.browser.newContext({ viewport: { width: 1400, height: 1000 },
                                                    ...options });
  const page = await context.newPage();
  const errors = [];
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  page.on("pageerror", (error) => errors.push(String(error)));
  return { context, page, errors };
}

// Sets the test hook before the page's own scripts run: the run freezes after that frame.
export async function stop_at_frame(page, frame) {
  await page.addInitScript((stop) => { window.organismsTestHooks = { stopAtFrame: stop }; }, frame);
}

export async function wait_for_stop(page, frame, timeout = 20000) {
  await page.waitForFunction((stop) => window.organismsTestHooks.stoppedAtFrame === stop, frame,
                             { timeout });
}

export async function wait_for_first_frame(page) {
  await page.waitForFunction(
    () => performance.getEntriesByName("organisms-first-frame").length > 0, null,
    { timeout: 10000 });
  return page.evaluate(() => performance.getEntriesByName("organisms-first-frame")[0].startTime);
}

// The canvas as it is, in its own pixels: { width, height, rgba }.
export async function canvas_pixels(page) {
  return canvas_image(page, "screen");
}

export async function canvas_indices(page) {
  return whole_factor_indices(await canvas_pixels(page), "canvas");
}

function lab_run(seed, frames, extra = []) {
  run_lab(lab, seed, frames, extra);
}

// Frames of each contest until the first survivor screen, from the lab's call log.
export function frames_before_survivor(seed, frames) {
  const log = join(shared.scratch, `seed${seed}.log`);
  lab_run(seed, frames, ["--log", log]);
  const lines = readFileSync(log, "utf8").split("\n");
  const survivor = lines.indexOf("sleep 10");
  return survivor < 0 ? null
                      : lines.slice(0, survivor).filter((line) => line.startsWith("kbhit")).length;
}

export function lab_screen(seed, frames) {
  const file = join(shared.scratch, `seed${seed}-frames${frames}.png`);
  lab_run(seed, frames, ["--png", file]);
  return whole_factor_indices(decode_png(readFileSync(file)), file);
}

// Runs the page with a seed up to a frame and returns the frozen canvas as palette indices.
export async function page_screen(page, seed, frame, timeout) {
  await stop_at_frame(page, frame);
  await page.goto(`${shared.base_url}?seed=${seed}`);
  await wait_for_stop(page, frame, timeout);
  return canvas_indices(page);
}

// What the screen shows in a rectangle of device pixels, cut from a screenshot of the whole
// viewport (a clip in CSS pixels could round to the neighbouring device pixel).
export async function screenshot_pixels(page, box, ratio) {
  const whole = decode_png(await page.screenshot({ scale: "device" }));
  const viewport = page.viewportSize();
  assert.equal(whole.width, Math.round(viewport.width * ratio),
               "the screenshot is not one pixel per device pixel");
  const rgba = Buffer.alloc(box.width * box.height * 4);
  for (let row = 0; row < box.height; ++row) {
    const from = ((box.y + row) * whole.width + box.x) * 4;
    whole.rgba.copy(rgba, row * box.width * 4, from, from + box.width * 4);
  }
  return { width: box.width, height: box.height, rgba };
}
