// What the explorer page costs at 1x, at 16x, and as fast as possible while hidden: the CPU
// time of headless Chromium's whole process tree over windows of N seconds, one after another
// in one browser, repeated for R rounds, the medians printed. Hidden is the page's own view of
// it (document.hidden and its visibilitychange event), as a browser tab in the background has.
//
//   node tests/browser/explorer_speeds_cpu.mjs PAGE_FOLDER [--seconds N] [--rounds R] [--seed S]
//
// Status 1 when 16x takes more than twice 1x, or hidden takes 2 % of a core or more.
import { chromium } from "playwright-core";

import { serve } from "../../web/serve.mjs";
import { clock_ticks_per_second, process_tree } from "./proc_cpu.mjs";
import { chromium_arguments, find_chromium } from "./screens.js";

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const at = argv.indexOf(name);
  return at >= 0 ? argv[at + 1] : fallback;
};
const folder = argv[0];
const seconds = Number(option("--seconds", "5"));
const rounds = Number(option("--rounds", "3"));
const seed = option("--seed", "20157");
if (!folder || !(seconds > 0) || !(rounds > 0)) {
  console.error("usage: node explorer_speeds_cpu.mjs PAGE_FOLDER [--seconds N] [--rounds R] [--seed S]");
  process.exit(2);
}

const server = await serve(folder);
const browser = await chromium.launch({ executablePath: find_chromium(), headless: true,
                                        args: chromium_arguments });
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
try {
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/explorer.html?seed=${seed}`);
  await page.waitForFunction(() => performance.getEntriesByName("explorer-first-frame").length > 0,
                             null, { timeout: 20000 });
  const speed = async (name) => {
    for (let press = 0; press < 8; ++press) {
      if ((await page.locator("#speed").innerText()) === name) return;
      await page.keyboard.press(name === "1×" ? "-" : "+");
      await page.waitForTimeout(50);
    }
    throw new Error(`the speed never showed ${name}`);
  };
  const set_hidden = (hidden) => page.evaluate((value) => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => value });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
  const measure = async () => {
    await page.waitForTimeout(1000);
    const before = process_tree(process.pid);
    const started = performance.now();
    await page.waitForTimeout(seconds * 1000);
    const after = process_tree(process.pid);
    const elapsed = (performance.now() - started) / 1000;
    after.delete(process.pid);
    let ticks = 0;
    for (const [pid, info] of after) ticks += info.ticks - (before.get(pid)?.ticks ?? 0);
    return 100 * ticks / clock_ticks_per_second / elapsed;
  };
  const figures = { "1×": [], "16×": [], "max, hidden": [] };
  for (let round = 0; round < rounds; ++round) {
    await speed("1×");
    figures["1×"].push(await measure());
    await speed("16×");
    figures["16×"].push(await measure());
    await speed("max");
    await set_hidden(true);
    figures["max, hidden"].push(await measure());
    await set_hidden(false);
  }
  console.log(`explorer.html?seed=${seed} at 1920 x 1080, headless Chromium, whole process ` +
              `tree, median of ${rounds} windows of ${seconds} s:`);
  for (const [name, values] of Object.entries(figures)) {
    console.log(`  ${name.padEnd(12)} ${median(values).toFixed(1).padStart(6)} % of a core` +
                `  (${values.map((value) => value.toFixed(1)).join(", ")})`);
  }
  if (median(figures["16×"]) > 2 * median(figures["1×"]) || median(figures["max, hidden"]) >= 2) {
    console.log("over the limits: 16x within twice 1x, hidden under 2 %");
    process.exitCode = 1;
  }
} finally {
  await browser.close();
  server.close();
}
