/*
 * Plays one track through a Sound and at most one current SoundChannel, and can download the track
 * into a local file. setUrl replaces the Sound and loads it, and events tell whether it became
 * ready. Play, pause, resume and stop work by starting or dropping the channel, while a tween can
 * fade it out first. A downloaded body is checked for MP3 audio, written to disk and fed back
 * through setUrl. In samples mode, raw floats are loaded straight into the Sound instead.
 */
#include "app/soundTools/BackingTrack.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/FilePro.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/Zlib.h"
#include "platform/core/EventLoop.h"
#include "platform/media/Mp3Decoder.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/ProgressEvent.h"
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("soundTools::BackingTrack");
    return s;
}

// Upper limit for inflated sample data, 1 GiB, passed to the decompressor.
constexpr std::size_t kMaxSamplesBytes = std::size_t(1) << 30;
constexpr int kLoopingPlays = 999;
constexpr double kReplayStartMs = 5;
constexpr double kFadeSeconds = 1;
} // namespace

BackingTrack::BackingTrack(const std::string& url, bool loadNow, bool loadAsPCMData, std::optional<TrackInfo> info)
    : trackInfo(std::move(info)), sound(std::make_shared<pv::Sound>()), samples_(loadAsPCMData) {
    if (loadNow) {
        setUrl(url);
    } else {
        // Without loadNow the address is resolved but nothing is loaded, so makeTrackLocal can
        // still download it later.
        url_ = url;
        if (!samples_) request_ = DrawGlobals::checkURL(url_, true);
    }
}

BackingTrack::~BackingTrack() {
    // A fade still running must not reach this track.
    fadeGuard_.reset();
    if (fadeTween_ && pv::EventLoop::currentOrNull()) pv::Tween::kill(fadeTween_);
    channelEnd_.disconnect();
    if (channel_) channel_->stop();
}

// In samples mode just the address is stored, since the audio arrives through createBackingFromBA.
// Otherwise the old channel, listeners and Sound are dropped first, so late events of the former
// track cannot change loaded.
void BackingTrack::setUrl(const std::string& address) {
    url_ = address;
    if (samples_) return;
    stop(false, true);
    request_ = DrawGlobals::checkURL(url_, true);
    SupportLog::report(source(), "SoundURL after checkURL: " + request_, 4);
    soundListeners_.clear();
    if (sound) sound->close();
    sound = std::make_shared<pv::Sound>();
    loaded = false;
    soundListeners_ += sound->addEventListener(pv::Sound::COMPLETE, [this](pv::Event&) {
        loaded = true;
        dispatchEvent(pv::Event(TRACK_READY));
    });
    soundListeners_ += sound->addEventListener(pv::Sound::IO_ERROR, [this](pv::Event&) {
        SupportLog::report(source(), "invalid Sound IO event (" + request_ + ")", 4);
        loaded = false;
        dispatchEvent(pv::Event(INVALID_TRACK));
    });
    // The load completes later, in turn with other work, as a download would.
    if (auto* loop = pv::EventLoop::currentOrNull()) {
        // The task holds the Sound weakly: if another setUrl or a kill has let it go before the
        // task runs, the load is skipped.
        std::weak_ptr<pv::Sound> weak = sound;
        std::string request = request_;
        loop->post([weak, request] {
            if (auto s = weak.lock()) s->load(request);
        });
    } else {
        startLoad();
    }
}

// Used when there is no event loop; the load then starts inside setUrl, and an exception is
// reported as INVALID_TRACK.
void BackingTrack::startLoad() {
    try {
        sound->load(request_);
    } catch (const std::exception& e) {
        SupportLog::report(source(), "set: " + url_ + " (" + request_ + ") : " + e.what(), 4);
        dispatchEvent(pv::Event(INVALID_TRACK));
    }
}

double BackingTrack::lengthInSec() const { return sound ? sound->length() / 1000.0 : 0; }

std::vector<float> BackingTrack::decodeSamples(const std::vector<uint8_t>& given) {
    const std::vector<uint8_t>* bytes = &given;
    auto inflated = pv::Zlib::uncompress(given, kMaxSamplesBytes);
    // Data that does not inflate is taken as uncompressed samples. The result must stay in scope,
    // because bytes points into it.
    if (inflated) bytes = &*inflated;
    // Whole floats only: 10 bytes give 2 samples and the last 2 bytes are ignored.
    std::size_t count = bytes->size() / 4;
    std::vector<float> out(count);
    const uint8_t* p = bytes->data();
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        // Samples are stored high byte first, so 3F 80 00 00 becomes 0x3F800000, which is 1.0. The
        // memcpy moves the bits over without converting the number.
        uint32_t u = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
        std::memcpy(&out[i], &u, 4);
    }
    return out;
}

