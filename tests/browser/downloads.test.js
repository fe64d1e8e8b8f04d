// The explorer page's downloads: the series of the contest shown and the run's events so far,
// byte for byte the lab's files for the same seed and frames.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";

import { open_page, shared } from "./helpers.js";

const lab = process.env.ORGANISMS_LAB;

async function frame_shown(page) {
  return Number(await page.locator("#frame").getAttribute("data-frame"));
}

async function paused(page) {
  await page.waitForFunction(() => document.getElementById("state").dataset.mode === "paused",
                             null, { timeout: 10000 });
}

async function download(page, button) {
  const [file] = await Promise.all([page.waitForEvent("download"),
                                    page.getByRole("button", { name: button }).click()]);
  const path = join(shared.scratch, file.suggestedFilename());
  await file.saveAs(path);
  return { name: file.suggestedFilename(), bytes: readFileSync(path) };
}

// The lab's events of the run, and its frames.csv rows of one contest, with the header.
function lab_events(seed, frames) {
  const file = join(shared.scratch, `lab-events-${seed}-${frames}.csv`);
  execFileSync(lab, ["run", "--seed", String(seed), "--frames", String(frames), "--events", file]);
  return readFileSync(file);
}

function lab_series(seed, frames, contest) {
  const out = join(shared.scratch, `lab-study-${seed}-${frames}`);
  execFileSync(lab, ["study", "--seeds", String(seed), "--frames", String(frames),
                     "--frames-table", "--out", out], { stdio: "ignore" });
  const [header, ...rows] = readFileSync(join(out, "frames.csv"), "utf8").split("\n");
  return Buffer.from([header, ...rows.filter((row) => row.split(",")[2] === String(contest))]
    .join("\n").replace(/\n?$/, "\n"));
}

test("the downloaded series and events are the lab's files for the seed and frames shown, in " +
     "the first contest and in the next", async () => {
  // Seed 7's first contest ends within a few dozen frames.
  const seed = 7;
  const { context, page, errors } = await open_page({ acceptDownloads: true });
  await page.goto(`${shared.base_url.replace("organisms.html", "explorer.html")}?seed=${seed}`);
  await page.waitForFunction(() => Number(document.getElementById("frame").dataset.frame) >= 10,
                             null, { timeout: 10000 });
  await page.keyboard.press(" ");
  await paused(page);
  const assert_downloads = async (contest) => {
    const frame = await frame_shown(page);
    const series = await download(page, "Series CSV");
    assert.equal(series.name, `organisms-${seed}-${frame}-contest${contest}-series.csv`);
    assert.ok(series.bytes.equals(lab_series(seed, frame, contest)),
              `contest ${contest}, frame ${frame}: the series differs from the lab's`);
    assert.ok(series.bytes.toString().split("\n").length > 4, "the series has too few rows");
    const events = await download(page, "Events CSV");
    assert.equal(events.name, `organisms-${seed}-${frame}-events.csv`);
    assert.ok(events.bytes.equals(lab_events(seed, frame)),
              `contest ${contest}, frame ${frame}: the events differ from the lab's`);
  };
  await assert_downloads(1);
  // Through the survivor screen into the second contest, a few frames in.
  await page.keyboard.press("n");
  await page.locator("#survivor").waitFor({ state: "visible", timeout: 10000 });
  await page.getByRole("button", { name: "Skip" }).click();
  await paused(page);
  const first = await frame_shown(page);
  for (let step = 0; step < 4; ++step) await page.keyboard.press("ArrowRight");
  await page.waitForFunction((at) => Number(document.getElementById("frame").dataset.frame) === at,
                             first + 4, { timeout: 5000 });
  await assert_downloads(2);
  assert.deepEqual(errors, []);
  await context.close();
});
