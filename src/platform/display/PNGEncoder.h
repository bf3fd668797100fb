#pragma once
#include "platform/display/BitmapData.h"

#include <cstdint>
#include <vector>

namespace pv {

// Bitmap to PNG bytes (RGBA when transparent, else RGB). Empty on failure.
class PNGEncoder {
public:
    static std::vector<uint8_t> encode(const BitmapData& bitmap, int compressionLevel = 6);
};

} // namespace pv
