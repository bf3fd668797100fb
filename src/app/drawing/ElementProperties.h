#pragma once
#include "app/drawing/VantrelFilter.h"
#include "platform/core/EventDispatcher.h"
#include "platform/display/BitmapFilter.h"
#include "platform/display/Point.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ElementOwner;
class PNFont;

// The record of one element: what it shows, its timings, placement, look,
// hand and entrance style; stored as one "element" node of the project
// document. Signals "calc_text_timing" and "change_font".
class ElementProperties : public pv::EventDispatcher {
public:
    static constexpr const char* TYPE_DRAWING = "drawing";
    static constexpr const char* TYPE_TEXT = "text";
    static constexpr const char* TYPE_GIF = "gif";
    static constexpr const char* DRAW_STYLE_NORMAL = "draw_style_normal";
    static constexpr const char* DRAW_STYLE_MOVEIN = "draw_style_movein";
    static constexpr const char* DRAW_STYLE_MORPH = "draw_style_morph";
    static constexpr const char* CALC_TEXT_TIMING = "calc_text_timing";
    static constexpr const char* CHANGE_FONT = "change_font";
    static constexpr int NOT_USING_OBSOLETE_INDEX = -99;

    using Content = std::shared_ptr<pugi::xml_document>;

    ElementProperties(std::string elementType, std::string descName = "", Content content = nullptr,
                      std::string drawingText = "", ElementOwner* owner = nullptr,
                      std::shared_ptr<PNFont> font = nullptr);

    // Fields without side effects.
    ElementOwner* DIParent = nullptr;
    std::string descName;
    int colourEffect = 0;
    bool drawDetail = false;
    bool sketchStyle = false;
    double opacity = 1;
    double rotation = 0;
    bool flipHoriz = false;
    bool flipVert = false;
    double targetHeight = 400;
    double transitionTime = 1000;
    uint32_t elementID = 0;
    int obsoleteCustomHandIndex = NOT_USING_OBSOLETE_INDEX;
    std::string customHandMD5;
    std::string drawStyle = DRAW_STYLE_NORMAL;
    std::optional<pv::Point> cameraPosition;
    double cameraScale = 0;
    std::optional<pv::Point> cameraCanvasWidHei;
    std::string elementType;
    int brush = 0;
    int movinCompass = 4;
    int movinFlow = 0;
    int movinArc = 1;
    bool movinAllowRotate = true;
    Content drawingXML;
    bool textBackwards = false;
    int textSpacing = 0;
    bool keepRunning = false;
    std::string loopOptions = "Fit to time";
    std::string blendMode = "normal";
    std::vector<VantrelFilter> filters;
    uint32_t morphFromID = 0;
    bool morphCamera = false;
    bool morphRemoveOld = true;
    std::optional<pv::Point> rotationPoint;
    double theScale = 1;
    bool changes = false;
    int flipIt = 0;
    // Brush tuning; only calligraphy_angle is stored.
    double airfoil_yhalf = 6;
    double airfoil_tmax = 0.3;
    double calligraphy_amplitude = 5.5;
    double calligraphy_angle = 45;
    double shake = 3;
    double wobbly_freq = 3;
    double serrated_freq = 0.07;
    bool if_dots = true;
    int space = 8;
    int dash = 4;
    int dot = 2;
    pv::Point currentPos{0, 0};
    pv::Point scales{1, 1};

    // Fields whose setters have side effects.
    double targetTime() const { return targetTime_; }
    void setTargetTime(double v);
    double pauseTime() const { return pauseTime_; }
    void setPauseTime(double v);
    const std::string& drawingText() const { return drawingText_; }
    void setDrawingText(const std::string& v);
    int textColour() const { return textColour_; }
    void setTextColour(int v);
    const std::string& textAlign() const { return textAlign_; }
    void setTextAlign(const std::string& v);
    // Reading a record without a font takes the last used (else the first)
    // font and keeps it.
    std::shared_ptr<PNFont> font() const;
    void setFont(std::shared_ptr<PNFont> f);
    // The font held, without the fallback.
    const std::shared_ptr<PNFont>& heldFont() const { return font_; }

    // The content of an element whose stored content did not parse.
    bool contentIsError() const;
    // The stored text of content that did not parse: written back as it
    // came, so that a save loses nothing of it.
    std::string unreadableContent;
    static Content errorContent();

    void flipFlop();
    void killProps();

    // The display filters of a list of filters, in order.
    using DisplayFilters = std::vector<std::shared_ptr<pv::BitmapFilter>>;
    static DisplayFilters calcActualFilters(const std::vector<VantrelFilter>& list);
    DisplayFilters getActualFilters() const { return calcActualFilters(filters); }
    // Margin around a drawing's picture for its filters.
    double getLargestFilter() const;

    // Appends the "element" node to the parent and returns it.
    pugi::xml_node getAsXML(pugi::xml_node parent) const;
    static std::unique_ptr<ElementProperties> createFromXML(const pugi::xml_node& node);
    std::unique_ptr<ElementProperties> clone() const;

    // The id that the constructor issued last (0 at start).
    static uint32_t lastIssuedId();
    // A new id from the same issuer the constructor takes its ids from.
    static uint32_t issueId();
    static void resetIds();

private:
    double targetTime_ = -1;
    double pauseTime_ = 500;
    std::string drawingText_;
    int textColour_ = 0;
    std::string textAlign_ = "left";
    mutable std::shared_ptr<PNFont> font_;
};
