#include "app/svg/nodes/SVGUseNode.h"

#include "app/svg/core/SVGViewer.h"
#include "app/svg/nodes/SVGSVGNode.h"
#include "app/svg/utils/SVGUnits.h"

#include <cmath>

void SVGUseNode::setAttributes() {
    // Only the position goes on the use node's layers; the copy reads the
    // use node's opacity and rotation as its own.
    if (Value x = getStyleOrAttr("x", std::nullopt, false)) {
        double n = SVGUnits::parseNumPct(x, 1024);
        if (std::isfinite(n)) drawSprite->setX(n);
    }
    if (Value y = getStyleOrAttr("y", std::nullopt, false)) {
        double n = SVGUnits::parseNumPct(y, 768);
        if (std::isfinite(n)) drawSprite->setY(n);
    }
    for (auto* layer : {topSprite.get(), clipSprite.get(), drawSprite.get(), viewBoxSprite.get()}) {
        layer->setMouseEnabled(false);
        layer->setMouseChildren(false);
    }
}

void SVGUseNode::loadAttribute(const std::string& name) {
    if (name == "x" || name == "y") SVGNode::loadAttribute(name);
}

// Content parsed inside a copy registers its ids again, so a use in a copy
// may name a fresh node made from the element that is being copied: the id
// on the use's own chain of nodes and copies tells it apart.
bool SVGUseNode::chainHoldsId(const std::string& id) const {
    for (const SVGNode* n = this; n; n = n->svgParent)
        if (id == n->xml().attribute("id").value()) return true;
    return false;
}

void SVGUseNode::drawNode() {
    if (waiting_) {
        waiting_ = false;
        drawSprite->graphics().clear();
        if (!childrenParsed_) parseChildren();
        Value href = getAttribute("href");
        if (href && !copiedId_) {
            const std::string id = href->substr(1);
            SVGNode* target = svgRoot->getNode(id);
            if (!target) {
                svgRoot->addReference(this, id);
                referredIds_.push_back(id);
            } else if (wouldCopyItself(target) || chainHoldsId(id)) {
                // A copy of the target would hold this use node again, and so on for ever.
                viewer_->logOnce("usecycle", className(),
                                 "drawNode: a use that refers to itself or to a node around it is not copied", 2);
                svgRoot->deleteReference(this, id);
                copiedId_ = id;
            } else if (viewer_->mayBuildNodeUnder(this) && viewer_->takeCopyBudget(target->xml())) {
                clearSVGChildren();
                // The target may have been one of the children just dropped.
                target = svgRoot->getNode(id);
                std::unique_ptr<SVGNode> copy = target ? target->clone(this) : nullptr;
                if (copy) {
                    viewBoxSprite->addChild(copy->topSprite);
                    copy->setSvgParent(this);
                    svgRoot->renderPending();
                    useCopy_ = std::move(copy);
                }
                svgRoot->deleteReference(this, id);
                copiedId_ = id;
            }
        }
        setAttributes();
        Value display = getAttribute("display", std::nullopt, false, true);
        topSprite->setVisible(!(display && *display == "none"));
        drawContent();
    }
    finishFirstRender();
}
