#pragma once
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"

class BookButton;

// The first tile inside a folder: a back arrow that returns to the top level.
class ScrollGridUpFolder : public ScrollGridItem {
public:
    static constexpr double MIN_SIDE = 50;

    ScrollGridUpFolder(double width, double height);

    double width() const override { return w_; }
    double height() const override { return h_; }
    void setWidth(double w) override;
    void setHeight(double h) override;

    BookButton& button() const { return *button_; }

private:
    double w_, h_;
    std::shared_ptr<BookButton> button_;
};
