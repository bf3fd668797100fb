#pragma once
#include "app/dataStore/TrackInfo.h"
#include "platform/core/Connection.h"
#include "platform/core/EventDispatcher.h"
#include "platform/media/Sound.h"
#include "platform/media/SoundChannel.h"
#include "platform/net/URLLoader.h"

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

    // Reports of the local copy's download to the global progress overlay
    // (below 0 busy, 0 to 1 a fraction, 1 done); the owner wires it.
    std::function<void(double)> showProgress;

    const std::string& url() const { return url_; }
    void setUrl(const std::string& address);
    double volume() const { return volume_; }
    // Applies to the playing channel at once, a fading one until the fade's next step.
    void setVolume(double v);

    // Playback on the loop's mixer. A killed track (no sound) plays nothing.
    void play(bool loop);
    void replay();
    void pause();
    // -1: from the pause position.
    void resume(double fromPosition = -1);
    // kill: drop the sound and any download; immediate: no 1 s fade.
    void stop(bool kill, bool immediate);
    void endChannelFade();
    bool playing() const { return channel_ != nullptr; }
    const std::shared_ptr<pv::SoundChannel>& channel() const { return channel_; }
    double pausePosition() const { return pausePosition_; }
    bool fading() const { return fadeTween_ != 0; }

    // Copies the track's bytes into the documents folder and points the
    // track at the copy (GOT_LOCAL_TRACK_DATA), or DOWNLOAD_ERROR.
    void makeTrackLocal(bool custom);
    bool downloading() const { return loader_ != nullptr; }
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
    // Whether the bytes decode as MP3 audio (at least one frame).
    static bool holdsMp3(const std::vector<uint8_t>& bytes);

private:
    void startLoad();
    void startChannel(double startMs, int plays, bool restartAtEnd);
    void stopChannel();
    void cancelFade();
    void cancelDownload();
    void downloadFailed(const std::string& why);

    std::string url_;
    std::string request_;
    double volume_ = 1;
    bool samples_ = false;
    bool custom_ = false;
    pv::Connections soundListeners_;
    std::shared_ptr<pv::SoundChannel> channel_;
    pv::Connection channelEnd_;
    double pausePosition_ = 0;
    uint64_t fadeTween_ = 0;
    // Expires with the track or its kill, so a late fade step touches nothing.
    std::shared_ptr<int> fadeGuard_;
    std::unique_ptr<pv::URLLoader> loader_;
    pv::Connections loaderListeners_;
};
