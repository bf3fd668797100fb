/*
 * Puts a paged grid of tiles through layout, paging, pointer input, sorting, filtering and
 * folders. Tests fill a grid with items around simple cards, then either call refresh for a layout
 * at once or advance the loop until a scheduled one runs. Layout turns the item list into laid
 * tiles, with one tile standing for the items of a folder, and results are read from tile
 * positions, captions, page counts and recorded page events. Sizes and spacing are set before the
 * layout that is to use them. The row of page dots is also tested by itself.
 */
#include "UiFixture.h"
#include "app/bus/VantrelBus.h"
#include "app/ui/controls/scrollgrid/GridPageChangeEvent.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/scrollgrid/GridItemOwner.h"
#include "app/ui/controls/scrollgrid/GridPageCircle.h"
#include "app/ui/controls/scrollgrid/GridPages.h"
#include "app/ui/controls/scrollgrid/NamedValueSource.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridFolder.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/controls/scrollgrid/ScrollGridUpFolder.h"
#include "app/ui/controls/text/BookText.h"
#include "platform/core/Event.h"

#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace {

// A box with named values.
class Card : public pv::Sprite, public NamedValueSource {
public:
    Card(double w, double h) {
        graphics().beginFill(0x336699);
        graphics().drawRect(0, 0, w, h);
        graphics().endFill();
    }
    std::map<std::string, NamedValue> values;
    // A name missing from the map is reported as absent, which differs from a stored null: sorting
    // puts absent entries before null ones.
    NamedValue namedValue(const std::string& name) const override {
        auto it = values.find(name);
        return it == values.end() ? NamedValue::absent() : it->second;
    }
};

// The parameters run folder first and caption second, while the item constructor takes the caption
// first, so the two are swapped on the way through.
std::shared_ptr<ScrollGridItem> item(double w, double h, std::string folder = "", std::string caption = "") {
    return std::make_shared<ScrollGridItem>(std::make_shared<Card>(w, h), std::move(caption), std::move(folder));
}

// An empty optional stores nothing, so the card reports the name as absent. Pass
// NamedValue::null() for a value that is there but null.
std::shared_ptr<ScrollGridItem> valued(const std::string& caption, std::string folder, const std::string& name,
                                       std::optional<NamedValue> v) {
    auto card = std::make_shared<Card>(50, 50);
    if (v) card->values[name] = *v;
    return std::make_shared<ScrollGridItem>(card, caption, std::move(folder));
}

// Reads the tiles that were laid, so a folder shows up as one caption and filtered items are
// missing. The item list itself is read through getItem.
std::vector<std::string> captions(const ScrollGrid& g) {
    std::vector<std::string> out;
    for (const auto& t : g.laidTiles()) out.push_back(t->caption);
    return out;
}

class ScrollGridTest : public UiTest {
protected:
    // Clearing pageEvents gives a test that builds several grids an empty record for the newest
    // one. Connections of earlier grids stay in conns and write to the same vector, so paging an
    // older grid would add to it.
    std::shared_ptr<ScrollGrid> grid(bool dots = true, ScrollGrid::SelectFunction sel = {},
                                     ScrollGrid::FolderFunction fold = {}) {
        auto g = std::make_shared<ScrollGrid>(dots, std::move(sel), std::move(fold));
        stage().addChild(g);
        pageEvents.clear();
        conns += g->on<GridPageChangeEvent>(GridPageChangeEvent::PAGE_CHANGE,
                                            [this](GridPageChangeEvent& e) { pageEvents.push_back(e.pageNumber); });
        return g;
    }
    // The projects screen's grid: 1024 x 718, cells 292 x 165, spacing 15, centred.
    std::shared_ptr<ScrollGrid> projectsGrid(int tiles) {
        auto g = grid();
        g->fixedWidth = 292;
        g->fixedHeight = 165;
        g->xSpacing = g->ySpacing = 15;
        g->alignCenter = true;
        g->setWidth(1024);
        g->setHeight(718);
        // The 266 x 150 cards are scaled up to the fixed cell, and captions count from "1". The
        // refresh afterwards means callers find the pages ready without advancing the loop.
        for (int i = 0; i < tiles; ++i) g->addItem(item(266, 150, "", std::to_string(i + 1)));
        g->refresh();
        return g;
    }
    std::vector<int> pageEvents;
    // Declared after pageEvents and so destroyed before it, which suits listeners that write into
    // that vector.
    pv::Connections conns;
};

