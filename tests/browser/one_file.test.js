// The one-file pages opened straight from the disk, with no server, in Chromium and Firefox:
// they start, say nothing about needing one, and show the lab's pictures, as the served pages do.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { firefox } from "playwright-core";

import { assert_same_screen, canvas_indices, lab_screen, open_page, page_folder, stop_at_frame,
         wait_for_stop } from "./helpers.js";

const one_file = (name) => pathToFileURL(join(page_folder, "one-file", name)).href;

test("each one-file page holds its script and WebAssembly and asks for no other file", () => {
  for (const name of ["organisms.html", "explorer.html"]) {
    const html = readFileSync(join(page_folder, "one-file", name), "utf8");
    assert.doesNotMatch(html, /<script[^>]*\ssrc=/, `${name} loads a script`);
    assert.match(html, /wasmBinary = Uint8Array\.from\(/, `${name} has no WebAssembly inside`);
  }
});

test("the one-file page from a file shows the lab's pictures and no message", async () => {
  const { context, page, errors } = await open_page();
  for (const [seed, frames] of [[1, 100], [5, 40]]) {
    await stop_at_frame(page, frames);
    await page.goto(`${one_file("organisms.html")}?seed=${seed}`);
    await wait_for_stop(page, frames);
    assert_same_screen(await canvas_indices(page), lab_screen(seed, frames),
                       `one file, seed ${seed}, frame ${frames}`);
    assert.equal(await page.locator(".failure").count(), 0, "a failure is shown");
    assert.equal(await page.locator("#message").innerText(), "");
    assert.equal(await page.locator("#seed").innerText(), String(seed));
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test("a damaged one-file page says so and names the file to replace", async () => {
  const { context, page } = await open_page();
  await page.addInitScript(() => {
    // The bytes inside the page, spoilt on their way to the browser's compiler.
    const instantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = (bytes, imports) =>
      instantiate(bytes instanceof Uint8Array ? new Uint8Array(8) : bytes, imports);
  });
  await page.goto(one_file("organisms.html"));
  const failure = page.locator(".failure");
  await failure.waitFor({ timeout: 5000 });
  assert.match(await failure.innerText(), /organisms\.html\) is damaged.*install the page again/);
  assert.doesNotMatch(await failure.innerText(), /tools\//);
  await context.close();
});

test("the one-file explorer from a file runs, pauses on the lab's picture and has no message",
     async () => {
  const seed = 1;
  const { context, page, errors } = await open_page();
  await page.goto(`${one_file("explorer.html")}?seed=${seed}`);
  await page.waitForFunction(() => Number(document.getElementById("frame").dataset.frame) >= 15,
                             null, { timeout: 10000 });
  await page.keyboard.press(" ");
  await page.waitForFunction(() => document.getElementById("state").dataset.mode === "paused",
                             null, { timeout: 10000 });
  const frame = Number(await page.locator("#frame").getAttribute("data-frame"));
  assert_same_screen(await canvas_indices(page), lab_screen(seed, frame),
                     `one-file explorer, seed ${seed}, frame ${frame}`);
  assert.equal(await page.locator("#message").innerText(), "");
  // Its link to the plain page stays beside it, as the package installs them.
  assert.match(await page.locator("#faithful").getAttribute("href"), /^organisms\.html\?seed=1$/);
  assert.deepEqual(errors, []);
  await context.close();
});

// Debian's Firefox, driven over WebDriver BiDi; a machine without it skips this test.
function find_firefox() {
  for (const path of [process.env.FIREFOX, "/usr/bin/firefox-esr", "/usr/bin/firefox"]) {
    if (path && existsSync(path)) return path;
  }
  return null;
}

test("in Firefox too, both one-file pages from a file show the lab's pictures", async (t) => {
  const executable = find_firefox();
  if (!executable) {
    t.skip("no Firefox here (firefox-esr)");
    return;
  }
  const browser = await firefox.launch({ executablePath: executable, channel: "moz-firefox-esr",
                                         headless: true });
  try {
    const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    const [seed, frames] = [5, 40];
    await stop_at_frame(page, frames);
    await page.goto(`${one_file("organisms.html")}?seed=${seed}`);
    await wait_for_stop(page, frames);
    assert_same_screen(await canvas_indices(page), lab_screen(seed, frames),
                       `Firefox, one file, seed ${seed}, frame ${frames}`);
    await page.goto(`${one_file("explorer.html")}?seed=${seed}`);
    await page.waitForFunction(() => Number(document.getElementById("frame").dataset.frame) >= 15,
                               null, { timeout: 10000 });
    await page.keyboard.press(" ");
    await page.waitForFunction(() => document.getElementById("state").dataset.mode === "paused",
                               null, { timeout: 10000 });
    const frame = Number(await page.locator("#frame").getAttribute("data-frame"));
    assert_same_screen(await canvas_indices(page), lab_screen(seed, frame),
                       `Firefox, one-file explorer, seed ${seed}, frame ${frame}`);
    assert.equal(await page.locator("#message").innerText(), "");
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
  }
});
