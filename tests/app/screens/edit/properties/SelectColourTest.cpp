/*
 * Tests the colour dialog: its palette, the reading and writing of hex codes, its tablet and phone
 * layouts, and the answer it tells. Each test opens the dialog with a reply message and a starting
 * colour, presses a swatch or types a code, and compares the colours collected from the bus. An
 * answer closes the dialog, while an unreadable or blank code leaves it open. The phone layout is
 * switched on through global display values, which are put back after every test.
 */
#include "UiFixture.h"

#include "app/bus/VantrelBus.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/properties/SelectColour.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/controls/text/PowerInput.h"

#include <any>
#include <vector>

namespace {

constexpr const char* kReply = "msg_test_colour_selected";

class SelectColourTest : public UiTest {
protected:
    SelectColourTest() {
        VantrelBus::init();
        // The value form of any_cast throws for another type, so this also checks that the colour
        // is sent as an int.
        VantrelBus::listen(kReply, VantrelBus::fn([this](const BusData& d) {
                               told.push_back(std::any_cast<int>(d));
                           }));
    }
    // The display values are global and would otherwise carry the phone layout into later tests.
    ~SelectColourTest() override { phone(false); }

    static void phone(bool on) {
        // A 1920 x 1080 display at 445 dpi is a phone.
        DrawGlobals::deviceResolutionX = on ? 1920 : 0;
        DrawGlobals::deviceResolutionY = on ? 1080 : 0;
        DrawGlobals::deviceDpi = on ? 445 : 0;
        // Both calls follow the assignments, so that the screen state is worked out from the new
        // values.
        DrawGlobals::resetScreenState();
        DrawGlobals::getScaleDown();
    }
    // The default of -1 means no colour and leaves the field empty.
    void open(long long colour = -1) {
        dialog = std::make_shared<SelectColour>(kReply, colour);
        stage().addChild(dialog);
        loop.advance(600);
    }
    BookButton* button(const IconClass& icon) {
        for (auto& child : dialog->toolbarBottom->children())
            if (auto* b = dynamic_cast<BookButton*>(child.get()); b && b->iconClass() == icon) return b;
        return nullptr;
    }
    bool closed() {
        loop.advance(1000);
        return dialog->parent() == nullptr;
    }

    std::shared_ptr<SelectColour> dialog;
    std::vector<int> told;
};

} // namespace

