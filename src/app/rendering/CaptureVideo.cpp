/*
 * Records a view into a movie file with an optional soundtrack. prepare mixes music and voice into
 * a temporary file, one turn of the event loop at a time; prepared then adds the fade, opens the
 * movie writer and sends READY_TO_CAPTURE. From then on the owner calls captureThis once per frame
 * and ends with saveAndClose, or with cancelled. The movie grows under a partial name and takes
 * its final name only when complete. An error that ends the recording goes through fail, which
 * cleans up and sends CAPTURE_FAILED.
 */
#include "app/rendering/CaptureVideo.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/ActivityLog.h"
#include "app/rendering/WriteMOV.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/io/FileError.h"
#include "platform/media/Sound.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("rendering::CaptureVideo");
    return s;
}

// The fade covers the last three seconds; each sample is a 4 byte float.
constexpr std::size_t kFadeBytes = 3 * CaptureVideo::audioFrameSizeForSecond;
constexpr std::size_t kFadeFloats = kFadeBytes / 4;

// The volume is a percentage: 50 halves each sample, 0 silences it, and 100 leaves the samples
// untouched.
void scale(std::vector<float>& samples, uint32_t volume) {
    if (volume == 100) return;
    const float f = float(volume) / 100.0f;
    for (float& v : samples) v *= f;
}

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float floatOf(const uint8_t* p) {
    uint32_t u = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

void putFloat(uint8_t* p, float f) {
    uint32_t u = bitsOf(f);
    p[0] = uint8_t(u >> 24);
    p[1] = uint8_t(u >> 16);
    p[2] = uint8_t(u >> 8);
    p[3] = uint8_t(u);
}

std::string errnoText() { return std::strerror(errno); }
} // namespace

CaptureVideo::CaptureVideo(const std::string& outputFileName, int width, int height, int timeInSeconds,
                           double canvasX, double canvasY, const std::string& format,
                           std::shared_ptr<pv::Sound> music, uint32_t musicVolume, std::shared_ptr<pv::Sound> voice,
                           uint32_t voiceVolume, bool loopSound)
    : outputFileName_(outputFileName), outputWidth_(width), outputHeight_(height),
      timeInSeconds_(std::max(timeInSeconds, 0)), soundData_(std::move(music)), voiceSoundData_(std::move(voice)),
      audioTrackVolume_(musicVolume), voiceTrackVolume_(voiceVolume), loopSound_(loopSound) {
    ActivityLog::log("plotlet", "render", format, std::to_string(width) + "x" + std::to_string(height),
                     std::to_string(timeInSeconds_));
    try {
        FilePro old = file();
        if (old.exists()) old.deleteFile();
    } catch (const std::exception& e) {
        // The finished movie replaces it in one step at the end.
        SupportLog::report(source(), std::string("cannot delete the old movie: ") + e.what(), 4);
    }
    drawTransform_.translate(-canvasX, -canvasY);
    // The frame bitmap is opaque and at least 1 x 1, even for a zero or negative size.
    drawData = pv::BitmapData::create(std::max(width, 1), std::max(height, 1), false, 0xFFFFFF);
}

CaptureVideo::~CaptureVideo() {
    *alive_ = false;
    closeMixStream();
}

FilePro CaptureVideo::file() const { return DrawGlobals::cachePath(outputFileName_); }
FilePro CaptureVideo::mixedAudioFile() const { return DrawGlobals::cachePath(MIXED_AUDIO_FILENAME); }
FilePro CaptureVideo::partialFile() const { return DrawGlobals::cachePath(outputFileName_ + ".part"); }

void CaptureVideo::closeMixStream() {
    if (mixStream_) std::fclose(mixStream_);
    mixStream_ = nullptr;
}

