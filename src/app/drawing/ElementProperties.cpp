/*
 * Keeps one element's record and converts it to an "element" node and back. The setters compare
 * first and, on a new value, mark the record changed, tell the renderer in DIParent or dispatch an
 * event, as the field requires; the public fields do none of this. getAsXML and createFromXML must
 * agree on names and value forms, because saved records and clone() both depend on the round trip.
 * The filter list is stored as plain values and becomes display filters only on request.
 */
#include "app/drawing/ElementProperties.h"

#include "app/DrawGlobals.h"
#include "app/drawing/ElementOwner.h"
#include "app/drawing/TimeIdIssuer.h"
#include "app/drawing/BrightnessContrast.h"
#include "app/fontTools/PNFont.h"
#include "app/utilities/SupportLog.h"
#include "app/utilities/XmlValues.h"
#include "platform/codec/Xml.h"
#include "platform/display/BevelFilter.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/GlowFilter.h"

#include <algorithm>
#include <cmath>

namespace {
// One issuer serves the constructor, issueId and resetIds, so ids handed out directly and ids of
// new records come from the same sequence.
TimeIdIssuer g_ids;
// The longest draw, pause or move the editor's controls set.
constexpr double kLongestStoredTimeMs = 300000;

const LogSource& source() {
    static const LogSource s = LogSource::ofClass("drawing::ElementProperties");
    return s;
}

// Position, scale and brush: rounded, and 1 for a text that is not a number.
double roundedOrOne(const XmlValues::Attributes& t, const char* name, int decimals) {
    return DrawGlobals::noNaN(t.number(name), decimals, 1);
}
} // namespace

uint32_t ElementProperties::lastIssuedId() { return g_ids.last(); }
uint32_t ElementProperties::issueId() { return g_ids.next(); }
void ElementProperties::resetIds() { g_ids.reset(); }

ElementProperties::ElementProperties(std::string type, std::string desc, Content content, std::string text,
                                     ElementOwner* owner, std::shared_ptr<PNFont> f)
    : DIParent(owner), descName(std::move(desc)), targetHeight(DrawGlobals::defaultImageQuality),
      transitionTime(DrawGlobals::defaultTransitionTime), elementID(g_ids.next()), elementType(std::move(type)),
      drawingXML(std::move(content)), pauseTime_(DrawGlobals::defaultPauseTime * 1000),
      drawingText_(std::move(text)), font_(std::move(f)) {
    if (elementType == TYPE_GIF) blendMode = "multiply";
}

void ElementProperties::setTargetTime(double v) {
    if (v == targetTime_) return;
    targetTime_ = v;
    changes = true;
}

void ElementProperties::setPauseTime(double v) {
    if (v != pauseTime_) changes = true;
    // A negative pause is stored as 0.
    pauseTime_ = v < 0 ? 0 : v;
}

void ElementProperties::setDrawingText(const std::string& v) {
    if (v == drawingText_) return;
    changes = true;
    // Noted before the text is overwritten. As equal texts have already returned, an empty old
    // text means that the new one is not empty, so the timing is requested only when a text first
    // appears, and after the redraw call.
    bool wasEmpty = drawingText_.empty();
    drawingText_ = v;
    if (DIParent) DIParent->redrawNeeded();
    if (wasEmpty) dispatchEvent(pv::Event(CALC_TEXT_TIMING));
}

void ElementProperties::setTextColour(int v) {
    if (v == textColour_) return;
    changes = true;
    textColour_ = v;
    if (DIParent) DIParent->changedColour();
}

void ElementProperties::setTextAlign(const std::string& v) {
    if (v == textAlign_) return;
    changes = true;
    textAlign_ = v;
    if (DIParent) DIParent->changedAlignment();
}

std::shared_ptr<PNFont> ElementProperties::font() const {
    // The fallback is stored in the mutable font_, so that later calls give the same font even if
    // the default changes. This also happens within getAsXML, which is const but reads the font
    // through here.
    if (!font_) font_ = PNFont::defaultFont();
    return font_;
}

void ElementProperties::setFont(std::shared_ptr<PNFont> f) {
    // Null is replaced before the comparison, so passing null does nothing when the default font
    // is already held.
    if (!f) f = PNFont::defaultFont();
    if (f == font_) return;
    font_ = std::move(f);
    dispatchEvent(pv::Event(CHANGE_FONT));
}

