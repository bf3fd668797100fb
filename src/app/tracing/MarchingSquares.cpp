#include "app/tracing/MarchingSquares.h"

#include <array>
#include <cstdint>

#include "app/tracing/MarchingSquares9Grid.h"

namespace {

struct Step {
    int8_t dx, dy;
    bool valid;
};

// Indexed by the pattern top-left, top-right, bottom-left, bottom-right,
// most significant bit first; each step keeps a set pixel on its right.
constexpr std::array<Step, 16> kSteps = {{
    {0, 0, false},  // 0000
    {1, 0, true},   // 0001 right
    {0, 1, true},   // 0010 down
    {1, 0, true},   // 0011 right
    {0, -1, true},  // 0100 up
    {0, -1, true},  // 0101 up
    {0, -1, true},  // 0110 up
    {0, -1, true},  // 0111 up
    {-1, 0, true},  // 1000 left
    {1, 0, true},   // 1001 right
    {0, 1, true},   // 1010 down
    {1, 0, true},   // 1011 right
    {-1, 0, true},  // 1100 left
    {-1, 0, true},  // 1101 left
    {0, 1, true},   // 1110 down
    {0, 0, false},  // 1111
}};

std::string patternText(int bits) {
    std::string s(4, '0');
    for (int i = 0; i < 4; ++i) {
        if (bits & (8 >> i)) s[i] = '1';
    }
    return s;
}

} // namespace

MarchingSquares::Error::Error(const std::string& pattern)
    : std::runtime_error("MarchingSquares Error : grid:" + pattern + " , not found in variations") {}

std::optional<PixelPosition> MarchingSquares::getFirstNonTransparentPixel(const RegionBitmap& region,
                                                                          int firstRow) {
    return region.firstSetPixel(firstRow);
}

std::optional<Outline> MarchingSquares::getPoints(const RegionBitmap& region, PixelPosition start) {
    Outline out;
    out.reserve(256);
    const int sx = start.x;
    const int sy = start.y;
    int x = sx;
    int y = sy;
    out.push_back({double(x), double(y)});
    for (int steps = 0; steps < MAX_POINTS - 1; ++steps) {
        const int bits = region.isSet(x, y) << 3 | region.isSet(x + 1, y) << 2 |
                         region.isSet(x, y + 1) << 1 | int(region.isSet(x + 1, y + 1));
        const Step s = kSteps[bits];
        if (!s.valid) throw Error(patternText(bits));
        x += s.dx;
        y += s.dy;
        if (x == sx && y == sy) return out;
        out.push_back({double(x), double(y)});
    }
    return std::nullopt;
}

Outline MarchingSquares::getBlobOutlinePointsClockwise(const RegionBitmap& region) {
    const auto first = getFirstNonTransparentPixel(region);
    if (!first) return {};
    if (auto closed = getPoints(region, {first->x - 1, first->y - 1})) return std::move(*closed);

    // Where the region touches itself at a pixel corner the diagonal patterns
    // can lead the walk round a loop that misses its start; the doubled copy
    // separates the two sides of such a corner.
    Outline points = MarchingSquares9Grid::getBlobOutlinePoints(region);
    for (pv::Point& p : points) {
        p.x /= 2;
        p.y /= 2;
    }
    return points;
}

Outline MarchingSquares::getBlobOutlinePointsClockwise(const PixelImage& region) {
    return getBlobOutlinePointsClockwise(RegionBitmap::fromPixels(region));
}

Outline MarchingSquares::getBlobOutlinePointsClockwise(const pv::BitmapData& region) {
    return getBlobOutlinePointsClockwise(PixelImage::fromBitmapData(region));
}
