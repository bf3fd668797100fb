#pragma once
#include "platform/display/DisplayObject.h"

#include <memory>
#include <string>

// One entry of a container's layout list. The child is held weakly: the
// display list owns it, and a child that was freed or moved elsewhere must
// never be placed by this list again.
struct AlignedChildren {
    std::weak_ptr<pv::DisplayObject> child;
    std::string align;
};
