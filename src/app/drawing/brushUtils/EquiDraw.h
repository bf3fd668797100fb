#pragma once
#include "app/drawing/brushUtils/BrushProperties.h"
#include "app/drawing/brushUtils/CommandStructure.h"
#include "app/drawing/brushUtils/IEquiDraw.h"
#include "app/drawing/brushUtils/equiPathEmbue/ProcessedStructure.h"

namespace pv {
class Sprite;
}

// The base of brush renderers: the path resampled into points one spacing
// apart (1.5 units at scale 1), drawn into `scope`.
class EquiDraw : public IEquiDraw {
public:
    EquiDraw(pv::Sprite& scope, const BrushProperties& brushProperties, bool fill);

    void create() override {}
    void render() override {}
    void cleanUp() override {}

    pv::Sprite& scope;
    int comIndex = 0;
    BrushProperties brushProperties;
    double spacing;
    int noShapes = 0;
    double scale;
    ProcessedStructure processedStructure;
    bool fill;

protected:
    // Resamples the input; the derived constructor calls it before create.
    void resample(const CommandStructure& input);
};
