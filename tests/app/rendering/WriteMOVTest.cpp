/*
 * Feeds WriteMOV small generated frames and a generated sound file, then parses the movie and
 * compares atoms, sample tables and media bytes with values worked out here independently. Several
 * tests go through writeMovie(), which follows the order the writer needs: construct it, save
 * frames, call closeData(), then read the file. A fixed clock makes the header times, and so whole
 * files, reproducible. Sizes past 4 GiB are reached through the static headBytes() and moovBytes()
 * and a sparse file, and ffprobe and ffmpeg serve as outside readers where they are installed.
 */
#include "MovFile.h"

#include "app/rendering/CJPGEncode.h"
#include "app/rendering/WriteMOV.h"
#include "platform/core/Clock.h"
#include "platform/io/FileError.h"
#include "support/LogCapture.h"
#include "support/OpenFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <fstream>

using namespace mov_test;

namespace {

constexpr unsigned kW = 32, kH = 24;

// Frame n: a colour that changes with n and a small square that moves.
std::shared_ptr<pv::BitmapData> frame(int n, unsigned w = kW, unsigned h = kH) {
    // Red moves by 40 and green by 90 per frame, both modulo 256, and the square steps one pixel:
    // frame 7 has red 24, green 118 and the square at x = 7. Neighbouring frames therefore differ,
    // so the writer cannot merge them. The width has to be greater than 4 for the modulo below.
    auto b = pv::BitmapData::create(int(w), int(h), false, 0xFF000000u | std::uint32_t((n * 40) % 256) << 16 |
                                                                std::uint32_t((n * 90) % 256) << 8 | 0x40);
    // The square reaches x = w - 5 at most and covers rows 2 to 5, so it stays clear of the last
    // column. The bottom right pixel keeps the plain background colour, which a later test
    // samples.
    b->fillRect(pv::Rectangle(n % int(w - 4), 2, 4, 4), 0xFFFFFFFF);
    return b;
}

// The two channels differ in shape and size, so a track holding just one of them would not match
// their mean. That mean stays within 0.45 either way, so nothing is clipped.
float leftSample(std::size_t j) { return float(0.6 * std::sin(double(j) * 0.01)); }
float rightSample(std::size_t j) { return float(-0.3 * std::cos(double(j) * 0.02)); }

// Mixed sound as the capture writes it: stereo big-endian floats, 44.1 kHz.
std::filesystem::path writeSound(const std::filesystem::path& dir, unsigned seconds,
                                 float (*left)(std::size_t) = leftSample,
                                 float (*right)(std::size_t) = rightSample) {
    // Each stereo pair takes 8 bytes, 352,800 for a second. The generators are plain function
    // pointers, so a lambda passed here must not capture.
    auto p = dir / "render.mixedaudio.dat";
    std::ofstream out(p, std::ios::binary);
    auto put = [&](float f) {
        // Shifting the bit pattern out from the top gives big-endian bytes on any host: 1.0f is
        // 0x3F800000 and is written as 3F 80 00 00.
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        char b[4] = {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
        out.write(b, 4);
    };
    for (std::size_t j = 0; j < std::size_t(44100) * seconds; ++j) {
        put(left(j));
        put(right(j));
    }
    return p;
}

// The 16-bit values the track must hold for that sound: the mean of left
// and right of every frame.
Bytes expectedSound(unsigned seconds) {
    Bytes b;
    for (std::size_t j = 0; j < std::size_t(44100) * seconds; ++j) {
        // For the first pair, left 0 and right -0.3 have the mean -0.15; times 32768 that is
        // -4915.2, cut toward zero to -4915 and stored as the bytes EC CD.
        double v = (double(leftSample(j)) + double(rightSample(j))) / 2 * 32768.0;
        auto s = std::int16_t(std::clamp(std::trunc(v), -32768.0, 32767.0));
        b.push_back(std::uint8_t(std::uint16_t(s) >> 8));
        b.push_back(std::uint8_t(std::uint16_t(s) & 0xFF));
    }
    return b;
}

const pv::ManualClock kClock; // 2026-01-01 00:00:00 UTC
// QuickTime counts seconds from 1904, Unix from 1970; the second number is the distance between
// them. The sum, 3,850,070,400, still fits an unsigned 32-bit field.
constexpr std::uint32_t kTime1904 = 1767225600u + 2082844800u;

struct Written {
    std::filesystem::path path;
    Movie movie;
};

// The sound file has a fixed name in dir, so a second call in the same folder overwrites it. The
// frames saved may be more or fewer than 25 * seconds; the writer settles the count. With allSame,
// frame 0 is saved every time.
Written writeMovie(const std::filesystem::path& dir, unsigned seconds, int frames, bool sound,
                   bool allSame = false, const char* name = "output.data") {
    std::optional<std::filesystem::path> snd;
    if (sound) snd = writeSound(dir, seconds);
    Written w;
    w.path = dir / name;
    WriteMOV mov(25, kW, kH, seconds, w.path, snd, 90, &kClock);
    for (int i = 0; i < frames; ++i) {
        auto f = frame(allSame ? 0 : i);
        mov.saveFrame(f.get());
    }
    // Missing frames and the index behind the media data are written on closing, so the file can
    // be parsed only after this call.
    mov.closeData();
    w.movie = parse(w.path);
    return w;
}

void expectFullBox(const Movie& m, const Atom& a, std::uint32_t versionFlags = 0) {
    EXPECT_EQ(be32(m.bytes, a.body()), versionFlags) << a.type;
}

} // namespace

TEST(WriteMOV, EveryAtomSizeFieldAndOffsetOfAMovieWithSound) {
    testing_support::TempHome home;
    // 11 seconds fix the numbers used below: 25 * 11 = 275 frames, 11,000 movie time units and
    // 44,100 * 11 = 485,100 sound samples.
    const unsigned T = 11;
    Written w = writeMovie(home.path(), T, 275, true);
    const Movie& m = w.movie;
    const Bytes& b = m.bytes;

    ASSERT_EQ(m.root.childTypes(), (std::vector<std::string>{"ftyp", "wide", "mdat", "moov"}));
    const Bytes ftyp{0, 0, 0, 20, 'f', 't', 'y', 'p', 'q', 't', ' ', ' ', 0, 0, 2, 0, 'q', 't', ' ', ' '};
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 20), ftyp);
    EXPECT_EQ(m.root.child("wide").offset, 20u);
    EXPECT_EQ(m.root.child("wide").size, 8u);
    const Atom& mdat = m.root.child("mdat");
    // 20 bytes of ftyp and 8 of wide put mdat at 28; with its 8-byte header the media data starts
    // at 36.
    EXPECT_EQ(mdat.offset, 28u);
    EXPECT_EQ(mdat.header, 8u);
    const Atom& moov = m.root.child("moov");
    EXPECT_EQ(moov.offset, mdat.end());
    ASSERT_EQ(moov.childTypes(), (std::vector<std::string>{"mvhd", "trak", "trak"}));

    const Atom& mvhd = moov.child("mvhd");
    EXPECT_EQ(mvhd.size, 108u);
    expectFullBox(m, mvhd);
    EXPECT_EQ(be32(b, mvhd.body() + 4), kTime1904);
    EXPECT_EQ(be32(b, mvhd.body() + 8), kTime1904);
    EXPECT_EQ(be32(b, mvhd.body() + 12), 1000u);
    EXPECT_EQ(be32(b, mvhd.body() + 16), 11000u);
    // The rate is a 16.16 fixed-point number and the volume an 8.8 one, so both fields say 1.0.
    EXPECT_EQ(be32(b, mvhd.body() + 20), 0x00010000u);
    EXPECT_EQ(be16(b, mvhd.body() + 24), 0x0100u);
    // The identity matrix. 1.0 is 0x00010000 in the 16.16 entries, while the last entry is 2.30
    // fixed point, where 1.0 is 0x40000000.
    const Bytes matrix{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0};
    EXPECT_EQ(Bytes(b.begin() + std::ptrdiff_t(mvhd.body() + 36), b.begin() + std::ptrdiff_t(mvhd.body() + 72)), matrix);
    EXPECT_EQ(be32(b, mvhd.body() + 96), 3u);

    // Expected values per track. Each track counts in its own time scale: 275 units at 25 a second
    // and 485,100 at 44,100 a second are both 11 seconds. Sound is chunked per picture: 44,100 /
    // 25 = 1764 samples of 2 bytes, which is 3528 bytes.
    struct Track {
        const char* media;
        const char* handlerName;
        const char* mediaHeader;
        std::uint32_t mediaHeaderSize, timeScale, duration, sttsCount, perChunk, descSize;
        const char* format;
    };
    const Track tracks[2] = {
        {"vide", "VideoHandler", "vmhd", 20, 25, 275, 275, 1, 86, "jpeg"},
        {"soun", "SoundHandler", "smhd", 16, 44100, 485100, 485100, 1764, 36, "twos"},
    };
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(tracks[t].media);
        const Track& x = tracks[t];
        const Atom& trak = moov.child("trak", t);
        ASSERT_EQ(trak.childTypes(), (std::vector<std::string>{"tkhd", "mdia"}));
        const Atom& tkhd = trak.child("tkhd");
        EXPECT_EQ(tkhd.size, 92u);
        // The four flag bits mark the track as enabled and as used in the movie, its preview and
        // its poster.
        EXPECT_EQ(be32(b, tkhd.body()), 0x0000000Fu);
        EXPECT_EQ(be32(b, tkhd.body() + 4), kTime1904);
        EXPECT_EQ(be32(b, tkhd.body() + 12), std::uint32_t(t + 1));
        // Durations in tkhd count in the movie's time scale of 1000, so both tracks show 11,000
        // here and their own units in mdhd below.
        EXPECT_EQ(be32(b, tkhd.body() + 20), 11000u);
        EXPECT_EQ(be16(b, tkhd.body() + 36), 0x0100u);
        EXPECT_EQ(Bytes(b.begin() + std::ptrdiff_t(tkhd.body() + 40), b.begin() + std::ptrdiff_t(tkhd.body() + 76)), matrix);
        // Width and height are 16.16 fixed point, hence the shift; the sound track has no picture
        // area and carries 0.
        EXPECT_EQ(be32(b, tkhd.body() + 76), t == 0 ? kW << 16 : 0u);
        EXPECT_EQ(be32(b, tkhd.body() + 80), t == 0 ? kH << 16 : 0u);

        const Atom& mdia = trak.child("mdia");
        ASSERT_EQ(mdia.childTypes(), (std::vector<std::string>{"mdhd", "hdlr", "minf"}));
        const Atom& mdhd = mdia.child("mdhd");
        EXPECT_EQ(mdhd.size, 32u);
        EXPECT_EQ(be32(b, mdhd.body() + 12), x.timeScale);
        EXPECT_EQ(be32(b, mdhd.body() + 16), x.duration);
        const Atom& hdlr = mdia.child("hdlr");
        // 8 bytes of atom header, 24 of fields, one length byte and the 12-letter name make 45.
        // The name is a Pascal string: its length stands at offset 24 and its text starts at 25.
        // The data handler below has a name one letter shorter, so it takes 44.
        EXPECT_EQ(hdlr.size, 45u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[hdlr.body() + 4]), 8), std::string("mhlr") + x.media);
        EXPECT_EQ(b[hdlr.body() + 24], 12u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[hdlr.body() + 25]), 12), x.handlerName);

        const Atom& minf = mdia.child("minf");
        ASSERT_EQ(minf.childTypes(), (std::vector<std::string>{x.mediaHeader, "hdlr", "dinf", "stbl"}));
        EXPECT_EQ(minf.child(x.mediaHeader).size, x.mediaHeaderSize);
        EXPECT_EQ(be32(b, minf.child(x.mediaHeader).body()), t == 0 ? 1u : 0u);
        const Atom& dh = minf.child("hdlr");
        EXPECT_EQ(dh.size, 44u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[dh.body() + 4]), 8), "dhlrurl ");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[dh.body() + 25]), 11), "DataHandler");
        const Atom& dinf = minf.child("dinf");
        EXPECT_EQ(dinf.size, 36u);
        EXPECT_EQ(dinf.at("dref").size, 28u);
        EXPECT_EQ(be32(b, dinf.at("dref").body() + 4), 1u);
        EXPECT_EQ(dinf.at("dref/url ").size, 12u);
        // Flag 1 says the media lies in this same file, so the atom carries no location and ends
        // after 12 bytes.
        EXPECT_EQ(be32(b, dinf.at("dref/url ").body()), 1u);

        const Atom& stbl = minf.child("stbl");
        ASSERT_EQ(stbl.childTypes(), (std::vector<std::string>{"stsd", "stts", "stsc", "stsz", "stco"}));
        const Atom& stsd = stbl.child("stsd");
        EXPECT_EQ(stsd.size, 16u + x.descSize);
        EXPECT_EQ(be32(b, stsd.body() + 4), 1u);
        const Atom& desc = stsd.child(x.format);
        EXPECT_EQ(desc.size, x.descSize);
        EXPECT_EQ(be16(b, desc.body() + 6), 1u); // data reference index
        const Atom& stts = stbl.child("stts");
        // One run covers the whole track, with each sample lasting 1 unit of the media time scale.
        // stsc also needs a single entry, since all chunks from the first on hold perChunk samples
        // of description 1.
        EXPECT_EQ(stts.size, 24u);
        EXPECT_EQ(be32(b, stts.body() + 4), 1u);
        EXPECT_EQ(be32(b, stts.body() + 8), x.sttsCount);
        EXPECT_EQ(be32(b, stts.body() + 12), 1u);
        const Atom& stsc = stbl.child("stsc");
        EXPECT_EQ(stsc.size, 28u);
        EXPECT_EQ(be32(b, stsc.body() + 8), 1u);
        EXPECT_EQ(be32(b, stsc.body() + 12), x.perChunk);
        EXPECT_EQ(be32(b, stsc.body() + 16), 1u);
        // Both tracks have one chunk per picture, which is what lets image and sound alternate in
        // the media data.
        EXPECT_EQ(offsetsOf(m, stbl.child("stco")).size(), 275u);
    }

    // Video description fields.
    const Atom& jpeg = moov.at("trak/mdia/minf/stbl/stsd/jpeg");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[jpeg.body() + 12]), 4), "qvix");
    EXPECT_EQ(be32(b, jpeg.body() + 16), 512u);
    EXPECT_EQ(be32(b, jpeg.body() + 20), 512u);
    EXPECT_EQ(be16(b, jpeg.body() + 24), kW);
    EXPECT_EQ(be16(b, jpeg.body() + 26), kH);
    EXPECT_EQ(be32(b, jpeg.body() + 28), 72u << 16);
    EXPECT_EQ(be32(b, jpeg.body() + 32), 72u << 16);
    EXPECT_EQ(be16(b, jpeg.body() + 40), 1u);
    EXPECT_EQ(b[jpeg.body() + 42], 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[jpeg.body() + 43]), 5), "mjpeg");
    EXPECT_EQ(be16(b, jpeg.body() + 74), 24u);
    // 0xFFFF is -1, which means that no colour table follows.
    EXPECT_EQ(be16(b, jpeg.body() + 76), 0xFFFFu);
    // Sound description fields.
    const Atom& twos = moov.at("trak#1/mdia/minf/stbl/stsd/twos");
    EXPECT_EQ(be16(b, twos.body() + 16), 1u); // mono, as written
    EXPECT_EQ(be16(b, twos.body() + 18), 16u);
    // The rate is 16.16 fixed point: 44,100 shifted up by 16 bits is 2,890,137,600, which fits 32
    // bits only as an unsigned number.
    EXPECT_EQ(be32(b, twos.body() + 24), 44100u << 16);
    const Atom& soundStsz = moov.at("trak#1/mdia/minf/stbl/stsz");
    EXPECT_EQ(soundStsz.size, 20u);
    // A common sample size of 2 bytes replaces the table of sizes, so stsz stays at 20 bytes
    // however long the sound is.
    EXPECT_EQ(be32(b, soundStsz.body() + 4), 2u);
    EXPECT_EQ(be32(b, soundStsz.body() + 8), 485100u);

    // The media data: each frame's JPEG, then its 3,528-byte sound chunk,
    // back to back from byte 36 to the end of mdat.
    auto sizes = sizesOf(m, moov.at("trak/mdia/minf/stbl/stsz"));
    auto video = offsetsOf(m, moov.at("trak/mdia/minf/stbl/stco"));
    auto sound = offsetsOf(m, moov.at("trak#1/mdia/minf/stbl/stco"));
    ASSERT_EQ(sizes.size(), 275u);
    ASSERT_EQ(sound.size(), 275u);
    std::uint64_t pos = 36;
    Bytes audio;
    for (std::size_t i = 0; i < 275; ++i) {
        ASSERT_EQ(video[i], pos) << i;
        // A JPEG starts with FFD8 and ends with FFD9, so finding both at the edges confirms offset
        // and size without decoding.
        EXPECT_EQ(be16(b, pos), 0xFFD8u) << i;
        EXPECT_EQ(be16(b, pos + sizes[i] - 2), 0xFFD9u) << i;
        pos += sizes[i];
        ASSERT_EQ(sound[i], pos) << i;
        audio.insert(audio.end(), b.begin() + std::ptrdiff_t(pos), b.begin() + std::ptrdiff_t(pos + 3528));
        pos += 3528;
    }
    EXPECT_EQ(pos, mdat.end());
    // The mdat size counts its own 8-byte header, so it is measured from 28 and not from 36.
    EXPECT_EQ(be32(b, 28), std::uint32_t(pos - 28));
    EXPECT_EQ(audio, expectedSound(T));
}

