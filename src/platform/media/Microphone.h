#pragma once
#include "platform/core/Connection.h"
#include "platform/core/EventDispatcher.h"
#include "platform/media/CaptureDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace pv {

class EventLoop;

// A microphone by number. It captures while something listens for
// "sampleData" (SampleDataEvent, mono floats at rate() kHz): the first
// listener opens the device, removing the last one closes it. The rate is
// given as a code: 5, 8, 11, 16, 22 or 44 (5,512 to 44,100 samples per
// second). Blocks quieter than the silence level (0-100, of full scale)
// are held back once the quiet has lasted the silence timeout; level 0
// delivers everything. The microphone is never played back to the
// speaker: loop-back is always off.
class Microphone : public EventDispatcher {
public:
    // Microphone number `index` on the current loop's capture devices.
    static std::unique_ptr<Microphone> get(int index = 0);
    Microphone(EventLoop& loop, int index, std::unique_ptr<CaptureDevice> device);
    ~Microphone() override;

    int index() const { return index_; }
    int rate() const { return rateCode_; }
    // Unknown codes are refused with a log line and the rate stays.
    void setRate(int code);
    static int rateHz(int code);

    double silenceLevel() const { return silenceLevel_; }
    int silenceTimeout() const { return silenceTimeoutMs_; }
    void setSilenceLevel(double level, int timeoutMs = -1);
    bool loopBack() const { return false; }
    void setLoopBack(bool on);
    int encodeQuality() const { return encodeQuality_; }
    void setEncodeQuality(int q) { encodeQuality_ = q; }

    bool capturing() const { return capturing_; }
    // Peak of the last block, 0-100 (-1 before any).
    double activityLevel() const { return activity_; }

protected:
    void listenersChanged(const std::string& type) override;

private:
    void openDevice();
    void closeDevice();
    void poll();

    EventLoop& loop_;
    int index_;
    std::unique_ptr<CaptureDevice> device_;
    Connection poller_;
    int rateCode_ = 8;
    double silenceLevel_ = 10;
    int silenceTimeoutMs_ = 2000;
    int encodeQuality_ = 6;
    bool capturing_ = false;
    double activity_ = -1;
    double quietMs_ = 0;
    std::vector<float> scratch_;
};

} // namespace pv
