/*
 * Drives the dialog for adding or changing a text: it is put on the stage, its text field is set,
 * buttons are pressed, and the results are read from the bus or from the edited record. Opened
 * without a record, the dialog announces a new element; opened with one, it changes that same
 * object and announces an update. The fixture installs three known fonts and no last used font,
 * and collects both messages in told. The font list and the last used font are static state shared
 * with other code, so they are saved before a test and put back after it.
 */
#include "app/ui/UiFixture.h"

#include "app/bus/VantrelBus.h"
#include "app/dataStore/GoogleLog.h"
#include "app/drawing/ElementProperties.h"
#include "app/fontTools/PNFont.h"
#include "app/screens/edit/properties/SelectColour.h"
#include "app/screens/edit/text/AddEditText.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/PowerInput.h"
#include "platform/net/FakeServer.h"

#include <mutex>

namespace {

std::shared_ptr<PNFont> font(const std::string& name) {
    auto f = std::make_shared<PNFont>();
    f->fontName = name;
    return f;
}

class AddEditTextTest : public UiTest {
protected:
    AddEditTextTest() {
        DrawGlobals::setStoragePaths();
        VantrelBus::init();
        savedFonts = PNFont::fonts;
        savedLast = PNFont::lastUsedFont;
        PNFont::fonts = {font("Chalk"), font("BASIC"), font("Quill")};
        // With no last used font, a new text starts from BASIC. A value left by an earlier test
        // would change the font names expected below.
        PNFont::lastUsedFont = nullptr;
        for (const char* id : {AddEditText::MSG_ADD_ELEMENT_TO_MAINCANVAS, AddEditText::MSG_TEXT_UPDATED}) {
            std::string name = id;
            // The cast takes the payload by value and throws if a message carries another type, so
            // a wrong payload cannot pass unnoticed.
            VantrelBus::listen(id, VantrelBus::fn([this, name](const BusData& d) {
                                   told.emplace_back(name, std::any_cast<std::shared_ptr<ElementProperties>>(d));
                               }));
        }
    }
    ~AddEditTextTest() override {
        PNFont::fonts = savedFonts;
        PNFont::lastUsedFont = savedLast;
    }
    // A null record means a new text. The returned pointer keeps the dialog alive after it has
    // left the stage, so tests can still question it.
    std::shared_ptr<AddEditText> open(std::shared_ptr<ElementProperties> record = nullptr) {
        auto d = std::make_shared<AddEditText>(std::move(record));
        stage().addChild(d);
        loop.advance(600);
        return d;
    }
    // Hidden buttons are skipped, so a null result means the user cannot see such a button, not
    // that none was created.
    BookButton* button(DialogBase& d, const IconClass& icon) {
        for (auto& child : d.toolbarBottom->children())
            if (auto* b = dynamic_cast<BookButton*>(child.get()); b && b->iconClass() == icon && b->visible()) return b;
        return nullptr;
    }

    std::vector<std::shared_ptr<PNFont>> savedFonts;
    std::shared_ptr<PNFont> savedLast;
    std::vector<std::pair<std::string, std::shared_ptr<ElementProperties>>> told;
};

} // namespace

// A requested name wins if it is loaded, and an empty one falls back to the last used font. The
// text "null" in either case counts as empty. "Gone" is not in the list, so it gives the first
// loaded font, Chalk, and not BASIC; a last used font that is no longer loaded ends the same way.
TEST_F(AddEditTextTest, TheFontNameIsSettledFromTheRecordTheLastTextAndBASIC) {
    struct Case {
        const char* requested;
        const char* last; // "" for none
        const char* want;
    } cases[] = {
        {"Quill", "Chalk", "Quill"}, {"", "Chalk", "Chalk"}, {"", "", "BASIC"},     {"null", "", "BASIC"},
        {"NULL", "", "BASIC"},       {"Gone", "", "Chalk"},  {"", "Gone", "Chalk"},
    };
    for (const Case& c : cases) {
        // The test looks at the first character, so "" becomes a null pointer and not a font with
        // an empty name.
        PNFont::lastUsedFont = *c.last ? font(c.last) : nullptr;
        EXPECT_EQ(AddEditText::settleFontName(c.requested), c.want) << c.requested << "/" << c.last;
    }
    PNFont::fonts = {font("Chalk")};
    PNFont::lastUsedFont = nullptr;
    EXPECT_EQ(AddEditText::settleFontName(""), "Chalk"); // no BASIC: the first loaded font
    PNFont::fonts.clear();
    // With an empty font list there is still a name to return, so callers get a non-empty string.
    EXPECT_EQ(AddEditText::settleFontName(""), "Block");
}

