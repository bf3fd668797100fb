#pragma once

class ElementProperties;

// The brush settings of one element, copied from its record when a brush
// is about to be drawn; never changed afterwards.
class BrushProperties {
public:
    explicit BrushProperties(const ElementProperties& record);

    int brush;
    double airfoil_yhalf;
    double airfoil_tmax;
    double calligraphy_amplitude;
    double calligraphy_angle;
    double shake;
    double wobbly_freq;
    double serrated_freq;
    bool if_dots;
    int space;
    int dash;
    int dot;
    double theScale;
};
