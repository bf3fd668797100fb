/*
 * Drives the music browser on a test stage: listing, sorting, previewing, choosing, typing an
 * address and removing a track, with two small tests for the intensity bar and the time parser.
 * The fixture loads a fixed list of four pieces, writes a playable file for each and records what
 * the dialog sends over the bus. A test calls open() first, presses controls found by icon or
 * title, and then looks at the dialog, the shared options and the recorded messages. Time moves
 * only when a test advances the loop, so fades and layouts must be waited for explicitly.
 */
#include "app/ui/UiFixture.h"

#include "app/bus/VantrelBus.h"
#include "app/drawing/DrawOptions.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/music/BrowseMusic.h"
#include "app/screens/edit/music/CalmToHeavy.h"
#include "app/screens/edit/music/MusicItem.h"
#include "app/screens/system/InputDialog.h"
#include "app/soundTools/BackingTrack.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/BookButtonSwitch.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/SliderControl.h"
#include "app/ui/controls/TickboxControl.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/controls/text/PowerInput.h"
#include "platform/media/SoundChannel.h"
#include "support/Tones.h"

#include <any>

namespace {

// Titles, times and intensities chosen so that each sort gives its own order.
constexpr const char* kList = R"(<sounds>
  <music><URL>calm.mp3</URL><MusicName>Calm Morning</MusicName><CreditTo>Ann</CreditTo><TimeDisplay>3:25</TimeDisplay><Color>1</Color></music>
  <music><URL>beat.mp3</URL><MusicName>beat street</MusicName><CreditTo>Bo</CreditTo><TimeDisplay>45</TimeDisplay><Color>25</Color></music>
  <music><URL>zest.mp3</URL><MusicName>Zest</MusicName><CreditTo>Cy</CreditTo><TimeDisplay>1:05</TimeDisplay><Color>10</Color></music>
  <music><URL>plain.mp3</URL><MusicName>Plain</MusicName><CreditTo>Di</CreditTo><TimeDisplay>:30</TimeDisplay></music>
</sounds>)";

// Holds the list, the options and the dialog under test. The bus callbacks write into selected and
// removed, so a test reads the dialog's answers there and not from the dialog.
class BrowseMusicTest : public UiTest {
protected:
    // The bus is initialised before the listeners are added, and the sound files are written
    // before any dialog opens, so that a preview finds its file under the URL of its row.
    BrowseMusicTest() {
        DrawGlobals::setStoragePaths();
        VantrelBus::init();
        VantrelBus::listen(BrowseMusic::MSG_BACKING_TRACK_SELECTED, VantrelBus::fn([this](const BusData& d) {
                               // Casting by value throws when the message carries another type, so
                               // a wrong payload cannot pass unnoticed.
                               selected.push_back(std::any_cast<std::shared_ptr<BackingTrack>>(d));
                           }));
        VantrelBus::listen(BrowseMusic::MSG_BACKING_TRACK_REMOVE,
                           VantrelBus::fn([this](const BusData&) { ++removed; }));
        doc.load_string(kList);
        // These nodes are only handles into doc; they become invalid if doc is loaded again or
        // destroyed.
        for (auto m : doc.child("sounds").children("music")) music.push_back(m);
        const auto tone = testing_support::mp3Tone(loop, 440, 1);
        for (auto m : music) DrawGlobals::docsPath(m.child("URL").text().as_string()).writeFile(tone);
    }