TEST(WriteMOV, UnchangingFramesStoreOneImage) {
    testing_support::TempHome home;
    Written w = writeMovie(home.path(), 11, 275, true, true);
    const Movie& m = w.movie;
    auto sizes = sizesOf(m, m.root.at("moov/trak/mdia/minf/stbl/stsz"));
    auto video = offsetsOf(m, m.root.at("moov/trak/mdia/minf/stbl/stco"));
    auto sound = offsetsOf(m, m.root.at("moov/trak#1/mdia/minf/stbl/stco"));
    ASSERT_EQ(sizes.size(), 275u);
    // The size table keeps its 275 entries, but their offsets all lead to the one image at 36.
    // Sound is still stored for each frame: chunk i stands at 36 + len + 3528 * i, 970,200 bytes
    // in total.
    const std::uint32_t len = sizes[0];
    for (std::size_t i = 0; i < 275; ++i) {
        EXPECT_EQ(sizes[i], len);
        EXPECT_EQ(video[i], 36u);
        EXPECT_EQ(sound[i], 36u + len + 3528u * i);
    }
    EXPECT_EQ(m.root.child("mdat").size, 8u + len + 3528u * 275);
}

TEST(WriteMOV, FramesThatDifferOnlyInTheirBottomRowAreTwoImages) {
    testing_support::TempHome home;
    auto path = home.path() / "output.data";
    WriteMOV mov(25, kW, kH, 1, path, std::nullopt, 90, &kClock);
    auto first = frame(0);
    auto second = frame(0);
    // The frames are equal up to the very last pixel, so a comparison that stopped a row or a
    // pixel early would merge them. Closing fills the other 23 of 25 places with the second image,
    // which leaves 2 distinct offsets.
    second->setPixel32(int(kW) - 1, int(kH) - 1, 0xFFFFFFFF);
    mov.saveFrame(first.get());
    mov.saveFrame(second.get());
    mov.closeData();
    Movie m = parse(path);
    auto video = offsetsOf(m, m.root.at("moov/trak/mdia/minf/stbl/stco"));
    ASSERT_EQ(video.size(), 25u);
    EXPECT_NE(video[1], video[0]);
    EXPECT_EQ(std::set<std::uint64_t>(video.begin(), video.end()).size(), 2u);
}