// Listeners must be attached before this call: without sound, READY_TO_CAPTURE is sent before it
// returns. Calling it again restarts the mix from an empty file.
void CaptureVideo::prepare() {
    closeMixStream();
    mixedAudioLength_ = 0;
    failure_.clear();
    std::error_code ec;
    std::filesystem::create_directories(file().file().parent_path(), ec);
    numAudioBlocksToRender_ = timeInSeconds_ / int(secsInEachBlock);
    if (!soundData_ && !voiceSoundData_) {
        prepared();
        return;
    }
    // The file is opened for reading too, because addFade reads the end of the mix back.
    mixStream_ = std::fopen(mixedAudioFile().file().c_str(), "w+be");
    if (!mixStream_) {
        SupportLog::report(source(), "MixedAudioFileError: " + errnoText(), 4);
        // Without the temporary file the movie is still made, only silent.
        withSound_ = false;
        prepared();
        return;
    }
    withSound_ = true;
    numAudioBlocksRendered_ = 0;
    blocksMixed_ = 0;
    audioBlockPosition_ = voiceBlockPosition_ = skippedFrames;
    musicGoesOn_ = soundData_ != nullptr;
    voiceGoesOn_ = voiceSoundData_ != nullptr;
    mixing_ = true;
    scheduleBlock();
}

void CaptureVideo::scheduleBlock() {
    // A yield to the loop (input and redraws run), not a wait.
    std::weak_ptr<bool> alive = alive_;
    // The posted call can outlive this object. The weak pointer is tested first, because reading
    // mixing_ already needs the object.
    pv::EventLoop::current().post([this, alive] {
        if (alive.lock() && mixing_) doAudioBlock();
    });
}

// Mixes one or more blocks, then either posts the next turn or hands over to prepared. Each block
// takes the music, cuts the voice to the same stretch, averages the two and appends the result to
// the file.
void CaptureVideo::doAudioBlock() {
    // The number of bytes of sound that fill the whole movie.
    const double covered = double(audioFrameSizeForSecond) * timeInSeconds_;
    // Short looping music makes short blocks: several run per turn, so the
    // time to mix stays in step with the length of the movie.
    std::size_t framesThisTurn = 0;
    while (mixing_ && framesThisTurn < framesInEachBlock) {
        std::size_t want = framesInEachBlock;
        music_.clear();
        voice_.clear();
        bool haveMusic = false, haveVoice = false;
        if (musicGoesOn_) {
            const int64_t start = audioBlockPosition_;
            std::size_t m = soundData_->extract(music_, framesInEachBlock, start);
            audioBlockPosition_ += int64_t(m);
            haveMusic = true;
            if (loopSound_ && m < framesInEachBlock) {
                if (m == 0 && start == 0) {
                    // Looping music with nothing in it would make empty blocks for ever.
                    SupportLog::report(source(), "doAudioBlock: the looping music holds no sound", 4);
                    musicGoesOn_ = false;
                    haveMusic = false;
                } else {
                    // The music ended inside this block, so the block is cut to what was read and
                    // the next one starts the music at 0. If the music ended exactly at a block's
                    // edge, m is 0 here and this pass adds nothing.
                    want = m;
                    audioBlockPosition_ = 0;
                }
            }
            if (haveMusic) scale(music_, audioTrackVolume_);
        }
        std::size_t v = 0;
        if (voiceGoesOn_) {
            // The voice reads only as far as the music did, so it continues without a gap when the
            // music loops.
            v = voiceSoundData_->extract(voice_, want, voiceBlockPosition_);
            voiceBlockPosition_ += int64_t(v);
            haveVoice = true;
            scale(voice_, voiceTrackVolume_);
        }
        std::vector<float>* block = haveMusic ? &music_ : &voice_;
        if (haveMusic && haveVoice) {
            const std::size_t both = std::min(music_.size(), voice_.size());
            // The voice's surplus is appended before averaging and keeps its full level. With 4
            // music samples and 6 voice samples, the last two are copied and the first four
            // averaged.
            if (voice_.size() > music_.size()) music_.insert(music_.end(), voice_.begin() + long(both), voice_.end());
            // Halving the sum keeps two samples within -1 to 1 in that range: 0.8 and 0.4 give
            // 0.6.
            for (std::size_t i = 0; i < both; ++i) music_[i] = (music_[i] + voice_[i]) / 2;
        }
        std::size_t bad = 0;
        out_.resize(block->size() * 4);
        for (std::size_t i = 0; i < block->size(); ++i) {
            float f = (*block)[i];
            // An infinite or undefined sample is written as silence; only the first block that has
            // one is logged.
            if (!std::isfinite(f)) {
                f = 0;
                ++bad;
            }
            putFloat(out_.data() + i * 4, f);
        }
        if (bad && !loggedNonFinite_) {
            loggedNonFinite_ = true;
            SupportLog::report(source(), "doAudioBlock: " + std::to_string(bad) + " samples not a number, made silent", 4);
        }
        if (!out_.empty() && std::fwrite(out_.data(), 1, out_.size(), mixStream_) != out_.size()) {
            fail("doAudioBlock: cannot write the mixed sound: " + errnoText());
            return;
        }
        mixedAudioLength_ += double(out_.size());
        // Samples are interleaved in stereo, so two of them make one frame.
        framesThisTurn += block->size() / 2;
        ++blocksMixed_;
        // Fewer frames than asked for means that the voice has ended.
        if (haveVoice && v < want) voiceGoesOn_ = false;
        // The counter starts at 0 and is compared before it is raised, so a target of 2 allows up
        // to 4 blocks. Looping music may make shorter blocks and goes on past that count until the
        // movie's length is covered.
        const bool more = numAudioBlocksRendered_ <= numAudioBlocksToRender_ ||
                          (loopSound_ && musicGoesOn_ && mixedAudioLength_ < covered);
        if (more && (musicGoesOn_ || voiceGoesOn_)) {
            ++numAudioBlocksRendered_;
        } else {
            mixing_ = false;
            prepared();
            return;
        }
    }
    if (mixing_) scheduleBlock();
}

