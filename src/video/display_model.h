// Host display model: picture surface, border, indicators. (Placeholder.)
#pragma once

namespace kivrel {

class DisplayModel {
public:
    // A changed palette: reload the 8-bit host palette, or re-colour every cell.
    void applyPaletteChange() {}
    void repaintBorder() {}
    void present() {}
};

} // namespace kivrel
