// Screen renderer. (Placeholder.)
#pragma once

namespace kivrel {

class Renderer {
public:
    // Frame scheduler: toggles the blink phase every 15 frames.
    void characterBlinkStep() {}
    void render() {}
};

} // namespace kivrel
