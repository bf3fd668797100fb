#include "UiFixture.h"

#include "app/screens/edit/elementDisplay/CreateItemElement.h"
#include "app/screens/edit/elementDisplay/DragDisplayList.h"
#include "app/ui/controls/BookButton.h"
#include "platform/display/Sprite.h"

#include <vector>

namespace {

// A list of 992 x 114 at (16, 600) with a stand-in popup (item 0) and
// plain tiles, driven by injected pointer input on a manual clock.
class ListTest : public UiTest {
protected:
    ListTest() {
        list = std::make_shared<DragDisplayList>(992, 114);
        list->setX(16);
        list->setY(600);
        stage().addChild(list);
        popup = std::make_shared<BookClip>();
        popup->graphics().beginFill(0xCDD5D8, 1);
        popup->graphics().drawRect(0, 0, 221, 114);
        popup->graphics().endFill();
        popup->setVisible(false);
        list->addElement(std::make_shared<EachDragElement>(popup, true), false);
        events.push_back(list->addEventListener(DragDisplayList::DRAG_ON, [this](pv::Event&) {
            log.push_back("drag_on");
            // What the strip does: the selected tile is dragged.
            list->selectedItem = selected;
            popup->setVisible(false);
            list->addDragger();
        }));
        for (const char* type : {DragDisplayList::CANVAS_UPDATE, DragDisplayList::DO_RESET})
            events.push_back(list->addEventListener(type, [this, type](pv::Event&) { log.push_back(type); }));
        list->setClickFunction([this] { tapped.push_back(list->selectedItem); });
    }
    void fill(int n) {
        for (int i = 0; i < n; ++i) {
            auto tile = std::make_shared<CreateItemElement>(nullptr);
            tiles.push_back(tile.get());
            list->addElement(std::make_shared<EachDragElement>(tile, false), true);
        }
    }
    // Stage point of a place in the content holder.
    pv::Point at(double contentX, double y = 57) { return {16 + list->scrollPosition() + contentX, 600 + y}; }
    void down(pv::Point p) {
        host.input().pointerMove(p.x, p.y);
        host.input().pointerDown(p.x, p.y);
    }
    void move(pv::Point p) { host.input().pointerMove(p.x, p.y); }
    void up(pv::Point p) {
        host.input().pointerMove(p.x, p.y);
        host.input().pointerUp(p.x, p.y);
    }
    // Selects tile k as the strip would: the popup shows in its place.
    void select(int k) {
        selected = tiles[k];
        popup->setX(tiles[k]->x());
        popup->setVisible(true);
        tiles[k]->setMouseEnabled(false);
        tiles[k]->setMouseChildren(false);
        tiles[k]->setAlpha(0);
    }
    std::vector<int> order() {
        std::vector<int> out;
        for (auto& r : list->elementData.theData)
            for (int k = 0; k < int(tiles.size()); ++k)
                if (r->displayObject.get() == tiles[k]) out.push_back(k);
        return out;
    }
    std::vector<double> holderPath(double ms) {
        std::vector<double> xs;
        for (double t = 0; t < ms; t += 20) {
            loop.advance(20);
            xs.push_back(list->scrollPosition());
        }
        return xs;
    }

    std::shared_ptr<DragDisplayList> list;
    std::shared_ptr<BookClip> popup;
    std::vector<CreateItemElement*> tiles;
    CreateItemElement* selected = nullptr;
    std::vector<std::string> log;
    std::vector<pv::DisplayObject*> tapped;
    std::vector<pv::Connection> events;
};

} // namespace

TEST_F(ListTest, TilesStandEdgeToEdgeAfterThePopupWhichHasNoRecord) {
    fill(4);
    EXPECT_EQ(list->itemCount(), 5);
    EXPECT_EQ(list->elementData.size(), 4);
    EXPECT_EQ(list->getItemAt(0), popup.get());
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(list->getItemAt(k + 1), tiles[k]);
        EXPECT_EQ(tiles[k]->x(), 110 * k);
        EXPECT_EQ(list->elementData.theData[k]->startPoint().x, 110 * k);
    }
    // A new item goes right after the current one; all tiles are laid out again.
    list->selectedItem = tiles[1];
    auto extra = std::make_shared<CreateItemElement>(nullptr);
    list->addElement(std::make_shared<EachDragElement>(extra, false), true);
    EXPECT_EQ(list->getItemAt(3), extra.get());
    EXPECT_EQ(list->elementData.indexOfDO(extra.get()), 2);
    EXPECT_EQ(extra->x(), 220);
    EXPECT_EQ(tiles[2]->x(), 330);
    EXPECT_EQ(list->selectedItem, extra.get());
    list->removeItem(tiles[0]);
    EXPECT_EQ(tiles[1]->x(), 0);
    EXPECT_EQ(extra->x(), 110);
    EXPECT_EQ(list->getItemAt(99), nullptr);
    EXPECT_TRUE(logHas("getItemAt: 99 : "));
}

