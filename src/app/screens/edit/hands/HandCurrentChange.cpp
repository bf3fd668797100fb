/*
 * Shows a picture of the hand in use and lets the user drop it or go on to choose another. Each
 * way out sends one bus message and then hides the dialog, with told_ making sure that a second
 * press sends nothing more. If no picture can be made, the dialog asks for the picker by itself on
 * a later turn of the event loop.
 */
#include "app/screens/edit/hands/HandCurrentChange.h"

#include "app/bus/VantrelBus.h"
#include "app/drawing/CustomHand.h"
#include "app/regionalise/GetText.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/shell/MouseEvent.h"

namespace {
const char* const kClassName = "screens.edit.hands::HandCurrentChange";
}

HandCurrentChange::HandCurrentChange(std::shared_ptr<CustomHand> hand)
    : DialogBase(IconHand, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true, kClassName) {
    topText(GetText::message("handcurrentchange_title"));
    addBottomButton(std::make_shared<BookButton>(IconBin, true,
                                                 [this](pv::MouseEvent*) {
                                                     // The same test as in pickNew, so the two answers
                                                     // exclude each other: whichever comes first is the
                                                     // only one sent.
                                                     if (told_ || hiding()) return;
                                                     told_ = true;
                                                     VantrelBus::tell(MSG_GOT_NEW_HAND_FOR_ELEMENT);
                                                     hide();
                                                 },
                                                 false, -1, "buttonhint_currenthand_remove"),
                    "align_left");
    addBottomButton(std::make_shared<BookButton>(IconHand, true, [this](pv::MouseEvent*) { pickNew(); }, false, -1,
                                                 "buttonhint_currenthand_choosenew"),
                    "align_left");
    addCross();
    if (hand && hand->handAsset) {
        try {
            auto clip = hand->handAsset;
            // The clip may be shown elsewhere too: at rest only for the picture.
            const double x = clip->x(), y = clip->y(), r = clip->rotation();
            clip->setX(0);
            clip->setY(0);
            clip->setRotation(0);
            // Drawn between zeroing and restoring the placement, so that the clip's own offset and
            // rotation do not enter the picture.
            auto data = ImageFunctions::imageToBitmapData(*clip);
            clip->setX(x);
            clip->setY(y);
            clip->setRotation(r);
            // Data at most one pixel wide counts as no picture.
            if (data && data->width() > 1) {
                auto pic = ImageFunctions::imageFromBitmapData(data, PICTURE_SIDE, PICTURE_SIDE, true);
                // Centres the picture in its square: one that is 20 narrower than the side moves
                // 10 to the right.
                pic->setX((PICTURE_SIDE - pic->width()) / 2);
                pic->setY((PICTURE_SIDE - pic->height()) / 2);
                picture_ = pic;
                addContentChild(pic);
            }
        } catch (const std::exception& e) {
            // A failure is only reported; picture_ stays null and the code below treats it like a
            // missing hand.
            SupportLog::report(LogSource::ofClass(kClassName), std::string("picture: ") + e.what(), 4);
        }
    }
    if (!picture_) {
        // Nothing to show: straight on to the picker, once the opener has us.
        std::weak_ptr<const void> life = lifeToken();
        pv::EventLoop::current().post([this, life] {
            // The dialog may be gone before the posted call runs, so the token is checked before
            // this is used.
            if (!life.expired()) pickNew();
        });
        return;
    }
    listening_ += content().addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event&) { pickNew(); });
}

HandCurrentChange::~HandCurrentChange() = default;

void HandCurrentChange::pickNew() {
    if (told_ || hiding()) return;
    // Set before the message goes out, so that a listener that leads back here cannot send it
    // twice.
    told_ = true;
    VantrelBus::tell(MSG_PICK_NEW_CUSTOM_HAND);
    hide();
}
