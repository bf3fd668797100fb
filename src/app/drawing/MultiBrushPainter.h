#pragma once
#include "app/svg/core/SVGBrushPainter.h"

// Hands the engine's brushed paths and the stroke reveal's brush to the
// brush renderer: fill mode for a path, progressive mode for a reveal.
class MultiBrushPainter : public SVGBrushPainter {
public:
    void paintPath(pv::Sprite& layer, const VectorPath& path, double lineWidth, uint32_t lineColour, double lineAlpha,
                   double lineScale, const BrushProperties& brush) override;

    // Registers the renderer with the engine and the stroke reveal; idempotent.
    static void install();
};
