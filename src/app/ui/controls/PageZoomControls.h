#pragma once
#include "app/ui/align/ContainerBase.h"
#include "platform/core/Connection.h"
#include "platform/display/Point.h"

#include <cstdint>
#include <memory>

class BookButton;
class BookText;

// The canvas's pan and zoom bar: it holds a zoom factor and a pan offset
// for its owner and tells it of changes by events, never touching the
// canvas itself. Zoom steps multiply the current zoom and repeat every
// 100 ms while a zoom button is held; a label beside the bar shows the zoom
// for a moment after each write.
class PageZoomControls : public ContainerBase {
public:
    static constexpr const char* ZOOM_TO_FIT = "zoom_to_fit";
    static constexpr const char* WHY_WARNING = "why_warning";
    static constexpr double REPEAT_MS = 100;

    PageZoomControls(double minZoom, double maxZoom, double step = 0.1, double initialValue = 1,
                     double warnBelow = 0.05, double warnAbove = 30);
    ~PageZoomControls() override;

    double value() const { return value_; }
    // Clamped to the range; NaN and infinities keep the value (logged). No event.
    void setValue(double v);
    void zoomIn(bool notify);
    void zoomOut(bool notify);

    // The stored point itself: the owner reads and writes it in place.
    pv::Point& position() { return position_; }
    void setPosition(const pv::Point& p) { position_ = p; }

    double height() const override { return 25; }
    void setEnabled(bool on) override;

    bool repeating() const { return repeat_ != 0; }
    const BookButton& button(int slot) const { return *buttons_[std::size_t(slot)]; }
    const BookButton& warningButton() const { return *buttons_[4]; }
    const ContainerBase& bar() const { return *bar_; }
    const pv::Sprite& zoomLabel() const { return *label_; }
    const BookText& zoomText() const { return *text_; }

protected:
    void kill() override;

private:
    void holdZoom(bool in);
    void cancelRepeat();
    void move(double dx, double dy);
    void showLabel();

    double min_, max_, step_, warnBelow_, warnAbove_;
    double value_ = 1;
    pv::Point position_{0, 0};
    uint32_t repeat_ = 0;
    std::shared_ptr<ContainerBase> bar_;
    std::shared_ptr<BookButton> buttons_[8];
    std::shared_ptr<pv::Sprite> label_;
    std::shared_ptr<BookText> text_;
    pv::Connections listeners_;
    pv::Connection stageUp_, leave_;
};
