/*
 * Checks the numbers behind an element's visual filters, the drawing options and the base64 form
 * of GIF bytes. Filters are followed from their colour matrices, through reading and writing as
 * XML, to the display filters an element builds from its list. Options and GIF content are checked
 * through their XML forms, with attention to what missing or unusable attributes turn into.
 */
#include "app/drawing/BrightnessContrast.h"
#include "app/drawing/DrawOptions.h"
#include "app/drawing/ElementProperties.h"
#include "app/drawing/VantrelFilter.h"
#include "platform/codec/Xml.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/GlowFilter.h"

#include <gtest/gtest.h>

namespace {
// Four rows of five, for red, green, blue and alpha. The fifth number in a row is an offset added
// to the channel, so index 4 is red's offset and index 12 is blue's own factor.
const std::array<double, 20> kIdentity{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
// The returned node points into doc, so the caller's document must outlive it.
pugi::xml_node parseInto(pugi::xml_document& doc, const std::string& text) {
    EXPECT_TRUE(pv::Xml::parse(doc, text));
    return doc.document_element();
}
} // namespace

TEST(Filters, ColourMatrices) {
    EXPECT_EQ(BrightnessContrast::brightness(0), kIdentity);
    EXPECT_EQ(BrightnessContrast::contrast(0), kIdentity);
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(BrightnessContrast::saturation(0)[i], kIdentity[i], 1e-12);
    EXPECT_DOUBLE_EQ(BrightnessContrast::brightness(100)[4], 102);
    auto c = BrightnessContrast::contrast(100);
    // Contrast turns around the middle value 128: at 100, 128 * 2 - 128 is 128 again. At -100 the
    // factor is 0 and the offset 128, so red becomes 128 whatever it was.
    EXPECT_EQ(c[0], 2);
    EXPECT_EQ(c[4], -128);
    c = BrightnessContrast::contrast(-100);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[4], 128);
    auto s = BrightnessContrast::saturation(-100);
    // At full desaturation the entries are the brightness weights of red, green and blue. They add
    // up to 1, so greys and white keep their value.
    EXPECT_DOUBLE_EQ(s[0], 0.212671);
    EXPECT_DOUBLE_EQ(s[1], 0.71516);
    EXPECT_DOUBLE_EQ(s[12], 0.072169);
}

TEST(Filters, DefaultsAndNodeReading) {
    VantrelFilter glow(VantrelFilter::TYPE_GLOW), blur(VantrelFilter::TYPE_BLUR), drop(VantrelFilter::TYPE_DROP);
    EXPECT_EQ(glow.amount, 0);
    EXPECT_EQ(blur.blurX, 0);
    EXPECT_EQ(drop.amount, 30);
    EXPECT_EQ(drop.distance, 4);
    EXPECT_EQ(drop.angle, 120);
    pugi::xml_document d1, d2;
    auto only = VantrelFilter::createFromXML(parseInto(d1, R"(<filter filterType="drop"/>)"));
    // Missing attributes read as 0, not as the defaults of the kind. An explicit -1 is what brings
    // a default back, here the drop's distance of 4.
    EXPECT_EQ(only, VantrelFilter("drop", 0, 0, 0, 0, 0, 0));
    auto minus = VantrelFilter::createFromXML(parseInto(d2, R"(<filter filterType="drop" distance="-1"/>)"));
    EXPECT_EQ(minus.distance, 4);
    pugi::xml_document out;
    VantrelFilter("bevel", 2, 50, 3, 5, 45, 0xFF00FF).getAsXML(out);
    // The colour is written in decimal: 0xFF00FF is 16711935.
    EXPECT_EQ(pv::Xml::toString(out),
              R"(<filter filterType="bevel" distance="2" amount="50" blurX="3" blurY="5" angle="45" colour="16711935"/>)");
}

