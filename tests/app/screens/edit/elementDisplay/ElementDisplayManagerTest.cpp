#include "StripHarness.h"

#include "platform/display/Bitmap.h"

#include <functional>
#include <vector>

namespace {
using Strip = StripHarness;
} // namespace

TEST_F(Strip, TileKStandsForElementKAndShowsItsOwnThumbnail) {
    auto elements = project(3);
    ASSERT_TRUE(strip->initialised());
    EXPECT_EQ(list().itemCount(), 4);
    EXPECT_EQ(list().getItemAt(0), &popup());
    EXPECT_FALSE(popup().visible());
    EXPECT_EQ(stripOrder(), canvasOrder());
    for (int k = 0; k < 3; ++k) {
        CreateItemElement* tile = strip->tileAt(k);
        EXPECT_EQ(tile->x(), 110 * k);
        ASSERT_TRUE(tile->picture());
        // A view of the element's bitmap, not a copy.
        EXPECT_EQ(tile->picture()->bitmapData(), elements[k]->snapshot);
        EXPECT_FALSE(tile->selected());
        EXPECT_FALSE(tile->highlight().visible());
    }
    EXPECT_EQ(list().width(), 1024 - 32);
    EXPECT_EQ(list().x(), 16);
    strip->setHeight(300);
    EXPECT_EQ(strip->height(), 114);
}

TEST_F(Strip, ATapSelectsTheElementAndThePopupTakesItsPlace) {
    auto e = project(4);
    tap(tilePoint(1));
    settle();
    EXPECT_EQ(canvas->currentEdit, e[1]);
    auto& selection = MultipleSelectionController::instance();
    ASSERT_EQ(selection.totalElements(), 1);
    EXPECT_EQ(selection.selectedElements[0], e[1]);
    EXPECT_TRUE(popup().visible());
    EXPECT_EQ(popup().record(), e[1]->properties);
    EXPECT_EQ(popup().startMs(), 4500);
    EXPECT_EQ(popup().x(), 110);
    EXPECT_EQ(strip->tileAt(1)->alpha(), 0);
    EXPECT_FALSE(strip->tileAt(1)->mouseEnabled());
    EXPECT_TRUE(strip->tileAt(1)->selected());
    // Later tiles make room of 221 - 110.
    EXPECT_EQ(strip->tileAt(0)->x(), 0);
    EXPECT_EQ(strip->tileAt(2)->x(), 220 + 111);
    EXPECT_EQ(strip->tileAt(3)->x(), 330 + 111);

    // Another tile: the old room closes, the new one opens after it.
    tap(at(strip->tileAt(3)->x() + 55));
    settle();
    EXPECT_EQ(canvas->currentEdit, e[3]);
    EXPECT_EQ(popup().record(), e[3]->properties);
    EXPECT_EQ(popup().startMs(), 3 * 4500);
    EXPECT_EQ(strip->tileAt(1)->x(), 110);
    EXPECT_EQ(strip->tileAt(1)->alpha(), 1);
    EXPECT_FALSE(strip->tileAt(1)->selected());
    EXPECT_EQ(strip->tileAt(2)->x(), 220);
    EXPECT_EQ(popup().x(), 330);
    EXPECT_FALSE(e[1]->allowEditing());
    EXPECT_TRUE(e[3]->allowEditing());

    // Nothing selected any more: the popup closes, the tiles rest, alpha 1.
    strip->hideProperties();
    EXPECT_FALSE(popup().visible());
    EXPECT_FALSE(popup().listening());
    EXPECT_EQ(strip->tileAt(3)->alpha(), 1);
    EXPECT_EQ(strip->selectedItem(), nullptr);
}

TEST_F(Strip, SelectingATileOutOfViewScrollsItToTheEdge) {
    project(20);
    struct Case {
        double scroll;
        int tile;
        double tileStageX; // where the tile stands once the scroll ends
    } cases[] = {
        {-1000, 3, 16},                // left of the view: to the left edge
        {0, 8, 16 + 992 - 226},        // 880 > 992 - 226: the popup's right edge 5 inside
        {0, 6, 16 + 660},              // 660 fits: no scroll
        {-300, 12, 16 + 992 - 226},
    };
    for (const auto& c : cases) {
        strip->hideProperties();
        MultipleSelectionController::instance().removeAll();
        list().setScrollPosition(c.scroll);
        const pv::Point p = tilePoint(c.tile);
        // Selected through the canvas, as a tap on the canvas would.
        DrawImage* e = canvas->getDrawImageAtIndex(c.tile);
        if (p.x > 16 && p.x < 16 + 992) {
            tap(p);
        } else {
            e->dispatchEvent(pv::Event(pv::Event::CHANGE, true));
        }
        settle();
        EXPECT_EQ(strip->selectedItem(), strip->tileAt(c.tile));
        EXPECT_NEAR(16 + list().scrollPosition() + strip->tileAt(c.tile)->x(), c.tileStageX, 1e-9)
            << c.scroll << " tile " << c.tile;
    }
    // Tile 0 selected left of the view: scrolls back to 0.
    strip->hideProperties();
    MultipleSelectionController::instance().removeAll();
    list().setScrollPosition(-500);
    canvas->getDrawImageAtIndex(0)->dispatchEvent(pv::Event(pv::Event::CHANGE, true));
    settle();
    EXPECT_EQ(list().scrollPosition(), 0);
}

