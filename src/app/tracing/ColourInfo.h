#pragma once
#include <cstdint>

// One palette entry of a picture: a 24-bit RGB colour (0xRRGGBB) and the
// number of pixels it stands for.
struct ColourInfo {
    uint32_t colour = 0;
    int count = 0;

    ColourInfo() = default;
    ColourInfo(uint32_t colour, int count) : colour(colour), count(count) {}

    bool operator==(const ColourInfo&) const = default;
};
