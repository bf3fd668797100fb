/*
 * Turns progress reports into a frame of the book and a fade of one overlay, which is kept in
 * ToolkitState. A usable report raises and sizes the overlay, and one below 1 starts a fade-in
 * when the overlay is hidden or fading away. The end of that fade-in starts a delayed fade-out as
 * the guard, and a later report below 1 at full opacity asks for the guard again. A value of 1 or
 * more asks for the fade-out at once. Both fades write progressFadingIn, and showProgress reads it
 * so that a fade-in under way is not started twice.
 */
#include "app/ui/dialogs/GlobalProgress.h"

#include "app/DrawGlobals.h"
#include "app/ui/align/ContainerBase.h"
#include "app/ui/defines/IconClass.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "app/ui/utilities/ToolkitState.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/shell/KeyboardEvent.h"
#include "platform/tween/Tween.h"

#include <cmath>

namespace {

LogSource source() { return LogSource::ofClass("ui.dialogs::GlobalProgress"); }

// The overlay's own container: it follows its parent and the display while it exists.
class ProgressOverlay : public ContainerBase {
public:
    // The art must hold a pv::FrameClip named "book", since the result of the cast is used at
    // once.
    ProgressOverlay() {
        addChildAligned(ImageFunctions::createSpriteBox(10, 10, 0x474747, 0.75), Alignment::ALIGN_FULL);
        bookClip = AssetBookLoadingProgress.create();
        addChildAligned(bookClip, Alignment::ALIGN_CENTER);
        book = std::dynamic_pointer_cast<pv::FrameClip>(bookClip->getChildByName("book"));
        book->stop();
        setVisible(false);
        // ADDED also arrives for objects added inside the overlay, so only its own arrival in a
        // parent renews the parent listener.
        listeners_ += addEventListener(pv::Event::ADDED, [this](pv::Event& e) {
            if (e.target() == this) watchParent();
        });
        watchDisplay();
    }

    void toTop() {
        if (auto* p = parent(); p && p->getChildIndex(this) != p->numChildren() - 1)
            p->setChildIndex(this, p->numChildren() - 1);
    }
    void fitScreen() {
        setWidth(DrawGlobals::screenWidth);
        setHeight(DrawGlobals::screenHeight);
    }

    std::shared_ptr<BookClip> bookClip;
    std::shared_ptr<pv::FrameClip> book;
    std::weak_ptr<const void> life() const { return lifeToken(); }

private:
    void watchParent() {
        // Dropping the old connection first means that additions to a former parent no longer
        // raise the overlay.
        parentListener_.disconnect();
        if (!parent()) return;
        // A screen added to the parent while the overlay shows goes beneath it.
        parentListener_ = parent()->addEventListener(pv::Event::ADDED, [this](pv::Event& e) {
            auto* added = dynamic_cast<pv::DisplayObject*>(e.target());
            if (visible() && added && added != this && added->parent() == parent()) toTop();
        });
    }
    void watchDisplay() {
        if (!DrawGlobals::stage || watchedStage_ == DrawGlobals::stage.get()) return;
        watchedStage_ = DrawGlobals::stage.get();
        // The timeout below can outlive the overlay, so it tests this weak token before it touches
        // a member.
        std::weak_ptr<const void> alive = lifeToken();
        displayListeners_.clear();
        displayListeners_ += DrawGlobals::stage->addEventListener(pv::Event::RESIZE, [this, alive](pv::Event&) {
            // After the resize has reached the screen metrics.
            pv::EventLoop::current().setTimeout(
                [this, alive] {
                    if (!alive.expired() && visible()) fitScreen();
                },
                0);
        });
        // A key event is stopped at the stage when its target lies in the overlay's parent but not
        // in the overlay itself. Targets outside that parent keep their keys.
        for (const char* type : {pv::KeyboardEvent::KEY_DOWN, pv::KeyboardEvent::KEY_UP})
            displayListeners_ += DrawGlobals::stage->addEventListener(
                type,
                [this](pv::Event& e) {
                    auto* target = dynamic_cast<pv::DisplayObject*>(e.target());
                    auto* p = parent();
                    if (visible() && target && p && p->contains(target) && !contains(target))
                        e.stopImmediatePropagation();
                },
                1000, true);
    }

    pv::Connections listeners_;
    pv::Connection parentListener_;
    pv::Connections displayListeners_;
    pv::Stage* watchedStage_ = nullptr;
};

ProgressOverlay& overlay() { return static_cast<ProgressOverlay&>(*GlobalProgress::displayObject()); }

void hideOverlay() {
    overlay().book->stop();
    overlay().setVisible(false);
}

void fade(double to, double seconds, double delay, std::function<void()> done) {
    auto& o = overlay();
    pv::Tween::Options opt;
    opt.duration = seconds;
    opt.delay = delay;
    // The setters below hold a bare pointer to the overlay, so the tween is tied to its life
    // token.
    opt.guard = o.life();
    opt.onComplete = std::move(done);
    pv::DisplayObject* target = &o;
    pv::Tween::to(
        target, {{[target] { return target->alpha(); }, [target](double v) { target->setAlpha(v); }, to}}, opt);
}

// After `delay` s (30 s for the guard that clears an overlay nobody ends).
void fadeOut(double delay) {
    ToolkitState::current().progressFadingIn = false;
    // The fade ends at 0.1, the same alpha at which showProgress starts a hidden overlay, and
    // hideOverlay takes away the rest.
    fade(0.1, GlobalProgress::FADE_OUT_SECONDS, delay, [] { hideOverlay(); });
}

void fadeIn() {
    ToolkitState::current().progressFadingIn = true;
    fade(1, GlobalProgress::FADE_IN_SECONDS, 0, [] {
        ToolkitState::current().progressFadingIn = false;
        fadeOut(GlobalProgress::GUARD_SECONDS);
    });
}

} // namespace

std::shared_ptr<ContainerBase> GlobalProgress::displayObject() {
    auto& state = ToolkitState::current();
    // overlay() casts statically to ProgressOverlay and relies on the type made here.
    if (!state.progressOverlay) state.progressOverlay = std::make_shared<ProgressOverlay>();
    return state.progressOverlay;
}

pv::FrameClip& GlobalProgress::book() { return *overlay().book; }

void GlobalProgress::showProgress(double p) {
    if (std::isnan(p)) {
        SupportLog::report(source(), "ignored progress NaN", 1);
        return;
    }
    auto& o = overlay();
    auto& state = ToolkitState::current();
    o.toTop();
    o.fitScreen();
    // Exactly 1 runs both blocks: a hidden overlay is shown and then told to fade out. A value
    // above 1 runs only the second, so it does not bring up a hidden overlay.
    if (p <= 1) {
        if (!o.visible()) {
            o.setVisible(true);
            o.setAlpha(0.1);
            fadeIn();
        } else if (p < 1 && o.alpha() < 1 && !state.progressFadingIn) {
            // Work reported during the fade-out: the screens stay locked.
            fadeIn();
        }
        // Frames start at 1, so tiny fractions are raised to it: 0.004 gives int(0.4) = 0 and
        // shows frame 1, while 0.5 shows frame 50.
        if (p < 0)
            o.book->gotoAndPlay(1);
        else
            o.book->gotoAndStop(std::max(1, int(p * 100)));
        if (o.alpha() == 1) fadeOut(GUARD_SECONDS);
    }
    if (p >= 1) {
        o.book->gotoAndStop(100);
        fadeOut(0);
    }
}
