#pragma once
#include <string>
#include <string_view>

namespace pv {

// "layer" isolates the object (its alpha applies to the flattened group);
// every other non-normal mode also renders the object as one group first.
enum class BlendMode {
    Normal,
    Layer,
    Multiply,
    Screen,
    Add,
    Subtract,
    Difference,
    Overlay,
    Darken,
    Lighten,
    Invert,
    Erase,
    Alpha,
};

// "normal", "layer", "multiply"...; unknown names read as Normal.
BlendMode blendModeFromName(std::string_view name);
std::string blendModeName(BlendMode mode);

} // namespace pv
