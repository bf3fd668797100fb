#include "MovFile.h"

#include "app/DrawGlobals.h"
#include "app/rendering/CaptureVideo.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"
#include "platform/media/Sound.h"
#include "support/LogCapture.h"
#include "support/OpenFiles.h"
#include "support/TempHome.h"
#include "support/Tones.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>

using namespace mov_test;

namespace {

struct Rig {
    testing_support::TempHome home;
    testing_support::LogCapture capture;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    Rig() {
        DrawGlobals::setStoragePaths();
        DrawGlobals::renderFrameRate = 25;
    }
};

std::shared_ptr<pv::Sound> samples(double seconds, float value) {
    auto s = std::make_shared<pv::Sound>();
    s->loadSamples(std::vector<float>(std::size_t(std::llround(seconds * 44100)), value));
    return s;
}

std::shared_ptr<pv::Sound> samples(std::vector<float> mono) {
    auto s = std::make_shared<pv::Sound>();
    s->loadSamples(mono);
    return s;
}

struct Made {
    std::unique_ptr<CaptureVideo> capture;
    int ready = 0, complete = 0, failed = 0;
    pv::Connections listening;
};

std::unique_ptr<Made> make(int seconds, std::shared_ptr<pv::Sound> music, uint32_t musicVolume,
                           std::shared_ptr<pv::Sound> voice, uint32_t voiceVolume, bool loop, int w = 64, int h = 36) {
    auto m = std::make_unique<Made>();
    m->capture = std::make_unique<CaptureVideo>("output.data", w, h, seconds, 0, 0, "mov", std::move(music),
                                                musicVolume, std::move(voice), voiceVolume, loop);
    Made* p = m.get();
    p->listening += p->capture->addEventListener(CaptureVideo::READY_TO_CAPTURE, [p](pv::Event&) { ++p->ready; });
    p->listening += p->capture->addEventListener(CaptureVideo::CAPTURE_COMPLETE, [p](pv::Event&) { ++p->complete; });
    p->listening += p->capture->addEventListener(CaptureVideo::CAPTURE_FAILED, [p](pv::Event&) { ++p->failed; });
    return m;
}

// The left value of mixed frame `frame` in the mixed-sound file.
float mixedAt(const Bytes& b, std::size_t frame, int channel = 0) {
    std::uint32_t u = be32(b, frame * 8 + std::size_t(channel) * 4);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

} // namespace

TEST(CaptureVideo, MixDownBlockAndByteCounts) {
    struct Case {
        const char* name;
        double musicS; // < 0: no music
        bool loop;
        double voiceS; // < 0: no voiceover
        int seconds;   // T'
        int blocks;
        double bytes;
        std::uint64_t fileSize; // 0: no file
    } cases[] = {
        {"no sound", -1, false, -1, 11, 0, 0, 0},
        {"voiceover 7.3 s in 11 s", -1, false, 7.3, 11, 2, (220500 + 101030) * 8.0, 352800 * 11 + 2},
        {"music 30 s in 11 s", 30, false, -1, 11, 4, 4 * 220500 * 8.0, 4 * 220500 * 8},
        {"music 30 s in 2 s", 30, false, -1, 2, 2, 2 * 220500 * 8.0, 2 * 220500 * 8},
        {"music 4 s under a 20 s voiceover", 4, false, 20, 21, 6, (3 * 220500 + 220100) * 8.0, 352800 * 21 + 2},
        // Short looping music: blocks go on until the movie is covered.
        {"looping music 1 s in 11 s", 1, true, -1, 11, 12, 349600 + 11 * 352800.0, 349600 + 11 * 352800},
        {"empty looping music with a voiceover", 0, true, 3, 4, 2, 131900 * 8.0, 352800 * 4 + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto m = make(c.seconds, c.musicS >= 0 ? samples(c.musicS, 0.1f) : nullptr, 100,
                      c.voiceS >= 0 ? samples(c.voiceS, 0.2f) : nullptr, 100, c.loop);
        m->capture->prepare();
        if (c.fileSize == 0) {
            EXPECT_EQ(m->ready, 1); // at once, inside prepare
        }
        ASSERT_TRUE(rig.loop.runUntil([&] { return m->ready + m->failed > 0; }, 20000));
        EXPECT_EQ(m->failed, 0) << m->capture->failure();
        EXPECT_EQ(m->capture->numAudioBlocksToRender(), c.seconds / 5);
        EXPECT_EQ(m->capture->blocksMixed(), c.blocks);
        EXPECT_EQ(m->capture->mixedAudioLength(), c.bytes);
        FilePro mixed = m->capture->mixedAudioFile();
        EXPECT_EQ(mixed.exists(), c.fileSize != 0);
        if (c.fileSize) {
            EXPECT_EQ(mixed.size(), c.fileSize);
        }
        EXPECT_TRUE(m->capture->capturing);
    }
}

TEST(CaptureVideo, TheMixedSoundFileClosesOnExec) {
    // It stays open across turns while the render runs.
    Rig rig;
    auto m = make(6, samples(6, 0.1f), 100, nullptr, 0, false);
    m->capture->prepare();
    auto open = testing_support::openFilesOn(m->capture->mixedAudioFile().file());
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(open[0].closeOnExec);
    ASSERT_TRUE(rig.loop.runUntil([&] { return m->ready + m->failed > 0; }, 20000));
}

TEST(CaptureVideo, MixedValuesAndTheFade) {
    Rig rig;
    // Music 4 s at half volume under a 20 s voiceover; a 21 s movie.
    auto m = make(21, samples(4, 0.8f), 50, samples(20, 0.2f), 100, false);
    m->capture->prepare();
    ASSERT_TRUE(rig.loop.runUntil([&] { return m->ready > 0; }, 20000));
    Bytes b = readFile(m->capture->mixedAudioFile().file());
    EXPECT_FLOAT_EQ(mixedAt(b, 44100), 0.3f);     // (0.4 + 0.2) / 2
    EXPECT_FLOAT_EQ(mixedAt(b, 44100, 1), 0.3f);  // a mono track on both sides
    EXPECT_FLOAT_EQ(mixedAt(b, 176000 - 1), 0.3f); // the music's last frame (400 skipped)
    EXPECT_FLOAT_EQ(mixedAt(b, 176000), 0.2f);     // the voiceover alone, not halved
    EXPECT_FLOAT_EQ(mixedAt(b, 44100 * 17), 0.2f);
    // The last 3 s fall to 0, float by float.
    const std::size_t fadeStart = 44100 * 18;
    EXPECT_NEAR(mixedAt(b, fadeStart, 0), 0.2 * (1 - 1.0 / 264600), 1e-6);
    EXPECT_NEAR(mixedAt(b, fadeStart, 1), 0.2 * (1 - 2.0 / 264600), 1e-6);
    EXPECT_NEAR(mixedAt(b, fadeStart + 66150), 0.1, 1e-5);
    EXPECT_NEAR(mixedAt(b, 44100 * 21 - 1, 1), 0.0, 1e-7);
    // The voiceover ends at 20 s: the grown gap reads as silence.
    EXPECT_EQ(mixedAt(b, 44100 * 20 + 5), 0.0f);

    // Music at volume 0 still halves the voiceover where both give samples;
    // a movie of 2 s has no fade.
    Rig rig2;
    auto quiet = make(2, samples(30, 0.8f), 0, samples(30, 0.2f), 100, false);
    quiet->capture->prepare();
    ASSERT_TRUE(rig2.loop.runUntil([&] { return quiet->ready > 0; }, 20000));
    Bytes q = readFile(quiet->capture->mixedAudioFile().file());
    EXPECT_FLOAT_EQ(mixedAt(q, 1000), 0.1f);
    EXPECT_FLOAT_EQ(mixedAt(q, 44100 * 2 - 1, 1), 0.1f);
}

TEST(CaptureVideo, SamplesThatAreNotNumbersMixAsSilence) {
    Rig rig;
    std::vector<float> voice(44100 * 2, 0.5f);
    voice[1000] = NAN;
    voice[2000] = INFINITY;
    auto m = make(1, nullptr, 0, samples(voice), 100, false);
    m->capture->prepare();
    ASSERT_TRUE(rig.loop.runUntil([&] { return m->ready > 0; }, 20000));
    Bytes b = readFile(m->capture->mixedAudioFile().file());
    EXPECT_EQ(mixedAt(b, 600), 0.0f);
    EXPECT_EQ(mixedAt(b, 1600), 0.0f);
    EXPECT_FLOAT_EQ(mixedAt(b, 601), 0.5f);
    EXPECT_TRUE(rig.capture.contains("not a number"));
}

TEST(CaptureVideo, FramesDrawTheViewAndCloseIntoTheOutputFile) {
    Rig rig;
    auto view = std::make_shared<pv::Sprite>();
    auto canvas = std::make_shared<pv::Sprite>();
    canvas->setX(30);
    canvas->setY(20);
    canvas->graphics().beginFill(0xFF0000);
    canvas->graphics().drawRect(0, 0, 10, 10);
    view->addChild(canvas);
    auto m = std::make_unique<Made>();
    m->capture = std::make_unique<CaptureVideo>("output.data", 64, 36, 1, 30, 20, "mov", nullptr, 0,
                                                samples(1.5, 0.25f), 100, false);
    Made* p = m.get();
    m->listening += m->capture->addEventListener(CaptureVideo::CAPTURE_COMPLETE, [p](pv::Event&) { ++p->complete; });
    m->listening += m->capture->addEventListener(CaptureVideo::READY_TO_CAPTURE, [p](pv::Event&) { ++p->ready; });
    EXPECT_EQ(m->capture->drawData->getPixel32(63, 35), 0xFFFFFFFFu); // made white
    m->capture->captureThis(*view); // not capturing yet: nothing drawn
    EXPECT_EQ(m->capture->drawData->getPixel32(0, 0), 0xFFFFFFFFu);
    m->capture->prepare();
    ASSERT_TRUE(rig.loop.runUntil([&] { return m->ready > 0; }, 20000));
    for (int i = 0; i < 25; ++i) m->capture->captureThis(*view);
    // The canvas's own place in the view is taken off: it is drawn at 0, 0.
    EXPECT_EQ(m->capture->drawData->getPixel32(0, 0), 0xFFFF0000u);
    EXPECT_EQ(m->capture->drawData->getPixel32(12, 12), 0xFFFFFFFFu);
    EXPECT_FALSE(m->capture->file().exists()); // only the partial movie grows
    EXPECT_TRUE(m->capture->partialFile().exists());
    m->capture->saveAndClose();
    EXPECT_EQ(m->complete, 1);
    EXPECT_FALSE(m->capture->capturing);
    EXPECT_TRUE(m->capture->file().exists());
    EXPECT_FALSE(m->capture->partialFile().exists());
    EXPECT_FALSE(m->capture->mixedAudioFile().exists());
    Movie movie = parse(m->capture->file().file());
    EXPECT_EQ(sizesOf(movie, movie.root.at("moov/trak/mdia/minf/stbl/stsz")).size(), 25u);
    EXPECT_EQ(offsetsOf(movie, movie.root.at("moov/trak#1/mdia/minf/stbl/stco")).size(), 25u);
    m->capture->cancelled(); // after completion the movie stays
    EXPECT_TRUE(m->capture->file().exists());
}

TEST(CaptureVideo, CancelLeavesNoFilesAndTheNextRenderEqualsAFreshOne) {
    auto render = [](Rig& rig, int cancelAt) -> Bytes {
        // cancelAt: -1 never, 0 while mixing, n after n frames.
        auto view = std::make_shared<pv::Sprite>();
        view->graphics().beginFill(0x3366AA);
        view->graphics().drawRect(0, 0, 20, 20);
        auto m = make(6, samples(9, 0.3f), 80, samples(4, 0.1f), 100, false);
        m->capture->prepare();
        if (cancelAt == 0) {
            EXPECT_TRUE(m->capture->mixing()); // the first block waits for the loop
            const int blocks = m->capture->blocksMixed();
            m->capture->cancelled();
            rig.loop.runUntil([] { return false; }, 20);
            EXPECT_EQ(m->capture->blocksMixed(), blocks); // the mix-down stopped
            EXPECT_EQ(m->ready, 0);
        } else {
            EXPECT_TRUE(rig.loop.runUntil([&] { return m->ready > 0; }, 20000));
            for (int i = 0; i < 150 && i != cancelAt; ++i) {
                view->setX(i % 40);
                m->capture->captureThis(*view);
            }
            if (cancelAt > 0) m->capture->cancelled();
            else m->capture->saveAndClose();
        }
        EXPECT_FALSE(m->capture->mixedAudioFile().exists());
        EXPECT_FALSE(m->capture->partialFile().exists());
        EXPECT_EQ(m->capture->file().exists(), cancelAt < 0);
        return cancelAt < 0 ? readFile(m->capture->file().file()) : Bytes{};
    };
    Rig rig;
    Bytes fresh = render(rig, -1);
    ASSERT_FALSE(fresh.empty());
    render(rig, 0);
    render(rig, 70);
    EXPECT_EQ(render(rig, -1), fresh);
}

TEST(CaptureVideo, AFullDiskFailsTheCaptureAndLeavesNoFiles) {
    // The disk fills while the sound is mixed, or while frames are stored.
    struct Case {
        const char* name;
        bool withVoice;
        const char* failure;
    } cases[] = {{"mixing", true, "mixed sound"}, {"storing frames", false, "captureThis MOV"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempHome home;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writes past 1 MB fail with EFBIG instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{1 << 20, 1 << 20};
            setrlimit(RLIMIT_FSIZE, &limit);
            int code = 0;
            {
                pv::ManualClock clock;
                pv::EventLoop loop{clock};
                DrawGlobals::setStoragePaths();
                DrawGlobals::renderFrameRate = 25;
                auto m = make(21, nullptr, 0, c.withVoice ? samples(20, 0.2f) : nullptr, 100, false, 320, 180);
                m->capture->prepare();
                loop.runUntil([&] { return m->ready + m->failed > 0; }, 20000);
                // Noise does not compress: every frame is a large image.
                uint32_t seed = 1;
                for (int i = 0; i < 525 && m->capture->capturing; ++i) {
                    auto noise = pv::BitmapData::create(320, 180, false, 0);
                    for (int y = 0; y < 180; ++y)
                        for (int x = 0; x < 320; ++x) {
                            seed = seed * 1664525u + 1013904223u;
                            noise->setPixel32(x, y, 0xFF000000u | (seed >> 8));
                        }
                    auto bitmap = std::make_shared<pv::Bitmap>(noise);
                    m->capture->captureThis(*bitmap);
                }
                if (m->capture->capturing) m->capture->saveAndClose();
                if (m->failed != 1 || m->complete != 0) code = 1;
                else if (m->capture->mixedAudioFile().exists() || m->capture->partialFile().exists() ||
                         m->capture->file().exists())
                    code = 2;
                else if (m->capture->failure().find(c.failure) == std::string::npos) code = 3;
            }
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(CaptureVideo, AWriterThatCannotBeMadeFailsTheCapture) {
    Rig rig;
    auto m = make(1, nullptr, 0, nullptr, 0, false);
    // A folder where the partial movie would go: the writer cannot open it.
    std::filesystem::create_directories(m->capture->partialFile().file());
    m->capture->prepare();
    EXPECT_EQ(m->failed, 1);
    EXPECT_EQ(m->ready, 0);
    EXPECT_FALSE(m->capture->capturing);
    EXPECT_TRUE(rig.capture.contains("prepared Write MOV: "));
}

namespace {
// Power of one frequency in a stretch of samples (Goertzel), per sample.
double powerAt(const std::vector<float>& s, std::size_t from, std::size_t n, double hz) {
    const double w = 2 * M_PI * hz / 44100, coeff = 2 * std::cos(w);
    double q1 = 0, q2 = 0;
    for (std::size_t i = from; i < from + n; ++i) {
        double q0 = coeff * q1 - q2 + s[i];
        q2 = q1;
        q1 = q0;
    }
    return (q1 * q1 + q2 * q2 - coeff * q1 * q2) / double(n * n);
}

double rms(const std::vector<float>& s, std::size_t from, std::size_t n) {
    double sum = 0;
    for (std::size_t i = from; i < from + n; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(n));
}
} // namespace

// ffmpeg reads the movie's sound as written: every sample at 44.1 kHz, the
// music's 440 Hz and the voiceover's 15 kHz at their pitch, the level flat
// until three seconds before the end, then falling to silence.
TEST(CaptureVideo, OutsideToolsHearBothTonesAtTheirPitch) {
    if (!testing_support::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    Rig rig;
    const int seconds = 6;
    auto m = make(seconds, samples(testing_support::tone(440, 8, 0.5)), 100,
                  samples(testing_support::tone(15000, 8, 0.5)), 100, false);
    auto view = std::make_shared<pv::Sprite>();
    m->capture->prepare();
    ASSERT_TRUE(rig.loop.runUntil([&] { return m->ready > 0; }, 20000));
    for (int i = 0; i < 25 * seconds; ++i) m->capture->captureThis(*view);
    m->capture->saveAndClose();
    ASSERT_EQ(m->complete, 1);
    const auto raw = rig.home.path() / "sound.f32";
    Command ex = run("ffmpeg -nostdin -v error -y -i '" + m->capture->file().file().string() +
                     "' -map 0:a -f f32le '" + raw.string() + "' 2>&1");
    ASSERT_EQ(ex.status, 0) << ex.out;
    Bytes b = readFile(raw);
    ASSERT_EQ(b.size(), std::size_t(44100) * seconds * 4); // one channel, 44,100 a second
    std::vector<float> s(b.size() / 4);
    std::memcpy(s.data(), b.data(), b.size());

    const std::size_t at = 44100, n = 4410;
    const double p440 = powerAt(s, at, n, 440), p15k = powerAt(s, at, n, 15000);
    // Each tone enters at half level: amplitude 0.25, power 0.25^2 / 4.
    EXPECT_NEAR(p440, 0.015625, 0.003);
    EXPECT_NEAR(p15k, 0.015625, 0.003);
    for (double wrong : {220.0, 7050.0, 7500.0, 1000.0}) EXPECT_LT(powerAt(s, at, n, wrong), 0.0005) << wrong;

    const std::size_t quarter = 44100 / 4;
    const double level = rms(s, 44100 / 2, quarter);
    EXPECT_NEAR(level, 0.25, 0.02);
    for (std::size_t w = 2; w < 12; ++w) EXPECT_NEAR(rms(s, w * quarter, quarter), level, 0.02 * level) << w;
    double last = level;
    for (std::size_t w = 12; w < 24; ++w) {
        double r = rms(s, w * quarter, quarter);
        EXPECT_LT(r, last) << "quarter second " << w;
        last = r;
    }
    EXPECT_LT(rms(s, s.size() - 2205, 2205), 0.01);
}

TEST(CaptureVideo, WithoutSoundTheMovieHasOnlyAPictureTrack) {
    Rig rig;
    auto m = make(1, nullptr, 0, nullptr, 0, false);
    auto view = std::make_shared<pv::Sprite>();
    m->capture->prepare();
    ASSERT_EQ(m->ready, 1);
    for (int i = 0; i < 25; ++i) m->capture->captureThis(*view);
    m->capture->saveAndClose();
    Movie movie = parse(m->capture->file().file());
    EXPECT_EQ(movie.root.at("moov").childTypes(), (std::vector<std::string>{"mvhd", "trak"}));
}
