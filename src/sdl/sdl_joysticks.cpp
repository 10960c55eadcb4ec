// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdl/sdl_joysticks.h"

#include <SDL.h>

#include <algorithm>

namespace kivrel {

namespace {

// The buttons of a game controller, in the order the settings count them:
// the face buttons first, so that the default triggers (buttons 0 and 1)
// are A and B. The directional pad is the stick, not buttons.
struct ControllerButton {
    SDL_GameControllerButton button;
    const char* name;
};
constexpr ControllerButton kControllerButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, "A"},
    {SDL_CONTROLLER_BUTTON_B, "B"},
    {SDL_CONTROLLER_BUTTON_X, "X"},
    {SDL_CONTROLLER_BUTTON_Y, "Y"},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "LB"},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "RB"},
    {SDL_CONTROLLER_BUTTON_BACK, "Back"},
    {SDL_CONTROLLER_BUTTON_START, "Start"},
    {SDL_CONTROLLER_BUTTON_GUIDE, "Guide"},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, "LS"},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, "RS"},
    {SDL_CONTROLLER_BUTTON_MISC1, "Misc"},
    {SDL_CONTROLLER_BUTTON_PADDLE1, "P1"},
    {SDL_CONTROLLER_BUTTON_PADDLE2, "P2"},
    {SDL_CONTROLLER_BUTTON_PADDLE3, "P3"},
    {SDL_CONTROLLER_BUTTON_PADDLE4, "P4"},
    {SDL_CONTROLLER_BUTTON_TOUCHPAD, "Touchpad"},
};
struct ControllerTrigger {
    SDL_GameControllerAxis axis;
    const char* name;
};
constexpr ControllerTrigger kControllerTriggers[] = {
    {SDL_CONTROLLER_AXIS_TRIGGERLEFT, "LT"},
    {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, "RT"},
};
// A trigger counts as a pressed button from half its travel.
constexpr Sint16 kTriggerDown = 16384;

} // namespace

struct SdlJoysticks::Device {
    enum class Kind { ControllerButton, ControllerTrigger, JoystickButton };
    struct Button {
        Kind kind;
        int index; // SDL's button or axis number
        std::string name;
    };

    SDL_GameController* controller = nullptr; // null: a plain joystick
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;
    std::string name;
    std::vector<Button> buttons;
};

SdlJoysticks::SdlJoysticks() {
    // The program handles its own signals; SDL must not take them over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Read also while the program's window is not SDL's.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    started_ = true;
    // States are asked for once per frame: no events pile up meanwhile.
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);
    update();
}