TEST_F(ScrollGridTest, ProjectsGridPlacesCellsAndCountsPages) {
    auto g = projectsGrid(10);
    EXPECT_DOUBLE_EQ(g->contentWidth(), 1024);
    EXPECT_DOUBLE_EQ(g->contentHeight(), 688);
    EXPECT_EQ(g->itemsAcross(), 3);
    EXPECT_EQ(g->itemsDown(), 3);
    // A column takes 292 + 15 = 307 and a row 165 + 15 = 180. Three columns leave 1024 - 921 =
    // 103, so x starts at 51.5 + 15 = 66.5. Three rows leave 688 - 540 = 148, so y starts at 74 +
    // 15 = 89. Index 9 opens page two, one page width further right at 66.5 + 1024.
    struct Case {
        int index;
        double x, y;
    } cases[] = {{0, 66.5, 89}, {1, 373.5, 89}, {2, 680.5, 89}, {3, 66.5, 269}, {8, 680.5, 449}, {9, 1090.5, 89}};
    for (const auto& c : cases) {
        const auto& t = g->laidTiles()[size_t(c.index)];
        EXPECT_DOUBLE_EQ(t->x(), c.x) << c.index;
        EXPECT_DOUBLE_EQ(t->y(), c.y) << c.index;
        EXPECT_NEAR(t->width(), 292, 1e-9);
    }
    EXPECT_EQ(g->totalPages(), 2);
    // A 0 in rowPages marks the current page; the other entries are the pages they lead to.
    EXPECT_EQ(g->pages()->rowPages(), (std::vector<int>{0, 2}));
}

TEST_F(ScrollGridTest, RowPitchWithoutFixedSizesIsThatOfTheTileEndingTheRow) {
    auto g = grid(false);
    g->setWidth(100);
    g->setHeight(400);
    // 40 wide with spacing 5: 2 columns.
    for (double h : {30.0, 60.0, 20.0, 10.0, 10.0}) g->addItem(item(40, h));
    g->refresh();
    const auto& t = g->laidTiles();
    EXPECT_DOUBLE_EQ(t[0]->x(), 5);
    EXPECT_DOUBLE_EQ(t[1]->x(), 50);
    // Row one ends with the 60-high tile. Row two holds heights 20 and 10, and its last tile sets
    // the pitch, so row three starts at 85; going by the tallest tile would put it at 95.
    EXPECT_DOUBLE_EQ(t[2]->y(), 5 + 60 + 5);
    EXPECT_DOUBLE_EQ(t[4]->y(), 70 + 10 + 5);
}

TEST_F(ScrollGridTest, OversizedTileIsFittedAndCentredOnItsPage) {
    auto g = grid(false);
    g->setWidth(200);
    g->setHeight(100);
    g->addItem(item(400, 50));
    g->refresh();
    const auto& t = *g->laidTiles()[0];
    // Spacing of 5 on both sides leaves 190 x 90. The factor 190 / 400 = 0.475 applies to both
    // axes, so the height 50 becomes 23.75 and the spare height is split evenly.
    EXPECT_NEAR(t.width(), 190, 1e-9);
    EXPECT_NEAR(t.height(), 23.75, 1e-9);
    EXPECT_NEAR(t.x(), 5, 1e-9);
    EXPECT_NEAR(t.y(), 5 + (90 - 23.75) / 2, 1e-9);
}

TEST_F(ScrollGridTest, DegenerateSizesCountOneCellAndNeverDivideByZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double gridW, gridH, spacing, tileW, tileH;
    } cases[] = {
        {0, 0, 5, 40, 40},     // no size yet: every tile a page of its own
        {300, 300, 0, 0, 0},   // zero pitch
        {300, 300, 5, nan, nan},
        {300, 300, nan, 40, 40},
    };
    // A zero pitch or a NaN would spoil a plain division of the view by the cell size, so the
    // counts have a floor of 1 and the positions must stay finite.
    for (const auto& c : cases) {
        auto g = grid();
        g->xSpacing = g->ySpacing = c.spacing;
        g->setWidth(c.gridW);
        g->setHeight(c.gridH);
        for (int i = 0; i < 3; ++i) g->addItem(item(c.tileW, c.tileH));
        g->refresh();
        EXPECT_GE(g->itemsAcross(), 1);
        EXPECT_GE(g->itemsDown(), 1);
        EXPECT_GE(g->totalPages(), 1);
        for (const auto& t : g->laidTiles()) {
            EXPECT_TRUE(std::isfinite(t->x()));
            EXPECT_TRUE(std::isfinite(t->y()));
        }
    }
    // A grid with no items still has one page, so page number 1 stays valid.
    auto empty = grid();
    empty->setWidth(300);
    empty->setHeight(300);
    empty->refresh();
    EXPECT_EQ(empty->totalPages(), 1);
    EXPECT_TRUE(empty->laidTiles().empty());
}

