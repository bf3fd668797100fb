/*
 * Plays the mixer's stream on the SDL sound device. pump() runs on the loop thread and renders
 * chunks into ring_, while SDL's thread calls callback(), which pops them; the ring is all the two
 * share. A nonzero device_ tells the destructor that there is something to close.
 */
#include "platform/media/SdlAudioOutput.h"

#include "platform/core/Log.h"
#include "platform/media/Mixer.h"
#include "platform/media/SoundBuffer.h"

#include <SDL.h>

#include <cstring>

namespace pv {
namespace {
constexpr std::size_t kAheadFrames = 2646; // 60 ms
constexpr std::size_t kChunkFrames = 512;
} // namespace

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::warn("SdlAudioOutput", std::string("no audio: ") + SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<SdlAudioOutput> out(new SdlAudioOutput());
    SDL_AudioSpec want{}, have{};
    want.freq = SoundBuffer::RATE;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioOutput::callback;
    want.userdata = out.get();
    out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); // SDL converts to the device's format
    if (out->device_ == 0) {
        Log::warn("SdlAudioOutput", std::string("cannot open the sound device: ") + SDL_GetError());
        // device_ is 0 here, so the destructor will not do this.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(out->device_, 0);
    return out;
}

SdlAudioOutput::~SdlAudioOutput() {
    if (device_) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudioOutput::callback(void* self, uint8_t* stream, int len) {
    auto* out = static_cast<SdlAudioOutput*>(self);
    auto* dst = reinterpret_cast<float*>(stream);
    std::size_t want = std::size_t(len) / sizeof(float);
    std::size_t got = out->ring_.pop(dst, want);
    if (got < want) std::memset(dst + got, 0, (want - got) * sizeof(float));
}

void SdlAudioOutput::pump(Mixer& mixer) {
    scratch_.resize(kChunkFrames * 2);
    // Counts are in floats, two per frame. From an empty ring this adds six chunks: five make
    // 5120, still below 5292, and the sixth brings 6144, or 3072 frames.
    while (ring_.available() < kAheadFrames * 2 && ring_.space() >= kChunkFrames * 2) {
        mixer.render(scratch_.data(), int64_t(kChunkFrames));
        ring_.push(scratch_.data(), scratch_.size());
    }
}

} // namespace pv