// Samples are ready on return and raise no event. MP3 data is written under a time-based name
// first, because setUrl loads it from that file. An exception is logged and not passed on.
void BackingTrack::createBackingFromBA(std::vector<uint8_t> bytes) {
    try {
        if (samples_) {
            if (!sound) return;
            sound->loadSamples(decodeSamples(bytes));
            loaded = true;
            return;
        }
        std::string name = std::to_string(DrawGlobals::getTimeUint()) + ".mp3";
        DrawGlobals::docsPath(name).writeFile(bytes);
        setUrl(name);
        dispatchEvent(pv::Event(GOT_LOCAL_TRACK_DATA));
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("createBackingFromBA: ") + e.what(), 4);
    }
}

bool BackingTrack::holdsMp3(const std::vector<uint8_t>& bytes) {
    // Decoding a little is enough to tell audio from an error page.
    pv::Mp3Decoder decoder;
    std::vector<float> scratch;
    constexpr std::size_t kStep = 16 * 1024;
    // Feeds 16 KiB at a time and stops at the first decoded frame, so a long song is not decoded
    // whole. A body of 40 KiB takes at most three steps: 16, 16 and 8.
    for (std::size_t at = 0; at < bytes.size(); at += kStep) {
        std::size_t n = std::min(kStep, bytes.size() - at);
        if (!decoder.feed(bytes.data() + at, n, scratch)) return decoder.framesDecoded() > 0;
        if (decoder.framesDecoded() > 0) return true;
        scratch.clear();
    }
    // Lets the decoder deal with what it still holds, which matters for very short files. Empty
    // input gets here directly and yields false.
    decoder.finish(scratch);
    return decoder.framesDecoded() > 0;
}

void BackingTrack::setVolume(double v) {
    // Kept even without a channel, as startChannel gives it to the next one.
    volume_ = v;
    if (channel_) channel_->setVolume(v);
}

void BackingTrack::play(bool loop) {
    LOOPS_NUMBER = loop ? kLoopingPlays : 1;
    replay();
}

void BackingTrack::replay() {
    if (!sound) return;
    // The fade has to end before the new channel starts, because its setter acts on whichever
    // channel is current and would turn the new one down.
    cancelFade();
    stopChannel();
    startChannel(kReplayStartMs, LOOPS_NUMBER, false);
}

void BackingTrack::pause() {
    if (channel_) {
        pausePosition_ = channel_->position();
        stopChannel();
    } else {
        // Minus one means there is no place to resume from, and resume then does nothing.
        pausePosition_ = -1;
    }
}

void BackingTrack::resume(double fromPosition) {
    double position = fromPosition == -1 ? pausePosition_ : fromPosition;
    // Written as a negated comparison so that NaN is refused along with negative positions.
    if (!sound || !(position >= 0)) return;
    cancelFade();
    stopChannel();
    const double length = sound->length();
    // A track that does not loop plays its sound once: stepped past its end
    // it stays silent, and it never starts over after its end.
    const bool loops = LOOPS_NUMBER > 1;
    if (length != 0) {
        if (position >= length) {
            // Wraps the place into the track: 65000 ms in a track of 60000 ms starts at 5000.
            if (loops) startChannel(std::fmod(position, length), LOOPS_NUMBER, false);
        } else {
            // Plays the rest once; a looping track that is no voice-over then starts again near
            // its beginning with the full number of plays.
            startChannel(position, 1, loops && !isVoiceOver);
        }
    } else {
        startChannel(position, LOOPS_NUMBER, false);
        if (!channel_)
            SupportLog::report(source(), "resume: nothing decoded to play at " + std::to_string(position) + " ms", 4);
    }
    pausePosition_ = -1;
}

void BackingTrack::startChannel(double startMs, int plays, bool restartAtEnd) {
    channel_ = sound ? sound->play(startMs, plays, volume_) : nullptr;
    if (!channel_) return;
    // At the end of the sound channel_ becomes null, which is how pause and stop know that nothing
    // is playing. The restarted channel gets false, because LOOPS_NUMBER already carries the
    // looping from there.
    channelEnd_ = channel_->addEventListener(pv::SoundChannel::SOUND_COMPLETE, [this, restartAtEnd](pv::Event&) {
        channel_.reset();
        if (restartAtEnd) startChannel(kReplayStartMs, LOOPS_NUMBER, false);
    });
}

