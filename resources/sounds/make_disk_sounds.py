#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Synthesises the disk drive sound effects shipped with Kivrel.

FDD_SEEK.WAV  a head seek: a run of stepper clicks and the settling thump
              of the head, played once per seek.
FDD_RW.WAV    reading or writing: the whir of the spinning disk with the
              soft ticks of the head passing sectors; one revolution
              (200 ms at 300 rpm) that loops without a seam.

Both are PCM, mono, 16-bit, 22050 samples per second. The noise comes
from a fixed linear congruential generator, so running this script again
gives the same files byte for byte.

Usage: make_disk_sounds.py [OUTPUT_DIR]   (default: this script's folder)
"""
import math
import os
import struct
import sys
import wave

RATE = 22050


class Noise:
    """A fixed pseudo-random source: uniform values in [-1, 1)."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return (self.state >> 8) / float(1 << 23) - 1.0


def damped(frequency, decay_seconds, length, start_phase=0.0):
    """A sine ringing down with the given time constant."""
    return [math.exp(-i / (decay_seconds * RATE)) *
            math.sin(start_phase + 2.0 * math.pi * frequency * i / RATE)
            for i in range(length)]


def add(target, source, offset, gain):
    for i, v in enumerate(source):
        j = offset + i
        if 0 <= j < len(target):
            target[j] += gain * v


def click(noise, length):
    """One stepper step: a noise transient and two metal resonances."""
    burst = [noise.next() * math.exp(-i / (0.0004 * RATE)) for i in range(length)]
    ring1 = damped(2300.0, 0.0018, length)
    ring2 = damped(3700.0, 0.0011, length, 0.7)
    return [0.55 * b + 0.35 * r1 + 0.2 * r2 for b, r1, r2 in zip(burst, ring1, ring2)]


def seek_sound():
    noise = Noise(0x5EEC)
    total = int(0.17 * RATE)
    out = [0.0] * total
    step_samples = int(0.006 * RATE)          # 6 ms per track step
    for step in range(8):
        add(out, click(noise, int(0.012 * RATE)), 10 + step * step_samples,
            0.9 - 0.04 * step)
    settle = 10 + 8 * step_samples + int(0.004 * RATE)
    thump = damped(170.0, 0.018, int(0.09 * RATE))
    body = damped(610.0, 0.006, int(0.05 * RATE), 0.4)
    add(out, thump, settle, 0.55)
    add(out, body, settle, 0.25)
    # Fade the last 10 ms so the sound ends in silence.
    fade = int(0.010 * RATE)
    for i in range(fade):
        out[total - fade + i] *= 1.0 - (i + 1) / fade
    return normalise(out, 0.5)


def circular_lowpass(samples, coefficient):
    """One-pole low-pass run twice around the loop, so its end meets its start."""
    y = 0.0
    for v in samples:
        y += coefficient * (v - y)
    out = []
    for v in samples:
        y += coefficient * (v - y)
        out.append(y)
    return out


def read_write_sound():
    noise = Noise(0xD15C)
    total = int(0.2 * RATE)                   # one revolution at 300 rpm
    whir = circular_lowpass([noise.next() for _ in range(total)], 0.08)
    hum_cycles = 18                           # whole cycles per loop: no seam
    hum = [math.sin(2.0 * math.pi * hum_cycles * i / total) for i in range(total)]
    out = [1.6 * w + 0.12 * h for w, h in zip(whir, hum)]
    tick_length = int(0.004 * RATE)
    ticks = 16
    for k in range(ticks):
        offset = round(k * total / ticks)
        tick = [noise.next() * math.exp(-i / (0.0006 * RATE)) +
                0.5 * math.exp(-i / (0.0012 * RATE)) * math.sin(2 * math.pi * 1400.0 * i / RATE)
                for i in range(tick_length)]
        for i, v in enumerate(tick):
            out[(offset + i) % total] += 0.35 * v
    return normalise(out, 0.22)


def normalise(samples, peak):
    largest = max(abs(v) for v in samples) or 1.0
    return [v * peak / largest for v in samples]


def write_wav(path, samples):
    frames = b"".join(struct.pack("<h", max(-32768, min(32767, round(v * 32767))))
                      for v in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write_wav(os.path.join(folder, "FDD_SEEK.WAV"), seek_sound())
    write_wav(os.path.join(folder, "FDD_RW.WAV"), read_write_sound())


if __name__ == "__main__":
    main()
