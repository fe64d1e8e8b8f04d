// The explorer page's seeks in headless Chromium: opens a run at a frame (its checkpoints taken
// on the way), then goes to random frames before it one after another, as a user scrubbing the
// timeline does, each timed from the command to the panel showing that frame, paused.
//
//     node tests/browser/seek_time.mjs build-web/web [--seeds 42,20157] [--frames 1000000]
//                                      [--seeks 100]
import { chromium } from "playwright-core";

import { serve } from "../../web/serve.mjs";
import { chromium_arguments, find_chromium } from "./screens.js";

const folder = process.argv[2];
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
if (!folder) {
  console.error("usage: node seek_time.mjs PAGE_FOLDER [--seeds S,S] [--frames N] [--seeks N]");
  process.exit(2);
}
const seeds = option("--seeds", "42,20157").split(",").map(Number);
const frames = Number(option("--frames", "1000000"));
const seeks = Number(option("--seeks", "100"));

// A fixed sequence of targets, the same on every run of this script.
function targets(seed) {
  let state = seed + 1;
  const out = [];
  for (let i = 0; i < seeks; ++i) {
    state = (state * 1103515245 + 12345) % 2147483648;
    out.push(1 + (state % frames));
  }
  return out;
}

const server = await serve(folder);
const browser = await chromium.launch({ executablePath: find_chromium(), headless: true,
                                        args: chromium_arguments });
try {
  for (const seed of seeds) {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    const started = Date.now();
    await page.goto(`http://127.0.0.1:${server.address().port}/explorer.html?seed=${seed}` +
                    `&frame=${frames}`);
    await page.waitForFunction((wanted) =>
      Number(document.getElementById("frame").dataset.frame) === wanted, frames,
      { timeout: 600000, polling: 100 });
    const opened = (Date.now() - started) / 1000;
    const times = [];
    for (const frame of targets(seed)) {
      times.push(await page.evaluate((wanted) => new Promise((done) => {
        const shown = document.getElementById("frame");
        const begun = performance.now();
        if (Number(shown.dataset.frame) === wanted) {
          done(0);
          return;
        }
        const observer = new MutationObserver(() => {
          if (Number(shown.dataset.frame) === wanted) {
            observer.disconnect();
            done(performance.now() - begun);
          }
        });
        observer.observe(shown, { attributes: true });
        Module.explorerUi.send("seek", [wanted]);
      }), frame));
    }
    times.sort((a, b) => a - b);
    const at = (share) => times[Math.min(times.length - 1, Math.max(0, Math.round(share * times.length) - 1))];
    console.log(`seed ${seed}: opened at frame ${frames} in ${opened.toFixed(1)} s; ${seeks} ` +
                `seeks to random frames 1 to ${frames}: median ${at(0.5).toFixed(1)} ms, 95th ` +
                `percentile ${at(0.95).toFixed(1)} ms, slowest ${times.at(-1).toFixed(1)} ms`);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
