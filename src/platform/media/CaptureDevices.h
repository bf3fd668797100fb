#pragma once
#include "platform/media/CaptureDevice.h"

#include <functional>
#include <memory>

namespace pv {

class EventLoop;

// Makes the capture device behind microphone number n; one per loop
// (EventLoop::service<CaptureDevices>()). By default SDL2 capture; tests
// install a factory of fakes.
class CaptureDevices {
public:
    using Factory = std::function<std::unique_ptr<CaptureDevice>(int index)>;
    explicit CaptureDevices(EventLoop& loop);
    static CaptureDevices& of(EventLoop& loop);

    void setFactory(Factory f);
    std::unique_ptr<CaptureDevice> make(int index) const { return factory_(index); }

private:
    Factory factory_;
};

} // namespace pv
