/*
 * Writes a QuickTime movie of JPEG pictures and 16-bit sound while the frames arrive. The
 * constructor opens the files and writes a provisional head; saveFrame() then appends a picture,
 * or only a table entry if nothing changed, followed by that frame's sound chunk. closeData()
 * fills up missing frames, rewrites the head with the real media size and appends the moov atom,
 * whose offsets are computed again from samplesTable. This works only while the order of writing
 * and the order assumed in moovBytes() agree. File errors on the movie are thrown, whereas a
 * failed sound read becomes silence.
 */
#include "app/rendering/WriteMOV.h"

#include "app/rendering/CJPGEncode.h"
#include "platform/codec/ByteBuffer.h"
#include "platform/core/Log.h"
#include "platform/io/FileError.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// QuickTime counts seconds from 1904 and the system clock from 1970: 66 years with 17 leap days
// are 24107 days of 86400 s.
constexpr std::uint32_t kSecondsFrom1904To1970 = 2082844800u;

// The identity matrix of the movie and track headers, 16.16 with the last
// column in 2.30.
constexpr std::uint8_t kMatrix[36] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0};

// Big-endian atom writer: begin() leaves room for the size, end() fills it.
class Atoms {
public:
    // Remembers where the atom starts, so atoms can be nested; each begin() needs its end(), or
    // the size stays 0.
    void begin(const char* type) {
        open_.push_back(b_.size());
        u32(0);
        fourcc(type);
    }
    // Closes the innermost open atom. The size includes its own 8 bytes of head, so an empty atom
    // gets 8. The position goes back to the end afterwards, as the next write would otherwise land
    // inside the atom.
    void end() {
        std::size_t start = open_.back();
        open_.pop_back();
        std::size_t pos = b_.position();
        b_.setPosition(start);
        b_.writeU32(std::uint32_t(pos - start));
        b_.setPosition(pos);
    }
    void u8(std::uint8_t v) { b_.writeU8(v); }
    void u16(std::uint16_t v) { b_.writeU16(v); }
    void u32(std::uint32_t v) { b_.writeU32(v); }
    void u64(std::uint64_t v) { b_.writeU64(v); }
    void zeros(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) b_.writeU8(0);
    }
    void fourcc(const char* t) { b_.writeBytes(t, 4); }
    void bytes(const void* p, std::size_t n) { b_.writeBytes(p, n); }
    // One length byte, then the characters without a final zero; the text must stay within 255
    // bytes.
    void pascal(const char* s) {
        u8(std::uint8_t(std::strlen(s)));
        bytes(s, std::strlen(s));
    }
    std::vector<std::uint8_t> take() { return b_.takeBytes(); }

private:
    pv::ByteBuffer b_;
    std::vector<std::size_t> open_;
};

void fullHeader(Atoms& a) { a.u32(0); } // version 0, flags 0

// Used twice per track: "mhlr" names the kind of media, "dhlr" the way its data is reached. The
// three zeros are the maker, flags and flag mask fields.
void handler(Atoms& a, const char* type, const char* subtype, const char* name) {
    a.begin("hdlr");
    fullHeader(a);
    a.fourcc(type);
    a.fourcc(subtype);
    a.u32(0);
    a.u32(0);
    a.u32(0);
    a.pascal(name);
    a.end();
}

void dataInfo(Atoms& a) {
    a.begin("dinf");
    a.begin("dref");
    fullHeader(a);
    a.u32(1);
    a.begin("url ");
    a.u32(0x000001); // the data is in this file
    a.end();
    a.end();
    a.end();
}

