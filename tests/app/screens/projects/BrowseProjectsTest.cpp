/*
 * Drives the project browser through bus messages, button presses and tile selections, then reads
 * the grid back as a list of words in laying order. The loop's time is moved by hand, so a test
 * acts, lets the loop run and only then looks; a check made too early would see the grid before
 * the change. Connection, sign-in state, index entries and the gateway's answer are shared state,
 * set up before the step that reads them. The date parser is tested on its own, without a screen.
 */
#include "ProjectsFixture.h"
#include "app/dataStore/SelectProject.h"
#include "app/regionalise/GetText.h"
#include "app/screens/projects/BrowseProjects.h"
#include "app/screens/projects/EachProjectCard.h"
#include "app/screens/projects/FilterProjectsDialog.h"
#include "app/screens/system/InstantDialog.h"
#include "app/screens/system/VantrelLogin.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridFolder.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/controls/scrollgrid/ScrollGridUpFolder.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/utilities/SupportLog.h"
#include "platform/io/FileUrl.h"

#include <ctime>

namespace {

// Keeps one screen at a time in a shared pointer, so a test can still inspect it after it has been
// hidden. A test that opens a second screen hides the first one itself, because open() just
// replaces the pointer.
class BrowseProjectsTest : public ProjectsTest {
protected:
    // The screen is hidden before it is released, and the loop then runs a further second so that
    // work still queued by the hiding finishes here. The base fixture is destroyed after this
    // body, so its loop is still alive at this point.
    ~BrowseProjectsTest() override {
        if (screen) screen->hide(false);
        screen.reset();
        loop.advance(1000);
    }
    BrowseProjects& open() {
        screen = std::make_shared<BrowseProjects>();
        InstantDialog::showOnDisplayRoot(screen);
        settle();
        return *screen;
    }
    // Advances 600 of loop time, the pause these tests leave after an action before they look at
    // the grid or the open dialogs. Slower work, such as an answer from the gateway or a picture
    // being decoded, is awaited with runUntil instead.
    void settle() { loop.advance(600); }
    // What the grid shows, in laying order: "add", "online", "back", "up",
    // "folder:<name>" or the card's title.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (auto& tile : screen->projectList->laidTiles()) {
            // The up tile is tested before the plain folder, so a tile that passes both casts is
            // reported as "up".
            if (dynamic_cast<ScrollGridUpFolder*>(tile.get())) {
                out.push_back("up");
            } else if (auto* f = dynamic_cast<ScrollGridFolder*>(tile.get())) {
                // The tile's caption is in upper case while BrowseProjects::folders holds lower
                // case: a project stored under "Work" gives "folder:WORK" here and "work" in the
                // list.
                out.push_back("folder:" + f->captionText().text());
            } else if (tile->messageID == BrowseProjects::MSG_CREATE_NEW_DRAWING) {
                out.push_back("add");
            } else if (tile->messageID == BrowseProjects::MSG_SHOW_ONLINE_PLOTLETS ||
                       tile->messageID == BrowseProjects::MSG_LOGIN_TO_SHOW_ONLINE_PLOTLETS) {
                // Both messages give the same word, so this list does not tell whether the card
                // will ask for a sign-in first. A test that cares compares messageID itself.
                out.push_back("online");
            } else if (tile->messageID == BrowseProjects::MSG_REFRESH_PROJECTS) {
                // The way back from the online list is recognised by its message: telling
                // MSG_REFRESH_PROJECTS brings the local list back.
                out.push_back("back");
            } else {
                // Whatever is left counts as a project card. An untitled one therefore appears as
                // an empty string, which the filter test relies on.
                out.push_back(tile->caption);
            }
        }
        return out;
    }
    // Works because shown() pushes exactly one word per laid tile, so index i means the same tile
    // in both lists. The first match wins, and null comes back when nothing matches, so callers
    // that dereference the result must know the tile is there.
    std::shared_ptr<ScrollGridItem> tileNamed(const std::string& name) {
        auto names = shown();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return screen->projectList->laidTiles()[i];
        return nullptr;
    }
    // Dispatches the selection event straight to the tile. With select(*tileNamed(...)) the
    // temporary shared pointer lives until the whole expression ends, so the tile survives even if
    // the selection makes the grid lay out new tiles.
    void select(ScrollGridItem& tile) {
        pv::Event e(ScrollGridItem::ITEM_SELECTED, false);
        tile.dispatchEvent(e);
        settle();
    }
    // Sets the sign-in state directly, without going through the login dialog. The id is a
    // parameter because 0 and -1 are tried as ids for which no call may go out.
    void signedIn(int uid = 42) {
        LoginManager::loggedIn = true;
        LoginManager::UID = uid;
    }
    // Tells the online card's message and waits for the online list.
    void showOnline() {
        VantrelBus::tell(BrowseProjects::MSG_SHOW_ONLINE_PLOTLETS);
        // ASSERT_TRUE leaves only this helper, so after a timeout the test goes on and fails in
        // its later checks too. The wait looks for a log line, which stays in the log; a test that
        // asks again has to compare logCount with the expected total instead.
        ASSERT_TRUE(loop.runUntil([&] { return logHas("calling showOnlineProjects"); }, kBound));
        settle();
    }

    // Searches one copy of the log. The search moves on by one character after a hit, so
    // overlapping hits count: "aa" occurs twice in "aaa".
    std::size_t logCount(const std::string& fragment) {
        const std::string log = SupportLog::getLog();
        std::size_t n = 0;
        for (auto at = log.find(fragment); at != std::string::npos; at = log.find(fragment, at + 1)) ++n;
        return n;
    }

    std::shared_ptr<BrowseProjects> screen;
};