TEST(WriteMOV, WithoutSoundThereIsOneTrackAndOnlyImages) {
    testing_support::TempHome home;
    Written w = writeMovie(home.path(), 2, 50, false);
    const Movie& m = w.movie;
    ASSERT_EQ(m.root.child("moov").childTypes(), (std::vector<std::string>{"mvhd", "trak"}));
    // The next track number is 3 here too, although the movie holds a single track.
    EXPECT_EQ(be32(m.bytes, m.root.at("moov/mvhd").body() + 96), 3u);
    auto sizes = sizesOf(m, m.root.at("moov/trak/mdia/minf/stbl/stsz"));
    auto video = offsetsOf(m, m.root.at("moov/trak/mdia/minf/stbl/stco"));
    std::uint64_t pos = 36;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(video[i], pos);
        pos += sizes[i];
    }
    EXPECT_EQ(pos, m.root.child("mdat").end());
}

TEST(WriteMOV, FrameCountIsAlwaysRateTimesLength) {
    testing_support::TempHome home;
    struct Case {
        int stored;
        std::size_t images; // distinct JPEGs in the media data
    };
    // Too few frames: closing repeats the last one; too many: the rest are
    // ignored; none at all: one black frame stands for the movie.
    for (Case c : {Case{10, 10}, Case{25, 25}, Case{40, 25}, Case{0, 1}}) {
        SCOPED_TRACE(c.stored);
        Written w = writeMovie(home.path(), 1, c.stored, true);
        const Movie& m = w.movie;
        auto sizes = sizesOf(m, m.root.at("moov/trak/mdia/minf/stbl/stsz"));
        auto video = offsetsOf(m, m.root.at("moov/trak/mdia/minf/stbl/stco"));
        auto sound = offsetsOf(m, m.root.at("moov/trak#1/mdia/minf/stbl/stco"));
        EXPECT_EQ(sizes.size(), 25u);
        EXPECT_EQ(sound.size(), 25u);
        // Repeated frames reuse an earlier offset, so distinct offsets count the stored images: 10
        // saved frames give 25 entries but 10 offsets.
        EXPECT_EQ(std::set<std::uint64_t>(video.begin(), video.end()).size(), c.images);
        EXPECT_EQ(be32(m.bytes, m.root.at("moov/trak/mdia/mdhd").body() + 16), 25u);
        // Frames added on closing get a sound chunk of their own, so the media data ends with
        // sound even where no picture was saved.
        EXPECT_EQ(sound.back() + 3528, m.root.child("mdat").end());
    }
}

