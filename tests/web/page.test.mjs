// SPDX-License-Identifier: GPL-3.0-or-later
// The browser page in headless Chromium, each test in a profile of its own:
// the demonstration disk's menu as the desktop draws it, a key that starts
// a demonstration, a zip archive dropped on the picture that boots, a disk
// written in drive B that is still written after a reload, bad files that
// are refused with a message and leave the machine and the storage alone,
// and snapshots that go from the page to kivrel-headless and back.
//
// The page runs with a fixed clock (seed=0, as kivrel-headless) and its
// frames held (paused=1): the tests run them, so the pictures can be
// compared pixel for pixel with the desktop's.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { join } from "node:path";
import { deflateRawSync } from "node:zlib";
import {
  blankDisk, canvasImage, differingPixels, headless, openBrowser, openPage, paths, readFileSync,
  readPng, serveSite, storedDisk, tempDir, writeFileSync,
} from "./support.mjs";

let site;
let pageUrl;

before(async () => {
  site = await serveSite();
  pageUrl = `${site.url}?seed=0&paused=1`;
});
after(() => site.close());

async function withPage(run) {
  const browser = await openBrowser();
  try {
    const page = await openPage(browser, pageUrl);
    await run(page, browser);
    assert.deepEqual(browser.errors, [], "errors on the page");
  } finally {
    await browser.close();
  }
}

const runFrames = (page, count) => page.evaluate((n) => window.kivrel.runFrames(n), count);
const status = (page) => page.evaluate(() => window.kivrel.status());
const messages = (page) => page.locator("#messages").innerText();

// A key held for three frames, as kivrel-headless --key NAME@F+3 holds it.
async function tapKey(page, code) {
  await page.keyboard.down(code);
  await runFrames(page, 3);
  await page.keyboard.up(code);
}

// Drops a file on an element as the browser does when one is dragged there.
async function dropFile(page, selector, name, bytes, point = null) {
  await page.evaluate(
    ({ selector, name, data, point }) => {
      const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], name));
      const target = document.querySelector(selector);
      const rect = target.getBoundingClientRect();
      const x = rect.left + (point ? (point[0] * rect.width) / target.width : rect.width / 2);
      const y = rect.top + (point ? (point[1] * rect.height) / target.height : rect.height / 2);
      for (const type of ["dragover", "drop"])
        target.dispatchEvent(new DragEvent(type, {
          dataTransfer: transfer, bubbles: true, cancelable: true, clientX: x, clientY: y,
        }));
    },
    { selector, name, data: Buffer.from(bytes).toString("base64"), point },
  );
  await page.evaluate(() => window.kivrel.settled());
}

// Chooses a file in the picker a button opens.
async function pickFile(page, selector, file) {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click(selector)]);
  await chooser.setFiles(file);
  await page.waitForTimeout(50);
  await page.evaluate(() => window.kivrel.settled());
}

// A zip archive of one deflated member, laid out as zip tools write it.
function zipOf(name, data) {
  const packed = deflateRawSync(data, { level: 9 });
  const crc = crc32(data);
  const nameBytes = Buffer.from(name);
  const local = Buffer.alloc(30);
  local.writeUInt32LE(0x04034b50, 0);
  local.writeUInt16LE(20, 4);
  local.writeUInt16LE(8, 8);
  local.writeUInt32LE(crc, 14);
  local.writeUInt32LE(packed.length, 18);
  local.writeUInt32LE(data.length, 22);
  local.writeUInt16LE(nameBytes.length, 26);
  const central = Buffer.alloc(46);
  central.writeUInt32LE(0x02014b50, 0);
  central.writeUInt16LE(20, 4);
  central.writeUInt16LE(20, 6);
  central.writeUInt16LE(8, 10);
  central.writeUInt32LE(crc, 16);
  central.writeUInt32LE(packed.length, 20);
  central.writeUInt32LE(data.length, 24);
  central.writeUInt16LE(nameBytes.length, 28);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(1, 8);
  end.writeUInt16LE(1, 10);
  end.writeUInt32LE(46 + nameBytes.length, 12);
  end.writeUInt32LE(30 + nameBytes.length + packed.length, 16);
  return Buffer.concat([local, nameBytes, packed, central, nameBytes, end]);
}

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
  }
  return ~crc >>> 0;
}

// kivrel-headless on a copy of the demonstration disk (and drive B).
function headlessRun(args, driveB = null) {
  const dir = tempDir();
  const disk = join(dir, "kivrel-demo.1dd");
  writeFileSync(disk, readFileSync(paths.demoDisk));
  const screenshot = join(dir, "screen.png");
  headless(dir, [...args, "--screenshot", screenshot, disk, ...(driveB ? [driveB] : [])]);
  return { dir, disk, picture: readPng(screenshot) };
}