// Extends the mix to the movie's length if it is short, then fades out the three seconds before
// the movie's end. Answers false after calling fail, and the caller must then stop.
bool CaptureVideo::addFade() {
    const uint64_t end = uint64_t(audioFrameSizeForSecond) * uint64_t(timeInSeconds_);
    if (mixedAudioLength_ < double(end)) {
        // The gap up to the movie's length reads as silence.
        const uint8_t zero[2] = {0, 0};
        if (fseeko(mixStream_, off_t(end), SEEK_SET) != 0 || std::fwrite(zero, 1, 2, mixStream_) != 2) {
            fail("prepared: cannot grow the mixed sound: " + errnoText());
            return false;
        }
    }
    // A shorter movie has no room for the fade, and the unsigned subtraction below would wrap
    // around.
    if (timeInSeconds_ < 3) return true;
    const uint64_t from = end - kFadeBytes;
    std::vector<uint8_t> fade(kFadeBytes, 0);
    std::fflush(mixStream_);
    std::size_t got = 0;
    if (fseeko(mixStream_, off_t(from), SEEK_SET) == 0) got = std::fread(fade.data(), 1, kFadeBytes, mixStream_);
    if (got < kFadeBytes)
        SupportLog::report(source(), "addStereo44KFade: read " + std::to_string(got) + " of " +
                                         std::to_string(kFadeBytes) + " bytes; the rest counts as silence", 4);
    // The gain falls in a straight line: just under 1 at the first sample, 0.5 halfway and exactly
    // 0 at the last.
    for (std::size_t k = 1; k <= kFadeFloats; ++k) {
        uint8_t* p = fade.data() + (k - 1) * 4;
        float f = floatOf(p) * float(std::max(0.0, 1.0 - double(k) / double(kFadeFloats)));
        putFloat(p, f);
    }
    // The seek goes back over the bytes just read; C also requires it between reading and writing
    // on one stream.
    if (fseeko(mixStream_, off_t(from), SEEK_SET) != 0 ||
        std::fwrite(fade.data(), 1, kFadeBytes, mixStream_) != kFadeBytes) {
        fail("addStereo44KFade: cannot write the fade: " + errnoText());
        return false;
    }
    return true;
}

