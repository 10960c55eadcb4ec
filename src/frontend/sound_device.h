// SPDX-License-Identifier: GPL-3.0-or-later
// The audio output that plays the machine's sound: the SDL device in the
// desktop program, a WAV file in the headless runner and the tests. It
// pulls the samples from the machine's sample source (machine_sinks.h).
#pragma once

#include "host/machine_sinks.h"

namespace kivrel {

class SoundDevice {
  public:
    virtual ~SoundDevice() = default;
    // Opens the output and starts pulling samples from source; false when
    // there is no output to open.
    virtual bool openDevice(SampleSource& source) = 0;
    // Stops pulling and closes the output; nothing when it is not open.
    virtual void closeDevice() = 0;
};

} // namespace kivrel
