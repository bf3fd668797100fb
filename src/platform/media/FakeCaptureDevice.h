#pragma once
#include "platform/media/CaptureDevice.h"

#include <memory>
#include <vector>

namespace pv {

// A microphone for tests: samples pushed by the test come out at the next
// read. The state is shared so a test keeps a handle after the device has
// been handed to a Microphone.
class FakeCaptureDevice final : public CaptureDevice {
public:
    struct State {
        bool available = true; // false: open() fails
        bool open = false;
        int rateHz = 0;
        int opens = 0;
        std::vector<float> pending;
    };

    explicit FakeCaptureDevice(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool open(int rateHz) override {
        if (!state_->available) return false;
        state_->open = true;
        state_->rateHz = rateHz;
        ++state_->opens;
        return true;
    }
    void close() override { state_->open = false; }
    void read(std::vector<float>& out) override {
        if (!state_->open) return;
        out.insert(out.end(), state_->pending.begin(), state_->pending.end());
        state_->pending.clear();
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace pv
