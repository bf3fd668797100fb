#pragma once
#include "app/svg/core/GraphicsCommand.h"
#include "app/svg/core/SVGSprite.h"
#include "app/svg/utils/NodeBounds.h"
#include "app/svg/utils/ViewBox.h"

#include "platform/display/Graphics.h"
#include "platform/display/Matrix.h"

#include <pugixml.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SVGSVGNode;
class SVGViewer;
class BrushProperties;

// The base of every node of the engine's tree: one node per SVG element,
// drawn as a small stack of display layers
//   topSprite > clipSprite > drawSprite > viewBoxSprite > children's top layers
// where a layer the node does not need is the same container as the one
// above it. A node draws in a per-frame step of its viewer's render queue
// and builds its children there, so each tree level draws one frame after
// the level above.
class SVGNode {
public:
    using Value = std::optional<std::string>;

    enum class Kind {
        Svg, Group, Defs, Symbol, Use, ClipPath, Mask, MPath, Metadata, Title, Desc, Unknown,
        Path, Rect, Circle, Ellipse, Line, Polyline, Polygon,
        Text, Tspan, Font, FontFace, Glyph, MissingGlyph, DomText, Image,
        LinearGradient, RadialGradient, Stop, Pattern, Filter,
    };

    // The 15 names whose lookup never goes to the parent.
    static bool isNotInherited(std::string_view name);

    SVGNode(Kind kind, SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr);
    virtual ~SVGNode();
    SVGNode(const SVGNode&) = delete;
    SVGNode& operator=(const SVGNode&) = delete;

    // The construction steps that run overridable operations: sets the
    // element (style, layers, queued for drawing) and registers the id.
    void init();

    Kind kind() const { return kind_; }
    // The class name, as the source of log lines.
    virtual const char* className() const = 0;

    // Builds the node of an element by the kind table; none for the kinds
    // that are skipped with their content ("a", "script", ...).
    static std::unique_ptr<SVGNode> create(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr);

    // Tree.
    SVGSVGNode* svgRoot;
    SVGNode* svgParent = nullptr;
    SVGNode* svgClipPathMask = nullptr;
    bool isMask = false;
    const std::vector<std::unique_ptr<SVGNode>>& svgChildren() const { return children_; }
    // The node this clone was copied from. It may have gone since (copies
    // outlive sources inside dropped mask copies): compare, never follow.
    const SVGNode* source() const { return source_; }
    bool isClone() const { return isClone_; }
    SVGViewer* viewer() const;
    int depth() const { return depth_; }

    // Bounds of the node's own geometry.
    NodeBounds bounds;
    void setXMinMax(double v) { bounds.setXMinMax(v); }
    void setYMinMax(double v) { bounds.setYMinMax(v); }

    // Layers.
    std::shared_ptr<SVGSprite> topSprite, clipSprite, drawSprite, viewBoxSprite;
    bool hasLayers() const { return topSprite != nullptr; }

    // Brush of the viewer, copied at construction.
    const BrushProperties* svgNodeEmbue = nullptr;

    // Paint state of the last paint set-up.
    bool hasFill = false;
    double fillColour = 0, fillAlpha = 0;
    double lineWidth = 0, lineColour = 0, lineAlpha = 1;

    // Flags.
    bool childrenParsed() const { return childrenParsed_; }
    bool firstRenderDone() const { return firstRenderDone_; }
    bool waiting() const { return waiting_; }

    // Element and id.
    pugi::xml_node xml() const { return element_; }
    std::string id() const;
    const std::vector<GraphicsCommand>& graphicsCommands() const { return _graphicsCommands; }

    // Overridable operations.
    virtual void createSVGSprites();
    virtual void parseChildren();
    std::unique_ptr<SVGNode> parseNode(pugi::xml_node element);
    virtual void drawNode();
    virtual void setAttributes();
    virtual void loadAttribute(const std::string& name);
    void setVisibility(const std::string& value, bool skipIfOwn = false);
    virtual void generateGraphicsCommands();
    void transformNode();
    pv::Matrix parseTransform(std::string_view text, const pv::Matrix& start = pv::Matrix()) const;
    void nodeBeginFill();
    void nodeBeginStroke();
    void nodeEndFill();
    // The name of the layer a brush painter draws its marks into.
    static constexpr const char* kBrushMarksName = "brush_marks";
    void removeBrushMarks();
    void applyLineStyle();
    // Paint servers (gradients, patterns) set the node's fill and line
    // through these, so that the paths of one draw replay them.
    void applyServerFill(const pv::FillStyle& fill);
    void applyServerLineGradient(const pv::Gradient& gradient);
    // A plain line of default settings (round caps and joints, miter limit 3).
    void applyServerPlainLine(double width, uint32_t rgb, double alpha);
    // Called on a pattern when a node below it has drawn.
    virtual void patternContentDrew() {}
    std::optional<ViewBox> getViewBox() const;
    virtual void applyViewBox();
    void applyClipPathMask();
    void removeMask();
    void dropMaskCopy();
    void setupFilters();
    // The drawing steps of a render step, from graphics commands to filters, in their order.
    void drawContent();
    virtual void kill();
    virtual void registerSelf();
    virtual void unregisterSelf();

