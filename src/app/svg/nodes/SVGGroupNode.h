#pragma once
#include "app/svg/core/SVGNode.h"

// A group ("g"). Its opacity below 1 composites the content as one layer.
class SVGGroupNode : public SVGNode {
public:
    SVGGroupNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Group, root, element, source) {}
    const char* className() const override { return "SVGGroupNode"; }
    void loadAttribute(const std::string& name) override;
};
