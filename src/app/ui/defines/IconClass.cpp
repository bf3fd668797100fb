/*
 * Turns a class name into a new clip by drawing the artwork of that name. The names that need
 * inner clips, frames or a shifted origin are handled one by one, and the rest are drawn straight
 * into the clip. Each call builds separate display objects, so one name can be on the display
 * several times.
 */
#include "app/ui/defines/IconClass.h"

#include "app/ui/controls/BookClip.h"
#include "app/ui/defines/ColourPalette.h"
#include "app/ui/defines/UiArt.h"
#include "app/utilities/SupportLog.h"

namespace {

// The loading book: its pages (path 0 of the art) fill from the bottom,
// frame 1 empty, frame 100 full; the cover (path 1) lies on top.
std::shared_ptr<BookClip> makeLoadingBook() {
    constexpr const char* art = "AssetBookLoadingProgress";
    auto clip = std::make_shared<BookClip>();
    auto pages = pv::Sprite::create();
    UiArt::draw(art, pages->graphics(), nullptr, nullptr, 0);
    auto fill = pv::Sprite::create();
    auto fillMask = pv::Sprite::create();
    UiArt::draw(art, fillMask->graphics(), nullptr, nullptr, 0);
    // The fill is a plain rectangle; the mask, drawn from the same path as the pages, cuts it to
    // their shape.
    fill->setMask(fillMask);
    auto cover = pv::Sprite::create();
    UiArt::draw(art, cover->graphics(), nullptr, nullptr, 1);
    // A plain pointer is enough for the frame function, since fill becomes a child of the same
    // book.
    pv::Sprite* fillRaw = fill.get();
    auto book = std::make_shared<BookClip>(100, [fillRaw](pv::FrameClip&, int frame) {
        constexpr double left = 30, right = 330, bottom = 310, top = 60;
        // Frame 1 gives 0 and frame 100 the full 250. Frame 50 gives 250 * 49 / 99, about 124, so
        // the rectangle starts near y 186 and reaches down to 310.
        double filled = (bottom - top) * (frame - 1) / 99.0;
        auto& g = fillRaw->graphics();
        g.clear();
        if (filled <= 0) return;
        g.beginFill(ColourPalette::PERCENT_IN_BOT_BAR, 0.85);
        g.drawRect(left, bottom - filled, right - left, filled);
        g.endFill();
    });
    book->setName("book");
    book->addChild(pages);
    book->addChild(fill);
    book->addChild(fillMask);
    book->addChild(cover);
    book->gotoAndStop(1);
    clip->addChild(book);
    return clip;
}

// The strip tile: the card (paths 0-1), the hidden "highlight" (path 2) and
// the empty "content" holder at the card's centre.
std::shared_ptr<BookClip> makeCreateItem() {
    constexpr const char* art = "AssetCreateItem";
    auto clip = std::make_shared<BookClip>();
    // The card goes into the clip's own graphics and so lies below both children; highlight is
    // added after content and covers it when shown.
    UiArt::draw(art, clip->graphics(), nullptr, nullptr, 0);
    UiArt::draw(art, clip->graphics(), nullptr, nullptr, 1);
    auto highlight = std::make_shared<BookClip>();
    highlight->setName("highlight");
    UiArt::draw(art, highlight->graphics(), nullptr, nullptr, 2);
    highlight->setVisible(false);
    highlight->setMouseEnabled(false);
    auto content = std::make_shared<BookClip>();
    content->setName("content");
    content->setX(55);
    content->setY(57);
    clip->addChild(content);
    clip->addChild(highlight);
    return clip;
}

} // namespace

std::shared_ptr<BookClip> IconClass::create() const {
    if (name_ == "AssetBookLoadingProgress") return makeLoadingBook();
    if (name_ == "AssetCreateItem") return makeCreateItem();
    if (name_ == "AssetTickBoxControl")
        return std::make_shared<BookClip>(2, [](pv::FrameClip& c, int frame) {
            // Both frames draw into the same graphics, so the old picture has to go first.
            c.graphics().clear();
            UiArt::draw(frame == 2 ? "AssetTickBoxControlTicked" : "AssetTickBoxControl", c.graphics());
        });
    auto clip = std::make_shared<BookClip>();
    // This check comes after the composite names, which return before it, and keeps callers from
    // getting a null clip.
    if (UiArt::svgOf(name_).empty()) {
        SupportLog::report(LogSource::ofClass("ui.defines::IconClass"),
                           "unknown drawn clip \"" + name_ + "\": an empty clip instead", 2);
        return clip;
    }
    if (name_ == "AssetSliderEnd") {
        auto art = pv::Sprite::create();
        double w = 0, h = 0;
        UiArt::draw(name_, art->graphics(), &w, &h);
        // Art 40 wide is placed at x -40, so its right edge falls on the clip's origin.
        art->setX(-w);
        clip->addChild(art);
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