SdlJoysticks::~SdlJoysticks() {
    if (!started_) return;
    for (int place = 0; place < kJoysticks; ++place)
        close(place);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

uint8_t SdlJoysticks::scaleAxis(int16_t value) {
    return static_cast<uint8_t>((value + 32768) >> 8);
}

void SdlJoysticks::update() {
    if (!started_) return;
    // Reads every device and looks for devices plugged in or pulled out.
    SDL_JoystickUpdate();
    // Nobody reads SDL's event queue (the sound device's announcements).
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    for (int place = 0; place < kJoysticks; ++place)
        if (places_[place] && !SDL_JoystickGetAttached(places_[place]->joystick)) close(place);

    const int devices = SDL_NumJoysticks();
    for (int index = 0; index < devices; ++index) {
        const auto free = std::find(places_.begin(), places_.end(), nullptr);
        if (free == places_.end()) break;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        if (id < 0) continue;
        const bool held = std::any_of(places_.begin(), places_.end(),
                                      [id](const auto& d) { return d && d->id == id; });
        if (held) continue;
        open(index, static_cast<int>(free - places_.begin()));
    }
}

void SdlJoysticks::open(int deviceIndex, int place) {
    auto d = std::make_unique<Device>();
    if (SDL_IsGameController(deviceIndex)) {
        d->controller = SDL_GameControllerOpen(deviceIndex);
        if (d->controller) d->joystick = SDL_GameControllerGetJoystick(d->controller);
    }
    if (!d->joystick) {
        if (d->controller) SDL_GameControllerClose(d->controller);
        d->controller = nullptr;
        d->joystick = SDL_JoystickOpen(deviceIndex);
    }
    if (!d->joystick) return; // tried again at the next update
    d->id = SDL_JoystickInstanceID(d->joystick);
    const char* name =
        d->controller ? SDL_GameControllerName(d->controller) : SDL_JoystickName(d->joystick);
    d->name = name ? name : "";

    if (d->controller) {
        for (const ControllerButton& b : kControllerButtons)
            if (SDL_GameControllerHasButton(d->controller, b.button))
                d->buttons.push_back({Device::Kind::ControllerButton, b.button, b.name});
        for (const ControllerTrigger& t : kControllerTriggers)
            if (SDL_GameControllerHasAxis(d->controller, t.axis))
                d->buttons.push_back({Device::Kind::ControllerTrigger, t.axis, t.name});
    } else {
        const int count = std::min(SDL_JoystickNumButtons(d->joystick), kMaxButtons);
        for (int b = 0; b < count; ++b)
            d->buttons.push_back(
                {Device::Kind::JoystickButton, b, "ボタン" + std::to_string(b + 1)});
    }
    if (d->buttons.size() > static_cast<size_t>(kMaxButtons)) d->buttons.resize(kMaxButtons);
    places_[place] = std::move(d);
}

void SdlJoysticks::close(int place) {
    std::unique_ptr<Device>& d = places_[place];
    if (!d) return;
    if (d->controller)
        SDL_GameControllerClose(d->controller);
    else
        SDL_JoystickClose(d->joystick);
    d.reset();
}

bool SdlJoysticks::present(int joystick) const {
    return joystick >= 0 && joystick < kJoysticks && places_[joystick] != nullptr;
}

std::string SdlJoysticks::name(int joystick) const {
    return present(joystick) ? places_[joystick]->name : std::string();
}

int SdlJoysticks::buttonCount(int joystick) const {
    return present(joystick) ? static_cast<int>(places_[joystick]->buttons.size()) : 0;
}

std::string SdlJoysticks::buttonName(int joystick, int button) const {
    if (button < 0 || button >= buttonCount(joystick)) return {};
    return places_[joystick]->buttons[static_cast<size_t>(button)].name;
}

JoystickPoll SdlJoysticks::read(int joystick, JoystickReading& out) const {
    out = JoystickReading{};
    if (!present(joystick)) return JoystickPoll::ReadFailed;
    const Device& d = *places_[joystick];
    if (!SDL_JoystickGetAttached(d.joystick)) return JoystickPoll::ReadFailed;

    bool left = false, right = false, up = false, down = false;
    if (d.controller) {
        out.x = scaleAxis(SDL_GameControllerGetAxis(d.controller, SDL_CONTROLLER_AXIS_LEFTX));
        out.y = scaleAxis(SDL_GameControllerGetAxis(d.controller, SDL_CONTROLLER_AXIS_LEFTY));
        left = SDL_GameControllerGetButton(d.controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        right = SDL_GameControllerGetButton(d.controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        up = SDL_GameControllerGetButton(d.controller, SDL_CONTROLLER_BUTTON_DPAD_UP);
        down = SDL_GameControllerGetButton(d.controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    } else {
        const int axes = SDL_JoystickNumAxes(d.joystick);
        if (axes > 0) out.x = scaleAxis(SDL_JoystickGetAxis(d.joystick, 0));
        if (axes > 1) out.y = scaleAxis(SDL_JoystickGetAxis(d.joystick, 1));
        if (SDL_JoystickNumHats(d.joystick) > 0) {
            const Uint8 hat = SDL_JoystickGetHat(d.joystick, 0);
            left = hat & SDL_HAT_LEFT;
            right = hat & SDL_HAT_RIGHT;
            up = hat & SDL_HAT_UP;
            down = hat & SDL_HAT_DOWN;
        }
    }
    if (left) out.x = 0;
    if (right) out.x = 255;
    if (up) out.y = 0;
    if (down) out.y = 255;

    for (size_t b = 0; b < d.buttons.size(); ++b) {
        const Device::Button& button = d.buttons[b];
        bool pressed = false;
        switch (button.kind) {
        case Device::Kind::ControllerButton:
            pressed = SDL_GameControllerGetButton(
                d.controller, static_cast<SDL_GameControllerButton>(button.index));
            break;
        case Device::Kind::ControllerTrigger:
            pressed = SDL_GameControllerGetAxis(d.controller, static_cast<SDL_GameControllerAxis>(
                                                                  button.index)) >= kTriggerDown;
            break;
        case Device::Kind::JoystickButton:
            pressed = SDL_JoystickGetButton(d.joystick, button.index);
            break;
        }
        if (pressed) out.buttons |= 1u << b;
    }
    return JoystickPoll::Ok;
}

} // namespace kivrel
