// Runs the preview benchmark page in WebKitGTK's MiniBrowser through
// WebKitWebDriver and prints the figures as JSON lines. Needs a display:
//   npx vite build --config bench/preview/web/vite.config.ts
//   xvfb-run -a npx vite-node bench/preview/web/run.ts
// SIZES=100000 limits the run to the given note sizes (characters).

import { spawn } from "node:child_process";
import { readFile } from "node:fs/promises";
import { createServer, request as httpRequest } from "node:http";
import { extname, join } from "node:path";

const DIST = "/tmp/folioray-preview-bench";
const BROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const TYPES: Record<string, string> = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

const server = createServer(async (request, response) => {
  const path = join(DIST, decodeURIComponent(new URL(request.url!, "http://x").pathname).replace(/^\/$/, "/index.html"));
  try {
    const body = await readFile(path);
    response.writeHead(200, { "content-type": TYPES[extname(path)] ?? "application/octet-stream" });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
const port = (server.address() as { port: number }).port;

const driverPort = 4400 + Math.floor(Math.random() * 500);
const driver = spawn("WebKitWebDriver", [`--port=${driverPort}`], { stdio: "ignore" });
const base = `http://127.0.0.1:${driverPort}`;

// node:http rather than fetch: a long run answers after fetch's timeout.
const call = (method: string, path: string, body?: unknown) =>
  new Promise<unknown>((resolve, reject) => {
    const request = httpRequest(base + path, { method, headers: { "content-type": "application/json" } }, (response) => {
      let data = "";
      response.on("data", (chunk) => (data += chunk));
      response.on("end", () => {
        try {
          const json = JSON.parse(data) as { value: unknown };
          if ((response.statusCode ?? 500) >= 400) reject(new Error(data));
          else resolve(json.value);
        } catch (error) {
          reject(error);
        }
      });
    });
    request.on("error", reject);
    if (body !== undefined) request.write(JSON.stringify(body));
    request.end();
  });

try {
  for (let i = 0; i < 50; i++) {
    try {
      await call("GET", "/status");
      break;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  const session = (await call("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: BROWSER, args: ["--automation"] } } },
  })) as { sessionId: string };
  const id = session.sessionId;
  await call("POST", `/session/${id}/timeouts`, { script: 3_600_000 });
  await call("POST", `/session/${id}/url`, { url: `http://127.0.0.1:${port}/` });
  const sizes = (process.env.SIZES ?? "100000,1000000").split(",").map(Number);
  for (const size of sizes) {
    const [keystrokes, whole] = size > 200_000 ? [30, false] : [60, true];
    const figures = await call("POST", `/session/${id}/execute/async`, {
      script:
        "const done = arguments[arguments.length - 1]; window.runPreviewBench(arguments[0], arguments[1], arguments[2]).then(done, (e) => done(String(e)));",
      args: [size, keystrokes, whole],
    });
    console.log(JSON.stringify(figures));
  }
  await call("DELETE", `/session/${id}`);
} finally {
  driver.kill();
  server.close();
}
