/*
 * Draws one line of music and turns presses on it into PLAY, STOP and DELETE events for its owner;
 * it plays nothing itself. What a row shows follows from its data: an address brings the play
 * switch, and the right edge holds either the bin or the intensity bar. The owner sets the switch
 * back through playNow and stopNow, and sorting reads the row's fields by name.
 */
#include "app/screens/edit/music/MusicItem.h"

#include "app/screens/edit/music/CalmToHeavy.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/BookButtonSwitch.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/ColourPalette.h"

#include "platform/shell/MouseEvent.h"

#include <cctype>
#include <charconv>

MusicItem::MusicItem(std::string url_, std::string title_, std::string author_, std::string timeDisplay_,
                     int32_t colourRef_, int32_t timeData_, bool removable, double width)
    : url(std::move(url_)), title(std::move(title_)), author(std::move(author_)),
      timeDisplay(std::move(timeDisplay_)), colourRef(colourRef_), timeData(timeData_), removable_(removable) {
    wid = width;
    hei = ROW_HEIGHT;
    // A clear face so that a press anywhere on the row reaches it.
    graphics().beginFill(0xFFFFFF, 0);
    graphics().drawRect(0, 0, width, ROW_HEIGHT);
    graphics().endFill();
    // These are the edges left for the text. The switch moves the left one, the bin or the bar the
    // right one, so the text is laid out last.
    double left = 0, right = width;
    listening_ += addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event& e) {
        auto* target = dynamic_cast<pv::DisplayObject*>(e.target());
        // Recorded at each press, for the grid's handler to read afterwards. A row without an
        // address has no switch and always records false.
        pressedOnSwitch_ = switch_ && target && (target == switch_.get() || switch_->contains(target));
    });
    if (!url.empty()) {
        switch_ = std::make_shared<BookButtonSwitch>(std::vector<IconClass>{IconPlayNormal, IconStopSound}, true);
        switch_->setY((ROW_HEIGHT - BookButton::SMALL_SIDE) / 2);
        addChild(switch_);
        listening_ += switch_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) {
            // Value 1 is the playing state, the same value that playNow sets.
            dispatchEvent(pv::Event(switch_->value() == 1 ? PLAY : STOP));
        });
        left = BookButton::SMALL_SIDE + 4;
    }
    if (removable_) {
        bin_ = std::make_shared<BookButton>(IconBin, true,
                                            [this](pv::MouseEvent*) { dispatchEvent(pv::Event(DELETE)); }, true);
        right = width - BookButton::SMALL_SIDE;
        bin_->setX(right);
        bin_->setY((ROW_HEIGHT - BookButton::SMALL_SIDE) / 2);
        addChild(bin_);
    } else if (colourRef > 0) {
        bar_ = std::make_shared<CalmToHeavy>(colourRef);
        right = width - CalmToHeavy::SQUARE_SIDE - 4;
        bar_->setX(right + 2);
        bar_->setY(5);
        addChild(bar_);
    }
    std::string shown = title;
    // For example "Name (3:05)"; the author is added only on the removable row.
    if (!timeDisplay.empty()) shown += " (" + timeDisplay + ")";
    if (removable_) shown += " " + author;
    text_ = std::make_shared<BookText>(14, ColourPalette::FONT_TOOLBAR_TEXT, true);
    text_->setSelectable(false);
    text_->setMouseEnabled(false);
    text_->setWordWrap(true);
    text_->setWidth(std::max(10.0, right - left - 4));
    text_->setText(shown);
    text_->setX(left);
    // Long wrapped text is cut to the row height, so the centring below never gives a negative
    // position.
    const double textHeight = std::min(ROW_HEIGHT, text_->textHeight() + 4);
    text_->setHeight(textHeight);
    text_->setY((ROW_HEIGHT - textHeight) / 2);
    addChild(text_);
}

MusicItem::~MusicItem() = default;

// Pass false when the caller has already acted on the change, so that no PLAY event is sent. A row
// without a switch sends none either way.
void MusicItem::playNow(bool signal) {
    if (!switch_) return;
    switch_->setValue(1);
    if (signal) dispatchEvent(pv::Event(PLAY));
}

void MusicItem::stopNow(bool signal) {
    if (!switch_) return;
    switch_->setValue(0);
    if (signal) dispatchEvent(pv::Event(STOP));
}

NamedValue MusicItem::namedValue(const std::string& name) const {
    if (name == "title") return NamedValue::ofText(title);
    if (name == "timeData") return NamedValue::ofNumber(timeData);
    if (name == "colourRef") return NamedValue::ofNumber(colourRef);
    if (name == "url") return NamedValue::ofText(url);
    return NamedValue::absent();
}

// Reads the leading number and ignores what follows: "12 s" gives 12. Empty text, text without a
// leading number, a leading plus sign or a value beyond 32 bits gives 0.
int32_t MusicItem::wholeNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    int32_t v = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
    return r.ec == std::errc() ? v : 0;
}

// "3:05" gives 3 * 60 + 5 = 185, and "45" without a colon gives 45. ":30" is read as a whole
// number, which fails at the colon and gives 0.
int32_t MusicItem::secondsOf(const std::string& timeDisplay) {
    // A colon in first place is no separator.
    const auto colon = timeDisplay.size() > 1 ? timeDisplay.find(':', 1) : std::string::npos;
    if (colon == std::string::npos) return wholeNumber(timeDisplay);
    return wholeNumber(timeDisplay.substr(0, colon)) * 60 + wholeNumber(timeDisplay.substr(colon + 1));
}
