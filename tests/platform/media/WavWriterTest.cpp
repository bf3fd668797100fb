/*
 * Checks the bytes that pv::WavWriter::write returns: header fields and clipped samples first,
 * then conversion of rate and channels. Two helpers read numbers straight from the byte vector, so
 * the expectations do not lean on the writer's own code. The last test saves a sine to disk and
 * lets ffprobe judge it as an independent reader.
 */
#include "MediaTestUtil.h"

#include "platform/media/WavWriter.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    // The bytes are widened to uint32_t before shifting, because a top byte of 0x80 or more would
    // overflow a signed int.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Samples follow the 44 header bytes, low byte first; the cast restores the sign, so 01 80 reads
// as 0x8001 = -32767.
int16_t sample(const std::vector<uint8_t>& b, std::size_t i) { return int16_t(b[44 + i * 2] | b[45 + i * 2] << 8); }
} // namespace

TEST(WavWriter, HeaderAndSamplesOfAMonoFile) {
    pv::WavWriter writer;
    std::vector<float> s = {0.0f, 1.0f, -1.0f, 0.5f, 1.5f, -3.0f};
    auto wav = writer.write(s, 44100, 1);
    ASSERT_EQ(wav.size(), 44u + 12u);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own first 8 bytes: 56 - 8 = 48.
    EXPECT_EQ(le32(wav, 4), 36u + 12u);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(wav[20], 1);        // PCM
    EXPECT_EQ(wav[22], 1);        // channels
    EXPECT_EQ(le32(wav, 24), 44100u);
    // Byte rate: 44100 frames * 1 channel * 2 bytes.
    EXPECT_EQ(le32(wav, 28), 88200u);
    EXPECT_EQ(wav[32], 2);        // block align
    EXPECT_EQ(wav[34], 16);
    EXPECT_EQ(le32(wav, 40), 12u); // data bytes
    // 0.5 * 32767 = 16383.5 rounds to 16384.
    const int16_t expected[] = {0, 32767, -32767, 16384, 32767, -32767}; // clipped beyond full scale
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(sample(wav, i), expected[i]) << i;
}

TEST(WavWriter, ConvertsRateAndChannels) {
    // 2 s at 11.025 kHz mono into 44.1 kHz: 88,200 samples, 176,400 data bytes.
    pv::WavWriter writer(44100, 1);
    auto wav = writer.write(std::vector<float>(22050, 0.25f), 11025, 1);
    EXPECT_EQ(le32(wav, 40), 176400u);
    // Stereo in, mono out: the two sides averaged.
    auto mixed = writer.write(std::vector<float>{0.5f, 0.0f, 0.5f, 0.0f}, 44100, 2);
    EXPECT_EQ(le32(mixed, 40), 4u);
    // The average 0.25 * 32767 = 8191.75 rounds to 8192.
    EXPECT_EQ(sample(mixed, 0), 8192);
    // Mono in, stereo out: doubled.
    pv::WavWriter stereo(44100, 2);
    auto doubled = stereo.write(std::vector<float>{0.5f}, 44100, 1);
    EXPECT_EQ(sample(doubled, 0), sample(doubled, 1));
}

TEST(WavWriter, FfprobeReadsWhatWeWrite) {
    if (!testing_support::haveTool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
    testing_support::TempHome home;
    auto path = home.path() / "voice.wav";
    pv::WavWriter writer;
    media_test::writeFile(path, writer.write(media_test::sine(440, 1.5), 44100, 1));
    auto info = media_test::capture("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration_ts "
                                    "-of default=noprint_wrappers=1 '" + path.string() + "'");
    EXPECT_NE(info.find("codec_name=pcm_s16le"), std::string::npos) << info;
    EXPECT_NE(info.find("sample_rate=44100"), std::string::npos) << info;
    EXPECT_NE(info.find("channels=1"), std::string::npos) << info;
    // 1.5 s * 44100 = 66150 frames.
    EXPECT_NE(info.find("duration_ts=66150"), std::string::npos) << info;
}
