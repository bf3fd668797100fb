#pragma once
#include "app/svg/core/SVGNode.h"

#include <memory>

namespace pv {
class BitmapData;
}

// A pattern: hidden; its content draws inside it and is copied into a tile
// that fills the nodes naming it.
class SVGPatternNode : public SVGNode {
public:
    // Bigger tiles are refused: a crafted size must not take the memory.
    static constexpr double kMaxTilePixels = 4.0 * 1024 * 1024;
    static constexpr int kMaxTargetDepth = 32;

    SVGPatternNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Pattern, root, element, source) {}
    const char* className() const override { return "SVGPatternNode"; }

    void drawNode() override;
    void beginPatternFill(SVGNode& node);
    // The pattern whose content is drawn: the end of the href chain (none when it goes round).
    SVGPatternNode* targetPattern();
    // Something below the pattern drew: the next fill builds the tile again.
    void patternContentDrew() override { tile_.reset(); }

private:
    std::shared_ptr<pv::BitmapData> tileOf(int w, int h);

    std::shared_ptr<pv::BitmapData> tile_;
};
