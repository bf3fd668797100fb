#pragma once
#include <string>

namespace pv {

class KeyboardEvent;

// What the input dispatcher calls on the focused object after a key or text
// event has been dispatched and no listener prevented its default: the
// editing itself (text fields).
class TextInputTarget {
public:
    virtual ~TextInputTarget() = default;
    virtual void defaultKeyDown(const KeyboardEvent& e) = 0;
    virtual void defaultTextInput(const std::string& utf8) = 0;
};

} // namespace pv
