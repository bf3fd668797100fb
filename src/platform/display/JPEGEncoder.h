#pragma once
#include "platform/display/BitmapData.h"

#include <cstdint>
#include <vector>

namespace pv {

// Bitmap to baseline JPEG bytes; quality 1..100 (clamped). Transparent
// pixels are flattened over white. Empty on failure.
class JPEGEncoder {
public:
    explicit JPEGEncoder(int quality = 80) : quality_(quality) {}
    std::vector<uint8_t> encode(const BitmapData& bitmap) const;
    int quality() const { return quality_; }

private:
    int quality_;
};

} // namespace pv