TEST_F(ScrollGridTest, NoSizeYetPutsEveryTileOnItsOwnPageUntilTheResizeLayout) {
    auto g = grid();
    for (int i = 0; i < 3; ++i) g->addItem(item(40, 40));
    loop.advance(250);
    EXPECT_EQ(g->totalPages(), 3);
    // With a width of 0 the pages lie 0 apart, so tiles on three different pages share the same x,
    // which is just the spacing.
    for (const auto& t : g->laidTiles()) EXPECT_DOUBLE_EQ(t->x(), 5);
    g->setWidth(300);
    g->setHeight(300);
    // The layout after a resize waits 100 ms, so at 99 ms the old position still holds. One
    // millisecond later the second tile moves to 5 + 40 + 5 = 50.
    loop.advance(99);
    EXPECT_DOUBLE_EQ(g->laidTiles()[1]->x(), 5);
    loop.advance(1);
    EXPECT_DOUBLE_EQ(g->laidTiles()[1]->x(), 50);
    EXPECT_EQ(g->totalPages(), 1);
}

TEST_F(ScrollGridTest, LayoutRequestsCoalesceAndImmediateOnesCancelThem) {
    auto g = grid();
    g->setWidth(300);
    g->setHeight(300);
    // Lets the layout requested by the two size calls run first, so that it is already part of
    // base.
    loop.advance(100);
    const int base = g->layoutCount();
    // An addition restarts the 250 ms wait. With additions 200 ms apart no wait ends inside the
    // loop; 200 + 49 ms after the last one is still too early, and one more millisecond gives a
    // single layout for five items.
    for (int i = 0; i < 5; ++i) {
        g->addItem(item(40, 40));
        loop.advance(200);
    }
    EXPECT_EQ(g->layoutCount(), base);
    loop.advance(49);
    EXPECT_EQ(g->layoutCount(), base);
    loop.advance(1);
    EXPECT_EQ(g->layoutCount(), base + 1);

    // Sorting schedules a layout, while filtering lays out at once and drops the scheduled one, so
    // the two calls raise the count by one and not by two.
    g->sortByDisplayObjectProperty("title");
    EXPECT_TRUE(g->layoutPending());
    g->filterDisplayObjectProperty("title", "X");
    EXPECT_EQ(g->layoutCount(), base + 2);
    EXPECT_FALSE(g->layoutPending());
    loop.advance(1000);
    EXPECT_EQ(g->layoutCount(), base + 2);
}

TEST_F(ScrollGridTest, PagingClampsSlidesQuadraticallyAndAlwaysTells) {
    auto g = projectsGrid(30); // 4 pages
    ASSERT_EQ(g->totalPages(), 4);
    g->setCurrentPage(2);
    loop.advance(250);
    // Eased in: slower than linear at first, then about half way at half time.
    EXPECT_GT(g->strip().x(), -256);
    EXPECT_LT(g->strip().x(), 0);
    loop.advance(250);
    EXPECT_NEAR(g->strip().x(), -512, 120);
    loop.advance(600);
    EXPECT_DOUBLE_EQ(g->strip().x(), -1024);
    // 9 is clamped to page 4 and 0 to page 1. Setting page 1 again still sends an event, so a
    // listener can't take an event as proof that the page changed.
    g->setCurrentPage(9);
    g->setCurrentPage(0);
    g->setCurrentPage(1);
    EXPECT_EQ(pageEvents, (std::vector<int>{2, 4, 1, 1}));
    EXPECT_EQ(g->currentPage(), 1);
    loop.advance(1100);
    // A new setting mid-slide starts from where the strip is.
    g->setCurrentPage(3);
    loop.advance(300);
    const double mid = g->strip().x();
    // Turning back 300 ms into the slide must move the strip right of mid but not yet to 0, so a
    // jump to either end of the slide fails the checks.
    g->setCurrentPage(1);
    loop.advance(100);
    EXPECT_GT(g->strip().x(), mid);
    EXPECT_LT(g->strip().x(), 0);
}

