// SPDX-License-Identifier: GPL-3.0-or-later
// The C functions the page's script calls (Module._kv_...). Strings come in
// as UTF-8 and go out as pointers to UTF-8 the app keeps until the next call.
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
// The native build compiles the page's C++ too (its warnings and layers are
// checked with the rest); there nothing exports the functions to a script.
#define EMSCRIPTEN_KEEPALIVE
#endif

#include <array>
#include <cstdint>
#include <memory>

#include "web_app.h"

namespace {

std::unique_ptr<kivrel::web::WebApp> app;
std::array<int32_t, 4> changedRect{};

} // namespace

extern "C" {

// Makes the machine once the script has mounted the user's folder. A
// nonzero hasSeed fixes the clock at seed seconds (repeatable runs).
EMSCRIPTEN_KEEPALIVE int kv_start(int hasSeed, uint32_t seed) {
    if (app) return 1;
    app = std::make_unique<kivrel::web::WebApp>(hasSeed ? &seed : nullptr);
    app->start();
    return 1;
}

EMSCRIPTEN_KEEPALIVE void kv_restart() {
    app->restartMachine();
}

EMSCRIPTEN_KEEPALIVE int kv_run_frame() {
    return app->runFrame();
}

EMSCRIPTEN_KEEPALIVE const float* kv_samples() {
    return app->samples();
}

EMSCRIPTEN_KEEPALIVE int kv_sample_count() {
    return app->sampleCount();
}

EMSCRIPTEN_KEEPALIVE int kv_sound_start() {
    return app->startSound() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void kv_sound_pause(int paused) {
    app->pauseSound(paused != 0);
}

// ---- the surface ----

EMSCRIPTEN_KEEPALIVE const uint8_t* kv_pixels() {
    return app->canvas().pixels();
}

EMSCRIPTEN_KEEPALIVE int kv_width() {
    return app->canvas().width();
}

EMSCRIPTEN_KEEPALIVE int kv_height() {
    return app->canvas().height();
}

// The changed rectangle as left, top, right, bottom; null when nothing changed.
EMSCRIPTEN_KEEPALIVE const int32_t* kv_take_changes() {
    return app->canvas().takeChanges(app->session().display().view(), changedRect)
               ? changedRect.data()
               : nullptr;
}

EMSCRIPTEN_KEEPALIVE int kv_indicator_at(int x, int y) {
    return app->indicatorAt(x, y);
}

// ---- input ----

EMSCRIPTEN_KEEPALIVE void kv_key(int key, int down) {
    app->keyboard().push(static_cast<uint8_t>(key), down != 0);
}

EMSCRIPTEN_KEEPALIVE void kv_release_keys() {
    app->keyboard().clear();
    app->machine().releaseKeys();
}

EMSCRIPTEN_KEEPALIVE void kv_toggle_caps() {
    app->machine().toggleCapsLock();
}

EMSCRIPTEN_KEEPALIVE void kv_toggle_kana() {
    app->machine().toggleKanaLock();
}

EMSCRIPTEN_KEEPALIVE void kv_toggle_num_lock() {
    app->machine().setNumLock(!app->machine().numLock());
}

EMSCRIPTEN_KEEPALIVE void kv_gamepad(int pad, int present, int x, int y, uint32_t buttons,
                                     int buttonCount) {
    kivrel::JoystickInput& input = app->gamepads().pads[static_cast<size_t>(pad & 1)];
    input.present = present != 0;
    input.poll = kivrel::JoystickPoll::Ok;
    input.reading.x = static_cast<uint8_t>(x);
    input.reading.y = static_cast<uint8_t>(y);
    input.reading.buttons = buttons;
    input.buttonCount = buttonCount;
}

EMSCRIPTEN_KEEPALIVE void kv_paste(const char* text) {
    app->machine().paste(text);
}

// ---- disks, snapshots, settings ----

EMSCRIPTEN_KEEPALIVE int kv_insert(int drive, const char* path) {
    return static_cast<int>(app->insertDisk(drive, path));
}

EMSCRIPTEN_KEEPALIVE void kv_eject(int drive) {
    app->ejectDisk(drive);
}

EMSCRIPTEN_KEEPALIVE void kv_toggle_protect(int drive) {
    app->session().disks().toggleProtect(drive);
}

EMSCRIPTEN_KEEPALIVE int kv_save_snapshot(const char* path) {
    return app->saveSnapshot(path) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int kv_load_snapshot(const char* path) {
    return app->loadSnapshot(path) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void kv_set_option(const char* name, int value) {
    app->setOption(name, value);
}

EMSCRIPTEN_KEEPALIVE int kv_save_settings() {
    return app->saveSettings() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void kv_reset() {
    app->machine().reset();
}

EMSCRIPTEN_KEEPALIVE void kv_nmi() {
    app->machine().nmi();
}

EMSCRIPTEN_KEEPALIVE const char* kv_status() {
    return app->status().c_str();
}

EMSCRIPTEN_KEEPALIVE const char* kv_title_tick(uint32_t milliseconds) {
    return app->titleTick(milliseconds).c_str();
}

} // extern "C"
