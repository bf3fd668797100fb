#include "app/EmptyHand.h"

// The parts exist before the clip shows its first frame, so the drawer
// can set them up from the start.
EmptyHand::EmptyHand(std::shared_ptr<Parts> parts)
    : pv::FrameClip(2,
                    [parts](pv::FrameClip&, int frame) {
                        parts->hand1->setVisible(frame == 1);
                        parts->hand2->setVisible(frame == 2);
                        parts->colourMe->setVisible(false);
                    }),
      hand1(parts->hand1), hand2(parts->hand2), colourMe(parts->colourMe) {
    hand1->setName("hand1");
    hand2->setName("hand2");
    colourMe->setName("colourMe");
    addChild(hand1);
    addChild(hand2);
    addChild(colourMe);
}
