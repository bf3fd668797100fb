#pragma once

namespace pv {
class DisplayObject;
}

// A control that offers a keyboard focus target (text inputs, an editable
// label while editable): the dialog base gives the focus to the first one
// in its content area. Null: nothing to focus now.
class FocusTarget {
public:
    virtual ~FocusTarget() = default;
    virtual pv::DisplayObject* focusControl() = 0;
};
