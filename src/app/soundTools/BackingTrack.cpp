#include "app/soundTools/BackingTrack.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/FilePro.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/Zlib.h"
#include "platform/core/EventLoop.h"

#include <cstring>

namespace {
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("soundTools::BackingTrack");
    return s;
}

constexpr std::size_t kMaxSamplesBytes = std::size_t(1) << 30;
} // namespace

BackingTrack::BackingTrack(const std::string& url, bool loadNow, bool loadAsPCMData, std::optional<TrackInfo> info)
    : trackInfo(std::move(info)), sound(std::make_shared<pv::Sound>()), samples_(loadAsPCMData) {
    if (loadNow) {
        setUrl(url);
    } else {
        url_ = url;
        if (!samples_) request_ = DrawGlobals::checkURL(url_, true);
    }
}

BackingTrack::~BackingTrack() = default;

void BackingTrack::setUrl(const std::string& address) {
    url_ = address;
    if (samples_) return;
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
        std::weak_ptr<pv::Sound> weak = sound;
        std::string request = request_;
        loop->post([weak, request] {
            if (auto s = weak.lock()) s->load(request);
        });
    } else {
        startLoad();
    }
}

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
    if (inflated) bytes = &*inflated;
    std::size_t count = bytes->size() / 4;
    std::vector<float> out(count);
    const uint8_t* p = bytes->data();
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        uint32_t u = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
        std::memcpy(&out[i], &u, 4);
    }
    return out;
}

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
