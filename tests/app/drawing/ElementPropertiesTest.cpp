/*
 * Checks how an element record starts out, how it is written as XML attributes and read back, and
 * what its setters signal. Records draw on global state, namely the font list, the last used font
 * and the drawing defaults, so the fixture sets all three before a test and clears the fonts after
 * it. read() and written() turn text into a record and back, which lets the tests compare strings
 * as well as single fields. A counting ElementOwner stands in for the element that holds the
 * record. Brush kinds and the brush settings copied from a record are checked too.
 */
#include "app/DrawGlobals.h"
#include "app/drawing/ElementOwner.h"
#include "app/drawing/ElementProperties.h"
#include "app/drawing/brushUtils/Brush.h"
#include "app/drawing/brushUtils/BrushProperties.h"
#include "app/fontTools/PNFont.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {
// A font with nothing but a name and a version, which is enough to tell fonts apart by name or by
// pointer.
std::shared_ptr<PNFont> makeFont(const std::string& name) {
    pugi::xml_document d;
    pv::Xml::parse(d, "<font fontName=\"" + name + "\" ver=\"21\"/>");
    return PNFont::createFromXML(d);
}

// Supplies the position that a record writes as offsetX and offsetY, and counts the calls the
// setters make back to their owner.
struct Owner : ElementOwner {
    double x() const override { return 12; }
    double y() const override { return -3.5; }
    void redrawNeeded() override { ++redraws; }
    void changedColour() override { ++colours; }
    void changedAlignment() override { ++aligns; }
    int redraws = 0, colours = 0, aligns = 0;
};

struct RecordFixture : ::testing::Test {
    testing_support::TempHome home;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    RecordFixture() {
        // The order matters to the tests: index 0 is the font taken when none is given, and the
        // others are referred to by index.
        PNFont::fonts = {makeFont("Basic"), makeFont("Script"), makeFont("Marker")};
        // A new record takes the last used font when there is one, so a leftover from another test
        // would change the results.
        PNFont::lastUsedFont.reset();
        DrawGlobals::resetDefaults();
    }
    // Empties the globals again so that tests run later in the same process do not find these
    // fonts.
    ~RecordFixture() override {
        PNFont::fonts.clear();
        PNFont::lastUsedFont.reset();
    }
    // The document is destroyed on return, so the record has to own whatever it needs from it.
    std::unique_ptr<ElementProperties> read(const std::string& element) {
        pugi::xml_document d;
        EXPECT_TRUE(pv::Xml::parse(d, element));
        return ElementProperties::createFromXML(d.document_element());
    }
    static std::string written(const ElementProperties& e) {
        pugi::xml_document d;
        return pv::Xml::toString(e.getAsXML(d));
    }
};

ElementProperties::Content svg() {
    auto d = std::make_shared<pugi::xml_document>();
    pv::Xml::parse(*d, R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><path d="M0 0 L5 5" stroke="#f00"/></svg>)");
    return d;
}
} // namespace

TEST_F(RecordFixture, NewRecordValues) {
    // The default is in seconds and the record's pause in milliseconds: 0.75 becomes 750.
    DrawGlobals::defaultPauseTime = 0.75;
    ElementProperties e(ElementProperties::TYPE_DRAWING);
    // A new record starts at -1, while one read from XML without the attribute gets 0.
    EXPECT_EQ(e.targetTime(), -1);
    EXPECT_EQ(e.pauseTime(), 750);
    EXPECT_EQ(e.targetHeight, 400);
    EXPECT_EQ(e.transitionTime, 1000);
    EXPECT_EQ(e.blendMode, "normal");
    EXPECT_EQ(e.textAlign(), "left");
    EXPECT_EQ(ElementProperties(ElementProperties::TYPE_GIF).blendMode, "multiply");
    // Ids: the clock's milliseconds; records made in one millisecond stay distinct.
    ElementProperties a("text"), b("text");
    // The cast keeps the low 32 bits of the millisecond count. The check is for at least that
    // value, not equality, because the records made above in the same millisecond have already
    // moved the ids on.
    EXPECT_GE(a.elementID, uint32_t(uint64_t(clock.epochMs())));
    EXPECT_NE(a.elementID, b.elementID);
    EXPECT_EQ(b.elementID, a.elementID + 1);
}