ElementProperties::Content ElementProperties::errorContent() {
    // A new document for each call, so records with failed content do not share one that could be
    // edited.
    auto doc = std::make_shared<pugi::xml_document>();
    doc->append_child(pugi::node_pcdata).set_value("error");
    return doc;
}

bool ElementProperties::contentIsError() const {
    // Absent content is not an error. The text must be the only top-level node, so a real drawing
    // that merely contains the word "error" does not match.
    if (!drawingXML) return false;
    auto first = drawingXML->first_child();
    return first && first.type() == pugi::node_pcdata && std::string_view(first.value()) == "error" &&
           !first.next_sibling();
}

void ElementProperties::flipFlop() {
    changes = true;
    // flipIt is the step to apply now, and is raised afterwards. Successive calls give horizontal,
    // both, vertical and none; the fourth leaves flipIt at 4, which is set back to 0 here on the
    // fifth. The counter is not stored, so a record read from a node starts again at the
    // horizontal step.
    if (flipIt > 3) flipIt = 0;
    switch (flipIt) {
    case 0: flipHoriz = true; flipVert = false; break;
    case 1: flipHoriz = true; flipVert = true; break;
    case 2: flipHoriz = false; flipVert = true; break;
    default: flipHoriz = false; flipVert = false; break;
    }
    ++flipIt;
    if (DIParent) DIParent->redrawNeeded();
}

void ElementProperties::killProps() {
    // Without the owner pointer, later setter calls no longer reach the renderer; the content is
    // released unless something else still holds it.
    DIParent = nullptr;
    drawingXML.reset();
    changes = false;
}

ElementProperties::DisplayFilters ElementProperties::calcActualFilters(const std::vector<VantrelFilter>& list) {
    DisplayFilters out;
    for (const auto& f : list) {
        const std::string& t = f.filterType;
        // Keeps the lower 24 bits, so a signed colour of -1 becomes 0xFFFFFF.
        uint32_t c = uint32_t(f.colour) & 0xFFFFFF;
        // For the drop, inner and bevel types the amount is a percentage, passed as a fraction: 50
        // becomes 0.5. A glow passes its amount unscaled, twice, in place of blurX and blurY. A
        // type that matches no branch adds nothing, so the result can be shorter than the list.
        if (t == VantrelFilter::TYPE_BLUR)
            out.push_back(std::make_shared<pv::BlurFilter>(f.blurX, f.blurY));
        else if (t == VantrelFilter::TYPE_DROP)
            out.push_back(std::make_shared<pv::DropShadowFilter>(f.distance, f.angle, c, f.amount / 100, f.blurX, f.blurY));
        else if (t == VantrelFilter::TYPE_INNER)
            out.push_back(std::make_shared<pv::DropShadowFilter>(f.distance, f.angle, c, 1, f.blurX, f.blurY,
                                                                 f.amount / 100, 1, true));
        else if (t == VantrelFilter::TYPE_GLOW)
            out.push_back(std::make_shared<pv::GlowFilter>(c, 1, f.amount, f.amount));
        else if (t == VantrelFilter::TYPE_BEVEL)
            out.push_back(std::make_shared<pv::BevelFilter>(f.distance, f.angle, c, f.amount / 100, 0, f.amount / 100,
                                                            f.blurX, f.blurY));
        else if (t == VantrelFilter::TYPE_CONTRAST)
            out.push_back(std::make_shared<pv::ColorMatrixFilter>(BrightnessContrast::contrast(f.amount)));
        else if (t == VantrelFilter::TYPE_BRIGHTNESS)
            out.push_back(std::make_shared<pv::ColorMatrixFilter>(BrightnessContrast::brightness(f.amount)));
        else if (t == VantrelFilter::TYPE_SATURATION)
            out.push_back(std::make_shared<pv::ColorMatrixFilter>(BrightnessContrast::saturation(f.amount)));
    }
    return out;
}

