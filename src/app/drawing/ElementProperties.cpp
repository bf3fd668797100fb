#include "app/drawing/ElementProperties.h"

#include "app/DrawGlobals.h"
#include "app/drawing/ElementOwner.h"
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
uint32_t g_lastId = 0;

uint32_t issueId() {
    uint32_t t = DrawGlobals::getTimeUint();
    // Several records made within one millisecond (a document read in one
    // go) must still get distinct ids: follow on from the last one.
    if (t <= g_lastId && g_lastId - t < 600000) t = g_lastId + 1;
    g_lastId = t;
    return t;
}

const LogSource& source() {
    static const LogSource s = LogSource::ofClass("drawing::ElementProperties");
    return s;
}

// Position, scale and brush: rounded, and 1 for a text that is not a number.
double roundedOrOne(const pugi::xml_node& n, const char* name, int decimals) {
    return DrawGlobals::noNaN(XmlValues::number(n, name), decimals, 1);
}
} // namespace

uint32_t ElementProperties::lastIssuedId() { return g_lastId; }
void ElementProperties::resetIds() { g_lastId = 0; }

ElementProperties::ElementProperties(std::string type, std::string desc, Content content, std::string text,
                                     ElementOwner* owner, std::shared_ptr<PNFont> f)
    : DIParent(owner), descName(std::move(desc)), targetHeight(DrawGlobals::defaultImageQuality),
      transitionTime(DrawGlobals::defaultTransitionTime), elementID(issueId()), elementType(std::move(type)),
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
    pauseTime_ = v < 0 ? 0 : v;
}

void ElementProperties::setDrawingText(const std::string& v) {
    if (v == drawingText_) return;
    changes = true;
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
    if (!font_) font_ = PNFont::defaultFont();
    return font_;
}

void ElementProperties::setFont(std::shared_ptr<PNFont> f) {
    if (!f) f = PNFont::defaultFont();
    if (f == font_) return;
    font_ = std::move(f);
    dispatchEvent(pv::Event(CHANGE_FONT));
}

ElementProperties::Content ElementProperties::errorContent() {
    auto doc = std::make_shared<pugi::xml_document>();
    doc->append_child(pugi::node_pcdata).set_value("error");
    return doc;
}

bool ElementProperties::contentIsError() const {
    if (!drawingXML) return false;
    auto first = drawingXML->first_child();
    return first && first.type() == pugi::node_pcdata && std::string_view(first.value()) == "error" &&
           !first.next_sibling();
}

void ElementProperties::flipFlop() {
    changes = true;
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
    DIParent = nullptr;
    drawingXML.reset();
    changes = false;
}