TEST_F(ScrollGridTest, SwipesAndWheelPageAndTheGuardSilencesSelectionOnly) {
    int selected = 0;
    auto g = grid(true, [&](ScrollGridItem&) { ++selected; });
    g->fixedWidth = 292;
    g->fixedHeight = 165;
    g->xSpacing = g->ySpacing = 15;
    g->setWidth(1024);
    g->setHeight(718);
    auto told = std::make_shared<ScrollGridItem>(std::make_shared<Card>(266, 150), "", "", true, "testMessage", 7);
    g->addItem(told);
    for (int i = 0; i < 20; ++i) g->addItem(item(266, 150));
    int heard = 0;
    if (!VantrelBus::initialised()) VantrelBus::init();
    // any_cast throws unless the data holds exactly an int, as the 7 given to the item does.
    auto fn = VantrelBus::fn([&](const BusData& d) { heard += std::any_cast<int>(d); });
    VantrelBus::listen("testMessage", fn);
    g->refresh();
    ASSERT_EQ(g->totalPages(), 3);

    host.input().swipe(500, 300, -1, 0);
    EXPECT_EQ(g->currentPage(), 2);
    EXPECT_TRUE(g->scrolling());
    host.input().swipe(500, 300, 1, 0);
    EXPECT_EQ(g->currentPage(), 1);
    // A vertical swipe changes no page but restarts the guard.
    loop.advance(900);
    host.input().swipe(500, 300, 0, -1);
    EXPECT_EQ(g->currentPage(), 1);
    EXPECT_EQ(pageEvents, (std::vector<int>{2, 1}));
    // This is 1800 ms after the first swipes but 900 after the vertical one. The guard lasts 1000
    // ms from the latest swipe, so the press selects nothing, and the next 100 ms end it.
    loop.advance(900);
    EXPECT_TRUE(g->scrolling());
    press(*g->getItem(1));
    EXPECT_EQ(selected, 0);
    loop.advance(100);
    EXPECT_FALSE(g->scrolling());
    press(*g->getItem(1));
    EXPECT_EQ(selected, 1);

    // Three steps from page 1 stop at page 3, the last one, and a step back gives 2. Unlike a
    // swipe, the wheel leaves the guard off.
    host.input().wheel(500, 300, -1);
    host.input().wheel(500, 300, -1);
    host.input().wheel(500, 300, -1);
    EXPECT_EQ(g->currentPage(), 3);
    host.input().wheel(500, 300, 1);
    EXPECT_EQ(g->currentPage(), 2);
    EXPECT_FALSE(g->scrolling());

    // A message item tells the bus even while the guard is on.
    host.input().swipe(500, 300, -1, 0);
    loop.advance(1100);
    host.input().swipe(500, 300, 1, 0);
    host.input().swipe(500, 300, 1, 0);
    EXPECT_EQ(g->currentPage(), 1);
    // At 990 ms the guard has 10 ms left while the slide back to page 1 is nearly done, so the
    // tiles can be hit with the guard still on.
    loop.advance(990);
    press(*told);
    EXPECT_EQ(heard, 7);
    press(*g->getItem(1));
    EXPECT_EQ(selected, 1);
    // The listener refers to the local variable heard, so it has to leave the bus before the test
    // returns.
    VantrelBus::forget("testMessage", fn);
}

TEST_F(ScrollGridTest, GridWithoutDotsStaysOnItsOnlyPage) {
    auto g = grid(false);
    g->setWidth(100);
    g->setHeight(100);
    for (int i = 0; i < 10; ++i) g->addItem(item(40, 40));
    g->refresh();
    host.input().swipe(50, 50, -1, 0);
    EXPECT_EQ(g->currentPage(), 1);
    EXPECT_TRUE(g->scrolling());
    // The swipe is clamped to page 1, yet it starts the guard and sends an event carrying the
    // unchanged page.
    EXPECT_EQ(pageEvents, (std::vector<int>{1}));
}

TEST_F(ScrollGridTest, ClickNeedsPressAndReleaseCloseTogether) {
    int selected = 0;
    auto g = grid(true, [&](ScrollGridItem&) { ++selected; });
    g->setWidth(300);
    g->setHeight(300);
    auto plain = item(100, 100);
    auto fixed = std::make_shared<ScrollGridItem>(std::make_shared<Card>(100, 100), "", "", false);
    g->addItem(plain);
    g->addItem(fixed);
    g->refresh();
    EXPECT_TRUE(plain->showsHandCursor());
    EXPECT_FALSE(fixed->showsHandCursor());
    pv::Point c = centreOf(*plain);
    // The expected counts are running totals: moves of 0 and 9 select, a move of 30 does not.
    // Pressing 40 left of the centre keeps the last release inside the 100-wide tile, so it is the
    // distance that rules the click out.
    struct Case {
        double dx;
        int expected;
    } cases[] = {{0, 1}, {9, 2}, {30, 2}};
    for (const auto& k : cases) {
        host.input().pointerMove(c.x - 40, c.y);
        host.input().pointerDown(c.x - 40, c.y);
        host.input().pointerMove(c.x - 40 + k.dx, c.y);
        host.input().pointerUp(c.x - 40 + k.dx, c.y);
        EXPECT_EQ(selected, k.expected) << k.dx;
    }
    press(*fixed);
    EXPECT_EQ(selected, 2);
}