TEST_F(BrowseProjectsTest, LocalListRunsAddOnlineFoldersThenCardsInBothDateOrders) {
    DrawGlobals::connection = true;
    // The last number is the date. Newest first puts P1 (300) before P3 (100), and oldest first
    // swaps them, while the add card, the online card and the folder keep their places. P2 shows
    // only inside its folder.
    addProject("P1", 11, "", 300);
    addProject("P2", 12, "Work", 200);
    addProject("P3", 13, "", 100);
    open();
    EXPECT_EQ(shown(), (std::vector<std::string>{"add", "online", "folder:WORK", "P1", "P3"}));
    screen->sortOrder->setSelectedIndex(BrowseProjects::SORT_OLDEST);
    settle();
    EXPECT_EQ(shown(), (std::vector<std::string>{"add", "online", "folder:WORK", "P3", "P1"}));

    select(*tileNamed("folder:WORK"));
    EXPECT_EQ(shown(), (std::vector<std::string>{"up", "P2"}));
    // The any_cast needs exactly this shared pointer type and throws on another, so the cast also
    // checks what the tile hands on when it is selected.
    auto project = std::any_cast<std::shared_ptr<SelectProject>>(tileNamed("P2")->messageData);
    EXPECT_EQ(project->selectedFolder, "work");
    EXPECT_EQ(project->selectedUniqueID, 12u);
    EXPECT_TRUE(project->isLocal);
    EXPECT_EQ(project->selectedURL, pv::FileUrl::fromPath(DrawGlobals::docsPath("12.drawing").file()));
    // The list of folders has "base" for projects without a folder, next to the names found in the
    // index.
    EXPECT_EQ(BrowseProjects::folders, (std::vector<std::string>{"base", "work"}));
}

// The connection is not switched on here, and the online card is missing from the expected grid as
// a result. An empty grid still counts as one page, not zero.
TEST_F(BrowseProjectsTest, OfflineEmptyIndexShowsTheAddCardAloneOnOnePage) {
    open();
    EXPECT_EQ(shown(), (std::vector<std::string>{"add"}));
    EXPECT_EQ(screen->projectList->totalPages(), 1);
    EXPECT_EQ(BrowseProjects::folders, (std::vector<std::string>{"base"}));
}

TEST_F(BrowseProjectsTest, MissingProjectFileLeavesOutTheCardAndItsFolder) {
    addProject("Kept", 21, "Zeta", 10);
    // The false leaves this entry without its project file. Neither a card nor the folder "Alpha"
    // may come from it, so the folder list has to be built from the entries that passed the file
    // check and not from the raw index.
    addProject("Gone", 22, "Alpha", 20, false);
    open();
    EXPECT_EQ(shown(), (std::vector<std::string>{"add", "folder:ZETA"}));
    EXPECT_EQ(BrowseProjects::folders, (std::vector<std::string>{"base", "zeta"}));
}