TEST(WriteMOV, SameInputAndClockGiveTheSameBytes) {
    testing_support::TempHome home;
    Written a = writeMovie(home.path(), 1, 25, true, false, "a.mov");
    Written b = writeMovie(home.path(), 1, 25, true, false, "b.mov");
    EXPECT_EQ(a.movie.bytes, b.movie.bytes);
    // The times come from the clock handed to the writer, not from the system, and without that
    // the two files could differ.
    EXPECT_EQ(be32(a.movie.bytes, a.movie.root.at("moov/trak#1/mdia/mdhd").body() + 4), kTime1904);
}

TEST(WriteMOV, SoundValuesAreTheMeanOfBothChannelsCutTowardZero) {
    // Products with 32768 behind the table: 0.00003 gives 0.98 and is cut to 0, -0.00004 gives
    // -1.31 and is cut to -1, 0.99999 gives 32,767.67 and becomes 32,767. Values from 1.0 up stop
    // at 32,767, those below -1.0 at -32,768, and NaN becomes 0.
    struct Case {
        float in;
        std::int16_t out;
    };
    // Being static, the table can be read by the lambda below without a capture, which keeps that
    // lambda convertible to the function pointer writeSound() takes.
    static const Case cases[] = {
        {0.5f, 16384}, {-0.5f, -16384}, {1.0f, 32767}, {-1.0f, -32768}, {2.5f, 32767},    {-7.0f, -32768},
        {0.00003f, 0}, {-0.00003f, 0},  {0.99999f, 32767}, {-0.00004f, -1}, {NAN, 0},     {0.25f, 8192},
    };
    testing_support::TempHome home;
    // Both channels carry the value, so the mean is the value itself.
    auto same = [](std::size_t j) { return cases[j % std::size(cases)].in; };
    auto snd = writeSound(home.path(), 1, same, same);
    auto path = home.path() / "s.mov";
    {
        WriteMOV mov(25, kW, kH, 1, path, snd, 90, &kClock);
        auto f = frame(0);
        for (int i = 0; i < 25; ++i) mov.saveFrame(f.get());
        mov.closeData();
    }
    Movie m = parse(path);
    auto sound = offsetsOf(m, m.root.at("moov/trak#1/mdia/minf/stbl/stco"));
    for (std::size_t j = 0; j < 1764 * 2; ++j) {
        // Two chunks are read, so value 1764 is sample 0 of chunk 1 and the step from one chunk to
        // the next is checked too.
        std::size_t chunk = j / 1764, k = j % 1764;
        auto v = std::int16_t(be16(m.bytes, sound[chunk] + 2 * k));
        ASSERT_EQ(v, cases[j % std::size(cases)].out) << "value " << j;
    }
}

