// The explorer page's charts of the contest shown, read as a person reads them: the numbers on
// their axes (the words the page writes into the charts, caught as it writes them) and the lines
// in their pixels, held against the lab's frames table of the same seed and frames.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";

import { open_page, palette, shared } from "./helpers.js";
import { canvas_image } from "./screens.js";

const lab = process.env.ORGANISMS_LAB;
const charts = ["chart-population", "chart-events"];
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true,
                hasTouch: true };

// The lab's frames of one contest up to `frames`, each { frame, living, traits[4], births,
// deaths } with births and deaths counted from the contest's start, as the charts show them.
function lab_contest(seed, frames, contest, rules = []) {
  const out = join(shared.scratch, `charts-${seed}-${frames}-${rules.join("-")}`);
  execFileSync(lab, ["study", "--seeds", String(seed), "--frames", String(frames),
                     ...rules.flatMap((rule) => ["--set", rule]), "--frames-table", "--out", out],
               { stdio: "ignore" });
  const [header, ...lines] = readFileSync(join(out, "frames.csv"), "utf8").trim().split("\n");
  const names = header.split(",");
  const rows = lines.map((line) => Object.fromEntries(line.split(",").map((value, i) =>
    [names[i], Number(value)]))).filter((row) => row.contest === contest);
  let births = 0;
  let deaths = 0;
  return rows.map((row) => ({
    frame: row.frame - rows[0].frame + 1, living: row.population,
    traits: [row.trait0, row.trait1, row.trait2, row.trait3],
    births: (births += row.births), deaths: (deaths += row.deaths),
  }));
}

// Opens the explorer paused at a frame, with every text drawn into a chart since the chart was
// last cleared kept in `window.chartTexts`.
async function open_charts(query, options = {}) {
  const opened = await open_page({ deviceScaleFactor: 2, ...options });
  await opened.page.addInitScript(() => {
    const texts = (window.chartTexts = {});
    const proto = CanvasRenderingContext2D.prototype;
    const { clearRect, fillText } = proto;
    proto.clearRect = function (...rest) {
      if (this.canvas.classList.contains("chart")) texts[this.canvas.id] = [];
      return clearRect.apply(this, rest);
    };
    proto.fillText = function (text, x, y, ...rest) {
      texts[this.canvas.id]?.push({ text, x, y, align: this.textAlign });
      return fillText.call(this, text, x, y, ...rest);
    };
  });
  await opened.page.goto(`${shared.base_url.replace("organisms.html", "explorer.html")}${query}`);
  const frame = new URLSearchParams(query).get("frame");
  await opened.page.waitForFunction((at) =>
    document.getElementById("state").dataset.mode === "paused" &&
    document.getElementById("frame").dataset.frame === at &&
    (window.chartTexts["chart-events"] ?? []).length > 0, frame, { timeout: 20000 });
  return opened;
}

// A chart's axes as drawn: the counts up the left with the row each is drawn at, and the frames
// along the bottom with their columns, in the chart's device pixels; `unit` names the frames.
async function chart_axes(page, id) {
  const texts = await page.evaluate((chart) => window.chartTexts[chart], id);
  const counts = texts.filter((t) => t.align === "right").map((t) => ({ value: Number(t.text),
                                                                        y: t.y }));
  const below = texts.filter((t) => t.align !== "right");
  const unit = below.find((t) => !/^[0-9]+$/.test(t.text))?.text;
  const frames = below.filter((t) => /^[0-9]+$/.test(t.text)).map((t) => ({ value: Number(t.text),
                                                                            x: t.x }));
  return { counts, frames, unit };
}

// Where a value and a frame are drawn, from the axes' own numbers.
function scale(marks, along) {
  const [a, b] = [marks[0], marks[1]];
  const per = (b[along] - a[along]) / (b.value - a.value);
  const to = (value) => a[along] + (value - a.value) * per;
  to.inverse = (at) => a.value + (at - a[along]) / per;
  return to;
}

const rgb = (index) => palette[index].join();
const grid_colour = "68,68,68";

// The rows of the chart's pixels where each column shows a colour exactly, top to bottom.
function columns_of(image, colour) {
  const [red, green, blue] = colour.split(",").map(Number);
  const columns = Array.from({ length: image.width }, () => []);
  const { rgba } = image;
  for (let y = 0, at = 0; y < image.height; ++y) {
    for (let x = 0; x < image.width; ++x, at += 4) {
      if (rgba[at] === red && rgba[at + 1] === green && rgba[at + 2] === blue &&
          rgba[at + 3] === 255) {
        columns[x].push(y);
      }
    }
  }
  return columns;
}

