/*
 * Runs an SDL window from two event loop callbacks: one drains SDL's queue into the input
 * dispatcher, the other redraws. Mouse positions arrive in window points and are divided by the UI
 * scale to give stage coordinates. A frame renders the stage to a bitmap, uploads it to a texture
 * and presents it, unless nothing is dirty and the stage's change count stands still. The wheel,
 * finger and timer paths share one pinching flag, so whichever ends a pinch first sends its End
 * and the others stay quiet.
 */
#include "platform/shell/SdlWindow.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/shell/Application.h"
#include "platform/shell/DeviceInfo.h"
#include "platform/shell/KeyMap.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pv {
namespace {
constexpr const char* kSource = "SdlWindow";
constexpr double kSwipeMs = 400;     // a flick at most this long is a swipe
constexpr double kSwipePoints = 60;  // and at least this far
constexpr double kPinchQuietMs = 300; // Ctrl+wheel pinch ends after this pause
} // namespace

// When the video, window or renderer step fails, the steps before it are undone and window_ is
// left null. The stage and dispatcher are made first, so stage() and input() still work without a
// window.
SdlWindow::SdlWindow(EventLoop& loop, const std::string& title, int width, int height, double uiScale)
    : loop_(loop), scale_(uiScale > 0 ? uiScale : 1) {
    stage_ = std::make_shared<Stage>(1, 1);
    input_ = std::make_unique<InputDispatcher>(*stage_);
    Application& app = Application::of(loop_);
    input_->setActivityListener([&app] { app.noteUserInput(); });

    // SDL turns the screen saver off when video starts, so this hint has to be set before
    // SDL_InitSubSystem.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::error(kSource, std::string("no video: ") + SDL_GetError());
        return;
    }
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        Log::error(kSource, std::string("cannot open a window: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        Log::error(kSource, std::string("cannot draw in the window: ") + SDL_GetError());
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    hand_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    app.setKeepAwakeHandler([](bool on) { on ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver(); });
    DeviceInfo::of(loop_).refresh();
    SDL_StartTextInput();
    // Replaces the 1 by 1 starting size before the first frame. The callbacks are added last
    // because they use the window, renderer and cursors made above.
    syncSize();
    poller_ = loop_.addPoller([this] { poll(); });
    frames_ = loop_.addFrameCallback([this] { frame(); });
}

SdlWindow::~SdlWindow() {
    // Both callbacks and the pinch timer capture this, so they are cut off before anything they
    // use is destroyed.
    poller_.disconnect();
    frames_.disconnect();
    if (pinchEnd_) loop_.clearTimeout(pinchEnd_);
    // Without a window the constructor has already balanced its own video start, so a second quit
    // here would upset SDL's count.
    if (!window_) return;
    Application::of(loop_).setKeepAwakeHandler(nullptr);
    SDL_StopTextInput();
    // The texture depends on the renderer and the renderer on the window, which fixes this order.
    if (texture_) SDL_DestroyTexture(texture_);
    if (arrow_) SDL_FreeCursor(arrow_);
    if (hand_) SDL_FreeCursor(hand_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::setUiScale(double scale) {
    // The negated test also refuses NaN, which would spoil each later division by scale_.
    if (!(scale > 0)) return;
    scale_ = scale;
    syncSize();
}

// Derives the stage's size and drawing scale from the window. With 1200 by 800 points, 2400 device
// pixels across and a UI scale of 1.5, density is 2, the contents scale is 3 and the stage is 800
// by 533; 800 times 3 gives back the 2400 device pixels.
void SdlWindow::syncSize() {
    if (!window_) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &deviceW_, &deviceH_);
    double density = ww > 0 ? double(deviceW_) / ww : 1;
    stage_->setContentsScale(scale_ * density);
    stage_->setSize(int(std::lround(ww / scale_)), int(std::lround(wh / scale_)));
    // A new size or scale needs a redraw whether or not the stage counts it as a change.
    dirty_ = true;
}

std::shared_ptr<BitmapData> SdlWindow::snapshot() { return stage_->renderToBitmap(); }

// Only queues the event; the loop is told to quit when a later poll() hands it to handle().
void SdlWindow::requestClose() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

void SdlWindow::poll() {
    if (!window_) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

void SdlWindow::updateCursor() {
    bool hand = false;
    // Climbs from the object under the pointer to the root, so a child without a hand cursor of
    // its own still shows the hand of a Sprite above it.
    for (auto o = input_->hoverTarget(); o; o = o->parent() ? o->parent()->self() : nullptr) {
        if (auto* s = dynamic_cast<Sprite*>(o.get()); s && s->showsHandCursor()) {
            hand = true;
            break;
        }
    }
    // Pointer moves are frequent, so SDL is called only when the shape really changes.
    if (hand != handShown_) {
        handShown_ = hand;
        SDL_SetCursor(hand ? hand_ : arrow_);
    }
}

// A wheel has no release, so a pause stands for the end of the pinch. Each wheel step restarts the
// timer.
void SdlWindow::endPinchLater() {
    if (pinchEnd_) loop_.clearTimeout(pinchEnd_);
    pinchEnd_ = loop_.setTimeout(
        [this] {
            // The timer has fired, so its id is forgotten before anyone tries to clear it.
            pinchEnd_ = 0;
            // Lifting a finger may have ended the pinch already; a second End must not follow.
            if (!pinching_) return;
            pinching_ = false;
            input_->pinch(input_->pointerX(), input_->pointerY(), GesturePhase::End, 1, 1);
        },
        kPinchQuietMs);
}

void SdlWindow::handle(const SDL_Event& e) {
    auto mods = [](uint16_t m) {
        return InputDispatcher::Modifiers{(m & KMOD_CTRL) != 0, (m & KMOD_SHIFT) != 0, (m & KMOD_ALT) != 0};
    };
    switch (e.type) {
    case SDL_QUIT:
        loop_.quit();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) syncSize();
        else if (e.window.event == SDL_WINDOWEVENT_LEAVE) input_->pointerLeave();
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) dirty_ = true;
        break;
    case SDL_MOUSEMOTION:
        // SDL's mouse events carry no modifier keys, so the current keyboard state is asked for.
        input_->setModifiers(mods(uint16_t(SDL_GetModState())));
        input_->pointerMove(e.motion.x / scale_, e.motion.y / scale_);
        updateCursor();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT) break;
        input_->setModifiers(mods(uint16_t(SDL_GetModState())));
        if (e.type == SDL_MOUSEBUTTONDOWN) input_->pointerDown(e.button.x / scale_, e.button.y / scale_);
        else input_->pointerUp(e.button.x / scale_, e.button.y / scale_);
        updateCursor();
        break;
    case SDL_MOUSEWHEEL: {
        // With a flipped ("natural") wheel SDL reports the opposite sign; undoing it gives both
        // settings the same meaning.
        int steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        double x = input_->pointerX(), y = input_->pointerY();
        if ((SDL_GetModState() & KMOD_CTRL) && steps != 0) {
            if (!pinching_) {
                pinching_ = true;
                input_->pinch(x, y, GesturePhase::Begin, 1, 1);
            }
            // The factor covers this event's steps alone, not the whole pinch: 2 steps give 1.21,
            // -1 step gives about 0.91.
            double s = std::pow(1.1, steps);
            input_->pinch(x, y, GesturePhase::Update, s, s);
            endPinchLater();
        } else if (steps != 0) {
            input_->wheel(x, y, steps);
        }
        if (e.wheel.x != 0) {
            wheelX_ += e.wheel.x;
            // Small sideways steps add up until they reach 3 either way. After a swipe, kSwipeMs
            // serves again as a quiet time, so one long scroll doesn't fire a swipe on each event.
            if (std::abs(wheelX_) >= 3 && loop_.getTimer() >= swipeQuietUntil_) {
                input_->swipe(x, y, wheelX_ > 0 ? -1 : 1, 0); // scrolling right: the fingers went left
                wheelX_ = 0;
                swipeQuietUntil_ = loop_.getTimer() + kSwipeMs;
            }
        }
        break;
    }
    case SDL_FINGERDOWN:
        // Only the first finger down is followed; -1 means none. SDL gives finger positions as
        // fractions of the window, from 0 to 1.
        if (fingerId_ < 0) {
            fingerId_ = int64_t(e.tfinger.fingerId);
            fingerX_ = e.tfinger.x;
            fingerY_ = e.tfinger.y;
            fingerAt_ = loop_.getTimer();
        }
        break;
    case SDL_FINGERUP: {
        // Fewer than two fingers left ends the pinch at once. Forgetting the finger keeps the
        // other one's lift from counting as a swipe.
        if (pinching_ && SDL_GetNumTouchFingers(e.tfinger.touchId) < 2) {
            pinching_ = false;
            input_->pinch(input_->pointerX(), input_->pointerY(), GesturePhase::End, 1, 1);
            fingerId_ = -1;
            break;
        }
        if (int64_t(e.tfinger.fingerId) != fingerId_) break;
        fingerId_ = -1;
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        // Turns fractions into window points: moving from 0.2 to 0.3 in a window 1000 points wide
        // gives dx = 100. The distance test uses points, while the position sent on is also
        // divided by the UI scale.
        double dx = (e.tfinger.x - fingerX_) * ww, dy = (e.tfinger.y - fingerY_) * wh;
        if (loop_.getTimer() - fingerAt_ > kSwipeMs) break;
        double px = fingerX_ * ww / scale_, py = fingerY_ * wh / scale_;
        // One direction must be more than twice the other: 100 across and 40 down is a swipe to
        // the right, 100 across and 60 down is none.
        if (std::abs(dx) >= kSwipePoints && std::abs(dx) > 2 * std::abs(dy))
            input_->swipe(px, py, dx > 0 ? 1 : -1, 0);
        else if (std::abs(dy) >= kSwipePoints && std::abs(dy) > 2 * std::abs(dx))
            input_->swipe(px, py, 0, dy > 0 ? 1 : -1);
        break;
    }
    case SDL_MULTIGESTURE: {
        if (e.mgesture.numFingers != 2) break;
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        double x = e.mgesture.x * ww / scale_, y = e.mgesture.y * wh / scale_;
        fingerId_ = -1; // two fingers: no swipe
        if (!pinching_) {
            pinching_ = true;
            input_->pinch(x, y, GesturePhase::Begin, 1, 1);
        }
        // dDist is the change in finger distance since the last event, as a fraction. 0.05 gives a
        // factor of 1.2; -0.3 would give -0.2, so the floor of 0.1 keeps the factor positive.
        double s = std::max(0.1, 1.0 + e.mgesture.dDist * 4.0);
        input_->pinch(x, y, GesturePhase::Update, s, s);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Key events bring the modifiers that held when the key moved, so those are used here
        // instead of the current state.
        auto m = mods(e.key.keysym.mod);
        input_->setModifiers(m);
        uint32_t code = KeyMap::fromSdl(e.key.keysym.sym);
        uint32_t ch = KeyMap::charCode(e.key.keysym.sym, m.shift);
        if (e.type == SDL_KEYDOWN) input_->keyDown(code, ch);
        else input_->keyUp(code, ch);
        break;
    }
    case SDL_TEXTINPUT:
        input_->textInput(e.text.text);
        break;
    default:
        break;
    }
}

