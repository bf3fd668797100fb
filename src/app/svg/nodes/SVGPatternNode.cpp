/*
 * Fills other nodes with a repeated bitmap made from a pattern's content. A fill request follows
 * the href chain to the pattern that holds the content, takes size and placement from the pattern
 * first named, and hands the node a bitmap fill. The bitmap is cached on the pattern at the end of
 * the chain until content below it draws or another size is wanted. A failed check returns without
 * applying a fill.
 */
#include "app/svg/nodes/SVGPatternNode.h"

#include "app/svg/core/SVGViewer.h"
#include "app/svg/nodes/SVGSVGNode.h"
#include "app/svg/utils/SVGUnits.h"

#include "platform/codec/Xml.h"
#include "platform/display/BitmapData.h"

#include <cmath>

namespace {
constexpr const char* kXlinkNamespace = "http://www.w3.org/1999/xlink";
}

void SVGPatternNode::drawNode() { drawAsDefinitions(); }

SVGPatternNode* SVGPatternNode::targetPattern() {
    SVGPatternNode* p = this;
    for (int depth = 0;; ++depth) {
        pugi::xml_attribute a = pv::Xml::attribute(p->element_, kXlinkNamespace, "href");
        if (!a || !*a.value()) return p;
        std::string ref = a.value();
        if (ref.front() == '#') ref.erase(0, 1);
        SVGNode* next = svgRoot->getNode(ref);
        if (!next || next->kind() != Kind::Pattern || next == p) return p;
        // Up to 32 links are followed; a 33rd valid link counts as a cycle, which also ends a loop
        // over several patterns.
        if (depth >= kMaxTargetDepth) {
            viewer_->logOnce("patterncycle", className(),
                             "targetPattern: patterns name each other in a cycle; no pattern fill", 2);
            return nullptr;
        }
        p = static_cast<SVGPatternNode*>(next);
    }
}

std::shared_ptr<pv::BitmapData> SVGPatternNode::tileOf(int w, int h) {
    // Patterns sharing a target share this one slot, so a request for a different size replaces
    // the tile.
    if (tile_ && tile_->width() == w && tile_->height() == h) return tile_;
    tile_ = pv::BitmapData::create(w, h, false, 0xFFFFFFFF);
    if (tile_) tile_->draw(*topSprite);
    return tile_;
}

void SVGPatternNode::beginPatternFill(SVGNode& node) {
    SVGPatternNode* target = targetPattern();
    if (!target) return;
    const std::string targetId = target->id();
    // Registered before the size checks, so the node is known as a referer even when no fill
    // results now.
    if (!targetId.empty()) svgRoot->addReference(&node, targetId);

    const pv::Rectangle content = topSprite->getBounds(topSprite.get());
    double w = std::trunc(content.width), h = std::trunc(content.height);
    if (Value v = getAttribute("width", std::nullopt, false)) w = std::trunc(SVGUnits::parseNum(v));
    if (Value v = getAttribute("height", std::nullopt, false)) h = std::trunc(SVGUnits::parseNum(v));
    // Written as !(w > 0) so that NaN is refused too; the int conversion below needs finite sizes.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return;
    // A tile of 2048 by 2048 is exactly the limit and is still built.
    if (w * h > kMaxTilePixels) {
        viewer_->logOnce("bigtile", className(), "beginPatternFill: a tile over 4M pixels is not built; no fill", 2);
        return;
    }
    double px = SVGUnits::parseNum(getAttribute("x", std::nullopt, false));
    double py = SVGUnits::parseNum(getAttribute("y", std::nullopt, false));
    if (!std::isfinite(px)) px = 0;
    if (!std::isfinite(py)) py = 0;

    pv::Matrix m;
    if (Value t = getAttribute("patternTransform", std::nullopt, false)) m = parseTransform(*t);
    // Goes from pattern space to the viewer, then through the node's inverse into the node's own
    // space, where x and y are added last.
    m.concat(drawSprite->transformTo(viewer_));
    pv::Matrix toNode = node.drawSprite->transformTo(viewer_);
    if (!toNode.invert()) return;
    m.concat(toNode);
    m.translate(px, py);
    if (!m.isDrawable()) {
        viewer_->logOnce("tilematrix", className(), "beginPatternFill: the tile transform is singular; no fill", 2);
        return;
    }
    std::shared_ptr<pv::BitmapData> tile = target->tileOf(int(w), int(h));
    if (!tile) return;
    pv::FillStyle f;
    f.kind = pv::FillStyle::Kind::Bitmap;
    f.bitmap = std::move(tile);
    f.bitmapMatrix = m;
    f.repeat = true;
    f.smooth = false;
    node.applyServerFill(f);
}
