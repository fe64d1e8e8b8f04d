// The explorer page in headless Chromium: its controls on keys, buttons and taps, its panel and
// inspector, and every paused picture checked against the lab's picture of the same frame.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

import { serve } from "../../web/serve.mjs";
import { decode_png } from "./png.js";
import { refused_seeds, taken_seeds } from "./seed_cases.js";
import {
  assert_same_screen, canvas_image, canvas_indices, chromium_arguments, find_chromium, lab_run,
  lab_screen, lab_table, palette, png_indices, whole_factor_indices,
} from "./screens.js";

const page_folder = process.env.ORGANISMS_PAGE_DIR;
const lab = process.env.ORGANISMS_LAB;
const speed_names = ["¼×", "½×", "1×", "2×", "4×", "8×", "16×", "max"];

let server;
let browser;
let base_url;
let scratch;

before(async () => {
  assert.ok(page_folder && lab, "set ORGANISMS_PAGE_DIR and ORGANISMS_LAB (tests/browser/run does)");
  server = await serve(page_folder);
  base_url = `http://127.0.0.1:${server.address().port}/explorer.html`;
  browser = await chromium.launch({ executablePath: find_chromium(), headless: true,
                                    args: chromium_arguments });
  scratch = mkdtempSync(join(tmpdir(), "organisms-explorer-"));
});

after(async () => {
  await browser?.close();
  await new Promise((done) => (server ? server.close(done) : done()));
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true,
                hasTouch: true };

// A fresh explorer whose console errors and uncaught exceptions are collected in `errors`.
async function open_explorer(query = "", options = {}) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.goto(`${base_url}${query}`);
  await page.waitForFunction(() => performance.getEntriesByName("explorer-first-frame").length > 0,
                             null, { timeout: 10000 });
  return { context, page, errors };
}

async function status(page) {
  return page.evaluate(() => ({
    frame: Number(document.getElementById("frame").dataset.frame),
    mode: document.getElementById("state").dataset.mode,
    speed: document.getElementById("speed").textContent,
    seed: Number(new URLSearchParams(location.search).get("seed")),
    survivor: !document.getElementById("survivor").hidden,
  }));
}

async function wait_for_frame(page, frame, timeout = 10000) {
  await page.waitForFunction((at_least) =>
    Number(document.getElementById("frame").dataset.frame) >= at_least, frame, { timeout });
}

async function wait_until_paused(page) {
  await page.waitForFunction(() =>
    document.getElementById("state").dataset.mode === "paused", null, { timeout: 10000 });
  return (await status(page)).frame;
}

// The picture now must be the lab's picture of the frame the panel shows.
async function assert_lab_picture(page, seed, what) {
  const { frame } = await status(page);
  assert_same_screen(await canvas_indices(page), lab_screen(lab, scratch, seed, frame),
                     `${what}: seed ${seed}, frame ${frame}`);
  return frame;
}

// Where picture pixel (x, y) is on the page.
async function picture_point(page, x, y) {
  const box = await page.locator("#view").boundingBox();
  return { x: box.x + (x + 0.5) * box.width / 640, y: box.y + (y + 0.5) * box.height / 480 };
}

// The living organism of the lab's table farthest from any other figure.
function loneliest(rows) {
  const living = rows.filter((row) => row.exist === 1);
  const room = (row) => Math.min(...living.filter((other) => other !== row).map((other) =>
    Math.hypot(other.x - row.x, other.y - row.y) - other.size - row.size));
  return living.reduce((best, row) => (room(row) > room(best) ? row : best));
}

async function inspector_fields(page) {
  return page.evaluate(() => Object.fromEntries(
    Array.from(document.querySelectorAll("#fields dd")).map((value) =>
      [value.dataset.field, value.textContent])));
}

function expected_traits(row) {
  const set = [0, 1, 2, 3].filter((trait) => row[`trait${trait}`] === 1);
  return set.length === 0 ? /^none$/ : new RegExp(`^${set.map((t) => `${t} [^,]+`).join(", ")}$`);
}

async function assert_inspects(page, seed, frame, tap) {
  const row = loneliest(lab_table(lab, scratch, seed, frame));
  const point = await picture_point(page, row.x, row.y);
  if (tap) await page.touchscreen.tap(point.x, point.y);
  else await page.mouse.click(point.x, point.y);
  await page.locator("#fields").waitFor({ state: "visible", timeout: 5000 });
  const fields = await inspector_fields(page);
  const where = `seed ${seed}, frame ${frame}, slot ${row.slot}`;
  assert.equal(fields.slot, String(row.slot), where);
  assert.equal(fields.size, String(row.size), where);
  assert.match(fields.colour, new RegExp(`\\(${row.color}\\)$`), where);
  assert.match(fields.traits, expected_traits(row), where);
  const again = Math.max(0, row.turns) + 1;
  assert.equal(fields.fertile, row.fertile === 1 ? "yes"
    : `no, fertile again in ${again} frame${again === 1 ? "" : "s"}`, where);
  return row;
}

