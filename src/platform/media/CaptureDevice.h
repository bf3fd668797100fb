#pragma once
#include <vector>

namespace pv {

// A source of microphone samples: mono floats at the rate it was opened
// with. read() runs on the loop thread and takes what has arrived.
class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;
    virtual bool open(int rateHz) = 0;
    virtual void close() = 0;
    virtual void read(std::vector<float>& out) = 0;
};

} // namespace pv
