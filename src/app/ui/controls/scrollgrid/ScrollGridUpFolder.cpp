/*
 * Builds the tile with a back arrow, centring the button on a box of the tile's size. Sides are
 * raised to at least MIN_SIDE when stored, so the setters can divide by them without a zero check.
 */
#include "app/ui/controls/scrollgrid/ScrollGridUpFolder.h"

#include "app/ui/controls/BookButton.h"
#include "app/ui/utilities/ImageFunctions.h"

#include <algorithm>
#include <cmath>

namespace {

// std::max would hand back a NaN first argument, so non-finite sizes are caught before it. 30
// becomes 50 and 80 stays 80.
double atLeast50(double v) { return std::isfinite(v) ? std::max(v, ScrollGridUpFolder::MIN_SIDE) : ScrollGridUpFolder::MIN_SIDE; }

} // namespace

ScrollGridUpFolder::ScrollGridUpFolder(double width, double height)
    : ScrollGridItem(std::make_shared<pv::Sprite>(), "up", ""), w_(atLeast50(width)), h_(atLeast50(height)) {
    auto& card = static_cast<pv::Sprite&>(*displayObject);
    card.addChild(ImageFunctions::createSpriteBox(w_, h_, 0xFFFFFF, 0.01, 1, false, -1, 4));
    button_ = std::make_shared<BookButton>(IconBack, true);
    button_->setX(w_ / 2 - BookButton::SIDE / 2);
    button_->setY(h_ / 2 - BookButton::SIDE / 2);
    card.addChild(button_);
}

void ScrollGridUpFolder::setWidth(double w) {
    // Setting 25 on a tile made 50 wide gives scale 0.5.
    if (std::isfinite(w)) setScaleX(w / w_);
}

void ScrollGridUpFolder::setHeight(double h) {
    if (std::isfinite(h)) setScaleY(h / h_);
}
