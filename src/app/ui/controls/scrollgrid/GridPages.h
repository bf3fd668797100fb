#pragma once
#include "app/ui/align/ContainerBase.h"
#include "platform/core/Connection.h"

#include <vector>

class GridPageCircle;

// The row of page dots under a grid; crowded rows get first, previous, next
// and last arrows around the dots of the first pages.
class GridPages : public ContainerBase {
public:
    static constexpr double GRID_PAGES_HEIGHT = 30;
    static constexpr double GRID_PAGES_CIRCLE_WIDTH = 20;
    static constexpr double GRID_PAGES_CIRCLES_SPACING = 0;

    explicit GridPages(int currentPage = 1, int totalPages = 1);

    int currentPage() const { return current_; }
    int totalPages() const { return total_; }
    void setCurrentPage(int p);
    void setTotalPages(int t);

    double height() const override { return GRID_PAGES_HEIGHT; }
    void setHeight(double) override {}
    void setWidth(double w) override;

    // What the row shows, left to right: the page of each pressable dot or
    // arrow, 0 for the current page's selected dot.
    std::vector<int> rowPages() const;
    const std::vector<std::shared_ptr<GridPageCircle>>& circles() const { return circles_; }
    pv::Sprite& row() { return *row_; }

private:
    void redraw();

    int current_, total_;
    std::shared_ptr<pv::Sprite> row_;
    std::vector<std::shared_ptr<GridPageCircle>> circles_;
    std::vector<std::shared_ptr<pv::DisplayObject>> rowItems_;
    pv::Connections presses_;
};