TEST_F(ScrollGridTest, FilterMatchesUpperCaseTextAndKeepsValuelessEntries) {
    auto g = grid();
    g->setWidth(1000);
    g->setHeight(600);
    g->addItem(valued("summer", "", "titleUpper", NamedValue::ofText("SUMMER TRIP")));
    g->addItem(valued("tripod", "", "titleUpper", NamedValue::ofText("tripod")));
    g->addItem(valued("train", "", "titleUpper", NamedValue::ofText("TRAIN")));
    g->addItem(valued("absent", "", "titleUpper", std::nullopt));
    g->addItem(valued("null", "", "titleUpper", NamedValue::null()));
    g->addItem(valued("trip", "Trips", "titleUpper", NamedValue::ofText("TRIP 2")));
    g->addItem(valued("nope", "Other", "titleUpper", NamedValue::ofText("NOPE")));
    // The lower-case "tripod" passes, so the case of the value does not count. Entries whose value
    // is absent or null pass too. "Trips" keeps its tile through its one matching item, while
    // "Other" has no match left and gets no tile.
    g->filterDisplayObjectProperty("titleUpper", "TRIP");
    EXPECT_EQ(captions(*g), (std::vector<std::string>{"summer", "tripod", "absent", "null", "Trips"}));
}

TEST_F(ScrollGridTest, SortOrdersAbsentNullThenFoldersThenValues) {
    auto g = grid();
    g->setWidth(1000);
    g->setHeight(600);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    g->addItem(valued("top 5", "", "dateField", NamedValue::ofNumber(5)));
    g->addItem(valued("null", "", "dateField", NamedValue::null()));
    g->addItem(valued("work 1", "work", "dateField", NamedValue::ofNumber(1)));
    g->addItem(valued("top nan", "", "dateField", NamedValue::ofNumber(nan)));
    g->addItem(valued("art 3", "Art", "dateField", NamedValue::ofNumber(3)));
    g->addItem(valued("absent", "", "dateField", std::nullopt));
    g->addItem(valued("top text", "", "dateField", NamedValue::ofText("a")));
    // " Work " and "work" are one folder, because surrounding spaces and case are ignored when
    // items are grouped.
    g->addItem(valued("Work 2", " Work ", "dateField", NamedValue::ofNumber(2)));
    g->addItem(valued("top 9", "", "dateField", NamedValue::ofNumber(9)));
    auto order = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < g->itemCount(); ++i) out.push_back(g->getItem(i)->caption);
        return out;
    };
    g->sortByDisplayObjectProperty("dateField", true);
    EXPECT_EQ(order(), (std::vector<std::string>{"absent", "null", "art 3", "work 1", "Work 2", "top 5", "top 9",
                                                 "top nan", "top text"}));
    // Descending order reverses the values inside a folder and among the loose items, with text
    // and NaN now ahead of the numbers. Absent and null entries stay in front, and the folders
    // stay in name order.
    g->sortByDisplayObjectProperty("dateField", false);
    EXPECT_EQ(order(), (std::vector<std::string>{"absent", "null", "art 3", "Work 2", "work 1", "top text",
                                                 "top nan", "top 9", "top 5"}));
    // getItem shows the new order at once, but the tiles follow after the layout delay. The folder
    // tile takes its caption from the folder's first item, now "Work 2", and therefore reads "
    // Work ".
    loop.advance(250);
    EXPECT_EQ(captions(*g), (std::vector<std::string>{"absent", "null", "Art", " Work ", "top text", "top nan",
                                                      "top 9", "top 5"}));
}

