#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/tracing/PixelImage.h"
#include "app/tracing/PixelPosition.h"

// One region of a mask: a bitmap the size of the mask whose region pixels
// read opaque red and every other pixel 0. Only the region's bounding box is
// stored (one byte per pixel), so a mask that breaks into thousands of tiny
// regions costs memory in proportion to the regions, not thousands of
// full-size bitmaps. Copies share the (immutable) pixels.
class RegionBitmap {
public:
    static constexpr uint32_t REGION_COLOUR = 0xFFFF0000u;

    RegionBitmap() = default;
    // cells: boxWidth x boxHeight bytes, row by row, non-zero where set; the
    // box lies at (boxX, boxY) inside a width x height bitmap.
    RegionBitmap(int width, int height, int boxX, int boxY, int boxWidth, int boxHeight,
                 std::vector<uint8_t> cells);
    // Every pixel of the image that reads non-zero is set.
    static RegionBitmap fromPixels(const PixelImage& image);

    int width() const { return width_; }
    int height() const { return height_; }
    bool isSet(int x, int y) const {
        const unsigned ux = static_cast<unsigned>(x - boxX_);
        const unsigned uy = static_cast<unsigned>(y - boxY_);
        if (ux >= static_cast<unsigned>(boxW_) || uy >= static_cast<unsigned>(boxH_)) return false;
        return data_[static_cast<size_t>(uy) * boxW_ + ux] != 0;
    }
    uint32_t getPixel32(int x, int y) const { return isSet(x, y) ? REGION_COLOUR : 0u; }

    // The stored box: every set pixel lies inside it.
    int boxX() const { return boxX_; }
    int boxY() const { return boxY_; }
    int boxWidth() const { return boxW_; }
    int boxHeight() const { return boxH_; }
    size_t pixelCount() const;

    // First set pixel in row order from the given row on (leftmost in the
    // first row that has one).
    std::optional<PixelPosition> firstSetPixel(int fromRow = 0) const;
    // First set pixel in column order: topmost in the leftmost column that
    // has one.
    std::optional<PixelPosition> firstSetPixelByColumn() const;

    // The region as a full-size bitmap: opaque red and 0.
    PixelImage toPixelImage() const;
    // The same as a new display bitmap; null when the region's bitmap has no
    // pixels at all.
    std::shared_ptr<pv::BitmapData> toBitmapData() const;

private:
    int width_ = 0;
    int height_ = 0;
    int boxX_ = 0;
    int boxY_ = 0;
    int boxW_ = 0;
    int boxH_ = 0;
    std::shared_ptr<const std::vector<uint8_t>> cells_;
    const uint8_t* data_ = nullptr;
};
