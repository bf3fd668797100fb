/*
 * Plays a GIF by swapping decoded frames in a child Bitmap. prep() comes first and shows frame 0;
 * startRunning() then sets a timer in real time, while in render mode the caller steps the player
 * through tick(). Steps are counted against the draw time, and ALL_DONE goes out once per run.
 */
#include "app/gif/PlayGIF.h"

#include "app/DrawGlobals.h"
#include "app/drawing/GIFtoXML.h"
#include "app/gif/FileTypeError.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
std::string oneDecimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}
} // namespace

PlayGIF::PlayGIF() : shown_(pv::Bitmap::create(nullptr, false)) { addChild(shown_); }

// The timer's callback holds a bare this, so it has to be cleared before the object goes.
PlayGIF::~PlayGIF() { stopRunning(); }

bool PlayGIF::prep(const pugi::xml_node& content) {
    int status = GIFDecoder::STATUS_OPEN_ERROR;
    try {
        auto bytes = GIFtoXML::decode(content);
        GIFSize = bytes ? unsigned(bytes->size()) : 0;
        // Missing bytes become an empty view, which read() answers with an error status; data that
        // is no GIF throws and lands in the handler below.
        status = gif.read(bytes ? pv::ByteView(*bytes) : pv::ByteView());
    } catch (const std::exception& e) {
        SupportLog::report(LogSource::ofClass("gif::PlayGIF"), std::string("prep: Invalid GIF file: ") + e.what(), 4);
        return false;
    }
    if (status != GIFDecoder::STATUS_OK || gif.getFrameCount() < 1) return false;
    show(0);
    return true;
}

double PlayGIF::defaultTiming() const {
    // Summed as reals: a long GIF's delays cannot wrap round to 0.
    double sum = 0;
    for (int i = 0; i < gif.getFrameCount(); ++i) sum += double(gif.getDelay(i));
    return sum > 0 ? sum : 500;
}

std::string PlayGIF::getGIFDescription() const {
    const pv::Rectangle r = gif.getFrameSize();
    return "Animated GIF, " + std::to_string(gif.getFrameCount()) + " frames (" + std::to_string(int(r.width)) +
           " wide x " + std::to_string(int(r.height)) + " high) - " + oneDecimal(defaultTiming() / 1000) +
           " seconds long, using " + oneDecimal(GIFSize / 1024.0) + "K memory";
}

pv::BitmapData& PlayGIF::getSnapshot(pv::BitmapData& target) {
    target.fillRect(target.rect(), 0x00000000);
    if (gif.getFrameCount() < 1) return target;
    const auto& frame = gif.getFrame(0).bitmapData;
    if (!frame || frame->width() <= 0 || frame->height() <= 0) return target;
    // The smaller ratio fits both sides: a 200 by 100 frame in a 100 by 100 target is scaled by
    // 0.5 to 100 by 50.
    const double f = std::min(double(target.width()) / frame->width(), double(target.height()) / frame->height());
    auto picture = pv::Bitmap::create(frame, true);
    picture->setFilters(filters());
    target.draw(*picture, pv::Matrix(f, 0, 0, f, 0, 0), {}, pv::BlendMode::Normal, std::nullopt, true);
    return target;
}

void PlayGIF::show(int index) {
    index_ = index;
    shown_->setBitmapData(gif.getFrame(index).bitmapData);
}

void PlayGIF::rewind() {
    if (gif.getFrameCount() > 0) show(0);
}

void PlayGIF::startRunning(double drawTime, bool renderMode) {
    targetTime = std::isfinite(drawTime) && drawTime > 0 ? drawTime : 0;
    slowMode = renderMode;
    steps_ = 0;
    signalled_ = false;
    if (!slowMode) {
        stopRunning();
        index_ = 0;
        interval = pv::EventLoop::current().setInterval([this] { tick(25); }, 40);
    }
}

void PlayGIF::tick(double framesPerSecond) {
    if (DrawGlobals::isCanvasPaused) return;
    if (gif.getFrameCount() > 1) show((index_ + 1) % gif.getFrameCount());
    ++steps_;
    // At 25 steps a second a draw time of 2000 ms is reached at step 50, and one of 0 at the first
    // step. Steps are not counted while the canvas is paused.
    if (!signalled_ && steps_ >= framesPerSecond * targetTime / 1000) {
        // Set before the dispatch, so a listener that calls startRunning() for another run does
        // not have its cleared flag overwritten.
        signalled_ = true;
        dispatchEvent(pv::Event(ALL_DONE));
    }
}

void PlayGIF::stopRunning() {
    if (interval == 0) return;
    if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearInterval(interval);
    interval = 0;
}