TEST_F(BrowseProjectsTest, CardsReadOnlyTheDocumentsFileOfWhatTheIndexNames) {
    // Index entries written elsewhere (or tampered with) must not make a card read another place.
    addProject("Local", 31, "", 10);
    // The edit goes into the loaded index itself and must come before open(), which builds the
    // cards from it. Both addresses now point outside the documents folder, yet the card must
    // derive its paths from the id: 31 gives 31.drawing and 31.drawing.thumb.
    auto item = DrawingData::findItem(31);
    item.child("enclosure").attribute("url").set_value("http://127.0.0.1:1/elsewhere/31.drawing");
    item.child("media:thumbnail").attribute("url").set_value("/etc/elsewhere/31.drawing.thumb");
    open();
    auto cards = screen->cards();
    // The add tile is not among cards(), so one project gives a size of one here.
    ASSERT_EQ(cards.size(), 1u);
    const std::string expected = pv::FileUrl::fromPath(DrawGlobals::docsPath("31.drawing.thumb").file());
    EXPECT_EQ(cards[0]->thumbnailAddress(), expected);
    EXPECT_EQ(cards[0]->project()->selectedURL,
              pv::FileUrl::fromPath(DrawGlobals::docsPath("31.drawing").file()));
    // The picture is decoded while the loop runs, some time after the card is laid, hence the
    // bounded wait before the project's thumbnail is checked.
    ASSERT_TRUE(loop.runUntil([&] { return cards[0]->thumbnailDecoded(); }, kBound));
    EXPECT_NE(cards[0]->project()->thumbnail, nullptr); // the open dialog shows it
}

TEST_F(BrowseProjectsTest, TitleFilterTableKeepsUntitledCardsAndAnEmptyTitleFirstInNameOrder) {
    DrawGlobals::connection = true;
    addProject("Trip", 41, "", 10);
    addProject("Round TRIP", 42, "", 20);
    addProject("strips", 43, "", 30);
    addProject("Tri p", 44, "", 40);
    addProject("été trip", 45, "", 50);
    addProject("", 46, "", 60);
    open();
    screen->sortOrder->setSelectedIndex(BrowseProjects::SORT_NAME);
    settle();
    // Shows that the order ignores case: by plain character codes "strips" would come after
    // "Trip", since capitals sort before small letters. "Tri p" precedes "Trip" because a blank
    // sorts before "p", and the accented "é" comes after the plain letters.
    EXPECT_EQ(shown(), (std::vector<std::string>{"add", "online", "", "Round TRIP", "strips", "Tri p", "Trip",
                                                 "été trip"}));
    struct Case {
        std::string filter;
        std::vector<std::string> shows;
    };
    // The filter is a plain part-of-title match that ignores case, accented letters included, and
    // is not trimmed. " trip" therefore finds "Round TRIP" and "été trip" but not "Trip" or
    // "strips", and "trip" misses "Tri p". The add card, the online card and the untitled project
    // stay in each row, even for "zzz".
    const std::vector<Case> cases = {
        {"trip", {"add", "online", "", "Round TRIP", "strips", "Trip", "été trip"}},
        {"TRIP", {"add", "online", "", "Round TRIP", "strips", "Trip", "été trip"}},
        {" trip", {"add", "online", "", "Round TRIP", "été trip"}},
        {"ÉTÉ", {"add", "online", "", "été trip"}},
        {"zzz", {"add", "online", ""}},
        {"", {"add", "online", "", "Round TRIP", "strips", "Tri p", "Trip", "été trip"}},
    };
    for (const auto& c : cases) {
        // The cases run on one open screen, so each filter replaces the one before. The last,
        // empty one has to bring back the full list.
        VantrelBus::tell(FilterProjectsDialog::MSG_APPLY_PROJECTS_FILTER, c.filter);
        settle();
        EXPECT_EQ(shown(), c.shows) << "filter \"" << c.filter << "\"";
        EXPECT_EQ(screen->filterButton->highlight(), !c.filter.empty()) << c.filter;
    }
    // The filter outlives a rebuild of the list.
    VantrelBus::tell(FilterProjectsDialog::MSG_APPLY_PROJECTS_FILTER, std::string("strip"));
    // Rebuilds the list while "strip" is set. Just "strips" contains it, so a rebuild that forgot
    // the filter would show the other titles again.
    VantrelBus::tell(BrowseProjects::MSG_REFRESH_PROJECTS);
    settle();
    EXPECT_EQ(shown(), (std::vector<std::string>{"add", "online", "", "strips"}));
}

