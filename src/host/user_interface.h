// What the emulation core may ask of the user: the error box, and the
// time the host reports. The desktop program shows a real message box; the
// headless runner prints to standard error; tests record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Wall-clock values the machine reads: seconds for the processor reset's
// random seed, milliseconds for the choice of the splash picture.
class HostClock {
  public:
    virtual ~HostClock() = default;
    virtual uint32_t secondsNow() = 0;
    virtual uint32_t tickMilliseconds() = 0;
};

class SystemHostClock final : public HostClock {
  public:
    uint32_t secondsNow() override;
    uint32_t tickMilliseconds() override;
};

// A clock that always reads the same time, so that runs repeat byte for
// byte: the seconds are the seed of the processor reset's random numbers.
class FixedHostClock final : public HostClock {
  public:
    explicit FixedHostClock(uint32_t seconds = 0, uint32_t milliseconds = 0)
        : seconds_(seconds), milliseconds_(milliseconds) {}
    uint32_t secondsNow() override { return seconds_; }
    uint32_t tickMilliseconds() override { return milliseconds_; }

  private:
    uint32_t seconds_;
    uint32_t milliseconds_;
};

} // namespace kivrel
