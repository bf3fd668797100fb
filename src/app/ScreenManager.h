#pragma once
#include <memory>

namespace pv {
class DisplayObject;
}

// Puts a view straight on the display root, above everything, sized to the
// logical screen and scaled by the UI scale factor like the root view.
class ScreenManager {
public:
    ScreenManager() = delete;
    // False (nothing done) while there is no display root.
    static bool showOnTop(const std::shared_ptr<pv::DisplayObject>& view);
};
