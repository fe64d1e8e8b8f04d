// Where the picture goes and how it looks at real screen sizes, desktop and phone: 4:3 and
// centred, crisp at a whole factor when that fills enough of the space, else filling it with edges
// softened by at most one pixel; checked on the canvas and on screenshots against the lab.
import { test } from "node:test";
import assert from "node:assert/strict";

import { assert_same_screen, canvas_pixels, height, lab_screen, open_page, palette, shared,
         screenshot_pixels, stop_at_frame, wait_for_stop, whole_factor_indices, width }
  from "./helpers.js";

const seed = 5;
const frame = 40;

// [viewport, device pixel ratio, how the picture must be shown there]
const viewports = [
  [{ width: 1920, height: 1080 }, 1, "whole factor 2"],
  [{ width: 1919, height: 936 }, 1, "fills the height"],
  [{ width: 1366, height: 768 }, 1, "fills the height"],
  [{ width: 390, height: 844 }, 3, "fills the width"],
  [{ width: 844, height: 390 }, 3, "whole factor 2"],
  // A 1920 x 1080 laptop screen at 125 %.
  [{ width: 1536, height: 864 }, 1.25, "whole factor 2"],
];

// The space for the picture and the canvas, in device pixels.
async function boxes(page) {
  return page.evaluate(() => {
    const ratio = window.devicePixelRatio;
    const device = (rect) => ({ x: rect.x * ratio, y: rect.y * ratio, width: rect.width * ratio,
                                height: rect.height * ratio });
    const canvas = document.getElementById("screen");
    return { ratio, stage: device(document.getElementById("stage").getBoundingClientRect()),
             canvas: device(canvas.getBoundingClientRect()),
             backing: { width: canvas.width, height: canvas.height } };
  });
}

// The rule, stated on its own: 4:3, the largest whole factor when it fills at least 85 % of the
// side that limits the picture, else that side exactly; centred.
function expected_picture(space) {
  const width_limits = space.width * height <= space.height * width;
  const limit = width_limits ? space.width : space.height;
  const side = width_limits ? width : height;
  const whole = Math.floor(limit / side);
  if (whole >= 1 && whole * side >= 0.85 * limit) {
    return { how: `whole factor ${whole}`, width: width * whole, height: height * whole };
  }
  return width_limits
    ? { how: "fills the width", width: space.width, height: Math.floor(space.width * 3 / 4) }
    : { how: "fills the height", width: Math.floor(space.height * 4 / 3), height: space.height };
}

// Edges soften by at most one output pixel: a pixel whose area lies within one picture pixel
// shows exactly its colour; one that straddles an edge lies between the colours it straddles.
// Returns how many pixels are blends.
function assert_sharp(image, indices, what) {
  const scale_x = image.width / width;
  const scale_y = image.height / height;
  const span = (output, scale, size) => [
    Math.min(size - 1, Math.floor(output / scale + 1e-9)),
    Math.min(size - 1, Math.ceil((output + 1) / scale - 1e-9) - 1)];
  let blends = 0;
  for (let y = 0; y < image.height; ++y) {
    const [top, bottom] = span(y, scale_y, height);
    for (let x = 0; x < image.width; ++x) {
      const [left, right] = span(x, scale_x, width);
      const at = (y * image.width + x) * 4;
      const shown = [image.rgba[at], image.rgba[at + 1], image.rgba[at + 2]];
      const under = new Set();
      for (let row = top; row <= bottom; ++row) {
        for (let column = left; column <= right; ++column) under.add(indices[row * width + column]);
      }
      const colours = [...under].map((index) => palette[index]);
      const where = `${what}: pixel (${x}, ${y})`;
      if (colours.length === 1) {
        assert.deepEqual(shown, colours[0], `${where} lies within one picture pixel but is blended`);
        continue;
      }
      for (let channel = 0; channel < 3; ++channel) {
        const values = colours.map((colour) => colour[channel]);
        assert.ok(shown[channel] >= Math.min(...values) - 1 &&
                  shown[channel] <= Math.max(...values) + 1,
                  `${where} is ${shown}, not between the colours it straddles`);
      }
      if (!colours.some((colour) => colour.every((value, channel) => value === shown[channel]))) {
        ++blends;
      }
    }
  }
  return blends;
}

