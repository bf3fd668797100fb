/*
 * Wraps a display object as a grid entry and turns a press and release on it into one action. An
 * item with a message ID sends it over the bus with its data, while one without dispatches
 * ITEM_SELECTED from itself. Once killed, an item does neither.
 */
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"

#include "app/bus/VantrelBus.h"
#include "app/ui/controls/scrollgrid/GridItemOwner.h"
#include "platform/shell/MouseEvent.h"

#include <cmath>

ScrollGridItem::ScrollGridItem(std::shared_ptr<pv::DisplayObject> object, std::string caption_,
                               std::string folderName_, bool clickable, std::string messageID_, std::any messageData_)
    : displayObject(std::move(object)), caption(std::move(caption_)), folderName(std::move(folderName_)),
      messageID(std::move(messageID_)), messageData(std::move(messageData_)), clickable_(clickable) {
    if (displayObject) addChild(displayObject);
    setButtonMode(clickable_);
    setUseHandCursor(clickable_);
    if (!clickable_) return;
    listeners_ += on<pv::MouseEvent>(pv::MouseEvent::MOUSE_DOWN, [this](pv::MouseEvent& e) {
        pressed_ = true;
        pressAt_ = {e.stageX, e.stageY};
    });
    listeners_ += on<pv::MouseEvent>(pv::MouseEvent::CLICK, [this](pv::MouseEvent& e) {
        if (!pressed_) return;
        pressed_ = false;
        // Measured on the stage, so a tile that moves along with the pointer still shows the full
        // distance. Moving 6 across and 8 down is exactly 10 and counts as a click; 9 and 8 give
        // about 12 and are dropped.
        if (std::hypot(e.stageX - pressAt_.x, e.stageY - pressAt_.y) > CLICK_SLOP) return;
        clicked();
    });
}

ScrollGridItem::~ScrollGridItem() = default;

void ScrollGridItem::clicked() {
    if (killed_) return;
    if (!messageID.empty()) {
        VantrelBus::tell(messageID, messageData, "");
        return;
    }
    pv::Event e(ITEM_SELECTED, false);
    dispatchEvent(e);
}

void ScrollGridItem::kill() {
    if (killed_) return;
    // Set before the owner is told, so a kill() made from within itemRemoved() returns at once.
    killed_ = true;
    listeners_.clear();
    if (auto* owner = dynamic_cast<GridItemOwner*>(displayObject.get())) owner->itemRemoved();
    // The object may have been given another parent since, and is then left there.
    if (displayObject && displayObject->parent() == this) removeChild(displayObject.get());
}
