// SPDX-License-Identifier: GPL-3.0-or-later
// The page around the machine: it mounts the user's folder from the
// browser's storage (IndexedDB), makes the machine (web_app.h), paces the
// frames at 16/17/17 ms against the sound's clock, draws the picture
// surface on the canvas, hands over keys and gamepads, plays the samples
// through an AudioWorklet and takes files dropped or picked.
//
// Address parameters, for tests and measurements:
//   seed=N    a clock fixed at N seconds: runs repeat frame for frame
//   paused=1  no frames run until kivrel.resume() or kivrel.runFrames(n)
"use strict";

(() => {
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const canvas = $("canvas");
  const context = canvas.getContext("2d", { alpha: false });

  const USER_DIR = "/kivrel";
  const DISK_DIR = "/kivrel/disks";
  const MAX_FILE = 4 * 1024 * 1024;
  const SYSTEM_ROM_SIZE = 16384;
  const KANJI_ROM_SIZE = 144384;
  // While the sound plays, frames run when the worklet's ring holds less
  // than the mark: the samples wait there from the mark less a display
  // frame to the mark plus a machine frame before they are played. The mark
  // starts low and rises a little after each underrun (a busy computer
  // answers late), then comes down again while the sound flows.
  const SOUND_MARK_LOW = 30 * 48;
  const SOUND_MARK_HIGH = 50 * 48;
  let soundMark = SOUND_MARK_LOW;
  let underrunsSeen = 0;
  let markLoweredAt = 0;
  const BAD_FILE = "ファイルが正しくありません。";

  let M = null; // the emscripten module
  let running = false;
  let loopHandle = 0;
  let nextFrameAt = 0;
  let clockSource = "";
  let audio = null;
  let audioStarting = false;
  let audioStats = { fill: 0, time: 0, received: 0, underruns: 0, dropped: 0 };
  let samplesPosted = 0;
  let status = null;
  let lastStatusAt = 0;
  let lastTitleAt = 0;
  let framesRun = 0;
  let firstFrameMs = null;
  let pixelsView = null;
  // The files being read and inserted (kivrel.settled() waits for them).
  let work = Promise.resolve();

  function track(promise) {
    work = Promise.allSettled([work, promise]);
    return promise;
  }

  // ---------------------------------------------------------------- messages

  function message(text, kind = "error") {
    const box = document.createElement("div");
    box.className = kind;
    const span = document.createElement("span");
    span.textContent = text;
    const close = document.createElement("button");
    close.type = "button";
    close.textContent = "×";
    close.setAttribute("aria-label", "閉じる");
    close.addEventListener("click", () => box.remove());
    box.append(span, close);
    $("messages").append(box);
    while ($("messages").children.length > 4) $("messages").firstChild.remove();
    setTimeout(() => box.remove(), kind === "error" ? 15000 : 5000);
  }

  // ---------------------------------------------------------------- strings

  function withString(text, call) {
    const size = M.lengthBytesUTF8(text) + 1;
    const pointer = M._malloc(size);
    M.stringToUTF8(text, pointer, size);
    try {
      return call(pointer);
    } finally {
      M._free(pointer);
    }
  }

  // ---------------------------------------------------------------- storage

  // Everything under /kivrel is kept in IndexedDB: after a write to a file
  // there (a disk sector, the settings) the folder is synced within a second.
  let syncTimer = 0;
  let syncing = null;
  let syncAgain = false;

  let unsynced = false; // written since the last sync began

  function syncStorage() {
    if (syncing) {
      syncAgain = true;
      return syncing;
    }
    clearTimeout(syncTimer);
    syncTimer = 0;
    unsynced = false;
    syncing = new Promise((resolve) => {
      M.FS.syncfs(false, (error) => {
        if (error) message("ブラウザの保存領域に書き込めません。");
        resolve();
      });
    }).then(() => {
      syncing = null;
      if (syncAgain) {
        syncAgain = false;
        return syncStorage();
      }
    });
    return syncing;
  }

  function scheduleSync() {
    unsynced = true;
    if (!syncTimer) syncTimer = setTimeout(syncStorage, 1000);
  }

  function watchWrites() {
    const FS = M.FS;
    const write = FS.write;
    FS.write = function (stream, ...rest) {
      const written = write.call(this, stream, ...rest);
      if (stream && stream.path && stream.path.startsWith(USER_DIR + "/")) scheduleSync();
      return written;
    };
  }

  function storedDisks() {
    return M.FS.readdir(DISK_DIR)
      .filter((name) => name !== "." && name !== "..")
      .filter((name) => M.FS.isFile(M.FS.stat(DISK_DIR + "/" + name).mode))
      .sort();
  }

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // Where a file the user opened is kept: a stored disk of that name and
  // the same bytes is used again, else the name is made unique.
  function storedPathFor(fileName, bytes) {
    let name = fileName.replace(/[\u0000-\u001f/\\]/g, "_").trim() || "disk.1dd";
    const dot = name.lastIndexOf(".");
    let stem = dot > 0 ? name.slice(0, dot) : name;
    const extension = dot > 0 ? name.slice(dot) : "";
    if (stem.length > 60) stem = stem.slice(0, 60);
    name = stem + extension;
    for (let n = 2; ; n++) {
      const path = DISK_DIR + "/" + name;
      const found = M.FS.analyzePath(path);
      if (!found.exists) return { path, existing: false };
      if (sameBytes(M.FS.readFile(path), bytes)) return { path, existing: true };
      name = `${stem} (${n})${extension}`;
    }
  }

  function download(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // ---------------------------------------------------------------- status

  function readStatus() {
    status = JSON.parse(M.UTF8ToString(M._kv_status()));
    return status;
  }

  function fileNameOf(path) {
    return path.slice(path.lastIndexOf("/") + 1);
  }

  function showStatus() {
    const s = readStatus();
    if (document.title !== s.title) document.title = s.title;
    $("title").textContent = s.title;
    document.querySelectorAll(".drive").forEach((panel) => {
      const d = s.drives[Number(panel.dataset.drive)];
      const inserted = d.format !== 0;
      panel.querySelector(".disk-title").textContent = inserted
        ? `${d.title}${d.archive ? " (ZIP)" : ""} — ${fileNameOf(d.path)}`
        : "(なし)";
      panel.querySelector(".lamp").classList.toggle("on", !!d.lamp);
      const protect = panel.querySelector('[data-action="protect"]');
      protect.setAttribute("aria-pressed", d.protect ? "true" : "false");
      for (const action of ["eject", "protect", "download"])
        panel.querySelector(`[data-action="${action}"]`).disabled = !inserted;
    });
    $("caps-lamp").classList.toggle("on", !!s.caps);
    $("kana-lamp").classList.toggle("on", !!s.kana);
    const speed = $("cpu-speed");
    if (document.activeElement !== speed) speed.value = String(s.cpuSpeed);
    document.querySelectorAll("[data-option]").forEach((control) => {
      if (document.activeElement === control) return;
      const value = s[control.dataset.option];
      if (value === undefined) return;
      if (control.type === "checkbox") control.checked = !!value;
      else control.value = String(value);
    });
    document.querySelector('[data-rom="system"] .rom-state').textContent = s.builtinRom
      ? "内蔵ROM"
      : "smcrom.dat";
    document.querySelector('[data-rom="system"] [data-action="remove"]').disabled = !!s.builtinRom;
    document.querySelector('[data-rom="kanji"] .rom-state').textContent = s.kanjiRom
      ? "kanjirom.dat"
      : "なし";
    document.querySelector('[data-rom="kanji"] [data-action="remove"]').disabled = !s.kanjiRom;
    return s;
  }

  function showStoredDisks() {
    const list = $("stored-list");
    list.textContent = "";
    const inDrives = status ? status.drives.map((d) => d.path) : [];
    for (const name of storedDisks()) {
      const path = DISK_DIR + "/" + name;
      const item = document.createElement("li");
      const label = document.createElement("span");
      label.className = "name";
      label.textContent = name;
      const size = document.createElement("span");
      size.className = "size";
      size.textContent = `${Math.ceil(M.FS.stat(path).size / 1024)} KB`;
      item.append(label, size);
      const button = (text, action) => {
        const b = document.createElement("button");
        b.type = "button";
        b.textContent = text;
        b.addEventListener("click", (event) => {
          event.currentTarget.blur();
          action();
        });
        item.append(b);
        return b;
      };
      button("A: に入れる", () => insertStored(0, path));
      button("B: に入れる", () => insertStored(1, path));
      button("ダウンロード", () => download(M.FS.readFile(path), name));
      button("削除", () => removeStored(path)).disabled = inDrives.includes(path);
      list.append(item);
    }
    if (!list.children.length) {
      const item = document.createElement("li");
      item.textContent = "(なし)";
      list.append(item);
    }
  }

  function refresh() {
    showStatus();
    showStoredDisks();
  }

  // ---------------------------------------------------------------- picture

  // Sharp pixels: an integer number of device pixels per surface pixel,
  // the largest that fits; a screen too small for one gets the picture
  // scaled down to its width.
  function fitCanvas() {
    const screen = $("screen");
    const ratio = window.devicePixelRatio || 1;
    const full = document.fullscreenElement === screen;
    const width = full ? window.innerWidth : screen.clientWidth || window.innerWidth;
    const top = full ? 0 : Math.max(0, screen.getBoundingClientRect().top + window.scrollY);
    const height = full ? window.innerHeight : Math.max(200, window.innerHeight - top - 8);
    const scale = Math.floor(Math.min((width * ratio) / canvas.width, (height * ratio) / canvas.height));
    let cssWidth, cssHeight;
    if (scale >= 1) {
      cssWidth = (canvas.width * scale) / ratio;
      cssHeight = (canvas.height * scale) / ratio;
    } else {
      cssWidth = Math.min(width, (height * canvas.width) / canvas.height);
      cssHeight = (cssWidth * canvas.height) / canvas.width;
    }
    canvas.style.width = `${cssWidth}px`;
    canvas.style.height = `${cssHeight}px`;
  }

  function draw() {
    const width = M._kv_width();
    const height = M._kv_height();
    if (!width || !height) return;
    let whole = false;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      fitCanvas();
      whole = true;
    }
    const pointer = M._kv_pixels();
    if (
      !pixelsView ||
      pixelsView.data.buffer !== M.HEAPU8.buffer ||
      pixelsView.pointer !== pointer ||
      pixelsView.width !== width ||
      pixelsView.height !== height
    ) {
      const data = new Uint8ClampedArray(M.HEAPU8.buffer, pointer, width * height * 4);
      pixelsView = { image: new ImageData(data, width, height), data, pointer, width, height };
      whole = true;
    }
    const changes = M._kv_take_changes();
    if (whole) {
      context.putImageData(pixelsView.image, 0, 0);
    } else if (changes) {
      const r = M.HEAP32.subarray(changes >> 2, (changes >> 2) + 4);
      context.putImageData(pixelsView.image, 0, 0, r[0], r[1], r[2] - r[0], r[3] - r[1]);
    } else {
      return;
    }
    if (firstFrameMs === null) {
      firstFrameMs = performance.now();
      $("loading").hidden = true;
    }
  }

  // ---------------------------------------------------------------- gamepads

  function axis(value) {
    if (Math.abs(value) < 0.15) return 128;
    return Math.max(0, Math.min(255, Math.round((value + 1) * 127.5)));
  }

  function readGamepads() {
    const pads = navigator.getGamepads ? [...navigator.getGamepads()].filter((p) => p && p.connected) : [];
    for (let j = 0; j < 2; j++) {
      const pad = pads[j];
      if (!pad) {
        M._kv_gamepad(j, 0, 128, 128, 0, 0);
        continue;
      }
      let x = axis(pad.axes[0] || 0);
      let y = axis(pad.axes[1] || 0);
      let buttons = 0;
      pad.buttons.forEach((button, i) => {
        if (button.pressed && i < 32) buttons |= 1 << i;
      });
      // The standard layout's cross keys (buttons 12-15) steer as the stick does.
      if (pad.mapping === "standard") {
        if (buttons & (1 << 12)) y = 0;
        if (buttons & (1 << 13)) y = 255;
        if (buttons & (1 << 14)) x = 0;
        if (buttons & (1 << 15)) x = 255;
      }
      M._kv_gamepad(j, 1, x, y, buttons >>> 0, pad.buttons.length);
    }
  }

  // ---------------------------------------------------------------- frames

  function runFrame() {
    readGamepads();
    const result = M._kv_run_frame();
    const count = M._kv_sample_count();
    if (count && audio) {
      const start = M._kv_samples() >> 2;
      const samples = M.HEAPF32.slice(start, start + count);
      audio.node.port.postMessage(samples, [samples.buffer]);
      samplesPosted += count;
    }
    framesRun++;
    return result;
  }

  function soundRunning() {
    return audio && audio.ctx.state === "running";
  }

  function followSound(stats) {
    audioStats = stats;
    const now = stats.time;
    if (stats.underruns > underrunsSeen) {
      underrunsSeen = stats.underruns;
      soundMark = Math.min(SOUND_MARK_HIGH, soundMark + 5 * 48);
      markLoweredAt = now;
    } else if (now - markLoweredAt > 10 && soundMark > SOUND_MARK_LOW) {
      soundMark = Math.max(SOUND_MARK_LOW, soundMark - 2 * 48);
      markLoweredAt = now;
    }
  }

  // The samples in the worklet's ring now: as it last told, less what it
  // has played since, plus what was posted after its report.
  function ringSamples() {
    const played = (audio.ctx.currentTime - audioStats.time) * 48000;
    return Math.max(0, audioStats.fill - played) + samplesPosted - audioStats.received;
  }

  function loop(timestamp) {
    loopHandle = requestAnimationFrame(loop);
    const noWait = status && status.cpuSpeed === 0;
    const source = noWait ? "none" : soundRunning() ? "sound" : "page";
    if (source !== clockSource) {
      clockSource = source;
      nextFrameAt = performance.now();
      // At NoWait the sound is held: frames run far faster than it plays.
      if (audio) {
        M._kv_sound_pause(source === "none" ? 1 : 0);
        if (source === "none") audio.node.port.postMessage("reset");
      }
    }
    if (source === "none") {
      // NoWait: as many frames as fit in most of a display frame.
      const end = performance.now() + 12;
      do runFrame();
      while (performance.now() < end);
    } else if (source === "sound") {
      // The sound's clock paces the frames: they keep its ring at the mark,
      // never drifting from what it plays.
      for (let n = 0; ringSamples() < soundMark && n < 8; n++) runFrame();
    } else {
      // The page's clock: a stall is not made up, frames start again from now.
      const now = performance.now();
      if (Math.abs(now - nextFrameAt) > 250) nextFrameAt = now;
      for (let n = 0; nextFrameAt <= now && n < 8; n++) nextFrameAt += runFrame() & 255;
    }
    draw();
    if (timestamp - lastStatusAt > 200) {
      lastStatusAt = timestamp;
      showStatus();
    }
    if (timestamp - lastTitleAt >= 1000) {
      const elapsed = lastTitleAt ? timestamp - lastTitleAt : 1000;
      lastTitleAt = timestamp;
      const text = M.UTF8ToString(M._kv_title_tick(Math.round(elapsed)));
      const title = status ? status.title : "";
      $("clock").textContent = text.startsWith(title) ? text.slice(title.length) : text;
    }
  }

  function resume() {
    if (running || !M) return;
    running = true;
    clockSource = "";
    if (audio) audio.ctx.resume();
    loopHandle = requestAnimationFrame(loop);
  }

  function pause() {
    if (!running) return;
    running = false;
    cancelAnimationFrame(loopHandle);
    M._kv_release_keys();
    if (audio) {
      M._kv_sound_pause(1);
      audio.ctx.suspend();
    }
    clockSource = "";
  }

  // ---------------------------------------------------------------- sound

  // Browsers let a page play sound only after the user did something on
  // it: the first click or key starts it.
  async function startSound() {
    if (audio || audioStarting || !M) return;
    audioStarting = true;
    try {
      const ctx = new AudioContext({ sampleRate: 48000, latencyHint: "interactive" });
      await ctx.audioWorklet.addModule("audio-worklet.js");
      const node = new AudioWorkletNode(ctx, "kivrel-samples", {
        numberOfInputs: 0,
        outputChannelCount: [1],
        processorOptions: { limit: 4800 },
      });
      node.port.onmessage = (event) => followSound(event.data);
      node.connect(ctx.destination);
      if (!M._kv_sound_start()) {
        // The machine's sound is off (the NoSound setting): nothing to play.
        ctx.close();
        $("sound-notice").hidden = true;
        return;
      }
      audio = { ctx, node };
      if (!running) {
        M._kv_sound_pause(1);
        await ctx.suspend();
      } else {
        await ctx.resume();
      }
      $("sound-notice").hidden = true;
    } catch (error) {
      message("音を出せません。");
      $("sound-notice").hidden = true;
    } finally {
      audioStarting = false;
    }
  }

  // ---------------------------------------------------------------- keys

  function takesText(target) {
    if (!target || !target.tagName) return false;
    if (target.id === "soft-keys") return false;
    if (target.tagName === "TEXTAREA" || target.tagName === "SELECT") return true;
    return target.tagName === "INPUT" && target.type !== "checkbox" && target.type !== "range";
  }

  function keyEvent(event, down) {
    if (!M || takesText(event.target)) return;
    const code = KIVREL_KEYS[event.code];
    // F11, F12 and the Command (Windows) key's shortcuts stay the browser's.
    if (code === undefined || event.code === "F11" || event.code === "F12") return;
    if (event.metaKey || event.code === "MetaLeft" || event.code === "MetaRight") return;
    event.preventDefault();
    if (down) startSound();
    // Keys typed while the frames are held (paused=1) reach the next frame.
    if (document.hidden || event.repeat) return; // the machine's keyboard repeats by itself
    M._kv_key(code, down ? 1 : 0);
    if (!down) return;
    switch (KIVREL_LOCK_KEYS[event.code]) {
      case "caps": M._kv_toggle_caps(); break;
      case "kana": M._kv_toggle_kana(); break;
      case "num": M._kv_toggle_num_lock(); break;
    }
  }

  window.addEventListener("keydown", (event) => keyEvent(event, true));
  window.addEventListener("keyup", (event) => keyEvent(event, false));
  window.addEventListener("blur", () => M && M._kv_release_keys());
  document.addEventListener("pointerdown", () => startSound());
  document.addEventListener("touchstart", () => startSound(), { passive: true });

  // The phone's own keyboard: what it types is pasted; Enter and Back
  // space are pressed as keys.
  function setUpSoftKeyboard() {
    const input = $("soft-keys");
    $("soft-keyboard").addEventListener("click", () => input.focus());
    input.addEventListener("input", () => {
      if (input.value) withString(input.value, (p) => M._kv_paste(p));
      input.value = "";
    });
  }

  // ---------------------------------------------------------------- files

  async function readFile(file) {
    return new Uint8Array(await file.arrayBuffer());
  }

  async function openFile(drive, file) {
    if (file.size > MAX_FILE) {
      message(`${file.name}: ファイルが大きすぎます (4 MB まで)。`);
      return false;
    }
    if (/\.sm7$/i.test(file.name)) return loadState(file);
    if (/\.lzh$/i.test(file.name)) {
      message(`${file.name}: LZH書庫はブラウザでは開けません。ZIP書庫か、取り出したディスクイメージを使ってください。`);
      return false;
    }
    const bytes = await readFile(file);
    const { path, existing } = storedPathFor(file.name, bytes);
    if (!existing) M.FS.writeFile(path, bytes);
    const result = withString(path, (p) => M._kv_insert(drive, p));
    if (result !== 0) {
      // Nothing of the refused file stays: it never reaches the storage.
      if (!existing) M.FS.unlink(path);
      message(`${file.name}: ${result === 2 ? "ファイルが大きすぎます (4 MB まで)。" : BAD_FILE}`);
      refresh();
      return false;
    }
    refresh();
    await syncStorage();
    return true;
  }

  function insertStored(drive, path) {
    const result = withString(path, (p) => M._kv_insert(drive, p));
    if (result !== 0) message(`${fileNameOf(path)}: ${BAD_FILE}`);
    refresh();
    syncStorage();
  }

  function removeStored(path) {
    if (status && status.drives.some((d) => d.path === path)) {
      message("ドライブに入っているディスクは削除できません。");
      return;
    }
    if (!confirm(`${fileNameOf(path)} をこのブラウザから削除しますか？`)) return;
    M.FS.unlink(path);
    refresh();
    syncStorage();
  }

  function snapshotName() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, "0");
    return `kivrel-${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-` +
      `${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}.sm7`;
  }

  // The state as the desktop program writes it, offered as a download.
  function saveState() {
    const path = "/tmp/kivrel-state.sm7";
    if (!withString(path, (p) => M._kv_save_snapshot(p))) {
      message("ディスクのアクセス中は状態を保存できません。もう一度試してください。");
      return null;
    }
    const bytes = M.FS.readFile(path);
    M.FS.unlink(path);
    syncStorage();
    download(bytes, snapshotName());
    return bytes;
  }

  async function loadState(file) {
    if (file.size > MAX_FILE) {
      message(`${file.name}: ファイルが大きすぎます (4 MB まで)。`);
      return false;
    }
    const path = "/tmp/kivrel-load.sm7";
    M.FS.writeFile(path, await readFile(file));
    const loaded = withString(path, (p) => M._kv_load_snapshot(p));
    M.FS.unlink(path);
    refresh();
    syncStorage();
    return !!loaded;
  }

  async function loadRom(kind, file) {
    const size = kind === "system" ? SYSTEM_ROM_SIZE : KANJI_ROM_SIZE;
    const label = kind === "system" ? "システムROM" : "漢字ROM";
    if (file.size !== size) {
      message(`${file.name}: ${label}の大きさではありません (${size.toLocaleString()} バイトのファイルを選んでください)。`);
      return false;
    }
    const name = kind === "system" ? "smcrom.dat" : "kanjirom.dat";
    M.FS.writeFile(`${USER_DIR}/${name}`, await readFile(file));
    M._kv_restart();
    refresh();
    await syncStorage();
    message(`${label}を読み込み、起動し直しました。`, "info");
    return true;
  }

  function removeRom(kind) {
    const name = kind === "system" ? "smcrom.dat" : "kanjirom.dat";
    const path = `${USER_DIR}/${name}`;
    if (!M.FS.analyzePath(path).exists) return;
    M.FS.unlink(path);
    M._kv_restart();
    refresh();
    syncStorage();
  }

  // One file picker for every purpose: what it is for is set before it opens.
  function pick(input, onFile) {
    input.onchange = () => {
      const file = input.files[0];
      input.value = "";
      if (file) onFile(file);
    };
    input.click();
  }

  // Drops: on drive B's panel or its lamp on the picture into drive B,
  // anywhere else into drive A; a snapshot is loaded.
  function dropTarget(event) {
    const panel = event.target.closest && event.target.closest(".drive");
    if (panel) return Number(panel.dataset.drive);
    if (event.target === canvas) {
      const rect = canvas.getBoundingClientRect();
      const x = Math.floor(((event.clientX - rect.left) * canvas.width) / rect.width);
      const y = Math.floor(((event.clientY - rect.top) * canvas.height) / rect.height);
      return M._kv_indicator_at(x, y) === 1 ? 1 : 0;
    }
    return 0;
  }

  function setUpDrops() {
    let highlighted = null;
    const highlight = (element) => {
      if (highlighted === element) return;
      if (highlighted) highlighted.classList.remove("drop-target");
      highlighted = element;
      if (element) element.classList.add("drop-target");
    };
    document.addEventListener("dragover", (event) => {
      if (!event.dataTransfer || ![...event.dataTransfer.types].includes("Files")) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = "copy";
      const panel = event.target.closest && event.target.closest(".drive");
      highlight(panel || canvas);
    });
    document.addEventListener("dragleave", (event) => {
      if (!event.relatedTarget) highlight(null);
    });
    document.addEventListener("drop", (event) => {
      highlight(null);
      if (!event.dataTransfer || !event.dataTransfer.files.length || !M) return;
      event.preventDefault();
      track(openFile(dropTarget(event), event.dataTransfer.files[0]));
    });
  }

  // ---------------------------------------------------------------- controls

  function setUpControls() {
    const blurAfter = (element, handler) =>
      element.addEventListener("click", (event) => {
        event.currentTarget.blur();
        handler(event);
      });
    document.querySelectorAll(".drive").forEach((panel) => {
      const drive = Number(panel.dataset.drive);
      panel.querySelectorAll("button").forEach((button) =>
        blurAfter(button, () => {
          switch (button.dataset.action) {
            case "open": pick($("disk-file"), (file) => track(openFile(drive, file))); break;
            case "eject": M._kv_eject(drive); refresh(); syncStorage(); break;
            case "protect": M._kv_toggle_protect(drive); refresh(); break;
            case "download": {
              const d = status.drives[drive];
              if (d.path) download(M.FS.readFile(d.path), fileNameOf(d.path));
              break;
            }
          }
        }));
    });
    blurAfter($("reset"), () => M._kv_reset());
    blurAfter($("nmi"), () => M._kv_nmi());
    blurAfter($("save-state"), () => saveState());
    blurAfter($("load-state"), () => pick($("state-file"), (file) => track(loadState(file))));
    blurAfter($("paste"), async () => {
      try {
        const text = await navigator.clipboard.readText();
        if (text) withString(text, (p) => M._kv_paste(p));
      } catch (error) {
        message("クリップボードを読めません。");
      }
    });
    blurAfter($("full-screen"), () => {
      if (document.fullscreenElement) document.exitFullscreen();
      else $("screen").requestFullscreen().catch(() => message("全画面にできません。"));
    });
    document.addEventListener("fullscreenchange", fitCanvas);
    window.addEventListener("resize", fitCanvas);
    $("cpu-speed").addEventListener("change", (event) => {
      withString("cpuSpeed", (p) => M._kv_set_option(p, Number(event.target.value)));
      event.target.blur();
      showStatus();
    });
    document.querySelectorAll("[data-option]").forEach((control) => {
      control.addEventListener("change", () => {
        const value = control.type === "checkbox" ? (control.checked ? 1 : 0) : Number(control.value);
        withString(control.dataset.option, (p) => M._kv_set_option(p, value));
        control.blur();
        showStatus();
      });
    });
    document.querySelectorAll(".rom").forEach((row) => {
      const kind = row.dataset.rom;
      row.querySelectorAll("button").forEach((button) =>
        blurAfter(button, () => {
          if (button.dataset.action === "choose")
            pick($("rom-file"), (file) => track(loadRom(kind, file)));
          else removeRom(kind);
        }));
    });
    $("stored").addEventListener("toggle", showStoredDisks);
    canvas.addEventListener("click", (event) => {
      const rect = canvas.getBoundingClientRect();
      const x = Math.floor(((event.clientX - rect.left) * canvas.width) / rect.width);
      const y = Math.floor(((event.clientY - rect.top) * canvas.height) / rect.height);
      // The lamps on the picture work as on the desktop: a drive's opens a
      // disk, CAPS and KANA turn their lock.
      switch (M._kv_indicator_at(x, y)) {
        case 0: pick($("disk-file"), (file) => track(openFile(0, file))); break;
        case 1: pick($("disk-file"), (file) => track(openFile(1, file))); break;
        case 2: M._kv_toggle_caps(); break;
        case 3: M._kv_toggle_kana(); break;
      }
    });
    document.addEventListener("visibilitychange", () => {
      if (document.hidden) {
        pause();
        M._kv_save_settings();
        syncStorage();
      } else if (!params.has("paused")) {
        resume();
      }
    });
    window.addEventListener("pagehide", () => {
      M._kv_save_settings();
      syncStorage();
    });
  }

  // ---------------------------------------------------------------- start

  const started = createKivrel({
    kivrelMessage: (text) => message(text),
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  }).then(async (module) => {
    M = module;
    performance.mark("kivrel-module");
    M.FS.mkdir(USER_DIR);
    M.FS.mount(M.IDBFS, {}, USER_DIR);
    await new Promise((resolve) =>
      M.FS.syncfs(true, (error) => {
        if (error) message("ブラウザの保存領域を読めません。ディスクの変更は保存されません。");
        resolve();
      }));
    performance.mark("kivrel-storage");
    watchWrites();
    const seed = params.get("seed");
    M._kv_start(seed !== null ? 1 : 0, seed !== null ? Number(seed) >>> 0 : 0);
    performance.mark("kivrel-machine");
    setUpControls();
    setUpDrops();
    setUpSoftKeyboard();
    fitCanvas();
    if (!params.has("paused") && !document.hidden) {
      // The first frame at once, not at the next display frame.
      runFrame();
      draw();
      resume();
    }
    refresh();
    $("sound-notice").hidden = false;
    // A first start copied the demonstration disk and wrote the settings.
    await syncStorage();
  }).catch((error) => {
    $("loading").textContent = "起動できません: " + error;
    throw error;
  });

  // For tests and measurements (and the curious): the page's own verbs.
  window.kivrel = {
    ready: started,
    pause,
    resume,
    runFrames(count) {
      for (let i = 0; i < count; i++) runFrame();
      draw();
      showStatus();
    },
    // NoWait frames back to back, as fast as the machine runs here.
    benchmark(frames) {
      const was = readStatus().cpuSpeed;
      withString("cpuSpeed", (p) => M._kv_set_option(p, 0));
      const start = performance.now();
      for (let i = 0; i < frames; i++) M._kv_run_frame();
      const seconds = (performance.now() - start) / 1000;
      withString("cpuSpeed", (p) => M._kv_set_option(p, was));
      draw();
      return { frames, seconds, fps: frames / seconds };
    },
    status: () => readStatus(),
    paste: (text) => withString(text, (p) => M._kv_paste(p)),
    storedDisks: () => storedDisks(),
    readStored: (name) => M.FS.readFile(DISK_DIR + "/" + name),
    sync: () => syncStorage(),
    settled: () => work.then(() => syncing),
    // Written to the user's folder and not yet in the browser's storage.
    unsynced: () => unsynced || !!syncing,
    saveState,
    soundStats: () => ({ ...audioStats, running: !!soundRunning(), markMs: soundMark / 48,
      baseLatency: audio ? audio.ctx.baseLatency : 0,
      outputLatency: audio ? audio.ctx.outputLatency || 0 : 0 }),
    firstFrameMs: () => firstFrameMs,
    framesRun: () => framesRun,
  };
})();
