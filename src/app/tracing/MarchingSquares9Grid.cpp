/*
 * Walks round a region at twice its size, stepping from one set pixel to a set neighbour. The 3 x
 * 3 surroundings of the current pixel form a nine-bit number, which looks up the next step in a
 * table built at compile time from readable patterns. Doubling turns each pixel into a 2 x 2
 * block, so even parts one pixel wide have two sides to walk along. The points stay in doubled
 * coordinates, so a caller that wants bitmap units has to halve them.
 */
#include "app/tracing/MarchingSquares9Grid.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

enum Step : int8_t { None = 0, Right, Down, Left, Up };

// A pattern is nine bits, most significant first, for the offsets (-1,-1),
// (0,-1), (1,-1), (-1,0), (0,0), (1,0), (-1,1), (0,1), (1,1).
constexpr int patternBits(std::string_view rows) {
    // The slashes only separate rows: 100/111/111 gives binary 100111111, which is 319.
    int bits = 0;
    for (char c : rows) {
        if (c == '/') continue;
        bits = bits * 2 + (c == '1');
    }
    return bits;
}

struct Entry {
    std::string_view rows;
    Step step;
};

constexpr Entry kEntries[] = {
    {"100/111/111", Right}, {"110/111/111", Right}, {"000/111/111", Right},
    {"000/011/011", Right}, {"000/011/111", Right}, {"001/011/111", Right},
    {"001/111/111", Right}, {"001/011/011", Right}, {"100/011/011", Right},
    {"000/110/110", Down},  {"111/111/110", Down},  {"100/110/110", Down},
    {"100/110/111", Down},  {"000/110/111", Down},  {"110/110/110", Down},
    {"110/110/111", Down},  {"111/110/110", Down},  {"001/110/110", Down},
    {"111/110/000", Left},  {"110/110/100", Left},  {"111/111/000", Left},
    {"111/111/001", Left},  {"111/110/100", Left},  {"111/111/011", Left},
    {"110/110/000", Left},  {"111/111/100", Left},  {"110/110/001", Left},
    {"111/011/011", Up},    {"011/011/011", Up},    {"011/011/000", Up},
    {"011/011/111", Up},    {"011/111/111", Up},    {"011/011/001", Up},
    {"111/011/000", Up},    {"111/011/001", Up},    {"011/011/100", Up},
};

constexpr std::array<Step, 512> buildTable() {
    // Value-initialised slots equal None, the enum's zero, so a pattern that is not listed has no
    // step.
    std::array<Step, 512> t{};
    for (const Entry& e : kEntries) t[patternBits(e.rows)] = e.step;
    return t;
}

constexpr std::array<Step, 512> kTable = buildTable();

constexpr bool tableIsConsistent() {
    // A pattern listed twice would fill one slot only and leave the count below 36.
    int filled = 0;
    for (Step s : kTable) filled += s != None;
    for (const Entry& e : kEntries) {
        if ((patternBits(e.rows) & 0x10) == 0) return false; // centre must be set
    }
    return filled == 36;
}
static_assert(tableIsConsistent(), "the 3 x 3 step table holds 36 distinct patterns");

} // namespace

Outline MarchingSquares9Grid::getBlobOutlinePoints(const RegionBitmap& bitmap) {
    Outline out;
    const auto first = bitmap.firstSetPixelByColumn();
    if (!first) return out;
    // The doubled copy is never built: its pixel (x, y) is the bitmap's pixel
    // (x / 2, y / 2), rounded down, so -1 stays outside.
    auto set = [&](int x, int y) -> int { return bitmap.isSet(x >> 1, y >> 1) ? 1 : 0; };
    const int sx = first->x * 2;
    const int sy = first->y * 2;
    int x = sx;
    int y = sy;
    // A lone pixel at (0, 0) yields (0, 0), (1, 0), (1, 1), (0, 1) by the steps right, down, left,
    // up; the return to the start is not recorded again.
    out.push_back({double(x), double(y)});
    for (int steps = 0; steps < MAX_POINTS - 1; ++steps) {
        // The bit order must match patternBits, or the lookup would find another pattern's step.
        const int bits = set(x - 1, y - 1) << 8 | set(x, y - 1) << 7 | set(x + 1, y - 1) << 6 |
                         set(x - 1, y) << 5 | set(x, y) << 4 | set(x + 1, y) << 3 |
                         set(x - 1, y + 1) << 2 | set(x, y + 1) << 1 | set(x + 1, y + 1);
        switch (kTable[bits]) {
        case Right: ++x; break;
        case Down: ++y; break;
        case Left: --x; break;
        case Up: --y; break;
        // An unlisted pattern ends the walk with the points gathered so far, and so does the step
        // limit below.
        case None: return out;
        }
        if (x == sx && y == sy) return out;
        out.push_back({double(x), double(y)});
    }
    return out;
}

Outline MarchingSquares9Grid::getBlobOutlinePoints(const PixelImage& bitmap) {
    return getBlobOutlinePoints(RegionBitmap::fromPixels(bitmap));
}

Outline MarchingSquares9Grid::getBlobOutlinePoints(const pv::BitmapData& bitmap) {
    return getBlobOutlinePoints(PixelImage::fromBitmapData(bitmap));
}
