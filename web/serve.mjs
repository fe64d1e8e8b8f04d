// Serves a built page folder over HTTP on the loopback interface only, with the content types
// a browser needs for WebAssembly. Run: node web/serve.mjs FOLDER [PORT]; port 0 picks a free one.
import { createServer } from "node:http";
import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { pathToFileURL } from "node:url";

const content_types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".css": "text/css; charset=utf-8",
};

// Resolves with the listening server; its address().port is the port taken.
export function serve(folder, port = 0, host = "127.0.0.1") {
  const root = resolve(folder);
  const server = createServer(async (request, response) => {
    try {
      const path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
      const file = normalize(join(root, path === "/" ? "organisms.html" : path));
      if (!file.startsWith(root + sep)) {
        response.writeHead(403).end();
        return;
      }
      const body = await readFile(file);
      response.writeHead(200, {
        "Content-Type": content_types[extname(file)] ?? "application/octet-stream",
        "Cache-Control": "no-cache",
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve_server, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => resolve_server(server));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [folder, port = "8000"] = process.argv.slice(2);
  if (!folder) {
    console.error("usage: node web/serve.mjs FOLDER [PORT]");
    process.exit(2);
  }
  if (!/^[0-9]{1,5}$/.test(port) || Number(port) > 65535) {
    console.error(`serve.mjs: port "${port}" is not a number from 0 to 65535`);
    process.exit(2);
  }
  let server;
  try {
    server = await serve(folder, Number(port));
  } catch (error) {
    const reason = error.code === "EADDRINUSE" ? "is in use" : `cannot be used (${error.message})`;
    console.error(`serve.mjs: port ${port} on 127.0.0.1 ${reason}`);
    process.exit(2);
  }
  console.log(`http://127.0.0.1:${server.address().port}/organisms.html`);
  if (existsSync(join(folder, "explorer.html"))) {
    console.log(`http://127.0.0.1:${server.address().port}/explorer.html`);
  }
}
