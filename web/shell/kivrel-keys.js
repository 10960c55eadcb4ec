// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard as the machine takes it: KeyboardEvent.code, which names a
// key by its place on the keyboard, to the machine key codes
// (src/host/host_key_codes.h): set-1 scan codes, 0x80 added for extended
// keys, at the places of a Japanese keyboard. A code names the key by its
// legend on a US keyboard, so the keys whose Japanese legend differs take
// the code of their Japanese name, as the desktop program's X11 path does:
// the key right of 0 ("Equal") is ^, the one right of P ("BracketLeft") is @,
// and so on.
"use strict";

const KIVREL_KEYS = (() => {
  const keys = {
    Escape: 0x01, Minus: 0x0c, Equal: 0x90, Backspace: 0x0e, Tab: 0x0f,
    BracketLeft: 0x91, BracketRight: 0x1a, Enter: 0x1c, ControlLeft: 0x1d,
    Semicolon: 0x27, Quote: 0x92, Backquote: 0x94, ShiftLeft: 0x2a, Backslash: 0x1b,
    Comma: 0x33, Period: 0x34, Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37,
    AltLeft: 0x38, Space: 0x39, CapsLock: 0x3a, NumLock: 0x45, ScrollLock: 0x46,
    Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4a,
    Numpad4: 0x4b, Numpad5: 0x4c, Numpad6: 0x4d, NumpadAdd: 0x4e,
    Numpad1: 0x4f, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53,
    IntlBackslash: 0x56, F11: 0x57, F12: 0x58,
    // Katakana/hiragana (and the Katakana, Hiragana and Mac kana keys), henkan,
    // muhenkan, the yen key and the ro key (\ _), hankaku/zenkaku.
    KanaMode: 0x70, Lang1: 0x70, Lang3: 0x70, Lang4: 0x70,
    Convert: 0x79, NonConvert: 0x7b, IntlYen: 0x7d, IntlRo: 0x2b, Lang5: 0x94,
    // The Mac eisu key stands where the CAPS key of a Japanese PC keyboard is.
    Lang2: 0x3a,
    NumpadEqual: 0x8d, NumpadEnter: 0x9c, ControlRight: 0x9d, NumpadComma: 0xb3,
    NumpadDivide: 0xb5, PrintScreen: 0xb7, AltRight: 0xb8, Pause: 0xc5,
    Home: 0xc7, ArrowUp: 0xc8, PageUp: 0xc9, ArrowLeft: 0xcb, ArrowRight: 0xcd,
    End: 0xcf, ArrowDown: 0xd0, PageDown: 0xd1, Insert: 0xd2, Delete: 0xd3,
    MetaLeft: 0xdb, MetaRight: 0xdc, ContextMenu: 0xdd,
  };
  const rows = [
    ["1234567890", 0x02],
    ["QWERTYUIOP", 0x10],
    ["ASDFGHJKL", 0x1e],
    ["ZXCVBNM", 0x2c],
  ];
  for (const [letters, first] of rows) {
    [...letters].forEach((c, i) => {
      keys[(c >= "0" && c <= "9" ? "Digit" : "Key") + c] = first + i;
    });
  }
  for (let n = 1; n <= 10; n++) keys["F" + n] = 0x3a + n;
  return Object.freeze(keys);
})();

// The host's lock keys cannot be read, so each press turns the machine's
// lock round, as on the desktop: Caps Lock (and eisu) the CAPS lock, Scroll
// Lock and the kana keys the KANA lock, Num Lock the keypad's.
const KIVREL_LOCK_KEYS = Object.freeze({
  CapsLock: "caps", Lang2: "caps",
  ScrollLock: "kana", KanaMode: "kana", Lang1: "kana", Lang3: "kana",
  NumLock: "num",
});

if (typeof module !== "undefined") module.exports = { KIVREL_KEYS, KIVREL_LOCK_KEYS };
