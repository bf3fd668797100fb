/*
 * Turns an XML document into a node tree and drives its drawing from frame callbacks. setXml()
 * builds the root, queued nodes run their draw steps in onFrame(), and signalAllDone() announces
 * the end once per document. A listener may kill the viewer in the middle of a draw step, so a
 * tree in use is parked in a graveyard and freed when the frame or load completion ends. The
 * limits on nodes, copies and image pixels are kept here too.
 */
#include "app/svg/core/SVGViewer.h"

#include "app/svg/core/SVGBrushPainter.h"
#include "app/svg/nodes/SVGSVGNode.h"

#include "platform/codec/Xml.h"
#include "platform/core/Event.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cctype>

SVGViewer::SVGViewer(std::string mode, std::shared_ptr<const BrushProperties> brush, bool outlined_, bool textMode_,
                     int nonWhiteColour_, bool sketch, bool storeDrawingData_)
    : _mode(std::move(mode)), svgNodeEmbue(std::move(brush)), outlined(outlined_), textMode(textMode_),
      nonWhiteColour(nonWhiteColour_), lineScaleDown(sketch ? 0.15 : -1), storeDrawingData(storeDrawingData_) {
    allCommands.emplace();
    drawingData.emplace();
    if (svgNodeEmbue) brushPainter_ = SVGBrushPainter::defaultPainter();
}

SVGViewer::~SVGViewer() {
    // The callback captures a bare this, so it goes first. The trees are then freed by hand: in
    // the default member order the documents, which the nodes' element handles point into, would
    // go before them.
    frame_.disconnect();
    queue_.clear();
    tearingDown_ = true;
    graveyard_.clear();
    root_.reset();
}

void SVGViewer::setXml(std::shared_ptr<pugi::xml_document> document) {
    if (killed_) {
        pv::Log::write(pv::Log::Warning, "SVGViewer", "xml: the viewer was killed; the document is ignored");
        return;
    }
    // Must run before document_ is replaced: it either frees the old nodes or parks the old
    // document beside them.
    dropTree();
    allCommands.emplace();
    drawingData.emplace();
    containsBadNodesForDrawing = false;
    topLeft.reset();
    allDoneSent_ = false;
    document_ = std::move(document);
    pugi::xml_node element = document_ ? document_->document_element() : pugi::xml_node();
    ensureFrameCallback();
    if (!element) {
        // Nothing to render; the caller still hears that rendering is over.
        pv::Log::write(pv::Log::Warning, "SVGViewer", "xml: the document has no root element");
        // Left for the next frame, so that the event does not fire from inside setXml().
        emptyDonePending_ = true;
        return;
    }
    std::string local(pv::Xml::localName(element.name()));
    std::transform(local.begin(), local.end(), local.begin(), [](unsigned char c) { return std::tolower(c); });
    if (local != "svg")
        pv::Log::write(pv::Log::Warning, "SVGViewer",
                       "xml: the document's root is <" + std::string(element.name()) + ">, not <svg>; drawing what it can");
    root_ = std::make_unique<SVGSVGNode>(nullptr, element, nullptr, this);
    root_->init();
    addChild(root_->topSprite);
}

void SVGViewer::setXmlText(std::string_view text) {
    auto doc = std::make_shared<pugi::xml_document>();
    pv::XmlParseResult result = pv::Xml::parse(*doc, text);
    if (!result) {
        pv::Log::write(pv::Log::Error, "SVGViewer", "xml: the document does not parse: " + result.message);
        // Discards whatever the parser built before it failed, so that setXml() finds no root
        // element.
        doc->reset();
    }
    setXml(std::move(doc));
}

pugi::xml_node SVGViewer::xml() const { return root_ ? root_->xml() : pugi::xml_node(); }

void SVGViewer::kill() {
    if (killed_) return;
    // Set first, so that enqueue() refuses new entries and a running onFrame() stops at its next
    // entry.
    killed_ = true;
    frame_.disconnect();
    queue_.clear();
    emptyDonePending_ = false;
    if (root_) root_->forEachInSubtree([](SVGNode& n) { n.kill(); });
    allCommands.reset();
    drawingData.reset();
    dropTree();
}

void SVGViewer::dropTree() {
    if (!root_) return;
    if (root_->topSprite && root_->topSprite->parent() == this) removeChild(root_->topSprite.get());
    if (inFrame_) {
        // A node of this tree is running its draw step (the caller killed
        // the viewer from "all_done"): the tree goes when the frame ends.
        graveyard_.push_back(std::move(root_));
        graveyardDocuments_.push_back(document_);
        return;
    }
    tearingDown_ = true;
    root_.reset();
    tearingDown_ = false;
}

void SVGViewer::ensureFrameCallback() {
    if (frame_.connected()) return;
    frame_ = pv::EventLoop::current().addFrameCallback([this] { onFrame(); });
}