TEST_F(ScrollGridTest, FoldersShareOneTileAndChangeFolderHandsTheirItems) {
    std::string seenFolder;
    std::vector<std::string> seenItems;
    auto g = grid(true, {}, [&](const std::string& f, const std::vector<std::shared_ptr<ScrollGridItem>>& list) {
        seenFolder = f;
        seenItems.clear();
        for (const auto& i : list) seenItems.push_back(i->caption);
    });
    g->setWidth(1000);
    g->setHeight(600);
    g->addItem(item(60, 30, "", "loose"));
    g->addItem(item(120, 90, "work", "a"));
    g->addItem(item(50, 50, "Work ", "b"));
    g->addItem(item(50, 50, "play", "c"));
    // Filtering lays out at once, and since no card has a value "x" nothing is dropped: four items
    // give three tiles.
    g->filterDisplayObjectProperty("x", "");
    EXPECT_EQ(captions(*g), (std::vector<std::string>{"loose", "work", "play"}));
    auto folder = std::dynamic_pointer_cast<ScrollGridFolder>(g->laidTiles()[1]);
    ASSERT_TRUE(folder);
    // The folder tile has the size of "a", its first item. The text shown is upper-cased, while
    // the tile's caption keeps the name as given.
    EXPECT_DOUBLE_EQ(folder->width(), 120);
    EXPECT_DOUBLE_EQ(folder->height(), 90);
    EXPECT_EQ(folder->captionText().text(), "WORK");

    g->setCurrentPage(1);
    press(*folder);
    EXPECT_EQ(g->currentFolder(), "work");
    EXPECT_EQ(seenFolder, "work");
    EXPECT_EQ(seenItems, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(captions(*g), (std::vector<std::string>{"up", "a", "b"}));
    auto up = std::dynamic_pointer_cast<ScrollGridUpFolder>(g->laidTiles()[0]);
    ASSERT_TRUE(up);
    // Sized by the last tile laid before it (the "play" folder tile), at least 50.
    EXPECT_DOUBLE_EQ(up->width(), 50);
    EXPECT_DOUBLE_EQ(up->height(), 50);
    loop.processPending();
    press(up->button());
    EXPECT_EQ(g->currentFolder(), "");
    EXPECT_EQ(seenFolder, "");
    // At the top level the folder function receives just the items without a folder, although the
    // folder tiles are laid there too.
    EXPECT_EQ(seenItems, (std::vector<std::string>{"loose"}));
    EXPECT_EQ(captions(*g), (std::vector<std::string>{"loose", "work", "play"}));
}

TEST_F(ScrollGridTest, UpTileSizeFollowsTheLastTileOfThePreviousLayout) {
    // The sides are taken separately with a floor of 50, so 30 x 80 gives 50 x 80. The item "last"
    // is laid after the folder tile and thus supplies the size.
    struct Case {
        double w, h, upW, upH;
    } cases[] = {{30, 80, 50, 80}, {120, 90, 120, 90}, {10, 10, 50, 50}};
    for (const auto& c : cases) {
        auto g = grid();
        g->setWidth(1000);
        g->setHeight(600);
        g->addItem(item(c.w, c.h, "f", "inside"));
        g->addItem(item(c.w, c.h, "", "last"));
        g->refresh();
        auto folder = std::dynamic_pointer_cast<ScrollGridFolder>(g->laidTiles()[0]);
        ASSERT_TRUE(folder);
        press(*folder);
        auto up = std::dynamic_pointer_cast<ScrollGridUpFolder>(g->laidTiles()[0]);
        ASSERT_TRUE(up);
        EXPECT_DOUBLE_EQ(up->width(), c.upW) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(up->height(), c.upH) << c.w << "x" << c.h;
    }
}

TEST_F(ScrollGridTest, InsideAFolderWhoseItemsAllFailOnlyTheUpTileShows) {
    auto g = grid();
    g->setWidth(1000);
    g->setHeight(600);
    g->addItem(valued("x", "f", "t", NamedValue::ofText("AAA")));
    g->refresh();
    press(*g->laidTiles()[0]);
    // The filter stays set when the folder is left, so pressing the up tile leads to a top level
    // with nothing to show.
    g->filterDisplayObjectProperty("t", "ZZZ");
    EXPECT_EQ(captions(*g), (std::vector<std::string>{"up"}));
    // At the top level a folder whose items all fail shows no tile.
    press(*g->laidTiles()[0]);
    EXPECT_TRUE(g->laidTiles().empty());
}

TEST_F(ScrollGridTest, LayoutKeepsStayingTilesOnStageAndDropsOldFolderTiles) {
    auto g = grid();
    g->setWidth(1000);
    g->setHeight(600);
    auto a = item(50, 50, "", "a");
    g->addItem(a);
    g->addItem(item(50, 50, "f", "in f"));
    g->refresh();
    int removed = 0, added = 0;
    conns += a->addEventListener("removedFromStage", [&](pv::Event&) { ++removed; });
    conns += a->addEventListener("addedToStage", [&](pv::Event&) { ++added; });
    // A weak pointer does not keep the tile alive. Layout makes new folder tiles but reuses item
    // tiles, so this pointer must expire once pending work has run, while "a" sees no stage
    // events.
    std::weak_ptr<ScrollGridItem> oldFolder = g->laidTiles()[1];
    for (int i = 0; i < 3; ++i) g->refresh();
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(added, 0);
    loop.processPending();
    EXPECT_TRUE(oldFolder.expired());
    EXPECT_EQ(g->strip().numChildren(), 2);
}

TEST_F(ScrollGridTest, LayoutKeepsThePageClampedAndClearReturnsToPageOne) {
    auto g = projectsGrid(30);
    g->setCurrentPage(4);
    loop.advance(1100);
    g->refresh();
    EXPECT_EQ(g->currentPage(), 4);
    EXPECT_DOUBLE_EQ(g->strip().x(), -3 * 1024);
    pageEvents.clear();
    g->filterDisplayObjectProperty("none", "X"); // nothing exposes it: all stay
    EXPECT_TRUE(pageEvents.empty());
    for (int i = 0; i < 15; ++i) g->getItem(i)->folderName = "f";
    g->refresh(); // 15 items + 1 folder tile: 2 pages
    EXPECT_EQ(g->totalPages(), 2);
    // Page 4 no longer exists, so the layout moves to the last page and sends one event. The
    // filter layout before it kept its page and sent none.
    EXPECT_EQ(g->currentPage(), 2);
    EXPECT_EQ(pageEvents, (std::vector<int>{2}));
    // A layout sets the strip in place without a slide, so this holds with no loop time in
    // between.
    EXPECT_DOUBLE_EQ(g->strip().x(), -1024);

    std::weak_ptr<ScrollGridItem> first = g->getItem(0);
    g->clear();
    EXPECT_EQ(g->currentPage(), 1);
    EXPECT_EQ(g->totalPages(), 1);
    EXPECT_EQ(g->itemCount(), 0);
    EXPECT_TRUE(g->laidTiles().empty());
    EXPECT_DOUBLE_EQ(g->strip().x(), 0);
    loop.processPending();
    EXPECT_TRUE(first.expired());
}

TEST_F(ScrollGridTest, TenThousandFoldersLayOneTileEach) {
    auto g = grid();
    g->setWidth(1000);
    g->setHeight(600);
    // The remainder gives each folder two items, so 10000 items make 5000 tiles.
    for (int i = 0; i < 10000; ++i) g->addItem(item(50, 50, "folder " + std::to_string(i % 5000)));
    g->refresh();
    EXPECT_EQ(g->laidTiles().size(), 5000u);
    const int perPage = g->itemsAcross() * g->itemsDown();
    // Adding perPage - 1 before the integer division rounds up, so a partly filled last page
    // counts.
    EXPECT_EQ(g->totalPages(), (5000 + perPage - 1) / perPage);
}

class Owner : public pv::Sprite, public GridItemOwner {
public:
    int removed = 0;
    void itemRemoved() override { ++removed; }
};

TEST_F(ScrollGridTest, KillReachesTheDisplayObjectOnce) {
    auto g = grid();
    auto owner = std::make_shared<Owner>();
    g->addItem(std::make_shared<ScrollGridItem>(owner));
    g->refresh();
    // killItems notifies the display object and empties the strip but keeps the item in the list.
    // The later clear must not notify it a second time.
    g->killItems();
    EXPECT_EQ(owner->removed, 1);
    EXPECT_EQ(g->itemCount(), 1);
    EXPECT_EQ(g->strip().numChildren(), 0);
    g->clear();
    EXPECT_EQ(owner->removed, 1);
}

// With 60 pages at width 1024 the row is two entries for the first and previous page, 47 dots,
// then the next and last page. On page 50 it begins 1, 49, 1, 2: the dots still run from 1 to 47,
// so none marks the current page. A width of 0 adds no arrows and gives 60 dots.
TEST(GridPagesTest, RowOfDotsAndArrows) {
    struct Case {
        double width;
        int current, total;
        std::vector<int> expectedHead; // first entries of the row
        size_t expectedSize;
    } cases[] = {
        {1024, 1, 1, {}, 0},
        {1024, 1, 2, {0, 2}, 2},
        {1024, 3, 5, {1, 2, 0, 4, 5}, 5},
        {1024, 1, 60, {1, 1, 0, 2, 3}, 2 + 47 + 2},
        {1024, 50, 60, {1, 49, 1, 2}, 2 + 47 + 2},
        {0, 2, 60, {1, 0, 3}, 60},
    };
    for (const auto& c : cases) {
        GridPages p(c.current, c.total);
        p.setWidth(c.width);
        p.setCurrentPage(c.current);
        auto row = p.rowPages();
        ASSERT_EQ(row.size(), c.expectedSize) << c.width << " " << c.total;
        for (size_t i = 0; i < c.expectedHead.size(); ++i) EXPECT_EQ(row[i], c.expectedHead[i]) << i;
        if (c.total == 60 && c.width > 0) {
            EXPECT_EQ(row[row.size() - 2], std::min(60, c.current + 1));
            EXPECT_EQ(row.back(), 60);
            // Index 2 + 46 is the last of the 47 dots, after the two leading arrows. It holds page
            // 47, or 0 if that page is current.
            EXPECT_EQ(row[2 + 46], 47 == c.current ? 0 : 47);
        }
        // The height is the same constant even when a single page leaves the row empty.
        EXPECT_DOUBLE_EQ(p.height(), GridPages::GRID_PAGES_HEIGHT);
    }
}

TEST_F(ScrollGridTest, DotsPageOnPointerDown) {
    auto g = projectsGrid(30);
    GridPages& dots = *g->pages();
    ASSERT_EQ(dots.rowPages(), (std::vector<int>{0, 2, 3, 4}));
    // circles() leaves out the current page: the row is 0, 2, 3, 4 but the circles lead to 2, 3
    // and 4, so index 2 means page 4.
    pv::Point p = centreOf(*dots.circles()[2]);
    host.input().pointerMove(p.x, p.y);
    host.input().pointerDown(p.x, p.y);
    EXPECT_EQ(g->currentPage(), 4);
    // The page turns on the press, so the row has already changed when the release arrives.
    EXPECT_EQ(dots.rowPages(), (std::vector<int>{1, 2, 3, 0}));
    host.input().pointerUp(p.x, p.y);
    loop.processPending();
}

TEST_F(ScrollGridTest, FolderCaptionIsUpperCaseAndWrapsCentred) {
    ScrollGridFolder f("summer trips", 266, 150, 18);
    EXPECT_EQ(f.captionText().text(), "SUMMER TRIPS");
    ScrollGridFolder longName("a very long folder name that cannot fit on one line", 100, 150);
    auto& t = longName.captionText();
    EXPECT_GT(t.numLines(), 1);
    EXPECT_NEAR(t.y(), 75 - t.height() / 2, 1e-9);
    f.setWidth(292);
    // After setWidth a folder tile still reports its original 266 from width(); the new size shows
    // in scaleX.
    EXPECT_DOUBLE_EQ(f.width(), 266);
    EXPECT_NEAR(f.scaleX(), 292.0 / 266, 1e-12);
}

} // namespace

