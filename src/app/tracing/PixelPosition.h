#pragma once

// A pixel's column and row.
struct PixelPosition {
    int x = 0;
    int y = 0;

    bool operator==(const PixelPosition&) const = default;
};