// Ticks 0, s, 2s ... evenly up to a top no more than one step above the highest count shown.
function assert_count_axis(counts, highest, what) {
  assert.ok(counts.length >= 3, `${what}: ${counts.length} numbers up the axis`);
  const step = counts[1].value - counts[0].value;
  counts.forEach((mark, i) => assert.equal(mark.value, i * step, `${what}: the counts' numbers`));
  const top = counts[counts.length - 1].value;
  assert.ok(top >= highest && top - step < Math.max(highest, 4),
            `${what}: the axis ends at ${top} in steps of ${step} for a highest count of ${highest}`);
  for (let i = 1; i < counts.length; ++i) {
    assert.ok(counts[i].y < counts[i - 1].y, `${what}: the counts do not go up`);
  }
}

// Each case: a seed, a frame, the contest it is in, how many organisms at most, and the rules.
const cases = [
  { what: "few organisms", seed: 177, frame: 300, contest: 2, most: [3, 6] },
  { what: "a full table", seed: 177, frame: 1500, contest: 2, most: [29, 30] },
  { what: "a variant of 60 slots", seed: 177, frame: 3000, contest: 3, most: [40, 60],
    rules: ["slots=60"] },
  { what: "few organisms on a phone", seed: 177, frame: 300, contest: 2, most: [3, 6],
    options: phone },
];

test("the charts' counts go from 0 to just above the highest shown and their lines span that " +
     "height, frames of this contest below: few organisms, many, a variant's, a phone",
     async () => {
  // The cases in pages of their own at once: opening a page is most of the time.
  await Promise.all(cases.map(async (c) => {
    const rules = c.rules ?? [];
    const query = `?seed=${c.seed}&frame=${c.frame}${rules.map((r) => `&set=${r}`).join("")}`;
    const { context, page, errors } = await open_charts(query, c.options);
    const rows = lab_contest(c.seed, c.frame, c.contest, rules);
    const last = rows[rows.length - 1].frame;
    const living = rows.map((row) => row.living);
    const highest = Math.max(...living);
    assert.ok(highest >= c.most[0] && highest <= c.most[1], `${c.what}: ${highest} at most`);
    const images = Object.fromEntries(await Promise.all(charts.map(async (id) =>
      [id, await canvas_image(page, id)])));
    const grids = Object.fromEntries(charts.map((id) => [id, columns_of(images[id], grid_colour)]));
    for (const [id, line, values] of [
      ["chart-population", 15, living],
      ["chart-events", 10, rows.map((row) => row.births)],
      ["chart-events", 13, rows.map((row) => row.deaths)]]) {
      const what = `${c.what}, ${id} line ${line}`;
      const axes = await chart_axes(page, id);
      const top_value = Math.max(...(id === "chart-events"
        ? rows.map((row) => Math.max(row.births, row.deaths)) : living));
      assert_count_axis(axes.counts, top_value, what);
      // The frames are this contest's, from its first to the one shown.
      assert.equal(axes.unit, "frame", what);
      assert.ok(axes.frames.length >= 2, `${what}: ${axes.frames.length} frame numbers`);
      const frames = axes.frames.map((mark) => mark.value);
      assert.ok(frames.every((f) => f >= 1 && f <= last) && frames.at(-1) > last / 2,
                `${what}: frames ${frames} for a contest at its frame ${last}`);
      const y_of = scale(axes.counts, "y");
      const x_of = scale(axes.frames, "x");
      const image = images[id];
      // Each number has its tick: a grid line across at each count, a mark below each frame.
      const grid = grids[id];
      const plot_bottom = Math.round(y_of(0));
      // (0 is the axis itself, which lines at 0 cover.)
      for (const mark of axes.counts.slice(1)) {
        assert.ok(grid.some((ys) => ys.includes(Math.round(mark.y))),
                  `${what}: no grid line at ${mark.value}`);
      }
      for (const mark of axes.frames) {
        const x = Math.round(x_of(mark.value));
        assert.ok([x - 1, x, x + 1].some((at) => grid[at].some((y) => y > plot_bottom + 1)),
                  `${what}: no tick below frame ${mark.value}`);
      }
      const columns = columns_of(image, rgb(line));
      // The lines' ends are the contest's first and latest frames (where lines meet, one shows
      // in dashes); each line's top and bottom rows are its highest and lowest values.
      const any_line = (id === "chart-events" ? [10, 13] : [15]).map((l) => columns_of(image, rgb(l)));
      const drawn = any_line[0].flatMap((rows_here, x) =>
        (any_line.some((c) => c[x].length > 0) ? [x] : []));
      const ratio = image.width / (await page.locator(`#${id}`).boundingBox()).width;
      const near = 4 * ratio;
      assert.ok(Math.abs(drawn[0] - x_of(1)) <= near && Math.abs(drawn.at(-1) - x_of(last)) <= near,
                `${what}: drawn from x ${drawn[0]} to ${drawn.at(-1)}, frames 1 to ${last} are ` +
                `at ${x_of(1).toFixed(1)} and ${x_of(last).toFixed(1)}`);
      const ys = columns.flat();
      const [top, bottom] = [Math.min(...ys), Math.max(...ys)];
      const [most, least] = [Math.max(...values), Math.min(...values)];
      assert.ok(Math.abs(top - y_of(most)) <= near && Math.abs(bottom - y_of(least)) <= near,
                `${what}: drawn from y ${top} to ${bottom}, ${most} and ${least} are at ` +
                `${y_of(most).toFixed(1)} and ${y_of(least).toFixed(1)}`);
    }
    if (c.options === phone && process.env.ORGANISMS_SCREENSHOTS) {
      await page.locator("#chart-keys").evaluate((keys) => keys.scrollIntoView());
      const top = (await page.locator("#chart-keys").boundingBox()).y;
      const bottom = await page.locator("#chart-totals").boundingBox();
      await page.screenshot({ path: join(process.env.ORGANISMS_SCREENSHOTS,
                                         "explorer-charts-phone.png"),
                              clip: { x: 0, y: Math.max(0, top - 8), width: phone.viewport.width,
                                      height: bottom.y + bottom.height - top + 16 } });
    }
    assert.deepEqual(errors, [], c.what);
    await context.close();
  }));
});

