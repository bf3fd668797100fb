#pragma once
#include "app/svg/core/SVGNode.h"

// Metadata: draws nothing; its content is built as unrecognised nodes.
class SVGMetadataNode : public SVGNode {
public:
    SVGMetadataNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::Metadata, root, element, source) {}
    const char* className() const override { return "SVGMetadataNode"; }

};