test("the demonstration disk's menu appears as the desktop draws it", async () => {
  await withPage(async (page) => {
    const s = await status(page);
    assert.equal(s.title, "Kivrel v0.17 [内蔵ROM]");
    assert.equal(await page.title(), "Kivrel v0.17 [内蔵ROM]");
    assert.equal(s.drives[0].path, "/kivrel/disks/kivrel-demo.1dd");
    await runFrames(page, 60);
    const picture = await canvasImage(page);
    assert.equal(differingPixels(picture, readPng(join(paths.baselines, "demo_menu.png"))), 0);
    assert.equal(differingPixels(picture, headlessRun(["--frames", "60"]).picture), 0);
  });
});

test("a key pressed on the page starts a demonstration", async () => {
  await withPage(async (page) => {
    await runFrames(page, 60);
    const menu = await canvasImage(page);
    await tapKey(page, "Digit1");
    await runFrames(page, 132);
    const text = await canvasImage(page);
    assert.notEqual(differingPixels(text, menu), 0, "the picture did not change");
    const desktop = headlessRun(["--frames", "195", "--key", "1@60+3"]).picture;
    assert.equal(differingPixels(text, desktop), 0);

    // Each press of a lock key turns the machine's lock, as on the desktop.
    const locks = async () => {
      await runFrames(page, 2);
      const s = await status(page);
      return [s.caps, s.kana];
    };
    assert.deepEqual(await locks(), [0, 0]);
    await page.keyboard.press("CapsLock");
    assert.deepEqual(await locks(), [1, 0]);
    await page.keyboard.press("ScrollLock");
    assert.deepEqual(await locks(), [1, 1]);
    await page.keyboard.press("CapsLock");
    assert.deepEqual(await locks(), [0, 1]);
  });
});

test("a zip archive dropped on the picture goes into drive A and boots", async () => {
  await withPage(async (page) => {
    // Drive A emptied and the page opened again: the machine starts without a disk.
    await page.click('.drive[data-drive="0"] [data-action="eject"]');
    await page.evaluate(() => window.kivrel.sync());
    await page.reload();
    await page.evaluate(() => window.kivrel.ready);
    assert.equal((await status(page)).drives[0].format, 0);

    const zip = zipOf("kivrel-demo.1dd", readFileSync(paths.demoDisk));
    await dropFile(page, "#canvas", "demo.zip", zip);
    const drive = (await status(page)).drives[0];
    assert.equal(drive.path, "/kivrel/disks/demo.zip");
    assert.equal(drive.archive, 1);
    await runFrames(page, 60);
    const picture = await canvasImage(page);
    assert.equal(differingPixels(picture, readPng(join(paths.baselines, "demo_menu.png"))), 0);
  });
});

test("a disk written in drive B stays written after a reload", async () => {
  await withPage(async (page) => {
    const dir = tempDir();
    const scratch = join(dir, "scratch.1dd");
    const blank = blankDisk(scratch);
    await pickFile(page, '.drive[data-drive="1"] [data-action="open"]', scratch);
    assert.equal((await status(page)).drives[1].path, "/kivrel/disks/scratch.1dd");

    // The ROM monitor (M at the menu) fills memory and writes two sectors
    // of track 5 in drive B from it.
    const typed = "MF C000 C1FF A5\rW B 5 1 C000 2\r";
    await page.evaluate((text) => window.kivrel.paste(text), typed);
    await runFrames(page, 400);
    // The written sectors reach the browser's storage within a second or so.
    await page.waitForFunction(() => !window.kivrel.unsynced(), null, { timeout: 15000 });
    const written = await storedDisk(page, "scratch.1dd");
    assert.deepEqual(written.subarray(5 * 4096, 5 * 4096 + 512), Buffer.alloc(512, 0xa5));
    // kivrel-headless writes the same bytes into its file.
    const desktopScratch = join(dir, "desktop-scratch.1dd");
    writeFileSync(desktopScratch, blank);
    headlessRun(["--frames", "400", "--type", typed], desktopScratch);
    assert.deepEqual(written, readFileSync(desktopScratch));

    await page.reload();
    await page.evaluate(() => window.kivrel.ready);
    const s = await status(page);
    assert.equal(s.drives[1].path, "/kivrel/disks/scratch.1dd");
    const kept = await storedDisk(page, "scratch.1dd");
    assert.deepEqual(kept, written);
  });
});

