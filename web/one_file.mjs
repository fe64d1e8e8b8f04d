// Makes a built page into one file that runs with no server: its script and WebAssembly go
// inside it, the WebAssembly as base64 handed to the program as Module.wasmBinary, so that a
// browser which refuses to fetch from file: addresses has nothing to fetch. The script and the
// WebAssembly are the served page's own, byte for byte.
// Run: node web/one_file.mjs BUILT.html OUT.html
import { readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";

const [page, out] = process.argv.slice(2);
if (!page || !out) {
  console.error("usage: node web/one_file.mjs BUILT.html OUT.html");
  process.exit(2);
}

const html = readFileSync(page, "utf8");
const tag = /<script async type="text\/javascript" src="([a-z_]+)\.js"><\/script>/;
const found = html.match(tag);
if (!found) {
  console.error(`${page}: no program script to put inside`);
  process.exit(1);
}
const folder = dirname(page);
const script = readFileSync(join(folder, `${found[1]}.js`), "utf8");
const wasm = readFileSync(join(folder, `${found[1]}.wasm`));

// Inside a script element, only "</script" and "<!--" could end or bend it; the program's text
// has them at most in strings and comments, where the escaped forms read the same.
const inline = script.replace(/<\/(script)/gi, "<\\/$1").replace(/<!--/g, "<\\!--");
const inside = [
  "<script>",
  "// This page carries its WebAssembly inside, so that it runs from a file with no server.",
  "(window.Module = window.Module || {}).wasmBinary = Uint8Array.from(",
  `  atob("${wasm.toString("base64")}"),`,
  "  function (character) { return character.charCodeAt(0); });",
  "</script>",
  "<script>",
  inline,
  "</script>",
].join("\n");

// Whole or not at all: a reader never finds half a page.
const temporary = join(dirname(out), `.${basename(out)}.${process.pid}.tmp`);
try {
  writeFileSync(temporary, html.replace(tag, () => inside));
  renameSync(temporary, out);
} catch (error) {
  rmSync(temporary, { force: true });
  console.error(`${out}: ${error.message}`);
  process.exit(1);
}
