#pragma once
#include "app/ui/controls/BookClip.h"

#include <cstdint>

// The intensity bar of a music row: one to five squares, one above the
// other, in a colour running from calm blue to heavy orange.
class CalmToHeavy : public BookClip {
public:
    static constexpr uint32_t CALM_COLOUR = 0x739CD2;
    static constexpr uint32_t HEAVY_COLOUR = 0xE97F3F;
    static constexpr double SQUARE_SIDE = 8;
    static constexpr double SQUARE_SPACING = 10;
    static constexpr double FIRST_SQUARE_TOP = 40;
    static constexpr double BAR_HEIGHT = 50;

    explicit CalmToHeavy(int colourRef);

    // Of a value clamped to 1..20.
    static int squaresOf(int colourRef);
    static uint32_t colourOf(int colourRef);

    int squares() const { return squares_; }
    uint32_t colour() const { return colour_; }
    double height() const override { return BAR_HEIGHT; }

private:
    int squares_;
    uint32_t colour_;
};
