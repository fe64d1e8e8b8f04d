// The lab's atlas page opened from a file: its rows sort and filter as the study's figures say,
// and a row's link opens the one-file explorer at that seed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

import { open_page, page_folder, shared } from "./helpers.js";

const lab = process.env.ORGANISMS_LAB;
const [first_seed, last_seed, frames] = [0, 299, 3000];

// The lab's study of the seeds and the atlas of its folder, linked to the one-file explorer.
function make_atlas() {
  const study = join(shared.scratch, "atlas-study");
  const out = join(shared.scratch, "atlas");
  execFileSync(lab, ["study", "--seeds", `${first_seed}-${last_seed}`, "--frames", String(frames),
                     "--out", study], { stdio: "ignore" });
  const explorer = pathToFileURL(join(page_folder, "one-file", "explorer.html")).href;
  execFileSync(lab, ["atlas", "--from", study, "--out", out, "--explorer", explorer]);
  const [header, ...lines] = readFileSync(join(study, "contests.csv"), "utf8").trim().split("\n");
  const names = header.split(",");
  const contests = lines.map((line) => Object.fromEntries(line.split(",").map((value, i) =>
    [names[i], value === "" ? null : Number(value)])));
  return { address: pathToFileURL(join(out, "atlas.html")).href, contests };
}

async function table_seeds(page) {
  return page.locator("#rows tr").evaluateAll((rows) => rows.map((row) => Number(row.dataset.seed)));
}

test("sorted by longest contest, the lab's longest run comes first, its link opens the explorer " +
     "at that seed, and a filter keeps only the seeds it names", async () => {
  const { address, contests } = make_atlas();
  // The first seed of the longest finished contest in the lab's table; equals stay in seed
  // order. The run's last contest, cut short, never counts.
  const longest = contests.filter((row) => row.finished === 1)
    .reduce((best, row) => (row.frames > best.frames ? row : best));
  const { context, page, errors } = await open_page();
  await page.goto(address);
  assert.equal(await page.locator("#rows tr").count(), 100, "the first page of rows");
  await page.getByRole("button", { name: "Longest contest, frames" }).click();
  const sorted = await table_seeds(page);
  assert.equal(sorted[0], longest.seed, `the longest contest is seed ${longest.seed}'s`);
  const first_row = page.locator("#rows tr").first();
  assert.match(await first_row.locator("td").nth(2).innerText(),
               new RegExp(`^${longest.frames.toLocaleString("en")} \\(no\\. ${longest.contest}\\)$`));

  // Births of at least 300: exactly the seeds whose contests add up to that.
  const births = new Map();
  for (const row of contests) births.set(row.seed, (births.get(row.seed) ?? 0) + row.births);
  const expected = [...births].filter(([, sum]) => sum >= 300).map(([seed]) => seed);
  await page.getByLabel("Filter by births").fill(">=300");
  assert.match(await page.locator("#shown").innerText(),
               new RegExp(`of the ${expected.length} that match$`));
  const filtered = await table_seeds(page);
  assert.ok(filtered.every((seed) => expected.includes(seed)), "a filtered row has fewer births");
  await page.getByLabel("Filter by births").fill("lots");
  assert.match(await page.locator("#problem").innerText(), /"lots" \(Births\)/);
  await page.getByRole("button", { name: "Clear filters" }).click();
  assert.match(await page.locator("#shown").innerText(), /of the 300 that match$/);

  await page.getByRole("button", { name: "Longest contest, frames" }).click(); // ascending now
  await page.getByRole("button", { name: "Longest contest, frames" }).click(); // descending
  await first_row.locator("td").first().getByRole("link").click();
  await page.waitForFunction(() => performance.getEntriesByName("explorer-first-frame").length > 0,
                             null, { timeout: 10000 });
  assert.equal(new URL(page.url()).searchParams.get("seed"), String(longest.seed));
  assert.equal(await page.locator("#seed").inputValue(), String(longest.seed));
  assert.deepEqual(errors, []);
  await context.close();
});

test("on a phone the atlas fits the screen's width, its table scrolling within its box",
     async () => {
  const { address } = make_atlas();
  const { context, page, errors } = await open_page({ viewport: { width: 390, height: 844 },
                                                      deviceScaleFactor: 3, isMobile: true,
                                                      hasTouch: true });
  await page.goto(address);
  await page.locator("#rows tr").first().waitFor();
  const widths = await page.evaluate(() => ({
    page: document.documentElement.scrollWidth, screen: innerWidth,
    box: document.getElementById("table-box").scrollWidth }));
  assert.ok(widths.page <= widths.screen, `the page is ${widths.page} wide on a ${widths.screen} screen`);
  assert.ok(widths.box > widths.screen, "the table was squeezed rather than scrolled");
  if (process.env.ORGANISMS_SCREENSHOTS) {
    await page.screenshot({ path: join(process.env.ORGANISMS_SCREENSHOTS, "atlas-phone.png") });
  }
  assert.deepEqual(errors, []);
  await context.close();
});
