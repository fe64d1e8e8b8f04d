// Ending a run and starting the next: keys, the browser's own keys, taps, the end screen, and the
// seed shown on the page, which must replay the same run.
import { test } from "node:test";
import assert from "node:assert/strict";

import { assert_same_screen, canvas_indices, lab_screen, open_page, shared, stop_at_frame,
         wait_for_first_frame, wait_for_stop } from "./helpers.js";

async function still_running(page, what) {
  await page.waitForTimeout(150);
  assert.equal(await page.locator("#screen").count(), 1, `${what} ended the run`);
}

test("keys held with Ctrl, Alt or Meta, function keys and Tab leave the run going; a letter " +
     "ends it", async () => {
  const { context, page, errors } = await open_page();
  await page.goto(shared.base_url);
  await wait_for_first_frame(page);
  for (const key of ["Shift", "Control+Equal", "Control+Minus", "Control+Digit0", "Control+f",
                     "Control+l", "Alt+d", "Meta+c", "F11", "F5", "Tab", "Shift+Tab"]) {
    await page.keyboard.press(key);
    await still_running(page, key);
  }
  const before = await page.evaluate(() => performance.now());
  await page.keyboard.press("q");
  await page.locator("#ended").waitFor({ timeout: 5000 });
  // The key is looked at once a frame; a loaded machine may stretch frames, not to seconds.
  const ended_after = await page.evaluate((start) => performance.now() - start, before);
  assert.ok(ended_after < 2000, `the run ended ${ended_after} ms after the key`);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a key during the survivor screen is said to be noticed at once, and the run still ends " +
     "only after the screen's ten seconds", async () => {
  // Seed 7's first contest ends within a few dozen frames.
  const { context, page, errors } = await open_page();
  await page.goto(`${shared.base_url}?seed=7`);
  // The frame's corners are white only on the survivor screen.
  await page.waitForFunction(() => {
    const canvas = document.getElementById("screen");
    const factor = canvas.width / 640;
    const pixel = (x, y) => canvas.getContext("2d").getImageData(x * factor, y * factor, 1, 1).data;
    return [[100, 100], [300, 300]].every(([x, y]) => pixel(x, y)[0] === 255);
  }, null, { polling: 50, timeout: 15000 });
  const pressed = await page.evaluate(() => performance.now());
  await page.keyboard.press("q");
  await page.waitForFunction(() =>
    /noticed/.test(document.getElementById("how-to-end").textContent), null, { timeout: 1500 });
  assert.equal(await page.locator("#screen").count(), 1, "the key ended the survivor screen");
  await page.locator("#ended").waitFor({ timeout: 15000 });
  const ended_after = await page.evaluate((start) => performance.now() - start, pressed);
  assert.ok(ended_after > 5000, `the run ended ${ended_after} ms after the key`);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a tap on a phone, or a click, on the picture ends the run", async () => {
  for (const [options, how] of [
    [{ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
     "tap"],
    [{}, "click"]]) {
    const { context, page, errors } = await open_page(options);
    await page.goto(shared.base_url);
    await wait_for_first_frame(page);
    await (how === "tap" ? page.tap("#screen") : page.click("#screen"));
    await page.locator("#ended").waitFor({ timeout: 5000 });
    assert.deepEqual(errors, [], how);
    await context.close();
  }
});

test("the end screen names the seed, its button is large and focused: Enter starts a new " +
     "seed, and the key that ended the run, held, does not", async () => {
  const { context, page, errors } = await open_page({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await page.goto(`${shared.base_url}?seed=7`);
  await wait_for_first_frame(page);
  await page.keyboard.down("Enter");
  await page.locator("#ended").waitFor({ timeout: 5000 });
  assert.match(await page.locator("#ended").innerText(), /simulation of seed 7 has ended/);
  const button = page.getByRole("button", { name: "Start a new run" });
  assert.ok(await button.evaluate((element) => element === document.activeElement),
            "the button is not focused");
  for (const control of [button, page.getByRole("link", { name: "Watch this run again" })]) {
    const box = await control.boundingBox();
    assert.ok(box.width >= 44 && box.height >= 44, `a control of ${box.width} x ${box.height}`);
  }
  assert.equal(await page.getByRole("link", { name: "Watch this run again" }).getAttribute("href"),
               "?seed=7");
  // Held down, the key repeats; the repeats must not press the button.
  await page.keyboard.down("Enter");
  await page.waitForTimeout(300);
  assert.equal(new URL(page.url()).searchParams.get("seed"), "7", "a held key started a run");
  await page.keyboard.up("Enter");
  await Promise.all([page.waitForURL((url) => url.searchParams.get("seed") !== "7"),
                     page.keyboard.press("Enter")]);
  await wait_for_first_frame(page);
  const next = new URL(page.url()).searchParams.get("seed");
  assert.match(next, /^[0-9]+$/);
  assert.equal(await page.locator("#seed").innerText(), next);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a run seeded from the time of day shows its seed, which is the lab's run of that seed, " +
     "and the replay link shows the same picture", async () => {
  const frame = 30;
  const { context, page, errors } = await open_page();
  await stop_at_frame(page, frame);
  await page.goto(shared.base_url);
  await wait_for_stop(page, frame);
  const seed = Number(await page.locator("#seed").innerText());
  const words = await page.locator("#words").innerText();
  for (const part of ["organisms", "Any key or a tap ends the run", `Seed ${seed}`]) {
    assert.ok(words.includes(part), `the words above the picture lack "${part}": ${words}`);
  }
  assert.equal(await page.getByRole("link", { name: "Explorer" }).getAttribute("href"),
               `explorer.html?seed=${seed}`);
  assert.match(await page.getByRole("img").getAttribute("aria-label"), /organisms/);
  const first = await canvas_indices(page);
  assert_same_screen(first, lab_screen(seed, frame), `time-of-day seed ${seed}, frame ${frame}`);
  await page.getByRole("link", { name: "Replay this run" }).click();
  await page.waitForURL(`${shared.base_url}?seed=${seed}`);
  await wait_for_stop(page, frame);
  assert_same_screen(await canvas_indices(page), first, `replay of seed ${seed}`);
  assert.deepEqual(errors, []);
  await context.close();
});