test("the explorer starts with the panel beside the picture, the legend's marks drawn and the " +
     "seed in the address", async () => {
  const { context, page, errors } = await open_explorer();
  const { seed } = await status(page);
  assert.ok(Number.isInteger(seed) && seed >= 0 && seed <= 65535, `seed ${seed} in the address`);
  assert.equal(await page.locator("#seed").inputValue(), String(seed));
  const picture = await page.locator("#view").boundingBox();
  const panel = await page.locator("#panel").boundingBox();
  assert.ok(panel.x >= picture.x + picture.width, "the panel is not beside the picture");
  // 1400 - 380 by 900: a whole factor would fill only 63 % of the width, so it is filled.
  assert.ok(Math.abs(picture.width - 1020) < 1, `picture ${picture.width} wide`);
  // Each sample shows its mark's colour, which no other mark uses.
  const mark_colors = [6, 7, 4, 1];
  for (let trait = 0; trait < 4; ++trait) {
    const colors = await page.evaluate((id) => {
      const canvas = document.getElementById(id);
      const bytes = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      const seen = new Set();
      for (let at = 0; at < bytes.length; at += 4) {
        seen.add(`${bytes[at]},${bytes[at + 1]},${bytes[at + 2]}`);
      }
      return [...seen];
    }, `legend-${trait}`);
    for (const other of mark_colors) {
      assert.equal(colors.includes(palette[other].join()), other === mark_colors[trait],
                   `legend ${trait}: colour ${other}`);
    }
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test("Space pauses, the right arrow and . step one frame each, and every paused picture is the " +
     "lab's", async () => {
  const seed = 1;
  // 1920 - 380 by 1080: a whole factor of 2 fills 89 % of the height.
  const { context, page, errors } = await open_explorer(`?seed=${seed}`, {
    viewport: { width: 1920, height: 1080 } });
  await wait_for_frame(page, 15);
  await page.keyboard.press(" ");
  const paused = await wait_until_paused(page);
  const first = await canvas_indices(page);
  await page.waitForTimeout(1000);
  assert.equal((await status(page)).frame, paused, "the frame went on while paused");
  assert_same_screen(await canvas_indices(page), first, "a second after pausing");
  await assert_lab_picture(page, seed, "paused");
  // The view's canvas holds that picture, and the screen shows each pixel as a 2 x 2 block.
  const view = await canvas_image(page, "view");
  assert.equal(view.width, 640);
  assert_same_screen(whole_factor_indices(view, "the view"), first, "the view's canvas");
  const box = await page.locator("#view").boundingBox();
  assert.deepEqual([box.x, box.y, box.width, box.height], [130, 60, 1280, 960], "the view's place");
  const whole = decode_png(await page.screenshot({ scale: "device" }));
  const shown = { width: 1280, height: 960, rgba: Buffer.alloc(1280 * 960 * 4) };
  for (let row = 0; row < 960; ++row) {
    const from = ((60 + row) * whole.width + 130) * 4;
    whole.rgba.copy(shown.rgba, row * 1280 * 4, from, from + 1280 * 4);
  }
  assert_same_screen(whole_factor_indices(shown, "the screenshot"), first, "the view shown at x2");
  for (const [key, expected] of [["ArrowRight", paused + 1], [".", paused + 2]]) {
    await page.keyboard.press(key);
    await wait_for_frame(page, expected);
    await page.waitForTimeout(200);
    assert.deepEqual(await status(page), { frame: expected, mode: "paused", speed: "1×", seed,
                                           survivor: false }, `after ${key}`);
    await assert_lab_picture(page, seed, `after ${key}`);
  }
  await page.keyboard.press(" ");
  await wait_for_frame(page, paused + 5);
  assert.equal((await status(page)).mode, "running");
  assert.deepEqual(errors, []);
  await context.close();
});

test("the buttons do as the keys: speeds in order, pause, step, and a click inspects the " +
     "organism under it as the lab's table has it", async () => {
  const seed = 2;
  const { context, page, errors } = await open_explorer(`?seed=${seed}`);
  const shows_speed = (name) => page.waitForFunction((text) =>
    document.getElementById("speed").textContent === text, name, { timeout: 2000 });
  for (let speed = 2; speed > 0; --speed) {
    await page.getByRole("button", { name: "Slower" }).click();
    await shows_speed(speed_names[speed - 1]);
  }
  assert.ok(await page.getByRole("button", { name: "Slower" }).isDisabled());
  for (let speed = 0; speed < speed_names.length - 1; ++speed) {
    await page.getByRole("button", { name: "Faster" }).click();
    await shows_speed(speed_names[speed + 1]);
  }
  assert.ok(await page.getByRole("button", { name: "Faster" }).isDisabled());
  await wait_for_frame(page, 300, 20000);
  await page.getByRole("button", { name: "Pause" }).click();
  const paused = await wait_until_paused(page);
  await assert_lab_picture(page, seed, "paused by the button");
  await page.getByRole("button", { name: "Step" }).click();
  await wait_for_frame(page, paused + 1);
  const frame = await assert_lab_picture(page, seed, "stepped by the button");
  assert.equal(frame, paused + 1);

  const row = await assert_inspects(page, seed, frame, false);
  // The highlight is drawn over the picture, never into it.
  const ring = await page.evaluate(() => {
    const canvas = document.getElementById("overlay");
    const bytes = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let drawn = 0;
    for (let at = 3; at < bytes.length; at += 4) drawn += bytes[at] > 0 ? 1 : 0;
    return drawn;
  });
  assert.ok(ring > 50, `only ${ring} overlay pixels around slot ${row.slot}`);
  await assert_lab_picture(page, seed, "with the inspected organism highlighted");
  // A click on empty ground clears the inspector.
  const empty = await picture_point(page, 600, 470);
  await page.mouse.click(empty.x, empty.y);
  await page.locator("#inspect-hint").waitFor({ state: "visible", timeout: 5000 });
  assert.equal(await page.locator("#fields").isVisible(), false, "the old details are still shown");
  assert.deepEqual(errors, []);
  await context.close();
});

test("after a click on any button, Space pauses and resumes rather than pressing it again",
     async () => {
  const { context, page, errors } = await open_explorer("?seed=7");
  const count = await page.locator("button:visible").count();
  assert.ok(count >= 10, `only ${count} buttons`);
  for (let index = 0; index < count; ++index) {
    const button = page.locator("button:visible").nth(index);
    const name = await button.innerText();
    await button.click();
    await page.waitForTimeout(200);
    assert.notEqual(await page.evaluate(() => document.activeElement.tagName), "BUTTON",
                    `${name} keeps the focus`);
    const mode = (await status(page)).mode;
    const paused = mode === "paused";
    await page.keyboard.press(" ");
    await page.waitForFunction((was_paused) =>
      (document.getElementById("state").dataset.mode === "paused") !== was_paused, paused,
                               { timeout: 5000 }).catch(() => {
      assert.fail(`after ${name}, Space did not ${paused ? "resume" : "pause"} (${mode})`);
    });
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test("1x keeps the plain page's pace, 4x is four times it, and as fast as possible runs far " +
     "faster but shows at most 60 pictures a second", async () => {
  const { context, page, errors } = await open_explorer("?seed=20157");
  // The panel shows the frame a few times a second; the program hands over every one.
  await page.evaluate(() => {
    const ui = window.Module.explorerUi;
    const status = ui.status;
    ui.status = function (values, settled) {
      window.lastFrame = { frame: values[2], at: performance.now() };
      return status.call(this, values, settled);
    };
  });
  const rate = async () => {
    await page.evaluate(() => { window.lastFrame = undefined; });
    await page.waitForFunction(() => window.lastFrame !== undefined);
    const start = await page.evaluate(() => window.lastFrame);
    await page.waitForTimeout(2000);
    const end = await page.evaluate(() => window.lastFrame);
    return { frames: (end.frame - start.frame) * 1000 / (end.at - start.at) };
  };
  const normal = (await rate()).frames;
  assert.ok(normal > 25 && normal < 36, `1x ran ${normal} frames a second`);
  await page.keyboard.press("+");
  await page.keyboard.press("+");
  await page.waitForFunction(() => document.getElementById("speed").textContent === "4×");
  const fourfold = (await rate()).frames;
  assert.ok(fourfold > 3 * normal && fourfold < 5 * normal, `4x ran ${fourfold} frames a second`);
  for (let i = 0; i < 3; ++i) await page.keyboard.press("+");
  await page.waitForFunction(() => document.getElementById("speed").textContent === "max");
  await page.evaluate(() => {
    const ui = window.Module.explorerUi;
    const present = ui.present;
    window.presents = [];
    ui.present = function (...values) {
      window.presents.push(performance.now());
      return present.apply(this, values);
    };
  });
  const fastest = (await rate()).frames;
  const presents = await page.evaluate(() => window.presents);
  const per_second = (presents.length - 1) * 1000 / (presents.at(-1) - presents[0]);
  assert.ok(fastest > 20 * normal, `as fast as possible ran ${fastest} frames a second`);
  assert.ok(per_second <= 61, `${per_second} pictures a second`);
  assert.deepEqual(errors, []);
  await context.close();
});

// The lab's events of a run: one object per founder, birth and death, with the header's names.
function lab_events(seed, frames) {
  const file = join(scratch, `seed${seed}-frames${frames}-events.csv`);
  lab_run(lab, seed, frames, ["--events", file]);
  const [header, ...lines] = readFileSync(file, "utf8").trim().split("\n");
  const names = header.split(",");
  return lines.map((line) => Object.fromEntries(line.split(",").map((value, i) =>
    [names[i], value === "" ? null : names[i] === "event" ? value : Number(value)])));
}

test("a hidden page runs nothing, even as fast as possible, and goes on from its frame when " +
     "shown", async () => {
  const { context, page, errors } = await open_explorer("?seed=3");
  for (let press = 0; press < 5; ++press) await page.keyboard.press("+");
  await page.waitForFunction(() => document.getElementById("speed").textContent === "max");
  const set_hidden = (hidden) => page.evaluate((value) => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => value });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
  await set_hidden(true);
  await page.waitForTimeout(300);
  const frames = async () => (await status(page)).frame;
  const hidden_at = await frames();
  await page.waitForTimeout(1000);
  assert.equal(await frames(), hidden_at, "frames ran while the page was hidden");
  await set_hidden(false);
  await wait_for_frame(page, hidden_at + 100, 5000);
  assert.deepEqual(errors, []);
  await context.close();
});

test("the inspector's ids, parents, generation and founder are the lab's, and it names the " +
     "killer in the frame the inspected organism dies", async () => {
  const seed = 2;
  const { context, page, errors } = await open_explorer(`?seed=${seed}`);
  for (let i = 0; i < 4; ++i) await page.keyboard.press("+");
  await wait_for_frame(page, 400, 20000);
  await page.keyboard.press(" ");
  const paused = await wait_until_paused(page);
  const events = lab_events(seed, paused + 400);
  const born = new Map(events.filter((e) => e.event === "birth").map((e) => [e.id, e]));
  const table = lab_table(lab, scratch, seed, paused).filter((row) => row.exist === 1);
  // A child living now that is killed within 40 frames, in the most room of any such.
  const candidates = events.filter((e) => e.event === "death" && e.frame > paused &&
                                          e.frame <= paused + 40 && born.has(e.id) &&
                                          born.get(e.id).frame <= paused);
  assert.ok(candidates.length > 0, `seed ${seed} has no child killed soon after frame ${paused}`);
  const room = (death) => {
    const row = table.find((r) => r.slot === death.slot);
    return Math.min(...table.filter((r) => r !== row).map((r) =>
      Math.hypot(r.x - row.x, r.y - row.y) - r.size - row.size));
  };
  const death = candidates.reduce((best, e) => (room(e) > room(best) ? e : best));
  const birth = born.get(death.id);
  const row = table.find((r) => r.slot === death.slot);
  const point = await picture_point(page, row.x, row.y);
  await page.mouse.click(point.x, point.y);
  await page.locator("#fields").waitFor({ state: "visible", timeout: 5000 });
  const fields = await inspector_fields(page);
  assert.equal(fields.organism, `#${death.id}`);
  assert.equal(fields.parents, `#${birth.parent_a} and #${birth.parent_b}`);
  assert.equal(fields.generation, String(birth.generation));
  assert.equal(fields.founder, `slot ${birth.founder}`);
  assert.equal(fields.age, `${paused - birth.frame} frames (born in frame ${birth.frame})`);
  for (let frame = paused + 1; frame <= death.frame; ++frame) {
    await page.keyboard.press("ArrowRight");
    await wait_for_frame(page, frame);
  }
  const killer = events.find((e) => e.id === death.killer && e.event !== "death");
  await page.waitForFunction(() => document.querySelector("#fields dd[data-field=killed]"), null,
                             { timeout: 5000 });
  assert.equal((await inspector_fields(page)).killed,
               `in frame ${death.frame} by #${death.killer} (slot ${killer.slot})`);
  assert.equal(await page.locator("#overlay").isHidden(), true, "the dead one is still ringed");
  assert.deepEqual(errors, []);
  await context.close();
});

// The tree of the living that the lab's events give at their end: every founder of the last
// contest, the living, and the dead where their lines part, each with the next of those up its
// line and the generations between; and the living's most recent common ancestor, if any.
function expected_tree(events) {
  const contest = events.at(-1).contest;
  const lives = new Map();
  for (const e of events.filter((e) => e.contest === contest)) {
    if (e.event === "death") lives.get(e.id).dead = true;
    else lives.set(e.id, { parent: e.event === "birth" ? e.parent_a : -1, founder: e.founder });
  }
  const children = new Map();
  const living = [...lives.keys()].filter((id) => !lives.get(id).dead);
  for (const id of living) {
    for (let at = id; lives.get(at).parent >= 0; at = lives.get(at).parent) {
      const up = lives.get(at).parent;
      if (!children.has(up)) children.set(up, new Set());
      if (children.get(up).has(at)) break;
      children.get(up).add(at);
    }
  }
  const nodes = new Set([...lives.keys()].filter((id) => lives.get(id).parent < 0 ||
                                                  !lives.get(id).dead ||
                                                  (children.get(id)?.size ?? 0) > 1));
  const edges = new Map();
  for (const id of nodes) {
    let at = id;
    let length = 0;
    do {
      at = lives.get(at).parent;
      ++length;
    } while (at >= 0 && !nodes.has(at));
    edges.set(id, at < 0 ? [-1, 0] : [at, length]);
  }
  const founders = new Set(living.map((id) => lives.get(id).founder));
  let mrca = -1;
  if (founders.size === 1) {
    mrca = [...lives.keys()].find((id) => lives.get(id).parent < 0 &&
                                          lives.get(id).founder === [...founders][0]);
    while (lives.get(mrca).dead && children.get(mrca)?.size === 1) mrca = [...children.get(mrca)][0];
  }
  return { edges, mrca };
}

test("T shows the tree of the living, edge for edge the lab's events, and a click or tap on a " +
     "node inspects it, on a desktop and on a phone", async () => {
  const seed = 42;
  for (const [name, options, frames] of [["desktop", {}, 40000], ["phone", phone, 20000]]) {
    const { context, page, errors } = await open_explorer(`?seed=${seed}`, options);
    for (let i = 0; i < 5; ++i) await page.keyboard.press("+");
    await wait_for_frame(page, frames, 60000);
    await page.keyboard.press("t");
    await page.keyboard.press(" ");
    const paused = await wait_until_paused(page);
    await page.waitForFunction(() => Module.explorerUi.treeNodes() !== null, null,
                               { timeout: 5000 });
    await page.locator("#tree").scrollIntoViewIfNeeded();
    const nodes = await page.evaluate(() => Module.explorerUi.treeNodes());
    const expected = expected_tree(lab_events(seed, paused));
    assert.deepEqual(new Map(nodes.map((n) => [n.id, [n.above, n.length]])), expected.edges,
                     `${name}: the tree at frame ${paused}`);
    assert.deepEqual(nodes.filter((n) => n.mrca).map((n) => n.id),
                     expected.mrca < 0 ? [] : [expected.mrca]);
    // How many live depends on the frame the pause lands on, so the lab says how many to expect.
    const living = lab_table(lab, scratch, seed, paused).filter((row) => row.exist === 1).length;
    assert.equal(nodes.filter((n) => n.living).length, living, `${name}: the living at ${paused}`);
    // A node where lines part, dead: the inspector says so, with its birth frame.
    const parting = (await page.evaluate(() => Module.explorerUi.treeNodes()))
      .find((n) => !n.living && n.above >= 0);
    assert.ok(parting, "no dead node where lines part");
    if (options.hasTouch) await page.touchscreen.tap(parting.x, parting.y);
    else await page.mouse.click(parting.x, parting.y);
    await page.waitForFunction((id) =>
      document.querySelector("#fields dd[data-field=organism]")?.textContent === `#${id} (dead)`,
                               parting.id, { timeout: 5000 });
    assert.match((await inspector_fields(page)).age, /born in frame \d+/);
    if (process.env.ORGANISMS_SCREENSHOTS) {
      await page.evaluate(() => document.getElementById("tree").scrollIntoView({ block: "end" }));
      await page.screenshot({ path: join(process.env.ORGANISMS_SCREENSHOTS,
                                         `explorer-tree-${name}.png`), fullPage: true });
    }
    assert.deepEqual(errors, []);
    await context.close();
  }
});

test("Tab reaches the picture, where Enter and the arrows go from organism to organism",
     async () => {
  const seed = 9;
  const { context, page, errors } = await open_explorer(`?seed=${seed}`);
  await page.keyboard.press(" ");
  const frame = await wait_until_paused(page);
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "view");
  const rows = lab_table(lab, scratch, seed, frame).filter((row) => row.exist === 1);
  assert.ok(rows.length >= 3, `only ${rows.length} living at frame ${frame}`);
  const inspected = async () => {
    await page.locator("#fields").waitFor({ state: "visible", timeout: 5000 });
    const slot = Number((await inspector_fields(page)).slot);
    return rows.find((row) => row.slot === slot);
  };
  await page.keyboard.press("Enter");
  let now = await inspected();
  assert.ok(now, "Enter inspected nobody living");
  for (const [key, ahead] of [["ArrowRight", (a, b) => b.x > a.x], ["ArrowLeft", (a, b) => b.x < a.x],
                              ["ArrowDown", (a, b) => b.y > a.y], ["ArrowUp", (a, b) => b.y < a.y]]) {
    const anyone = rows.some((row) => ahead(now, row));
    await page.keyboard.press(key);
    await page.waitForTimeout(150);
    const next = await inspected();
    if (anyone) assert.ok(ahead(now, next), `${key} went from slot ${now.slot} to ${next.slot}`);
    else assert.equal(next.slot, now.slot, `${key} with nobody that way`);
    now = next;
  }
  // The arrows were the picture's: no frame was stepped.
  assert.equal((await status(page)).frame, frame);
  assert.deepEqual(errors, []);
  await context.close();
});

test("on a phone the panel is below the full-width picture and taps pause, step and inspect",
     async () => {
  const seed = 2;
  const { context, page, errors } = await open_explorer(`?seed=${seed}`, phone);
  const picture = await page.locator("#view").boundingBox();
  const panel = await page.locator("#panel").boundingBox();
  assert.ok(Math.abs(picture.width - 390) < 1, `picture ${picture.width} wide`);
  assert.ok(panel.y >= picture.y + picture.height - 0.5, "the panel is not below the picture");
  const faster = page.getByRole("button", { name: "Faster" });
  for (let i = 0; i < 4; ++i) await faster.tap();
  await wait_for_frame(page, 200, 20000);
  const pause = page.locator("#pause");
  const box = await pause.boundingBox();
  assert.ok(box.height >= 44 && box.width >= 44, `the pause button is ${box.width} x ${box.height}`);
  await pause.tap();
  const paused = await wait_until_paused(page);
  await page.locator("#step").tap();
  await wait_for_frame(page, paused + 1);
  const frame = await assert_lab_picture(page, seed, "stepped by a tap");
  await assert_inspects(page, seed, frame, true);
  // The picture and the inspector's details are in view together.
  for (const id of ["#view", "#fields"]) {
    const shown = await page.locator(id).boundingBox();
    assert.ok(shown.y >= 0 && shown.y + shown.height <= phone.viewport.height,
              `${id} spans ${shown.y} to ${shown.y + shown.height} of ${phone.viewport.height}`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});

// Where the middle of the timeline's column is on the page, and the frame it stands for.
async function timeline_point(page, column, furthest) {
  const box = await page.locator("#timeline").boundingBox();
  return { x: box.x + (column + 0.5) * box.width / 320, y: box.y + box.height / 2,
           frame: Math.max(1, Math.floor((2 * column + 1) * furthest / 640)) };
}

async function wait_for_paused_frame(page, frame) {
  await page.waitForFunction((wanted) =>
    Number(document.getElementById("frame").dataset.frame) === wanted &&
    document.getElementById("state").dataset.mode === "paused", frame, { timeout: 10000 });
}

test("a link with a frame opens paused there; back, Home, and a click and a drag on the " +
     "timeline each show the lab's picture of their frame; the link copied is the moment",
     async () => {
  const seed = 7;
  const { context, page, errors } = await open_explorer(`?seed=${seed}&frame=500`, {
    permissions: ["clipboard-read", "clipboard-write"] });
  await wait_for_paused_frame(page, 500);
  await assert_lab_picture(page, seed, "opened at frame 500");
  await page.keyboard.press("ArrowLeft");
  await wait_for_paused_frame(page, 499);
  await assert_lab_picture(page, seed, "the left arrow");
  await page.locator("#back").click();
  await wait_for_paused_frame(page, 498);
  await assert_lab_picture(page, seed, "the back button");
  const click = await timeline_point(page, 160, 500);
  await page.mouse.click(click.x, click.y);
  await wait_for_paused_frame(page, click.frame);
  await assert_lab_picture(page, seed, "a click on the timeline");
  const from = await timeline_point(page, 300, 500);
  const to = await timeline_point(page, 64, 500);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 5 });
  await page.mouse.up();
  await wait_for_paused_frame(page, to.frame);
  await assert_lab_picture(page, seed, "a drag along the timeline");
  await page.keyboard.press("Home");
  await page.waitForFunction(() => document.getElementById("contest-frame").textContent === "1",
                             null, { timeout: 10000 });
  await assert_lab_picture(page, seed, "Home");
  const { frame } = await status(page);
  await page.getByRole("button", { name: "Copy link" }).click();
  await page.waitForFunction(() => /copied/i.test(document.getElementById("copied").textContent),
                             null, { timeout: 5000 });
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()),
               `${base_url}?seed=${seed}&frame=${frame}`);
  assert.deepEqual(errors, []);
  await context.close();
});

test("on a phone a tap on the timeline goes back to the frame under it", async () => {
  const seed = 20157;
  const { context, page, errors } = await open_explorer(`?seed=${seed}&frame=800`, phone);
  await wait_for_paused_frame(page, 800);
  await assert_lab_picture(page, seed, "opened at frame 800 on a phone");
  // On a phone the inspector sits under the picture: the timeline is further down the page.
  await page.locator("#timeline").scrollIntoViewIfNeeded();
  const tap = await timeline_point(page, 100, 800);
  await page.touchscreen.tap(tap.x, tap.y);
  await wait_for_paused_frame(page, tap.frame);
  await assert_lab_picture(page, seed, "a tap on the timeline");
  await page.locator("#back").tap();
  await wait_for_paused_frame(page, tap.frame - 1);
  await assert_lab_picture(page, seed, "a tap on the back button");
  assert.deepEqual(errors, []);
  await context.close();
});

test("a frame in the address that is not one is said, and the run starts at its first frame",
     async () => {
  const { context, page, errors } = await open_explorer("?seed=3&frame=0");
  assert.match(await page.locator("#message").innerText(), /"0" is not a whole number from 1/);
  await wait_for_frame(page, 2);
  assert.deepEqual(errors, []);
  await context.close();
});

test("N runs to the survivor screen, which counts down and shows the survivor's line; Skip " +
     "ends it and the next contest's first frame is the lab's", async () => {
  // Seed 7's first contest ends within a few dozen frames.
  const seed = 7;
  const { context, page, errors } = await open_explorer(`?seed=${seed}`);
  await page.keyboard.press("n");
  await page.locator("#survivor").waitFor({ state: "visible", timeout: 10000 });
  const countdown = async () => Number(await page.locator("#countdown").innerText());
  const started = await countdown();
  // A second or so later it shows less; a busy machine may take longer to show it.
  await page.waitForFunction((from) => Number(document.getElementById("countdown").innerText) < from,
                             started, { timeout: 5000 }).catch(() => {});
  const later = await countdown();
  assert.ok(started >= 9 && later < started, `the countdown went from ${started} to ${later}`);
  const line = await page.locator("#line li").allInnerTexts();
  assert.ok(line.length >= 1 && /founder/.test(line.at(-1)), `the line: ${line.join(" / ")}`);
  assert.match(line.at(-1), /generation 0, slot [0-3],/);
  await page.getByRole("button", { name: "Skip" }).click();
  await wait_until_paused(page);
  const after_skip = await status(page);
  assert.equal(after_skip.survivor, false);
  assert.equal(await page.locator("#contest").innerText(), "2");
  assert.equal(await page.locator("#contest-frame").innerText(), "1");
  await assert_lab_picture(page, seed, "the next contest's first frame");
  assert.deepEqual(errors, []);
  await context.close();
});

test("on the way to the next contest the speed box says max, and N again calls it off",
     async () => {
  // Seed 42's first contest runs for millions of frames.
  const { context, page, errors } = await open_explorer("?seed=42");
  await page.keyboard.press("n");
  await page.waitForFunction(() => document.getElementById("state").dataset.mode === "next");
  assert.equal((await status(page)).speed, "max");
  assert.match(await page.locator("#state").innerText(), /N again calls it off/);
  await page.keyboard.press("n");
  await page.waitForFunction(() => document.getElementById("state").dataset.mode === "running");
  assert.equal((await status(page)).speed, "1×");
  assert.equal((await status(page)).survivor, false);
  assert.deepEqual(errors, []);
  await context.close();
});

test("R and the seed field start new runs, the address follows, and Copy link copies it",
     async () => {
  const { context, page, errors } = await open_explorer("?seed=12x", {
    permissions: ["clipboard-read", "clipboard-write"] });
  assert.match(await page.locator("#message").innerText(), /"12x".*time of day/);
  const first = (await status(page)).seed;
  await page.keyboard.press("r");
  await page.waitForFunction((old) =>
    new URLSearchParams(location.search).get("seed") !== String(old), first, { timeout: 5000 });
  const second = (await status(page)).seed;
  assert.ok(second !== first && second >= 0 && second <= 65535);
  await page.locator("#seed").fill("4321");
  await page.locator("#seed").press("Enter");
  await page.waitForFunction(() => new URLSearchParams(location.search).get("seed") === "4321",
                             null, { timeout: 5000 });
  await page.keyboard.press(" ");
  await wait_until_paused(page);
  const paused_at = await assert_lab_picture(page, 4321, "a seed typed in the field");
  await page.getByRole("button", { name: "Copy link" }).click();
  await page.waitForFunction(() => /copied/i.test(document.getElementById("copied").textContent),
                             null, { timeout: 5000 });
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()),
               `${base_url}?seed=4321&frame=${paused_at}`);
  await page.locator("#seed").fill("70000");
  await page.locator("#seed").press("Enter");
  assert.match(await page.locator("#message").innerText(), /"70000" is not a whole number/);
  assert.equal((await status(page)).seed, 4321);
  assert.deepEqual(errors, []);
  await context.close();
});

