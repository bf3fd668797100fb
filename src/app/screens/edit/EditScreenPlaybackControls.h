#pragma once
#include "app/ui/align/ContainerBase.h"
#include "platform/core/Connection.h"

#include <memory>

class BookButton;
class BookButtonSwitch;
class DrawCanvas;
class TickboxControl;

// The run bar of the edit screen: Previous, Play/Pause, Stop and Next in a
// centred group, and the project's zoom-at-end tickbox. It drives the
// canvas's run; Stop is reported as a cancel event for the screen.
class EditScreenPlaybackControls : public ContainerBase {
public:
    static constexpr const char* CANCEL = "cancel";
    static constexpr double BAR_HEIGHT = 50;

    EditScreenPlaybackControls(DrawCanvas& canvas, bool phone = false);
    ~EditScreenPlaybackControls() override;

    // Playing: the Pause icon, Previous and Next enabled.
    void reset();
    // Shows the value; no change is reported.
    void setZoomAtEnd(bool on);
    bool isPaused() const { return isPaused_; }

    void playPause();
    void stopNow();
    void prevElement();
    void nextElement();

    double height() const override { return BAR_HEIGHT; }
    void setHeight(double) override {}
    void setWidth(double w) override;

    BookButtonSwitch& playPauseButton() { return *playPause_; }
    BookButton& previousButton() { return *prev_; }
    BookButton& nextButton() { return *next_; }
    BookButton& stopButton() { return *stop_; }
    TickboxControl& zoomAtEndBox() { return *zoomAtEnd_; }

private:
    void place();

    DrawCanvas& canvas_;
    bool phone_;
    bool isPaused_ = false;
    bool settingTick_ = false;
    std::shared_ptr<ContainerBase> group_;
    std::shared_ptr<BookButton> prev_, stop_, next_;
    std::shared_ptr<BookButtonSwitch> playPause_;
    std::shared_ptr<TickboxControl> zoomAtEnd_;
    pv::Connections listening_;
};