TEST_F(ListTest, StepsMoveByAHundredAndBouncePastEitherEnd) {
    struct Case {
        int tiles;
        double from;
        int direction; // +1 towards the start
        double peak, rest;
    } cases[] = {
        {3, 0, +1, 100, 0},       // narrower than the list: minimum 0
        {3, 0, -1, -100, 0},
        {20, -100, +1, 100, 0},   // lands exactly on 0: still bounces
        {20, -50, +1, 100, 0},
        {20, -1208, -1, -1308, -1208}, // 2200 wide, minimum 992 - 2200
        {20, -1150, -1, -1308, -1208},
    };
    for (const auto& c : cases) {
        list->clear();
        list->addElement(std::make_shared<EachDragElement>(popup, true), false);
        tiles.clear();
        fill(c.tiles);
        list->setScrollPosition(c.from);
        ASSERT_EQ(list->scrollPosition(), c.from);
        c.direction > 0 ? list->stepTowardsStart() : list->stepTowardsEnd();
        auto xs = holderPath(500);
        double peak = c.direction > 0 ? *std::max_element(xs.begin(), xs.end()) : *std::min_element(xs.begin(), xs.end());
        EXPECT_NEAR(peak, c.peak, 0.001) << c.tiles << " from " << c.from;
        EXPECT_EQ(xs.back(), c.rest) << c.tiles << " from " << c.from;
    }
    // Inside the range: one plain move of 100 in 0.2 s.
    list->setScrollPosition(-500);
    list->stepTowardsEnd();
    loop.advance(100);
    EXPECT_LT(list->scrollPosition(), -500);
    loop.advance(150);
    EXPECT_EQ(list->scrollPosition(), -600);
    // The wheel steps too: a positive delta towards the start.
    host.input().wheel(500, 650, 3);
    loop.advance(300);
    EXPECT_EQ(list->scrollPosition(), -500);
}

TEST_F(ListTest, ATapWithinFivePixelsSelectsAndMoreScrolls) {
    fill(20);
    struct Case {
        double dx;
        bool tap;
    } cases[] = {{0, true}, {5, true}, {-5, true}, {5.5, false}, {40, false}};
    for (const auto& c : cases) {
        tapped.clear();
        list->setScrollPosition(-300);
        pv::Point p = at(tiles[5]->x() + 50);
        down(p);
        move({p.x + c.dx, p.y});
        up({p.x + c.dx, p.y});
        EXPECT_EQ(tapped.size(), c.tap ? 1u : 0u) << c.dx;
        if (c.tap) {
            EXPECT_EQ(tapped[0], tiles[5]);
        } else {
            EXPECT_EQ(list->scrollPosition(), -300 + c.dx) << c.dx;
        }
        loop.advance(300);
    }
    EXPECT_FALSE(DrawGlobals::mouseButtonDown);
}

TEST_F(ListTest, AScrollDragCanPullPastTheEndAndReturns) {
    fill(20);
    const double minimum = list->minimumScroll();
    ASSERT_EQ(minimum, 992 - 2200);
    list->setScrollPosition(minimum);
    pv::Point p{990, 657};
    down(p);
    move({p.x - 10, p.y});
    move({20, p.y});
    EXPECT_EQ(list->scrollPosition(), minimum - 970);
    up({20, p.y});
    loop.advance(100);
    EXPECT_LT(list->scrollPosition(), minimum);
    loop.advance(120);
    EXPECT_EQ(list->scrollPosition(), minimum);
    // Past the start the holder is held at 0.
    list->setScrollPosition(-10);
    p = {30, 657};
    down(p);
    move({p.x + 300, p.y});
    EXPECT_EQ(list->scrollPosition(), 0);
    up({p.x + 300, p.y});
    EXPECT_FALSE(list->scrollDragging());
}