test("seeds in the address and the field follow the program's one rule, quoted as the plain " +
     "page quotes them", async () => {
  const { context, page, errors } = await open_explorer();
  const message = page.locator("#message");
  for (const [seed, quoted] of refused_seeds) {
    await page.goto(`${base_url}?seed=${encodeURIComponent(seed)}`);
    await page.waitForFunction(() => performance.getEntriesByName("explorer-first-frame").length > 0,
                               null, { timeout: 10000 });
    const text = await message.innerText();
    assert.equal(text, `The seed ${quoted} is not a whole number from 0 to 65535, so this run ` +
                 "is seeded from the time of day.", `seed ${JSON.stringify(seed.slice(0, 20))}`);
  }
  for (const [seed, number] of taken_seeds) {
    await page.goto(`${base_url}?seed=${seed}`);
    await page.waitForFunction((expected) => new URLSearchParams(location.search).get("seed") ===
                               expected, String(number), { timeout: 10000 });
    assert.equal(await message.isVisible(), false, `seed "${seed}" was refused`);
  }
  // The field takes what the rule takes, however long, and says why when it refuses.
  await page.locator("#seed").fill("0000000000000000000000000000000000000000000000042");
  await page.locator("#seed").press("Enter");
  await page.waitForFunction(() => new URLSearchParams(location.search).get("seed") === "42",
                             null, { timeout: 5000 });
  const fifty = "1234567890".repeat(5);
  for (const [typed, quoted] of [[fifty, `"${fifty.slice(0, 32)}…" (50 characters, shortened here)`],
                                 ["\u202e12", "\"\\u202E12\""]]) {
    await page.locator("#seed").fill(typed);
    await page.locator("#seed").press("Enter");
    await page.waitForFunction(() => document.getElementById("message").textContent !== "", null,
                               { timeout: 5000 });
    assert.equal(await message.innerText(), `The seed ${quoted} is not a whole number from 0 to 65535.`);
    assert.equal((await status(page)).seed, 42);
  }
  // Esc leaves the field as it was and the run going; Space there is the field's.
  await page.locator("#seed").fill("7 ");
  await page.locator("#seed").press("Escape");
  assert.equal(await page.locator("#seed").inputValue(), "42");
  assert.equal(await page.evaluate(() => document.activeElement.id), "");
  assert.notEqual((await status(page)).mode, "paused");
  assert.deepEqual(errors, []);
  await context.close();
});

