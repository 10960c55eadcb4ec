// SPDX-License-Identifier: GPL-3.0-or-later
// What the page's tests share: a server for the built site on this
// computer, Debian's Chromium started headless with a profile of its own,
// the page's pictures and PNG files as RGB rows, and kivrel-headless.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, resolve } from "node:path";
import { inflateSync } from "node:zlib";
import { chromium } from "playwright-core";

const root = resolve(import.meta.dirname, "../..");
export const paths = {
  site: resolve(process.env.KIVREL_WEB_SITE || join(root, "build/web")),
  headless: process.env.KIVREL_HEADLESS || join(root, "build/web-native/tools/headless/kivrel-headless"),
  diskTool: process.env.KIVREL_DISK_TOOL || join(root, "build/web-native/tools/disk/kivrel-disk"),
  demoDisk: process.env.KIVREL_DEMO_DISK || join(root, "build/web-native/demo/kivrel-demo.1dd"),
  baselines: join(root, "tests/demo/baselines"),
  chromium: process.env.KIVREL_CHROMIUM || "/usr/bin/chromium",
};

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

// Serves the site on 127.0.0.1 at a free port; resolves to its address.
export function serveSite() {
  const server = createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = resolve(paths.site, "." + (name.endsWith("/") ? name + "index.html" : name));
    if (!file.startsWith(paths.site)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = readFileSync(file);
      response.writeHead(200, { "Content-Type": types[extname(file)] || "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done) =>
    server.listen(0, "127.0.0.1", () =>
      done({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() })));
}

export const chromiumFlags = [
  "--headless=new",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  // Frames must not be throttled while the page is driven from outside.
  "--disable-background-timer-throttling",
  "--disable-renderer-backgrounding",
];

// Chromium with a new, empty profile (its own IndexedDB); close() removes it.
export async function openBrowser() {
  const profile = mkdtempSync(join(tmpdir(), "kivrel-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: paths.chromium,
    headless: true,
    args: chromiumFlags,
    viewport: { width: 1280, height: 1000 },
    acceptDownloads: true,
  });
  await addBase64(context);
  const errors = [];
  context.on("page", (page) => page.on("pageerror", (error) => errors.push(error.message)));
  return {
    context,
    errors,
    profile,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens the page and waits until the machine is made.
export async function openPage(browser, url) {
  const page = browser.context.pages()[0] || (await browser.context.newPage());
  page.on("pageerror", (error) => browser.errors.push(error.message));
  await page.goto(url);
  await page.evaluate(() => window.kivrel.ready);
  return page;
}

// Bytes come out of the page as base64, far quicker than as an array.
function addBase64(context) {
  return context.addInitScript(() => {
    window.testBase64 = (bytes) => {
      let text = "";
      for (let i = 0; i < bytes.length; i += 32768)
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
      return btoa(text);
    };
  });
}

// A stored disk's bytes.
export async function storedDisk(page, name) {
  const data = await page.evaluate((name) => window.testBase64(window.kivrel.readStored(name)), name);
  return Buffer.from(data, "base64");
}

// The canvas as RGB rows.
export async function canvasImage(page) {
  const { width, height, pixels } = await page.evaluate(() => {
    const canvas = document.getElementById("canvas");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    return { width: canvas.width, height: canvas.height, pixels: window.testBase64(data) };
  });
  const data = Buffer.from(pixels, "base64");
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < data.length; i += 4, j += 3) {
    rgb[j] = data[i];
    rgb[j + 1] = data[i + 1];
    rgb[j + 2] = data[i + 2];
  }
  return { width, height, rgb };
}

// An 8-bit RGB or RGBA PNG without interlace (as the baselines and
// kivrel-headless write them) as RGB rows.
export function readPng(file) {
  const bytes = readFileSync(file);
  let at = 8;
  let width = 0, height = 0, channels = 3;
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0)
        throw new Error(`${file}: not an 8-bit RGB PNG without interlace`);
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === "IDAT") {
      idat.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const value = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = (value + predictor) & 255;
    }
  }
  if (channels === 3) return { width, height, rgb: pixels };
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0, j = 0; i < pixels.length; i += 4, j += 3) pixels.copy(rgb, j, i, i + 3);
  return { width, height, rgb };
}

// How many pixels differ ("size" when the sizes differ).
export function differingPixels(a, b) {
  if (a.width !== b.width || a.height !== b.height) return "size";
  let count = 0;
  for (let i = 0; i < a.rgb.length; i += 3)
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2])
      count++;
  return count;
}

export function tempDir() {
  return mkdtempSync(join(tmpdir(), "kivrel-web-test-"));
}

// kivrel-headless in a folder of its own (no smcrom.dat: the built-in ROM).
export function headless(dir, args) {
  return execFileSync(paths.headless, ["--dir", dir, ...args], { encoding: "utf8", stdio: "pipe" });
}

// A blank raw 70-track disk made by kivrel-disk.
export function blankDisk(file) {
  execFileSync(paths.diskTool, ["create", file, "--type", "raw70", "--force"], { stdio: "pipe" });
  return readFileSync(file);
}

export { readFileSync, writeFileSync };
