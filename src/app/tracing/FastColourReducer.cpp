/*
 * Condenses a picture's colours into a list of counts and repaints pixels with the entries of such
 * a list. Indexing counts exact colours first, drops the single-pixel ones, then optionally merges
 * close colours and sorts. Repainting takes the first entry that is close enough, so the list's
 * order decides between several candidates. Merging and repainting use the same distance test, and
 * the display bitmap overloads work through a PixelImage.
 */
#include "app/tracing/FastColourReducer.h"

#include <algorithm>
#include <unordered_map>

bool FastColourReducer::similar(uint32_t a, uint32_t b) {
    const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    // Squares are compared, so no root is needed: one channel alone may differ by 59 (3481) but
    // not by 60 (3600). Closeness does not carry over: a may be similar to b and b to c while a
    // and c are not.
    return dr * dr + dg * dg + db * db <= TOLERANCE;
}

std::vector<ColourInfo> FastColourReducer::indexColours(const PixelImage& source, bool sort,
                                                        bool ignoreBlackAndWhite,
                                                        bool removeSimilar) {
    // Distinct colours in the order they are first met, with their counts.
    std::vector<ColourInfo> seen;
    // Holds indexes into seen rather than pointers, which would dangle when the vector grows.
    std::unordered_map<uint32_t, size_t> where;
    where.reserve(1024);
    for (int x = 0; x < source.width; ++x) {
        for (int y = 0; y < source.height; ++y) {
            const uint32_t p = source.getPixel32(x, y) & 0xFFFFFFu;
            // One packed comparison on purpose: it is the picture's red that
            // mostly decides, green and blue only at the band's two ends.
            if (ignoreBlackAndWhite && !(p > 0x333333u && p < 0xCCCCCCu)) continue;
            auto [it, added] = where.try_emplace(p, seen.size());
            if (added) seen.emplace_back(p, 0);
            ++seen[it->second].count;
        }
    }

    std::vector<ColourInfo> list;
    for (const ColourInfo& c : seen) {
        // Dropped before merging, so a lone pixel adds nothing to a similar entry's count either.
        if (c.count == 1) continue;
        if (!removeSimilar) {
            list.push_back(c);
            continue;
        }
        auto entry = std::find_if(list.begin(), list.end(),
                                  [&](const ColourInfo& e) { return similar(e.colour, c.colour); });
        if (entry == list.end()) {
            list.push_back(c);
            continue;
        }
        // The entry's colour follows a member that outweighs everything the
        // entry has gathered so far, not the most frequent member.
        if (c.count > entry->count) entry->colour = c.colour;
        // Added after the comparison: for similar colours counted 100, 60 and 120 the entry stands
        // at 160 when 120 arrives, so the first colour stays.
        entry->count += c.count;
    }
    if (sort) {
        std::stable_sort(list.begin(), list.end(),
                         [](const ColourInfo& a, const ColourInfo& b) { return a.count > b.count; });
    }
    return list;
}

void FastColourReducer::reduce(PixelImage& bitmap, const std::vector<ColourInfo>& palette) {
    for (uint32_t& px : bitmap.pixels) {
        const uint32_t p = bitmap.readAs(px);
        for (const ColourInfo& e : palette) {
            if (similar(p, e.colour)) {
                px = 0xFF000000u | (e.colour & 0xFFFFFFu);
                break;
            }
        }
    }
}

std::vector<ColourInfo> FastColourReducer::indexColours(const pv::BitmapData& source, bool sort,
                                                        bool ignoreBlackAndWhite,
                                                        bool removeSimilar) {
    return indexColours(PixelImage::fromBitmapData(source), sort, ignoreBlackAndWhite, removeSimilar);
}

void FastColourReducer::reduce(pv::BitmapData& bitmap, const std::vector<ColourInfo>& palette) {
    PixelImage pixels = PixelImage::fromBitmapData(bitmap);
    reduce(pixels, palette);
    pixels.copyInto(bitmap);
}
