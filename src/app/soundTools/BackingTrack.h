#pragma once
#include "app/dataStore/TrackInfo.h"
#include "platform/core/Connection.h"
#include "platform/core/EventDispatcher.h"
#include "platform/media/Sound.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One audio track of a project: its music or its voiceover. An address
// track plays an MP3 from an address (a bare file name lies in the
// documents folder); a sample track plays raw mono 32-bit big-endian float
// samples at 44.1 kHz, zlib-compressed or plain.
class BackingTrack : public pv::EventDispatcher {
public:
    static constexpr const char* TRACK_READY = "track_ready";
    static constexpr const char* INVALID_TRACK = "invalid_track";
    static constexpr const char* GOT_LOCAL_TRACK_DATA = "got_local_track_data";
    static constexpr const char* DOWNLOAD_ERROR = "download_error";
    static constexpr const char* DOWNLOAD_PROGRESS = "download_progress";

    BackingTrack(const std::string& url, bool loadNow, bool loadAsPCMData,
                 std::optional<TrackInfo> trackInfo = std::nullopt);
    ~BackingTrack() override;

    std::optional<TrackInfo> trackInfo;
    std::shared_ptr<pv::Sound> sound;
    int32_t LOOPS_NUMBER = 0;
    bool loaded = false;
    double fadeVolume = 0;
    bool isVoiceOver = false;

    const std::string& url() const { return url_; }
    void setUrl(const std::string& address);
    double volume() const { return volume_; }
    void setVolume(double v) { volume_ = v; }
    bool isSampleTrack() const { return samples_; }
    // The resolved request: checkURL of the address for the documents folder.
    const std::string& request() const { return request_; }
    double lengthInSec() const;
    // Sample track: loads the samples. Address track: the bytes become a
    // local copy in the documents folder named by the time, and the track
    // plays that copy.
    void createBackingFromBA(std::vector<uint8_t> bytes);
    bool custom() const { return custom_; }
    void setCustom(bool c) { custom_ = c; }

    // Samples of the stored voiceover form as mono floats (bytes inflated
    // when they inflate).
    static std::vector<float> decodeSamples(const std::vector<uint8_t>& bytes);

private:
    void startLoad();

    std::string url_;
    std::string request_;
    double volume_ = 1;
    bool samples_ = false;
    bool custom_ = false;
    pv::Connections soundListeners_;
};
