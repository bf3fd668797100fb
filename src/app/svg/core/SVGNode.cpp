/*
 * Turns SVG elements into nodes with display layers and paints them. init() reads the style,
 * builds the layers and queues the node; a later runDrawStep() parses the children, builds drawing
 * commands, paints them and applies mask, view box and filter. Attribute and style lookups climb
 * the parent chain, with special answers inside mask copies and under use nodes. Nodes refer to
 * each other by id through the root, which is how a redrawn gradient, pattern or clip path gets
 * its users redrawn.
 */
#include "app/svg/core/SVGNode.h"

#include "app/svg/core/SVGBrushPainter.h"
#include "app/svg/core/SVGViewer.h"
#include "app/svg/nodes/SVGSVGNode.h"
#include "app/svg/nodes/SVGCircleNode.h"
#include "app/svg/nodes/SVGClipPathNode.h"
#include "app/svg/nodes/SVGDefsNode.h"
#include "app/svg/nodes/SVGDescNode.h"
#include "app/svg/nodes/SVGEllipseNode.h"
#include "app/svg/nodes/SVGGroupNode.h"
#include "app/svg/nodes/SVGImageNode.h"
#include "app/svg/nodes/SVGFilterNode.h"
#include "app/svg/nodes/SVGFontNode.h"
#include "app/svg/nodes/SVGGlyphNode.h"
#include "app/svg/nodes/SVGTextNode.h"
#include "app/svg/nodes/SVGLinearGradient.h"
#include "app/svg/nodes/SVGPatternNode.h"
#include "app/svg/nodes/SVGRadialGradient.h"
#include "app/svg/nodes/SVGStopNode.h"
#include "app/svg/nodes/SVGLineNode.h"
#include "app/svg/nodes/SVGMPathNode.h"
#include "app/svg/nodes/SVGMaskNode.h"
#include "app/svg/nodes/SVGMetadataNode.h"
#include "app/svg/nodes/SVGPathNode.h"
#include "app/svg/nodes/SVGPolygonNode.h"
#include "app/svg/nodes/SVGPolylineNode.h"
#include "app/svg/nodes/SVGRectNode.h"
#include "app/svg/nodes/SVGSymbolNode.h"
#include "app/svg/nodes/SVGTitleNode.h"
#include "app/svg/nodes/SVGUnknownNode.h"
#include "app/svg/nodes/SVGUseNode.h"
#include "app/svg/utils/SVGNodeToDrawingData.h"
#include "app/svg/utils/SVGUnits.h"
#include "app/svg/utils/ShapePaths.h"
#include "app/svg/utils/TransformList.h"

#include "app/drawing/brushUtils/BrushProperties.h"

#include "platform/codec/Xml.h"
#include "platform/core/Log.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

using namespace std::literals;

