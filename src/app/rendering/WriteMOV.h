#pragma once
#include "platform/core/Clock.h"
#include "platform/display/BitmapData.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class CJPGEncode;

// Writes a QuickTime movie: a video track of JPEG frames ("jpeg") and, with
// sound, a mono track of 16-bit big-endian samples at 44.1 kHz ("twos"),
// each the mean of left and right, read frame by frame from the mixed-sound
// file (stereo big-endian floats, 44.1 kHz). The media
// data follows a fixed 36-byte head; the index (moov) is appended when the
// movie is closed.
class WriteMOV {
public:
    static constexpr unsigned soundRate = 44100;
    static constexpr unsigned soundChannels = 1;
    static constexpr std::uint64_t firstEntryOffset = 36;

    // Opens `outputFile` for writing (created or emptied) and the mixed-sound
    // file for reading when given, and writes the head. Throws pv::FileError
    // when either cannot be opened, so that no render goes on into a movie
    // that is not being written. The creation time is read
    // from `clock` (the real clock when none is given).
    WriteMOV(unsigned frameRate, unsigned width, unsigned height, unsigned lenInSec,
             const std::filesystem::path& outputFile,
             const std::optional<std::filesystem::path>& soundFile = std::nullopt, unsigned quality = 80,
             const pv::Clock* clock = nullptr);
    ~WriteMOV();
    WriteMOV(const WriteMOV&) = delete;
    WriteMOV& operator=(const WriteMOV&) = delete;

    // Stores one frame (nothing for a null bitmap, ignored once the movie
    // holds frameRate x lenInSec frames). A frame equal to the last stored
    // one is stored as a repeat. Throws pv::FileError on a write error.
    void saveFrame(const pv::BitmapData* bitmap);
    // Pads the movie with repeats to its full length, completes the head and
    // appends the index, then closes both files. Throws pv::FileError on a
    // write error.
    void closeData();

    unsigned frameCount() const { return numberFrames; }
    const std::vector<std::uint32_t>& samples() const { return samplesTable; }
    unsigned soundChunkSize() const { return audioSize; }
    std::uint32_t creationTime() const { return time1904; }

    // Everything the index is made from; offsets are 64-bit so that a movie
    // past 4 GiB gets 64-bit chunk offsets instead of wrapped ones.
    struct Layout {
        unsigned frameRate = 25, width = 0, height = 0, lenInSec = 0;
        std::uint32_t creationTime = 0;
        std::uint64_t firstOffset = firstEntryOffset;
        std::vector<std::uint32_t> samples; // per frame: JPEG length, 0 for a repeat
        unsigned audioSize = 0;             // 0: no sound track
    };
    static std::vector<std::uint8_t> headBytes(std::uint64_t mediaBytes);
    static std::vector<std::uint8_t> moovBytes(const Layout& layout);
    // Bytes of mixed sound per frame: 352,800 / rate rounded up, plus its
    // remainder by 8.
    static unsigned soundBytesPerFrame(unsigned frameRate);

private:
    struct FileCloser {
        void operator()(std::FILE* f) const {
            if (f) std::fclose(f);
        }
    };
    using File = std::unique_ptr<std::FILE, FileCloser>;

    void write(const void* data, std::size_t size);
    void writeSoundChunk();
    bool samePixels(const pv::BitmapData& bitmap) const;

    File bytes;
    File soundFS;
    unsigned frameRate;
    unsigned wid, hei;
    unsigned lenInSec;
    unsigned topRate;
    unsigned numberFrames = 0;
    std::vector<std::uint32_t> samplesTable;
    std::shared_ptr<pv::BitmapData> lastFrameData;
    unsigned audioSize = 0;
    std::uint32_t time1904 = 0;
    CJPGEncode& encoder_;
    std::filesystem::path outputPath_;
    std::vector<std::uint8_t> soundIn_;
    std::vector<std::uint8_t> soundOut_;
    std::unique_ptr<char[]> outBuffer_;
    bool closed_ = false;
};
