#pragma once
#include "app/svg/utils/VectorPath.h"

#include <cstdint>
#include <memory>

class BrushProperties;
namespace pv {
class Sprite;
}

// Where the brush renderer plugs into the engine. For every stroked path of
// a drawing with a brush, a node hands the path to the painter instead of
// drawing the line itself. The painter builds the brush input from the
// path (one width, colour and opacity for every command, the viewer's
// line scale: 0.15 in the sketch style, -1 otherwise), draws it on the
// node's drawing layer in fill mode up to the path's last command, and
// leaves the fill that the node began on that layer open.
class SVGBrushPainter {
public:
    virtual ~SVGBrushPainter() = default;
    virtual void paintPath(pv::Sprite& layer, const VectorPath& path, double lineWidth, uint32_t lineColour,
                           double lineAlpha, double lineScale, const BrushProperties& brush) = 0;
    // The painter of every viewer built with brush properties (the brush
    // renderer registers it; the engine cannot depend on it).
    static void setDefault(std::shared_ptr<SVGBrushPainter> painter) { default_() = std::move(painter); }
    static std::shared_ptr<SVGBrushPainter> defaultPainter() { return default_(); }

private:
    static std::shared_ptr<SVGBrushPainter>& default_() {
        static std::shared_ptr<SVGBrushPainter> p;
        return p;
    }
};