double ElementProperties::getLargestFilter() const {
    double largest = 0;
    for (const auto& f : filters) {
        // An inner shadow falls inside the picture and needs no margin. Distance is left out for
        // blur and glow, as calcActualFilters does not use it for them. The result is the largest
        // single value, not a sum: a drop shadow with distance 10 and blurs 4 and 6 gives 10.
        if (f.filterType == VantrelFilter::TYPE_INNER) continue;
        if (f.filterType != VantrelFilter::TYPE_BLUR && f.filterType != VantrelFilter::TYPE_GLOW)
            largest = std::max(largest, f.distance);
        largest = std::max({largest, f.blurX, f.blurY});
    }
    return largest;
}

pugi::xml_node ElementProperties::getAsXML(pugi::xml_node parent) const {
    auto n = parent.append_child("element");
    using X = XmlValues;
    X::add(n, "elementType", elementType);
    X::add(n, "descName", descName);
    X::add(n, "drawingText", drawingText_);
    X::addInt(n, "elementID", elementID);
    // The kept text is written only while the content is still the error marker. Once drawingXML
    // has been replaced by real content, that content is saved instead. The word "null" stands for
    // no content, which createFromXML tells apart from an empty text.
    if (drawingXML && !unreadableContent.empty() && contentIsError())
        X::add(n, "drawingXML", unreadableContent);
    else if (drawingXML)
        X::add(n, "drawingXML", pv::Xml::toString(*drawingXML));
    else
        X::add(n, "drawingXML", "null");
    X::add(n, "customHandMD5", customHandMD5);
    X::addInt(n, "colourEffect", colourEffect);
    X::addNumber(n, "targetTime", targetTime_);
    X::addNumber(n, "pauseTime", pauseTime_);
    X::add(n, "drawStyle", drawStyle);
    X::addNumber(n, "rotation", rotation);
    X::addNumber(n, "currentPosX", currentPos.x);
    X::addNumber(n, "currentPosY", currentPos.y);
    X::addNumber(n, "scalesX", scales.x);
    X::addNumber(n, "scalesY", scales.y);
    X::addInt(n, "brush", brush);
    X::addNumber(n, "theScale", theScale);
    X::addInt(n, "movinCompass", movinCompass);
    X::addInt(n, "movinFlow", movinFlow);
    X::addInt(n, "movinArc", movinArc);
    X::addFlag(n, "movinAllowRotate", movinAllowRotate);
    if (rotationPoint) {
        X::addNumber(n, "rotationPointX", rotationPoint->x);
        X::addNumber(n, "rotationPointY", rotationPoint->y);
    }
    if (DIParent) {
        X::addNumber(n, "offsetX", DIParent->x());
        X::addNumber(n, "offsetY", DIParent->y());
    }
    X::addFlag(n, "drawDetail", drawDetail);
    X::addFlag(n, "sketchStyle", sketchStyle);
    X::addInt(n, "brushOptions", brush);
    X::addNumber(n, "opacity", opacity);
    X::addInt(n, "textColour", textColour_);
    X::add(n, "textAlign", textAlign_);
    X::addFlag(n, "textBackwards", textBackwards);
    X::addInt(n, "textSpacing", textSpacing);
    X::addFlag(n, "flipHoriz", flipHoriz);
    X::addFlag(n, "flipVert", flipVert);
    // Goes through font(), so a record without a font is saved with the fallback's name; the name
    // is empty if there is no fallback either.
    auto f = font();
    X::add(n, "fontName", f ? f->fontName : std::string());
    X::addNumber(n, "calligraphy_angle", calligraphy_angle);
    X::addNumber(n, "targetHeight", targetHeight);
    X::addNumber(n, "transitionTime", transitionTime);
    X::addFlag(n, "keepRunning", keepRunning);
    X::add(n, "loopOptions", loopOptions);
    X::add(n, "blendMode", blendMode);
    // The filters are built in a document of their own and stored as XML text inside one value.
    // createFromXML therefore has to parse that value a second time.
    pugi::xml_document holder;
    auto list = holder.append_child("filters");
    for (const auto& filter : filters) filter.getAsXML(list);
    X::add(n, "filters", pv::Xml::toString(list));
    X::addInt(n, "morphFromID", morphFromID);
    X::addFlag(n, "morphCamera", morphCamera);
    X::addFlag(n, "morphRemoveOld", morphRemoveOld);
    // The presence of cameraPositionX tells the reader that there is a camera, so the group is
    // written together or not at all. An unknown canvas size is written as 0, which the reader
    // replaces.
    if (cameraPosition) {
        X::addNumber(n, "cameraPositionX", cameraPosition->x);
        X::addNumber(n, "cameraPositionY", cameraPosition->y);
        X::addNumber(n, "cameraScale", cameraScale);
        X::addNumber(n, "cameraCanvasWid", cameraCanvasWidHei ? cameraCanvasWidHei->x : 0);
        X::addNumber(n, "cameraCanvasHei", cameraCanvasWidHei ? cameraCanvasWidHei->y : 0);
    }
    return n;
}

