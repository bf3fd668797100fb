#pragma once
#include "app/ui/align/ContainerBase.h"
#include "platform/core/Connection.h"

#include <array>
#include <memory>
#include <string>

class BookText;
class ElementProperties;
class SpinnerControl;

// The strip of an element's three times (draw, pause, transition) with
// where it starts, its total and where it ends. It writes the times into
// the record at once and after every change, so the record is always what
// the strip shows: finite, 0 to 300 s, one decimal of a second.
class TotalTimeControl : public ContainerBase {
public:
    static constexpr double CONTROL_WIDTH = 510;
    static constexpr double CONTROL_HEIGHT = 80;
    static constexpr double MAX_SECONDS = 300;
    static constexpr double STEP_SECONDS = 0.5;
    static constexpr double SPINNER_WIDTH = 120;
    static constexpr uint32_t LABEL_COLOUR = 0x474747;

    // record: the properties dialog's clone; startMs: where the element
    // starts on the timeline.
    TotalTimeControl(std::shared_ptr<ElementProperties> record, double startMs);

    double width() const override { return CONTROL_WIDTH; }
    double height() const override { return CONTROL_HEIGHT; }

    // A stored time in ms as the spinner starts from it, in seconds: NaN
    // gives 0, anything else is held to 0..300.
    static double startSeconds(double ms);
    // The total label's text for a total in seconds.
    static std::string totalText(double seconds);

    SpinnerControl& drawSpinner() const { return *spinners_[0]; }
    SpinnerControl& pauseSpinner() const { return *spinners_[1]; }
    SpinnerControl& transitionSpinner() const { return *spinners_[2]; }
    const BookText& startLabel() const { return *start_; }
    const BookText& endLabel() const { return *end_; }
    const BookText& totalLabel() const { return *total_; }
    const BookText& columnLabel(int i) const { return *columns_[size_t(i)]; }

private:
    void update();
    std::shared_ptr<BookText> label(double width, const std::string& text = "");

    std::shared_ptr<ElementProperties> record_;
    double startMs_;
    std::array<std::shared_ptr<SpinnerControl>, 3> spinners_;
    std::array<std::shared_ptr<BookText>, 3> columns_;
    std::shared_ptr<BookText> start_, end_, total_;
    pv::Connections listeners_;
};
