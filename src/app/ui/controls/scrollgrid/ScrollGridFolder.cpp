/*
 * Builds a folder tile as layers on one card sprite, from the bottom up: a white box, a coloured
 * box of the same size that starts hidden, and the caption. Rolling over or out of the tile only
 * shows or hides the coloured box. The layers are laid out once for the size given to the
 * constructor, and later width and height writes become scale factors against it.
 */
#include "app/ui/controls/scrollgrid/ScrollGridFolder.h"

#include "app/ui/controls/text/BookText.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/shell/MouseEvent.h"

#include <cctype>
#include <cmath>

namespace {

// Negative, NaN and infinite sizes become 0, which the setters below treat as no size to scale
// from.
double sane(double v) { return std::isfinite(v) && v > 0 ? v : 0; }

std::string upper(std::string s) {
    // toupper is undefined for negative char values, hence the cast.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

ScrollGridFolder::ScrollGridFolder(const std::string& name, double width, double height, double captionSize)
    : ScrollGridItem(std::make_shared<pv::Sprite>(), name, name), w_(sane(width)), h_(sane(height)) {
    auto& card = static_cast<pv::Sprite&>(*displayObject);
    card.addChild(ImageFunctions::createSpriteBox(w_, h_, 0xFFFFFF, 1, 1, false, -1, 4));
    highlight_ = ImageFunctions::createSpriteBox(w_, h_, HIGHLIGHT_COLOUR, 1, 1, false, -1, 4);
    highlight_->setVisible(false);
    highlight_->setMouseEnabled(false);
    card.addChild(highlight_);

    text_ = std::make_shared<BookText>(captionSize, CAPTION_COLOUR, true);
    text_->setInput(false);
    text_->setMouseEnabled(false);
    text_->setWordWrap(true);
    text_->setMultiline(true);
    text_->align("center");
    // Width and wrapping come before the text so that textHeight() counts the wrapped lines. A
    // text 26 high gets a field of 30, which a card of 100 places at y 35.
    text_->pv::TextField::setWidth(w_);
    text_->setText(upper(name));
    text_->pv::TextField::setHeight(text_->textHeight() + 4);
    text_->setY(h_ / 2 - text_->height() / 2);
    card.addChild(text_);

    hover_ += on<pv::MouseEvent>(pv::MouseEvent::ROLL_OVER, [this](pv::MouseEvent&) { highlight_->setVisible(true); });
    hover_ += on<pv::MouseEvent>(pv::MouseEvent::ROLL_OUT, [this](pv::MouseEvent&) { highlight_->setVisible(false); });
}

bool ScrollGridFolder::highlighted() const { return highlight_->visible(); }

void ScrollGridFolder::setWidth(double w) {
    // A tile made 100 wide and set to 150 gets scale 1.5, while width() still gives 100.
    if (w_ > 0 && std::isfinite(w)) setScaleX(w / w_);
}

void ScrollGridFolder::setHeight(double h) {
    if (h_ > 0 && std::isfinite(h)) setScaleY(h / h_);
}