TEST_F(BrowseProjectsTest, FilterDialogTellsTheTextUntrimmedAndItsClearButtonAnEmptyFilter) {
    open();
    press(*screen->filterButton);
    settle();
    auto* dialog = dynamic_cast<FilterProjectsDialog*>(DialogBase::dialogsOpen().back());
    ASSERT_NE(dialog, nullptr);
    // No filter is set yet, so there is nothing to clear and the dialog has no clear button.
    EXPECT_EQ(dialog->clearButton(), nullptr);
    dialog->filterInput->setText("  road ");
    std::vector<std::string> told;
    // Listens beside the screen's own listener, so the test sees the exact text told while the
    // screen still applies it.
    VantrelBus::listen(FilterProjectsDialog::MSG_APPLY_PROJECTS_FILTER,
                       VantrelBus::fn([&](const BusData& d) { told.push_back(std::any_cast<std::string>(d)); }));
    // Finds the tick by its icon. If no button has it, nothing is pressed and the check of told
    // fails; exactly one entry there also shows that a single press told a single message.
    for (auto& c : dialog->toolbarBottom->children())
        if (auto b = std::dynamic_pointer_cast<BookButton>(c); b && b->iconClass() == IconTick) press(*b);
    settle();
    ASSERT_EQ(told, (std::vector<std::string>{"  road "}));
    EXPECT_EQ(screen->currentFilter, "  road ");

    // Built with the filter in force, as opposed to the first dialog, which started without one.
    // The text comes back with its blanks intact, and this time the clear button exists.
    auto again = std::make_shared<FilterProjectsDialog>(screen->currentFilter);
    InstantDialog::showOnDisplayRoot(again);
    settle();
    ASSERT_NE(again->clearButton(), nullptr);
    EXPECT_EQ(again->filterInput->text(), "  road ");
    press(*again->clearButton());
    settle();
    EXPECT_EQ(told.back(), "");
    EXPECT_FALSE(screen->filterButton->highlight());
}

TEST_F(BrowseProjectsTest, OnlineListKeepsCodes97To99AndSafeSharePathsOnly) {
    DrawGlobals::connection = true;
    signedIn();
    // The answer has to be in place before the request. Rows with code 96 or no code drop out, 97
    // to 99 stay, and the text "99" counts like the number. Column names match in lower case too.
    // A path is refused for a scheme, leading slashes, "..", a backslash, a control character or
    // for being a number instead of text.
    gateway.answer(pv::AmfValue::list({
        SharesGateway::share(96, "1-96-1-a.zip", "Code96", "2024-01-01"),
        SharesGateway::row({"PresURL", "ShareName"}, {"1-0-2-b.zip", "NoCode"}),
        SharesGateway::share(97, "1-97-3-c.zip", "Code97", "2024-01-03"),
        SharesGateway::share(98, "1-98-4-d.zip", "Code98", "2024-01-04"),
        SharesGateway::share(99, "1-99-5-e.zip", "Code99", "2024-01-05 10:30"),
        SharesGateway::share("99", "1-99-6-f.zip", "CodeText", "junk"),
        SharesGateway::share(99, "https://elsewhere.example/x.zip", "Scheme", "2024-01-06"),
        SharesGateway::share(99, "//elsewhere.example/x.zip", "Slashes", "2024-01-06"),
        SharesGateway::share(99, "../../x.zip", "Dots", "2024-01-06"),
        SharesGateway::share(99, "a\\b.zip", "Backslash", "2024-01-06"),
        SharesGateway::share(99, "a\nb.zip", "Control", "2024-01-06"),
        SharesGateway::row({"PNCode", "PresURL", "ShareName"}, {99, 12345, "NumberPath"}),
        SharesGateway::row({"pncode", "presurl", "sharename", "datecreated"}, {99, "1-99-7-g.zip", "LowerNames", "2023-12-31"}),
    }));
    open();
    showOnline();
    // Newest first: 5, 4 and 3 January 2024, then 31 December 2023. "CodeText" has an unreadable
    // date, which becomes 0 and so sorts last instead of removing the row.
    EXPECT_EQ(shown(), (std::vector<std::string>{"back", "Code99", "Code98", "Code97", "LowerNames", "CodeText"}));
    for (const char* bad : {"Scheme", "Slashes", "Dots", "Backslash", "Control", "NumberPath"})
        EXPECT_EQ(tileNamed(bad), nullptr) << bad;
    EXPECT_TRUE(logHas("PresURL has a scheme: left out"));
    EXPECT_TRUE(logHas("has no PresURL text: left out"));
    auto project = std::any_cast<std::shared_ptr<SelectProject>>(tileNamed("Code99")->messageData);
    // The address is the fixed shares prefix plus the row's path, and the path alone is kept in
    // selectedPresURL. An online project has no local id, so its id is 0.
    EXPECT_EQ(project->selectedURL, DrawGlobals::URL_SHARES + "1-99-5-e.zip");
    EXPECT_EQ(project->selectedPresURL, "1-99-5-e.zip");
    EXPECT_FALSE(project->isLocal);
    EXPECT_EQ(project->selectedUniqueID, 0u);
    auto* card = dynamic_cast<EachProjectCard*>(tileNamed("Code99")->displayObject.get());
    // The thumbnail stands beside the share, with .zip replaced by .thumb.
    EXPECT_EQ(card->thumbnailAddress(), DrawGlobals::URL_SHARES + "1-99-5-e.thumb");
    EXPECT_EQ(*dynamic_cast<EachProjectCard*>(tileNamed("CodeText")->displayObject.get())->dateField, 0);
    EXPECT_FALSE(overlayShown());
}