    // Lookup. getAttribute reads attributes only unless useStyle is set;
    // getStyleOrAttr reads the style first.
    virtual Value getAttribute(const std::string& name, const Value& fallback = std::nullopt, bool inherit = true,
                               bool useStyle = false) const;
    virtual Value _getAttribute(const std::string& name, bool useStyle) const;
    // Where getAttribute goes when the node has no value of its own for an inherited name.
    virtual Value inheritedAttribute(const std::string& name, const Value& fallback, bool inherit, bool useStyle) const;
    Value getStyleOrAttr(const std::string& name, const Value& fallback = std::nullopt, bool inherit = true) const {
        return getAttribute(name, fallback, inherit, true);
    }
    virtual Value getStyle(const std::string& name, const Value& fallback = std::nullopt) const;
    virtual Value _getStyle(const std::string& name) const;

    void setAttribute(const std::string& name, const std::string& value, const char* ns = nullptr);
    virtual void handleAttrChange(const std::string& name, const std::string& value, const char* ns);

    virtual bool hasText() const { return false; }
    virtual std::string getText() const;
    virtual void setText(const std::string&) {}
    virtual void onRegisterFont(const std::string&) {}

    virtual void invalidateDisplay();
    void invalidateChildren();
    // A copy for `adopter` (the use node or masked node that will hold it):
    // its registry calls go through the adopter's root, which outlives it.
    virtual std::unique_ptr<SVGNode> clone(SVGNode* adopter);
    double getWidth() const;
    double getHeight() const;
    void clearSVGChildren();
    void addSVGChild(std::unique_ptr<SVGNode> child);
    void addSVGChildMask(std::unique_ptr<SVGNode> copy);
    const SVGNode* getMaskAncestor() const;
    // Sets the parent; every place that adopts a node goes through here.
    void setSvgParent(SVGNode* parent);
    SVGNode* getPatternAncestor() const;
    SVGNode* getClipPathAncestor() const;

    // Paints the drawing commands and captures their paths.
    virtual void draw();

    // The render queue's entry: runs drawNode and makes sure a first draw
    // step that fails still counts as finished, so completion comes.
    void runDrawStep();
    // Forgets the node and its subtree in the root's registries before it
    // is dropped while the tree lives on.
    void releaseSubtree();
    // The whole subtree, copies included, in pre-order.
    template <class F> void forEachInSubtree(F&& f);

    // True when `target` is this node, one of its ancestors, or the source
    // of one of them: copying it here would copy this node again for ever.
    bool wouldCopyItself(const SVGNode* target) const;

protected:
    // The element's own attribute (no namespace), or none.
    Value ownAttribute(const char* name) const;
    Value ownStyle(const std::string& name) const;
    // Mask copies read fixed paint values.
    static Value maskOverride(const std::string& name, bool forStyle);
    bool parentIsUse() const;

    void finishFirstRender();
    // The draw step of definitions: hidden; builds the children once; done
    // at the first run (with needsParentLayer, once the top layer stands in a parent).
    void drawAsDefinitions(bool needsParentLayer = false);
    // Lets a kind adjust the deep copy of its element before a clone is built on it.
    virtual void prepareCloneElement(pugi::xml_node) const {}
    void parseStyle();
    // The node's editable path data for the viewer, or the mark that it has none.
    void storeDrawingData();
    void paintPath(const VectorPath& path, bool enclosesArea = true);
    bool brushApplies() const;
    // The id in a "url(#id)" value, or none.
    static std::optional<std::string> urlId(const std::string& value);
    void logError(const std::string& text, int level = 4) const;
    virtual void setXml(pugi::xml_node element);

    Kind kind_;
    SVGViewer* viewer_ = nullptr;
    pugi::xml_node element_;
    std::shared_ptr<pugi::xml_document> ownDoc_; // a clone's deep copy of its element
    SVGNode* source_ = nullptr;
    // The source, its source, and so on: identities only.
    std::vector<const SVGNode*> sourceChain_;
    bool isClone_ = false;
    bool childrenParsed_ = false;
    bool firstRenderDone_ = false;
    bool waiting_ = false;
    bool registered_ = false;
    bool insideMaskCopy_ = false;
    // The paint set-up of the current draw, replayed for each of its paths.
    struct PaintSetUp {
        bool valid = false;
        bool fillBegun = false;
        uint32_t fillRGB = 0;
        std::optional<pv::FillStyle> serverFill;
        std::optional<pv::Gradient> lineGradient;
        struct PlainLine {
            double width;
            uint32_t rgb;
            double alpha;
        };
        std::optional<PlainLine> plainLine;
        bool hasFill = false;
        double fillColour = 0, fillAlpha = 0, lineWidth = 0, lineColour = 0, lineAlpha = 1;
        uint32_t lineRGB = 0;
        pv::CapsStyle caps = pv::CapsStyle::None;
        pv::JointStyle joins = pv::JointStyle::Round;
        double miterLimit = 4;
    } paint_;
    bool paintCacheOn_ = false;
    int depth_ = 0;
    int referenceRedraws_ = 0;
    std::vector<std::pair<std::string, std::string>> style_;
    std::vector<GraphicsCommand> _graphicsCommands;
    std::vector<std::unique_ptr<SVGNode>> children_;
    std::unique_ptr<SVGNode> maskCopy_;
    std::unique_ptr<SVGNode> useCopy_;
    std::vector<std::string> referredIds_;
    std::shared_ptr<char> life_ = std::make_shared<char>();

    friend class SVGViewer;
    friend class SVGSVGNode;
    friend class SVGUseNode;
};

template <class F> void SVGNode::forEachInSubtree(F&& f) {
    std::vector<SVGNode*> stack{this};
    while (!stack.empty()) {
        SVGNode* n = stack.back();
        stack.pop_back();
        f(*n);
        if (n->useCopy_) stack.push_back(n->useCopy_.get());
        if (n->maskCopy_) stack.push_back(n->maskCopy_.get());
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) stack.push_back(it->get());
    }
}
