// Measures what the page costs: the CPU time of headless Chromium's whole process tree
// (browser, renderer, GPU and utility processes) while it shows a run at a viewport size, in %
// of one core. Run through tools/measure-page.
//
//   node measure_cpu.mjs PAGE_FOLDER [--seconds N] [--viewport WxH] [--ratio R] [--seed S|time]
//                        [--after SECONDS] [--gpu-process in|out|default] [--limit PERCENT]
//
// --after: seconds of the run before the measure begins (default 3); seed 20157 fills the table
// (20 to 30 organisms) from about its 2,000th frame, a little over a minute in.
//
// --gpu-process out: --disable-gpu, so the compositor draws in software in a GPU process of its
// own; in: the same inside the browser process (--in-process-gpu); default: Chromium's own
// choice (without a GPU: SwiftShader in a GPU process). With --limit the status is 1 when the
// tree took more.
import { chromium } from "playwright-core";

import { serve } from "../../web/serve.mjs";
import { clock_ticks_per_second, process_tree } from "./proc_cpu.mjs";
import { chromium_arguments, find_chromium } from "./screens.js";

const usage = "usage: node measure_cpu.mjs PAGE_FOLDER [--seconds N] [--viewport WxH] " +
              "[--ratio R] [--seed S|time] [--after SECONDS] [--gpu-process in|out|default] " +
              "[--limit PERCENT]";

function parse_arguments(argv) {
  const options = { seconds: 20, after: 3, viewport: "1920x1080", ratio: 1, seed: "20157",
                    gpu_process: "out", limit: null, folder: null };
  for (let i = 0; i < argv.length; ++i) {
    const name = argv[i];
    const value = argv[i + 1];
    const take = () => { if (value === undefined) fail(usage); ++i; return value; };
    if (name === "--seconds") options.seconds = Number(take());
    else if (name === "--after") options.after = Number(take());
    else if (name === "--viewport") options.viewport = take();
    else if (name === "--ratio") options.ratio = Number(take());
    else if (name === "--seed") options.seed = take();
    else if (name === "--gpu-process") options.gpu_process = take();
    else if (name === "--limit") options.limit = Number(take());
    else if (!name.startsWith("--") && options.folder === null) options.folder = name;
    else fail(usage);
  }
  const size = /^([1-9][0-9]*)x([1-9][0-9]*)$/.exec(options.viewport);
  if (!options.folder || !size || !(options.seconds > 0) || !(options.after >= 0) ||
      !(options.ratio > 0) ||
      !["in", "out", "default"].includes(options.gpu_process) ||
      (options.limit !== null && !(options.limit > 0))) {
    fail(usage);
  }
  options.width = Number(size[1]);
  options.height = Number(size[2]);
  return options;
}

function fail(message) {
  console.error(message);
  process.exit(2);
}

const options = parse_arguments(process.argv.slice(2));
// The tests' own arguments, with the GPU set-up left to --gpu-process.
const args = chromium_arguments.filter((argument) => argument !== "--disable-gpu");
if (options.gpu_process === "out") args.push("--disable-gpu");
if (options.gpu_process === "in") args.push("--disable-gpu", "--in-process-gpu");

const server = await serve(options.folder);
const browser = await chromium.launch({ executablePath: find_chromium(), headless: true, args });
try {
  const context = await browser.newContext({
    viewport: { width: options.width, height: options.height },
    deviceScaleFactor: options.ratio });
  const page = await context.newPage();
  // "--seed time" runs it as a first visit does, from the time of day.
  const query = options.seed === "time" ? "" : `?seed=${encodeURIComponent(options.seed)}`;
  const address = `http://127.0.0.1:${server.address().port}/organisms.html${query}`;
  await page.goto(address);
  await page.waitForFunction(
    () => performance.getEntriesByName("organisms-first-frame").length > 0, null,
    { timeout: 20000 });
  await page.waitForTimeout(options.after * 1000);

  // Playwright starts Chromium as a child of this process; this process itself is left out.
  const root = process.pid;
  const before = process_tree(root);
  const started = performance.now();
  await page.waitForTimeout(options.seconds * 1000);
  const after = process_tree(root);
  const elapsed = (performance.now() - started) / 1000;
  const ended = await page.evaluate(() => !document.getElementById("screen"));

  // A process that started meanwhile counts from zero; one that ended is lost (none should).
  const by_type = new Map();
  let total = 0;
  after.delete(root);
  for (const [pid, info] of after) {
    const spent = info.ticks - (before.get(pid)?.ticks ?? 0);
    by_type.set(info.type, (by_type.get(info.type) ?? 0) + spent);
    total += spent;
  }
  const percent = (ticks) => (100 * ticks / clock_ticks_per_second / elapsed).toFixed(1);
  const seed = await page.evaluate(() => document.getElementById("seed")?.textContent || "?");
  console.log(`organisms.html${query} (seed ${seed}) at ${options.width} x ${options.height}` +
              ` (device pixel ratio ${options.ratio}), headless Chromium, GPU: ` +
              { out: "none, software compositing in a GPU process (--disable-gpu)",
                in: "none, software compositing in the browser process (--in-process-gpu)",
                default: "Chromium's default" }[options.gpu_process] +
              `, ${elapsed.toFixed(1)} s measured after ${options.after} s`);
  for (const [type, ticks] of [...by_type].sort((a, b) => b[1] - a[1])) {
    console.log(`  ${type.padEnd(16)} ${percent(ticks).padStart(6)} % of a core`);
  }
  console.log(`  ${"whole tree".padEnd(16)} ${percent(total).padStart(6)} % of a core` +
              ` (${after.size} processes)`);
  if (ended) fail("measure_cpu: the run ended during the measurement");
  if (options.limit !== null && total / clock_ticks_per_second / elapsed * 100 > options.limit) {
    console.log(`more than the limit of ${options.limit} %`);
    process.exitCode = 1;
  }
} finally {
  await browser.close();
  server.close();
}
