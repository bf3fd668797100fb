#pragma once
#include "platform/display/FrameClip.h"

#include <memory>

namespace pv {
class Sprite;
}

// The start-up animation: the logo's board fades in, then a pen writes its
// three lines. 105 frames, played once; it stops on the last and
// dispatches FRAMES_END. 360 x 120 from its top left.
class AssetStartupMovie : public pv::FrameClip {
public:
    static constexpr int FRAMES = 105;
    static constexpr double WIDTH = 360;
    static constexpr double HEIGHT = 120;

    AssetStartupMovie();

private:
    void showFrame(int frame);

    std::shared_ptr<pv::Sprite> art_, board_, lines_, cover_, pen_;
};