// Stands after the unnamed namespace but can still use its fixture and helpers, as those names
// remain visible in the rest of the same file.
TEST_F(ScrollGridTest, AClickRightAfterAGridFirstLaysOutSelects) {
    int selected = 0;
    auto g = grid(true, [&](ScrollGridItem&) { ++selected; });
    g->setWidth(600);
    g->setHeight(400);
    for (int i = 0; i < 12; ++i) g->addItem(item(80, 80));
    loop.advance(ScrollGrid::ADD_LAYOUT_DELAY_MS);
    ASSERT_EQ(g->laidTiles().size(), 12u);
    // The first layout must not switch on the swipe guard, or the press that follows would select
    // nothing.
    EXPECT_FALSE(g->scrolling());
    press(*g->getItem(3));
    EXPECT_EQ(selected, 1);
    // A page set by a screen or the wheel is no swipe: clicks still select.
    g->setCurrentPage(1);
    press(*g->getItem(3));
    EXPECT_EQ(selected, 2);
}

TEST_F(ScrollGridTest, ResortingThousandsOfTilesKeepsThemOnStageInTheNewOrder) {
    auto g = grid(false);
    g->setWidth(1024);
    g->setHeight(718);
    const int n = 3000;
    int stageEvents = 0;
    for (int i = 0; i < n; ++i) {
        // 7919 shares no factor with 3000, so the remainders give each rank once. The largest
        // product, about 23.7 million, fits in an int.
        auto it = valued(std::to_string(i), "", "rank", NamedValue::ofNumber(double((i * 7919) % n)));
        conns += it->on<pv::Event>(pv::Event::REMOVED_FROM_STAGE, [&](pv::Event&) { ++stageEvents; });
        conns += it->on<pv::Event>(pv::Event::ADDED_TO_STAGE, [&](pv::Event&) { ++stageEvents; });
        g->addItem(it);
    }
    g->refresh();
    // The first layout puts the tiles on the stage and raises events, so counting restarts here to
    // cover just the re-sorts.
    stageEvents = 0;
    for (bool ascending : {true, false, true}) {
        g->sortByDisplayObjectProperty("rank", ascending);
        loop.advance(ScrollGrid::ADD_LAYOUT_DELAY_MS);
        const auto& laid = g->laidTiles();
        ASSERT_EQ(int(laid.size()), n);
        ASSERT_EQ(g->strip().numChildren(), n);
        // The strip's child order has to follow the laid order as well as the positions, and this
        // must happen without taking tiles off the stage.
        for (int i = 0; i < n; ++i) ASSERT_EQ(g->strip().getChildAt(i), laid[size_t(i)]) << i;
        // Ranks are a permutation of 0..n-1, laid in value order.
        for (int at : {0, 1, n / 2, n - 1}) {
            // In descending order position 0 holds rank 2999. The caption is the index i, so the
            // check works the rank out again from it.
            const int want = ascending ? at : n - 1 - at;
            EXPECT_EQ((std::stoi(laid[size_t(at)]->caption) * 7919) % n, want) << at;
        }
    }
    EXPECT_EQ(stageEvents, 0);
}
