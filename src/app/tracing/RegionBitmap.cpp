/*
 * Stores one region as a byte box placed inside a larger, otherwise empty bitmap, and answers
 * searches and conversions from that box. Searches loop in box coordinates and add the box offset
 * only to their result. Display output goes through toPixelImage, which expands the box to full
 * size, and then through PixelImage.
 */
#include "app/tracing/RegionBitmap.h"

#include <algorithm>
#include <stdexcept>

#include "platform/display/BitmapData.h"

RegionBitmap::RegionBitmap(int width, int height, int boxX, int boxY, int boxWidth, int boxHeight,
                           std::vector<uint8_t> cells)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
    // An empty box keeps the bitmap's size but leaves data_ null; with both box sides at 0, no
    // loop or isSet call reaches the pointer.
    if (boxWidth <= 0 || boxHeight <= 0) return;
    if (boxX < 0 || boxY < 0 || boxX + boxWidth > width_ || boxY + boxHeight > height_ ||
        cells.size() != static_cast<size_t>(boxWidth) * static_cast<size_t>(boxHeight)) {
        throw std::invalid_argument("RegionBitmap: box outside the bitmap or wrong cell count");
    }
    boxX_ = boxX;
    boxY_ = boxY;
    boxW_ = boxWidth;
    boxH_ = boxHeight;
    cells_ = std::make_shared<const std::vector<uint8_t>>(std::move(cells));
    // The raw pointer stays valid in copies because each copy also shares ownership of the vector,
    // which is const and so never reallocates.
    data_ = cells_->data();
}

RegionBitmap RegionBitmap::fromPixels(const PixelImage& image) {
    if (image.empty()) return RegionBitmap(image.width, image.height, 0, 0, 0, 0, {});
    std::vector<uint8_t> cells(image.pixels.size());
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = image.readAs(image.pixels[i]) != 0;
    return RegionBitmap(image.width, image.height, 0, 0, image.width, image.height,
                        std::move(cells));
}

size_t RegionBitmap::pixelCount() const {
    if (!cells_) return 0;
    return static_cast<size_t>(std::count_if(cells_->begin(), cells_->end(),
                                             [](uint8_t c) { return c != 0; }));
}

std::optional<PixelPosition> RegionBitmap::firstSetPixel(int fromRow) const {
    // With a box at row 5 that is 3 high, fromRow 0 starts at 5, 6 scans rows 6 and 7, and 8 finds
    // nothing.
    for (int y = std::max(fromRow, boxY_); y < boxY_ + boxH_; ++y) {
        const uint8_t* row = data_ + static_cast<size_t>(y - boxY_) * boxW_;
        for (int x = 0; x < boxW_; ++x) {
            if (row[x]) return PixelPosition{boxX_ + x, y};
        }
    }
    return std::nullopt;
}

std::optional<PixelPosition> RegionBitmap::firstSetPixelByColumn() const {
    for (int x = 0; x < boxW_; ++x) {
        for (int y = 0; y < boxH_; ++y) {
            if (data_[static_cast<size_t>(y) * boxW_ + x]) return PixelPosition{boxX_ + x, boxY_ + y};
        }
    }
    return std::nullopt;
}

PixelImage RegionBitmap::toPixelImage() const {
    PixelImage out(width_, height_, true, 0);
    for (int y = 0; y < boxH_; ++y) {
        for (int x = 0; x < boxW_; ++x) {
            if (data_[static_cast<size_t>(y) * boxW_ + x]) {
                out.pixels[static_cast<size_t>(boxY_ + y) * width_ + boxX_ + x] = REGION_COLOUR;
            }
        }
    }
    return out;
}

std::shared_ptr<pv::BitmapData> RegionBitmap::toBitmapData() const {
    return toPixelImage().toBitmapData();
}