void SVGViewer::enqueue(SVGNode* node) {
    if (killed_) return;
    queue_.push_back({node, node->life_});
}

void SVGViewer::onFrame() {
    // The all_done handler may drop the caller's last reference.
    std::shared_ptr<pv::DisplayObject> keep = weak_from_this().lock();
    if (killed_) return;
    if (emptyDonePending_) {
        emptyDonePending_ = false;
        signalAllDone();
    }
    std::vector<QueueEntry> batch;
    // Swapped out, so that nodes enqueued by a draw step wait for the next frame and cannot
    // disturb this loop.
    batch.swap(queue_);
    inFrame_ = true;
    for (QueueEntry& entry : batch) {
        if (killed_) break;
        // The weak token tells whether the node still exists; entry.node must not be touched once
        // it has expired.
        if (entry.life.expired()) continue;
        entry.node->runDrawStep();
    }
    inFrame_ = false;
    if (!graveyard_.empty()) {
        tearingDown_ = true;
        graveyard_.clear();
        graveyardDocuments_.clear();
        tearingDown_ = false;
    }
}

void SVGViewer::rootCompleted() { signalAllDone(); }

bool SVGViewer::takeImagePixels(uint64_t pixels) {
    // Compared by subtraction, so that no sum can overflow. With a budget of 100 and 70 taken, 40
    // more is refused because 70 > 60, while 30 fits exactly.
    if (pixels > imagePixelBudget || imagePixels_ > imagePixelBudget - pixels) return false;
    imagePixels_ += pixels;
    return true;
}

void SVGViewer::runCompletion(const std::function<void()>& step) {
    std::shared_ptr<pv::DisplayObject> keep = weak_from_this().lock();
    if (killed_) return;
    // Only the outermost call empties the graveyard; a nested one returns to code that may still
    // be using the tree.
    const bool nested = inFrame_;
    inFrame_ = true;
    step();
    if (nested) return;
    inFrame_ = false;
    if (!graveyard_.empty()) {
        tearingDown_ = true;
        graveyard_.clear();
        graveyardDocuments_.clear();
        tearingDown_ = false;
    }
}

void SVGViewer::signalAllDone() {
    if (allDoneSent_) return;
    // Set before dispatching, so that a listener that leads back here cannot send the event twice.
    allDoneSent_ = true;
    dispatchEvent(pv::Event(ALL_DONE));
}

void SVGViewer::capture(CapturedPath path) {
    // Points are moved out by half the stroke width: (10, 20) with width 4 counts as (8, 18).
    const double half = path.width / 2;
    const auto& d = path.path.data;
    for (std::size_t i = 0; i + 1 < d.size(); i += 2) {
        const double x = d[i] - half, y = d[i + 1] - half;
        if (!topLeft) {
            topLeft = pv::Point(x, y);
        } else {
            if (x < topLeft->x) topLeft->x = x;
            if (y < topLeft->y) topLeft->y = y;
        }
    }
    // Comes last, because d refers into path and the move empties it. After kill() the path is
    // dropped.
    if (allCommands) allCommands->push_back(std::move(path));
}

bool SVGViewer::mayBuildNodeUnder(const SVGNode* parent) {
    // A parent at depth 199 may still get children, at depth 200; a parent at depth 200 may not.
    if (parent && parent->depth() + 1 > kMaxDepth) {
        logOnce("depth", "SVGViewer",
                "parseChildren: elements nested deeper than " + std::to_string(kMaxDepth) + " levels are not drawn", 2);
        return false;
    }
    if (nodeCount_ >= kMaxNodes) {
        logOnce("count", "SVGViewer",
                "parseChildren: the document builds more than " + std::to_string(kMaxNodes) +
                    " nodes; the rest is not drawn",
                2);
        return false;
    }
    return true;
}

bool SVGViewer::takeCopyBudget(pugi::xml_node element) {
    const std::size_t room = nodeCopies_ < maxNodeCopies_ ? maxNodeCopies_ - nodeCopies_ : 0;
    std::size_t nodes = 0;
    std::vector<pugi::xml_node> stack{element};
    // Stops once the count passes room: with room for 3 the walk ends at the fourth element,
    // however large the rest is. The explicit stack avoids recursion on deep documents.
    while (!stack.empty() && nodes <= room) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() != pugi::node_element) continue;
        ++nodes;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) stack.push_back(c);
    }
    if (nodes > room) {
        logOnce("copies", "SVGViewer",
                "copy: uses, clip paths and masks copy more than " + std::to_string(maxNodeCopies_) +
                    " nodes; further copies are skipped",
                2);
        return false;
    }
    nodeCopies_ += nodes;
    return true;
}

void SVGViewer::logOnce(const std::string& key, const char* source, const std::string& text, int level) {
    if (std::find(loggedKeys_.begin(), loggedKeys_.end(), key) != loggedKeys_.end()) return;
    loggedKeys_.push_back(key);
    pv::Log::write(level, source, text);
}
