#include "app/AssetStartupMovie.h"

#include "app/ui/defines/UiArt.h"
#include "platform/display/Sprite.h"

#include <algorithm>
#include <cmath>

namespace {
// The logo file's parts (paths) and where its writing runs, in its own units.
constexpr int BOARD = 0, STAND = 1, PEN = 2, FIRST_LINE = 3, LAST_LINE = 5;
constexpr double WRITING_LEFT = 44, WRITING_RIGHT = 118;
constexpr double ART_SCALE = 3;
constexpr int FADE_FRAMES = 20, WRITE_FROM = 25, WRITE_TO = 95;
} // namespace

AssetStartupMovie::AssetStartupMovie() : pv::FrameClip(FRAMES, [this](pv::FrameClip&, int f) { showFrame(f); }) {
    setLooping(false);
    art_ = pv::Sprite::create();
    art_->setScaleX(ART_SCALE);
    art_->setScaleY(ART_SCALE);
    addChild(art_);
    board_ = pv::Sprite::create();
    UiArt::draw("AssetLogo", board_->graphics(), nullptr, nullptr, BOARD);
    UiArt::draw("AssetLogo", board_->graphics(), nullptr, nullptr, STAND);
    lines_ = pv::Sprite::create();
    for (int i = FIRST_LINE; i <= LAST_LINE; ++i) UiArt::draw("AssetLogo", lines_->graphics(), nullptr, nullptr, i);
    // The layer behind is white: the writing shows as the white cover slides away.
    cover_ = pv::Sprite::create();
    cover_->graphics().beginFill(0xFFFFFF);
    cover_->graphics().drawRect(0, 0, WRITING_RIGHT - WRITING_LEFT + 4, 40);
    cover_->graphics().endFill();
    pen_ = pv::Sprite::create();
    UiArt::draw("AssetLogo", pen_->graphics(), nullptr, nullptr, PEN);
    for (auto& s : {board_, lines_, cover_, pen_}) art_->addChild(s);
    showFrame(1);
}

void AssetStartupMovie::showFrame(int frame) {
    if (numChildren() == 0) return; // the base shows frame 1 before the parts exist
    board_->setAlpha(std::min(1.0, double(frame) / FADE_FRAMES));
    double t = std::clamp(double(frame - WRITE_FROM) / (WRITE_TO - WRITE_FROM), 0.0, 1.0);
    double edge = WRITING_LEFT + (WRITING_RIGHT - WRITING_LEFT) * t;
    lines_->setVisible(frame > WRITE_FROM);
    cover_->setX(edge);
    // The pen's tip (near 8, 26 in the file) rides on the writing edge, a little up and down per line.
    pen_->setVisible(frame > WRITE_FROM && frame < FRAMES);
    double line = std::min(2.0, std::floor(t * 3));
    pen_->setX(edge - 8);
    pen_->setY(-16 + line * 10 + 2 * ((frame % 6) / 3));
}
