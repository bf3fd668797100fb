#pragma once
#include "app/svg/core/SVGNode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The node of an "svg" element. The top root is the document's registry:
// ids, the nodes waiting for an id, the SVG fonts and their listeners, and
// the count of nodes that have not drawn for the first time; it signals
// completion when that count first reaches 0. A nested root keeps no
// registry of its own and passes every registry call to its enclosing root.
class ImageLoader;
class SVGImageNode;

class SVGSVGNode : public SVGNode {
public:
    SVGSVGNode(SVGSVGNode* parentRoot, pugi::xml_node element, SVGNode* source, SVGViewer* viewer);
    ~SVGSVGNode() override;
    const char* className() const override { return "SVGSVGNode"; }

    SVGViewer* viewer;
    SVGSVGNode* parentSVGRoot;
    bool firedOnLoad = false;
    int32_t pendingRenderCount() const { return top()->_pendingRenderCount; }

    void renderPending();
    void renderFinished();
    void registerNode(SVGNode* node);
    void unregisterNode(SVGNode* node);
    void registerID(SVGNode* node);
    void unregisterID(SVGNode* node);
    SVGNode* getNode(const std::string& id) const;
    void addReference(SVGNode* node, const std::string& id);
    void deleteReference(SVGNode* node, const std::string& id);
    void invalidateReferers(const std::string& id, const SVGNode* from = nullptr);
    void registerFont(SVGNode* fontNode, const std::string& faceName);
    SVGNode* getFont(const std::string& name) const;
    void registerFontListener(SVGNode* node);

    // Hands the node to the shared loader of the address, made on first need.
    void loadImage(const std::string& address, SVGImageNode* imageNode);
    // The node hears from no loader any more.
    void forgetImageNode(SVGImageNode* imageNode);

    // Drops the node from every registry (it is going away).
    void forgetNode(SVGNode* node);

    Value inheritedAttribute(const std::string& name, const Value& fallback, bool inherit,
                             bool useStyle) const override;
    Value getStyle(const std::string& name, const Value& fallback = std::nullopt) const override;
    void registerSelf() override;
    void unregisterSelf() override;

    // The document defaults that end every inherited lookup.
    static Value initialValue(const std::string& name);

protected:
    void setXml(pugi::xml_node element) override;

private:
    SVGSVGNode* top();
    const SVGSVGNode* top() const;

    int32_t _pendingRenderCount = 0;
    std::unordered_map<std::string, SVGNode*> _idLookup;
    std::unordered_map<std::string, std::vector<SVGNode*>> _referersById;
    std::map<std::string, SVGNode*> _fonts;
    std::vector<SVGNode*> fontListeners;
    std::map<std::string, std::unique_ptr<ImageLoader>> imageCache;
};
