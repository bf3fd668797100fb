/*
 * Runs a render as a chain of event loop steps. The constructor puts the canvas into its render
 * state at the output size and builds a CaptureVideo; start() has it prepare the sound, and its
 * ready event begins the frame loop. A step ticks the canvas, captures the container and posts the
 * next step, until the last frame closes the movie and the completion event arrives. Completion,
 * failure and cancel end in the same function that gives the canvas back. The flags cancelled,
 * failed_ and complete_ decide what a posted step, a repeated failure or a later cancel may still
 * do.
 */
#include "app/rendering/SimpleVideo.h"

#include "app/DrawGlobals.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/Hand.h"
#include "app/rendering/CaptureVideo.h"
#include "app/soundTools/BackingTrack.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/net/ProgressEvent.h"

#include <algorithm>
#include <cmath>

namespace {
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("rendering::SimpleVideo");
    return s;
}

std::shared_ptr<pv::Sound> soundOf(const std::shared_ptr<BackingTrack>& track) {
    return track ? track->sound : nullptr;
}
} // namespace

// Turns a 0 to 1 volume into a whole percentage: 0.256 becomes 26, 1.7 is held at 100. NaN and
// infinity give 0, since rounding them to an integer has no defined result.
int SimpleVideo::percentOf(double volume) {
    if (!std::isfinite(volume)) return 0;
    return int(std::lround(std::clamp(volume, 0.0, 1.0) * 100));
}

SimpleVideo::SimpleVideo(std::shared_ptr<pv::Bitmap> preview, const std::string& format, int width, int height,
                         DrawCanvas& canvas_, pv::DisplayObject& captureContainer_, double frameRate)
    : filePointer(DrawGlobals::cachePath(VIDEO_FILENAME)), canvas(canvas_), captureContainer(captureContainer_) {
    // The logo and the hand are drawn for a canvas 1024 wide, so a 1280 wide movie scales them by
    // 1.25.
    const double s = width / 1024.0;
    canvas.logo->setScaleX(s);
    canvas.logo->setScaleY(s);
    canvas.hand->setHandScale(s);
    canvas.setWidth(width);
    canvas.setHeight(height);
    canvas.setAllowResize(false);
    canvas.run(false, true, false);
    DrawGlobals::renderFrameRate = frameRate;
    const double T = canvas.totalTimeInSeconds();
    // A negative or non-finite project time counts as 0, which still leaves a movie of one second.
    const double t = std::isfinite(T) && T > 0 ? T : 0;
    movieSeconds_ = int(std::floor(t + 1));
    auto& music = canvas.backingTrack;
    auto& voice = canvas.voiceoverTrack;
    captureVideo = std::make_unique<CaptureVideo>(
        VIDEO_FILENAME, width, height, movieSeconds_, canvas.x(), canvas.y(), format, soundOf(music),
        music && music->sound ? uint32_t(percentOf(music->volume())) : 0, soundOf(voice),
        voice && voice->sound ? uint32_t(percentOf(voice->volume())) : 0, canvas.drawOptions.loopSound);
    if (preview) preview->setBitmapData(captureVideo->drawData);
    // The second added at the end is kept here in fractions: 10.5 s at 25 frames give 287 steps,
    // while movieSeconds_ is 11.
    totalFrames = int(std::floor((t + 1) * frameRate));
    listening_ += captureVideo->addEventListener(CaptureVideo::READY_TO_CAPTURE,
                                                 [this](pv::Event&) { readyToCapture(); });
    listening_ += captureVideo->addEventListener(CaptureVideo::CAPTURE_COMPLETE,
                                                 [this](pv::Event&) { videoCaptureAllDone(); });
    listening_ += captureVideo->addEventListener(CaptureVideo::CAPTURE_FAILED, [this](pv::Event&) { captureFailed(); });
}

SimpleVideo::~SimpleVideo() {
    *alive_ = false;
    listening_.clear();
}

void SimpleVideo::start() {
    cancelled = false;
    captureVideo->prepare();
}

void SimpleVideo::progress(int done, int total) {
    pv::ProgressEvent e(uint64_t(done), uint64_t(total), PROGRESS);
    dispatchEvent(e);
}

void SimpleVideo::readyToCapture() {
    if (cancelled) return; // a cancel during the mix-down: no frame is stepped
    progress(0, 1);
    renderingFrame = 0;
    nextFrame();
}

void SimpleVideo::scheduleStep() {
    // A yield to the loop (input and redraws run), not a wait.
    std::weak_ptr<bool> alive = alive_;
    // The lambda holds only a weak reference, so a step still queued when this object is destroyed
    // finds the lock empty and does not touch it.
    pv::EventLoop::current().post([this, alive] {
        if (alive.lock()) nextFrame();
    });
}

void SimpleVideo::nextFrame() {
    // A step posted before a cancel still arrives here and must not move the canvas that was given
    // back.
    if (cancelled || !captureVideo->capturing) return;
    ++renderingFrame;
    canvas.tick();
    captureVideo->captureThis(captureContainer);
    if (cancelled || failed_) return; // the store failed: the failure is told
    if (renderingFrame >= totalFrames) {
        captureVideo->saveAndClose();
        return;
    }
    if (renderingFrame % 10 == 0) progress(renderingFrame, totalFrames);
    scheduleStep();
}

void SimpleVideo::videoCaptureAllDone() {
    // Set before the listeners run, so that a cancel() from one of them no longer deletes the
    // finished movie.
    complete_ = true;
    progress(1, 1);
    cancel(false);
    dispatchEvent(pv::Event(COMPLETE));
}

void SimpleVideo::captureFailed() {
    if (failed_) return;
    failed_ = true;
    SupportLog::report(source(), "the render failed: " + captureVideo->failure(), 4);
    // Stops a step that is still queued; the canvas is given back before FAILED is told, so
    // listeners find it usable.
    cancelled = true;
    giveCanvasBack();
    dispatchEvent(pv::Event(FAILED));
}

void SimpleVideo::cancel(bool deleteUnfinished) {
    cancelled = true;
    // Also during the mix-down, which stops and leaves no files.
    if (deleteUnfinished && !complete_) captureVideo->cancelled();
    giveCanvasBack();
}

// Writes fixed values instead of saved ones, so a second call, such as a cancel after completion,
// sets the same state again.
void SimpleVideo::giveCanvasBack() {
    canvas.stopAllRuns();
    canvas.setSlowMode(false);
    canvas.setEditMode(true);
    canvas.logo->setScaleX(1);
    canvas.logo->setScaleY(1);
    canvas.hand->setHandScale(1);
    canvas.logo->setVisible(true);
    canvas.setAllowResize(true);
    canvas.reflectOptions();
}