namespace {

constexpr const char* kXlinkNamespace = "http://www.w3.org/1999/xlink";
// Coordinates beyond this draw nothing sensible; such paths are left out.
constexpr double kMaxCoordinate = 1e9;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && isBlank(s[a])) ++a;
    while (b > a && isBlank(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

// A colour held as a real (NaN when it did not read) to the 24 bits drawn.
uint32_t toRGB(double colour) {
    if (!std::isfinite(colour)) return 0;
    // Wraps modulo 2^32 before the cast, because casting a double outside the range of uint32_t is
    // undefined. For example -1 becomes 4294967295 and gives 0xFFFFFF.
    double wrapped = std::fmod(std::trunc(colour), 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    return static_cast<uint32_t>(wrapped) & 0xFFFFFF;
}

// The comparison is negated so that NaN fails as well: every ordered comparison with NaN is false,
// and a plain "greater than" test would let it through. An empty path passes.
bool usablePath(const VectorPath& path) {
    for (double v : path.data)
        if (!(std::fabs(v) <= kMaxCoordinate)) return false;
    return true;
}

pv::Winding windingOf(const VectorPath& path) {
    return path.winding == VectorPath::EVEN_ODD ? pv::Winding::EvenOdd : pv::Winding::NonZero;
}

} // namespace

// For these names getAttribute() ends at the node and returns the fallback instead of asking the
// parent. A new name has to go under the case of its exact length, or it will not be matched.
// getStyle() does not consult this list and climbs for any name.
bool SVGNode::isNotInherited(std::string_view name) {
    // Asked at every step of every lookup: sorted by length first.
    switch (name.size()) {
    case 1: return name == "x"sv || name == "y"sv;
    case 2: return name == "id"sv;
    case 4: return name == "mask"sv || name == "href"sv;
    case 5: return name == "width"sv;
    case 6: return name == "height"sv || name == "rotate"sv || name == "target"sv;
    case 7: return name == "opacity"sv || name == "viewBox"sv;
    case 9: return name == "transform"sv || name == "clip-path"sv;
    case 17: return name == "gradientTransform"sv;
    case 19: return name == "preserveAspectRatio"sv;
    default: return false;
    }
}

// A node with a source counts as a clone: it stays out of the root's id table and can take values
// from a use parent. The constructor only stores its arguments; init() has to follow before the
// node can draw.
SVGNode::SVGNode(Kind kind, SVGSVGNode* root, pugi::xml_node element, SVGNode* source)
    : svgRoot(root), kind_(kind), element_(element), source_(source), isClone_(source != nullptr) {}

SVGNode::~SVGNode() {
    // A node that never got a viewer is treated like one in a tree being torn down, so its layer
    // is not detached here.
    const bool wholeTree = viewer_ == nullptr || viewer_->tearingDown();
    // Layers are shared pointers that a display parent may keep alive longer than the node, so
    // their back pointers are cleared first. Where several names share one layer it is simply
    // cleared again.
    for (auto* layer : {topSprite.get(), clipSprite.get(), drawSprite.get(), viewBoxSprite.get()})
        if (layer) layer->svgNode = nullptr;
    // When the whole tree goes, the layers go with their parents.
    if (!wholeTree && topSprite && topSprite->parent()) topSprite->parent()->removeChild(topSprite.get());
}

SVGViewer* SVGNode::viewer() const { return viewer_; }

void SVGNode::init() {
    // The viewer has to be known before setXml(), because invalidateDisplay() queues nothing
    // without one. Both parseNode() and clone() call init() before the node has a parent, so
    // lookups made from here cannot climb.
    viewer_ = svgRoot ? svgRoot->viewer : nullptr;
    if (viewer_) {
        svgNodeEmbue = viewer_->svgNodeEmbue.get();
        viewer_->nodeBuilt();
    }
    setXml(element_);
    if (viewer_ && viewer_->storeDrawingData) storeDrawingData();
    registerSelf();
}

void SVGNode::storeDrawingData() {
    if (SVGNodeToDrawingData::supportedNode(*this)) {
        // Read before the node has a parent: its own values only.
        Value stroke = getStyleOrAttr("stroke", std::string("black"), false);
        if (stroke && *stroke == "currentColor") stroke = getStyleOrAttr("color", std::nullopt, false);
        // The two opacities are not multiplied: opacity is asked for only when stroke-opacity
        // yields nothing.
        Value opacity = getStyleOrAttr("stroke-opacity", std::nullopt, false);
        if (!opacity) opacity = getStyleOrAttr("opacity", std::nullopt, false);
        SVGNodeToDrawingData data;
        data.convertSVGNode(*this, getStyleOrAttr("fill", std::nullopt, false), SVGUnits::getColor(stroke), opacity,
                            getStyleOrAttr("stroke-width", std::nullopt, false));
        if (viewer_->drawingData) viewer_->drawingData->push_back(std::move(data));
    } else if (SVGNodeToDrawingData::badNodeForDrawing(*this)) {
        viewer_->containsBadNodesForDrawing = true;
    }
}

void SVGNode::setXml(pugi::xml_node element) {
    element_ = element;
    // Cleared so that the next draw reads the children of this element; nothing below the element
    // is parsed here.
    childrenParsed_ = false;
    // Has to come before createSVGSprites(), which looks up clip-path and may find it in the style
    // attribute rather than in an attribute of its own.
    parseStyle();
    createSVGSprites();
    invalidateDisplay();
}

std::string SVGNode::id() const { return element_.attribute("id").value(); }

void SVGNode::parseStyle() {
    style_.clear();
    std::string_view text = element_.attribute("style").value();
    std::size_t start = 0;
    // The bound includes text.size(), so a text ending in a semicolon yields one last empty piece,
    // which has no colon and is dropped. An empty style takes the same way out.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::size_t colon = piece.find(':');
        // A piece counts only with exactly one colon: "fill: red" is kept, while "fill" and
        // "a:b:c" are dropped.
        if (colon != std::string_view::npos && piece.find(':', colon + 1) == std::string_view::npos) {
            std::string name = trimmed(piece.substr(0, colon));
            std::string value = trimmed(piece.substr(colon + 1));
            bool replaced = false;
            // A repeated name overwrites the value at its first position, so each name is stored
            // once and ownStyle() can stop at the first match. "fill:red;stroke:blue;fill:green"
            // is stored as fill green, then stroke blue.
            for (auto& [n, v] : style_)
                if (n == name) {
                    v = value;
                    replaced = true;
                }
            if (!replaced) style_.emplace_back(std::move(name), std::move(value));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

// ---------------------------------------------------------------- kinds

std::unique_ptr<SVGNode> SVGNode::create(SVGSVGNode* root, pugi::xml_node element, SVGNode* source) {
    // Matching uses the local name in lower case, so linearGradient is compared as
    // "lineargradient". Null comes back only for the skipped names; any other name not listed
    // becomes an unknown node. The node returned is bare, and the caller still has to set its
    // depth and call init().
    std::string name(pv::Xml::localName(element.name()));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Skipped with all their content: not drawn, not counted, not captured.
    static const char* const skipped[] = {"a",   "animate", "animatemotion", "animatecolor", "animatetransform",
                                          "audio", "script", "set",          "video",        "null"};
    for (const char* s : skipped)
        if (name == s) return nullptr;
    if (name == "svg"sv) return std::make_unique<SVGSVGNode>(root, element, source, root ? root->viewer : nullptr);
    if (name == "g"sv) return std::make_unique<SVGGroupNode>(root, element, source);
    if (name == "defs"sv) return std::make_unique<SVGDefsNode>(root, element, source);
    if (name == "symbol"sv) return std::make_unique<SVGSymbolNode>(root, element, source);
    if (name == "use"sv) return std::make_unique<SVGUseNode>(root, element, source);
    if (name == "clippath"sv) return std::make_unique<SVGClipPathNode>(root, element, source);
    if (name == "mask"sv) return std::make_unique<SVGMaskNode>(root, element, source);
    if (name == "mpath"sv) return std::make_unique<SVGMPathNode>(root, element, source);
    if (name == "metadata"sv) return std::make_unique<SVGMetadataNode>(root, element, source);
    if (name == "title"sv) return std::make_unique<SVGTitleNode>(root, element, source);
    if (name == "desc"sv) return std::make_unique<SVGDescNode>(root, element, source);
    if (name == "path"sv) return std::make_unique<SVGPathNode>(root, element, source);
    if (name == "rect"sv) return std::make_unique<SVGRectNode>(root, element, source);
    if (name == "circle"sv) return std::make_unique<SVGCircleNode>(root, element, source);
    if (name == "ellipse"sv) return std::make_unique<SVGEllipseNode>(root, element, source);
    if (name == "line"sv) return std::make_unique<SVGLineNode>(root, element, source);
    if (name == "polyline"sv) return std::make_unique<SVGPolylineNode>(root, element, source);
    if (name == "polygon"sv) return std::make_unique<SVGPolygonNode>(root, element, source);
    if (name == "text"sv) return std::make_unique<SVGTextNode>(Kind::Text, root, element, source);
    if (name == "tspan"sv) return std::make_unique<SVGTextNode>(Kind::Tspan, root, element, source);
    if (name == "font"sv) return std::make_unique<SVGFontNode>(root, element, source);
    if (name == "font-face"sv) return std::make_unique<SVGFontFaceNode>(root, element, source);
    if (name == "glyph"sv) return std::make_unique<SVGGlyphNode>(Kind::Glyph, root, element, source);
    if (name == "missing-glyph"sv) return std::make_unique<SVGGlyphNode>(Kind::MissingGlyph, root, element, source);
    if (name == "__text"sv) return std::make_unique<SVGDOMTextNode>(root, element, source);
    if (name == "image"sv) return std::make_unique<SVGImageNode>(root, element, source);
    if (name == "lineargradient"sv) return std::make_unique<SVGLinearGradient>(root, element, source);
    if (name == "radialgradient"sv) return std::make_unique<SVGRadialGradient>(root, element, source);
    if (name == "stop"sv) return std::make_unique<SVGStopNode>(root, element, source);
    if (name == "pattern"sv) return std::make_unique<SVGPatternNode>(root, element, source);
    if (name == "filter"sv) return std::make_unique<SVGFilterNode>(root, element, source);
    return std::make_unique<SVGUnknownNode>(root, element, source);
}

// ---------------------------------------------------------------- layers

void SVGNode::createSVGSprites() {
    // Builds the nest top, clip, draw, viewBox from the outside in. A layer is created only where
    // the element needs it; otherwise the name points at the layer outside it. An element with
    // none of these attributes has one layer under all four names (unless its kind asks for a view
    // box layer); with only x, top and clip are one layer, draw and viewBox another. removeMask()
    // relies on this sharing when it compares layers.
    topSprite = SVGSprite::create(this);
    const bool transform = bool(element_.attribute("transform"));
    const bool clip = bool(getStyleOrAttr("clip-path", std::nullopt, false));
    const bool viewBox = bool(element_.attribute("viewBox"));
    clipSprite = topSprite;
    // The separate clip layer lets a mask copy, which is added to topSprite, sit beside the masked
    // content instead of inside it.
    if (transform || clip) {
        clipSprite = SVGSprite::create(this);
        topSprite->addChild(clipSprite);
    }
    drawSprite = clipSprite;
    // The position goes on drawSprite and the transform matrix on topSprite. On one shared layer,
    // the matrix that transformNode() sets last would overwrite the position.
    if (clip || element_.attribute("x") || element_.attribute("y")) {
        drawSprite = SVGSprite::create(this);
        clipSprite->addChild(drawSprite);
    }
    viewBoxSprite = drawSprite;
    if (viewBox || kind_ == Kind::Svg || kind_ == Kind::Text || kind_ == Kind::Tspan) {
        viewBoxSprite = SVGSprite::create(this);
        drawSprite->addChild(viewBoxSprite);
    }
}

// ---------------------------------------------------------------- children

void SVGNode::parseChildren() {
    // Marked before the work starts, so that a failure part way does not make the next draw add
    // the same children a second time.
    childrenParsed_ = true;
    const bool withText = hasText();
    std::string text;
    // Text is gathered in document order from plain text, CDATA and "__text" elements and handed
    // over in a single setText() call. A "__text" element also becomes a child node like any other
    // element.
    for (pugi::xml_node child : element_.children()) {
        switch (child.type()) {
        case pugi::node_element: {
            if (withText && std::string_view(pv::Xml::localName(child.name())) == "__text")
                text += child.text().get();
            if (auto node = parseNode(child)) addSVGChild(std::move(node));
            break;
        }
        case pugi::node_pcdata:
        case pugi::node_cdata:
            if (withText) text += child.value();
            break;
        default:
            break;
        }
    }
    if (withText) setText(text);
}

std::unique_ptr<SVGNode> SVGNode::parseNode(pugi::xml_node element) {
    // The viewer can refuse further nodes under this one; the element is then left out together
    // with its content.
    if (viewer_ && !viewer_->mayBuildNodeUnder(this)) return nullptr;
    // A nested svg's children register with it, and so with the top root.
    SVGSVGNode* root = kind_ == Kind::Svg ? static_cast<SVGSVGNode*>(this) : svgRoot;
    std::unique_ptr<SVGNode> node = create(root, element);
    if (!node) return nullptr;
    node->depth_ = depth_ + 1;
    node->init();
    return node;
}

void SVGNode::addSVGChild(std::unique_ptr<SVGNode> child) {
    // The child arrives with init() done but no parent; from here on its lookups can climb. Its
    // top layer goes into viewBoxSprite, so this node's position, transform and view box apply to
    // it. The renderPending() call is answered by finishFirstRender() of the child.
    child->setSvgParent(this);
    if (child->hasLayers()) {
        viewBoxSprite->addChild(child->topSprite);
        svgRoot->renderPending();
    }
    children_.push_back(std::move(child));
}

void SVGNode::addSVGChildMask(std::unique_ptr<SVGNode> copy) {
    // A node whose clip layer is its top layer keeps its mask through
    // removeMask; a new copy replaces the old one here.
    dropMaskCopy();
    // The copy is held by maskCopy_ and not by children_, so loops over the children, such as
    // setVisibility() and clearSVGChildren(), pass it by. Its depth is set again here because
    // clone() derived it from the source node.
    copy->setSvgParent(this);
    copy->depth_ = depth_ + 1;
    topSprite->addChild(copy->topSprite);
    svgRoot->renderPending();
    maskCopy_ = std::move(copy);
}

void SVGNode::clearSVGChildren() {
    // Each subtree is released while its nodes still exist, so the root has forgotten them by the
    // time children_.clear() destroys them.
    for (auto& child : children_) {
        child->releaseSubtree();
        if (child->topSprite && child->topSprite->parent() == viewBoxSprite.get())
            viewBoxSprite->removeChild(child->topSprite.get());
    }
    children_.clear();
}

void SVGNode::releaseSubtree() {
    // Makes a subtree ready for destruction. With waiting_ off, a late draw step has nothing to
    // paint; replacing life_ lets weak references to the old token expire; and the root drops its
    // pointers to the node.
    forEachInSubtree([](SVGNode& n) {
        n.waiting_ = false;
        n.life_ = std::make_shared<char>();
        if (n.svgRoot) n.svgRoot->forgetNode(&n);
    });
}

std::unique_ptr<SVGNode> SVGNode::clone(SVGNode* adopter) {
    // The element is copied into a document of its own, so the clone can be changed without
    // touching the source's XML.
    auto doc = std::make_shared<pugi::xml_document>();
    pugi::xml_node copy = doc->append_copy(element_);
    // The copy stands alone: bring along the namespace declarations in scope.
    for (pugi::xml_node n = element_.parent(); n && n.type() == pugi::node_element; n = n.parent())
        for (pugi::xml_attribute a : n.attributes()) {
            // The walk goes outwards from the nearest ancestor, and a declaration already on the
            // copy is kept, so the innermost binding of a prefix wins, as XML scoping requires.
            std::string_view name = a.name();
            if ((name == "xmlns"sv || name.substr(0, 6) == "xmlns:") && !copy.attribute(a.name()))
                copy.append_attribute(a.name()) = a.value();
        }
    prepareCloneElement(copy);
    // The root is taken from the node that will hold the copy, so that ids are looked up and draws
    // are reported in that tree. Without an adopter it is the source's own place.
    SVGNode* home = adopter ? adopter : this;
    SVGSVGNode* root = home->kind_ == Kind::Svg ? static_cast<SVGSVGNode*>(home) : home->svgRoot;
    std::unique_ptr<SVGNode> node = create(root, copy, this);
    if (!node) return nullptr;
    // The chain lists this node first and then whatever it was itself copied from. If C was cloned
    // to B and B to A, then A holds B, C. wouldCopyItself() searches it to recognise copies of
    // copies.
    node->sourceChain_.reserve(sourceChain_.size() + 1);
    node->sourceChain_.push_back(this);
    node->sourceChain_.insert(node->sourceChain_.end(), sourceChain_.begin(), sourceChain_.end());
    // element_ is only a handle into this document, so the clone has to own the document for as
    // long as it lives.
    node->ownDoc_ = std::move(doc);
    node->depth_ = depth_ + 1;
    node->init();
    return node;
}

bool SVGNode::wouldCopyItself(const SVGNode* target) const {
    // Checks this node, its ancestors and the sources each of them was copied from. Copying such a
    // target would bring along another copy of this node, which would ask for the same copy again
    // without end. A path inside group G that is clipped by G is caught when the walk reaches G.
    for (const SVGNode* n = this; n; n = n->svgParent) {
        if (n == target) return true;
        for (const SVGNode* s : n->sourceChain_)
            if (s == target) return true;
    }
    return false;
}

// ---------------------------------------------------------------- render queue

void SVGNode::invalidateDisplay() {
    // waiting_ is the mark of a node already queued, so several changes before the next draw cost
    // one draw. Nodes without layers or viewer, and those of a killed viewer, are not queued.
    if (!hasLayers() || waiting_ || !viewer_ || viewer_->killed()) return;
    waiting_ = true;
    viewer_->enqueue(this);
}

void SVGNode::invalidateChildren() {
    // Goes through the whole subtree, not just the direct children, since an inherited value may
    // be used at any depth.
    for (auto& child : children_) {
        child->invalidateDisplay();
        child->invalidateChildren();
    }
    if (useCopy_) {
        useCopy_->invalidateDisplay();
        useCopy_->invalidateChildren();
    }
}

void SVGNode::runDrawStep() {
    // An exception ends the draw of this node only. It still counts as rendered, because otherwise
    // the root would go on waiting for its first render.
    try {
        drawNode();
    } catch (const std::exception& e) {
        logError(std::string("drawNode: ") + e.what());
        finishFirstRender();
    } catch (...) {
        logError("drawNode: unknown error");
        finishFirstRender();
    }
}

void SVGNode::finishFirstRender() {
    // The root is told once, however often the node redraws, so later draws do not answer a
    // renderPending() that was never sent.
    if (firstRenderDone_) return;
    firstRenderDone_ = true;
    svgRoot->renderFinished();
}

void SVGNode::drawAsDefinitions(bool needsParentLayer) {
    // For nodes that hold definitions: the layer is hidden, but the children are still parsed,
    // since building them is what registers their ids for url and href lookups.
    topSprite->setVisible(false);
    if (waiting_) {
        waiting_ = false;
        if (!childrenParsed_) parseChildren();
    }
    // With needsParentLayer the first render is reported only once the top layer hangs somewhere;
    // until then the report is left to a later step.
    if (!needsParentLayer || topSprite->parent()) finishFirstRender();
}

void SVGNode::drawNode() {
    if (waiting_) {
        // Cleared before the work, so a change made while drawing queues the node again instead of
        // being lost.
        waiting_ = false;
        drawSprite->graphics().clear();
        removeBrushMarks();
        // Children must exist before setVisibility(), which descends into them.
        if (!childrenParsed_) parseChildren();
        setAttributes();
        setVisibility("visible");
        // Read from the node alone, without climbing: hiding topSprite already hides the layers of
        // the whole subtree below it.
        Value display = getAttribute("display", std::nullopt, false, true);
        if (display && *display == "none") {
            topSprite->setVisible(false);
        } else {
            topSprite->setVisible(true);
            drawContent();
        }
        // Nodes that called addReference() with this id are queued again, as what they show may
        // depend on this content. This happens for a display of "none" too, since vanishing is
        // also a change.
        const std::string myId = id();
        if (!myId.empty()) svgRoot->invalidateReferers(myId, this);
        // Users of a pattern refer to the pattern's id and not to the ids of its content, so a
        // node drawn inside one has to pass the change on.
        if (SVGNode* pattern = getPatternAncestor()) {
            pattern->patternContentDrew();
            const std::string patternId = pattern->id();
            if (!patternId.empty()) svgRoot->invalidateReferers(patternId, this);
        }
    }
    finishFirstRender();
}

// ---------------------------------------------------------------- attributes

void SVGNode::setAttributes() {
    loadAttribute("x");
    loadAttribute("y");
    loadAttribute("rotate");
    loadAttribute("opacity");
    for (auto* layer : {topSprite.get(), clipSprite.get(), drawSprite.get(), viewBoxSprite.get()}) {
        layer->setMouseEnabled(false);
        layer->setMouseChildren(false);
    }
}

void SVGNode::loadAttribute(const std::string& name) {
    // Looks at the node itself and does not climb. The base sizes 1024 and 768 used below are the
    // same ones that getWidth() and getHeight() return when the node has no size.
    Value v = getStyleOrAttr(name, std::nullopt, false);
    if (!v) return;
    // A value that does not read leaves the layer as it was.
    if (name == "x"sv) {
        double n = SVGUnits::parseNumPct(v, 1024);
        if (std::isfinite(n)) drawSprite->setX(n);
    } else if (name == "y"sv) {
        double n = SVGUnits::parseNumPct(v, 768);
        if (std::isfinite(n)) drawSprite->setY(n);
    } else if (name == "rotate"sv) {
        double n = SVGUnits::parseNum(v);
        if (std::isfinite(n)) drawSprite->setRotation(n);
    } else if (name == "opacity"sv) {
        double n = SVGUnits::parseNum(v);
        if (std::isfinite(n)) drawSprite->setAlpha(n);
    }
}

void SVGNode::setVisibility(const std::string& value, bool skipIfOwn) {
    if (!hasLayers()) return;
    // A use node's opacity is read by its copy, never set on its own layers.
    if (kind_ != Kind::Use && (!skipIfOwn || !getAttribute("visibility", std::nullopt, false, true))) {
        double opacity = SVGUnits::parseNum(getStyleOrAttr("opacity"));
        if (std::isfinite(opacity)) drawSprite->setAlpha(opacity);
    }
    // Children are visited with skipIfOwn set: one that has its own visibility keeps its alpha,
    // but its children are still visited. A child without layers ends the descent at that point.
    for (auto& child : children_) child->setVisibility(value, true);
}

// The base class has no shape, so it leaves an empty list and draw() paints nothing.
void SVGNode::generateGraphicsCommands() { _graphicsCommands.clear(); }

void SVGNode::transformNode() {
    // The reset comes first: it removes a transform that is no longer in the XML, and on a shared
    // layer it would otherwise wipe out the x, y and rotation loaded next.
    topSprite->setMatrix(pv::Matrix());
    loadAttribute("x");
    loadAttribute("y");
    loadAttribute("rotate");
    if (pugi::xml_attribute t = element_.attribute("transform")) topSprite->setMatrix(parseTransform(t.value()));
}

pv::Matrix SVGNode::parseTransform(std::string_view text, const pv::Matrix& start) const {
    return TransformList::parse(text, start);
}

std::optional<ViewBox> SVGNode::getViewBox() const {
    pugi::xml_attribute a = element_.attribute("viewBox");
    if (!a) return std::nullopt;
    return ViewBox::parse(a.value());
}

void SVGNode::applyViewBox() {
    std::optional<ViewBox> box = getViewBox();
    if (!box) return;
    Value align = getAttribute("preserveAspectRatio", std::nullopt, false);
    pv::Matrix m = box->fit(align ? *align : "xMidYMid meet", getWidth(), getHeight());
    // A matrix with NaN or infinite parts, as a size that does not read can give, is dropped and
    // the layer keeps its previous one.
    if (m.isFinite()) viewBoxSprite->setMatrix(m);
}

double SVGNode::getWidth() const {
    // The width name is on the not-inherited list, so a node without one gets 1024 rather than the
    // width of the element around it; a copy under a use node can still take the use element's
    // width.
    Value v = getAttribute("width");
    return v ? SVGUnits::parseNumPct(v, 1024) : 1024;
}

double SVGNode::getHeight() const {
    Value v = getAttribute("height");
    return v ? SVGUnits::parseNumPct(v, 768) : 768;
}

void SVGNode::setAttribute(const std::string& name, const std::string& value, const char* ns) {
    pugi::xml_attribute a =
        ns ? pv::Xml::attribute(element_, ns, name) : element_.attribute(name.c_str());
    if (!a) a = element_.append_attribute(name.c_str());
    a.set_value(value.c_str());
    // style_ is a parsed copy of the attribute, so it is rebuilt before the handler below queues a
    // draw that reads it.
    if (name == "style"sv) parseStyle();
    handleAttrChange(name, value, ns);
}

void SVGNode::handleAttrChange(const std::string& name, const std::string& value, const char*) {
    // Attributes that only place the node are applied to its layers at once, without painting
    // again. Anything else goes through the draw queue.
    if (name == "transform"sv || name == "viewBox"sv || name == "x"sv || name == "y"sv || name == "rotate"sv) {
        transformNode();
        applyViewBox();
    } else {
        invalidateDisplay();
        // A new style text does not tell which property changed, so it is searched for the two
        // words whose effect reaches the children. Groups and text nodes pass on every such
        // change, because their children inherit paint from them.
        const bool mentions = value.find("display") != std::string::npos || value.find("visibility") != std::string::npos;
        if (name == "display"sv || name == "visibility"sv || (name == "style"sv && mentions) || kind_ == Kind::Group ||
            kind_ == Kind::Text)
            invalidateChildren();
    }
    // Done for both branches: moving a node inside a pattern alters the tile just as repainting it
    // does.
    if (SVGNode* pattern = getPatternAncestor()) {
        pattern->patternContentDrew();
        svgRoot->invalidateReferers(pattern->id());
    }
}

std::string SVGNode::getText() const { return element_.text().get(); }

// ---------------------------------------------------------------- lookup

SVGNode::Value SVGNode::ownAttribute(const char* name) const {
    pugi::xml_attribute a = element_.attribute(name);
    // Only an absent attribute gives nullopt. One that is present but empty gives an empty string,
    // which counts as a value and ends the lookup.
    if (!a) return std::nullopt;
    return std::string(a.value());
}

SVGNode::Value SVGNode::ownStyle(const std::string& name) const {
    for (const auto& [n, v] : style_)
        if (n == name) return v;
    return std::nullopt;
}

SVGNode::Value SVGNode::maskOverride(const std::string& name, bool forStyle) {
    // Content of a mask copy is painted solid: black fill, full opacity, no stroke, whatever the
    // source element says. A nullopt result means the name is not overridden. For filter, the
    // style lookup gets no value and the attribute lookup gets "none".
    if (name == "opacity"sv || name == "fill-opacity"sv || name == "stroke-width"sv || name == "stroke-opacity"sv)
        return std::string("1");
    if (name == "fill"sv) return std::string("black");
    if (name == "stroke"sv) return std::string("none");
    if (name == "filter"sv) return forStyle ? Value() : Value("none");
    return std::nullopt;
}

bool SVGNode::parentIsUse() const { return svgParent && svgParent->kind_ == Kind::Use; }

SVGNode::Value SVGNode::_getAttribute(const std::string& name, bool useStyle) const {
    // Sources are tried in a fixed order: the mask override, the namespaced href and base, the use
    // parent, the own style if asked for, and last the plain attribute. The two flags are tested
    // first so that ordinary nodes do not pay for the ancestor search.
    if ((isMask || insideMaskCopy_) && getMaskAncestor())
        if (Value v = maskOverride(name, false)) return v;
    if (name == "href"sv) {
        // An href that is empty counts as missing, unlike other attributes.
        pugi::xml_attribute a = pv::Xml::attribute(element_, kXlinkNamespace, "href");
        if (!a || !*a.value()) return std::nullopt;
        return std::string(a.value());
    }
    if (name == "base"sv) {
        pugi::xml_attribute a = pv::Xml::attribute(element_, pv::Xml::kXmlNamespace, "base");
        if (a && *a.value()) return std::string(a.value());
    }
    // A copy directly under a use node prefers the values written on the use element to its own.
    // Position and transform are left out because they place the use node itself; taking them here
    // as well would shift the copy twice.
    if (isClone_ && parentIsUse() && name != "x"sv && name != "y"sv && name != "transform"sv) {
        Value v = svgParent->ownStyle(name);
        if (!v) v = svgParent->ownAttribute(name.c_str());
        if (v) return v;
    }
    if (useStyle)
        if (Value v = ownStyle(name)) return v;
    return ownAttribute(name.c_str());
}

SVGNode::Value SVGNode::getAttribute(const std::string& name, const Value& fallback, bool inherit,
                                     bool useStyle) const {
    Value v = _getAttribute(name, useStyle);
    // The word "inherit" is handled like a missing value, so the lookup goes on as if the
    // attribute were absent.
    if (v && *v != "inherit") return v;
    if (isNotInherited(name)) {
        // Opacity without a value reads as "1" unless the caller gave a fallback, so an element
        // that does not mention it is opaque.
        if (!fallback && name == "opacity"sv) return std::string("1");
        return fallback;
    }
    return inheritedAttribute(name, fallback, inherit, useStyle);
}

SVGNode::Value SVGNode::inheritedAttribute(const std::string& name, const Value& fallback, bool inherit,
                                           bool useStyle) const {
    // With inherit off the search ends at this node, which lets callers tell a value of the node's
    // own from one further up.
    if (inherit && svgParent) return svgParent->getAttribute(name, fallback, inherit, useStyle);
    return fallback;
}

SVGNode::Value SVGNode::_getStyle(const std::string& name) const {
    // Inside a mask copy these names are answered by the override alone. Even when it has nothing
    // for filter, the style written on the copied element is not consulted.
    if (getMaskAncestor())
        if (name == "opacity"sv || name == "fill-opacity"sv || name == "stroke-width"sv || name == "stroke-opacity"sv ||
            name == "fill"sv || name == "stroke"sv || name == "filter"sv)
            return maskOverride(name, true);
    if (isClone_ && parentIsUse())
        if (Value v = svgParent->ownStyle(name)) return v;
    return ownStyle(name);
}

SVGNode::Value SVGNode::getStyle(const std::string& name, const Value& fallback) const {
    Value v = _getStyle(name);
    if (v && *v != "inherit") return v;
    if (svgParent) return svgParent->getStyle(name, fallback);
    return fallback;
}

const SVGNode* SVGNode::getMaskAncestor() const {
    // The flags settle the common case without climbing; this runs inside nearly every lookup.
    if (!isMask && !insideMaskCopy_) return nullptr;
    for (const SVGNode* n = this; n; n = n->svgParent) {
        // Tested before the svg stop below, so an svg element that is itself the mask copy is
        // still found.
        if (n->isMask) return n;
        if (n->kind_ == Kind::Svg) return nullptr;
    }
    return nullptr;
}

void SVGNode::setSvgParent(SVGNode* parent) {
    svgParent = parent;
    // Whether a node up to the nearest svg node is a mask copy; fixed once
    // the node has its parent (copies are marked before they are added).
    insideMaskCopy_ = kind_ != Kind::Svg && parent && (parent->isMask || parent->insideMaskCopy_) &&
                      !(parent->kind_ == Kind::Svg && !parent->isMask);
}

SVGNode* SVGNode::getPatternAncestor() const {
    // Starts at the parent, so a pattern does not find itself, and stops at the nearest svg node.
    for (SVGNode* n = svgParent; n && n->kind_ != Kind::Svg; n = n->svgParent)
        if (n->kind_ == Kind::Pattern) return n;
    return nullptr;
}

SVGNode* SVGNode::getClipPathAncestor() const {
    for (SVGNode* n = svgParent; n && n->kind_ != Kind::Svg; n = n->svgParent)
        if (n->kind_ == Kind::ClipPath) return n;
    return nullptr;
}

std::optional<std::string> SVGNode::urlId(const std::string& value) {
    // Written as i + 4 <= size() because size() - 4 would wrap around for texts shorter than four
    // characters.
    for (std::size_t i = 0; i + 4 <= value.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(value[i])) != 'u' ||
            std::tolower(static_cast<unsigned char>(value[i + 1])) != 'r' ||
            std::tolower(static_cast<unsigned char>(value[i + 2])) != 'l' || value[i + 3] != '(')
            continue;
        std::size_t j = i + 4;
        while (j < value.size() && isBlank(value[j])) ++j;
        if (j >= value.size() || value[j] != '#') return std::nullopt;
        std::size_t close = value.find(')', j);
        if (close == std::string::npos) return std::nullopt;
        // Blanks around the id are dropped: in "url( #a )" the # is at 5 and the bracket at 8, so
        // the two characters "a " are taken and trimmed to "a". Only the first "url(" in the text
        // is considered.
        return trimmed(std::string_view(value).substr(j + 1, close - j - 1));
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- paint

void SVGNode::nodeBeginFill() {
    pv::Graphics& g = drawSprite->graphics();
    // Within one draw every path of the node sets up the same paint: the
    // lookups run once and the result is replayed.
    if (paint_.valid) {
        hasFill = paint_.hasFill;
        fillColour = paint_.fillColour;
        fillAlpha = paint_.fillAlpha;
        lineWidth = paint_.lineWidth;
        lineColour = paint_.lineColour;
        lineAlpha = paint_.lineAlpha;
        // A gradient or bitmap fill is replayed from its stored description, a plain one from its
        // colour. If the first path began no fill, none is begun here either.
        if (paint_.serverFill) applyServerFill(*paint_.serverFill);
        else if (paint_.fillBegun) g.beginFill(paint_.fillRGB, fillAlpha);
        applyLineStyle();
        return;
    }
    // Results of an earlier draw are dropped before the lookups, since the gradient and plain line
    // entries are written only when a paint server applies.
    paint_.fillBegun = false;
    paint_.serverFill.reset();
    paint_.lineGradient.reset();
    paint_.plainLine.reset();
    fillColour = 0;
    fillAlpha = 0;
    Value fill = getStyleOrAttr("fill");
    // Outlined drawings ignore references: a url fill goes through the plain branch below and is
    // painted white there.
    std::optional<std::string> ref = (!viewer_->outlined && fill) ? urlId(*fill) : std::nullopt;
    if (ref) {
        // Recorded even when the id is not known yet. The target's own draw calls
        // invalidateReferers(), which brings this node back once the definition exists.
        svgRoot->addReference(this, *ref);
        referredIds_.push_back(*ref);
        if (SVGNode* target = svgRoot->getNode(*ref)) {
            // Gradient and pattern fills count as fills of no plain alpha,
            // so that such a path is never brushed.
            if (target->kind_ == Kind::LinearGradient || target->kind_ == Kind::RadialGradient) {
                hasFill = true;
                static_cast<SVGGradient*>(target)->beginGradientFill(*this);
            } else if (target->kind_ == Kind::Pattern) {
                hasFill = true;
                static_cast<SVGPatternNode*>(target)->beginPatternFill(*this);
            }
        }
    } else {
        Value value = fill;
        if (value && *value == "currentColor") {
            hasFill = true;
            value = getStyleOrAttr("color");
        }
        const bool none = value && *value == "none";
        if (!none) {
            hasFill = true;
            auto [colour, alpha] = SVGUnits::getColorAndAlpha(value);
            fillColour = colour;
            // The opacity property and the colour's own alpha multiply: 0.5 and 0.5 give 0.25. A
            // product that is not finite counts as fully transparent.
            fillAlpha = SVGUnits::parseNum(getStyleOrAttr("fill-opacity")) * alpha;
            if (!std::isfinite(fillAlpha)) fillAlpha = 0;
        }
        Value visibility = getStyleOrAttr("visibility");
        Value pointerEvents = getStyleOrAttr("pointer-events", std::string("visiblePainted"));
        // A pointer-events value of "all" begins a fill even for a fill of "none". fillAlpha is
        // still 0 in that case, so the area is there but not seen.
        if ((!none && !(visibility && *visibility == "hidden")) || (pointerEvents && *pointerEvents == "all")) {
            paint_.fillBegun = true;
            paint_.fillRGB = viewer_->outlined ? 0xFFFFFF : toRGB(fillColour);
            g.beginFill(paint_.fillRGB, fillAlpha);
        }
    }
    nodeBeginStroke();
    // The result is kept only while draw() runs. Calls from elsewhere look everything up again,
    // because attributes may have changed in between.
    if (paintCacheOn_) {
        paint_.valid = true;
        paint_.hasFill = hasFill;
        paint_.fillColour = fillColour;
        paint_.fillAlpha = fillAlpha;
        paint_.lineWidth = lineWidth;
        paint_.lineColour = lineColour;
        paint_.lineAlpha = lineAlpha;
    }
}

void SVGNode::nodeBeginStroke() {
    Value hint = getStyle("shape-rendering");
    Value stroke = getStyleOrAttr("stroke");
    Value visibility = getStyleOrAttr("visibility");
    // Short-circuiting matters here: the stroke is read only after it is known to exist, and later
    // code may read it only when noStroke is false.
    const bool noStroke = !stroke || stroke->empty() || *stroke == "none" || (visibility && *visibility == "hidden");
    if (noStroke) {
        lineAlpha = 0;
        lineColour = 0;
        lineWidth = 0;
    } else {
        Value colourValue = *stroke == "currentColor" ? getStyleOrAttr("color") : stroke;
        lineColour = SVGUnits::parseNum(colourValue);
        lineAlpha = SVGUnits::parseNum(getStyleOrAttr("stroke-opacity"));
        lineWidth = SVGUnits::parseNum(getStyleOrAttr("stroke-width"));
        if (!std::isfinite(lineAlpha)) lineAlpha = 0;
        // A width that does not read is no width; the capture carries it too.
        if (!std::isfinite(lineWidth) || lineWidth < 0) lineWidth = 0;
    }
    Value capValue = getStyleOrAttr("stroke-linecap");
    pv::CapsStyle caps = pv::CapsStyle::None;
    if (capValue && *capValue == "round") caps = pv::CapsStyle::Round;
    else if (capValue && *capValue == "square") caps = pv::CapsStyle::Square;
    // When stroke-linejoin is neither round nor bevel, shape-rendering decides: absent, "auto" or
    // "optimizeSpeed" gives round joins, any other hint gives mitred ones.
    Value joinValue = getStyleOrAttr("stroke-linejoin");
    pv::JointStyle joins;
    if (joinValue && *joinValue == "round") joins = pv::JointStyle::Round;
    else if (joinValue && *joinValue == "bevel") joins = pv::JointStyle::Bevel;
    else if (!hint || *hint == "optimizeSpeed" || *hint == "auto") joins = pv::JointStyle::Round;
    else joins = pv::JointStyle::Miter;
    double miterLimit = SVGUnits::parseNum(getStyleOrAttr("stroke-miterlimit", std::string("4")));
    if (!std::isfinite(miterLimit)) miterLimit = 4;
    // In outlined drawings a nonWhiteColour above 0 replaces the stroke colour; at 0 the colour
    // stays. It has to happen before lineRGB is derived below.
    if (viewer_->outlined && viewer_->nonWhiteColour > 0) lineColour = viewer_->nonWhiteColour;
    paint_.lineRGB = toRGB(lineColour);
    paint_.caps = caps;
    paint_.joins = joins;
    paint_.miterLimit = miterLimit;
    // Sets the plain line first, so a stroke whose reference leads to no gradient still has a
    // style in force.
    applyLineStyle();
    if (!noStroke)
        if (std::optional<std::string> ref = urlId(*stroke)) {
            svgRoot->addReference(this, *ref);
            referredIds_.push_back(*ref);
            SVGNode* target = svgRoot->getNode(*ref);
            if (target && (target->kind_ == Kind::LinearGradient || target->kind_ == Kind::RadialGradient))
                static_cast<SVGGradient*>(target)->lineGradientStyle(*this, lineAlpha);
        }
}

void SVGNode::applyServerFill(const pv::FillStyle& fill) {
    pv::Graphics& g = drawSprite->graphics();
    paint_.fillBegun = true;
    // Kept so that nodeBeginFill() can replay the fill for the node's next path without asking the
    // gradient or pattern again. During such a replay the argument is this stored value itself.
    paint_.serverFill = fill;
    switch (fill.kind) {
    case pv::FillStyle::Kind::Solid: g.beginFill(fill.color, fill.alpha); break;
    case pv::FillStyle::Kind::Gradient: {
        const pv::Gradient& gr = fill.gradient;
        g.beginGradientFill(gr.type, gr.colors, gr.alphas, gr.ratios, gr.matrix, gr.spread, gr.interpolation,
                            gr.focalPointRatio);
        break;
    }
    case pv::FillStyle::Kind::Bitmap: g.beginBitmapFill(fill.bitmap, fill.bitmapMatrix, fill.repeat, fill.smooth); break;
    case pv::FillStyle::Kind::None: g.endFill(); break;
    }
}

// A gradient line and a plain server line exclude each other. Each of the two setters clears the
// other's entry, so applyLineStyle() finds at most one of them.
void SVGNode::applyServerLineGradient(const pv::Gradient& gradient) {
    paint_.lineGradient = gradient;
    paint_.plainLine.reset();
    applyLineStyle();
}

void SVGNode::applyServerPlainLine(double width, uint32_t rgb, double alpha) {
    paint_.plainLine = PaintSetUp::PlainLine{width, rgb, alpha};
    paint_.lineGradient.reset();
    applyLineStyle();
}

void SVGNode::applyLineStyle() {
    pv::Graphics& g = drawSprite->graphics();
    if (paint_.plainLine) {
        g.lineStyle(paint_.plainLine->width, paint_.plainLine->rgb, paint_.plainLine->alpha);
        return;
    }
    // An invisible line outside a mask copy is no line: the same picture
    // without stroking every filled path once more. A mask copy keeps it,
    // since masks count coverage, not opacity.
    if (lineAlpha == 0 && !getMaskAncestor()) {
        g.lineStyle();
        return;
    }
    // The gradient call carries no width, caps or joins, so the line style has to be set before
    // it.
    g.lineStyle(lineWidth, paint_.lineRGB, lineAlpha, false, pv::LineScaleMode::Normal, paint_.caps, paint_.joins,
                paint_.miterLimit);
    if (const auto& gr = paint_.lineGradient)
        g.lineGradientStyle(gr->type, gr->colors, gr->alphas, gr->ratios, gr->matrix, gr->spread, gr->interpolation,
                            gr->focalPointRatio);
}

// Walks from the last child to the first, because removing a child moves the later ones down and a
// forward loop would step over the next mark. Node layers are kept even if they bear the same
// name.
void SVGNode::removeBrushMarks() {
    // The brush painter's marks of the previous draw: layers that belong to no node.
    for (int i = drawSprite->numChildren() - 1; i >= 0; --i) {
        pv::DisplayObject* child = drawSprite->getChildAt(i).get();
        if (child && child->name() == kBrushMarksName && !dynamic_cast<SVGSprite*>(child)) drawSprite->removeChildAt(i);
    }
}

void SVGNode::nodeEndFill() { drawSprite->graphics().endFill(); }

bool SVGNode::brushApplies() const {
    if (!svgNodeEmbue || lineAlpha == 0 || svgNodeEmbue->brush == 0) return false;
    // Gradient and pattern fills arrive with hasFill set and fillAlpha 0, as does a plain fill of
    // zero opacity. All of them get ordinary lines.
    if (hasFill && fillAlpha == 0) return false;
    return true;
}

void SVGNode::paintPath(const VectorPath& path, bool enclosesArea) {
    nodeBeginFill();
    // A straight line path (a line, a rect's edge) has no area to fill; an
    // open fill would only make the display retrace the line back to its
    // start, stroking it twice.
    if (!enclosesArea && paint_.fillBegun) drawSprite->graphics().endFill();
    // The fill has already been begun at this point, so the early exit has to end it as well.
    if (!usablePath(path)) {
        viewer_->logOnce("coords", className(), "draw: a path with coordinates that are not finite is left out", 2);
        nodeEndFill();
        return;
    }
    pv::Graphics& g = drawSprite->graphics();
    SVGBrushPainter* painter = viewer_->brushPainter();
    if (brushApplies() && painter) {
        painter->paintPath(*drawSprite, path, lineWidth, toRGB(lineColour), lineAlpha, viewer_->lineScaleDown,
                           *svgNodeEmbue);
    } else {
        if (brushApplies())
            viewer_->logOnce("brush", className(), "draw: no brush renderer; brush strokes drawn as plain lines", 2);
        g.drawPath(path.commands, path.data, windingOf(path));
    }
    // Uses the layer matrices in force at this moment, which is why drawContent() calls
    // transformNode() before draw().
    const pv::Matrix m = drawSprite->transformTo(viewer_);
    CapturedPath entry;
    entry.path.commands = path.commands;
    entry.path.winding = path.winding;
    entry.path.data.resize(path.data.size());
    // The data holds x, y pairs, and control points are mapped the same way as end points. The
    // bound i + 1 keeps a stray last value from being read as half a pair.
    for (std::size_t i = 0; i + 1 < path.data.size(); i += 2) {
        pv::Point p = m.transformPoint({path.data[i], path.data[i + 1]});
        entry.path.data[i] = p.x;
        entry.path.data[i + 1] = p.y;
    }
    entry.width = lineWidth;
    // Tested again after mapping, since scaling can push a path over the limit: 5e8 at a scale of
    // 4 becomes 2e9. Such a path has been drawn but is not captured.
    if (usablePath(entry.path)) viewer_->capture(std::move(entry));
    else viewer_->logOnce("mapped", className(), "draw: a path that maps outside usable coordinates is not captured", 2);
    nodeEndFill();
}

void SVGNode::draw() {
    struct Item {
        const VectorPath* path = nullptr;
        VectorPath own;
        const GraphicsCommand* rounded = nullptr;
        bool area = true;
    };
    // Turns on the paint cache for this call and discards what it held. The commands are first
    // turned into items and then painted in order; both flags are reset at the end, also after an
    // exception caught here.
    paintCacheOn_ = true;
    paint_.valid = false;
    try {
        std::vector<Item> items;
        items.reserve(_graphicsCommands.size());
        for (const GraphicsCommand& cmd : _graphicsCommands) {
            const auto& v = cmd.values;
            switch (cmd.kind) {
            case GraphicsCommand::Kind::PATH:
                // Points into _graphicsCommands instead of copying the path, so the list must stay
                // unchanged until the second loop is done.
                items.push_back({&cmd.path, {}, nullptr});
                break;
            case GraphicsCommand::Kind::LINE:
                if (v.size() >= 4) items.push_back({nullptr, ShapePaths::linePath(v[0], v[1], v[2], v[3]), nullptr, false});
                break;
            case GraphicsCommand::Kind::RECT:
                // Four values mean a plain rect. Its edges are queued as four separate lines
                // running round the shape, so each is stroked, brushed and captured by itself. The
                // area is painted right here in the first loop, which puts it below the strokes of
                // the second.
                if (v.size() == 4) {
                    const double x = v[0], y = v[1], w = v[2], h = v[3];
                    items.push_back({nullptr, ShapePaths::linePath(x, y, x + w, y), nullptr, false});
                    items.push_back({nullptr, ShapePaths::linePath(x + w, y, x + w, y + h), nullptr, false});
                    items.push_back({nullptr, ShapePaths::linePath(x + w, y + h, x, y + h), nullptr, false});
                    items.push_back({nullptr, ShapePaths::linePath(x, y + h, x, y), nullptr, false});
                    // The area at once, inside a black hairline; the stroke comes from the edges.
                    nodeBeginFill();
                    pv::Graphics& g = drawSprite->graphics();
                    g.lineStyle(0, 0x000000, 1);
                    g.drawRect(x, y, w, h);
                    nodeEndFill();
                } else if (v.size() >= 6) {
                    items.push_back({nullptr, {}, &cmd});
                }
                break;
            case GraphicsCommand::Kind::CIRCLE:
                if (v.size() >= 3) items.push_back({nullptr, ShapePaths::ellipsePath(v[0], v[1], v[2], v[2]), nullptr});
                break;
            case GraphicsCommand::Kind::ELLIPSE:
                // The command holds the bounding box, while the path needs centre and radii: 10,
                // 20, 40, 60 becomes centre 30, 50 with radii 20 and 30.
                if (v.size() >= 4)
                    items.push_back({nullptr,
                                     ShapePaths::ellipsePath(v[0] + v[2] / 2, v[1] + v[3] / 2, v[2] / 2, v[3] / 2),
                                     nullptr});
                break;
            }
        }
        for (const Item& item : items) {
            // Rounded rects are drawn directly and do not go through paintPath(), so they are
            // neither brushed nor captured.
            if (item.rounded) {
                const auto& v = item.rounded->values;
                nodeBeginFill();
                drawSprite->graphics().drawRoundRect(v[0], v[1], v[2], v[3], v[4], v[5]);
                nodeEndFill();
            } else {
                paintPath(item.path ? *item.path : item.own, item.area);
            }
        }
    } catch (const std::exception& e) {
        logError(std::string("draw: ") + e.what());
    }
    paintCacheOn_ = false;
    paint_.valid = false;
}

// ---------------------------------------------------------------- clip, mask, filter

void SVGNode::applyClipPathMask() {
    // Only one of the two is applied, and mask comes before clip-path.
    Value value = getAttribute("mask", std::nullopt, false, true);
    if (!value) value = getAttribute("clip-path", std::nullopt, false, true);
    if (!value) {
        removeMask();
        return;
    }
    std::optional<std::string> ref = urlId(*value);
    if (!ref) return;
    SVGNode* target = svgRoot->getNode(*ref);
    // The copy already in place is kept on a redraw when the reference still leads to the same
    // node.
    if (target && svgClipPathMask == target) return;
    if (!target && !svgClipPathMask) return;
    removeMask();
    // The old copy may have held the node registered under the id.
    target = svgRoot->getNode(*ref);
    if (!target) return;
    if (wouldCopyItself(target)) {
        viewer_->logOnce("maskcycle", className(),
                         "applyClipPathMask: a clip path or mask that contains the node itself is not applied", 2);
        return;
    }
    // Copies can nest and multiply, so the viewer may refuse one because of the place it would go
    // or the size of what would be copied.
    if (!viewer_->mayBuildNodeUnder(this) || !viewer_->takeCopyBudget(target->xml())) return;
    // Remembered before cloning: if the clone comes back empty, the test above keeps the next draw
    // from trying the same target again.
    svgClipPathMask = target;
    std::unique_ptr<SVGNode> copy = target->clone(this);
    if (!copy) return;
    // Has to be set before the copy gets children, since they derive insideMaskCopy_ from this
    // flag when they are added.
    copy->isMask = true;
    // Fetched now because the copy is empty once it has been moved into addSVGChildMask().
    std::shared_ptr<SVGSprite> maskLayer = copy->topSprite;
    addSVGChildMask(std::move(copy));
    clipSprite->setMask(maskLayer);
}

void SVGNode::removeMask() {
    if (clipSprite == topSprite || !clipSprite->mask()) return;
    dropMaskCopy();
    clipSprite->setMask(nullptr);
    svgClipPathMask = nullptr;
}

void SVGNode::dropMaskCopy() {
    // Removes only the copy and its layer. The mask set on clipSprite and the remembered target
    // are left to the caller.
    if (!maskCopy_) return;
    maskCopy_->releaseSubtree();
    if (auto* parent = maskCopy_->topSprite->parent()) parent->removeChild(maskCopy_->topSprite.get());
    maskCopy_.reset();
}

void SVGNode::drawContent() {
    // The order matters: draw() paints the commands built here, and it records paths in the
    // viewer's space, so the transform has to be in place before it.
    generateGraphicsCommands();
    transformNode();
    draw();
    applyClipPathMask();
    applyViewBox();
    setupFilters();
}

void SVGNode::setupFilters() {
    Value value = getStyleOrAttr("filter");
    if (!value || value->empty() || *value == "none") return;
    std::optional<std::string> ref = urlId(*value);
    if (!ref) return;
    SVGNode* target = svgRoot->getNode(*ref);
    // The id may be unknown or belong to another kind of node. Filters from an earlier draw are
    // then cleared, and the cast below is reached only for a real filter node.
    if (!target || target->kind_ != Kind::Filter) {
        drawSprite->setFilters({});
        return;
    }
    drawSprite->setFilters(static_cast<SVGFilterNode*>(target)->getFilters(*this));
}

// ---------------------------------------------------------------- end

void SVGNode::kill() {
    waiting_ = false;
    life_ = std::make_shared<char>();
    // Clones never enter the id table, and the copies share their source's id, so only an original
    // is taken out.
    if (!isClone_ && !getMaskAncestor()) unregisterSelf();
}

void SVGNode::registerSelf() {
    // A copy carries the id of its source; registering it would make lookups of that id lead to
    // the copy.
    if (isClone_ || id().empty()) return;
    svgRoot->registerNode(this);
    registered_ = true;
}

void SVGNode::unregisterSelf() {
    // The flag decides and not the present id, since the id attribute may have changed after
    // registration.
    if (!registered_) return;
    svgRoot->unregisterNode(this);
    registered_ = false;
}

void SVGNode::logError(const std::string& text, int level) const { pv::Log::write(level, className(), text); }