TEST_F(RecordFixture, RoundTripOfEveryKind) {
    Owner owner;
    std::vector<std::unique_ptr<ElementProperties>> records;
    auto drawing = std::make_unique<ElementProperties>("drawing", "pic", svg(), "", &owner);
    // The numbers are distance, amount, blurX, blurY, angle and colour. The saturation amount of
    // -50 has to come back as a negative number.
    drawing->filters = {VantrelFilter("drop", 3, 40, 2, 2, 45, 0x112233), VantrelFilter("blur", -1, -1, 8, 1),
                        VantrelFilter("saturation", -1, -50)};
    drawing->brush = 34;
    drawing->calligraphy_angle = 30;
    drawing->theScale = 2.5;
    drawing->cameraPosition = pv::Point(-100.5, 20);
    drawing->cameraScale = 1.75;
    drawing->cameraCanvasWidHei = pv::Point(1280, 720);
    drawing->drawStyle = ElementProperties::DRAW_STYLE_MOVEIN;
    drawing->movinCompass = 7;
    drawing->movinFlow = 2;
    // 0 here and false below differ from the starting values 1 and yes, so an attribute lost on
    // the way would show as a difference.
    drawing->movinArc = 0;
    drawing->movinAllowRotate = false;
    drawing->currentPos = pv::Point(12.25, -7);
    drawing->scales = pv::Point(0.5, 2);
    drawing->rotation = 33.3;
    drawing->opacity = 0.25;
    drawing->colourEffect = 4;
    drawing->setTextColour(0xABCDEF);
    drawing->customHandMD5 = "default_zip";
    drawing->sketchStyle = drawing->drawDetail = true;
    drawing->setTargetTime(4500);
    records.push_back(std::move(drawing));

    // By the XML rules a raw line break in an attribute is read back as a space, so this text
    // survives only if the break is written as an escape.
    auto text = std::make_unique<ElementProperties>("text", "", nullptr, "Hello\nthere", nullptr, PNFont::fonts[2]);
    text->setTextAlign("center");
    text->textSpacing = 3;
    text->textBackwards = true;
    text->drawStyle = ElementProperties::DRAW_STYLE_MORPH;
    text->morphFromID = 77;
    text->morphCamera = true;
    text->morphRemoveOld = false;
    text->flipHoriz = true;
    records.push_back(std::move(text));

    auto gifContent = std::make_shared<pugi::xml_document>();
    pv::Xml::parse(*gifContent, R"(<data gif="R0lGODlhAQABAAAAACw="/>)");
    auto gif = std::make_unique<ElementProperties>("gif", "", gifContent);
    gif->keepRunning = true;
    gif->loopOptions = "Loop";
    // Zero has to stay apart from a missing attribute, which reads as the default of 500.
    gif->setPauseTime(0);
    records.push_back(std::move(gif));

    for (auto& r : records) {
        std::string first = written(*r);
        auto back = read(first);
        // Filling in the fields while reading must not mark the record as changed.
        EXPECT_FALSE(back->changes);
        // Nothing but the owner's position is lost in a write and re-read.
        Owner none;
        (void)none;
        // The drawing has an owner at 12, -3.5 and the record read back has none, so the owner is
        // taken off before the two texts are compared.
        r->DIParent = nullptr;
        EXPECT_EQ(written(*back), written(*r)) << first;
        EXPECT_EQ(back->elementID, r->elementID);
        EXPECT_EQ(back->filters, r->filters);
    }
    // This is the text record. Its clone shares the same font object and keeps values that differ
    // from the starting ones.
    auto clone = records[1]->clone();
    EXPECT_EQ(clone->font(), PNFont::fonts[2]);
    EXPECT_EQ(clone->morphFromID, 77u);
    EXPECT_FALSE(clone->morphRemoveOld);
}

TEST_F(RecordFixture, AttributeOrderAndForms) {
    Owner owner;
    ElementProperties e("drawing", "d", nullptr, "", &owner);
    e.elementID = 42;
    e.rotationPoint = pv::Point(1, 2);
    std::string s = written(e);
    // Entries with a value check name and value, the others just the name. The filter list is
    // stored as XML text inside an attribute, so its opening bracket appears escaped.
    const char* order[] = {"elementType=\"drawing\"", "descName=\"d\"", "drawingText=\"\"", "elementID=\"42\"",
                           "drawingXML=\"null\"", "customHandMD5", "colourEffect", "targetTime=\"-1\"",
                           "pauseTime=\"500\"", "drawStyle", "rotation", "currentPosX", "currentPosY", "scalesX",
                           "scalesY", "brush=", "theScale", "movinCompass=\"4\"", "movinFlow", "movinArc=\"1\"",
                           "movinAllowRotate=\"yes\"", "rotationPointX=\"1\"", "rotationPointY", "offsetX=\"12\"",
                           "offsetY=\"-3.5\"", "drawDetail=\"no\"", "sketchStyle", "brushOptions", "opacity",
                           "textColour", "textAlign=\"left\"", "textBackwards", "textSpacing", "flipHoriz",
                           "flipVert", "fontName=\"Basic\"", "calligraphy_angle=\"45\"", "targetHeight=\"400\"",
                           "transitionTime=\"1000\"", "keepRunning", "loopOptions=\"Fit to time\"",
                           "blendMode=\"normal\"", "filters=\"&lt;filters/>\"", "morphFromID=\"0\"",
                           "morphCamera", "morphRemoveOld=\"yes\""};
    // Each search starts where the last match began, so passing proves the order. Attributes that
    // are not listed may stand in between.
    size_t at = 0;
    for (auto* a : order) {
        size_t p = s.find(a, at);
        ASSERT_NE(p, std::string::npos) << a << " after " << at << " in " << s;
        at = p;
    }
    // With no camera position set, its attribute is left out altogether instead of being written
    // with a placeholder.
    EXPECT_EQ(s.find("cameraPositionX"), std::string::npos);
    EXPECT_EQ(s.find("customHandIndex"), std::string::npos);
}