TEST_F(BrowseProjectsTest, FiveThousandShareRowsAllBecomeCards) {
    DrawGlobals::connection = true;
    signedIn();
    std::vector<pv::AmfValue> rows;
    // Every second row carries text that is no date. Such rows must still become cards, so the
    // full 5000 are expected.
    for (int i = 0; i < 5000; ++i)
        rows.push_back(SharesGateway::share(99, "1-99-" + std::to_string(i) + "-x.zip", "S" + std::to_string(i),
                                            i % 2 ? "2024-01-02" : "not a date"));
    gateway.answer(pv::AmfValue::list(std::move(rows)));
    open();
    showOnline();
    EXPECT_EQ(screen->cards().size(), 5001u); // with the back card
    // 5001 cards fill more than 100 pages as long as a page holds at most 50 tiles; at 51 a page
    // there would be 99.
    EXPECT_GT(screen->projectList->totalPages(), 100);
}

TEST_F(BrowseProjectsTest, OddFolderNamesAreListedAsTheyAre) {
    const std::string longName(300, 'f');
    addProject("One", 71, "A<B", 10);
    addProject("Two", 72, "Fish & Chips", 20);
    addProject("Three", 73, longName, 30);
    open();
    // The names are sorted in lower case, with "base" taking its place among them: "a<b" comes
    // before it. The 300 letters "f" precede "fish & chips" because their second letter is "f",
    // not "i". Markup characters and length leave the names unchanged.
    EXPECT_EQ(BrowseProjects::folders, (std::vector<std::string>{"a<b", "base", longName, "fish & chips"}));
    auto names = shown();
    // The add card and three folders. The projects themselves lie inside the folders and add no
    // tile here.
    EXPECT_EQ(names.size(), 4u);
    select(*tileNamed("folder:FISH & CHIPS"));
    EXPECT_EQ(shown(), (std::vector<std::string>{"up", "Two"}));
}