void SdlWindow::frame() {
    if (!window_) return;
    if (!dirty_ && stage_->changeCount() == drawnChange_) return;
    // Noted before rendering, so a change made while rendering still differs at the next frame and
    // is drawn then.
    drawnChange_ = stage_->changeCount();
    dirty_ = false;
    auto bmp = stage_->renderToBitmap();
    // The texture is reused until the bitmap's size changes, as a texture's size is fixed when it
    // is made.
    if (!texture_ || texW_ != bmp->width() || texH_ != bmp->height()) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, bmp->width(),
                                     bmp->height());
        texW_ = bmp->width();
        texH_ = bmp->height();
        if (!texture_) {
            Log::error(kSource, std::string("cannot make the window's picture: ") + SDL_GetError());
            return;
        }
    }
    bmp->surface(); // flushes Cairo's pending drawing
    SDL_UpdateTexture(texture_, nullptr, bmp->data(), bmp->stride());
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    ++presented_;
}

// Copies the last uploaded texture again and reads that, so stage changes since the last frame
// don't show. Gives null before the first frame has made a texture.
std::shared_ptr<BitmapData> SdlWindow::readWindow() {
    if (!window_ || !texture_) return nullptr;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (w <= 0 || h <= 0) return nullptr;
    auto bmp = BitmapData::create(w, h, false, 0xFF000000u);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    std::vector<uint32_t> pixels(std::size_t(w) * std::size_t(h));
    // Read before presenting, because the back buffer's content is undefined afterwards. Each row
    // is w pixels of 4 bytes.
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) != 0) {
        Log::error(kSource, std::string("cannot read the window back: ") + SDL_GetError());
        return nullptr;
    }
    SDL_RenderPresent(renderer_);
    // Forces full opacity whatever alpha came back: 0x00123456 becomes 0xFF123456.
    for (auto& p : pixels) p |= 0xFF000000u;
    bmp->setPixels(bmp->rect(), pixels);
    return bmp;
}

} // namespace pv