TEST_F(ListTest, TheHoldArmsOnlyOnThePopupOrSurfaceAndDragsOnlyWithASelection) {
    fill(6);
    // No selection: the hold on the surface does nothing.
    pv::Point empty = at(900);
    down(empty);
    EXPECT_TRUE(list->holdArmed());
    loop.advance(200);
    EXPECT_TRUE(log.empty());
    up(empty);
    // A tile press prepares a scroll and never arms the hold.
    down(at(tiles[2]->x() + 50));
    EXPECT_FALSE(list->holdArmed());
    up(at(tiles[2]->x() + 50));
    loop.advance(300);

    select(2);
    pv::Point onPopup = at(popup->x() + 60);
    // Released within 180 ms: neither a drag nor a tap.
    tapped.clear();
    down(onPopup);
    loop.advance(170);
    up(onPopup);
    loop.advance(100);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(tapped.empty());
    // A press on a button in the popup never arms the hold.
    auto button = std::make_shared<BookButton>(IconTick, true, PressFunction{}, true);
    button->setX(140);
    popup->addChild(button);
    down(at(popup->x() + 150, 15));
    EXPECT_FALSE(list->holdArmed());
    up(at(popup->x() + 150, 15));
    // Held 180 ms: the drag begins with a tilted copy above the tiles.
    down(onPopup);
    loop.advance(179);
    EXPECT_TRUE(log.empty());
    loop.advance(1);
    ASSERT_EQ(log, std::vector<std::string>{"drag_on"});
    EXPECT_TRUE(list->itemDragging());
    ASSERT_TRUE(list->draggedCopy());
    EXPECT_EQ(list->dragIndex, 3);
    loop.advance(250);
    EXPECT_NEAR(list->draggedCopy()->rotation(), -5, 1e-9);
    EXPECT_EQ(list->getChildIndex(list->draggedCopy()), list->numChildren() - 1);
}