TEST(ShareDate, ReadsYearMonthDayWithOptionalTimeElseZero) {
    // Builds the expected value in the machine's own time zone, in milliseconds, so the table
    // holds wherever the test runs. The tm structure counts years from 1900 and months from 0, and
    // -1 for tm_isdst lets mktime work out daylight saving itself.
    auto local = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        tm.tm_isdst = -1;
        return double(std::mktime(&tm)) * 1000;
    };
    struct Case {
        const char* text;
        double ms;
    };
    // Slashes, single digits and missing seconds are accepted, but an hour without minutes is not.
    // 30 February must give 0: mktime alone would roll it over to 1 March, so the parser has to
    // check the day. The eleven-digit year is there for overflow.
    const std::vector<Case> cases = {
        {"2024-01-02", local(2024, 1, 2)},
        {"2024/01/02", local(2024, 1, 2)},
        {"2024-01-02 13:45", local(2024, 1, 2, 13, 45)},
        {"2024-1-2 03:04:05", local(2024, 1, 2, 3, 4, 5)},
        {"", 0},
        {"junk", 0},
        {"2024-13-01", 0},
        {"2024-02-30", 0},
        {"2024-01-02 25:00", 0},
        {"2024-01-02 12", 0},
        {"2024-01", 0},
        {"99999999999-01-01", 0},
    };
    // Exact comparison is right here: whole milliseconds of this size fit a double without
    // rounding.
    for (const auto& c : cases) EXPECT_EQ(BrowseProjects::shareDate(c.text), c.ms) << c.text;
}

TEST_F(BrowseProjectsTest, StoredRowsAreReusedAndOnlyTheAskingMessagesAskAgain) {
    DrawGlobals::connection = true;
    signedIn();
    gateway.answer(pv::AmfValue::list({SharesGateway::share(99, "1-99-5-e.zip", "Trip", "2024-01-05")}));
    open();
    showOnline();
    EXPECT_EQ(gateway.calls(), 1u);
    EXPECT_TRUE(logHas("onlineShares is null in showOnlineProjects"));
    // Goes back to the local list without dropping the stored rows. The next request for the
    // online list then shows them while the call count stays at 1.
    VantrelBus::tell(BrowseProjects::MSG_REFRESH_PROJECTS);
    settle();
    EXPECT_EQ(shown(), (std::vector<std::string>{"add", "online"}));
    VantrelBus::tell(BrowseProjects::MSG_SHOW_ONLINE_PLOTLETS);
    settle();
    EXPECT_EQ(shown(), (std::vector<std::string>{"back", "Trip"}));
    EXPECT_EQ(gateway.calls(), 1u);

    // When someone is signed in already, this message goes straight to the gateway, stored rows or
    // not, so the count rises to 2.
    VantrelBus::tell(BrowseProjects::MSG_LOGIN_TO_SHOW_ONLINE_PLOTLETS);
    // Waits for both counts because the call is made before its answer is shown. Waiting for the
    // call alone could end too early.
    ASSERT_TRUE(loop.runUntil([&] { return gateway.calls() == 2 && logCount("calling showOnlineProjects") == 2; }, kBound));
    settle();
    EXPECT_FALSE(overlayShown());
    gateway.hold(true); // the answer must not overtake the check of the local list
    VantrelBus::tell(BrowseProjects::MSG_ONLINE_REFRESH_NEEDED);
    settle();
    EXPECT_EQ(shown().front(), "add"); // the local list at once...
    // Lets the held answer through. Once it arrives, the online list replaces the local one
    // without a further message.
    gateway.hold(false);
    ASSERT_TRUE(loop.runUntil([&] { return gateway.calls() == 3 && logCount("calling showOnlineProjects") == 3; }, kBound));
    settle();
    EXPECT_EQ(shown(), (std::vector<std::string>{"back", "Trip"})); // ...then the answer's
}

TEST_F(BrowseProjectsTest, NoAnswerEndsTheOverlayAtOnceWithAMessageAndTheListStays) {
    DrawGlobals::connection = true;
    addProject("Mine", 51, "", 10);
    struct Case {
        const char* what;
        int uid;
        bool serverFails;
    };
    // The first two ids must end in the message without a call to the gateway. The third has a
    // valid id and a gateway that fails. One expected outcome serves all three.
    for (const Case& c : {Case{"user id 0", 0, false}, Case{"user id -1", -1, false}, Case{"failed call", 42, true}}) {
        signedIn(c.uid);
        if (c.serverFails) gateway.fail();
        open();
        // Counted after open(), so the screen itself is included and a larger number can only mean
        // that a further dialog has appeared.
        const std::size_t before = DialogBase::dialogsOpen().size();
        VantrelBus::tell(BrowseProjects::MSG_LOGIN_TO_SHOW_ONLINE_PLOTLETS);
        ASSERT_TRUE(loop.runUntil([&] { return DialogBase::dialogsOpen().size() > before; }, kBound)) << c.what;
        loop.advance(1000);
        EXPECT_FALSE(overlayShown()) << c.what;
        auto titles = openTitles();
        EXPECT_EQ(titles.back(), GetText::message("browseprojects_shares_failed_title")) << c.what;
        EXPECT_EQ(shown(), (std::vector<std::string>{"add", "online", "Mine"})) << c.what;
        // The count runs on across the rounds. It is 1 in the last round because the two before it
        // made no call.
        EXPECT_EQ(gateway.calls(), c.serverFails ? 1u : 0u) << c.what;
        // Message and screen are both closed before the next round, since open() would otherwise
        // replace the pointer to a screen that is still shown and listening.
        DialogBase::dialogsOpen().back()->hide(false);
        screen->hide(false);
        loop.advance(1000);
    }
}

