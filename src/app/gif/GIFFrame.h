#pragma once
#include "platform/display/BitmapData.h"

#include <cstdint>
#include <memory>
#include <vector>

// One decoded frame: the whole logical screen as it shows while this frame
// is on, and how long the file asks for it to stay.
class GIFFrame {
public:
    std::shared_ptr<pv::BitmapData> bitmapData;
    int delay = 0; // ms

    // Makes `bitmapData` from row-major ARGB whose pixels are either opaque
    // or 0 (all a GIF can hold). False when no such bitmap can be made.
    bool assignPixels(const std::vector<std::uint32_t>& argb, int width, int height);
    // Row-major ARGB of the whole frame.
    bool copyPixelsTo(std::vector<std::uint32_t>& argb) const;
};