// Builds a record from a node and always returns one: content or filters that do not parse are
// logged and replaced, and the rest is still read. Values go straight into the private fields
// rather than through the setters, so reading raises no events. Where has() is checked first, a
// missing value leaves the default from the constructor or the class.
std::unique_ptr<ElementProperties> ElementProperties::createFromXML(const pugi::xml_node& n) {
    const XmlValues::Attributes t(n);
    Content content;
    std::string_view contentText = t.raw("drawingXML");
    std::string_view unreadable;
    // "null" gives no content, an empty text gives an empty document, and "error" gives the error
    // marker without a log entry. Other texts are parsed.
    if (contentText != "null") {
        content = std::make_shared<pugi::xml_document>();
        if (contentText == "error") {
            content = errorContent();
        } else if (!contentText.empty()) {
            auto r = pv::Xml::parse(*content, contentText);
            if (!r) {
                SupportLog::report(source(), "createFromXML: " + r.message, 4);
                // The parse may have left part of a tree behind, so the document is replaced as a
                // whole. The text is kept for getAsXML to write back.
                content = errorContent();
                unreadable = contentText;
            }
        }
    }
    auto e = std::make_unique<ElementProperties>(t.text("elementType"), t.text("descName"), content,
                                                 t.text("drawingText"));
    // Up to here this was only a view of the node's text; the record needs its own copy because it
    // can outlive the node.
    e->unreadableContent = std::string(unreadable);
    // The constructor has already used up a new id, which the stored one replaces. A clone
    // therefore has the same elementID as its source.
    if (t.has("elementID")) e->elementID = t.uinteger("elementID");
    if (t.has("customHandMD5")) e->customHandMD5 = t.text("customHandMD5");
    if (t.has("colourEffect")) e->colourEffect = t.integer("colourEffect");
    e->targetTime_ = t.number("targetTime");
    if (t.has("pauseTime")) {
        double p = t.number("pauseTime");
        e->pauseTime_ = p < 0 ? 0 : p;
    }
    if (t.has("drawStyle")) e->drawStyle = t.text("drawStyle");
    e->rotation = t.number("rotation");
    // Rounded to five decimals, so 1.2345678 is read as 1.23457; the brush is rounded to a whole
    // number.
    e->currentPos = pv::Point(roundedOrOne(t, "currentPosX", 5), roundedOrOne(t, "currentPosY", 5));
    e->scales = pv::Point(roundedOrOne(t, "scalesX", 5), roundedOrOne(t, "scalesY", 5));
    e->brush = int(roundedOrOne(t, "brush", 0));
    if (t.has("theScale")) e->theScale = t.number("theScale");
    if (t.has("movinCompass")) e->movinCompass = t.integer("movinCompass");
    if (t.has("movinFlow")) e->movinFlow = t.integer("movinFlow");
    if (t.has("movinArc")) e->movinArc = t.integer("movinArc");
    if (t.has("movinAllowRotate")) e->movinAllowRotate = t.flag("movinAllowRotate");
    e->drawDetail = t.flag("drawDetail");
    e->sketchStyle = t.flag("sketchStyle");
    if (t.has("opacity")) e->opacity = t.number("opacity");
    e->textColour_ = t.integer("textColour");
    e->textAlign_ = t.text("textAlign");
    e->textBackwards = t.flag("textBackwards");
    if (t.has("textSpacing")) e->textSpacing = t.integer("textSpacing");
    e->flipHoriz = t.flag("flipHoriz");
    e->flipVert = t.flag("flipVert");
    if (t.has("calligraphy_angle")) e->calligraphy_angle = t.integer("calligraphy_angle");
    e->targetHeight = t.has("targetHeight") ? t.number("targetHeight") : DrawGlobals::defaultImageQuality;
    e->transitionTime =
        t.has("transitionTime") ? t.number("transitionTime") : DrawGlobals::defaultTransitionTime;
    // A stored time beyond what the editor can set would hold a run for ever.
    for (double* v : {&e->targetTime_, &e->pauseTime_, &e->transitionTime})
        if (*v > kLongestStoredTimeMs) {
            // Only the upper end is limited: 400000 is logged and becomes 300000, while a negative
            // target time such as the initial -1 stays as it is.
            SupportLog::report(source(), "createFromXML: a time of " + std::to_string(*v) + " ms read as " +
                                             std::to_string(int(kLongestStoredTimeMs)) + " ms", 3);
            *v = kLongestStoredTimeMs;
        }
    e->keepRunning = t.flag("keepRunning");
    if (t.has("loopOptions")) e->loopOptions = t.text("loopOptions");
    if (t.has("blendMode")) e->blendMode = t.text("blendMode");
    std::string_view filtersText = t.raw("filters");
    if (!filtersText.empty()) {
        pugi::xml_document fdoc;
        auto r = pv::Xml::parse(fdoc, filtersText);
        if (!r) {
            // The list stays empty and the rest of the record is still read.
            SupportLog::report(source(), "createFromXML: filters: " + r.message, 4);
        } else {
            // The outer loop runs over the top-level nodes, normally the one "filters" node, and
            // the inner one over its entries. Nodes that are not elements, such as text, are
            // skipped. The order is kept, as the display filters are built in the same order.
            for (auto list : fdoc.children())
                for (auto c : list.children())
                    if (c.type() == pugi::node_element) e->filters.push_back(VantrelFilter::createFromXML(c));
        }
    }
    // The two flags are read only along with the id. Without it, morphRemoveOld keeps its default
    // of true, which reading a missing flag might not give.
    if (t.has("morphFromID")) {
        e->morphFromID = t.uinteger("morphFromID");
        e->morphCamera = t.flag("morphCamera");
        e->morphRemoveOld = t.flag("morphRemoveOld");
    }
    if (t.has("cameraPositionX")) {
        e->cameraPosition = pv::Point(t.number("cameraPositionX"), t.number("cameraPositionY"));
        e->cameraScale = t.number("cameraScale");
        // The test is written as not greater than 0 so that it also catches a value that is not a
        // number. The width decides for both sides: a width of 0 gives 1024 by 640 whatever the
        // height says.
        double w = t.number("cameraCanvasWid");
        if (!(w > 0))
            e->cameraCanvasWidHei = pv::Point(1024, 640);
        else
            e->cameraCanvasWidHei = pv::Point(w, t.number("cameraCanvasHei"));
    }
    if (t.has("customHandIndex")) e->obsoleteCustomHandIndex = t.integer("customHandIndex");
    std::string fontName = t.text("fontName");
    // A text with a backslash that names the font "Basic" is switched to "Script" before the
    // lookup; with another font name it keeps its font.
    if (e->drawingText_.find('\\') != std::string::npos && fontName == "Basic") fontName = "Script";
    // Only texts look their font up here; other types keep none until font() is called. A text
    // without a font name takes the first font of the list rather than the default, or none when
    // the list is empty.
    if (e->elementType == TYPE_TEXT) {
        if (!fontName.empty())
            e->font_ = PNFont::getFontByName(fontName);
        else
            e->font_ = PNFont::fonts.empty() ? nullptr : PNFont::fonts.front();
    }
    e->changes = false;
    return e;
}

// Copies by writing the record to a temporary node and reading it back, so the copy has its own
// content document. What the round trip does not carry returns to its default, such as flipIt and
// the brush tuning other than calligraphy_angle, and the copy starts with changes false. Listeners
// are not copied. The owner pointer is, so setters on the copy call the source's renderer until
// DIParent is set anew, as EasyDrawImage does when it reuses its element.
std::unique_ptr<ElementProperties> ElementProperties::clone() const {
    pugi::xml_document doc;
    auto c = createFromXML(getAsXML(doc));
    c->DIParent = DIParent;
    return c;
}
