/*
 * Holds the factory that makes a loop's capture devices; setting an empty one brings the SDL
 * default back, so make() has something to call.
 */
#include "platform/media/CaptureDevices.h"

#include "platform/core/EventLoop.h"
#include "platform/media/SdlCaptureDevice.h"

namespace pv {
namespace {
std::unique_ptr<CaptureDevice> sdlDevice(int index) { return std::make_unique<SdlCaptureDevice>(index); }
} // namespace

CaptureDevices::CaptureDevices(EventLoop&) : factory_(sdlDevice) {}

CaptureDevices& CaptureDevices::of(EventLoop& loop) { return loop.service<CaptureDevices>(); }

void CaptureDevices::setFactory(Factory f) { factory_ = f ? std::move(f) : Factory(sdlDevice); }

} // namespace pv