ElementProperties::DisplayFilters ElementProperties::calcActualFilters(const std::vector<VantrelFilter>& list) {
    DisplayFilters out;
    for (const auto& f : list) {
        const std::string& t = f.filterType;
        uint32_t c = uint32_t(f.colour) & 0xFFFFFF;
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
    X::set(n, "elementType", elementType);
    X::set(n, "descName", descName);
    X::set(n, "drawingText", drawingText_);
    X::setInt(n, "elementID", elementID);
    if (drawingXML)
        X::set(n, "drawingXML", pv::Xml::toString(*drawingXML));
    else
        X::set(n, "drawingXML", "null");
    X::set(n, "customHandMD5", customHandMD5);
    X::setInt(n, "colourEffect", colourEffect);
    X::setNumber(n, "targetTime", targetTime_);
    X::setNumber(n, "pauseTime", pauseTime_);
    X::set(n, "drawStyle", drawStyle);
    X::setNumber(n, "rotation", rotation);
    X::setNumber(n, "currentPosX", currentPos.x);
    X::setNumber(n, "currentPosY", currentPos.y);
    X::setNumber(n, "scalesX", scales.x);
    X::setNumber(n, "scalesY", scales.y);
    X::setInt(n, "brush", brush);
    X::setNumber(n, "theScale", theScale);
    X::setInt(n, "movinCompass", movinCompass);
    X::setInt(n, "movinFlow", movinFlow);
    X::setInt(n, "movinArc", movinArc);
    X::setFlag(n, "movinAllowRotate", movinAllowRotate);
    if (rotationPoint) {
        X::setNumber(n, "rotationPointX", rotationPoint->x);
        X::setNumber(n, "rotationPointY", rotationPoint->y);
    }
    if (DIParent) {
        X::setNumber(n, "offsetX", DIParent->x());
        X::setNumber(n, "offsetY", DIParent->y());
    }
    X::setFlag(n, "drawDetail", drawDetail);
    X::setFlag(n, "sketchStyle", sketchStyle);
    X::setInt(n, "brushOptions", brush);
    X::setNumber(n, "opacity", opacity);
    X::setInt(n, "textColour", textColour_);
    X::set(n, "textAlign", textAlign_);
    X::setFlag(n, "textBackwards", textBackwards);
    X::setInt(n, "textSpacing", textSpacing);
    X::setFlag(n, "flipHoriz", flipHoriz);
    X::setFlag(n, "flipVert", flipVert);
    auto f = font();
    X::set(n, "fontName", f ? f->fontName : std::string());
    X::setNumber(n, "calligraphy_angle", calligraphy_angle);
    X::setNumber(n, "targetHeight", targetHeight);
    X::setNumber(n, "transitionTime", transitionTime);
    X::setFlag(n, "keepRunning", keepRunning);
    X::set(n, "loopOptions", loopOptions);
    X::set(n, "blendMode", blendMode);
    pugi::xml_document holder;
    auto list = holder.append_child("filters");
    for (const auto& filter : filters) filter.getAsXML(list);
    X::set(n, "filters", pv::Xml::toString(list));
    X::setInt(n, "morphFromID", morphFromID);
    X::setFlag(n, "morphCamera", morphCamera);
    X::setFlag(n, "morphRemoveOld", morphRemoveOld);
    if (cameraPosition) {
        X::setNumber(n, "cameraPositionX", cameraPosition->x);
        X::setNumber(n, "cameraPositionY", cameraPosition->y);
        X::setNumber(n, "cameraScale", cameraScale);
        X::setNumber(n, "cameraCanvasWid", cameraCanvasWidHei ? cameraCanvasWidHei->x : 0);
        X::setNumber(n, "cameraCanvasHei", cameraCanvasWidHei ? cameraCanvasWidHei->y : 0);
    }
    return n;
}

std::unique_ptr<ElementProperties> ElementProperties::createFromXML(const pugi::xml_node& n) {
    using X = XmlValues;
    Content content;
    auto contentAttr = n.attribute("drawingXML");
    std::string contentText = contentAttr.value();
    if (contentText != "null") {
        content = std::make_shared<pugi::xml_document>();
        if (contentText == "error") {
            content = errorContent();
        } else if (!contentText.empty()) {
            auto r = pv::Xml::parse(*content, contentText);
            if (!r) {
                SupportLog::report(source(), "createFromXML: " + r.message, 4);
                content = errorContent();
            }
        }
    }
    auto e = std::make_unique<ElementProperties>(X::text(n, "elementType"), X::text(n, "descName"), content,
                                                 X::text(n, "drawingText"));
    if (X::has(n, "elementID")) e->elementID = X::uinteger(n, "elementID");
    if (X::has(n, "customHandMD5")) e->customHandMD5 = X::text(n, "customHandMD5");
    if (X::has(n, "colourEffect")) e->colourEffect = X::integer(n, "colourEffect");
    e->targetTime_ = X::number(n, "targetTime");
    if (X::has(n, "pauseTime")) {
        double p = X::number(n, "pauseTime");
        e->pauseTime_ = p < 0 ? 0 : p;
    }
    if (X::has(n, "drawStyle")) e->drawStyle = X::text(n, "drawStyle");
    e->rotation = X::number(n, "rotation");
    e->currentPos = pv::Point(roundedOrOne(n, "currentPosX", 5), roundedOrOne(n, "currentPosY", 5));
    e->scales = pv::Point(roundedOrOne(n, "scalesX", 5), roundedOrOne(n, "scalesY", 5));
    e->brush = int(roundedOrOne(n, "brush", 0));
    if (X::has(n, "theScale")) e->theScale = X::number(n, "theScale");
    if (X::has(n, "movinCompass")) e->movinCompass = X::integer(n, "movinCompass");
    if (X::has(n, "movinFlow")) e->movinFlow = X::integer(n, "movinFlow");
    if (X::has(n, "movinArc")) e->movinArc = X::integer(n, "movinArc");
    if (X::has(n, "movinAllowRotate")) e->movinAllowRotate = X::flag(n, "movinAllowRotate");
    e->drawDetail = X::flag(n, "drawDetail");
    e->sketchStyle = X::flag(n, "sketchStyle");
    if (X::has(n, "opacity")) e->opacity = X::number(n, "opacity");
    e->textColour_ = X::integer(n, "textColour");
    e->textAlign_ = X::text(n, "textAlign");
    e->textBackwards = X::flag(n, "textBackwards");
    if (X::has(n, "textSpacing")) e->textSpacing = X::integer(n, "textSpacing");
    e->flipHoriz = X::flag(n, "flipHoriz");
    e->flipVert = X::flag(n, "flipVert");
    if (X::has(n, "calligraphy_angle")) e->calligraphy_angle = X::integer(n, "calligraphy_angle");
    e->targetHeight = X::has(n, "targetHeight") ? X::number(n, "targetHeight") : DrawGlobals::defaultImageQuality;
    e->transitionTime =
        X::has(n, "transitionTime") ? X::number(n, "transitionTime") : DrawGlobals::defaultTransitionTime;
    e->keepRunning = X::flag(n, "keepRunning");
    if (X::has(n, "loopOptions")) e->loopOptions = X::text(n, "loopOptions");
    if (X::has(n, "blendMode")) e->blendMode = X::text(n, "blendMode");
    std::string filtersText = X::text(n, "filters");
    if (!filtersText.empty()) {
        pugi::xml_document fdoc;
        auto r = pv::Xml::parse(fdoc, filtersText);
        if (!r) {
            SupportLog::report(source(), "createFromXML: filters: " + r.message, 4);
        } else {
            for (auto list : fdoc.children())
                for (auto c : list.children())
                    if (c.type() == pugi::node_element) e->filters.push_back(VantrelFilter::createFromXML(c));
        }
    }
    if (X::has(n, "morphFromID")) {
        e->morphFromID = X::uinteger(n, "morphFromID");
        e->morphCamera = X::flag(n, "morphCamera");
        e->morphRemoveOld = X::flag(n, "morphRemoveOld");
    }
    if (X::has(n, "cameraPositionX")) {
        e->cameraPosition = pv::Point(X::number(n, "cameraPositionX"), X::number(n, "cameraPositionY"));
        e->cameraScale = X::number(n, "cameraScale");
        double w = X::number(n, "cameraCanvasWid");
        if (!(w > 0))
            e->cameraCanvasWidHei = pv::Point(1024, 640);
        else
            e->cameraCanvasWidHei = pv::Point(w, X::number(n, "cameraCanvasHei"));
    }
    if (X::has(n, "customHandIndex")) e->obsoleteCustomHandIndex = X::integer(n, "customHandIndex");
    std::string fontName = X::text(n, "fontName");
    if (e->drawingText_.find('\\') != std::string::npos && fontName == "Basic") fontName = "Script";
    if (e->elementType == TYPE_TEXT) {
        if (!fontName.empty())
            e->font_ = PNFont::getFontByName(fontName);
        else
            e->font_ = PNFont::fonts.empty() ? nullptr : PNFont::fonts.front();
    }
    e->changes = false;
    return e;
}

std::unique_ptr<ElementProperties> ElementProperties::clone() const {
    pugi::xml_document doc;
    auto c = createFromXML(getAsXML(doc));
    c->DIParent = DIParent;
    return c;
}
