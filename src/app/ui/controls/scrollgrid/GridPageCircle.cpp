#include "app/ui/controls/scrollgrid/GridPageCircle.h"

#include "app/ui/controls/BookClip.h"

GridPageCircle::GridPageCircle(int page, const IconClass& picture) : pageNumber(page), picture_(picture) {
    auto art = picture_.create();
    art->setMouseEnabled(false);
    addChild(art);
    // The whole cell takes the press, not only the drawn dot.
    graphics().beginFill(0xFFFFFF, 0);
    graphics().drawRect(0, 0, 20, 20);
    graphics().endFill();
    setButtonMode(true);
}