void trackHeader(Atoms& a, const WriteMOV::Layout& l, std::uint32_t id, std::uint32_t w, std::uint32_t h) {
    a.begin("tkhd");
    a.u8(0);
    a.u8(0);
    a.u8(0);
    a.u8(0x0F); // enabled, in movie, in preview, in poster
    a.u32(l.creationTime);
    a.u32(l.creationTime);
    a.u32(id);
    a.u32(0);
    // In units of the movie's time scale, which the mvhd atom sets to 1000, not in those of the
    // track's media.
    a.u32(l.lenInSec * 1000);
    a.zeros(8);
    a.u16(0);
    a.u16(0);
    a.u16(0x0100);
    a.u16(0);
    a.bytes(kMatrix, sizeof kMatrix);
    // 16.16 fixed point: 640 is stored as 0x02800000. The constructor's limit of 0xFFFF keeps the
    // shift from losing bits.
    a.u32(w << 16);
    a.u32(h << 16);
    a.end();
}

// The duration counts units of timeScale: 275 frames at a scale of 25 are 11 s.
void mediaHeader(Atoms& a, const WriteMOV::Layout& l, std::uint32_t timeScale, std::uint32_t duration) {
    a.begin("mdhd");
    fullHeader(a);
    a.u32(l.creationTime);
    a.u32(l.creationTime);
    a.u32(timeScale);
    a.u32(duration);
    a.u16(0);
    a.u16(0);
    a.end();
}

// A single run covers the track: count samples that last one unit of the media's time scale.
void timeToSample(Atoms& a, std::uint32_t count) {
    a.begin("stts");
    fullHeader(a);
    a.u32(1);
    a.u32(count);
    a.u32(1);
    a.end();
}

// A single entry, valid from chunk 1 to the last: perChunk samples in a chunk, described by sample
// description 1.
void sampleToChunk(Atoms& a, std::uint32_t perChunk) {
    a.begin("stsc");
    fullHeader(a);
    a.u32(1);
    a.u32(1);
    a.u32(perChunk);
    a.u32(1);
    a.end();
}

// 32-bit offsets while every offset fits, 64-bit ones (co64) otherwise.
void chunkOffsets(Atoms& a, const std::vector<std::uint64_t>& offsets) {
    // One offset beyond 32 bits switches the whole table, since an atom holds one width only. The
    // empty test comes first because max_element would return an end iterator that must not be
    // read.
    bool wide = !offsets.empty() && *std::max_element(offsets.begin(), offsets.end()) > 0xFFFFFFFFull;
    a.begin(wide ? "co64" : "stco");
    fullHeader(a);
    a.u32(std::uint32_t(offsets.size()));
    for (std::uint64_t o : offsets) {
        if (wide) a.u64(o);
        else a.u32(std::uint32_t(o));
    }
    a.end();
}

} // namespace

