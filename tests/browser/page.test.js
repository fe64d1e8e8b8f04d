// The page in headless Chromium: the picture and its timing, checked against the lab's runs of
// the same seeds.
import { test } from "node:test";
import assert from "node:assert/strict";

import { assert_same_screen, canvas_indices, frames_before_survivor, lab_screen, open_page,
         page_screen, shared, stop_at_frame, wait_for_first_frame, wait_for_stop, width }
  from "./helpers.js";

const white = 15;

test("the page starts with no console errors and shows the counter and organisms on black",
     async (t) => {
  const { context, page, errors } = await open_page();
  await page.goto(shared.base_url);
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
  const frames_before = frames_before_survivor(seed, 400);
  assert.ok(frames_before !== null && frames_before < 60,
            `seed ${seed} no longer ends its first contest early`);
  const stop = frames_before + 20;

  const { context, page, errors } = await open_page();
  await page.addInitScript(() => {
    window.organismsTicks = [];
    setInterval(() => window.organismsTicks.push(performance.now()), 100);
  });
  await stop_at_frame(page, stop);
  await page.goto(`${shared.base_url}?seed=${seed}`);
  // The frame's corners and the caption's first letter are white only on the survivor screen.
  const survivor_shown = await page.waitForFunction(() => {
    const canvas = document.getElementById("screen");
    const factor = canvas.width / 640;
    const pixel = (x, y) => canvas.getContext("2d").getImageData(x * factor, y * factor, 1, 1).data;
    const corners = [[100, 100], [300, 100], [100, 300], [300, 300]];
    return corners.every(([x, y]) => pixel(x, y)[0] === 255 && pixel(x, y)[2] === 255)
      ? performance.now() : 0;
  }, null, { polling: 50, timeout: 15000 }).then((handle) => handle.jsonValue());
  await wait_for_stop(page, stop, 25000);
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

test("only what changed is sent to the canvas, and nothing while the picture stands still",
     async () => {
  const { context, page, errors } = await open_page();
  await page.addInitScript(() => {
    window.organismsPresents = [];
    let page_script;
    Object.defineProperty(window, "organismsPage", {
      get: () => page_script,
      set: (value) => {
        const present = value.present;
        value.present = function (pixels, width, height, areas) {
          let sent = 0;
          for (let at = 0; at < areas.length; at += 4) sent += areas[at + 2] * areas[at + 3];
          window.organismsPresents.push({ time: performance.now(), share: sent / (width * height) });
          return present.apply(this, arguments);
        };
        page_script = value;
      },
    });
  });
  const frame = 60;
  await stop_at_frame(page, frame);
  await page.goto(`${shared.base_url}?seed=5`);
  await wait_for_stop(page, frame);
  const stopped = await page.evaluate(() => performance.now());
  await page.waitForTimeout(500);
  const presents = await page.evaluate(() => window.organismsPresents);
  // The first present is the whole picture; later ones carry only what moved.
  const later = presents.slice(1).filter((present) => present.time < stopped);
  const mean = later.reduce((sum, present) => sum + present.share, 0) / later.length;
  assert.ok(later.length >= frame - 5, `only ${later.length} presents in ${frame} frames`);
  assert.ok(mean < 0.1, `each frame sent ${(mean * 100).toFixed(1)} % of the picture on average`);
  assert.equal(presents.filter((present) => present.time > stopped).length, 0,
               "the canvas was drawn while the picture stood still");
  assert.deepEqual(errors, []);
  await context.close();
});
