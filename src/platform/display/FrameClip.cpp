/*
 * Steps a clip through frames numbered from 1, driven by the event loop's frame callback. Moves go
 * through show(), which stores the frame, draws it and then runs its script. setPlaying() changes
 * the playing flag and the callback connection together, and scripts may call back into either.
 */
#include "platform/display/FrameClip.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"

#include <algorithm>

namespace pv {

FrameClip::FrameClip(int totalFrames, FrameDrawer drawer)
    : totalFrames_(std::max(1, totalFrames)), drawer_(std::move(drawer)) {
    // Drawn directly, not through show(), so no frame script runs here.
    if (drawer_) drawer_(*this, 1);
}

std::string FrameClip::currentLabel() const {
    std::string best;
    int bestFrame = 0;
    // Picks the nearest label at or before the current frame: with labels at 1 and 10, frame 12
    // reports the one at 10.
    for (auto& [label, frame] : labels_)
        if (frame <= current_ && frame > bestFrame) {
            best = label;
            bestFrame = frame;
        }
    return best;
}

int FrameClip::frameOfLabel(const std::string& label) const {
    auto it = labels_.find(label);
    // Frames start at 1, so 0 can mean "no such label".
    return it == labels_.end() ? 0 : it->second;
}

void FrameClip::show(int frame) {
    frame = std::clamp(frame, 1, totalFrames_);
    // Showing the current frame again neither redraws it nor reruns its script.
    if (frame == current_) return;
    current_ = frame;
    if (drawer_) drawer_(*this, frame);
    invalidate();
    auto it = scripts_.find(frame);
    if (it != scripts_.end()) {
        auto fn = it->second; // a script may replace itself
        fn();
    }
}

void FrameClip::setPlaying(bool p) {
    playing_ = p;
    if (!p) {
        pump_.disconnect();
        return;
    }
    // Repeated play() calls must not add a second callback, which would advance the clip twice per
    // tick.
    if (pump_.connected()) return;
    EventLoop* loop = EventLoop::currentOrNull();
    if (!loop) {
        Log::warn("display", "FrameClip.play without an event loop; the clip will not advance");
        return;
    }
    pump_ = loop->addFrameCallback([this] { enterFrame(); });
}

void FrameClip::play() { setPlaying(true); }
void FrameClip::stop() { setPlaying(false); }

void FrameClip::gotoAndStop(int frame) {
    // Stopping first lets the target frame's script call play() and have it last.
    setPlaying(false);
    show(frame);
}

void FrameClip::gotoAndPlay(int frame) {
    show(frame);
    setPlaying(true);
}

namespace {
// The frame a label names, or 0 (logged) when the clip has no such label.
int labelledFrame(const FrameClip& clip, const std::string& label) {
    int f = clip.frameOfLabel(label);
    if (!f) Log::warn("display", "FrameClip: unknown frame label '" + label + "'");
    return f;
}
} // namespace

void FrameClip::gotoAndStop(const std::string& label) {
    if (int f = labelledFrame(*this, label)) gotoAndStop(f);
}

void FrameClip::gotoAndPlay(const std::string& label) {
    if (int f = labelledFrame(*this, label)) gotoAndPlay(f);
}

void FrameClip::nextFrame() { gotoAndStop(std::min(current_ + 1, totalFrames_)); }
void FrameClip::prevFrame() { gotoAndStop(std::max(current_ - 1, 1)); }

void FrameClip::enterFrame() {
    if (!playing_) return;
    if (current_ < totalFrames_) {
        show(current_ + 1);
        // Reads current_ afresh because the frame's script may have jumped elsewhere.
        if (current_ == totalFrames_) {
            // Stops before the event goes out, so a listener can start the clip again.
            if (!loop_) setPlaying(false);
            Event e(FRAMES_END);
            dispatchEvent(e);
        }
        return;
    }
    // At the last frame already (a single-frame clip, or one sent there).
    if (loop_) {
        // The last frame lasts a full tick before the wrap. A single-frame clip stays on frame 1,
        // so it reports its end here on each tick.
        show(1);
        if (totalFrames_ == 1) {
            Event e(FRAMES_END);
            dispatchEvent(e);
        }
    } else {
        setPlaying(false);
    }
}

} // namespace pv