TEST_F(Strip, ADragReordersTheCanvasAndReselectsAtTheNewPlace) {
    auto e = project(5);
    tap(tilePoint(0));
    settle();
    ASSERT_EQ(strip->selectedItem(), strip->tileAt(0));
    const pv::Point onPopup = at(popup().x() + 60, 30);
    down(onPopup);
    loop.advance(180);
    ASSERT_TRUE(list().itemDragging());
    EXPECT_FALSE(popup().visible());
    EXPECT_NEAR(strip->tileOf(e[0])->alpha(), 0.2, 1e-9);
    loop.advance(300); // the room closes
    const pv::Point over = at(strip->tileAt(3)->x() + 80);
    move(over);
    loop.advance(150);
    up(over);
    EXPECT_EQ(canvasOrder(), (std::vector<DrawImage*>{e[1], e[2], e[3], e[0], e[4]}));
    EXPECT_EQ(stripOrder(), canvasOrder());
    EXPECT_EQ(orderChanges, 1);
    settle();
    // Reselected at its new place with its new start.
    EXPECT_EQ(canvas->currentEdit, e[0]);
    EXPECT_EQ(strip->selectedItem(), strip->tileOf(e[0]));
    EXPECT_TRUE(popup().visible());
    EXPECT_EQ(popup().x(), 330);
    EXPECT_EQ(popup().startMs(), 3 * 4500);
    EXPECT_EQ(canvas->timeTo(e[0]), 3 * 4500);
    EXPECT_EQ(strip->tileAt(4)->x(), 440 + 111);

    // A drop on its own place changes nothing and reselects.
    const pv::Point again = at(popup().x() + 60, 30);
    down(again);
    loop.advance(500);
    ASSERT_TRUE(list().itemDragging());
    up(again);
    settle();
    EXPECT_EQ(canvasOrder(), (std::vector<DrawImage*>{e[1], e[2], e[3], e[0], e[4]}));
    EXPECT_EQ(orderChanges, 1);
    EXPECT_TRUE(popup().visible());
    EXPECT_EQ(canvas->currentEdit, e[0]);
}

TEST_F(Strip, LeavingTheStripDuringADragKeepsTheCanvasOrder) {
    auto e = project(5);
    tap(tilePoint(1));
    settle();
    down(at(popup().x() + 60, 30));
    loop.advance(500);
    ASSERT_TRUE(list().itemDragging());
    move(at(strip->tileAt(4)->x() + 80));
    loop.advance(150);
    move({500, 200});
    settle();
    EXPECT_FALSE(list().itemDragging());
    EXPECT_EQ(canvasOrder(), (std::vector<DrawImage*>{e[0], e[1], e[2], e[3], e[4]}));
    EXPECT_EQ(stripOrder(), canvasOrder());
    EXPECT_EQ(orderChanges, 0);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(strip->tileAt(k)->x(), 110 * k + (k > 1 ? 111 : 0)) << k;
    EXPECT_EQ(popup().x(), 110);
    host.input().pointerUp(500, 200);
}

TEST_F(Strip, TheSelectionMarksEachTilesOwnElement) {
    auto e = project(3);
    tap(tilePoint(0));
    settle();
    // The canvas order moves under the strip (as between a drop and the
    // canvas following): the marks still follow each tile's element.
    canvas->elementContainer->setChildIndex(e[0], 2);
    strip->updateSelection();
    EXPECT_TRUE(strip->tileOf(e[0])->selected());
    EXPECT_TRUE(e[0]->allowEditing());
    EXPECT_TRUE(e[0]->multipleEdit);
    EXPECT_FALSE(strip->tileOf(e[2])->selected());
    EXPECT_FALSE(e[2]->allowEditing());
    strip->clearSelection();
    EXPECT_EQ(MultipleSelectionController::instance().totalElements(), 0);
    EXPECT_FALSE(e[0]->allowEditing());
    EXPECT_FALSE(strip->tileOf(e[0])->selected());
}

