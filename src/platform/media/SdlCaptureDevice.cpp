/*
 * Records mono float samples from one SDL capture device. open() starts the device, SDL's thread
 * then pushes what arrives through callback() into ring_, and read() moves it from there to the
 * caller. close() undoes however much of open() succeeded, so open() uses it both on its own
 * failures and to restart.
 */
#include "platform/media/SdlCaptureDevice.h"

#include "platform/core/Log.h"

#include <SDL.h>

namespace pv {

SdlCaptureDevice::~SdlCaptureDevice() { close(); }

bool SdlCaptureDevice::open(int rateHz) {
    close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::warn("Microphone", std::string("no audio: ") + SDL_GetError());
        return false;
    }
    subsystem_ = true;
    // The 1 asks for capture devices, not playback.
    int count = SDL_GetNumAudioDevices(1);
    if (index_ < 0 || index_ >= count) {
        Log::warn("Microphone", "no microphone number " + std::to_string(index_) + " (" + std::to_string(count) +
                                    " present)");
        close();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = rateHz;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &SdlCaptureDevice::callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(SDL_GetAudioDeviceName(index_, 1), 1, &want, &have, 0);
    if (device_ == 0) {
        Log::warn("Microphone", std::string("cannot open the microphone: ") + SDL_GetError());
        close();
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlCaptureDevice::close() {
    // The device goes before the subsystem it runs on; both are cleared, so a second close() does
    // nothing.
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
}

void SdlCaptureDevice::callback(void* self, uint8_t* stream, int len) {
    auto* dev = static_cast<SdlCaptureDevice*>(self);
    dev->ring_.push(reinterpret_cast<const float*>(stream), std::size_t(len) / sizeof(float));
}

void SdlCaptureDevice::read(std::vector<float>& out) {
    std::size_t n = ring_.available();
    if (n == 0) return;
    std::size_t at = out.size();
    out.resize(at + n);
    // Trims out to the count pop() really gave, in case it is below n.
    out.resize(at + ring_.pop(out.data() + at, n));
}

} // namespace pv