TEST(WriteMOV, AShortSoundFileGivesSilenceNotFailure) {
    testing_support::TempHome home;
    auto snd = writeSound(home.path(), 1); // one second for a two-second movie
    auto path = home.path() / "short.mov";
    WriteMOV mov(25, kW, kH, 2, path, snd, 90, &kClock);
    for (int i = 0; i < 50; ++i) mov.saveFrame(frame(i).get());
    mov.closeData();
    Movie m = parse(path);
    auto sound = offsetsOf(m, m.root.at("moov/trak#1/mdia/minf/stbl/stco"));
    ASSERT_EQ(sound.size(), 50u);
    // Chunks 0 to 24 use up the one second of sound; chunk 30 lies past it and must be all zero.
    // Sample 100 of chunk 0, about 10,300, shows that the sound that does exist was still read.
    for (std::size_t k = 0; k < 1764; ++k) EXPECT_EQ(be16(m.bytes, sound[30] + 2 * k), 0u);
    EXPECT_NE(be16(m.bytes, sound[0] + 2 * 100), 0u);
}

TEST(WriteMOV, QualityIsCappedAt90AndImagesAreStoredUnchanged) {
    testing_support::TempHome home;
    auto path = home.path() / "q.mov";
    auto f = frame(3);
    {
        // Quality 100 is asked for, yet the stored bytes must equal an encode at 90. They are
        // compared from offset 36, where the first image begins.
        WriteMOV mov(25, kW, kH, 1, path, std::nullopt, 100, &kClock);
        mov.saveFrame(f.get());
        mov.closeData();
    }
    Movie m = parse(path);
    auto sizes = sizesOf(m, m.root.at("moov/trak/mdia/minf/stbl/stsz"));
    pv::ByteBuffer at90 = CJPGEncode::shared().encode(*f, int(kW), int(kH), 90);
    ASSERT_EQ(sizes[0], at90.size());
    EXPECT_TRUE(std::equal(at90.bytes().begin(), at90.bytes().end(), m.bytes.begin() + 36));
}

