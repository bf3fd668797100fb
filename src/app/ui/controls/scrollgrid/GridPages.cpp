/*
 * Rebuilds a centred row of dots whenever the page, the page total or the width changes. A press
 * does not move the selection here: it dispatches a GridPageChangeEvent with the wanted page, and
 * the owner answers by calling setCurrentPage(), which redraws without an event. That answer can
 * arrive while the pressed dot is still handling its press, so redraw() hands the old dots and
 * their listeners to the event loop before it builds new ones.
 */
#include "app/ui/controls/scrollgrid/GridPages.h"

#include "app/ui/controls/BookClip.h"
#include "app/ui/controls/scrollgrid/GridPageChangeEvent.h"
#include "app/ui/controls/scrollgrid/GridPageCircle.h"
#include "platform/core/EventLoop.h"
#include "platform/shell/MouseEvent.h"

#include <algorithm>
#include <cmath>

GridPages::GridPages(int currentPage, int totalPages) : current_(currentPage), total_(totalPages) {
    row_ = std::make_shared<pv::Sprite>();
    addChild(row_);
    redraw();
}

void GridPages::setCurrentPage(int p) {
    current_ = p;
    redraw();
}

void GridPages::setTotalPages(int t) {
    total_ = t;
    redraw();
}

void GridPages::setWidth(double w) {
    if (!acceptableSize(w, "width")) return;
    if (w == wid) return;
    wid = w;
    redraw();
}

std::vector<int> GridPages::rowPages() const {
    std::vector<int> out;
    for (const auto& item : rowItems_) {
        auto* c = dynamic_cast<const GridPageCircle*>(item.get());
        out.push_back(c ? c->pageNumber : 0);
    }
    return out;
}

void GridPages::redraw() {
    // A dot may be redrawn away from inside its own press: the old row lives to the next turn.
    if (auto* loop = pv::EventLoop::currentOrNull())
        loop->post([old = std::make_shared<decltype(rowItems_)>(std::move(rowItems_)),
                    conns = std::make_shared<pv::Connections>(std::move(presses_))] {});
    presses_ = {};
    circles_.clear();
    rowItems_.clear();
    row_->removeChildren();
    // A single page needs no dots, so the row stays empty.
    if (total_ <= 1) return;
    const double W = width();
    const bool crowded = W > 0 && GRID_PAGES_CIRCLE_WIDTH * total_ > W;
    // Four cells are kept back for the arrows. A width of 200 with 15 pages has room for 10 cells,
    // which gives 6 dots and 4 arrows; a very narrow row gets no dots at all.
    const int numbered = crowded ? std::max(0, int(std::floor(W / GRID_PAGES_CIRCLE_WIDTH)) - 4) : total_;

    auto pressable = [this](int page, const IconClass& picture) {
        auto c = std::make_shared<GridPageCircle>(page, picture);
        GridPageCircle* raw = c.get();
        presses_ += c->on<pv::MouseEvent>(pv::MouseEvent::MOUSE_DOWN, [this, raw](pv::MouseEvent&) {
            GridPageChangeEvent e(raw->pageNumber);
            dispatchEvent(e);
        });
        circles_.push_back(c);
        rowItems_.push_back(c);
    };
    if (crowded) {
        pressable(1, AssetScrollPageFirst);
        // Clamped, so on page 1 the previous arrow asks for page 1 again; the next arrow is held
        // to the last page in the same way.
        pressable(std::max(1, current_ - 1), AssetScrollPagePrev);
    }
    for (int p = 1; p <= numbered; ++p) {
        if (p == current_) {
            // The current page's dot gets no listener and is not in circles_, which is why
            // rowPages() reports it as 0.
            auto selected = AssetScrollPageCircleSelected.create();
            selected->setMouseEnabled(false);
            rowItems_.push_back(selected);
        } else {
            pressable(p, AssetScrollPageCircle);
        }
    }
    if (crowded) {
        pressable(std::min(total_, current_ + 1), AssetScrollPageNext);
        pressable(total_, AssetScrollPageLast);
    }
    double x = 0;
    for (auto& item : rowItems_) {
        item->setX(x);
        row_->addChild(item);
        x += GRID_PAGES_CIRCLE_WIDTH + GRID_PAGES_CIRCLES_SPACING;
    }
    // The gap added after the last cell is taken off again. Three dots in a width of 200 take 60,
    // so the row starts at 70.
    const double rowWidth = rowItems_.empty() ? 0 : x - GRID_PAGES_CIRCLES_SPACING;
    row_->setX(std::round((W - rowWidth) / 2));
    row_->setY((GRID_PAGES_HEIGHT - GRID_PAGES_CIRCLE_WIDTH) / 2);
}