namespace {
// Builds the value from big-endian bytes on any host; memcpy avoids an unaligned or wrongly typed
// read.
float floatAt(const std::uint8_t* p) {
    std::uint32_t bits = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
} // namespace

// Bytes of mixed sound read per frame, from 352800 a second (44100 stereo pairs of 4-byte floats).
// The division rounds up, then the remainder by 8 is added: 25 gives 14112 + 0, 24 gives 14700 +
// 4. The rate must not be 0.
unsigned WriteMOV::soundBytesPerFrame(unsigned rate) {
    unsigned r = (352800u + rate - 1) / rate;
    return r + r % 8;
}

// Both forms are 36 bytes long: 20 for ftyp, then either wide and a short mdat head of 8 bytes
// each, or one long head of 16. That lets closeData() overwrite the provisional head in place.
std::vector<std::uint8_t> WriteMOV::headBytes(std::uint64_t mediaBytes) {
    Atoms a;
    a.begin("ftyp");
    a.fourcc("qt  ");
    a.u32(0x00000200);
    a.fourcc("qt  ");
    a.end();
    if (8 + mediaBytes <= 0xFFFFFFFFull) {
        a.begin("wide");
        a.end();
        a.u32(std::uint32_t(8 + mediaBytes));
        a.fourcc("mdat");
    } else {
        // The media data outgrew a 32-bit size: the free "wide" atom becomes
        // the first half of a 64-bit mdat head, so nothing moves.
        a.u32(1);
        a.fourcc("mdat");
        // The long head starts 8 bytes earlier, where "wide" was, so the size counts 16 bytes of
        // head instead of 8.
        a.u64(16 + mediaBytes);
    }
    return a.take();
}

std::vector<std::uint8_t> WriteMOV::moovBytes(const Layout& l) {
    const std::uint32_t frames = std::uint32_t(l.samples.size());
    const bool sound = l.audioSize > 0;

    // Sample sizes and offsets follow from the media data's order: each
    // frame's JPEG (none for a repeat), then its sound chunk.
    std::vector<std::uint32_t> sizes(frames);
    std::vector<std::uint64_t> videoOffsets(frames), soundOffsets(sound ? frames : 0);
    std::uint64_t offset = l.firstOffset, lastOffset = l.firstOffset;
    std::uint32_t lastSize = 0;
    // A sample of 0 points again at the previous picture. With samples 500, 0, 400 and chunks of
    // 3528 bytes, the pictures lie at +0, +0 and +7556 and the sound at +500, +4028 and +7956. The
    // first entry must not be 0, as it would have no picture to repeat.
    for (std::uint32_t i = 0; i < frames; ++i) {
        if (l.samples[i] != 0) {
            lastOffset = offset;
            lastSize = l.samples[i];
            offset += l.samples[i];
        }
        sizes[i] = lastSize;
        videoOffsets[i] = lastOffset;
        if (sound) {
            soundOffsets[i] = offset;
            offset += l.audioSize;
        }
    }
    const std::uint32_t duration = l.lenInSec * 1000;
    const std::uint32_t soundSamples = soundRate * l.lenInSec;

    Atoms a;
    a.begin("moov");

    a.begin("mvhd");
    fullHeader(a);
    a.u32(l.creationTime);
    a.u32(l.creationTime);
    a.u32(1000);
    a.u32(duration);
    a.u32(0x00010000);
    a.u16(0x0100);
    a.zeros(10);
    a.bytes(kMatrix, sizeof kMatrix);
    a.zeros(24);
    // The next free track id; the picture uses 1 and the sound, if present, 2.
    a.u32(3);
    a.end();

    a.begin("trak");
    trackHeader(a, l, 1, l.width, l.height);
    a.begin("mdia");
    // With the frame rate as time scale a frame lasts exactly one unit, so no rounding builds up.
    mediaHeader(a, l, l.frameRate, frames);
    handler(a, "mhlr", "vide", "VideoHandler");
    a.begin("minf");
    a.begin("vmhd");
    a.u32(0x000001);
    a.u16(0);
    a.u16(0);
    a.u16(0);
    a.u16(0);
    a.end();
    handler(a, "dhlr", "url ", "DataHandler");
    dataInfo(a);
    a.begin("stbl");
    a.begin("stsd");
    fullHeader(a);
    a.u32(1);
    a.begin("jpeg");
    a.zeros(6);
    a.u16(1);
    a.u16(0);
    a.u16(0);
    a.fourcc("qvix");
    a.u32(512);
    a.u32(512);
    a.u16(std::uint16_t(l.width));
    a.u16(std::uint16_t(l.height));
    a.u32(72u << 16);
    a.u32(72u << 16);
    a.u32(0);
    a.u16(1);
    a.pascal("mjpeg");
    // The name field is 32 bytes wide, of which the length byte and "mjpeg" took 6.
    a.zeros(32 - 6);
    a.u16(24);
    a.u16(0xFFFF);
    a.end();
    a.end();
    timeToSample(a, frames);
    sampleToChunk(a, 1);
    a.begin("stsz");
    fullHeader(a);
    // A common size of 0 means that a table of single sizes follows; the sound track gives 2
    // instead and needs none.
    a.u32(0);
    a.u32(frames);
    for (std::uint32_t s : sizes) a.u32(s);
    a.end();
    chunkOffsets(a, videoOffsets);
    a.end(); // stbl
    a.end(); // minf
    a.end(); // mdia
    a.end(); // trak

    if (sound) {
        a.begin("trak");
        trackHeader(a, l, 2, 0, 0);
        a.begin("mdia");
        mediaHeader(a, l, soundRate, soundSamples);
        handler(a, "mhlr", "soun", "SoundHandler");
        a.begin("minf");
        a.begin("smhd");
        fullHeader(a);
        a.u16(0);
        a.u16(0);
        a.end();
        handler(a, "dhlr", "url ", "DataHandler");
        dataInfo(a);
        a.begin("stbl");
        a.begin("stsd");
        fullHeader(a);
        a.u32(1);
        // Signed 16-bit big-endian samples, the form writeSoundChunk() produces.
        a.begin("twos");
        a.zeros(6);
        a.u16(1);
        a.u16(0);
        a.u16(0);
        a.u32(0);
        a.u16(soundChannels);
        a.u16(16);
        a.u16(0);
        a.u16(0);
        a.u32(soundRate << 16);
        a.end();
        a.end();
        timeToSample(a, soundSamples);
        // A chunk is one frame's sound, at 2 bytes a sample: 3528 bytes are 1764 samples.
        sampleToChunk(a, l.audioSize / 2);
        a.begin("stsz");
        fullHeader(a);
        a.u32(2);
        a.u32(l.audioSize / 2 * l.lenInSec * l.frameRate);
        a.end();
        chunkOffsets(a, soundOffsets);
        a.end(); // stbl
        a.end(); // minf
        a.end(); // mdia
        a.end(); // trak
    }

    a.end(); // moov
    return a.take();
}

WriteMOV::WriteMOV(unsigned frameRate_, unsigned width, unsigned height, unsigned lenInSec_,
                   const std::filesystem::path& outputFile, const std::optional<std::filesystem::path>& soundFile,
                   unsigned quality, const pv::Clock* clock)
    : frameRate(frameRate_), wid(width), hei(height), lenInSec(lenInSec_), topRate(std::min(quality, 90u)),
      encoder_(CJPGEncode::shared()), outputPath_(outputFile) {
    // The picture description stores width and height in 16 bits, hence the upper limit.
    if (frameRate == 0 || wid == 0 || hei == 0 || wid > 0xFFFF || hei > 0xFFFF)
        throw std::invalid_argument("WriteMOV: bad movie size or frame rate");
    if (soundFile) {
        // Opened before the movie, so a missing sound file throws before an existing output file
        // is truncated.
        soundFS.reset(std::fopen(soundFile->c_str(), "rbe"));
        if (!soundFS)
            throw pv::FileError("WriteMOV: cannot open the mixed sound " + soundFile->string() + ": " +
                                std::strerror(errno));
    }
    bytes.reset(std::fopen(outputFile.c_str(), "w+be"));
    if (!bytes)
        throw pv::FileError("WriteMOV: cannot open the movie " + outputFile.string() + ": " + std::strerror(errno));
    // Small enough that whole images bypass it, large enough for the sound
    // chunks in between.
    outBuffer_ = std::make_unique<char[]>(1 << 16);
    // Must come before the first write to the stream, and the buffer has to live until the stream
    // is closed.
    std::setvbuf(bytes.get(), outBuffer_.get(), _IOFBF, 1 << 16);

    double epochMs = clock ? clock->epochMs() : pv::RealClock().epochMs();
    time1904 = std::uint32_t(std::uint64_t(std::floor(epochMs / 1000.0)) + kSecondsFrom1904To1970);

    if (soundFS) {
        // Two floats become one 2-byte sample, so the chunk has as many bytes as there were
        // floats, rounded up to even: 14112 / 4 = 3528 at 25 frames. Without sound this is
        // skipped, and moovBytes() leaves out the track when the size is 0.
        unsigned floats = soundBytesPerFrame(frameRate) / 4;
        audioSize = (floats + 1) / 2 * 2;
    }
    samplesTable.reserve(std::size_t(frameRate) * lenInSec);
    // Holds the place of the head until closeData() knows the media size.
    auto head = headBytes(0);
    write(head.data(), head.size());
}

// Does not complete the movie: without closeData() the file has no moov atom.
WriteMOV::~WriteMOV() = default;

// The stream is buffered, so a full disk may show only at a later write, flush or close;
// closeData() checks those too.
void WriteMOV::write(const void* data, std::size_t size) {
    if (size && std::fwrite(data, 1, size, bytes.get()) != size)
        throw pv::FileError("WriteMOV: cannot write the movie " + outputPath_.string() + ": " + std::strerror(errno));
}

// Needs both bitmaps in the movie's size, which saveFrame() ensures beforehand. Stops at the first
// row that differs.
bool WriteMOV::samePixels(const pv::BitmapData& bitmap) const {
    const std::size_t rowBytes = std::size_t(wid) * 4;
    for (unsigned y = 0; y < hei; ++y)
        if (std::memcmp(bitmap.row(int(y)), lastFrameData->row(int(y)), rowBytes) != 0) return false;
    return true;
}

void WriteMOV::saveFrame(const pv::BitmapData* bitmap) {
    if (!bitmap || closed_ || !bytes) return;
    // Frames beyond the announced length are dropped, sound included: 11 s at 25 end at 275.
    if (numberFrames >= frameRate * lenInSec) return;

    // Frames of another size are cut or padded (black) to the movie's size.
    std::shared_ptr<pv::BitmapData> resized;
    if (bitmap->width() != int(wid) || bitmap->height() != int(hei)) {
        resized = pv::BitmapData::create(int(wid), int(hei), true, 0xFF000000);
        resized->copyPixels(*bitmap, pv::Rectangle(0, 0, wid, hei), pv::Point(0, 0));
        bitmap = resized.get();
    }

    if (lastFrameData && samePixels(*bitmap)) {
        // Only the table records a repeat; no picture bytes are written, but its sound chunk still
        // follows.
        samplesTable.push_back(0);
    } else {
        // The copy kept for the next compare is made row by row while the
        // encoder reads each row.
        const bool keepCopy = lastFrameData != nullptr;
        pv::ByteBuffer jpeg;
        try {
            jpeg = encoder_.encode(*bitmap, int(wid), int(hei), int(topRate), keepCopy ? lastFrameData.get() : nullptr);
        } catch (...) {
            lastFrameData.reset(); // half overwritten: no longer the last stored frame
            throw;
        }
        write(jpeg.data(), jpeg.size());
        samplesTable.push_back(std::uint32_t(jpeg.size()));
        // The first frame has no buffer to copy into during encoding. A resized bitmap belongs to
        // this call and can be kept, while the caller's must be cloned because it may be drawn on
        // again.
        if (!keepCopy) lastFrameData = resized ? resized : bitmap->clone();
    }
    // After the picture, since moovBytes() computes the offsets in this order.
    if (soundFS) writeSoundChunk();
    ++numberFrames;
}

// This frame's share of the mixed sound as mono 16-bit big-endian values,
// (left + right) / 2, so a stereo song keeps both its channels.
void WriteMOV::writeSoundChunk() {
    const unsigned r = soundBytesPerFrame(frameRate);
    soundIn_.resize(r);
    std::size_t got = 0;
    try {
        // Seeks by frame number, so a failed read does not shift later frames. The 64-bit product
        // matters from about 304000 frames at 14112 bytes on.
        if (fseeko(soundFS.get(), off_t(std::uint64_t(numberFrames) * r), SEEK_SET) != 0)
            throw std::runtime_error(std::strerror(errno));
        got = std::fread(soundIn_.data(), 1, r, soundFS.get());
        if (got < r && std::ferror(soundFS.get())) throw std::runtime_error(std::strerror(errno));
    } catch (const std::exception& e) {
        pv::Log::write(pv::Log::Error, "WriteMOV", std::string("createFrameSoundSample: ") + e.what());
        got = 0;
    }
    // Zeros first: whatever the input lacks stays silent, and the chunk keeps the fixed size that
    // the offsets rely on.
    soundOut_.assign(audioSize, 0);
    const std::size_t floats = got / 4;
    std::size_t k = 0;
    for (std::size_t i = 0; i + 1 < floats && k + 2 <= audioSize; i += 2, k += 2) {
        const std::uint8_t* p = soundIn_.data() + i * 4;
        // Left 0.5 and right 0.25 average to 0.375, which gives 12288, stored as 0x30 0x00.
        double v = (double(floatAt(p)) + double(floatAt(p + 4))) / 2 * 32768.0;
        std::int32_t s;
        // NaN fails both comparisons below and would reach the integer cast, which is undefined
        // for it. Full scale 1.0 gives 32768 and is held at 32767.
        if (std::isnan(v)) s = 0;
        else if (v >= 32767.0) s = 32767;
        else if (v <= -32768.0) s = -32768;
        else s = std::int32_t(v); // toward zero
        std::uint16_t u = std::uint16_t(std::int16_t(s));
        soundOut_[k] = std::uint8_t(u >> 8);
        soundOut_[k + 1] = std::uint8_t(u & 0xFF);
    }
    write(soundOut_.data(), soundOut_.size());
}

// Completes the file once; a second call returns at once. The media must be filled up before it is
// measured, and the head rewritten before the moov atom is appended.
void WriteMOV::closeData() {
    if (closed_ || !bytes) return;
    closed_ = true;
    const unsigned total = frameRate * lenInSec;
    if (numberFrames < total && !lastFrameData) {
        // Nothing was stored: one black frame stands for the whole movie, so
        // that the file still holds a valid picture track of its length.
        auto black = pv::BitmapData::create(int(wid), int(hei), true, 0xFF000000);
        // saveFrame() ignores frames while closed_ is set, so it is lowered for this one call.
        closed_ = false;
        saveFrame(black.get());
        closed_ = true;
    }
    // Missing frames repeat the last picture but still take their sound: after 270 of 275 frames,
    // five zero entries are added.
    while (numberFrames < total) {
        samplesTable.push_back(0);
        if (soundFS) writeSoundChunk();
        ++numberFrames;
    }
    if (std::fflush(bytes.get()) != 0 || fseeko(bytes.get(), 0, SEEK_END) != 0)
        throw pv::FileError("WriteMOV: cannot complete the movie " + outputPath_.string());
    const std::uint64_t length = std::uint64_t(ftello(bytes.get()));
    // firstEntryOffset has to match the length of headBytes(), or the mdat size would be wrong.
    const std::uint64_t media = length - firstEntryOffset;

    auto head = headBytes(media);
    if (fseeko(bytes.get(), 0, SEEK_SET) != 0) throw pv::FileError("WriteMOV: cannot rewind the movie");
    write(head.data(), head.size());
    // Back behind the media data, which the moov atom would otherwise overwrite.
    if (fseeko(bytes.get(), 0, SEEK_END) != 0) throw pv::FileError("WriteMOV: cannot seek the movie");

    Layout l;
    l.frameRate = frameRate;
    l.width = wid;
    l.height = hei;
    l.lenInSec = lenInSec;
    l.creationTime = time1904;
    l.samples = samplesTable;
    l.audioSize = audioSize;
    auto moov = moovBytes(l);
    write(moov.data(), moov.size());

    soundFS.reset();
    // Released before closing, because fclose ends the stream even when it fails and a second
    // close must not follow. The empty pointer also makes later calls of saveFrame() return early.
    std::FILE* f = bytes.release();
    if (std::fclose(f) != 0) throw pv::FileError("WriteMOV: cannot close the movie " + outputPath_.string());
    lastFrameData.reset();
}