TEST_F(ListTest, DropSidesFollowTheQuarterRule) {
    // Tile 2 dragged (list index 3) over a neighbour at ratio r.
    struct Case {
        int over;
        double r;
        std::vector<int> order;
    } cases[] = {
        {3, 0.20, {0, 1, 2, 3, 4, 5}}, // after the dragged one, r <= 0.25: before tile 3 = stays
        {3, 0.30, {0, 1, 3, 2, 4, 5}}, // after: goes after tile 3
        {4, 0.30, {0, 1, 3, 4, 2, 5}},
        {4, 0.25, {0, 1, 3, 2, 4, 5}}, // before tile 4
        {1, 0.70, {0, 2, 1, 3, 4, 5}}, // before the dragged one, r < 0.75: before tile 1
        {1, 0.80, {0, 1, 2, 3, 4, 5}}, // after tile 1 = stays
        {0, 0.10, {2, 0, 1, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        list->clear();
        list->addElement(std::make_shared<EachDragElement>(popup, true), false);
        tiles.clear();
        log.clear();
        fill(6);
        select(2);
        down(at(popup->x() + 60));
        loop.advance(200);
        ASSERT_TRUE(list->itemDragging());
        const pv::Point p = at(tiles[c.over]->x() + 110 * c.r);
        move(p);
        loop.advance(150);
        up(p);
        EXPECT_EQ(order(), c.order) << "over " << c.over << " r " << c.r;
        EXPECT_EQ(log.back(), DragDisplayList::CANVAS_UPDATE);
        EXPECT_FALSE(list->itemDragging());
        EXPECT_EQ(list->draggedCopy(), nullptr);
        // Every tile rests where the new order puts it.
        for (int k = 0; k < 6; ++k) EXPECT_EQ(list->elementData.theData[k]->startPoint().x, 110 * k);
    }
}

TEST_F(ListTest, EdgeZonesMoveTheTileToAnEndAndScroll) {
    fill(20);
    struct Case {
        double stageX;
        int index;
        bool towardsEnd;
    } cases[] = {{16 + 960, 20, true}, {16 + 20, 1, false}};
    for (const auto& c : cases) {
        list->clear();
        list->addElement(std::make_shared<EachDragElement>(popup, true), false);
        tiles.clear();
        fill(20);
        list->setScrollPosition(-500);
        select(8);
        down(at(popup->x() + 60));
        loop.advance(200);
        ASSERT_TRUE(list->itemDragging());
        move({c.stageX, 657});
        loop.advance(400);
        EXPECT_TRUE(list->repeating());
        EXPECT_EQ(list->dragIndex, c.index);
        if (c.towardsEnd)
            EXPECT_LT(list->scrollPosition(), -500);
        else
            EXPECT_GT(list->scrollPosition(), -500);
        up({c.stageX, 657});
        EXPECT_FALSE(list->repeating());
        EXPECT_EQ(c.towardsEnd ? order().back() : order().front(), 8);
    }
    // Between the zones the repeat stops.
    loop.advance(500);
    list->setScrollPosition(0);
    select(8);
    down(at(popup->x() + 60));
    loop.advance(200);
    ASSERT_TRUE(list->itemDragging());
    move({16 + 960, 657});
    loop.runFrames(2);
    EXPECT_TRUE(list->repeating());
    move({16 + 500, 657});
    loop.runFrames(2);
    EXPECT_FALSE(list->repeating());
}

TEST_F(ListTest, LeavingTheListDuringADragPutsTheTileBack) {
    fill(6);
    select(2);
    down(at(popup->x() + 60));
    loop.advance(200);
    move(at(tiles[4]->x() + 80));
    loop.advance(150);
    EXPECT_EQ(list->dragIndex, 5);
    move({500, 100}); // off the list
    EXPECT_FALSE(list->itemDragging());
    EXPECT_EQ(log, (std::vector<std::string>{"drag_on", "do_reset", "canvas_update"}));
    EXPECT_EQ(list->dragIndex, 3);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(list->getItemAt(3), tiles[2]);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(list->elementData.theData[k]->startPoint().x, 110 * k);
    up({500, 100});
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(ListTest, ArrowsRepeatUntilTheReleaseWherevereItHappens) {
    fill(30);
    list->setScrollPosition(-1000);
    const pv::Point arrow{16 + 992 + 8, 657};
    down(arrow);
    EXPECT_TRUE(list->repeating());
    EXPECT_TRUE(DrawGlobals::mouseButtonDown);
    loop.advance(100);
    const double moved = list->scrollPosition();
    EXPECT_LT(moved, -1000);
    move({700, 300}); // slid off the arrow and the list
    loop.advance(100);
    EXPECT_TRUE(list->repeating());
    host.input().pointerUp(700, 300);
    EXPECT_FALSE(list->repeating());
    EXPECT_FALSE(DrawGlobals::mouseButtonDown);
    loop.advance(400);
    const double after = list->scrollPosition();
    loop.advance(400);
    EXPECT_EQ(list->scrollPosition(), after);
    // The start arrow steps the other way and never arms the hold.
    down({16 - 8, 657});
    EXPECT_FALSE(list->holdArmed());
    loop.advance(100);
    up({16 - 8, 657});
    loop.advance(400);
    EXPECT_GT(list->scrollPosition(), after);
    EXPECT_EQ(list->startArrow().x(), -16);
    EXPECT_EQ(list->endArrow().x(), 992);
}

TEST_F(ListTest, OnlyTilesNearTheVisiblePartAreShown) {
    fill(40);
    auto shown = [&] {
        std::vector<int> out;
        for (int k = 0; k < 40; ++k)
            if (tiles[k]->visible()) out.push_back(k);
        return out;
    };
    // 992 wide plus 250 either side: tiles 0..11 reach into it.
    EXPECT_EQ(shown().front(), 0);
    EXPECT_EQ(shown().back(), 11);
    list->setScrollPosition(-2200);
    EXPECT_EQ(shown().front(), 17);
    EXPECT_EQ(shown().back(), 31);
    // A step scrolls on frames; the tiles follow it.
    list->stepTowardsStart();
    loop.advance(300);
    EXPECT_EQ(list->scrollPosition(), -2100);
    EXPECT_EQ(shown().front(), 16);
    // A tap on a tile that scrolled into view reaches it.
    tapped.clear();
    const pv::Point p = at(tiles[20]->x() + 55);
    down(p);
    up(p);
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_EQ(tapped[0], tiles[20]);
}
