#pragma once
#include <string>
#include <vector>

#include "app/tracing/PixelImage.h"

// Builds a mask from rows of text: '#' is an opaque black pixel, anything
// else a transparent one.
inline PixelImage maskFromRows(const std::vector<std::string>& rows) {
    const int h = static_cast<int>(rows.size());
    const int w = h ? static_cast<int>(rows[0].size()) : 0;
    PixelImage img(w, h, true, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rows[y][x] == '#') img.setPixel32(x, y, 0xFF000000u);
    return img;
}
