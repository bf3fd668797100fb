#pragma once
#include "app/svg/core/SVGNode.h"

#include <optional>
#include <string>

// A use node: draws a copy of the node its "href" names. The copy reads
// the use node's own values first, so the use node's fill, stroke,
// opacity, width and height override the target's; its "x" and "y" move
// the copy and its transform applies around it. A target that is not built
// yet is copied when it draws.
class SVGUseNode : public SVGNode {
public:
    SVGUseNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Use, root, element, source) {}
    const char* className() const override { return "SVGUseNode"; }

    void drawNode() override;
    void setAttributes() override;
    void loadAttribute(const std::string& name) override;

    const std::optional<std::string>& copiedId() const { return copiedId_; }
    SVGNode* copy() const { return useCopy_.get(); }

private:
    bool chainHoldsId(const std::string& id) const;

    std::optional<std::string> copiedId_;
};