    // May be called again within a test: dialog then points to the new one, while options keeps
    // what an earlier dialog stored. A null track means that the project has none, and withList =
    // false gives an empty grid.
    void open(std::shared_ptr<BackingTrack> track, bool withList = true) {
        dialog = std::make_shared<BrowseMusic>(withList ? music : std::vector<pugi::xml_node>{}, options, track);
        stage().addChild(dialog);
        loop.advance(600); // faded in, grid laid out
    }
    // Looks only among the direct children of the bottom toolbar and skips hidden buttons. Gives
    // null when nothing matches, and callers dereference the result at once, so the icon must be
    // showing.
    BookButton* button(DialogBase& d, const IconClass& icon) {
        if (!d.toolbarBottom) return nullptr;
        for (auto& child : d.toolbarBottom->children())
            if (auto* b = dynamic_cast<BookButton*>(child.get()); b && b->iconClass() == icon && b->visible())
                return b;
        return nullptr;
    }
    BookButton* button(const IconClass& icon) { return button(*dialog, icon); }
    // Titles in the order of rows(), which is what the sort checks compare.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (auto* row : dialog->rows()) out.push_back(row->title);
        return out;
    }
    MusicItem* row(const std::string& title) {
        for (auto* r : dialog->rows())
            if (r->title == title) return r;
        return nullptr;
    }
    // Searches from the topmost child downwards and passes over the browser itself, so it finds a
    // question box laid over it.
    std::shared_ptr<DialogBase> topDialog() {
        for (int i = stage().numChildren() - 1; i >= 0; --i)
            if (auto d = std::dynamic_pointer_cast<DialogBase>(stage().getChildAt(i)); d && d != dialog) return d;
        return nullptr;
    }
    // Goes the whole way through the input dialog: web button, text, tick. A failed ASSERT leaves
    // only this helper, so the caller still checks that a track was set.
    void typeAddress(const std::string& text) {
        press(*button(IconWeb));
        auto input = InputDialog::dialog();
        ASSERT_TRUE(input);
        loop.advance(600);
        EXPECT_EQ(input->titleLabel()->text(), GetText::message("browsemusic_web_url_mp3"));
        InputDialog::input()->setText(text);
        press(*button(*input, IconTick));
        loop.advance(600);
    }
    // Lets 1000 ms pass before looking, as the dialog leaves the stage only after its closing
    // time; calling it therefore moves the clock.
    bool closed() {
        loop.advance(1000);
        return dialog->parent() == nullptr;
    }

    pugi::xml_document doc;
    std::vector<pugi::xml_node> music;
    DrawOptions options;
    std::shared_ptr<BrowseMusic> dialog;
    std::vector<std::shared_ptr<BackingTrack>> selected;
    int removed = 0;
};

} // namespace

