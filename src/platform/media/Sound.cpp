/*
 * Decodes MP3 data into a SoundBuffer and hands that buffer to the mixer to play, even while it is
 * still growing. load() feeds bytes from its HttpTransfer hooks and loadMp3() feeds a whole array,
 * both through beginStream(), appendStream() and endStream(); loadSamples() needs no decoder.
 * decoder_ exists only while a stream is open, so it is also the guard that makes late stream
 * calls do nothing. Success and failure both pass through finishLoad(), which marks the buffer
 * complete.
 */
#include "platform/media/Sound.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/media/Mixer.h"
#include "platform/media/SoundChannel.h"
#include "platform/net/HttpTransfer.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/ProgressEvent.h"

#include <algorithm>

namespace pv {

Sound::Sound() = default;
Sound::~Sound() { close(); }

void Sound::load(const HttpRequest& request) {
    beginStream(request.url);
    fed_ = 0;
    refused_ = false;
    HttpTransfer::Hooks hooks;
    hooks.response = [this] {
        // An error page is not MP3: from here feedFromTransfer() ignores the body, and done
        // reports the status.
        if (transfer_->status() >= 400) refused_ = true;
    };
    hooks.progress = [this](uint64_t, uint64_t total) {
        if (total > 0) bytesTotal_ = int64_t(total);
        feedFromTransfer();
    };
    hooks.done = [this](const HttpTransfer::Result& r) {
        feedFromTransfer();
        if (!transfer_) return; // the data already failed to decode
        int status = transfer_->status();
        // Let the transfer go before telling anyone, so a listener may load again.
        std::unique_ptr<HttpTransfer> finished = std::move(transfer_);
        if (!r.ok)
            fail(r.error.empty() ? std::string("the download failed") : r.error, status);
        else if (status >= 400)
            fail("HTTP status " + std::to_string(status), status);
        else
            endStream();
    };
    EventLoop* loop = EventLoop::currentOrNull();
    if (!loop) {
        fail("no event loop to load on");
        return;
    }
    transfer_ = std::make_unique<HttpTransfer>(*loop, request, std::move(hooks));
}

void Sound::feedFromTransfer() {
    if (!transfer_ || refused_ || !decoder_) return;
    auto& body = transfer_->body();
    // Only the new tail is decoded: with fed_ at 1000 and 2500 bytes in the body, bytes 1000 to
    // 2499 go in. fed_ moves on before appendStream() dispatches events.
    if (body.size() > fed_) {
        std::size_t from = fed_;
        fed_ = body.size();
        appendStream(body.data() + from, body.size() - from);
    }
}

void Sound::loadMp3(const std::vector<uint8_t>& bytes) {
    beginStream(url_.empty() ? std::string("(bytes)") : url_, int64_t(bytes.size()));
    appendStream(bytes.data(), bytes.size());
    // A decoding error has already gone through fail(), which drops decoder_.
    if (decoder_) endStream();
}

void Sound::beginStream(const std::string& url, int64_t bytesTotal) {
    close();
    url_ = url;
    error_.clear();
    failed_ = false;
    bytesLoaded_ = 0;
    bytesTotal_ = bytesTotal;
    extractPos_ = 0;
    // A new buffer, not a cleared one: channels started on the old one may still hold it.
    buffer_ = std::make_shared<SoundBuffer>();
    buffer_->channels = 2;
    decoder_ = std::make_unique<Mp3Decoder>();
    dispatchEvent(Event(OPEN));
}

void Sound::appendStream(const uint8_t* data, std::size_t size) {
    if (!decoder_ || !buffer_) return;
    bytesLoaded_ += int64_t(size);
    if (!decoder_->feed(data, size, buffer_->samples)) {
        fail(decoder_->error());
        return;
    }
    dispatchEvent(ProgressEvent(uint64_t(bytesLoaded_), uint64_t(std::max<int64_t>(0, bytesTotal_))));
}

void Sound::endStream() {
    if (!decoder_ || !buffer_) return;
    if (!decoder_->finish(buffer_->samples)) {
        fail(decoder_->error());
        return;
    }
    if (decoder_->framesDecoded() == 0) {
        fail("no MP3 audio in the data");
        return;
    }
    // The buffer is marked complete before listeners hear COMPLETE.
    finishLoad();
    dispatchEvent(Event(COMPLETE));
}

void Sound::failStream(const std::string& message) {
    if (!decoder_ || !buffer_) return;
    fail(message);
}

// Frames decoded before the error stay in buffer_, so play() can still use them. The event goes
// out last, when the state is settled.
void Sound::fail(const std::string& message, int status) {
    error_ = message;
    failed_ = true;
    Log::write(Log::InvalidData, "Sound", "cannot load " + url_ + ": " + message);
    transfer_.reset();
    finishLoad();
    dispatchEvent(IOErrorEvent(message, 0, status));
}

void Sound::finishLoad() {
    decoder_.reset();
    if (buffer_) buffer_->complete = true;
}

void Sound::loadSamples(const float* mono, std::size_t count) {
    close();
    url_.clear();
    error_.clear();
    failed_ = false;
    extractPos_ = 0;
    buffer_ = std::make_shared<SoundBuffer>();
    buffer_->channels = 1;
    buffer_->samples.assign(mono, mono + count);
    buffer_->complete = true;
    bytesLoaded_ = bytesTotal_ = int64_t(count * sizeof(float));
}

void Sound::close() {
    transfer_.reset();
    decoder_.reset();
    if (buffer_) buffer_->complete = true; // waiting channels end with what they have
    buffer_.reset();
}

// A negative startFrame continues where the last call stopped. With 1000 frames, 512 asked from
// frame 900 give 100, or 200 floats; extractPos_ becomes 1000 and the next continuing call returns
// 0 unless the buffer has grown. Samples are appended to target, two floats per frame even for a
// mono buffer.
std::size_t Sound::extract(std::vector<float>& target, std::size_t frames, int64_t startFrame) {
    if (!buffer_) return 0;
    int64_t from = startFrame < 0 ? extractPos_ : startFrame;
    int64_t total = buffer_->frames();
    if (from >= total) {
        extractPos_ = std::max<int64_t>(from, 0);
        return 0;
    }
    auto n = std::size_t(std::min<int64_t>(int64_t(frames), total - from));
    target.reserve(target.size() + n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        float l, r;
        buffer_->frameAt(from + int64_t(i), l, r);
        target.push_back(l);
        target.push_back(r);
    }
    extractPos_ = from + int64_t(n);
    return n;
}

std::shared_ptr<SoundChannel> Sound::play(double startMs, int plays, double volume) {
    if (!buffer_) return nullptr;
    // A failed load with some decoded frames still plays those; an empty buffer that is still
    // loading is accepted too.
    if (failed_ && buffer_->frames() == 0) return nullptr;
    EventLoop* loop = EventLoop::currentOrNull();
    if (!loop) {
        Log::warn("Sound", "play without an event loop: nothing plays");
        return nullptr;
    }
    return Mixer::of(*loop).start(buffer_, startMs, plays, volume);
}

} // namespace pv