void CaptureVideo::prepared() {
    if (mixStream_) {
        if (!addFade()) return;
        const bool flushed = std::fflush(mixStream_) == 0;
        // The file is closed before the movie writer gets its path, so the full mix is on file.
        // Buffered data may fail to be written only now, hence both results are checked.
        const bool closed = std::fclose(mixStream_) == 0;
        mixStream_ = nullptr;
        if (!flushed || !closed) {
            fail("prepared: cannot complete the mixed sound: " + errnoText());
            return;
        }
    }
    try {
        std::optional<std::filesystem::path> sound;
        if (withSound_) sound = mixedAudioFile().file();
        mov_ = std::make_unique<WriteMOV>(unsigned(DrawGlobals::renderFrameRate), unsigned(outputWidth_),
                                          unsigned(outputHeight_), unsigned(timeInSeconds_), partialFile().file(),
                                          sound, 90, &pv::EventLoop::current().clock());
    } catch (const std::exception& e) {
        fail(std::string("prepared Write MOV: ") + e.what());
        return;
    }
    // Set before the event, so that a listener can capture the first frame at once.
    capturing = true;
    dispatchEvent(pv::Event(READY_TO_CAPTURE));
}

// Adds one frame. A drawing error is logged and the bitmap is saved as it stands, so the frame
// still takes its place in time. A file error ends the recording, while other writer errors are
// only logged.
void CaptureVideo::captureThis(pv::DisplayObject& view) {
    if (!capturing) return;
    try {
        drawData->draw(view, drawTransform_, {}, pv::BlendMode::Normal, std::nullopt, true, pv::StageQuality::Best);
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("captureThis: ") + e.what(), 4);
    }
    try {
        mov_->saveFrame(drawData.get());
    } catch (const pv::FileError& e) {
        fail(std::string("captureThis MOV: ") + e.what());
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("captureThis MOV: ") + e.what(), 4);
    }
}

void CaptureVideo::saveAndClose() {
    if (!capturing || !mov_) return;
    // Cleared first, so a second call does nothing.
    capturing = false;
    try {
        mov_->closeData();
        mov_.reset();
        // The writer is closed and released before the rename, which replaces any old movie in one
        // step.
        std::filesystem::rename(partialFile().file(), file().file());
    } catch (const std::exception& e) {
        fail(std::string("saveAndClose: ") + e.what());
        return;
    }
    // Set before the event, so a listener that calls cancelled does not start a cleanup.
    done_ = true;
    dispatchEvent(pv::Event(CAPTURE_COMPLETE));
    removeMixedAudio();
}

void CaptureVideo::removeMixedAudio() {
    closeMixStream();
    std::error_code ec;
    // A file that is already gone is no error for remove, so this can run without any sound having
    // been mixed.
    std::filesystem::remove(mixedAudioFile().file(), ec);
    if (ec) SupportLog::report(source(), "clearMemory: " + ec.message(), 4);
}

void CaptureVideo::cancelled() {
    if (done_) return; // a finished movie stays
    capturing = false;
    mixing_ = false;
    closeMixStream();
    // Releases the writer before its partial file is removed.
    mov_.reset();
    std::error_code ec;
    std::filesystem::remove(partialFile().file(), ec);
    if (ec) SupportLog::report(source(), "cancelled MOV delete: " + ec.message(), 4);
    removeMixedAudio();
}

void CaptureVideo::fail(const std::string& what) {
    SupportLog::report(source(), what, 4);
    // Later failures are logged and cleaned up too, but the event goes out only once until prepare
    // clears the text.
    const bool first = failure_.empty();
    failure_ = what;
    capturing = false;
    mixing_ = false;
    closeMixStream();
    mov_.reset();
    std::error_code ec;
    std::filesystem::remove(partialFile().file(), ec);
    removeMixedAudio();
    // Sent last, when the streams are closed and the temporary files have been dealt with.
    if (first) dispatchEvent(pv::Event(CAPTURE_FAILED));
}