TEST_F(Strip, RemovingKeepsTheScrollWithinTheShorterList) {
    auto e = project(12);
    list().setScrollPosition(list().minimumScroll());
    const double before = list().scrollPosition();
    ASSERT_EQ(before, 992 - 12 * 110.0);
    e[11]->dispatchEvent(pv::Event(pv::Event::CHANGE, true));
    settle();
    ASSERT_TRUE(popup().visible());
    canvas->deleteElement(e[11]);
    strip->remove(e[11], true);
    EXPECT_FALSE(popup().visible());
    EXPECT_EQ(strip->tileCount(), 11);
    EXPECT_EQ(list().scrollPosition(), std::max(before, 992 - 11 * 110.0));
    EXPECT_EQ(strip->tileOf(e[11]), nullptr);
    // An element without a tile: only the popup closes.
    strip->remove(nullptr, true);
    strip->updateDI(nullptr);
    strip->showProperties(nullptr, nullptr, 0);
    EXPECT_EQ(strip->tileCount(), 11);
}

TEST_F(Strip, AddingToAStripNeverFilledPutsThePopupFirst) {
    // A load that failed leaves the strip cleared and not initialised.
    strip->clear();
    EXPECT_FALSE(strip->initialised());
    int added = 0;
    auto l = strip->addEventListener(ElementDisplayManager::ITEM_ADDED, [&](pv::Event&) { ++added; });
    DrawImage* a = add(record(2000));
    strip->add(a);
    EXPECT_TRUE(strip->initialised());
    EXPECT_EQ(added, 1);
    EXPECT_EQ(list().getItemAt(0), &popup());
    EXPECT_EQ(list().getItemAt(1), strip->tileOf(a));
    // A second element inserted before the first: its tile goes to its place.
    auto b = canvas->addElement(record(2000), true, -1);
    canvas->elementContainer->setChildIndex(b.get(), 0);
    strip->add(b.get());
    EXPECT_EQ(stripOrder(), canvasOrder());
    EXPECT_EQ(strip->tileOf(b.get())->x(), 0);
    EXPECT_EQ(strip->tileOf(a)->x(), 110);
    for (int i = 0; i < 200 && !b->prepared(); ++i) loop.runFrames(1);
    b->dispatchEvent(pv::Event(pv::Event::CHANGE, true));
    settle();
    EXPECT_TRUE(popup().visible());
    EXPECT_EQ(popup().x(), 0);
}

TEST_F(Strip, ClosingThePopupRedrawsTheThumbnailInPlace) {
    auto e = project(2);
    auto bitmap = e[0]->snapshot;
    tap(tilePoint(0));
    settle();
    e[0]->properties->colourEffect = 1;
    strip->hideProperties();
    EXPECT_EQ(e[0]->snapshot, bitmap);
    EXPECT_EQ(strip->tileAt(0)->picture()->bitmapData(), bitmap);
}

// The popup is shown twice in one instant on every tap (the tap and the
// canvas's selection both show it): the room must open exactly as for one
// showing, and a room closed and opened again, or shown again later, must
// still move.
TEST_F(Strip, ShowingTheSameRoomAgainMovesTheTilesAsOnce) {
    // Same: the path of one showing; restarted: a new 200 ms move from
    // where the tile was; lands: the room opens in the end.
    enum class Path { same, restarted, lands };
    struct Case {
        const char* name;
        std::function<void(ElementDisplayManager&, DrawImage*)> again;
        Path path;
    };
    auto show = [](ElementDisplayManager& s, DrawImage* e) { s.showProperties(e, e->properties, 0); };
    const Case cases[] = {
        {"once", [](ElementDisplayManager&, DrawImage*) {}, Path::same},
        {"twice in one instant", show, Path::same},
        {"closed and opened in one instant", [&](ElementDisplayManager& s, DrawImage* e) {
             s.hideProperties();
             show(s, e);
         }, Path::lands},
        {"again 50 ms later", [&](ElementDisplayManager& s, DrawImage* e) {
             loop.advance(50);
             show(s, e);
         }, Path::restarted},
    };
    std::vector<double> once;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds its own four elements after the earlier ones.
        auto e = project(4);
        settle();
        CreateItemElement* next = strip->tileOf(e[2]);
        const double rest = next->x();
        show(*strip, e[1]);
        c.again(*strip, e[1]);
        std::vector<double> path;
        for (int step = 0; step < 5; ++step) {
            loop.advance(50);
            path.push_back(next->x() - rest);
        }
        settle();
        EXPECT_EQ(next->x(), rest + 111);
        EXPECT_EQ(strip->tileOf(e[3])->x(), rest + 110 + 111);
        if (once.empty()) {
            once = path;
            EXPECT_GT(path[0], 0);
            EXPECT_LT(path[0], 111);
            EXPECT_EQ(path[4], 111);
        } else if (c.path == Path::same) {
            for (std::size_t k = 0; k < path.size(); ++k) EXPECT_NEAR(path[k], once[k], 1e-9);
        } else if (c.path == Path::restarted) {
            // Started over from where it was: 150 ms into its 200 ms.
            EXPECT_LT(path[2], 111 - 5);
            EXPECT_EQ(path[4], 111);
        }
    }
}
