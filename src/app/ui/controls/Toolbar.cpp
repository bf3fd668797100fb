/*
 * Holds buttons and spacers over a stretched background and shows or hides them by kind. The
 * hiding methods walk the direct children and recognise buttons by a cast to BookButton and their
 * icon. No earlier visibility is remembered, so showButtons() shows every child again, those
 * hidden by hideTick() included.
 */
#include "app/ui/controls/Toolbar.h"

#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/Spacer.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/display/DropShadowFilter.h"

Toolbar::Toolbar(int colour, bool flipped, bool transparent, double barHeight) {
    // A negative colour means white.
    uint32_t c = colour < 0 ? 0xFFFFFF : uint32_t(colour);
    backing = ImageFunctions::createSpriteBox(50, barHeight > 0 ? barHeight : BAR_HEIGHT, c, transparent ? 0 : 1);
    addChild(backing);
    initContainer();
    setFilters({std::make_shared<pv::DropShadowFilter>(1, flipped ? 80 : 270, 0, 0.3, 4, 4, 1, 3)});
}

void Toolbar::addButton(std::shared_ptr<pv::DisplayObject> button, const std::string& align) {
    addChildAligned(std::move(button), align);
}

void Toolbar::addSeperator(const std::string& align) { addChildAligned(std::make_shared<Spacer>(), align); }

void Toolbar::hideTick() {
    for (auto& c : children())
        if (auto* b = dynamic_cast<BookButton*>(c.get()); b && b->iconClass() == IconTick) b->setVisible(false);
}

void Toolbar::hideButtons(bool hideOthers, bool hideAll) {
    for (auto& c : children()) {
        auto* b = dynamic_cast<BookButton*>(c.get());
        if (!b) {
            // The background is a child as well and has to be spared, or the bar itself would
            // vanish.
            if (hideOthers && c != backing) c->setVisible(false);
            continue;
        }
        if (hideAll)
            b->setVisible(false);
        else
            b->setVisible(b->iconClass() == IconCross || b->iconClass() == IconTick);
    }
}

void Toolbar::showButtons() {
    for (auto& c : children()) c->setVisible(true);
}

void Toolbar::setWidth(double w) {
    // A refused width returns before either write, so background and container keep matching
    // widths.
    if (!acceptableSize(w, "width")) return;
    backing->setWidth(w);
    ContainerBase::setWidth(w);
}
