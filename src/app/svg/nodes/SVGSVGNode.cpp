/*
 * Keeps the document-wide registries and decides when the first rendering is complete. Calls on a
 * nested root climb through parentSVGRoot until they reach the outermost root, whose maps, font
 * listeners, image loaders and counter are the ones in use. Ids and references let a changed node
 * ask its referers to redraw, and fonts reach their listeners the same way. The registries hold
 * plain pointers, so a node has to be passed to forgetNode before it goes away.
 */
#include "app/svg/nodes/SVGSVGNode.h"

#include "app/svg/core/SVGViewer.h"
#include "app/svg/nodes/SVGImageNode.h"
#include "app/svg/utils/ImageLoader.h"

#include <algorithm>

using namespace std::literals;

// The base receives this node as its own root, and a viewer that is not given is taken from the
// enclosing root.
SVGSVGNode::SVGSVGNode(SVGSVGNode* parentRoot, pugi::xml_node element, SVGNode* source, SVGViewer* viewer_)
    : SVGNode(Kind::Svg, this, element, source), viewer(viewer_ ? viewer_ : (parentRoot ? parentRoot->viewer : nullptr)),
      parentSVGRoot(parentRoot) {}

SVGSVGNode::~SVGSVGNode() = default;

SVGSVGNode* SVGSVGNode::top() {
    SVGSVGNode* r = this;
    while (r->parentSVGRoot) r = r->parentSVGRoot;
    return r;
}

const SVGSVGNode* SVGSVGNode::top() const {
    const SVGSVGNode* r = this;
    while (r->parentSVGRoot) r = r->parentSVGRoot;
    return r;
}

void SVGSVGNode::setXml(pugi::xml_node element) {
    // Emptied before the base takes the new element, so ids, references and fonts of the previous
    // content are gone by then. Font listeners and image loaders stay.
    _idLookup.clear();
    _referersById.clear();
    _fonts.clear();
    SVGNode::setXml(element);
    if (!parentSVGRoot) {
        registerID(this);
        // Starting at 1 means one more finish than pending calls is needed: two pending nodes
        // raise it to 3, and the third finish brings it to 0.
        _pendingRenderCount = 1;
    }
}

// ---------------------------------------------------------------- counter

void SVGSVGNode::renderPending() {
    if (parentSVGRoot) return parentSVGRoot->renderPending();
    ++_pendingRenderCount;
}

void SVGSVGNode::renderFinished() {
    if (parentSVGRoot) return parentSVGRoot->renderFinished();
    --_pendingRenderCount;
    // The flag makes completion a single event; later returns to 0 are not reported.
    if (_pendingRenderCount == 0 && !firedOnLoad) {
        firedOnLoad = true;
        if (viewer) viewer->rootCompleted();
    }
}

// ---------------------------------------------------------------- ids and references

void SVGSVGNode::registerNode(SVGNode* node) {
    if (parentSVGRoot) return parentSVGRoot->registerNode(node);
    registerID(node);
}

void SVGSVGNode::unregisterNode(SVGNode* node) {
    if (parentSVGRoot) return parentSVGRoot->unregisterNode(node);
    unregisterID(node);
}

void SVGSVGNode::registerID(SVGNode* node) {
    if (parentSVGRoot) return parentSVGRoot->registerID(node);
    std::string id = node->id();
    // With duplicate ids the node registered last is the one found.
    if (!id.empty()) _idLookup[id] = node;
}

void SVGSVGNode::unregisterID(SVGNode* node) {
    if (parentSVGRoot) return parentSVGRoot->unregisterID(node);
    std::string id = node->id();
    if (!id.empty()) _idLookup.erase(id);
}

SVGNode* SVGSVGNode::getNode(const std::string& id) const {
    if (parentSVGRoot) return parentSVGRoot->getNode(id);
    auto it = _idLookup.find(id);
    return it == _idLookup.end() ? nullptr : it->second;
}

void SVGSVGNode::addReference(SVGNode* node, const std::string& id) {
    if (parentSVGRoot) return parentSVGRoot->addReference(node, id);
    auto& list = _referersById[id];
    // A node is listed once per id, so one invalidation does not ask it twice.
    if (std::find(list.begin(), list.end(), node) == list.end()) list.push_back(node);
}

void SVGSVGNode::deleteReference(SVGNode* node, const std::string& id) {
    if (parentSVGRoot) return parentSVGRoot->deleteReference(node, id);
    auto it = _referersById.find(id);
    if (it == _referersById.end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), node), list.end());
}

void SVGSVGNode::invalidateReferers(const std::string& id, const SVGNode* from) {
    if (parentSVGRoot) return parentSVGRoot->invalidateReferers(id, from);
    auto it = _referersById.find(id);
    if (it == _referersById.end()) return;
    // Copied: a redraw request may not change the list, but be safe.
    std::vector<SVGNode*> list = it->second;
    for (SVGNode* node : list) {
        // A node never asks itself to draw again, and references that keep
        // bouncing between nodes stop after a bounded number of redraws.
        if (node == from) continue;
        // A node already waiting is passed over before the counter, so this request costs it none
        // of its allowed redraws.
        if (node->waiting()) continue;
        if (++node->referenceRedraws_ > SVGViewer::kMaxReferenceRedraws) {
            if (viewer)
                viewer->logOnce("refcycle", className(),
                                "invalidateReferers: references between nodes go round in a cycle; redraws stopped", 2);
            continue;
        }
        node->invalidateDisplay();
    }
}

