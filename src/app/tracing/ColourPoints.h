#pragma once
#include <cstdint>
#include <utility>

#include "app/tracing/Outline.h"

// One traced stroke list with the colour it was traced for (24-bit RGB).
struct ColourPoints {
    Outline points;
    uint32_t colour = 0;

    ColourPoints() = default;
    ColourPoints(Outline points, uint32_t colour) : points(std::move(points)), colour(colour) {}
};