TEST_F(AddEditTextTest, TheTickTrimsTheTextAndANewTextGetsTheLastFont) {
    auto d = open();
    EXPECT_EQ(d->fontName(), "BASIC");
    EXPECT_NE(button(*d, IconCross), nullptr);
    // Only white space is left with nothing after trimming: the tick then tells nothing and the
    // dialog stays open for more typing.
    d->editText().setText(" \t\n ");
    d->saveText();
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(d->hiding());
    // Trimming takes white space from both ends only; the line break between the two words has to
    // survive.
    d->editText().setText("\n  Hello\nworld \t\r\n");
    d->saveText();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, AddEditText::MSG_ADD_ELEMENT_TO_MAINCANVAS);
    EXPECT_EQ(told[0].second->elementType, ElementProperties::TYPE_TEXT);
    EXPECT_EQ(told[0].second->drawingText(), "Hello\nworld");
    EXPECT_EQ(told[0].second->textColour(), 0);
    ASSERT_TRUE(told[0].second->font());
    EXPECT_EQ(told[0].second->font()->fontName, "BASIC");
    EXPECT_TRUE(d->hiding());
    loop.advance(600);

    // The record's own font in replace mode, and then the next new text takes it.
    auto record = std::make_shared<ElementProperties>(ElementProperties::TYPE_TEXT, "", nullptr, "old");
    record->setFont(PNFont::fonts[2]);
    auto edit = open(record);
    EXPECT_EQ(edit->fontName(), "Quill");
    EXPECT_EQ(edit->editText().text(), "old");
    edit->editText().setText("new");
    edit->saveText();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].first, AddEditText::MSG_TEXT_UPDATED);
    // Compares pointers: the update carries the very record that was passed in, changed in place,
    // and not a copy.
    EXPECT_EQ(told[1].second, record);
    EXPECT_EQ(record->drawingText(), "new");
    loop.advance(600);
    EXPECT_EQ(open()->fontName(), "Quill");
}

TEST_F(AddEditTextTest, ReplaceModeHasNoCrossAndTakesAChosenColourAtOnce) {
    auto record = std::make_shared<ElementProperties>(ElementProperties::TYPE_TEXT, "", nullptr, "hi");
    auto d = open(record);
    EXPECT_EQ(button(*d, IconCross), nullptr);
    ASSERT_NE(button(*d, IconColour), nullptr);
    press(*button(*d, IconColour));
    ASSERT_NE(d->colourPicker(), nullptr);
    // The picker answers under this bus ID. The last step of the test tells the same ID by hand to
    // see whether the dialog still listens.
    EXPECT_EQ(d->colourPicker()->replyID(), AddEditText::MSG_NEW_FONT_COLOUR_SELECTED);
    d->colourPicker()->pick(0x12AB34);
    EXPECT_EQ(record->textColour(), 0x12AB34);
    // The colour goes straight into the record, with no update message before the tick.
    EXPECT_TRUE(told.empty());
    // Gone from the display, it hears no more colours.
    d->editText().setText("hi");
    d->saveText();
    loop.advance(1000);
    VantrelBus::tell(AddEditText::MSG_NEW_FONT_COLOUR_SELECTED, 0x00FF00);
    EXPECT_EQ(record->textColour(), 0x12AB34);
}

TEST_F(AddEditTextTest, AnalyticsCarryTheTextsLengthNotTheText) {
    testing_support::FakeServer server;
    std::mutex mutex;
    std::vector<std::string> labels;
    server.server().Post("/collect", [&](const httplib::Request& q, httplib::Response& r) {
        // The handler runs on the server's thread while the test polls the labels, so both sides
        // take the lock.
        std::lock_guard lock(mutex);
        // Joins the event's label and the whole request body, so one search finds the typed text
        // in either of them.
        if (q.get_param_value("t") == "event") labels.push_back(q.get_param_value("el") + "|" + q.body);
        r.set_content("", "image/gif");
    });
    server.start();
    const std::string previous = GoogleLog::COLLECTOR_URL;
    GoogleLog::COLLECTOR_URL = server.url("/collect");
    DrawGlobals::connection = true;
    auto d = open();
    d->editText().setText("my secret plan");
    d->saveText();
    const bool got = loop.runUntil(
        [&] {
            std::lock_guard lock(mutex);
            return !labels.empty();
        },
        15000);
    // The shared settings are put back before the assertion, because a failed ASSERT returns at
    // once and would leave them changed for later tests.
    DrawGlobals::connection = false;
    GoogleLog::COLLECTOR_URL = previous;
    ASSERT_TRUE(got);
    EXPECT_EQ(labels[0].find("secret"), std::string::npos) << labels[0];
    // "my secret plan" has 2 + 1 + 6 + 1 + 4 = 14 characters, and the label must start with that
    // number.
    EXPECT_EQ(labels[0].rfind("14|", 0), 0u) << labels[0];
}