TEST(WriteMOV, FramesOfAnotherSizeAreCutOrPadded) {
    testing_support::TempHome home;
    auto path = home.path() / "sz.mov";
    WriteMOV mov(25, kW, kH, 1, path, std::nullopt, 90, &kClock);
    // One frame of 42 x 27 and one of 22 x 21 go into a 32 x 24 movie. Both must be accepted and
    // produce an image; the other 23 samples come from closing.
    mov.saveFrame(frame(1, kW + 10, kH + 3).get());
    mov.saveFrame(frame(1, kW - 10, kH - 3).get());
    mov.closeData();
    EXPECT_EQ(mov.samples().size(), 25u);
    EXPECT_NE(mov.samples()[1], 0u);
}

TEST(WriteMOV, AnOutputThatCannotBeOpenedIsReported) {
    testing_support::TempHome home;
    auto missingDir = home.path() / "no" / "such" / "dir" / "output.data";
    EXPECT_THROW(WriteMOV(25, kW, kH, 1, missingDir, std::nullopt, 90, &kClock), pv::FileError);
    // A sound path that names no file stops the constructor, whereas a file that is merely too
    // short is filled up with silence, as tested above.
    auto missingSound = home.path() / "render.mixedaudio.dat";
    EXPECT_THROW(WriteMOV(25, kW, kH, 1, home.path() / "o.data", missingSound, 90, &kClock), pv::FileError);
}

// A full device: the failure reaches the caller instead of a movie that
// claims to be complete.
TEST(WriteMOV, AWriteFailureIsReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full missing";
    // Buffering can hold an error back for a while, so the whole life of the writer, from
    // construction to closeData(), sits inside the function expected to throw.
    auto write = [] {
        WriteMOV mov(25, kW, kH, 4, "/dev/full", std::nullopt, 90, &kClock);
        for (int i = 0; i < 100; ++i) mov.saveFrame(frame(i).get());
        mov.closeData();
    };
    EXPECT_THROW(write(), pv::FileError);
}

