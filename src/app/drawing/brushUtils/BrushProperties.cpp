/*
 * Copies the brush fields out of an element's record by value, so later changes to the record do
 * not reach a brush being drawn.
 */
#include "app/drawing/brushUtils/BrushProperties.h"

#include "app/drawing/ElementProperties.h"

BrushProperties::BrushProperties(const ElementProperties& r)
    : brush(r.brush), airfoil_yhalf(r.airfoil_yhalf), airfoil_tmax(r.airfoil_tmax),
      calligraphy_amplitude(r.calligraphy_amplitude), calligraphy_angle(r.calligraphy_angle), shake(r.shake),
      wobbly_freq(r.wobbly_freq), serrated_freq(r.serrated_freq), if_dots(r.if_dots), space(r.space), dash(r.dash),
      dot(r.dot), theScale(r.theScale) {}
