#pragma once
#include "platform/display/FrameClip.h"

#include <memory>

// The two-frame picture clip of a hand made from pictures (and of the
// built-in hand that shows nothing): frame 1 shows `hand1` (the hand
// moving down the screen), frame 2 `hand2` (moving up). `colourMe` is
// kept hidden: a picture hand has no separate pen part.
class EmptyHand : public pv::FrameClip {
    struct Parts {
        std::shared_ptr<pv::Sprite> hand1 = pv::Sprite::create();
        std::shared_ptr<pv::Sprite> hand2 = pv::Sprite::create();
        std::shared_ptr<pv::Sprite> colourMe = pv::Sprite::create();
    };

public:
    EmptyHand() : EmptyHand(std::make_shared<Parts>()) {}
    static std::shared_ptr<EmptyHand> create() { return std::make_shared<EmptyHand>(); }

    const std::shared_ptr<pv::Sprite> hand1;
    const std::shared_ptr<pv::Sprite> hand2;
    const std::shared_ptr<pv::Sprite> colourMe;

private:
    explicit EmptyHand(std::shared_ptr<Parts> parts);
};