// Past 4 GiB: the 8-byte "wide" atom turns into the first half of a 64-bit
// mdat head (data still starts at 36), and chunk offsets become 64-bit.
TEST(WriteMOV, MoviesPastFourGigabytesUseSixtyFourBitFields) {
    auto small = WriteMOV::headBytes(1000);
    ASSERT_EQ(small.size(), 36u);
    EXPECT_EQ(be32(small, 20), 8u);
    EXPECT_EQ(std::string(small.begin() + 24, small.begin() + 28), "wide");
    EXPECT_EQ(be32(small, 28), 1008u);

    const std::uint64_t big = 0x100000000ull; // 4 GiB of media data
    auto head = WriteMOV::headBytes(big);
    ASSERT_EQ(head.size(), 36u);
    // A 32-bit size of 1 tells readers that the real size follows the name as 64 bits. The mdat
    // header then takes 16 bytes, from 20 to 36, and the size counts them.
    EXPECT_EQ(be32(head, 20), 1u);
    EXPECT_EQ(std::string(head.begin() + 24, head.begin() + 28), "mdat");
    EXPECT_EQ(be64(head, 28), 16 + big);
    // That much data plus the 8-byte header is exactly 0xFFFFFFFF. Byte 23 is the low byte of the
    // size at offset 20: 8 means a wide atom, 1 would mean the 64-bit form.
    EXPECT_EQ(WriteMOV::headBytes(0xFFFFFFFFull - 8)[23], 8u); // the largest 32-bit mdat still fits

    WriteMOV::Layout l;
    l.width = kW;
    l.height = kH;
    l.lenInSec = 1;
    l.audioSize = 3528;
    // This is 65,536 bytes below 4 GiB, and an image with its sound takes 63,528. Video chunk 1
    // still starts below the limit and sound chunk 1 is the first to start above it, yet both
    // tracks must use co64 for all their chunks.
    l.firstOffset = 0xFFFF0000ull; // the media data before these frames is nearly 4 GiB long
    l.samples.assign(25, 60000);
    Movie m;
    m.bytes = WriteMOV::moovBytes(l);
    m.root.type = "file";
    walk(m.bytes, 0, m.bytes.size(), m.root.children, "moov");
    const Atom& stbl = m.root.at("moov/trak/mdia/minf/stbl");
    ASSERT_EQ(stbl.childTypes(), (std::vector<std::string>{"stsd", "stts", "stsc", "stsz", "co64"}));
    auto video = offsetsOf(m, stbl.child("co64"));
    auto sound = offsetsOf(m, m.root.at("moov/trak#1/mdia/minf/stbl/co64"));
    for (std::size_t i = 0; i < 25; ++i) {
        EXPECT_EQ(video[i], l.firstOffset + i * (60000 + 3528));
        EXPECT_EQ(sound[i], video[i] + 60000);
    }
    l.firstOffset = 36;
    Movie m32;
    m32.bytes = WriteMOV::moovBytes(l);
    walk(m32.bytes, 0, m32.bytes.size(), m32.root.children, "moov");
    EXPECT_TRUE(m32.root.at("moov/trak/mdia/minf/stbl").has("stco"));
}

// Outside judges: ffprobe reads the streams as written, ffmpeg decodes the
// whole movie without an error, and the sound it extracts is ours.
TEST(WriteMOV, OutsideToolsReadTheMovie) {
    if (!testing_support::haveTool("ffprobe") || !testing_support::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffprobe/ffmpeg missing";
    testing_support::TempHome home;
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "with sound" : "without sound");
        // 60 of the 75 frames are saved, so closing has to repeat the last picture 15 times.
        Written w = writeMovie(home.path(), 3, 60, sound, false, sound ? "s.mov" : "n.mov");
        const std::string file = w.path.string();
        Command probe = run("ffprobe -v error -count_frames -show_streams -of json '" + file + "'");
        ASSERT_EQ(probe.status, 0) << probe.out;
        auto j = nlohmann::json::parse(probe.out);
        auto& streams = j["streams"];
        ASSERT_EQ(streams.size(), sound ? 2u : 1u);
        auto& v = streams[0];
        EXPECT_EQ(v["codec_name"], "mjpeg");
        EXPECT_EQ(v["width"], int(kW));
        EXPECT_EQ(v["height"], int(kH));
        EXPECT_EQ(v["r_frame_rate"], "25/1");
        EXPECT_EQ(v["nb_read_frames"], "75");
        if (sound) {
            auto& a = streams[1];
            EXPECT_EQ(a["codec_name"], "pcm_s16be");
            EXPECT_EQ(a["sample_rate"], "44100");
            EXPECT_EQ(a["channels"], 1);
        }
        // With -xerror ffmpeg exits on an error, and 2>&1 brings its messages into decode.out,
        // which must therefore be empty.
        Command decode = run("ffmpeg -nostdin -v error -xerror -i '" + file + "' -f null - 2>&1");
        EXPECT_EQ(decode.status, 0) << decode.out;
        EXPECT_EQ(decode.out, "");
        if (sound) {
            auto raw = home.path() / "sound.raw";
            // s16be is the format already stored, so no conversion takes place and the bytes can
            // be compared exactly.
            Command ex = run("ffmpeg -nostdin -v error -y -i '" + file + "' -map 0:a -f s16be '" + raw.string() + "' 2>&1");
            ASSERT_EQ(ex.status, 0) << ex.out;
            EXPECT_EQ(readFile(raw), expectedSound(3));
        }
        // The pictures come back in order: each decoded frame's mean colour
        // is close to the source frame's (frames 60 to 74 repeat frame 59).
        auto rgb = home.path() / "frames.rgb";
        Command fr = run("ffmpeg -nostdin -v error -y -i '" + file + "' -f rawvideo -pix_fmt rgb24 '" + rgb.string() + "' 2>&1");
        ASSERT_EQ(fr.status, 0) << fr.out;
        Bytes px = readFile(rgb);
        const std::size_t frameBytes = kW * kH * 3;
        ASSERT_EQ(px.size(), frameBytes * 75);
        for (int i = 0; i < 75; ++i) {
            auto src = frame(std::min(i, 59));
            std::uint32_t c = src->getPixel32(int(kW) - 1, int(kH) - 1); // away from the moving square
            // The corner pixel is the last of its frame, at byte 23 * 96 + 93 = 2301 of 2304. The
            // tolerance of 12 leaves room for what JPEG and the colour conversion change.
            const std::uint8_t* p = &px[frameBytes * std::size_t(i) + (kH - 1) * kW * 3 + (kW - 1) * 3];
            EXPECT_NEAR(p[0], int(c >> 16 & 0xFF), 12) << "frame " << i;
            EXPECT_NEAR(p[1], int(c >> 8 & 0xFF), 12) << "frame " << i;
            EXPECT_NEAR(p[2], int(c & 0xFF), 12) << "frame " << i;
        }
    }
}

