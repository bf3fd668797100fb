/*
 * Joins a text entry on the left with a search button on the right and leads both the button and
 * the Enter key to searchCheck(). That clears the error mark first, then runs the search function
 * only if the trimmed text is not empty. The text is not passed along; searchString() gives it.
 */
#include "app/ui/controls/text/SearchControl.h"

#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/text/PowerInput.h"
#include "platform/shell/KeyboardEvent.h"

namespace {
std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r\n\f";
    auto b = s.find_first_not_of(blanks);
    // An all-blank text has no valid start for substr(), so it ends here.
    if (b == std::string::npos) return "";
    // For two blanks, "ab" and a blank, the first index is 2 and the last 3, giving length 2.
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}
} // namespace

SearchControl::SearchControl(const std::string& prompt, PressFunction searchFunction, const std::string& initialText,
                             double width)
    : search_(std::move(searchFunction)) {
    wid = width;
    hei = 50;
    input_ = std::make_shared<PowerInput>(prompt.empty() ? "Search..." : prompt, initialText, "go");
    // Keeps 60 free for the button: a control 300 wide gets an entry of 240.
    input_->setWidth(width - 60);
    addChildAligned(input_, Alignment::ALIGN_LEFT);
    button_ = std::make_shared<BookButton>(IconSearch, true, [this](pv::MouseEvent* e) { searchCheck(e); });
    addChildAligned(button_, Alignment::ALIGN_RIGHT);
    // Key events travel up from the entry's field, so listening on this control is enough.
    keyListener_ = addEventListener(pv::KeyboardEvent::KEY_DOWN, [this](pv::Event& e) {
        if (auto* k = dynamic_cast<pv::KeyboardEvent*>(&e); k && k->keyCode == 13) searchCheck(nullptr);
    });
}

std::string SearchControl::searchString() const { return trimmed(input_->text()); }

void SearchControl::clear() { input_->setText(""); }

void SearchControl::setError(bool on) { input_->setError(on); }

pv::DisplayObject* SearchControl::focusControl() { return input_->focusControl(); }

void SearchControl::searchCheck(pv::MouseEvent* event) {
    setError(false);
    if (searchString().empty()) return;
    runPress(search_, event, "ui.controls.text::SearchControl");
}
