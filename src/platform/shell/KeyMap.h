#pragma once
#include <cstdint>

namespace pv {

// SDL key symbols to the runtime's key numbers.
class KeyMap {
public:
    // 0 (and a log line, once per key) for a key without a number.
    static uint32_t fromSdl(int32_t sdlKey);
    // The character a key types without modifiers (0 for none).
    static uint32_t charCode(int32_t sdlKey, bool shift);
};

} // namespace pv
