#pragma once
#include "platform/core/Event.h"

#include <cstdint>

namespace pv {

// Key presses, sent to the focused object (the stage when none) and
// bubbling up. keyCode uses the runtime's key numbers (Enter 13, Backspace
// 8, Delete 46, arrows 37-40, letters as upper-case ASCII); 0 for a key
// that has no number. charCode is the character typed (0 for none).
class KeyboardEvent : public Event {
public:
    static constexpr const char* KEY_DOWN = "keyDown";
    static constexpr const char* KEY_UP = "keyUp";

    KeyboardEvent(std::string type, uint32_t keyCode, uint32_t charCode = 0)
        : Event(std::move(type), true, true), keyCode(keyCode), charCode(charCode) {}

    uint32_t keyCode;
    uint32_t charCode;
    bool ctrlKey = false, shiftKey = false, altKey = false;

    PV_EVENT_CLONE(KeyboardEvent)
};

// The key numbers the text fields and the application use.
namespace Keys {
constexpr uint32_t BACKSPACE = 8;
constexpr uint32_t TAB = 9;
constexpr uint32_t ENTER = 13;
constexpr uint32_t SHIFT = 16;
constexpr uint32_t CONTROL = 17;
constexpr uint32_t ALT = 18;
constexpr uint32_t ESCAPE = 27;
constexpr uint32_t SPACE = 32;
constexpr uint32_t PAGE_UP = 33;
constexpr uint32_t PAGE_DOWN = 34;
constexpr uint32_t END = 35;
constexpr uint32_t HOME = 36;
constexpr uint32_t LEFT = 37;
constexpr uint32_t UP = 38;
constexpr uint32_t RIGHT = 39;
constexpr uint32_t DOWN = 40;
constexpr uint32_t DELETE = 46;
} // namespace Keys

} // namespace pv