void BackingTrack::stopChannel() {
    // Disconnecting before the stop keeps the end handler from restarting a track that is being
    // stopped on purpose.
    channelEnd_.disconnect();
    if (channel_) channel_->stop();
    channel_.reset();
}

void BackingTrack::cancelFade() {
    fadeGuard_.reset();
    if (fadeTween_) pv::Tween::kill(std::exchange(fadeTween_, 0));
}

// Works in three ways: kill gives up the Sound and any download, immediate drops the channel at
// once, and otherwise the channel fades out. After a kill, replay and resume do nothing, as they
// need a Sound.
void BackingTrack::stop(bool kill, bool immediate) {
    if (kill) {
        cancelFade();
        stopChannel();
        cancelDownload();
        soundListeners_.clear();
        if (sound) {
            try {
                sound->close();
            } catch (const std::exception&) {
            }
        }
        sound.reset();
        loaded = false;
        return;
    }
    if (immediate) {
        cancelFade();
        stopChannel();
        return;
    }
    if (!channel_) return;
    cancelFade();
    // The fade runs on its own value and leaves volume_ alone, so the next play starts at the
    // volume that was set.
    fadeVolume = volume_;
    fadeGuard_ = std::make_shared<int>(0);
    pv::Tween::Options options;
    options.duration = kFadeSeconds; // the animation library's own ease: quiet well before the end
    options.guard = fadeGuard_;
    options.onComplete = [this] {
        // The tween has finished, so its id is cleared first and cancelFade does not try to kill
        // it again.
        fadeTween_ = 0;
        fadeGuard_.reset();
        endChannelFade();
    };
    fadeTween_ = pv::Tween::to(this,
                               {{[this] { return fadeVolume; },
                                 [this](double v) {
                                     fadeVolume = v;
                                     if (channel_) channel_->setVolume(v);
                                 },
                                 0.0}},
                               std::move(options));
}

void BackingTrack::endChannelFade() {
    cancelFade();
    stopChannel();
}

void BackingTrack::cancelDownload() {
    // Clearing the listeners before the close keeps the closing loader from reporting back to this
    // track.
    loaderListeners_.clear();
    if (loader_) loader_->close();
    loader_.reset();
}

void BackingTrack::downloadFailed(const std::string& why) {
    SupportLog::report(source(), "makeTrackLocal: " + request_ + " : " + why, 4);
    cancelDownload();
    if (showProgress) showProgress(1);
    dispatchEvent(pv::Event(DOWNLOAD_ERROR));
}

// Replaces any download still running. The progress callback gets -1 at the start, fractions while
// the size is known, and 1 at the end, whether the download succeeded or failed.
void BackingTrack::makeTrackLocal(bool custom) {
    custom_ = custom;
    cancelDownload();
    if (showProgress) showProgress(-1);
    loader_ = std::make_unique<pv::URLLoader>();
    loaderListeners_ += loader_->addEventListener(pv::ProgressEvent::PROGRESS, [this](pv::Event& e) {
        auto& p = static_cast<pv::ProgressEvent&>(e);
        // An unknown total would mean dividing by zero, so no fraction is given then; the event is
        // still passed on.
        if (showProgress && p.bytesTotal > 0) showProgress(double(p.bytesLoaded) / double(p.bytesTotal));
        dispatchEvent(pv::ProgressEvent(p.bytesLoaded, p.bytesTotal, DOWNLOAD_PROGRESS));
    });
    loaderListeners_ += loader_->addEventListener(pv::IOErrorEvent::IO_ERROR, [this](pv::Event& e) {
        downloadFailed(static_cast<pv::IOErrorEvent&>(e).text);
    });
    loaderListeners_ += loader_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
        // Only a successful answer (or a local read) that holds audio
        // replaces the track: an error page is never stored as the song.
        const std::string scheme = pv::HttpRequest(request_).scheme();
        const int status = loader_->status();
        // The status counts for web addresses alone, since a local read has no HTTP answer to
        // judge.
        if ((scheme == "http" || scheme == "https") && (status < 200 || status > 299)) {
            downloadFailed("HTTP status " + std::to_string(status));
            return;
        }
        std::vector<uint8_t> bytes = loader_->data();
        if (!holdsMp3(bytes)) {
            downloadFailed("the answer holds no MP3 audio (" + std::to_string(bytes.size()) + " bytes)");
            return;
        }
        // The bytes are already in a local vector, so the loader can go before the track is
        // replaced.
        cancelDownload();
        createBackingFromBA(std::move(bytes));
        if (showProgress) showProgress(1);
    });
    loader_->load(pv::HttpRequest(request_));
}
