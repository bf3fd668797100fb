#pragma once
#include "platform/display/BlendMode.h"
#include "platform/display/ColorTransform.h"
#include "platform/display/Matrix.h"
#include "platform/display/Point.h"
#include "platform/display/Rectangle.h"
#include "platform/display/StageQuality.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace pv {

class BitmapFilter;
class DisplayObject;
class RenderRecorder;

// Thrown when a bitmap of an impossible size is asked for.
class BitmapSizeError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A rectangle of pixels. Storage is a Cairo ARGB32 image surface
// (premultiplied, native-endian 0xAARRGGBB words); every colour at the API
// is unpremultiplied 0xAARRGGBB. A bitmap that is not transparent keeps
// alpha at 0xFF whatever is written.
class BitmapData {
public:
    static constexpr int kMaxSide = 8191;
    static constexpr long kMaxPixels = 16777215;

    // Throws BitmapSizeError unless 1 <= width, height <= kMaxSide and
    // width * height <= kMaxPixels.
    BitmapData(int width, int height, bool transparent = true, uint32_t fillColor = 0xFFFFFFFF);
    ~BitmapData();
    BitmapData(const BitmapData&) = delete;
    BitmapData& operator=(const BitmapData&) = delete;

    static std::shared_ptr<BitmapData> create(int width, int height, bool transparent = true,
                                              uint32_t fillColor = 0xFFFFFFFF) {
        return std::make_shared<BitmapData>(width, height, transparent, fillColor);
    }

    // 0 after dispose().
    int width() const { return width_; }
    int height() const { return height_; }
    bool transparent() const { return transparent_; }
    Rectangle rect() const { return {0, 0, double(width_), double(height_)}; }
    // Frees the pixels; later operations do nothing and reads give 0.
    void dispose();
    bool disposed() const { return surface_ == nullptr; }

    std::shared_ptr<BitmapData> clone() const;

    uint32_t getPixel32(int x, int y) const; // 0 outside
    uint32_t getPixel(int x, int y) const { return getPixel32(x, y) & 0xFFFFFF; }
    void setPixel32(int x, int y, uint32_t argb); // ignored outside
    void setPixel(int x, int y, uint32_t rgb);    // keeps the pixel's alpha

    void fillRect(const Rectangle& r, uint32_t argb);
    // Copies source pixels (replacing, not blending unless mergeAlpha) to destPoint.
    void copyPixels(const BitmapData& source, const Rectangle& sourceRect, const Point& destPoint,
                    bool mergeAlpha = false);
    // Row-major unpremultiplied ARGB of the rectangle (clipped to the bitmap).
    std::vector<uint32_t> getPixels(const Rectangle& r) const;
    std::vector<uint32_t> getVector(const Rectangle& r) const { return getPixels(r); }
    // Writes row-major ARGB into the rectangle; stops when the data runs out.
    void setPixels(const Rectangle& r, const std::vector<uint32_t>& argb);
    void setVector(const Rectangle& r, const std::vector<uint32_t>& argb) { setPixels(r, argb); }

    // Direct access for fast consumers: premultiplied ARGB32 words, `stride()`
    // bytes per row. Call markDirty() after writing through these.
    uint8_t* data();
    const uint8_t* data() const;
    int stride() const { return stride_; }
    uint32_t* row(int y) { return reinterpret_cast<uint32_t*>(data() + std::size_t(y) * stride_); }
    const uint32_t* row(int y) const { return reinterpret_cast<const uint32_t*>(data() + std::size_t(y) * stride_); }
    void markDirty();
    // Bumped by every change of the pixels (render caches compare it).
    uint64_t version() const { return version_; }
    // The Cairo surface (null after dispose). Flushed before being returned.
    cairo_surface_t* surface() const;

    // Renders a display subtree (its own matrix, colour transform and blend
    // ignored; the given ones used) over the current pixels.
    void draw(DisplayObject& source, const Matrix& matrix = {}, const ColorTransform& colorTransform = {},
              BlendMode blendMode = BlendMode::Normal, const std::optional<Rectangle>& clipRect = std::nullopt,
              bool smoothing = false, StageQuality quality = StageQuality::Best, RenderRecorder* recorder = nullptr);
    void draw(const BitmapData& source, const Matrix& matrix = {}, const ColorTransform& colorTransform = {},
              BlendMode blendMode = BlendMode::Normal, const std::optional<Rectangle>& clipRect = std::nullopt,
              bool smoothing = false);

    // Pixels of source (in sourceRect) compared as (pixel & mask) op (threshold & mask);
    // matches become `color`, the others copy the source pixel when copySource.
    // op is one of "<", "<=", ">", ">=", "==", "!=". Returns the number of matches.
    int threshold(const BitmapData& source, const Rectangle& sourceRect, const Point& destPoint,
                  const std::string& op, uint32_t threshold, uint32_t color = 0, uint32_t mask = 0xFFFFFFFF,
                  bool copySource = false);
    // 4-connected fill of the pixels equal to the one at (x, y).
    void floodFill(int x, int y, uint32_t argb);
    // Smallest rectangle holding every pixel with (pixel & mask) == color
    // (or != color when findColor is false); empty when none.
    Rectangle getColorBoundsRect(uint32_t mask, uint32_t color, bool findColor = true) const;
    // Differences between two bitmaps of the same size: null when equal (or
    // when the sizes differ, see sizesDiffer), otherwise a bitmap of per-pixel differences.
    struct CompareResult {
        bool sizesDiffer = false;
        std::shared_ptr<BitmapData> difference; // null when identical
    };
    CompareResult compare(const BitmapData& other) const;
    // Channels are 1 red, 2 green, 4 blue, 8 alpha.
    void copyChannel(const BitmapData& source, const Rectangle& sourceRect, const Point& destPoint,
                     unsigned sourceChannel, unsigned destChannel);
    // Filters the source rectangle into this bitmap at destPoint (the source may be this bitmap).
    void applyFilter(const BitmapData& source, const Rectangle& sourceRect, const Point& destPoint,
                     const BitmapFilter& filter);
    // Area the filter's output covers for the given source rectangle.
    Rectangle generateFilterRect(const Rectangle& sourceRect, const BitmapFilter& filter) const;
    // Applies a colour transform to the rectangle's pixels.
    void colorTransform(const Rectangle& r, const ColorTransform& ct);

    static uint32_t premultiply(uint32_t argb);
    static uint32_t unpremultiply(uint32_t premultiplied);

private:
    bool alive(const char* op) const;
    uint32_t fixAlpha(uint32_t argb) const { return transparent_ ? argb : (argb | 0xFF000000u); }

    cairo_surface_t* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    bool transparent_ = true;
    uint64_t version_ = 0;
};

} // namespace pv