test("every step press counts, however fast they come", async () => {
  const { context, page, errors } = await open_explorer("?seed=6");
  await page.keyboard.press(" ");
  const frame = await wait_until_paused(page);
  for (let i = 0; i < 20; ++i) await page.keyboard.press(".", { delay: 0 });
  await page.waitForFunction((expected) =>
    Number(document.getElementById("frame").dataset.frame) >= expected, frame + 20,
                             { timeout: 5000 });
  await page.waitForTimeout(300);
  assert.equal((await status(page)).frame, frame + 20);
  await assert_lab_picture(page, 6, "twenty quick steps");
  assert.deepEqual(errors, []);
  await context.close();
});

test("the controls, the legend and the chart keys come from the program's tables, in its " +
     "palette", async () => {
  const { context, page, errors } = await open_explorer("?seed=1");
  assert.equal(await page.locator("#step").getAttribute("title"), "Right or .: one frame");
  assert.equal(await page.locator("#slower").getAttribute("aria-label"), "Slower");
  assert.match(await page.locator("#keys-help").innerText(), /^Space pause or resume; /);
  assert.equal(await page.locator("#legend li").first().innerText(),
               "Trait 0, brown centre dot: larger litters");
  const keys = await page.evaluate(() => Array.from(document.querySelectorAll("#chart-keys .key"))
    .map((key) => [key.textContent, getComputedStyle(key.querySelector("i")).backgroundColor]));
  const in_palette = new Set(palette.map((rgb) => `rgb(${rgb.join(", ")})`));
  for (const [name, colour] of keys) assert.ok(in_palette.has(colour), `${name}: ${colour}`);
  assert.deepEqual(keys.find(([name]) => name === "dot"), ["dot", `rgb(${palette[6].join(", ")})`]);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a WebAssembly that fails to load is said in the panel", async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.route("**/explorer.wasm", (route) => route.abort());
  await page.goto(base_url);
  await page.waitForFunction(() => /failed to load/.test(
    document.getElementById("message").textContent), null, { timeout: 10000 });
  await context.close();
});