test("bad files are refused with a message and change nothing", async () => {
  await withPage(async (page) => {
    await runFrames(page, 60);
    const before = await canvasImage(page);
    const beforeStatus = await status(page);
    const stored = await page.evaluate(() => window.kivrel.storedDisks());

    const demo = readFileSync(paths.demoDisk);
    const snapshot = await page.evaluate(() => Array.from(window.kivrel.saveState().subarray(0, 2000)));
    const cases = [
      ["notes.1dd", Buffer.from("not a disk image\n".repeat(100)), "ファイルが正しくありません。"],
      ["cut.zip", zipOf("x.1dd", demo).subarray(0, 3000), "ファイルが正しくありません。"],
      ["huge.1dd", Buffer.alloc(5 * 1024 * 1024, 0xe5), "ファイルが大きすぎます"],
      ["old.lzh", Buffer.from("-lh5-"), "LZH書庫はブラウザでは開けません"],
      ["other.sm7", Buffer.alloc(104930, 0x41), "ファイルが違います。"],
      ["cut.sm7", Buffer.from(snapshot.slice(0, 2000)), "ファイルが正しくありません。"],
    ];
    for (const [name, bytes, text] of cases) {
      await page.evaluate(() => document.getElementById("messages").replaceChildren());
      await dropFile(page, '.drive[data-drive="0"]', name, bytes);
      assert.match(await messages(page), new RegExp(text), name);
    }
    const dir = tempDir();
    writeFileSync(join(dir, "smcrom.dat"), Buffer.alloc(8192));
    await page.evaluate(() => document.getElementById("messages").replaceChildren());
    await page.click("#settings summary");
    await pickFile(page, '[data-rom="system"] [data-action="choose"]', join(dir, "smcrom.dat"));
    assert.match(await messages(page), /システムROMの大きさではありません/);

    // The machine runs on as it was, with the disk it had; nothing was stored.
    const after = await status(page);
    assert.deepEqual(after.drives, beforeStatus.drives);
    assert.equal(after.builtinRom, 1);
    assert.equal(differingPixels(await canvasImage(page), before), 0);
    await runFrames(page, 30);
    await page.evaluate(() => window.kivrel.sync());
    await page.reload();
    await page.evaluate(() => window.kivrel.ready);
    assert.deepEqual(await page.evaluate(() => window.kivrel.storedDisks()), stored);
    assert.deepEqual(await storedDisk(page, "kivrel-demo.1dd"), demo);
    assert.equal((await status(page)).builtinRom, 1);
  });
});

test("a header image with a hostile track table is taken and read without harm", async () => {
  await withPage(async (page) => {
    // A 688-byte header (media type 0x40) whose track offsets point far
    // past the image's end, then a little data.
    const image = Buffer.alloc(688 + 4096, 0xe5);
    image.fill(0, 0, 688);
    image.write("HOSTILE", 0, "latin1");
    image[0x1b] = 0x40;
    for (let t = 0x20; t < 688; t += 4) image.writeUInt32LE(0xfffffff0 - t, t);
    await dropFile(page, '.drive[data-drive="1"]', "hostile.1dd", image);
    await runFrames(page, 60);
    await tapKey(page, "Digit5");
    await runFrames(page, 150);
    const s = await status(page);
    assert.equal(s.drives[1].format, 3, "taken as a header image");
    assert.equal(s.drives[0].path, "/kivrel/disks/kivrel-demo.1dd");
  });
});

test("snapshots go from the page to kivrel-headless and back", async () => {
  await withPage(async (page) => {
    // The page's state, continued by kivrel-headless: the same picture.
    await runFrames(page, 60);
    const saved = Buffer.from(
      await page.evaluate(() => window.testBase64(window.kivrel.saveState())), "base64");
    assert.equal(saved.length, 104930);
    assert.equal(saved.toString("latin1", 0, 11), "Kivrel SNAP");
    await runFrames(page, 90);
    const pageContinued = await canvasImage(page);
    const dir = tempDir();
    const fromPage = join(dir, "page.sm7");
    writeFileSync(fromPage, saved);
    const desktopContinued = headlessRun(["--load-state", fromPage, "--frames", "90"]).picture;
    assert.equal(differingPixels(pageContinued, desktopContinued), 0);

    // kivrel-headless's state in the text demonstration, restored by the
    // page (its disk found among the stored disks by name) and continued.
    const fromDesktop = join(dir, "desktop.sm7");
    headlessRun(["--frames", "120", "--key", "1@60+3", "--save-state", fromDesktop]);
    const desktopAfter = headlessRun(["--load-state", fromDesktop, "--frames", "75"]).picture;
    await pickFile(page, "#load-state", fromDesktop);
    assert.equal(await messages(page), "");
    assert.equal((await status(page)).drives[0].path, "/kivrel/disks/kivrel-demo.1dd");
    await runFrames(page, 75);
    assert.equal(differingPixels(await canvasImage(page), desktopAfter), 0);
  });
});

test("the sound starts with the first click and the frames follow it", async () => {
  const browser = await openBrowser();
  try {
    // Frames running as a visitor sees them, not held.
    const page = await openPage(browser, site.url);
    assert.equal(await page.isVisible("#sound-notice"), true);
    assert.equal((await page.evaluate(() => window.kivrel.soundStats())).running, false);
    await page.click("#canvas", { position: { x: 340, y: 100 } });
    await page.waitForFunction(() => window.kivrel.soundStats().running, null, { timeout: 10000 });
    assert.equal(await page.isVisible("#sound-notice"), false);
    const frames = await page.evaluate(() => window.kivrel.framesRun());
    await page.waitForTimeout(1000);
    const stats = await page.evaluate(() => window.kivrel.soundStats());
    // About a second of frames, their samples received by the worklet.
    const ran = (await page.evaluate(() => window.kivrel.framesRun())) - frames;
    assert.ok(ran > 30 && ran < 90, `${ran} frames in a second`);
    assert.ok(stats.received > 0);
    assert.deepEqual(browser.errors, []);
  } finally {
    await browser.close();
  }
});
