/*
 * Loads, crops and places the picture of an image element. drawNode starts loadImage while there
 * is no bitmap; a data address is decoded by the node's own loader, anything else goes to the
 * root. A decoded picture passes through onBytesLoaded to onImageLoaded, which crops it if a
 * simple clip applies, adds the bitmap and calls finishDrawNode. Failures go to onImageError, and
 * both outcomes meet in finishFirstRenderOnce. Later draws with a bitmap only redo the mask and
 * the placement.
 */
#include "app/svg/nodes/SVGImageNode.h"

#include "app/svg/core/SVGViewer.h"
#include "app/svg/nodes/SVGSVGNode.h"
#include "app/svg/utils/Base64.h"
#include "app/svg/utils/SVGUnits.h"

#include "platform/codec/Xml.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageLoader.h"

#include <cmath>

namespace {
constexpr const char* kXlinkNamespace = "http://www.w3.org/1999/xlink";
}

SVGImageNode::SVGImageNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source)
    : SVGNode(Kind::Image, root, element, source) {}

SVGImageNode::~SVGImageNode() = default;

// Scans the media type by hand, so a type with digits, dashes or plus signs does not match. For
// "data:image/png;base64,AAAA" the scan stops at index 14 and the payload starts at 22.
bool SVGImageNode::isDataAddress(const std::string& address, std::size_t* payloadStart) {
    if (address.rfind("data:", 0) != 0) return false;
    std::size_t i = 5;
    while (i < address.size() && ((address[i] >= 'a' && address[i] <= 'z') || address[i] == '/')) ++i;
    if (address.compare(i, 8, ";base64,") != 0) return false;
    if (payloadStart) *payloadStart = i + 8;
    return true;
}

void SVGImageNode::drawNode() {
    // A node that was waiting has not had its children, attributes and transform applied, so that
    // is made up for before the picture is placed.
    if (waiting_) {
        waiting_ = false;
        if (!childrenParsed_) parseChildren();
        setAttributes();
        transformNode();
    }
    if (!bitmap) loadImage();
    else finishDrawNode();
}

void SVGImageNode::kill() {
    // The listeners capture this, so they are dropped before the decoder is closed and before the
    // node goes away.
    decoderEvents_.clear();
    if (decoder_) decoder_->close();
    if (svgRoot) svgRoot->forgetImageNode(this);
    SVGNode::kill();
}

void SVGImageNode::loadImage() {
    // A load under way, or a failure already counted: not again.
    if (decoder_ || firstRenderDone_) return;
    pugi::xml_attribute href = pv::Xml::attribute(element_, kXlinkNamespace, "href");
    std::string address = href ? href.value() : "";
    if (address.empty()) return onImageError();
    std::size_t payload = 0;
    if (isDataAddress(address, &payload)) {
        std::vector<uint8_t> bytes = Base64::decode(std::string_view(address).substr(payload));
        if (bytes.empty()) return onImageError();
        return loadBytes(std::move(bytes));
    }
    // The nearest non-empty base wins, starting with the element itself, and is simply put in
    // front: "img/" and "a.png" give "img/a.png". Bases further up are not combined with it.
    for (const SVGNode* n = this; n; n = n->svgParent) {
        pugi::xml_attribute base = pv::Xml::attribute(n->xml(), pv::Xml::kXmlNamespace, "base");
        if (!base || !*base.value()) base = n->xml().attribute("base");
        if (base && *base.value()) {
            address = base.value() + address;
            break;
        }
    }
    // Only linked pictures need both size attributes; a data address has already returned above.
    if (!element_.attribute("width") || !element_.attribute("height")) return onImageError();
    svgRoot->loadImage(address, this);
}

void SVGImageNode::loadBytes(std::vector<uint8_t> bytes) {
    decoder_ = std::make_unique<pv::ImageLoader>();
    decoderEvents_ += decoder_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
        // Completion runs through the viewer instead of straight from the event; decoder_ stays
        // set, which keeps loadImage from starting a second decode.
        viewer_->runCompletion([this] { onBytesLoaded(); });
    });
    decoderEvents_ += decoder_->addEventListener("ioError", [this](pv::Event&) {
        viewer_->runCompletion([this] { onImageError(); });
    });
    decoder_->loadBytes(std::move(bytes));
}

void SVGImageNode::onBytesLoaded() {
    decoderEvents_.clear();
    std::shared_ptr<pv::BitmapData> picture = decoder_ ? decoder_->bitmap() : nullptr;
    if (!picture || picture->width() <= 0 || picture->height() <= 0) return onImageError();
    // Sides are widened to 64 bits before multiplying, so a large picture cannot overflow the
    // budget count.
    if (!viewer_->takeImagePixels(uint64_t(picture->width()) * uint64_t(picture->height()))) {
        viewer_->logOnce("image budget", className(), "loadImage: a picture over the viewer's pixel budget is not shown", 2);
        return onImageError();
    }
    onImageLoaded(picture, true);
}

