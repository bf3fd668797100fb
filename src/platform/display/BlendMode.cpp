/*
 * Converts blend modes to and from text by using the enum value as an index into one name table.
 */
#include "platform/display/BlendMode.h"

namespace pv {

namespace {
// Must follow the order of the enumerators, since both functions cast between index and mode.
constexpr const char* kNames[] = {"normal",     "layer",  "multiply", "screen",  "add",    "subtract", "difference",
                                  "overlay",    "darken", "lighten",  "invert",  "erase",  "alpha"};
}

BlendMode blendModeFromName(std::string_view name) {
    for (int i = 0; i < int(std::size(kNames)); ++i)
        if (name == kNames[i]) return BlendMode(i);
    return BlendMode::Normal;
}

std::string blendModeName(BlendMode mode) { return kNames[int(mode)]; }

} // namespace pv
