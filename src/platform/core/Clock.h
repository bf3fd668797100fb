#pragma once
#include <chrono>
#include <cstdint>

namespace pv {

// Time source of the event loop. Two readings: a monotonic millisecond
// counter (what timers and frame pacing use) and wall-clock milliseconds
// since 1970 (what ids, file dates and log lines use).
class Clock {
public:
    virtual ~Clock() = default;
    virtual double nowMs() const = 0;
    virtual double epochMs() const = 0;
};

class RealClock final : public Clock {
public:
    RealClock() : start_(std::chrono::steady_clock::now()) {}
    double nowMs() const override {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    }
    double epochMs() const override {
        return double(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count());
    }
private:
    std::chrono::steady_clock::time_point start_;
};

// Deterministic clock for tests and headless rendering: time moves only
// when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double epochStartMs = 1767225600000.0) : epochStart_(epochStartMs) {}
    double nowMs() const override { return now_; }
    double epochMs() const override { return epochStart_ + now_; }
    void set(double ms) { now_ = ms; }
    void advance(double ms) { now_ += ms; }
private:
    double epochStart_;
    double now_ = 0;
};

} // namespace pv
