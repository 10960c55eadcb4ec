// Host keyboard mapping. (Placeholder.)
#pragma once

namespace kivrel {

class KeyMapper {
public:
    // Frame scheduler: the host keyboard's buffered events.
    void poll() {}
};

} // namespace kivrel
