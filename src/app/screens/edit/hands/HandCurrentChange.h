#pragma once
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <memory>

class CustomHand;

// An element's own hand with two ways on: back to the project's hand, or
// another hand from the picker. A hand without a picture goes straight to
// the picker.
class HandCurrentChange : public DialogBase {
public:
    static constexpr const char* MSG_GOT_NEW_HAND_FOR_ELEMENT = "msg_got_new_hand_for_element";
    static constexpr const char* MSG_PICK_NEW_CUSTOM_HAND = "msg_pick_new_custom_hand";
    static constexpr double DIALOG_WIDTH = 260;
    static constexpr double DIALOG_HEIGHT = 365;
    static constexpr double PICTURE_SIDE = 220;

    explicit HandCurrentChange(std::shared_ptr<CustomHand> hand);
    ~HandCurrentChange() override;

    // Test access: whether the hand's picture is shown.
    bool pictureShown() const { return picture_ != nullptr; }

private:
    void pickNew();

    std::shared_ptr<pv::DisplayObject> picture_;
    pv::Connections listening_;
    bool told_ = false;
};
