// What the explorer costs beside the plain page: the CPU time of a headless Chromium's whole
// process tree (browser, renderer, GPU and utility processes) while each page shows the same
// seed at 1x, measured one after the other in fresh browsers of the same build.
//
//   node tests/browser/explorer_cpu.mjs PAGE_FOLDER [--seconds N] [--rounds N] [--viewport WxH]
//                                       [--seed S] [--limit RATIO]
//
// With --limit the status is 1 when the explorer took more than that many times the plain page.
import { readFileSync, readdirSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

import { serve } from "../../web/serve.mjs";
import { chromium_arguments, find_chromium } from "./screens.js";

const clock_ticks_per_second = 100;

// The CPU time so far, in clock ticks, of `root` and every process below it.
function tree_ticks(root) {
  const processes = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The command name may hold spaces and parentheses: the fields follow its last ")".
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      processes.set(Number(entry), { parent: Number(fields[1]),
                                     ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {} // gone meanwhile
  }
  const per_process = new Map();
  const add = (pid) => {
    per_process.set(pid, processes.get(pid)?.ticks ?? 0);
    for (const [child, info] of processes) {
      if (info.parent === pid && !per_process.has(child)) add(child);
    }
  };
  if (processes.has(root)) add(root);
  return per_process;
}

// % of one core that a page took over `seconds`, after a few seconds of start-up.
async function page_cpu(address, { seconds, viewport }) {
  // A browser server of its own, so that only its processes are counted.
  const server = await chromium.launchServer({ executablePath: find_chromium(), headless: true,
                                               args: chromium_arguments });
  try {
    const browser = await chromium.connect(server.wsEndpoint());
    const page = await browser.newPage({ viewport });
    await page.goto(address);
    await page.waitForTimeout(2000);
    const root = server.process().pid;
    const before = tree_ticks(root);
    const started = performance.now();
    await page.waitForTimeout(seconds * 1000);
    const after = tree_ticks(root);
    const elapsed = (performance.now() - started) / 1000;
    let ticks = 0;
    // A process that started meanwhile counts from zero.
    for (const [pid, now] of after) ticks += now - (before.get(pid) ?? 0);
    await browser.close();
    return 100 * ticks / clock_ticks_per_second / elapsed;
  } finally {
    await server.close();
  }
}

// Both pages on one server, each measured `rounds` times in turn so that a load elsewhere on the
// machine falls on both alike: { plain, explorer } in % of one core.
export async function measure(folder, { seconds = 20, viewport = { width: 1920, height: 1080 },
                                        seed = 20157, rounds = 1 } = {}) {
  const server = await serve(folder);
  try {
    const base = `http://127.0.0.1:${server.address().port}`;
    let plain = 0;
    let explorer = 0;
    for (let round = 0; round < rounds; ++round) {
      plain += await page_cpu(`${base}/organisms.html?seed=${seed}`, { seconds, viewport });
      explorer += await page_cpu(`${base}/explorer.html?seed=${seed}`, { seconds, viewport });
    }
    return { plain: plain / rounds, explorer: explorer / rounds };
  } finally {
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
  const { plain, explorer } = await measure(folder, options);
  const ratio = explorer / plain;
  console.log(`seed ${seed} at 1x, ${viewport.width} x ${viewport.height}, headless Chromium ` +
              `without a GPU, ${rounds} x ${seconds} s each, whole process tree:`);
  console.log(`  organisms.html ${plain.toFixed(1)} % of a core`);
  console.log(`  explorer.html  ${explorer.toFixed(1)} % of a core (${ratio.toFixed(2)} x)`);
  if (limit !== null && ratio > limit) {
    console.log(`more than ${limit} x the plain page`);
    process.exitCode = 1;
  }
}
