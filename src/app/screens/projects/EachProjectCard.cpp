/*
 * Draws one fixed-size card and runs its thumbnail through a load and release cycle that can
 * repeat. loadThumbnail builds the loader on first use and starts it, the loader's events hand the
 * bitmap to the shared SelectProject and call onThumbnailSettled, and releaseThumbnail undoes this
 * so that a later load begins with a new loader. itemRemoved ends the cycle for good: after it,
 * both calls return at once.
 */
#include "app/screens/projects/EachProjectCard.h"

#include "app/DrawGlobals.h"
#include "app/ui/controls/BookClip.h"
#include "app/ui/utilities/AnySnapshotLoader.h"
#include "platform/display/Sprite.h"

#include <glib.h>

EachProjectCard::EachProjectCard(const std::string& title, const std::string& thumbnailAddress, IconClass icon,
                                 std::shared_ptr<SelectProject> project, std::optional<double> date)
    : dateField(date), address_(thumbnailAddress), project_(std::move(project)) {
    if (!title.empty() && !thumbnailAddress.empty()) titleUpper = upperCase(title);
    auto& g = graphics();
    g.beginFill(0xFFFFFF, 1);
    g.drawRect(0, 0, CARD_WIDTH, CARD_HEIGHT);
    g.endFill();
    if (icon) {
        icon_ = icon.create();
        icon_->setMouseEnabled(false);
        icon_->setMouseChildren(false);
        addChild(icon_);
        icon_->setX((CARD_WIDTH - icon_->width()) / 2);
        // The icon's bottom edge sits 10 below the card's middle, at 75 + 10 = 85, so an icon 40
        // high gets y = 45.
        icon_->setY(CARD_HEIGHT / 2.0 + 10 - icon_->height());
    }
    setButtonMode(true);
    setUseHandCursor(true);
    wid = CARD_WIDTH;
    hei = CARD_HEIGHT;
}

EachProjectCard::~EachProjectCard() {
    if (loader_) loader_->kill();
}

std::string EachProjectCard::upperCase(const std::string& text) {
    // g_utf8_strup needs valid UTF-8, so other text takes an ASCII-only path that changes a to z
    // and keeps the remaining bytes.
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        std::string out = text;
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return out;
    }
    gchar* up = g_utf8_strup(text.data(), gssize(text.size()));
    std::string out = up ? up : "";
    g_free(up);
    return out;
}

NamedValue EachProjectCard::namedValue(const std::string& name) const {
    // A known name without a value gives null, an unknown name gives absent.
    if (name == "titleUpper") return titleUpper ? NamedValue::ofText(*titleUpper) : NamedValue::null();
    if (name == "dateField") return dateField ? NamedValue::ofNumber(*dateField) : NamedValue::null();
    return NamedValue::absent();
}

void EachProjectCard::makeLoader() {
    // Stretched to the card: the thumbnails are all drawn at the card's proportions.
    loader_ = std::make_shared<AnySnapshotLoader>(CARD_WIDTH, CARD_HEIGHT, false);
    loader_->setupBitmapFromURL(DrawGlobals::checkURL(address_, true));
    // Index 0 puts the thumbnail beneath the icon, which the constructor has already added.
    addChildAt(loader_, 0);
    AnySnapshotLoader* raw = loader_.get();
    listeners_ += loader_->addEventListener(pv::Event::COMPLETE, [this, raw](pv::Event&) {
        if (raw != loader_.get()) return;
        if (project_) project_->thumbnail = raw->getBitmapData();
        if (onThumbnailSettled) onThumbnailSettled();
    });
    listeners_ += loader_->addEventListener(AnySnapshotLoader::IO_ERROR, [this, raw](pv::Event&) {
        if (raw == loader_.get() && onThumbnailSettled) onThumbnailSettled();
    });
}

void EachProjectCard::loadThumbnail() {
    if (removed_ || address_.empty() || requested_) return;
    // The loader is made only when its page comes near: a thousand cards stay cheap.
    if (!loader_) makeLoader();
    // Set before the load starts, because thumbnailSettled() needs it even if the load were to end
    // inside the call.
    requested_ = true;
    loader_->loadBitmapURLNow();
}

void EachProjectCard::releaseThumbnail() {
    if (removed_ || !loader_ || !requested_) return;
    // The listeners go first, so nothing kill() sets off can call back into a half-released card.
    listeners_.clear();
    loader_->kill();
    removeChild(loader_.get());
    loader_.reset();
    requested_ = false;
    // The open dialog reads the thumbnail file itself when the card holds none.
    if (project_) project_->thumbnail.reset();
}

bool EachProjectCard::thumbnailSettled() const { return requested_ && loader_ && !loader_->loading(); }

bool EachProjectCard::thumbnailDecoded() const { return loader_ && loader_->getBitmapData() != nullptr; }

void EachProjectCard::itemRemoved() {
    if (removed_) return;
    removed_ = true;
    listeners_.clear();
    if (loader_) loader_->kill();
}