TEST_F(RecordFixture, ReadingRules) {
    testing_support::LogCapture capture;
    auto e = read(R"(<element elementType="text" drawingText="a\b" fontName="Basic" currentPosX="12.3456789" currentPosY="x" brush="2.6" morphFromID="5" cameraPositionX="3" cameraCanvasWid="0" flipVert="true" customHandIndex="2" calligraphy_angle="12.9"/>)");
    EXPECT_EQ(e->targetTime(), 0);
    EXPECT_EQ(e->textAlign(), "");
    EXPECT_EQ(e->textColour(), 0);
    // Positions are rounded to five decimals: 12.3456789 becomes 12.34568.
    EXPECT_DOUBLE_EQ(e->currentPos.x, 12.34568);
    // Text that is not a number reads as 1, while a missing number, such as scalesX on the next
    // line, reads as 0.
    EXPECT_EQ(e->currentPos.y, 1);
    EXPECT_EQ(e->scales.x, 0);
    // The brush is rounded, 2.6 to 3, but the calligraphy angle further down is cut off, 12.9 to
    // 12.
    EXPECT_EQ(e->brush, 3);
    // The attribute is missing in both texts of this test. This one has a morphFromID and gets
    // false; the other has none and gets true.
    EXPECT_FALSE(e->morphRemoveOld);
    // Flags are written as yes and no, and "true" does not count as yes.
    EXPECT_FALSE(e->flipVert);
    ASSERT_TRUE(e->cameraPosition);
    // cameraPositionX alone is enough to create a camera. A canvas width of 0 and a missing height
    // then fall back to 1024 x 640. A canvas width without a position, as in the next record,
    // creates no camera.
    EXPECT_EQ(*e->cameraCanvasWidHei, pv::Point(1024, 640));
    EXPECT_EQ(e->cameraPosition->y, 0);
    // A text stored with Basic comes back with the second font of the list, while one stored with
    // Marker keeps its own.
    EXPECT_EQ(e->font()->fontName, "Script");
    EXPECT_EQ(e->obsoleteCustomHandIndex, 2);
    EXPECT_EQ(e->calligraphy_angle, 12);
    EXPECT_EQ(e->pauseTime(), 500);
    EXPECT_EQ(e->drawingXML->first_child(), pugi::xml_node()); // missing content parses empty

    auto other = read(R"(<element elementType="text" drawingText="a\b" fontName="Marker" cameraCanvasWid="5"/>)");
    EXPECT_EQ(other->font()->fontName, "Marker");
    EXPECT_FALSE(other->cameraPosition);
    EXPECT_TRUE(other->morphRemoveOld);
    auto noFont = read(R"(<element elementType="text"/>)");
    // heldFont() shows what the record itself holds. A text without a font name holds the first
    // font; a drawing holds none, even when a name is given.
    EXPECT_EQ(noFont->heldFont(), PNFont::fonts[0]);
    auto drawingFont = read(R"(<element elementType="drawing" fontName="Marker"/>)");
    EXPECT_EQ(drawingFont->heldFont(), nullptr);

    // The g and svg tags are never closed, so the stored content fails to parse. The record is
    // still created, flagged as an error, and the failure is logged.
    auto bad = read(R"(<element elementType="drawing" drawingXML="&lt;svg&gt;&lt;g&gt;"/>)");
    EXPECT_TRUE(bad->contentIsError());
    EXPECT_TRUE(capture.contains("createFromXML: "));
    // Written back as it was stored, so a save loses nothing of it.
    {
        pugi::xml_document d;
        EXPECT_STREQ(bad->getAsXML(d).attribute("drawingXML").value(), "<svg><g>");
    }
    // The broken text survives another write and read, and is still recognised as broken.
    EXPECT_TRUE(read(written(*bad))->contentIsError());
    // The literal text "null" means no content at all, unlike a missing attribute, which gives an
    // empty document.
    EXPECT_EQ(read(R"(<element drawingXML="null"/>)")->drawingXML, nullptr);
}