// The phone palette has one row fewer, so column 0 reaches white at row 8 there, while on a tablet
// row 8 is still grey and white is at row 9.
TEST_F(SelectColourTest, PaletteColoursByColumnAndRow) {
    struct Case {
        int column, row;
        bool phone;
        uint32_t colour;
    } cases[] = {
        {0, 0, false, 0x000000}, {0, 5, false, 0x777777}, {2, 3, false, 0xC61A28}, {3, 2, false, 0xEF7F25},
        {6, 4, false, 0x4CA3CB}, {10, 7, false, 0xF8E1EC}, {7, 9, false, 0xB9D6EF}, {0, 9, false, 0xFFFFFF},
        {0, 8, false, 0xE3E3E3}, {0, 8, true, 0xFFFFFF},   {10, 0, false, 0xEE3483}, {10, 5, true, 0xF5D1E3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectColour::swatchColour(c.column, c.row, c.phone), c.colour)
            << c.column << "," << c.row << (c.phone ? " phone" : " tablet");
}

TEST_F(SelectColourTest, HexTextsAndCodes) {
    // Codes are written in lower case without leading zeros, so 0x000FFF becomes "fff".
    struct Shown {
        uint32_t colour;
        const char* text;
    } shown[] = {{255, "ff"}, {0, "0"}, {0xFF0000, "ff0000"}, {0x000FFF, "fff"}, {0xABCDEF, "abcdef"}};
    for (const auto& s : shown) EXPECT_EQ(SelectColour::hexText(s.colour), s.text);

    // Reading takes one to six hex digits with blanks or tabs around them. "fff" means 0x000FFF
    // and is not widened to white as in CSS. A prefix, a sign, an inner blank or a seventh digit
    // gives no value.
    struct Read {
        const char* text;
        std::optional<uint32_t> colour;
    } reads[] = {{"FF0000", 0xFF0000},  {"fff", 0x000FFF},   {"  aBc1  ", 0xABC1}, {"0", 0},
                 {"", std::nullopt},    {"   ", std::nullopt}, {"xyz", std::nullopt}, {"1234567", std::nullopt},
                 {"0x12", std::nullopt}, {"-1", std::nullopt}, {"12 34", std::nullopt}, {"ff\t", 0xFF}};
    for (const auto& r : reads) EXPECT_EQ(SelectColour::readHex(r.text), r.colour) << "\"" << r.text << "\"";
}

TEST_F(SelectColourTest, TabletLayoutAndOpeningColour) {
    // Apart from -1, only the low 24 bits are kept: 0x1FF0000 shows as ff0000 and -5 as fffffb.
    struct Case {
        long long opened;
        const char* field;
    } cases[] = {{0, "0"}, {255, "ff"}, {-1, ""}, {0x1FF0000, "ff0000"}, {-5, "fffffb"}};
    for (const auto& c : cases) {
        open(c.opened);
        EXPECT_EQ(dialog->hexField().text(), c.field) << c.opened;
        dialog->hide(false);
    }
    open();
    EXPECT_EQ(dialog->width(), SelectColour::DIALOG_WIDTH);
    EXPECT_EQ(dialog->height(), SelectColour::DIALOG_HEIGHT);
    EXPECT_EQ(dialog->titleLabel()->text(), GetText::message("selectcolour_select_colour"));
    EXPECT_EQ(dialog->rowCount(), 10);
    // Eleven columns of ten rows. The bounds below, 330 by 300, make each swatch 30 by 30.
    EXPECT_EQ(dialog->swatches().size(), 110u);
    EXPECT_EQ(dialog->palette().getBounds(&dialog->palette()).width, 330);
    EXPECT_EQ(dialog->palette().getBounds(&dialog->palette()).height, 300);
    // The field stands below the palette, in the content area.
    EXPECT_EQ(dialog->hexField().parent(), &dialog->content());
    EXPECT_GE(dialog->hexField().y(), 300);
    ASSERT_NE(button(IconTick), nullptr);
    ASSERT_NE(button(IconCross), nullptr);
}

// Nine rows give 11 * 9 = 99 swatches and a height of 9 * 30 = 270. The hex field moves from the
// content area into the bottom toolbar.
TEST_F(SelectColourTest, PhoneHasNineRowsAndTheFieldInTheBottomBar) {
    phone(true);
    ASSERT_TRUE(DrawGlobals::getAndroidPhone());
    open(0);
    EXPECT_EQ(dialog->rowCount(), 9);
    EXPECT_EQ(dialog->swatches().size(), 99u);
    EXPECT_EQ(dialog->palette().getBounds(&dialog->palette()).height, 270);
    EXPECT_EQ(dialog->hexField().parent(), dialog->toolbarBottom.get());
    EXPECT_DOUBLE_EQ(dialog->hexField().boxWidth(), 110);
    EXPECT_DOUBLE_EQ(dialog->hexField().alpha(), 0.75);
    EXPECT_DOUBLE_EQ(dialog->hexField().x(), 5);
    EXPECT_DOUBLE_EQ(dialog->hexField().y(), 1);
    // Its last swatch of column 0 is white as on a tablet.
    dialog->pick(SelectColour::swatchColour(0, 8, true));
    EXPECT_EQ(told, std::vector<int>{0xFFFFFF});
}

// A swatch needs no tick: the colour is told during the press, before the clock moves, and the
// dialog then closes by itself.
TEST_F(SelectColourTest, ASwatchPressTellsItsColourAtOnceAndHides) {
    struct Case {
        int column, row;
        int colour;
    } cases[] = {{0, 9, 0xFFFFFF}, {2, 3, 0xC61A28}, {0, 0, 0}};
    for (const auto& c : cases) {
        told.clear();
        open(0x123456);
        // Swatches are stored column by column, so column 2, row 3 of ten rows is number 23.
        press(*dialog->swatches()[size_t(c.column * dialog->rowCount() + c.row)]);
        EXPECT_EQ(told, std::vector<int>{c.colour});
        EXPECT_EQ(dialog->hexField().text(), SelectColour::hexText(uint32_t(c.colour)));
        EXPECT_TRUE(closed());
    }
}

// Three outcomes: a readable code is told and closes the dialog, an unreadable one marks the field
// as wrong, and an empty or blank field does neither.
TEST_F(SelectColourTest, TickReadsTheField) {
    struct Case {
        long long opened;
        const char* typed; // null: left as opened
        std::vector<int> told;
        bool error;
    } cases[] = {
        {0, nullptr, {0}, false},          {-1, nullptr, {}, false},          {-1, "FF0000", {0xFF0000}, false},
        {-1, "fff", {0x000FFF}, false},    {-1, " 00ff00 ", {0x00FF00}, false}, {0xFF, "zz", {}, true},
        {0xFF, "12g", {}, true},           {0xFF, "   ", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "(as opened)");
        told.clear();
        open(c.opened);
        if (c.typed) dialog->hexField().setText(c.typed);
        press(*button(IconTick));
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(dialog->hexField().error(), c.error);
        // Without an answer the dialog stays open.
        EXPECT_EQ(closed(), !c.told.empty());
        // Cases without an answer leave the dialog on the stage, so it is removed before the next
        // one opens.
        if (dialog->parent()) dialog->hide(false);
    }
}

// A refused code must not block the dialog: after a correction the same tick answers, and it
// answers once.
TEST_F(SelectColourTest, ABadCodeCanBeMendedAndTheCrossTellsNothing) {
    open(-1);
    dialog->hexField().setText("nope");
    press(*button(IconTick));
    EXPECT_TRUE(dialog->hexField().error());
    EXPECT_TRUE(told.empty());
    dialog->hexField().setText("c0ffee");
    press(*button(IconTick));
    EXPECT_EQ(told, std::vector<int>{0xC0FFEE});
    EXPECT_TRUE(closed());

    told.clear();
    open(0xABCDEF);
    press(*button(IconCross));
    EXPECT_TRUE(closed());
    EXPECT_TRUE(told.empty());
}