// Pins both sides of each step: up to 5 gives one square, 6 to 9 two, 10 to 13 three, 14 to 17
// four and from 18 on five. A negative value is shown like the lowest one.
TEST(CalmToHeavy, SquaresAndColourFollowTheIntensity) {
    struct Case {
        int value;
        int squares;
        uint32_t colour;
    } cases[] = {
        {1, 1, 0x789ACA},  {5, 1, 0}, {6, 2, 0}, {9, 2, 0},          {10, 3, 0xAE8D88}, {13, 3, 0},
        {14, 4, 0},        {17, 4, 0}, {18, 5, 0}, {20, 5, 0xE97F3F}, {25, 5, 0xE97F3F}, {-3, 1, 0x789ACA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CalmToHeavy bar(c.value);
        EXPECT_EQ(bar.squares(), c.squares);
        // A zero in the table means that the colour is not checked for that value.
        if (c.colour) {
            EXPECT_EQ(bar.colour(), c.colour);
        }
        EXPECT_EQ(bar.height(), 50);
    }
}

// Minutes and seconds are split at the colon: "3:25" is 3 * 60 + 25 = 205. Without a colon the
// text is plain seconds. An empty minute part makes the whole 0, so ":30" is not 30, while
// unreadable seconds count as 0 and "10:x" keeps its 600.
TEST(MusicItem, TimeTextsReadAsSeconds) {
    struct Case {
        const char* text;
        int32_t seconds;
    } cases[] = {{"3:25", 205}, {"45", 45}, {":30", 0}, {"", 0}, {"abc", 0}, {"10:x", 600}, {"0:07", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MusicItem::secondsOf(c.text), c.seconds);
    }
}

TEST_F(BrowseMusicTest, ListsTheMusicWithTimesAndBarsAndSortsByEachChoice) {
    open(nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), GetText::message("browsemusic_browse_music"));
    EXPECT_EQ(dialog->width(), 1024 - 50);
    ASSERT_EQ(dialog->grid().itemCount(), 4);
    auto* calm = row("Calm Morning");
    ASSERT_TRUE(calm);
    EXPECT_EQ(calm->timeData, 205);
    EXPECT_EQ(calm->text().text(), "Calm Morning (3:25)"); // no author in list rows
    ASSERT_TRUE(calm->bar());
    EXPECT_EQ(calm->bar()->colour(), 0x789ACA);
    ASSERT_TRUE(row("beat street")->bar());
    EXPECT_EQ(row("beat street")->bar()->squares(), 5);
    // A piece without a Color element gets no bar at all, and its intensity counts as 0 when
    // sorting.
    EXPECT_EQ(row("Plain")->bar(), nullptr);
    EXPECT_EQ(row("Plain")->timeData, 0);
    EXPECT_EQ(row("Plain")->colourRef, 0);
    EXPECT_FALSE(dialog->slider().visible()); // no track
    EXPECT_EQ(dialog->currentRow()->text().text(), GetText::message("browsemusic_no_track_selected"));
    // With no track there is nothing to preview, so the current row has no play switch.
    EXPECT_EQ(dialog->currentRow()->ignoreClick(), nullptr);

    // Choice 0 sorts by title, 1 and 2 by time up and down, 3 and 4 by intensity up and down. For
    // choice 1 the times are 0 for Plain (":30"), 45, 65 and 205.
    struct Case {
        int choice;
        std::vector<std::string> order;
    } cases[] = {
        {0, {"Calm Morning", "Plain", "Zest", "beat street"}}, // capitals before lower case
        {1, {"Plain", "beat street", "Zest", "Calm Morning"}},
        {2, {"Calm Morning", "Zest", "beat street", "Plain"}},
        {3, {"Plain", "Calm Morning", "Zest", "beat street"}}, // no colour sorts as 0, 25 as 25
        {4, {"beat street", "Zest", "Calm Morning", "Plain"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        dialog->sortBox().setSelectedIndex(c.choice);
        EXPECT_EQ(titles(), c.order);
    }
    // The plus arrow wraps round to the first choice.
    press(dialog->sortBox().plusArrow());
    // The loop above ended on choice 4, the last one, so a single step has to wrap.
    EXPECT_EQ(dialog->sortBox().selectedIndex(), 0);
    EXPECT_EQ(titles(), cases[0].order);
}

TEST_F(BrowseMusicTest, AClickOnARowChoosesItAndTheTickTellsItWithTheSliderVolume) {
    open(nullptr);
    loop.advance(ScrollGrid::SWIPE_GUARD_MS); // the grid takes no clicks right after paging
    press(*row("Zest"));
    ASSERT_TRUE(dialog->currentTrack());
    EXPECT_EQ(dialog->currentTrack()->url(), "zest.mp3");
    ASSERT_TRUE(dialog->currentTrack()->trackInfo);
    EXPECT_EQ(dialog->currentTrack()->trackInfo->trackName, "Zest");
    // The list names Cy as the author, but a track chosen from it carries an empty one.
    EXPECT_EQ(dialog->currentTrack()->trackInfo->trackAuthor, "");
    ASSERT_TRUE(dialog->currentRow()->removable());
    // The blank at the end separates the name from the author, who is empty here; compare "Own
    // Song Me" for a track that has both.
    EXPECT_EQ(dialog->currentRow()->text().text(), "Zest "); // not loaded yet: no time
    EXPECT_TRUE(logHas("new MusicItem: zest.mp3"));
    EXPECT_TRUE(dialog->slider().visible());
    EXPECT_DOUBLE_EQ(dialog->currentTrack()->volume(), 1);

    // A press on a row's play switch previews it and chooses nothing.
    press(*row("Calm Morning")->ignoreClick());
    EXPECT_EQ(dialog->currentTrack()->url(), "zest.mp3");
    EXPECT_TRUE(dialog->previewChannel());

    // The slider acts on the chosen track, so the tick later tells 0.4 and not the initial 1.
    dialog->slider().setValue(0.4);
    press(dialog->loopBox());
    EXPECT_FALSE(options.loopSound); // only the tick stores it
    press(*button(IconTick));
    EXPECT_TRUE(options.loopSound);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->url(), "zest.mp3");
    EXPECT_DOUBLE_EQ(selected[0]->volume(), 0.4);
    // The tick also ends the preview that was still running.
    EXPECT_FALSE(dialog->previewChannel());
    EXPECT_TRUE(closed());
}

TEST_F(BrowseMusicTest, WithoutATrackTheTickStoresOnlyTheLoopOption) {
    open(nullptr, false);
    EXPECT_EQ(dialog->grid().itemCount(), 0);
    press(dialog->loopBox());
    press(*button(IconTick));
    EXPECT_TRUE(options.loopSound);
    EXPECT_TRUE(selected.empty());
    // With no track to tell, the tick stores the option but leaves the dialog open.
    EXPECT_FALSE(dialog->hiding());
}

TEST_F(BrowseMusicTest, TheProjectTrackIsToldWhenNothingIsChosenAndTheCrossKeepsOnlyTheVolume) {
    auto own = std::make_shared<BackingTrack>("song.mp3", false, false, TrackInfo("Own Song", "Me"));
    own->setVolume(0.9);
    open(own);
    EXPECT_EQ(dialog->currentRow()->text().text(), "Own Song Me");
    EXPECT_DOUBLE_EQ(dialog->slider().value(), 0.9);
    // The dialog works on the project's own track object, so the cross cannot take a new volume
    // back. The loop box is different: its state reaches the options only with the tick.
    dialog->slider().setValue(0.2);
    EXPECT_DOUBLE_EQ(own->volume(), 0.2); // at once
    press(dialog->loopBox());
    press(*button(IconCross));
    EXPECT_DOUBLE_EQ(own->volume(), 0.2);
    EXPECT_FALSE(options.loopSound);
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(closed());

    open(own);
    press(*button(IconTick));
    ASSERT_EQ(selected.size(), 1u);
    // The same object comes back, not a copy, when the tick is pressed without a new choice.
    EXPECT_EQ(selected[0], own);
}

TEST_F(BrowseMusicTest, TypedAddressesKeepTheirCaseBeyondTheScheme) {
    struct Case {
        const char* typed;
        const char* address;
    } cases[] = {
        {" Example.com/Songs/Tune.MP3 ", "http://Example.com/Songs/Tune.MP3"},
        {"HTTPS://Host/Path/A.mp3", "https://Host/Path/A.mp3"},
        {"x HTTP://Host/B.mp3", "x http://Host/B.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        open(nullptr);
        typeAddress(c.typed);
        ASSERT_TRUE(dialog->currentTrack());
        EXPECT_EQ(dialog->currentTrack()->url(), c.address);
        ASSERT_TRUE(dialog->currentTrack()->trackInfo);
        // Nothing is known about a typed address, so its track info exists but has an empty name.
        EXPECT_EQ(dialog->currentTrack()->trackInfo->trackName, "");
        dialog->hide(false);
    }
}

TEST_F(BrowseMusicTest, OnlyOnePreviewPlaysAndClosingEndsIt) {
    open(nullptr);
    auto* zest = row("Zest");
    auto* calm = row("Calm Morning");
    press(*zest->ignoreClick());
    ASSERT_TRUE(dialog->previewChannel());
    // The play switch reads 1 while its row is heard and 0 otherwise.
    EXPECT_EQ(zest->ignoreClick()->value(), 1);
    auto first = dialog->previewChannel();
    press(*calm->ignoreClick());
    ASSERT_TRUE(dialog->previewChannel());
    EXPECT_NE(dialog->previewChannel(), first);
    // Starting another row must also reset the switch of the one it replaces; otherwise two rows
    // would look as if they were playing.
    EXPECT_EQ(zest->ignoreClick()->value(), 0);
    EXPECT_EQ(calm->ignoreClick()->value(), 1);
    // The volume slider reaches the preview.
    dialog->slider().setValue(0.5);
    EXPECT_DOUBLE_EQ(dialog->previewChannel()->volume(), 0.5);
    // Pressed again: stopped.
    press(*calm->ignoreClick());
    EXPECT_FALSE(dialog->previewChannel());
    EXPECT_EQ(calm->ignoreClick()->value(), 0);

    press(*zest->ignoreClick());
    ASSERT_TRUE(dialog->previewChannel());
    press(*button(IconCross));
    EXPECT_FALSE(dialog->previewChannel());
    // Closing with the cross resets the switch as well as ending the sound.
    EXPECT_EQ(zest->ignoreClick()->value(), 0);
}

// Runs through both answers: the cross sends nothing and keeps the browser open, the tick sends
// one removal and closes it.
TEST_F(BrowseMusicTest, TheBinAsksAndTellsTheRemoval) {
    open(std::make_shared<BackingTrack>("song.mp3", false, false));
    EXPECT_EQ(dialog->currentRow()->text().text(), "song.mp3 "); // no track info: the file name
    ASSERT_TRUE(dialog->currentRow()->bin());
    press(*dialog->currentRow()->bin());
    auto box = topDialog();
    ASSERT_TRUE(box);
    loop.advance(600);
    EXPECT_EQ(box->titleLabel()->text(), GetText::message("browsemusic_clear_track_title"));
    press(*button(*box, IconCross));
    loop.advance(600);
    EXPECT_EQ(removed, 0);
    EXPECT_FALSE(dialog->hiding());
    press(*dialog->currentRow()->bin());
    // The first box was answered with the cross, so the new one has to be looked up again.
    box = topDialog();
    ASSERT_TRUE(box);
    loop.advance(600);
    press(*button(*box, IconTick));
    EXPECT_EQ(removed, 1);
    // A removal is told by its own message and never as a selection.
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(closed());
}