test("S saves the picture as a PNG equal to the lab's", async () => {
  const seed = 3;
  const { context, page, errors } = await open_explorer(`?seed=${seed}`, { acceptDownloads: true });
  await wait_for_frame(page, 10);
  await page.keyboard.press(" ");
  const frame = await wait_until_paused(page);
  const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("s")]);
  // Named as the desktop explorer names it.
  assert.equal(download.suggestedFilename(), `organisms-${seed}-${frame}.png`);
  const file = join(scratch, "saved.png");
  await download.saveAs(file);
  assert_same_screen(png_indices(file), lab_screen(lab, scratch, seed, frame), "the saved PNG");
  assert.deepEqual(errors, []);
  await context.close();
});

test("a variant in the address is named beside the picture and in the saved PNG's name, stays " +
     "in the address a copied link takes, and runs as the lab's variant; rules it cannot use " +
     "are said", async () => {
  const seed = 3;
  const query = `?seed=${seed}&set=trait2.kill=0&set=slots=60`;
  const { context, page, errors } = await open_explorer(query, { acceptDownloads: true });
  assert.equal(await page.locator("#variant").textContent(), "variant: trait2.kill=0, slots=60");
  assert.ok(await page.locator("#same-run").isHidden(), "the plain page runs no variant");
  await wait_for_frame(page, 10);
  await page.keyboard.press(" ");
  const frame = await wait_until_paused(page);
  const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("s")]);
  assert.equal(download.suggestedFilename(),
               `organisms-${seed}-${frame}-trait2.kill=0_slots=60.png`);
  const file = join(scratch, "variant.png");
  await download.saveAs(file);
  const lab_png = join(scratch, "variant-lab.png");
  lab_run(lab, seed, frame, ["--set", "trait2.kill=0", "--set", "slots=60", "--png", lab_png]);
  assert_same_screen(png_indices(file), png_indices(lab_png), "the variant's saved PNG");
  assert.deepEqual(new URL(page.url()).searchParams.getAll("set"), ["trait2.kill=0", "slots=60"]);
  assert.deepEqual(errors, []);
  await context.close();

  const refused = await open_explorer(`?seed=${seed}&set=slots=99`);
  assert.match(await refused.page.locator("#message").textContent(),
               /rule slots: 99 is outside its range \(a whole number from 2 to 64\).*program's own/);
  assert.ok(await refused.page.locator("#variant").isHidden());
  assert.ok(await refused.page.locator("#same-run").isVisible());
  await refused.context.close();
});