TEST(Filters, DisplayFiltersAndMargin) {
    ElementProperties e(ElementProperties::TYPE_DRAWING);
    EXPECT_EQ(e.getLargestFilter(), 0);
    e.filters = {VantrelFilter("brightness"), VantrelFilter("inner", 50, 40, 30, 30), VantrelFilter("glow", 2, 7),
                 VantrelFilter("sparkle", 9, 1, 1, 1), VantrelFilter("blur", 20, -1, 6, 2)};
    EXPECT_EQ(e.getLargestFilter(), 9); // brightness counts 4, inner nothing, blur's distance nothing
    auto shown = e.getActualFilters();
    ASSERT_EQ(shown.size(), 4u); // the unknown kind adds none
    EXPECT_EQ(shown[0]->name(), "colorMatrix");
    auto* inner = dynamic_cast<pv::DropShadowFilter*>(shown[1].get());
    ASSERT_TRUE(inner);
    // An inner shadow is shown as a drop shadow with its inner flag set, and its amount is a
    // percentage: 40 becomes a strength of 0.4.
    EXPECT_TRUE(inner->inner);
    EXPECT_DOUBLE_EQ(inner->strength, 0.4);
    EXPECT_EQ(inner->alpha, 1);
    auto* glow = dynamic_cast<pv::GlowFilter*>(shown[2].get());
    ASSERT_TRUE(glow);
    // The glow was given distance 2, amount 7 and no blur, so the blur width comes from the
    // amount.
    EXPECT_EQ(glow->blurX, 7);
    auto* blur = dynamic_cast<pv::BlurFilter*>(shown[3].get());
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur->blurX, 6);
}

TEST(Options, ReadingRules) {
    // A missing or empty attribute leaves the zoom on. Once there is text, "yes" keeps it on,
    // while "no" and "true" turn it off.
    struct Case { const char* node; bool zoom; };
    Case cases[] = {{"<drawingOptions/>", true}, {R"(<drawingOptions zoomAtEnd=""/>)", true},
                    {R"(<drawingOptions zoomAtEnd="no"/>)", false}, {R"(<drawingOptions zoomAtEnd="true"/>)", false},
                    {R"(<drawingOptions zoomAtEnd="yes"/>)", true}};
    for (auto& c : cases) {
        pugi::xml_document d;
        DrawOptions o;
        o.setFromXML(parseInto(d, c.node));
        EXPECT_EQ(o.zoomAtEnd, c.zoom) << c.node;
        // Reading a node without these attributes gives 0 for both, although new options start
        // with style 1 and white, 16777215.
        EXPECT_EQ(o.paperStyle, 0);
        EXPECT_EQ(o.paperColour, 0);
    }
    DrawOptions o;
    o.threeDMode = true;
    o.xPerspective = 1.5;
    o.zPerspective = -3;
    o.vignette = 2;
    o.loopSound = true;
    EXPECT_EQ(o.clone(), o);
    EXPECT_EQ(DrawOptions().getAsXMLString(),
              R"(<drawingOptions paperStyle="1" paperColour="16777215" threeDMode="no" loopSound="no" zoomAtEnd="yes" vignette="0" xPerspective="0" yPerspective="0" zPerspective="0"/>)");
    DrawOptions p;
    // Style 1 on white paper needs no highlight. Changing either the style or the colour is enough
    // to ask for one.
    EXPECT_FALSE(p.shouldHighlightPaper());
    p.paperStyle = 0;
    EXPECT_TRUE(p.shouldHighlightPaper());
    p.paperStyle = 1;
    p.paperColour = 0xEEEEEE;
    EXPECT_TRUE(p.shouldHighlightPaper());
}

#include "app/drawing/GIFtoXML.h"

TEST(GifContent, EncodeDecode) {
    // Includes a zero byte and 255, so the content must be treated as binary and not as text that
    // ends at the zero.
    Bytes gif{'G', 'I', 'F', '8', '9', 'a', 0, 255};
    auto doc = GIFtoXML::encode(gif);
    EXPECT_EQ(pv::Xml::toString(*doc), R"(<data gif="R0lGODlhAP8="/>)");
    EXPECT_EQ(GIFtoXML::decode(*doc), gif);
    // decode() takes the whole document or the data node itself.
    EXPECT_EQ(GIFtoXML::decode(doc->child("data")), gif);
    pugi::xml_document bad;
    pv::Xml::parse(bad, R"(<data gif="***"/>)");
    // Text that is not base64 gives an empty result instead of partial bytes.
    EXPECT_FALSE(GIFtoXML::decode(bad));
}
