// SPDX-License-Identifier: GPL-3.0-or-later
// What a front-end may ask of the user: the error box, and a question to
// answer yes or no. The desktop program shows real message boxes; the
// headless runner prints to standard error (and answers no); tests record.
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
    // A question with the buttons Yes and No; true for Yes. Hosts that
    // cannot ask show the text as an error and answer No.
    virtual bool askYesNo(const std::string& text) {
        showError(text);
        return false;
    }
};

class RecordingUserInterface final : public UserInterface {
  public:
    void showError(const std::string& text) override { errors.push_back(text); }
    bool askYesNo(const std::string& text) override {
        questions.push_back(text);
        return answerYes;
    }
    std::vector<std::string> errors;
    std::vector<std::string> questions;
    bool answerYes = false;
};

class SilentUserInterface final : public UserInterface {
  public:
    void showError(const std::string&) override {}
};

} // namespace kivrel
