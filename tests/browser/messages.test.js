// What the page says when it cannot run, and what it says about a seed it cannot use.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

import { open_page, page_folder, shared, wait_for_first_frame } from "./helpers.js";
import { refused_seeds, taken_seeds } from "./seed_cases.js";

// [what goes wrong, context options, how to make it go wrong, what the sentence must say]
const failures = [
  ["JavaScript off", { javaScriptEnabled: false }, null, /JavaScript.*turn it on/],
  ["opened as a file", {}, "file", /opened as a file.*tools\/serve-web/],
  ["WebAssembly blocked", {}, (page) => page.route("**/organisms.wasm", (route) => route.abort()),
   /WebAssembly \(organisms\.wasm\) could not be loaded.*tools\/serve-web/],
  ["WebAssembly missing on the server", {},
   (page) => page.route("**/organisms.wasm", (route) => route.fulfill({ status: 404 })),
   /could not be loaded \(HTTP status 404\).*tools\/serve-web/],
  ["WebAssembly damaged", {},
   (page) => page.route("**/organisms.wasm", (route) => route.fulfill({
     status: 200, contentType: "application/wasm", body: Buffer.from("not a module") })),
   /damaged.*tools\/build-web/],
  ["script blocked", {}, (page) => page.route("**/organisms.js", (route) => route.abort()),
   /script \(organisms\.js\) could not be loaded.*tools\/serve-web/],
  ["no WebAssembly in the browser", {},
   (page) => page.addInitScript(() => { delete window.WebAssembly; }), /runs no WebAssembly/],
];

test("each way the page can fail to start is one sentence on the page saying what to do",
     async () => {
  for (const [what, options, break_it, expected] of failures) {
    const { context, page } = await open_page(options);
    let address = shared.base_url;
    if (break_it === "file") {
      address = pathToFileURL(join(page_folder, "organisms.html")).href;
    } else if (break_it) {
      await break_it(page);
    }
    await page.goto(address);
    const failure = page.locator(".failure");
    await failure.waitFor({ timeout: 5000 });
    const text = (await failure.innerText()).replace(/\s+/g, " ").trim();
    assert.match(text, expected, what);
    assert.equal(text.split(/[.!?](?:\s|$)/).filter((part) => part).length, 1,
                 `${what}: "${text}" is not one sentence`);
    assert.equal(await page.locator("#screen").count() === 0 ||
                 !(await page.locator("#screen").isVisible()), true, `${what}: a canvas is shown`);
    await context.close();
  }
});

test("a seed that cannot be used is quoted as typed, shortened visibly when long, wraps on a " +
     "phone, and the run goes on from the time of day", async () => {
  for (const options of [{}, { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                               isMobile: true }]) {
    const { context, page, errors } = await open_page(options);
    const message = page.locator("#message");
    for (const [seed, quoted] of refused_seeds) {
      await page.goto(`${shared.base_url}?seed=${encodeURIComponent(seed)}`);
      await wait_for_first_frame(page);
      const text = await message.innerText();
      assert.ok(text.startsWith(`The seed ${quoted} is not a whole number from 0 to 65535`),
                `seed ${JSON.stringify(seed.slice(0, 20))}: ${text}`);
      assert.match(text, /seeded from the time of day\.$/);
      const fits = await message.evaluate((element) => element.scrollWidth <= element.clientWidth &&
                                          element.getBoundingClientRect().right <= innerWidth);
      assert.ok(fits, `seed ${JSON.stringify(seed.slice(0, 20))}: the message runs off the page`);
      assert.match(await page.locator("#seed").innerText(), /^[0-9]+$/);
    }
    for (const [seed, number] of taken_seeds) {
      await page.goto(`${shared.base_url}?seed=${seed}`);
      await wait_for_first_frame(page);
      assert.equal(await message.isVisible(), false, `seed "${seed}" was reported as bad`);
      assert.equal(await page.locator("#seed").innerText(), String(number));
    }
    assert.deepEqual(errors, []);
    await context.close();
  }
});
