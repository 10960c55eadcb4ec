// SPDX-License-Identifier: GPL-3.0-or-later
// Plays the machine's samples: the page renders each frame's samples on the
// main thread and posts them here; this processor keeps them in a ring and
// hands them to the output 128 at a time. When the ring runs dry it plays
// silence and counts an underrun; when more than the ring's limit waits
// (the page caught up after a stall) the oldest samples are dropped, so
// that the delay never grows past it.
//
// Every few quanta it tells the page how full the ring is, at which time
// of the sound's clock, and how many samples it has received in all: the
// page runs its frames to keep the ring at its mark (kivrel-page.js).
"use strict";

class KivrelSamples extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const limit = (options.processorOptions && options.processorOptions.limit) || 4800;
    this.ring = new Float32Array(16384);
    this.limit = Math.min(limit, this.ring.length - 1);
    this.read = 0;
    this.write = 0;
    this.underruns = 0;
    this.dropped = 0;
    this.received = 0;
    this.playing = false; // false until the first samples came
    this.quanta = 0;
    this.port.onmessage = (event) => this.take(event.data);
  }

  fill() {
    return (this.write - this.read + this.ring.length) % this.ring.length;
  }

  take(samples) {
    if (samples === "reset") {
      this.read = this.write = 0;
      this.playing = false;
      return;
    }
    const ring = this.ring;
    this.received += samples.length;
    for (let i = 0; i < samples.length; i++) {
      ring[this.write] = samples[i];
      this.write = (this.write + 1) % ring.length;
    }
    const excess = this.fill() - this.limit;
    if (excess > 0) {
      this.read = (this.read + excess) % ring.length;
      this.dropped += excess;
    }
    this.playing = true;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const available = this.fill();
    const n = Math.min(out.length, available);
    for (let i = 0; i < n; i++) {
      out[i] = this.ring[this.read];
      this.read = (this.read + 1) % this.ring.length;
    }
    let dry = false;
    if (n < out.length) {
      out.fill(0, n);
      if (this.playing) {
        this.underruns++;
        dry = true;
      }
    }
    for (let c = 1; c < outputs[0].length; c++) outputs[0][c].set(out);
    if (++this.quanta % 4 === 0 || dry)
      this.port.postMessage({
        fill: this.fill(), time: currentTime, received: this.received,
        underruns: this.underruns, dropped: this.dropped,
      });
    return true;
  }
}

registerProcessor("kivrel-samples", KivrelSamples);