test("over real screen and phone sizes the picture is placed and scaled by the rule, crisp " +
     "at whole factors, sharp otherwise, shown pixel for pixel and equal to the lab's",
     async () => {
  const expected_screen = lab_screen(seed, frame);
  // A picture whose changes span most of it is drawn at the screen's own pixels at whole
  // factors too; the hook keeps the page that way.
  for (const [ratio, busy] of [[1, false], [3, false], [1.25, false], [1, true], [3, true]]) {
    const phone = ratio > 2;
    const { context, page, errors } = await open_page({
      viewport: viewports.find((entry) => entry[1] === ratio)[0], deviceScaleFactor: ratio,
      isMobile: phone, hasTouch: phone });
    await stop_at_frame(page, frame);
    if (busy) {
      await page.addInitScript(() => { window.organismsTestHooks.drawAtScreenPixels = true; });
    }
    await page.goto(`${shared.base_url}?seed=${seed}`);
    await wait_for_stop(page, frame);
    for (const [viewport, case_ratio, how] of viewports) {
      if (case_ratio !== ratio || (busy && !how.startsWith("whole"))) continue;
      const where = `${viewport.width} x ${viewport.height} at ratio ${ratio}` +
                    (busy ? ", busy" : "");
      // The run is frozen: the picture must follow the resize on its own.
      await page.setViewportSize(viewport);
      let box;
      let expected;
      for (const deadline = Date.now() + 5000; Date.now() < deadline;) {
        box = await boxes(page);
        const space = { x: Math.ceil(box.stage.x - 0.01), y: Math.ceil(box.stage.y - 0.01) };
        space.width = Math.floor(box.stage.x + box.stage.width + 0.01) - space.x;
        space.height = Math.floor(box.stage.y + box.stage.height + 0.01) - space.y;
        expected = expected_picture(space);
        expected.x = space.x + Math.floor((space.width - expected.width) / 2);
        expected.y = space.y + Math.floor((space.height - expected.height) / 2);
        // At a whole factor the browser enlarges a 640 x 480 canvas, unless the picture is busy;
        // else the canvas is drawn at the screen's own pixels.
        expected.backing = expected.how.startsWith("whole") && !busy
          ? { width, height } : { width: expected.width, height: expected.height };
        if (box.backing.width === expected.backing.width &&
            box.backing.height === expected.backing.height &&
            Math.abs(box.canvas.width - expected.width) < 0.05) break;
        await page.waitForTimeout(20);
      }
      assert.equal(expected.how, how, `${where}: the space left by the words changed the case`);
      assert.deepEqual(box.backing, expected.backing, `${where}: the canvas`);
      for (const [name, value] of Object.entries({ x: expected.x, y: expected.y,
                                                   width: expected.width,
                                                   height: expected.height })) {
        assert.ok(Math.abs(box.canvas[name] - value) < 0.05,
                  `${where}: the picture's ${name} is ${box.canvas[name]} device pixels, not ${value}`);
      }

      const words_end = await page.evaluate(() => Math.max(
        ...["words", "message"].map((id) => document.getElementById(id).getBoundingClientRect().bottom)));
      assert.ok(words_end * ratio <= box.canvas.y + 0.05, `${where}: the words reach into the picture`);

      const canvas = await canvas_pixels(page);
      const shown = await screenshot_pixels(page, expected, ratio);
      if (how.startsWith("whole")) {
        assert_same_screen(whole_factor_indices(canvas, `${where}, canvas`), expected_screen,
                           `${where}, canvas`);
        assert_same_screen(whole_factor_indices(shown, `${where}, screenshot`), expected_screen,
                           `${where}, screenshot`);
      } else {
        assert.ok(shown.rgba.equals(canvas.rgba),
                  `${where}: the screen does not show the canvas pixel for pixel`);
        const blends = assert_sharp(canvas, expected_screen, where);
        assert.ok(blends > 100, `${where}: only ${blends} pixels are blended: not smooth`);
      }
    }
    assert.deepEqual(errors, []);
    await context.close();
  }
});
