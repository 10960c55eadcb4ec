// SPDX-License-Identifier: GPL-3.0-or-later
// The page's figures (not a test: nothing is asserted): NoWait frames per
// second in Chromium against native kivrel-headless on this computer, the
// site's size gzip-compressed, the time from navigation to the first frame,
// the tab's share of the processor at 60 frames a second, and the sound's
// delay and underruns. Run after scripts/build-web.sh and a native build of
// kivrel-headless (scripts/test-web.sh makes both):
//   node tests/web/measure.mjs [FRAMES [paced]]
import { spawnSync } from "node:child_process";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { openBrowser, openPage, paths, serveSite, tempDir } from "./support.mjs";

const frames = Number(process.argv[2] || 20000);
const site = await serveSite();

// Processor seconds (user and system) kivrel-headless takes for the first
// n NoWait frames from power-on. Processor time, not time on the clock: the
// computer may be busy with other work while this runs.
function nativeSeconds(n) {
  const dir = tempDir();
  const disk = join(dir, "kivrel-demo.1dd");
  writeFileSync(disk, readFileSync(paths.demoDisk));
  const run = spawnSync("/usr/bin/time", ["-f", "%U %S", paths.headless, "--dir", dir,
    "--speed", "0", "--frames", String(n), disk], { encoding: "utf8" });
  const [user, system] = run.stderr.trim().split(/\s+/).slice(-2).map(Number);
  return user + system;
}

// The first frames from power-on, and the same number after them (their
// time the difference of two runs), as the page runs them cold and warm.
function nativeFps() {
  const first = nativeSeconds(frames);
  const both = nativeSeconds(2 * frames);
  return { cold: frames / first, warm: frames / (both - first) };
}

// Processor seconds of Chromium's renderer processes for this profile.
function rendererSeconds(profile) {
  let ticks = 0;
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const command = readFileSync(`/proc/${pid}/cmdline`, "latin1");
      if (!command.includes("--type=renderer") || !command.includes(profile)) continue;
      const fields = readFileSync(`/proc/${pid}/stat`, "latin1").split(") ")[1].split(" ");
      ticks += Number(fields[11]) + Number(fields[12]); // utime, stime
    } catch {
      // The process ended meanwhile.
    }
  }
  return ticks / 100;
}

async function wasmFps() {
  const browser = await openBrowser();
  try {
    const page = await openPage(browser, `${site.url}?seed=0&paused=1`);
    // Cold: from the page's start, while Chromium still runs the module's
    // first, quickly compiled code; warm: the same number of frames after
    // them, once its optimised code has taken over.
    const run = async () => {
      const before = rendererSeconds(browser.profile);
      const wall = (await page.evaluate((n) => window.kivrel.benchmark(n), frames)).seconds;
      return { cpu: rendererSeconds(browser.profile) - before, wall };
    };
    const cold = await run();
    const warm = await run();
    return { cold: frames / cold.cpu, warm: frames / warm.cpu, wallCold: frames / cold.wall,
      wallWarm: frames / warm.wall };
  } finally {
    await browser.close();
  }
}

async function firstFrames(count) {
  const times = [];
  const browser = await openBrowser();
  try {
    const page = browser.context.pages()[0];
    for (let i = 0; i < count; i++) {
      await page.goto(site.url);
      await page.waitForFunction(() => window.kivrel && window.kivrel.firstFrameMs() !== null);
      times.push(await page.evaluate(() => window.kivrel.firstFrameMs()));
    }
  } finally {
    await browser.close();
  }
  return times.map(Math.round);
}

async function pacedLoad(seconds) {
  const browser = await openBrowser();
  try {
    const page = await openPage(browser, site.url);
    await page.click("#canvas", { position: { x: 600, y: 200 } }); // the gesture that starts the sound
    await page.waitForFunction(() => window.kivrel.soundStats().running, null, { timeout: 10000 });
    await page.waitForTimeout(1000);
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send("Performance.enable");
    const metric = async () => {
      const { metrics } = await cdp.send("Performance.getMetrics");
      return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
    };
    const before = await metric();
    const cpuBefore = rendererSeconds(browser.profile);
    const framesBefore = await page.evaluate(() => window.kivrel.framesRun());
    const statsBefore = await page.evaluate(() => window.kivrel.soundStats());
    const fills = [];
    for (let i = 0; i < seconds * 4; i++) {
      await page.waitForTimeout(250);
      fills.push((await page.evaluate(() => window.kivrel.soundStats())).fill);
    }
    const afterMetrics = await metric();
    const cpu = rendererSeconds(browser.profile) - cpuBefore;
    const stats = await page.evaluate(() => window.kivrel.soundStats());
    const framesRun = (await page.evaluate(() => window.kivrel.framesRun())) - framesBefore;
    const wall = afterMetrics.Timestamp - before.Timestamp;
    return {
      framesPerSecond: framesRun / wall,
      // The renderer's processor time (all its threads, the sound's too),
      // and the main thread's busy time, as shares of one core.
      rendererShare: cpu / wall,
      mainThreadShare: (afterMetrics.TaskDuration - before.TaskDuration) / wall,
      scriptShare: (afterMetrics.ScriptDuration - before.ScriptDuration) / wall,
      underruns: stats.underruns - statsBefore.underruns,
      droppedSamples: stats.dropped - statsBefore.dropped,
      ringMs: {
        mean: fills.reduce((a, b) => a + b, 0) / fills.length / 48,
        max: Math.max(...fills) / 48,
      },
      markMs: stats.markMs,
      baseLatencyMs: stats.baseLatency * 1000,
      outputLatencyMs: stats.outputLatency * 1000,
    };
  } finally {
    await browser.close();
  }
}

const files = readdirSync(paths.site);
const gzipBytes = files.reduce((sum, f) => sum + gzipSync(readFileSync(join(paths.site, f)), { level: 9 }).length, 0);
const rawBytes = files.reduce((sum, f) => sum + readFileSync(join(paths.site, f)).length, 0);

if (process.argv[3] === "paced") {
  // Only the paced run: node measure.mjs 0 paced
  console.log(JSON.stringify(await pacedLoad(20), null, 2));
  site.close();
  process.exit(0);
}

// The computer is shared: each side runs three times, alternately, and its
// best run counts.
const best = (runs, key) => Math.max(...runs.map((r) => r[key]));
const nativeRuns = [];
const wasmRuns = [];
for (let i = 0; i < 3; i++) {
  nativeRuns.push(nativeFps());
  wasmRuns.push(await wasmFps());
}
const native = { cold: best(nativeRuns, "cold"), warm: best(nativeRuns, "warm") };
const wasm = {
  cold: best(wasmRuns, "cold"), warm: best(wasmRuns, "warm"),
  wallCold: best(wasmRuns, "wallCold"), wallWarm: best(wasmRuns, "wallWarm"),
};
const first = await firstFrames(5);
const paced = await pacedLoad(10);
site.close();

console.log(JSON.stringify({
  noWait: {
    frames,
    nativeFps: { cold: Math.round(native.cold), warm: Math.round(native.warm) },
    wasmFps: { cold: Math.round(wasm.cold), warm: Math.round(wasm.warm),
      byTheClock: { cold: Math.round(wasm.wallCold), warm: Math.round(wasm.wallWarm) } },
    ratio: {
      cold: +(wasm.cold / native.cold).toFixed(3),
      warm: +(wasm.warm / native.warm).toFixed(3),
    },
  },
  site: { files: files.length, bytes: rawBytes, gzipBytes },
  firstFrameMs: { firstStart: first[0], later: first.slice(1) },
  paced,
}, null, 2));
