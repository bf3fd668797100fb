#pragma once
#include "app/gif/GIFDecoder.h"

#include <cstdint>
#include <vector>

namespace gif_test {

constexpr std::uint32_t W = 0xFFFFFFFF, R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, K = 0xFF000000, T = 0;
inline const std::vector<std::uint32_t> kFour{0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};

// A frame's pixels as unpremultiplied ARGB, rows from the top.
inline std::vector<std::uint32_t> framePixels(const GIFFrame& frame) {
    std::vector<std::uint32_t> out;
    frame.copyPixelsTo(out);
    return out;
}

inline std::vector<std::uint32_t> framePixels(const GIFDecoder& d, int i) { return framePixels(d.getFrame(i)); }

} // namespace gif_test