// A small generator of its own, so that a failing sequence can be run again from its number.
function generator(seed) {
  let state = seed >>> 0;
  return (n) => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return (state >>> 8) % n;
  };
}

test("random sequences of pause, step, speed, next contest and skip end on the lab's picture",
     async (t) => {
  const actions = [
    ["pause", (page) => page.keyboard.press(" ")],
    ["step", (page) => page.keyboard.press("ArrowRight")],
    ["step button", (page) => page.locator("#step").click()],
    ["slower", (page) => page.keyboard.press("-")],
    ["faster", (page) => page.keyboard.press("+")],
    ["next contest", (page) => page.keyboard.press("n")],
    ["skip", (page) => page.locator("#skip").click({ timeout: 500 }).catch(() => {})],
    ["pause button", (page) => page.locator("#pause").click()],
  ];
  const { context, page, errors } = await open_explorer("?seed=0");
  for (const seed of [7, 11, 20157]) {
    const random = generator(seed);
    await page.goto(`${base_url}?seed=${seed}`);
    const done = [];
    for (let step = 0; step < 12; ++step) {
      const [name, act] = actions[random(actions.length)];
      done.push(name);
      await act(page);
      await page.waitForTimeout(random(250));
    }
    // Settle: out of any survivor screen, then paused at a frame boundary.
    if ((await status(page)).mode !== "paused") await page.keyboard.press(" ");
    await wait_until_paused(page);
    if ((await status(page)).survivor) {
      await page.locator("#skip").click();
      await page.waitForFunction(() => document.getElementById("survivor").hidden, null,
                                 { timeout: 5000 });
      await wait_until_paused(page);
    }
    t.diagnostic(`seed ${seed}: ${done.join(", ")}`);
    await assert_lab_picture(page, seed, `after ${done.join(", ")}`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});
