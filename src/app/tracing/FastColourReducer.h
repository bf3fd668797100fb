#pragma once
#include <cstdint>
#include <vector>

#include "app/tracing/ColourInfo.h"
#include "app/tracing/PixelImage.h"
#include "platform/display/BitmapData.h"

// Counts the colours of a picture into a short palette and snaps pictures
// onto such a palette. All comparisons look at the 24 colour bits only.
class FastColourReducer {
public:
    // Largest squared RGB distance at which two colours count as the same.
    static constexpr int TOLERANCE = 3500;

    // Squared RGB distance of a and b at most TOLERANCE (alpha ignored).
    static bool similar(uint32_t a, uint32_t b);

    // The picture's colours with their pixel counts. Colours seen in a single
    // pixel are left out. ignoreBlackAndWhite keeps only colours strictly
    // between 0x333333 and 0xCCCCCC read as one number; removeSimilar folds
    // each colour into the first similar entry made before it. Entries are
    // made in the order their colour is first met scanning column by column;
    // sort orders by count, largest first, keeping that order among equals.
    static std::vector<ColourInfo> indexColours(const PixelImage& source, bool sort = true,
                                                bool ignoreBlackAndWhite = true,
                                                bool removeSimilar = false);

    // Replaces every pixel by the first palette colour similar to it, made
    // opaque; a pixel similar to none keeps its value.
    static void reduce(PixelImage& bitmap, const std::vector<ColourInfo>& palette);

    static std::vector<ColourInfo> indexColours(const pv::BitmapData& source, bool sort = true,
                                                bool ignoreBlackAndWhite = true,
                                                bool removeSimilar = false);
    static void reduce(pv::BitmapData& bitmap, const std::vector<ColourInfo>& palette);
};