TEST_F(BrowseProjectsTest, SignInOutcomeAsksForSharesOrShowsTheMessage) {
    DrawGlobals::connection = true;
    open();
    EXPECT_EQ(shown(), (std::vector<std::string>{"add", "online"}));
    // Connected but not signed in: the online card carries the message that leads to the login
    // dialog, not the one that shows the list.
    EXPECT_EQ(screen->projectList->laidTiles()[1]->messageID, BrowseProjects::MSG_LOGIN_TO_SHOW_ONLINE_PLOTLETS);
    VantrelBus::tell(BrowseProjects::MSG_LOGIN_TO_SHOW_ONLINE_PLOTLETS);
    settle();
    ASSERT_NE(dynamic_cast<VantrelLogin*>(DialogBase::dialogsOpen().back()), nullptr);

    // A failed sign-in is reported in a message box and must not reach the gateway, as the call
    // count of 0 confirms.
    VantrelBus::tell(VantrelLogin::MSG_LOGIN_DONE, VantrelLogin::LoginDone{false, "Wrong password"});
    settle();
    auto* box = DialogBase::dialogsOpen().back();
    EXPECT_EQ(box->titleLabel()->text(), GetText::message("vantrellogin_login"));
    EXPECT_EQ(gateway.calls(), 0u);

    gateway.answer(pv::AmfValue::list({SharesGateway::share(99, "1-99-5-e.zip", "Trip", "2024-01-05")}));
    // The state is set before the outcome is told, because the message carries just success and a
    // text; the user id has to come from LoginManager.
    signedIn();
    VantrelBus::tell(VantrelLogin::MSG_LOGIN_DONE, VantrelLogin::LoginDone{true, "Hello"});
    // Checked without running the loop in between: the overlay must be up as soon as the message
    // is told, before any answer can arrive.
    EXPECT_TRUE(overlayShown());
    ASSERT_TRUE(loop.runUntil([&] { return logHas("calling showOnlineProjects"); }, kBound));
    settle();
    EXPECT_EQ(shown(), (std::vector<std::string>{"back", "Trip"}));
}

TEST_F(BrowseProjectsTest, HiddenScreenHearsNothingMore) {
    DrawGlobals::connection = true;
    signedIn();
    addProject("Mine", 61, "", 10);
    gateway.answer(pv::AmfValue::list({SharesGateway::share(99, "1-99-5-e.zip", "Trip", "2024-01-05")}));
    open();
    const std::vector<const char*> ids = {
        BrowseProjects::MSG_REFRESH_PROJECTS, BrowseProjects::MSG_ONLINE_REFRESH_NEEDED,
        BrowseProjects::MSG_HIDE_PROJECTS_SCREEN, BrowseProjects::MSG_SHOW_ONLINE_PLOTLETS,
        FilterProjectsDialog::MSG_APPLY_PROJECTS_FILTER, BrowseProjects::MSG_LOGIN_TO_SHOW_ONLINE_PLOTLETS,
        VantrelLogin::MSG_LOGIN_DONE};
    // One listener for each message while the screen is open, so that the zero after hiding proves
    // removal and not a message that was never heard.
    for (auto id : ids) EXPECT_EQ(VantrelBus::listenerCount(id), 1u) << id;
    // A request under way when the screen goes.
    VantrelBus::tell(BrowseProjects::MSG_SHOW_ONLINE_PLOTLETS);
    // Told right after the request, with no loop time in between. The call is still made later, as
    // the wait for calls() shows, and its answer then finds a screen that is gone.
    VantrelBus::tell(BrowseProjects::MSG_HIDE_PROJECTS_SCREEN);
    for (auto id : ids) EXPECT_EQ(VantrelBus::listenerCount(id), 0u) << id;
    EXPECT_EQ(screen->projectList->itemCount(), 0);
    ASSERT_TRUE(loop.runUntil([&] { return gateway.calls() == 1; }, kBound));
    loop.advance(2000);
    // The text "x" is the wrong payload for some of these messages, such as the login outcome.
    // With no listener left, nothing tries to unpack it.
    for (auto id : ids) VantrelBus::tell(id, std::string("x"));
    loop.advance(1000);
    EXPECT_EQ(screen->projectList->itemCount(), 0);
    EXPECT_FALSE(logHas("calling showOnlineProjects"));
    EXPECT_FALSE(overlayShown());
    auto& open = DialogBase::dialogsOpen();
    // Just the address is compared. It is still valid because the fixture holds the hidden screen.
    EXPECT_EQ(std::find(open.begin(), open.end(), screen.get()), open.end());
}