// The 64-bit forms in a real file: media data that starts past 4 GiB (a
// sparse gap before it costs no disk space) with the writer's head and
// index. ffmpeg must find every frame and sample through the 64-bit mdat
// size and the co64 offsets.
TEST(WriteMOV, OutsideToolsReadSixtyFourBitOffsets) {
    if (!testing_support::haveTool("ffprobe") || !testing_support::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffprobe/ffmpeg missing";
    testing_support::TempHome home;
    // The low 32 bits of the gap are just 1000, so an offset cut to 32 bits would point into the
    // empty gap, where there is no image to decode.
    const std::uint64_t gap = 0x100000000ull + 1000;
    WriteMOV::Layout l;
    l.width = kW;
    l.height = kH;
    l.lenInSec = 1;
    l.creationTime = kTime1904;
    l.audioSize = 3528;
    l.firstOffset = WriteMOV::firstEntryOffset + gap;
    Bytes media;
    // The media is interleaved as the writer does it: a JPEG, then 1764 big-endian samples. Each
    // sound chunk is the ramp 0 to 1763, so a wrong offset shows up in the values.
    for (int i = 0; i < 25; ++i) {
        pv::ByteBuffer jpeg = CJPGEncode::shared().encode(*frame(i), int(kW), int(kH), 90);
        l.samples.push_back(std::uint32_t(jpeg.size()));
        media.insert(media.end(), jpeg.bytes().begin(), jpeg.bytes().end());
        for (int k = 0; k < 1764; ++k) {
            media.push_back(std::uint8_t(k >> 8));
            media.push_back(std::uint8_t(k & 0xFF));
        }
    }
    // The gap counts as part of mdat, so its length goes into the size in the head together with
    // the media.
    auto head = WriteMOV::headBytes(gap + media.size());
    auto moov = WriteMOV::moovBytes(l);
    auto path = home.path() / "big.mov";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
        // Seeking past the 36 bytes of head leaves a hole that reads as zeros; media and moov then
        // follow without a space between them.
        out.seekp(std::streamoff(l.firstOffset));
        out.write(reinterpret_cast<const char*>(media.data()), std::streamsize(media.size()));
        out.write(reinterpret_cast<const char*>(moov.data()), std::streamsize(moov.size()));
    }
    const std::string file = path.string();
    Command probe = run("ffprobe -v error -count_frames -show_streams -of json '" + file + "'");
    ASSERT_EQ(probe.status, 0) << probe.out;
    auto j = nlohmann::json::parse(probe.out);
    EXPECT_EQ(j["streams"][0]["codec_name"], "mjpeg");
    EXPECT_EQ(j["streams"][0]["nb_read_frames"], "25");
    EXPECT_EQ(j["streams"][1]["codec_name"], "pcm_s16be");
    Command decode = run("ffmpeg -nostdin -v error -xerror -i '" + file + "' -f null - 2>&1");
    EXPECT_EQ(decode.status, 0) << decode.out;
    EXPECT_EQ(decode.out, "");
    auto raw = home.path() / "sound.raw";
    Command ex = run("ffmpeg -nostdin -v error -y -i '" + file + "' -map 0:a -f s16be '" + raw.string() + "' 2>&1");
    ASSERT_EQ(ex.status, 0) << ex.out;
    Bytes sound = readFile(raw);
    ASSERT_EQ(sound.size(), 25u * 3528);
    // Chunk 24 is the last one and starts at byte 84,672 of the extracted sound; its ramp comes
    // out right only if its co64 offset was followed.
    for (std::size_t k = 0; k < 1764; ++k) ASSERT_EQ(be16(sound, 3528 * 24 + 2 * k), k);
}

// Both files stay open for the whole render; a browser started meanwhile
// must not inherit them.
TEST(WriteMOV, ItsFilesAreClosedOnExec) {
    testing_support::TempHome home;
    // writeSound() has closed its own stream by the time it returns, so the one descriptor found
    // on each path belongs to the writer. The check has to run before closeData(), while the files
    // are in use.
    auto sound = writeSound(home.path(), 1);
    auto out = home.path() / "o.data";
    WriteMOV mov(25, kW, kH, 1, out, sound, 90, &kClock);
    for (auto& path : {out, sound}) {
        auto open = testing_support::openFilesOn(path);
        ASSERT_EQ(open.size(), 1u) << path;
        EXPECT_TRUE(open[0].closeOnExec) << path;
    }
    mov.closeData();
}
