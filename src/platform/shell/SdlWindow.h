#pragma once
#include "platform/core/Connection.h"
#include "platform/shell/InputDispatcher.h"
#include "platform/shell/StageHost.h"

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;
union SDL_Event;

namespace pv {

class EventLoop;

// The application window: shows the stage (scaled by the UI scale factor),
// turns mouse, touch, wheel, keyboard and text input into the input
// dispatcher's calls, reports resizes to the stage, redraws at the loop's
// frame rate when the stage changed, and carries out keep-awake. Closing
// the window quits the loop.
//
// Desktop gestures: a quick one-finger flick is a swipe, two fingers pinch;
// with a mouse, a horizontal wheel swipes and Ctrl with the wheel pinches.
class SdlWindow final : public StageHost {
public:
    SdlWindow(EventLoop& loop, const std::string& title, int width, int height, double uiScale = 1);
    ~SdlWindow() override;

    // False when SDL could not make a window (the reason is logged).
    bool ok() const { return window_ != nullptr; }

    Stage& stage() override { return *stage_; }
    std::shared_ptr<Stage> stagePtr() { return stage_; }
    InputDispatcher& input() override { return *input_; }
    double uiScale() const override { return scale_; }
    void setUiScale(double scale) override;
    std::shared_ptr<BitmapData> snapshot() override;

    // The pixels last shown in the window, read back from it.
    std::shared_ptr<BitmapData> readWindow();
    // Asks the window to close as a user would (the loop then quits).
    void requestClose();
    int frameCount() const { return presented_; }

private:
    void poll();
    void handle(const SDL_Event& e);
    void frame();
    void syncSize();
    void updateCursor();
    void endPinchLater();

    EventLoop& loop_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Cursor* arrow_ = nullptr;
    SDL_Cursor* hand_ = nullptr;
    bool handShown_ = false;
    int texW_ = 0, texH_ = 0;
    std::shared_ptr<Stage> stage_;
    std::unique_ptr<InputDispatcher> input_;
    double scale_;
    int deviceW_ = 0, deviceH_ = 0;
    uint64_t drawnChange_ = ~uint64_t(0);
    bool dirty_ = true;
    int presented_ = 0;
    Connection poller_, frames_;
    // Gestures.
    double wheelX_ = 0;
    double swipeQuietUntil_ = 0;
    bool pinching_ = false;
    uint32_t pinchEnd_ = 0;
    int64_t fingerId_ = -1;
    double fingerX_ = 0, fingerY_ = 0, fingerAt_ = 0;
};

} // namespace pv
