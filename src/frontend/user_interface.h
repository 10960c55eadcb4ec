// What a front-end may ask of the user: the error box. The desktop program
// shows a real message box; the headless runner prints to standard error;
// tests record.
#pragma once

#include <string>
#include <vector>

#include "host/host_clock.h"

namespace kivrel {

class UserInterface {
  public:
    virtual ~UserInterface() = default;
    // The one error box: the caption is "Kivrel エラー"; the host waits until
    // the user has closed it. Texts are UTF-8.
    virtual void showError(const std::string& text) = 0;
};

class RecordingUserInterface final : public UserInterface {
  public:
    void showError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

class SilentUserInterface final : public UserInterface {
  public:
    void showError(const std::string&) override {}
};

} // namespace kivrel