// Gives a crop only when the mask or clip-path target has exactly one child and that is a rect;
// other shapes return none. A mask attribute takes precedence: if it holds no usable reference,
// clip-path is not tried.
std::optional<pv::Rectangle> SVGImageNode::getClipRect() const {
    Value ref = getAttribute("mask", std::nullopt, false, true);
    if (!ref) ref = ownAttribute("clip-path");
    if (!ref) return std::nullopt;
    std::optional<std::string> id = urlId(*ref);
    if (!id) return std::nullopt;
    const SVGNode* target = svgRoot->getNode(*id);
    if (!target || target->svgChildren().size() != 1 || target->svgChildren()[0]->kind() != Kind::Rect)
        return std::nullopt;
    const SVGNode& rect = *target->svgChildren()[0];
    const double w = getWidth(), h = getHeight();
    auto len = [&](const SVGNode& n, const char* name, double base) {
        double v = SVGUnits::parseNumPct(n.getAttribute(name, std::string("0"), false), base);
        return std::isfinite(v) ? v : 0.0;
    };
    pv::Rectangle r;
    // The offset is relative to the image's own position: a rect at x 30 over an image at x 10
    // gives 20. Percentages on both resolve against the image's size.
    r.x = len(rect, "x", w) - len(*this, "x", w);
    r.y = len(rect, "y", h) - len(*this, "y", h);
    r.width = len(rect, "width", w);
    r.height = len(rect, "height", h);
    return r;
}

void SVGImageNode::onImageLoaded(const std::shared_ptr<pv::BitmapData>& picture, bool own) {
    if (!picture || !viewer_ || viewer_->killed()) return;
    // These keep the size of the whole picture even when a crop is shown, and applyViewBox derives
    // its scale from them.
    imageWidth = picture->width();
    imageHeight = picture->height();
    clipRect = getClipRect();
    std::shared_ptr<pv::BitmapData> shown = picture;
    bitmapData = own ? picture : nullptr;
    if (clipRect) {
        // Whole pixels of at least one: a smaller crop is no crop.
        const int cw = int(std::floor(clipRect->width)), ch = int(std::floor(clipRect->height));
        std::shared_ptr<pv::BitmapData> copy;
        // The budget is asked last, so a crop that is empty or over the bitmap limits uses none of
        // it.
        if (cw >= 1 && ch >= 1 && cw <= pv::BitmapData::kMaxSide && ch <= pv::BitmapData::kMaxSide &&
            long(cw) * ch <= pv::BitmapData::kMaxPixels && viewer_->takeImagePixels(uint64_t(cw) * uint64_t(ch))) {
            try {
                copy = pv::BitmapData::create(cw, ch, false, 0xFF000000);
                // Moves the crop's corner to 0,0; parts the picture does not cover keep the opaque
                // black fill.
                copy->draw(*picture, pv::Matrix::translation(-std::floor(clipRect->x), -std::floor(clipRect->y)));
            } catch (const pv::BitmapSizeError&) {
                copy.reset();
            }
        }
        if (copy) {
            shown = copy;
            bitmapData = copy;
        } else {
            // applyViewBox shifts by clipRect whenever it is set, so it must be cleared when the
            // full picture is shown.
            clipRect.reset();
        }
    }
    viewer_->containsBitmap = true;
    viewer_->bitmapData = bitmapData;
    // A repeated load replaces the earlier bitmap, so the node does not show two.
    if (bitmap && bitmap->parent()) bitmap->parent()->removeChild(bitmap.get());
    bitmap = pv::Bitmap::create(shown, true);
    Value display = getAttribute("display", std::nullopt, false, true);
    topSprite->setVisible(!(display && *display == "none"));
    drawSprite->addChild(bitmap);
    finishDrawNode();
}

void SVGImageNode::finishDrawNode() {
    applyClipPathMask();
    applyViewBox();
    // Inside a pattern the picture arrives after the pattern may have been painted, so the pattern
    // is told and the nodes that refer to it are invalidated.
    if (SVGNode* pattern = getPatternAncestor()) {
        pattern->patternContentDrew();
        svgRoot->invalidateReferers(pattern->id());
    }
    finishFirstRenderOnce();
}

void SVGImageNode::onImageError() { finishFirstRenderOnce(); }

void SVGImageNode::finishFirstRenderOnce() {
    // Redraws and repeated completions pass here too; the flag keeps the node from being counted
    // twice.
    if (firstRenderDone_) return;
    finishFirstRender();
}

void SVGImageNode::applyViewBox() {
    if (!bitmap || imageWidth <= 0 || imageHeight <= 0) return;
    const double W = getWidth(), H = getHeight();
    // Written as !(W > 0) so that NaN is rejected as well as zero and negative sizes.
    if (!(W > 0) || !(H > 0) || !std::isfinite(W) || !std::isfinite(H)) return;
    const double r = imageWidth / imageHeight, R = W / H;
    Value par = getAttribute("preserveAspectRatio", std::nullopt, false);
    const std::string text = par ? *par : "xMidYMid meet";
    const std::string align = text.substr(0, 8);
    const bool slice = text.find("slice") != std::string::npos;
    double dw, dh;
    if (align == "none") {
        dw = W;
        dh = H;
    } else if (!slice) {
        // For a 200 by 100 picture in a 100 by 100 box, r is 2 and R is 1: meet gives 100 by 50,
        // slice gives 200 by 100.
        if (R > r) dw = H * r, dh = H;
        else dw = W, dh = W / r;
    } else {
        if (R > r) dw = W, dh = W / r;
        else dw = H * r, dh = H;
    }
    double x = 0, y = 0;
    if (align != "none") {
        const std::string ax = align.substr(0, 4), ay = align.size() > 4 ? align.substr(4, 4) : "";
        // Unknown alignments are centred. In the example above, meet leaves y at 25, while slice
        // gives x -50, so the overflow is split between both sides.
        x = ax == "xMin" ? 0 : ax == "xMax" ? W - dw : (W - dw) / 2;
        y = ay == "YMin" ? 0 : ay == "YMax" ? H - dh : (H - dh) / 2;
    }
    if (clipRect) {
        x += clipRect->x;
        y += clipRect->y;
    }
    bitmap->setMatrix(pv::Matrix(dw / imageWidth, 0, 0, dh / imageHeight, x, y));
}
