#pragma once
#include "platform/display/Point.h"

#include <memory>

namespace pv {
class DisplayObject;
}

// One entry of the reorderable order of a drag list: the item it stands for
// and the item's resting place in the list's content holder.
class EachDragElement {
public:
    EachDragElement(std::shared_ptr<pv::DisplayObject> displayObject, bool draggable)
        : displayObject(std::move(displayObject)), draggable(draggable) {}

    std::shared_ptr<pv::DisplayObject> displayObject;
    // Whether a press on the item arms the hold (false for tiles).
    bool draggable;

    void setStartPos(double x, double y) { startPos_ = {x, y}; }
    const pv::Point& startPoint() const { return startPos_; }

private:
    pv::Point startPos_{0, 0};
};
