/*
 * Translates SDL key symbols with two independent, stateless lookups, one for key numbers and one
 * for characters. Contiguous ranges are computed by offset and the rest are listed singly; the
 * only shared state is the mutex-guarded set of keys already logged.
 */
#include "platform/shell/KeyMap.h"

#include "platform/core/Log.h"

#include <SDL.h>

#include <mutex>
#include <set>

namespace pv {

uint32_t KeyMap::fromSdl(int32_t k) {
    // Letters map to upper-case ASCII whatever the shift state: SDLK_c is 2 past SDLK_a, giving 65
    // + 2 = 67.
    if (k >= SDLK_a && k <= SDLK_z) return uint32_t('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return uint32_t(k);
    // F5 is 4 past F1, giving 116.
    if (k >= SDLK_F1 && k <= SDLK_F12) return uint32_t(112 + (k - SDLK_F1));
    // Keypad 0 is handled in the switch because SDL places it after keypad 9, outside this run.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return uint32_t(97 + (k - SDLK_KP_1));
    switch (k) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_CAPSLOCK: return 20;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_KP_0: return 96;
    case SDLK_KP_MULTIPLY: return 106;
    case SDLK_KP_PLUS: return 107;
    case SDLK_KP_MINUS: return 109;
    case SDLK_KP_PERIOD: return 110;
    case SDLK_KP_DIVIDE: return 111;
    case SDLK_SEMICOLON: return 186;
    case SDLK_EQUALS: return 187;
    case SDLK_COMMA: return 188;
    case SDLK_MINUS: return 189;
    case SDLK_PERIOD: return 190;
    case SDLK_SLASH: return 191;
    case SDLK_BACKQUOTE: return 192;
    case SDLK_LEFTBRACKET: return 219;
    case SDLK_BACKSLASH: return 220;
    case SDLK_RIGHTBRACKET: return 221;
    case SDLK_QUOTE: return 222;
    default: break;
    }
    static std::mutex m;
    static std::set<int32_t> warned;
    // Guards the set, which is shared by all callers.
    std::lock_guard lock(m);
    // insert() reports true only for a key not seen before, which limits the log to one line per
    // key.
    if (warned.insert(k).second) Log::write(Log::Info, "KeyMap", "key " + std::to_string(k) + " has no key number; sent as 0");
    return 0;
}

uint32_t KeyMap::charCode(int32_t k, bool shift) {
    // Must precede the printable range below, which ignores shift. Shift affects letters only:
    // shift with the 1 key still gives 49, the digit.
    if (k >= SDLK_a && k <= SDLK_z) return uint32_t(shift ? 'A' + (k - SDLK_a) : k);
    if (k == SDLK_RETURN || k == SDLK_KP_ENTER) return 13;
    if (k == SDLK_BACKSPACE) return 8;
    if (k == SDLK_TAB) return 9;
    if (k == SDLK_ESCAPE) return 27;
    if (k == SDLK_DELETE) return 127;
    // Printable ASCII symbols equal their own character codes; arrows and function keys lie
    // outside the range and give 0.
    if (k >= 32 && k < 127) return uint32_t(k);
    return 0;
}

} // namespace pv
