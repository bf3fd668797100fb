/*
 * Resamples a path into evenly spaced points for the brush renderers built on it.
 */
#include "app/drawing/brushUtils/EquiDraw.h"

#include "app/drawing/brushUtils/equiPathEmbue/ProcessCommands.h"

#include <cmath>

namespace {
// A scale that is not a positive number resamples as scale 1.
double usableScale(double s) { return s > 0 && std::isfinite(s) ? s : 1; }
} // namespace

// The spacing is 1.5 divided by the scale, so scale 2 gives 0.75. An unusable scale is replaced
// for the spacing only; the scale member keeps the value it was given.
EquiDraw::EquiDraw(pv::Sprite& scope_, const BrushProperties& props, bool fill_)
    : scope(scope_), brushProperties(props), spacing(1 / (usableScale(props.theScale) * 2.0 / 3.0)),
      scale(props.theScale), fill(fill_) {}

void EquiDraw::resample(const CommandStructure& input) {
    ProcessCommands process(input);
    processedStructure = std::move(process.workOutPoints(spacing));
    noShapes = int(processedStructure.length());
    processedStructure.populateSectionTotal();
}