TEST_F(BrowseProjectsTest, PagingThroughAThousandKeepsAtMostThreePagesOfThumbnailsDecoded) {
    for (uint32_t i = 0; i < 1000; ++i) addProject("Project " + std::to_string(i), 1000 + i, "", long(i));
    open();
    const int perPage = screen->projectList->itemsAcross() * screen->projectList->itemsDown();
    ASSERT_GT(perPage, 0);
    const int pages = screen->projectList->totalPages();
    // More than five pages, so that three of them are clearly less than the whole and the limit
    // below means something.
    ASSERT_GT(pages, 5);
    auto decoded = [&] {
        int n = 0;
        for (auto* c : screen->cards()) n += c->thumbnailDecoded();
        return n;
    };
    auto requested = [&] {
        int n = 0;
        for (auto* c : screen->cards()) n += c->thumbnailRequested();
        return n;
    };
    // Page 1 also loads the page after it. The add tile takes one place and has no picture, hence
    // the minus one: with 12 tiles a page, 23 pictures are expected.
    ASSERT_TRUE(loop.runUntil([&] { return decoded() >= 2 * perPage - 1; }, kBound));
    for (int page = 2; page <= pages; ++page) {
        screen->projectList->setCurrentPage(page);
        loop.advance(50);
        // Three pages are the current one and its two neighbours. Requests are limited as well as
        // decoded pictures, because 50 per page may leave decoding unfinished and a backlog would
        // otherwise go unnoticed.
        EXPECT_LE(requested(), 3 * perPage) << "page " << page;
        EXPECT_LE(decoded(), 3 * perPage) << "page " << page;
    }
    ASSERT_TRUE(loop.runUntil([&] { return decoded() >= 1; }, kBound));
    auto cards = screen->cards();
    // The last page's cards are the oldest ones (newest first).
    EXPECT_TRUE(cards.back()->thumbnailDecoded() || cards.back()->thumbnailRequested());
    // This card was among the first to load on page 1. It must have given its request up again by
    // the time the last page is reached.
    EXPECT_FALSE(cards.front()->thumbnailRequested());
}

TEST_F(BrowseProjectsTest, BottomBarButtonsTellAboutAndDefaults) {
    open();
    std::vector<std::string> told;
    // The id is captured by value, since the loop variable is gone when the buttons are pressed.
    for (const char* id : {BrowseProjects::MSG_SHOW_ABOUT, BrowseProjects::MSG_SHOW_DEFAULTS})
        VantrelBus::listen(id, VantrelBus::fn([&told, id](const BusData&) { told.push_back(id); }));
    press(screen->aboutButton());
    press(screen->settingsButton());
    EXPECT_EQ(told, (std::vector<std::string>{BrowseProjects::MSG_SHOW_ABOUT, BrowseProjects::MSG_SHOW_DEFAULTS}));
    EXPECT_EQ(screen->projectList->fixedWidth, 292);
    EXPECT_EQ(screen->projectList->fixedHeight, 165);
    EXPECT_EQ(screen->sortOrder->selectedIndex(), BrowseProjects::SORT_NEWEST);
    // The logo stands 10 above the content area's lower edge.
    EXPECT_NEAR(screen->logo().y() + screen->logo().height(), screen->content().height() - 10, 0.5);
}

} // namespace
