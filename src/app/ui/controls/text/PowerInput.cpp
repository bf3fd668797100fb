/*
 * Draws the entry box and lays two text fields over each other in it, the grey prompt below and
 * the entry above. Text set by code goes through setText(), which updates the prompt and clears
 * the error at once. Typed text does not pass there, so an interval timer compares the prompt with
 * the field from the time the control is added to the stage until kill() or the destructor stops
 * it.
 */
#include "app/ui/controls/text/PowerInput.h"

#include "app/ui/defines/ColourPalette.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/NumberText.h"
#include "platform/core/EventLoop.h"
#include "platform/text/TextField.h"

#include <cmath>

namespace {

// Prompt and entry are both made here, so the prompt stands exactly where typed text will start.
std::shared_ptr<pv::TextField> makeField(uint32_t colour) {
    auto f = pv::TextField::create();
    f->setX(10);
    f->setY(15);
    f->setWidth(PowerInput::TEXT_WIDTH);
    f->setHeight(PowerInput::CONTROL_TOTAL_HEIGHT - 10);
    pv::TextFormat format;
    format.font = "Arial";
    format.size = 15;
    format.color = colour;
    f->setTextFormat(format);
    return f;
}

// Zero is accepted; a negative, NaN or infinite size is reported, and the caller keeps its former
// size.
bool usable(double v, const char* what) {
    if (std::isfinite(v) && v >= 0) return true;
    SupportLog::report(LogSource::ofClass("ui.controls.text::PowerInput"),
                       std::string("ignored ") + what + " " + pv::numberToString(v), 1);
    return false;
}

} // namespace

// The class must declare field_ before device_: members are initialised in that order, and device_
// is given the pointer.
PowerInput::PowerInput(const std::string& prompt, const std::string& initialText, const std::string& returnKeyLabel,
                       const std::string& softKeyboardType)
    : field_(makeField(0x474747)), device_(field_, returnKeyLabel, softKeyboardType) {
    drawBox();
    // With an empty prompt text prompt_ stays null and the timer is never started.
    if (!prompt.empty()) {
        prompt_ = makeField(0x888888);
        prompt_->setText(prompt);
        prompt_->setSelectable(false);
        prompt_->setMouseEnabled(false);
        addChild(prompt_);
    }
    field_->setType(pv::TextFieldType::Input);
    addChild(field_);
    // Comes after the prompt is made, so that a non-empty initial text hides it at once.
    setText(initialText);
}

PowerInput::~PowerInput() { stopTimer(); }

void PowerInput::drawBox() {
    auto& g = graphics();
    g.clear();
    g.lineStyle(2, 0xCBCBCB);
    if (error_)
        g.beginFill(ColourPalette::ERRORS, 1);
    else
        g.beginFill(0xFFFFFF, backingAlpha_);
    g.drawRoundRect(0, 0, boxW_, boxH_, 5, 5);
    g.endFill();
}

std::string PowerInput::text() const { return device_.text(); }

void PowerInput::setText(const std::string& t) {
    if (prompt_) prompt_->setVisible(t.empty());
    device_.setText(t);
    setError(false);
}

void PowerInput::setError(bool on) {
    if (on == error_) return;
    error_ = on;
    drawBox();
}

void PowerInput::setEditable(bool on) {
    field_->setType(on ? pv::TextFieldType::Input : pv::TextFieldType::Dynamic);
    field_->setSelectable(on);
}

void PowerInput::setMaxChars(int n) { device_.setMaxChars(n); }
void PowerInput::setPassword(bool on) { device_.setDisplayAsPassword(on); }

void PowerInput::setLines(int n) {
    field_->setMultiline(n > 1);
}

void PowerInput::setBackingAlpha(double a) {
    if (std::isnan(a)) return;
    backingAlpha_ = a;
    drawBox();
}

void PowerInput::setWidth(double w) {
    if (!usable(w, "width")) return;
    boxW_ = w;
    // A box of 300 leaves the field 260; one of 30 leaves it 0 rather than a negative width.
    field_->setWidth(std::max(0.0, w - 40));
    drawBox();
}

void PowerInput::setHeight(double h) {
    if (!usable(h, "height")) return;
    boxH_ = h;
    field_->setHeight(std::max(0.0, h - 20));
    drawBox();
}

pv::DisplayObject* PowerInput::focusControl() { return device_.focusControl(); }

void PowerInput::addedToStage() {
    if (!prompt_) return;
    // Being added again would otherwise overwrite the ID of a timer that is still running.
    stopTimer();
    std::weak_ptr<const void> alive = lifeToken();
    promptTimer_ = pv::EventLoop::current().setInterval(
        [this, alive] {
            // The token is tested before any member is touched, in case a tick comes after the
            // control is gone.
            if (!alive.expired()) prompt_->setVisible(field_->text().empty());
        },
        PROMPT_INTERVAL_MS);
}

void PowerInput::kill() { stopTimer(); }

void PowerInput::stopTimer() {
    if (!promptTimer_) return;
    // The destructor may run when no loop exists. The ID is reset either way, so further calls do
    // nothing.
    if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearInterval(promptTimer_);
    promptTimer_ = 0;
}