void SVGSVGNode::loadImage(const std::string& address, SVGImageNode* imageNode) {
    if (parentSVGRoot) return parentSVGRoot->loadImage(address, imageNode);
    // The index creates an empty slot for a new address and the next line fills it, so nodes
    // naming the same address share one loader.
    std::unique_ptr<ImageLoader>& loader = imageCache[address];
    if (!loader) loader = std::make_unique<ImageLoader>(address, viewer);
    loader->addListener(imageNode);
}

void SVGSVGNode::forgetImageNode(SVGImageNode* imageNode) {
    if (parentSVGRoot) return parentSVGRoot->forgetImageNode(imageNode);
    // The address a node asked for is not recorded here, so the node is taken off every loader.
    for (auto& [address, loader] : imageCache) loader->removeListener(imageNode);
}

// Clears the plain pointers to the node from images, ids, references, listeners and fonts, then
// settles the render count.
void SVGSVGNode::forgetNode(SVGNode* node) {
    if (parentSVGRoot) return parentSVGRoot->forgetNode(node);
    if (node->kind() == Kind::Image) forgetImageNode(static_cast<SVGImageNode*>(node));
    std::string id = node->id();
    if (!id.empty()) {
        auto it = _idLookup.find(id);
        // The entry is removed only if it still points to this node; another node may have taken
        // over the same id.
        if (it != _idLookup.end() && it->second == node) _idLookup.erase(it);
    }
    for (const std::string& ref : node->referredIds_) deleteReference(node, ref);
    fontListeners.erase(std::remove(fontListeners.begin(), fontListeners.end(), node), fontListeners.end());
    for (auto it = _fonts.begin(); it != _fonts.end();)
        it = it->second == node ? _fonts.erase(it) : std::next(it);
    // A counted node that goes before its first draw step must not hold
    // completion back.
    if (node->hasLayers() && !node->firstRenderDone_ && node != this) {
        // Set before reporting, so forgetting the node again does not lower the count twice.
        node->firstRenderDone_ = true;
        renderFinished();
    }
}

void SVGSVGNode::registerFont(SVGNode* fontNode, const std::string& faceName) {
    if (parentSVGRoot) return parentSVGRoot->registerFont(fontNode, faceName);
    // Stored before the listeners hear of it, so a lookup they make in response finds the font.
    _fonts[faceName] = fontNode;
    // Loops over a copy, so a listener that changes the list during its call cannot invalidate the
    // iteration.
    std::vector<SVGNode*> listeners = fontListeners;
    for (SVGNode* n : listeners) n->onRegisterFont(faceName);
}

SVGNode* SVGSVGNode::getFont(const std::string& name) const {
    if (parentSVGRoot) return parentSVGRoot->getFont(name);
    auto it = _fonts.find(name);
    return it == _fonts.end() ? nullptr : it->second;
}

void SVGSVGNode::registerFontListener(SVGNode* node) {
    if (parentSVGRoot) return parentSVGRoot->registerFontListener(node);
    // No check for duplicates: a node registered twice is told twice, and forgetNode removes both
    // entries.
    fontListeners.push_back(node);
}

void SVGSVGNode::registerSelf() {
    SVGNode::registerSelf();
    // The id of a nested root is entered in the enclosing document; copies are left out so that
    // they do not take the id from their source.
    if (parentSVGRoot && !isClone_ && !id().empty()) parentSVGRoot->registerNode(this);
}

void SVGSVGNode::unregisterSelf() {
    SVGNode::unregisterSelf();
    if (parentSVGRoot) {
        parentSVGRoot->unregisterNode(this);
        // Cleared last, because the call above needs it. From here on this root acts as an
        // outermost one.
        parentSVGRoot = nullptr;
    }
}

// ---------------------------------------------------------------- lookup

SVGNode::Value SVGSVGNode::initialValue(const std::string& name) {
    if (name == "fill-opacity"sv || name == "stroke-opacity"sv || name == "stroke-width"sv || name == "opacity"sv)
        return std::string("1");
    if (name == "fill"sv) return std::string("black");
    if (name == "stroke"sv) return std::string("none");
    if (name == "visibility"sv) return std::string("visible");
    if (name == "display"sv) return std::string("inline");
    // Names without a document default leave the choice to the caller's fallback.
    return std::nullopt;
}

// A nested document inherits from its host; the outermost ends the chain with the document defaults.
SVGNode::Value SVGSVGNode::inheritedAttribute(const std::string& name, const Value& fallback, bool inherit,
                                              bool useStyle) const {
    // Without svgParent the lookup ends here even for a nested root.
    if (parentSVGRoot && inherit && svgParent) return svgParent->getAttribute(name, fallback, inherit, useStyle);
    if (Value initial = initialValue(name)) return initial;
    return fallback;
}

SVGNode::Value SVGSVGNode::getStyle(const std::string& name, const Value& fallback) const {
    Value v = _getStyle(name);
    // An empty value or "inherit" counts as not set on this element.
    if (v && !v->empty() && *v != "inherit") return v;
    if (name == "shape-rendering"sv || name == "color-rendering"sv || name == "text-rendering"sv ||
        name == "image-rendering"sv)
        return std::string("auto");
    if (Value initial = initialValue(name)) {
        // These two go on to the caller's fallback, so with no fallback an unset value stays
        // distinguishable from a set one.
        if (name != "visibility"sv && name != "display"sv) return initial;
    }
    return fallback;
}
