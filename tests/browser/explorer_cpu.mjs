// What the explorer costs beside the plain page: the CPU time of a headless Chromium's whole
// process tree (browser, renderer, GPU and utility processes) while each page shows the same
// seed at 1x, both at once in browsers of their own, over the same windows of time.
//
//   node tests/browser/explorer_cpu.mjs PAGE_FOLDER [--seconds N] [--rounds N] [--viewport WxH]
//                                       [--seed S] [--limit RATIO]
//
// With --limit the status is 1 when the explorer took more than that many times the plain page.
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

import { serve } from "../../web/serve.mjs";
import { clock_ticks_per_second, process_tree } from "./proc_cpu.mjs";
import { chromium_arguments, find_chromium } from "./screens.js";

// Every process of a browser with its ticks so far, keyed by process id.
function browser_ticks(opened) {
  return process_tree(opened.server.process().pid);
}

// % of one core between two readings: a process that started meanwhile counts from zero.
function percent(before, after, seconds) {
  let ticks = 0;
  for (const [pid, now] of after) ticks += now.ticks - (before.get(pid)?.ticks ?? 0);
  return 100 * ticks / clock_ticks_per_second / seconds;
}

// A page in a browser server of its own, so that only its processes are counted.
async function open_page(address, viewport) {
  const server = await chromium.launchServer({ executablePath: find_chromium(), headless: true,
                                               args: chromium_arguments });
  try {
    const browser = await chromium.connect(server.wsEndpoint());
    const page = await browser.newPage({ viewport });
    await page.goto(address);
    return { server, browser, page };
  } catch (error) {
    await server.close();
    throw error;
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Both pages at once, each in a browser of its own, read over the same windows of `seconds` so
// that a load elsewhere on the machine falls on both alike; after a few seconds of start-up.
// Returns the mean % of one core of each over the rounds and the median of the rounds' ratios,
// which one unlucky window cannot move.
export async function measure(folder, { seconds = 20, viewport = { width: 1920, height: 1080 },
                                        seed = 20157, rounds = 1 } = {}) {
  const server = await serve(folder);
  const opened = [];
  try {
    const base = `http://127.0.0.1:${server.address().port}`;
    for (const name of ["organisms", "explorer"]) {
      opened.push(await open_page(`${base}/${name}.html?seed=${seed}`, viewport));
    }
    await opened[0].page.waitForTimeout(2000);
    const plain = [];
    const explorer = [];
    for (let round = 0; round < rounds; ++round) {
      const before = opened.map(browser_ticks);
      const started = performance.now();
      await opened[0].page.waitForTimeout(seconds * 1000);
      const after = opened.map(browser_ticks);
      const elapsed = (performance.now() - started) / 1000;
      plain.push(percent(before[0], after[0], elapsed));
      explorer.push(percent(before[1], after[1], elapsed));
    }
    const mean = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;
    return { plain: mean(plain), explorer: mean(explorer),
             ratio: median(explorer.map((value, round) => value / plain[round])) };
  } finally {
    for (const { browser, server: browser_server } of opened) {
      await browser.close().catch(() => {});
      await browser_server.close();
    }
    server.close();
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const usage = "usage: node explorer_cpu.mjs PAGE_FOLDER [--seconds N] [--rounds N] " +
                "[--viewport WxH] [--seed S] [--limit RATIO]";
  const [folder, ...rest] = process.argv.slice(2);
  const options = {};
  let limit = null;
  for (let i = 0; i < rest.length; i += 2) {
    const [name, value] = [rest[i], rest[i + 1]];
    const size = /^([1-9][0-9]*)x([1-9][0-9]*)$/.exec(value ?? "");
    if (name === "--seconds" && Number(value) > 0) options.seconds = Number(value);
    else if (name === "--rounds" && /^[1-9][0-9]*$/.test(value ?? "")) options.rounds = Number(value);
    else if (name === "--viewport" && size) {
      options.viewport = { width: Number(size[1]), height: Number(size[2]) };
    } else if (name === "--seed" && /^[0-9]+$/.test(value ?? "")) options.seed = Number(value);
    else if (name === "--limit" && Number(value) > 0) limit = Number(value);
    else {
      console.error(usage);
      process.exit(2);
    }
  }
  if (!folder) {
    console.error(usage);
    process.exit(2);
  }
  const { seconds = 20, rounds = 1, viewport = { width: 1920, height: 1080 }, seed = 20157 } =
    options;
  const { plain, explorer, ratio } = await measure(folder, options);
  console.log(`seed ${seed} at 1x, ${viewport.width} x ${viewport.height}, headless Chromium ` +
              `without a GPU, both at once, ${rounds} x ${seconds} s, whole process tree:`);
  console.log(`  organisms.html ${plain.toFixed(1)} % of a core`);
  console.log(`  explorer.html  ${explorer.toFixed(1)} % of a core (median of the rounds' ` +
              `ratios ${ratio.toFixed(2)} x)`);
  if (limit !== null && ratio > limit) {
    console.log(`more than ${limit} x the plain page`);
    process.exitCode = 1;
  }
}
