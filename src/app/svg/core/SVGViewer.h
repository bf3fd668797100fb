#pragma once
#include "app/svg/core/CapturedPath.h"
#include "app/svg/utils/SVGDrawingData.h"

#include "platform/core/Connection.h"
#include "platform/display/Point.h"
#include "platform/display/Sprite.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class BrushProperties;
class SVGBrushPainter;
class SVGNode;
class SVGSVGNode;

namespace pv {
class BitmapData;
}

// The entry of the SVG engine. It takes one SVG document, builds a tree of
// nodes from it and renders the tree one level per display frame, capturing
// every painted path. When every node has drawn once it dispatches
// "all_done"; the caller then reads the results and kills the viewer.
//
//   auto viewer = std::make_shared<SVGViewer>();
//   auto done = viewer->addEventListener(SVGViewer::ALL_DONE, ...);
//   viewer->setXml(doc);          // rendering starts at the next frame
//   ... on "all_done": read allCommands, topLeft; viewer->kill();
//
// A viewer serves one document. Frames come from the current EventLoop.
class SVGViewer : public pv::Sprite {
public:
    static constexpr const char* ALL_DONE = "all_done";
    static constexpr const char* MODE_FLIPCHART = "mode_flipchart";

    // Guards against crafted documents: how deep the tree may nest and how
    // many nodes (copies included) one document may build.
    static constexpr int kMaxDepth = 200;
    static constexpr std::size_t kMaxNodes = 100000;
    // How often references may make one node draw again.
    static constexpr int kMaxReferenceRedraws = 32;
    // Nodes that copies (uses, clip paths, masks) may make in one document,
    // all copies together: copies of copies multiply past any per-node cap.
    static constexpr std::size_t kDefaultMaxNodeCopies = 100000;

    explicit SVGViewer(std::string mode = MODE_FLIPCHART, std::shared_ptr<const BrushProperties> brush = nullptr,
                       bool outlined = false, bool textMode = false, int nonWhiteColour = -1, bool sketch = false,
                       bool storeDrawingData = false);
    ~SVGViewer() override;

    // Sets the document: drops any tree built before, empties allCommands
    // and builds the root node; rendering starts at the next frame. A
    // document without a root element renders nothing and still signals
    // "all_done" at the next frame.
    void setXml(std::shared_ptr<pugi::xml_document> document);
    // Parses the text first; text that does not parse is logged and taken
    // as an empty document.
    void setXmlText(std::string_view text);
    // The root node's element (empty before a document is set).
    pugi::xml_node xml() const;

    // Ends the tree: no node draws again, every id leaves the root's
    // lookup, allCommands becomes none and the layers leave the viewer.
    void kill();
    bool killed() const { return killed_; }

    // Settings, as built.
    std::string _mode;
    std::shared_ptr<const BrushProperties> svgNodeEmbue;
    bool outlined;
    bool textMode;
    int nonWhiteColour;
    double lineScaleDown;
    bool storeDrawingData;

    // Linked images: fetched over http(s) only (never when this is off, as
    // in fuzzing and sweeps), each transfer within a time and a size.
    bool fetchLinkedImages = true;
    double imageTimeoutMs = 20000;
    uint64_t imageMaxBytes = uint64_t(16) << 20;
    // Decoded image pixels one viewer may hold; pictures beyond it fail.
    uint64_t imagePixelBudget = uint64_t(64) << 20;
    // Takes `pixels` from the budget; false (and nothing taken) when they do not fit.
    bool takeImagePixels(uint64_t pixels);

    // Runs a load completion as a render step runs: the tree it touches
    // stays alive even when a listener kills the viewer.
    void runCompletion(const std::function<void()>& step);

    // Font sizes in points become pixels at this density.
    double dotsPerInch = 96;

    // Results.
    std::optional<std::vector<CapturedPath>> allCommands;
    std::optional<pv::Point> topLeft;
    bool containsBitmap = false;
    std::shared_ptr<pv::BitmapData> bitmapData;
    bool containsBadNodesForDrawing = false;
    // Editable path data of the simple shapes, when built with storeDrawingData; none after kill.
    std::optional<std::vector<SVGDrawingData>> drawingData;

    SVGSVGNode* svgRoot() const { return root_.get(); }
    bool allDoneDispatched() const { return allDoneSent_; }

    // The brush renderer that draws the strokes of a drawing with a brush.
    // Without one such strokes are drawn as plain lines.
    void setBrushPainter(std::shared_ptr<SVGBrushPainter> painter) { brushPainter_ = std::move(painter); }
    SVGBrushPainter* brushPainter() const { return brushPainter_.get(); }

    // Engine side.
    void enqueue(SVGNode* node);
    void rootCompleted();
    // Appends a captured path and lowers topLeft by its points.
    void capture(CapturedPath path);
    // Whether one more node may be built under `parent`; logs the first refusal.
    bool mayBuildNodeUnder(const SVGNode* parent);
    void nodeBuilt() { ++nodeCount_; }
    std::size_t nodeCount() const { return nodeCount_; }
    // Whether a copy of `element` and everything inside it still fits the
    // copy budget; takes its share when it does, logs the first refusal.
    bool takeCopyBudget(pugi::xml_node element);
    void setMaxNodeCopies(std::size_t nodes) { maxNodeCopies_ = nodes; }
    std::size_t nodeCopies() const { return nodeCopies_; }
    // Logs a line once per viewer for each distinct key.
    void logOnce(const std::string& key, const char* source, const std::string& text, int level);
    // True while the tree is being dropped as a whole: nodes skip the
    // registries on the way out.
    bool tearingDown() const { return tearingDown_; }

private:
    struct QueueEntry {
        SVGNode* node;
        std::weak_ptr<char> life;
    };
    void onFrame();
    void ensureFrameCallback();
    void dropTree();
    void signalAllDone();

    std::unique_ptr<SVGSVGNode> root_;
    std::shared_ptr<pugi::xml_document> document_;
    std::shared_ptr<SVGBrushPainter> brushPainter_;
    std::vector<QueueEntry> queue_;
    pv::Connection frame_;
    bool killed_ = false;
    bool allDoneSent_ = false;
    bool emptyDonePending_ = false;
    bool inFrame_ = false;
    bool tearingDown_ = false;
    std::size_t nodeCount_ = 0;
    uint64_t imagePixels_ = 0;
    std::size_t nodeCopies_ = 0;
    std::size_t maxNodeCopies_ = kDefaultMaxNodeCopies;
    std::vector<std::string> loggedKeys_;
    std::vector<std::unique_ptr<SVGSVGNode>> graveyard_;
    std::vector<std::shared_ptr<pugi::xml_document>> graveyardDocuments_;
};