TEST_F(RecordFixture, SettersFlipsAndEvents) {
    Owner owner;
    ElementProperties e("text", "", nullptr, "", &owner);
    int timing = 0, fontChanges = 0;
    auto c1 = e.addEventListener(ElementProperties::CALC_TEXT_TIMING, [&](pv::Event&) { ++timing; });
    auto c2 = e.addEventListener(ElementProperties::CHANGE_FONT, [&](pv::Event&) { ++fontChanges; });
    e.setDrawingText("hi");
    e.setDrawingText("there");
    // Two new texts bring two redraws but a single timing event.
    EXPECT_EQ(timing, 1);
    EXPECT_EQ(owner.redraws, 2);
    EXPECT_TRUE(e.changes);
    // Cleared between steps so that the next check sees only what the following setters did.
    e.changes = false;
    e.setPauseTime(-5);
    // A negative pause is raised to 0, which still counts as a change from 500.
    EXPECT_EQ(e.pauseTime(), 0);
    EXPECT_TRUE(e.changes);
    e.changes = false;
    // Both values are already held, so neither the changed flag nor the owner is touched.
    e.setTextColour(0);
    e.setTextAlign("left");
    EXPECT_FALSE(e.changes);
    EXPECT_EQ(owner.colours + owner.aligns, 0);
    e.setFont(nullptr); // takes the first font
    EXPECT_EQ(e.heldFont(), PNFont::fonts[0]);
    e.setFont(PNFont::fonts[0]);
    // The second call sets the font already held, so the two calls together signal once, and
    // neither marks the record as changed.
    EXPECT_EQ(fontChanges, 1);
    EXPECT_FALSE(e.changes);
    PNFont::lastUsedFont = PNFont::fonts[1];
    ElementProperties fresh("drawing");
    EXPECT_EQ(fresh.font(), PNFont::fonts[1]);

    // The flips run through four states: horizontal, both, vertical, none. The fifth step shows
    // that the cycle starts over.
    std::pair<bool, bool> cycle[] = {{true, false}, {true, true}, {false, true}, {false, false}, {true, false}};
    for (auto& c : cycle) {
        e.flipFlop();
        EXPECT_EQ(std::make_pair(e.flipHoriz, e.flipVert), c);
    }
    e.killProps();
    EXPECT_EQ(e.DIParent, nullptr);
    EXPECT_FALSE(e.changes);
}

TEST(BrushKinds, ListRowsAndCopy) {
    // Five values have a row of their own: 0, 2, 4, 32 and 64. The other values here fall back to
    // row 0, including 6, which combines 2 and 4. Rows past the end, such as 9 below, likewise
    // give brush 0.
    struct { int value, row; } rows[] = {{0, 0}, {2, 1}, {4, 2}, {32, 3}, {64, 4}, {8, 0}, {16, 0}, {128, 0}, {256, 0}, {6, 0}};
    for (auto& r : rows) EXPECT_EQ(Brush::brushToListIndex(r.value), r.row) << r.value;
    EXPECT_EQ(Brush::listIndexToBrush(4), 64);
    EXPECT_EQ(Brush::listIndexToBrush(1), 2);
    EXPECT_EQ(Brush::listIndexToBrush(9), 0);
    testing_support::TempHome home;
    ElementProperties e("drawing");
    e.brush = 6;
    e.calligraphy_angle = 10;
    e.theScale = 3;
    // Brush, angle and scale are copied from the record as they stand, so the 6 that has no list
    // row is kept. The last two fields checked keep their own starting values.
    BrushProperties b(e);
    EXPECT_EQ(b.brush, 6);
    EXPECT_EQ(b.calligraphy_angle, 10);
    EXPECT_EQ(b.theScale, 3);
    EXPECT_EQ(b.airfoil_tmax, 0.3);
    EXPECT_TRUE(b.if_dots);
}

TEST_F(RecordFixture, RepeatedAttributeReadsTheFirst) {
    // pugixml keeps both; a lookup by name finds the first, also when the
    // repeat sits right after a name read before it.
    const std::vector<std::vector<std::pair<const char*, const char*>>> nodes = {
        {{"rotation", "5"}, {"opacity", "0.5"}, {"rotation", "9"}},
        {{"opacity", "0.5"}, {"rotation", "5"}, {"opacity", "0.9"}, {"rotation", "9"}},
    };
    for (const auto& attributes : nodes) {
        pugi::xml_document d;
        auto n = d.append_child("element");
        for (const auto& [name, value] : attributes) n.append_attribute(name) = value;
        // The later 9 and 0.9 must lose in both nodes, so one pair of expectations serves for
        // both.
        auto e = ElementProperties::createFromXML(n);
        EXPECT_EQ(e->rotation, 5) << pv::Xml::toString(n);
        EXPECT_EQ(e->opacity, 0.5) << pv::Xml::toString(n);
    }
}