// Each chart's keys, in order, with the lab's value of each line at a row of the frames.
const chart_lines = {
  "chart-population": { keys: "chart-keys", lines: [
    ["living", (row) => row.living],
    ...["dot", "ring", "cross", "diagonals"].map((name, trait) => [name, (row) => row.traits[trait]]),
  ] },
  "chart-events": { keys: "event-keys", lines: [["births so far", (row) => row.births],
                                                ["deaths so far", (row) => row.deaths]] },
};

// Relative luminance of a colour, as contrast ratios are reckoned.
const luminance = (colour) => colour.map((c) => c / 255)
  .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4))
  .reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);

test("each chart's keys name its lines in their colours, each at least 3:1 on the chart, and " +
     "each line is where the lab's values put it, also where it runs on the same values as " +
     "others: the living and the carriers of a trait all have, traits nobody has", async () => {
  // Seed 186's first contest: no trait for its first 290 frames, then every organism carries
  // the ring and the cross for its last 760.
  const [seed, frame] = [186, 1500];
  const { context, page, errors } = await open_charts(`?seed=${seed}&frame=${frame}`);
  const rows = lab_contest(seed, frame, 1);
  const background = [11, 11, 11];
  for (const [id, { keys: keys_id, lines }] of Object.entries(chart_lines)) {
    const keys = await page.evaluate((where) => Array.from(document.querySelectorAll(
      `#${where} .key`)).map((key) => [key.textContent,
                                       getComputedStyle(key.querySelector("i")).backgroundColor]),
                                     keys_id);
    assert.deepEqual(keys.map(([name]) => name), lines.map(([name]) => name), id);
    const drawn = keys.map(([name, css], i) => ({
      name, value: lines[i][1],
      colour: palette.findIndex((c) => `rgb(${c.join(", ")})` === css),
    }));
    assert.equal(new Set(drawn.map((line) => line.colour)).size, drawn.length,
                 `${id}: keys ${JSON.stringify(keys)} are not each a palette colour of its own`);
    const image = await canvas_image(page, id);
    const axes = await chart_axes(page, id);
    const y_of = scale(axes.counts, "y");
    const x_of = scale(axes.frames, "x");
    const frame_at = (x) => Math.round(1 + (x - x_of(1)) * (rows.length - 1) /
                                       (x_of(rows.length) - x_of(1)));
    const columns = drawn.map((line) => columns_of(image, rgb(line.colour)));
    for (const line of drawn) {
      const contrast = (luminance(palette[line.colour]) + 0.05) / (luminance(background) + 0.05);
      assert.ok(contrast >= 3, `${id}: ${line.name} has a contrast of ${contrast.toFixed(2)}`);
    }
    // Where a line runs level, it shows there (two pixels of its colour, one above the other)
    // within a few dashes' length, on its own or on the same value as others.
    const ratio = image.width / (await page.locator(`#${id}`).boundingBox()).width;
    const reach = Math.round(6 * ratio * drawn.length);
    const shows = (i, x, y) => columns[i].slice(x - reach, x + reach + 1).some((ys) =>
      ys.some((at) => Math.abs(at - y) <= 3 * ratio && ys.includes(at + 1)));
    let shared_columns = 0;
    for (let x = Math.ceil(x_of(1)) + reach; x < x_of(rows.length) - reach; ++x) {
      const near = rows.slice(frame_at(x - reach) - 1, frame_at(x + reach));
      const level = drawn.map((line) => near.every((row) => line.value(row) ===
                                                            line.value(near[0])));
      for (const [i, line] of drawn.entries()) {
        if (!level[i]) continue;
        const value = line.value(near[0]);
        const shared = drawn.some((other, j) => j !== i && level[j] &&
                                  other.value(near[0]) === value);
        if (shared) ++shared_columns;
        assert.ok(shows(i, x, y_of(value)),
                  `${id}, column ${x} (frame ${frame_at(x)}): ${line.name} at ${value} is not ` +
                  `shown${shared ? ", hidden by a line on the same value" : ""}`);
      }
    }
    assert.ok(shared_columns > 100, `${id}: only ${shared_columns} columns of level lines`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test("a long contest is shown as its last 5000 frames, one readable line of the mean per column, " +
     "clear of the numbers under it", async () => {
  // Seed 177's second contest, from frame 221, is at its frame 11,780.
  const [seed, frame, contest] = [177, 12000, 2];
  const { context, page, errors } = await open_charts(`?seed=${seed}&frame=${frame}`);
  const rows = lab_contest(seed, frame, contest);
  const last = rows.length;
  const axes = await chart_axes(page, "chart-population");
  assert.equal(axes.unit, "frame");
  assert.equal(await page.locator("#chart-span").innerText(), "The last 5,000 frames of this contest");
  const frames = axes.frames.map((mark) => mark.value);
  assert.ok(frames.every((f) => f > last - 5000 && f <= last) && frames.length >= 2,
            `frames ${frames} for the last 5000 of ${last}`);
  const image = await canvas_image(page, "chart-population");
  const ratio = image.width / (await page.locator("#chart-population").boundingBox()).width;
  const x_of = scale(axes.frames, "x");
  const y_of = scale(axes.counts, "y");
  const white = columns_of(image, rgb(15));
  const [from, to] = [Math.ceil(x_of(last - 4999)), Math.floor(x_of(last))];
  // The lab's mean living over the frames each column stands for, as a row of the chart.
  const mean_y = (x) => {
    const first = Math.max(last - 4999, Math.round(x_of.inverse(x - 0.5)));
    const end = Math.min(last, Math.max(first, Math.round(x_of.inverse(x + 0.5))));
    const covered = rows.slice(first - 1, end);
    return y_of(covered.reduce((sum, row) => sum + row.living, 0) / covered.length);
  };
  // A line, not a band: the living line covers about its width and its way from each column's
  // mean to the next, as one line through the lab's means would; and most columns show it
  // near their own mean.
  const each_line = [15, 6, 7, 12, 9].map((colour) => columns_of(image, rgb(colour)));
  const any_line = white.map((ys, x) => each_line.flatMap((line) => line[x]));
  let covered = 0;
  let expected = 0;
  let near_mean = 0;
  for (let x = from; x < to; ++x) {
    covered += white[x].length;
    expected += 3 * ratio + Math.abs(mean_y(x + 1) - mean_y(x));
    const means = [x - 1, x, x + 1].map(mean_y);
    if (any_line[x].some((y) => y >= Math.min(...means) - ratio && y <= Math.max(...means) + ratio)) {
      ++near_mean;
    }
  }
  assert.ok(covered <= 1.4 * expected, `the living line covers ${covered} pixels, a line through ` +
            `the lab's means about ${Math.round(expected)}`);
  assert.ok(near_mean >= 0.95 * (to - from), `the line is near the lab's mean in ${near_mean} ` +
            `of ${to - from} columns`);
  // Nothing of a line reaches the numbers under the chart.
  const numbers_top = Math.min(...(await page.evaluate(() => window.chartTexts["chart-population"]))
    .filter((t) => t.align !== "right").map((t) => t.y));
  const low = any_line.flat().filter((y) => y >= numbers_top);
  assert.deepEqual(low, [], "the lines reach the frame numbers");
  assert.deepEqual(errors, []);
  await context.close();
});
