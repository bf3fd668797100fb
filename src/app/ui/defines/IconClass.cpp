#include "app/ui/defines/IconClass.h"

#include "app/ui/controls/BookClip.h"
#include "app/ui/defines/ColourPalette.h"
#include "app/ui/defines/UiArt.h"
#include "app/utilities/SupportLog.h"

namespace {

// The loading book: pages filled from the bottom, frame 1 empty, frame 100 full.
std::shared_ptr<BookClip> makeLoadingBook() {
    auto clip = std::make_shared<BookClip>();
    auto book = std::make_shared<BookClip>(100, [](pv::FrameClip& c, int frame) {
        auto& g = c.graphics();
        g.clear();
        UiArt::draw("AssetBookLoadingProgress", g);
        constexpr double left = 40, right = 320, bottom = 300, top = 60;
        double filled = (bottom - top) * (frame - 1) / 99.0;
        if (filled > 0) {
            g.beginFill(ColourPalette::PERCENT_IN_BOT_BAR, 0.85);
            g.drawRect(left, bottom - filled, right - left, filled);
            g.endFill();
        }
    });
    book->setName("book");
    book->gotoAndStop(1);
    clip->addChild(book);
    return clip;
}

} // namespace

std::shared_ptr<BookClip> IconClass::create() const {
    if (name_ == "AssetBookLoadingProgress") return makeLoadingBook();
    auto clip = std::make_shared<BookClip>();
    if (UiArt::svgOf(name_).empty()) {
        SupportLog::report(LogSource::ofClass("ui.defines::IconClass"),
                           "unknown drawn clip \"" + name_ + "\": an empty clip instead", 2);
        return clip;
    }
    if (name_ == "AssetBackingArtBottomLeft") {
        // Drawn upwards from its origin, so that it stands on the edge it is placed at.
        auto art = pv::Sprite::create();
        double w = 0, h = 0;
        UiArt::draw(name_, art->graphics(), &w, &h);
        art->setY(-h);
        clip->addChild(art);
        return clip;
    }
    UiArt::draw(name_, clip->graphics());
    return clip;
}
