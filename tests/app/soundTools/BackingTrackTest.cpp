/*
 * Drives BackingTrack through loading, playing, pausing, resuming, fading and copying a remote
 * track into the documents folder. Tests that involve time use a manual clock and an event loop:
 * they call the track, move the loop on, then read the channel's position, its volume or the
 * events counted. Tracks filled with samples in memory serve the playback tests, a local fake
 * server the downloads, and a recording output lets sox judge the finished fade.
 */
#include "app/DrawGlobals.h"
#include "app/dataStore/FilePro.h"
#include "app/soundTools/BackingTrack.h"
#include "platform/codec/Zlib.h"
#include "platform/core/EventLoop.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/Mixer.h"
#include "platform/media/SoundBuffer.h"
#include "platform/media/WavWriter.h"
#include "platform/net/FakeServer.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "support/Tones.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

TEST(BackingTrack, SampleTracks) {
    testing_support::TempHome home;
    testing_support::LogCapture capture;
    BackingTrack plain("", false, true);
    EXPECT_EQ(plain.volume(), 1);
    EXPECT_EQ(plain.lengthInSec(), 0);
    // The bytes are big-endian floats: 3F 80 00 00 is 1.0 and BF 80 00 00 is -1.0. The last two
    // bytes are no whole sample and are dropped, leaving two samples at 44100 per second.
    plain.createBackingFromBA({0x3F, 0x80, 0, 0, 0xBF, 0x80, 0, 0, 1, 2}); // does not inflate: 2 samples
    EXPECT_NEAR(plain.lengthInSec(), 2.0 / 44100, 1e-12);
    auto samples = BackingTrack::decodeSamples({0x3F, 0x80, 0, 0, 0xBF, 0x80, 0, 0, 1, 2});
    EXPECT_EQ(samples, (std::vector<float>{1.0f, -1.0f}));
    // One second of silence: 44100 samples of four bytes. Compressed input is inflated first, so
    // the length must match the unpacked size.
    std::vector<uint8_t> second(44100 * 4, 0);
    BackingTrack packed("", false, true);
    packed.createBackingFromBA(pv::Zlib::compress(second));
    EXPECT_NEAR(packed.lengthInSec(), 1.0, 1e-9);
}

TEST(BackingTrack, AddressTracks) {
    testing_support::TempHome home;
    testing_support::LogCapture capture;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    DrawGlobals::setStoragePaths();
    BackingTrack music("song.mp3", false, false, TrackInfo("T", "A"));
    EXPECT_EQ(music.url(), "song.mp3");
    // An address without a scheme is looked up in the documents folder.
    EXPECT_EQ(music.request(), DrawGlobals::iPadPathDocs + "song.mp3");
    EXPECT_EQ(music.lengthInSec(), 0);
    int invalid = 0;
    BackingTrack missing("nothing.mp3", true, false);
    // The constructor has already started loading, yet a listener added now still hears the
    // failure, because events wait for the loop to run.
    auto c = missing.addEventListener(BackingTrack::INVALID_TRACK, [&](pv::Event&) { ++invalid; });
    EXPECT_TRUE(capture.contains("SoundURL after checkURL: "));
    ASSERT_TRUE(loop.runUntil([&] { return invalid > 0; }, 5000));
    EXPECT_EQ(invalid, 1);
    EXPECT_FALSE(missing.loaded);
    // A local copy of fetched bytes: a time-named file in the documents folder.
    int local = 0;
    auto c2 = music.addEventListener(BackingTrack::GOT_LOCAL_TRACK_DATA, [&](pv::Event&) { ++local; });
    music.createBackingFromBA({1, 2, 3});
    EXPECT_EQ(local, 1);
    // The name is worked out again here, so this holds as long as the time has not moved on since
    // the copy was stored.
    EXPECT_EQ(music.url(), std::to_string(DrawGlobals::getTimeUint()) + ".mp3");
    EXPECT_TRUE(DrawGlobals::docsPath(music.url()).exists());
}

TEST(BackingTrack, LoadsFromFileUrlsOnALaterTurn) {
    testing_support::TempHome home;
    testing_support::LogCapture capture;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    DrawGlobals::setStoragePaths();
    DrawGlobals::docsPath("my song.mp3").writeFile({'n', 'o', 't', ' ', 'm', 'p', '3'});
    int ready = 0, invalid = 0;
    // The address has the blank as %20 while the file's name has a real blank, so loading depends
    // on decoding it.
    BackingTrack track(DrawGlobals::iPadPathDocs + "my%20song.mp3", true, false);
    auto c1 = track.addEventListener(BackingTrack::TRACK_READY, [&](pv::Event&) { ++ready; });
    auto c2 = track.addEventListener(BackingTrack::INVALID_TRACK, [&](pv::Event&) { ++invalid; });
    // No event may be sent from inside the constructor, where no listener could be attached yet.
    EXPECT_EQ(ready + invalid, 0);
    ASSERT_TRUE(loop.runUntil([&] { return ready + invalid > 0; }, 5000));
    // Either event will do, as the decoder decides about these bytes; what counts is that exactly
    // one is sent.
    EXPECT_EQ(ready + invalid, 1); // the file was read and handed to the decoder
    int folderInvalid = 0;
    BackingTrack folder(DrawGlobals::iPadPathDocs, true, false); // a folder, not a file
    auto c3 = folder.addEventListener(BackingTrack::INVALID_TRACK, [&](pv::Event&) { ++folderInvalid; });
    // Waits for either result, so a folder wrongly taken as loaded fails at the next line and not
    // by running out of time.
    ASSERT_TRUE(loop.runUntil([&] { return folderInvalid > 0 || folder.loaded; }, 5000));
    EXPECT_FALSE(folder.loaded);
}

namespace {

// A loop on a manual clock with storage, and sample tracks of a given length.
struct Rig {
    testing_support::TempHome home;
    testing_support::LogCapture capture;
    pv::ManualClock clock;
    // The loop is built on the clock, so the clock has to be declared before it.
    pv::EventLoop loop{clock};
    // Runs after the members are built, so the storage paths are set with the temporary home
    // already in place.
    Rig() { DrawGlobals::setStoragePaths(); }

    // Builds a sample track without any file: 44.1 samples per millisecond, so 10000 ms gives
    // 441000 samples, all at 0.25.
    static std::unique_ptr<BackingTrack> samples(double ms) {
        auto t = std::make_unique<BackingTrack>("", false, true);
        t->sound->loadSamples(std::vector<float>(std::size_t(ms * 44.1), 0.25f));
        return t;
    }
    // Gives -1 when there is no channel, which keeps silence apart from a channel standing at 0.
    double position(const BackingTrack& t) const { return t.channel() ? t.channel()->position() : -1; }
};

} // namespace

TEST(BackingTrack, ResumeTable) {
    // Each case: how the track was started, where it resumes, where the
    // channel starts, and whether something plays 6.1 s later (past the end
    // of a 10 s sound for the cases resumed at 4 s).
    struct Case {
        const char* name;
        int play; // -1: never played, 0: play(false), 1: play(true)
        bool voiceOver;
        double from;
        double startsAt; // -1: nothing plays
        double laterAt;  // position 6.1 s later, -1: silent
    } cases[] = {
        {"new track resumes at 0", -1, false, -1, 0, 6100},
        {"looping past the end wraps", 1, false, 12000, 2000, 8100},
        {"looping inside restarts at 5 ms", 1, false, 4000, 4000, 105},
        {"voiceover inside does not restart", 1, true, 4000, 4000, -1},
        {"one play past the end stays silent", 0, false, 12000, -1, -1},
        {"one play inside ends at the end", 0, false, 4000, 4000, -1},
        {"negative position: nothing", 1, false, -5, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto track = Rig::samples(10000);
        track->isVoiceOver = c.voiceOver;
        if (c.play >= 0) {
            // Playing and stopping at once leaves no sound but keeps LOOPS_NUMBER, the trace of
            // how the track was started that the resume cases differ by.
            track->play(c.play == 1);
            track->stop(false, true);
        }
        // A track not yet played has 0, a looping one 999 and a single play 1; stopping does not
        // reset it.
        EXPECT_EQ(track->LOOPS_NUMBER, c.play < 0 ? 0 : c.play == 1 ? 999 : 1);
        // Looping from 12000 in a 10000 ms sound starts at 2000 and is at 8100 after 6100 ms.
        // Looping from 4000 reaches the end after 6000 ms, starts again at 5 ms and stands at 105
        // when the other 100 ms are over.
        track->resume(c.from);
        EXPECT_NEAR(rig.position(*track), c.startsAt, 1);
        rig.loop.advance(6100);
        EXPECT_NEAR(rig.position(*track), c.laterAt, 30);
    }
}

TEST(BackingTrack, PauseKeepsThePositionForResume) {
    Rig rig;
    auto track = Rig::samples(10000);
    track->pause(); // nothing plays: the pause position is dropped
    EXPECT_EQ(track->pausePosition(), -1);
    // Without an argument resume takes the pause position, and -1 there means there is nothing to
    // go on from.
    track->resume();
    EXPECT_FALSE(track->playing());

    track->play(false);
    // play starts 5 ms into the sound, which is why 2500 ms later the position is expected at
    // 2505.
    EXPECT_NEAR(rig.position(*track), 5, 1);
    rig.loop.advance(2500);
    track->pause();
    EXPECT_FALSE(track->playing());
    EXPECT_NEAR(track->pausePosition(), 2505, 25);
    rig.loop.advance(3000); // time paused does not move the song
    track->resume();
    EXPECT_NEAR(rig.position(*track), 2505, 25);
    // Resuming uses up the pause position, so it cannot be applied a second time.
    EXPECT_EQ(track->pausePosition(), -1);
}

TEST(BackingTrack, VolumeReachesThePlayingChannel) {
    Rig rig;
    auto track = Rig::samples(10000);
    // Set before any channel exists, so play has to hand the volume on to the channel it makes;
    // the later call must reach the running one.
    track->setVolume(0.4);
    track->play(true);
    ASSERT_TRUE(track->playing());
    EXPECT_DOUBLE_EQ(track->channel()->volume(), 0.4);
    track->setVolume(0.7);
    EXPECT_DOUBLE_EQ(track->channel()->volume(), 0.7);
}

TEST(BackingTrack, StopFadesOverOneSecond) {
    Rig rig;
    auto track = Rig::samples(10000);
    // With no channel there is nothing to fade, and no fade may be left pending for a later play.
    track->stop(false, false); // nothing plays: no fade
    EXPECT_FALSE(track->fading());

    track->setVolume(0.8);
    track->play(false);
    track->stop(false, false);
    EXPECT_TRUE(track->fading());
    rig.loop.advance(500);
    ASSERT_TRUE(track->playing());
    // Eased out: a quarter of the volume is left half way.
    EXPECT_NEAR(track->channel()->volume(), 0.2, 0.05);
    // fadeVolume follows the channel during the fade: 0.8 times a quarter is 0.2.
    EXPECT_NEAR(track->fadeVolume, 0.2, 0.05);
    // A volume set during the fade holds until the fade's next step.
    track->setVolume(0.9);
    EXPECT_DOUBLE_EQ(track->channel()->volume(), 0.9);
    // The next step works out the volume afresh and overwrites the 0.9. After 600 ms four tenths
    // of the fade remain; squared that is 0.16, which stays below 0.2 whether it scales 0.8 or
    // 0.9.
    rig.loop.advance(100);
    EXPECT_LT(track->channel()->volume(), 0.2);
    // Brings the total to 1050 ms, just past the one-second fade.
    rig.loop.advance(450);
    EXPECT_FALSE(track->playing());
    EXPECT_FALSE(track->fading());
    EXPECT_EQ(track->fadeVolume, 0);
    EXPECT_DOUBLE_EQ(track->volume(), 0.9); // the track's own volume is kept

    // replay cancels a fade; an immediate stop ends the channel at once.
    track->play(false);
    track->stop(false, false);
    rig.loop.advance(300);
    track->replay();
    EXPECT_FALSE(track->fading());
    // The cancelled fade would have ended 700 ms from here, so a channel still playing at full
    // volume after 1000 ms shows that no step of it is left.
    rig.loop.advance(1000);
    ASSERT_TRUE(track->playing());
    EXPECT_DOUBLE_EQ(track->channel()->volume(), 0.9);
    track->stop(false, true);
    EXPECT_FALSE(track->playing());
    EXPECT_TRUE(track->sound); // not killed
}

TEST(BackingTrack, AKilledOrDestroyedTrackIsNotTouchedByItsFade) {
    Rig rig;
    auto killed = Rig::samples(10000);
    killed->play(false);
    // The test holds its own reference to the channel, so it can still read its state after the
    // track has let go of it.
    auto channel = killed->channel();
    killed->stop(false, false);
    rig.loop.advance(200);
    killed->stop(true, true);
    EXPECT_FALSE(killed->sound);
    EXPECT_FALSE(killed->loaded);
    EXPECT_FALSE(channel->playing());
    const double v = channel->volume();
    // Goes well past the 800 ms the fade had left; an unchanged volume shows that none of its
    // steps ran on.
    rig.loop.advance(1500);
    EXPECT_EQ(channel->volume(), v);
    // A killed track plays nothing any more.
    killed->play(true);
    killed->replay();
    killed->resume(1000);
    EXPECT_FALSE(killed->playing());

    auto gone = Rig::samples(10000);
    gone->play(false);
    auto goneChannel = gone->channel();
    gone->stop(false, false);
    rig.loop.advance(200);
    // Destroys the track in the middle of its fade. Its channel must stop with it, and steps still
    // due on the loop must not reach the freed object.
    gone.reset();
    EXPECT_FALSE(goneChannel->playing());
    rig.loop.advance(1500); // the fade's later steps find nothing to touch
    // Counts the whole mixer, so the killed track's channel is covered here too.
    EXPECT_EQ(pv::Mixer::of(rig.loop).playingCount(), 0u);
}

TEST(BackingTrack, SettingTheAddressStopsTheChannel) {
    Rig rig;
    BackingTrack track("a.mp3", false, false);
    // The track was made without loading, so samples are put in by hand to have something playing
    // when the address changes.
    track.sound->loadSamples(std::vector<float>(44100, 0.1f));
    track.play(true);
    ASSERT_TRUE(track.playing());
    track.setUrl("b.mp3");
    EXPECT_FALSE(track.playing());
    EXPECT_EQ(track.lengthInSec(), 0);
}

// A copy is stored when the answer succeeded and its content is audio. The four cases break these
// conditions one at a time: a 404 that carries good audio, a good answer that carries a web page,
// and no answer at all.
TEST(BackingTrack, MakeTrackLocalKeepsOnlyAudioFromASuccessfulAnswer) {
    Rig rig;
    const auto mp3 = testing_support::mp3Tone(rig.loop, 440, 0.5);
    const std::string page = "<html><body>Not here</body></html>";
    testing_support::FakeServer server;
    server.server().Get("/ok.mp3", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(mp3.begin(), mp3.end()), "audio/mpeg");
    });
    server.server().Get("/missing.mp3", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(std::string(mp3.begin(), mp3.end()), "audio/mpeg"); // audio, but a failed answer
    });
    server.server().Get("/page.mp3", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(page, "text/html");
    });
    server.start();
    // Nothing listens on this port, so the request fails without an answer.
    const std::string offline = "http://127.0.0.1:" + std::to_string(testing_support::FakeServer::unusedPort()) + "/x.mp3";
    struct Case {
        std::string url;
        bool stored;
    } cases[] = {
        {server.url("/ok.mp3"), true},
        {server.url("/missing.mp3"), false},
        {server.url("/page.mp3"), false},
        {offline, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        rig.clock.advance(1000); // a new time-based name for each copy
        BackingTrack track(c.url, false, false);
        std::vector<double> overlay;
        track.showProgress = [&](double p) { overlay.push_back(p); };
        int local = 0, failed = 0, progress = 0;
        auto c1 = track.addEventListener(BackingTrack::GOT_LOCAL_TRACK_DATA, [&](pv::Event&) { ++local; });
        auto c2 = track.addEventListener(BackingTrack::DOWNLOAD_ERROR, [&](pv::Event&) { ++failed; });
        auto c3 = track.addEventListener(BackingTrack::DOWNLOAD_PROGRESS, [&](pv::Event&) { ++progress; });
        track.makeTrackLocal(true);
        // Checked before the loop runs, so the mark must be set at the call and not when the
        // download ends.
        EXPECT_TRUE(track.custom());
        ASSERT_TRUE(rig.loop.runUntil([&] { return local + failed > 0; }, 10000));
        // The condition is never met, so the loop runs out the whole time and a second event would
        // show in the counts below.
        rig.loop.runUntil([] { return false; }, 50); // nothing else arrives
        EXPECT_EQ(local, c.stored ? 1 : 0);
        EXPECT_EQ(failed, c.stored ? 0 : 1);
        ASSERT_FALSE(overlay.empty());
        EXPECT_EQ(overlay.front(), -1);
        // The last value is 1 after failures too, so the overlay gets its closing value however
        // the download ends.
        EXPECT_EQ(overlay.back(), 1);
        EXPECT_FALSE(track.downloading());
        if (c.stored) {
            EXPECT_GT(progress, 0);
            EXPECT_EQ(track.url(), std::to_string(DrawGlobals::getTimeUint()) + ".mp3");
            // The stored file must be the served bytes unchanged, not audio encoded again.
            EXPECT_EQ(DrawGlobals::docsPath(track.url()).readFile(), mp3);
        } else {
            // A failed copy leaves the track at its old address, and the reason goes to the log.
            EXPECT_EQ(track.url(), c.url);
            EXPECT_TRUE(rig.capture.contains("makeTrackLocal: "));
        }
    }
}

TEST(BackingTrack, MakeTrackLocalOfADocumentsFileMakesASecondCopy) {
    Rig rig;
    const auto mp3 = testing_support::mp3Tone(rig.loop, 440, 0.3);
    DrawGlobals::docsPath("first.mp3").writeFile(mp3);
    BackingTrack track("first.mp3", true, false);
    ASSERT_TRUE(rig.loop.runUntil([&] { return track.loaded; }, 5000));
    rig.clock.advance(1000);
    int local = 0;
    auto c = track.addEventListener(BackingTrack::GOT_LOCAL_TRACK_DATA, [&](pv::Event&) { ++local; });
    track.makeTrackLocal(true);
    ASSERT_TRUE(rig.loop.runUntil([&] { return local > 0; }, 5000));
    // The copy gets a name of its own even though the source already lies in the documents folder,
    // and the first file stays.
    EXPECT_NE(track.url(), "first.mp3");
    EXPECT_EQ(DrawGlobals::docsPath(track.url()).readFile(), mp3);
    EXPECT_TRUE(DrawGlobals::docsPath("first.mp3").exists());
    ASSERT_TRUE(rig.loop.runUntil([&] { return track.loaded; }, 5000)); // plays the copy
    // The tone lasts 0.3 s; the loose bound leaves room for the length to shift in MP3 coding.
    EXPECT_GT(track.lengthInSec(), 0.2);

    // A document that holds no audio is not copied.
    DrawGlobals::docsPath("notes.mp3").writeFile({'t', 'e', 'x', 't'});
    BackingTrack text("notes.mp3", false, false);
    int failed = 0;
    auto c2 = text.addEventListener(BackingTrack::DOWNLOAD_ERROR, [&](pv::Event&) { ++failed; });
    text.makeTrackLocal(true);
    ASSERT_TRUE(rig.loop.runUntil([&] { return failed > 0; }, 5000));
    EXPECT_EQ(text.url(), "notes.mp3");
}

TEST(BackingTrack, KillCancelsADownload) {
    Rig rig;
    testing_support::FakeServer server;
    // Atomic because the server's thread sets it while the test's thread polls it.
    std::atomic<bool> asked{false};
    server.server().Get("/slow.mp3", [&](const httplib::Request&, httplib::Response& res) {
        asked = true;
        // Holds the answer back until the gate opens, so the download is surely under way when the
        // track is killed.
        server.waitGate();
        res.set_content("late", "audio/mpeg");
    });
    server.start();
    BackingTrack track(server.url("/slow.mp3"), false, false);
    int events = 0;
    auto c1 = track.addEventListener(BackingTrack::GOT_LOCAL_TRACK_DATA, [&](pv::Event&) { ++events; });
    auto c2 = track.addEventListener(BackingTrack::DOWNLOAD_ERROR, [&](pv::Event&) { ++events; });
    track.makeTrackLocal(true);
    ASSERT_TRUE(rig.loop.runUntil([&] { return asked.load(); }, 5000));
    track.stop(true, true);
    EXPECT_FALSE(track.downloading());
    // Opened after the kill, so the answer arrives late. Its text is no audio and would count as a
    // download error if the track still listened, which is why both events are counted.
    server.openGate();
    rig.loop.runUntil([] { return false; }, 100);
    EXPECT_EQ(events, 0);
}

namespace {

// The mixer's output kept as samples, paced by the loop's clock as the
// silent output is.
class RecordingOutput final : public pv::AudioOutput {
public:
    // Notes the clock's time at creation; the frames due are counted from there.
    explicit RecordingOutput(const pv::Clock& clock) : clock_(clock), startMs_(clock.nowMs()) {}
    // Renders as many frames as the clock says are due since the start, less those already taken.
    // Working from the total keeps rounding from adding up over many calls. The 1e-6 guards
    // against a product just under a whole number: 10 ms is 441 frames, and 440.9999999 would be
    // cut to 440.
    void pump(pv::Mixer& mixer) override {
        const auto due = int64_t(std::floor((clock_.nowMs() - startMs_) * (pv::SoundBuffer::RATE / 1000.0) + 1e-6));
        if (due <= consumed_) return;
        const std::size_t at = samples->size();
        // Two floats per frame, left and right, are added behind what was recorded before.
        samples->resize(at + std::size_t(due - consumed_) * 2);
        mixer.render(samples->data() + at, due - consumed_);
        consumed_ = due;
    }
    // Shared so that the test can keep reading the samples after the output itself has moved into
    // the mixer.
    std::shared_ptr<std::vector<float>> samples = std::make_shared<std::vector<float>>();

private:
    const pv::Clock& clock_;
    double startMs_;
    int64_t consumed_ = 0;
};

// sox's RMS amplitude of a stretch of a WAV file, in dB of full scale.
double soxRmsDb(const std::string& wav, double fromSeconds, double seconds) {
    // The null output -n writes no sound; stat prints its figures to the error stream, so 2>&1 is
    // needed for the pipe to see them.
    const std::string cmd = "sox '" + wav + "' -n trim " + std::to_string(fromSeconds) + " " +
                            std::to_string(seconds) + " stat 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"(RMS\s+amplitude:\s+([0-9.eE+-]+))"))) {
        ADD_FAILURE() << "sox said: " << out;
        return 0;
    }
    const double rms = std::stod(m[1]);
    // Converts amplitude to dB: 0.1 gives -20. Silence would give minus infinity, so it is
    // reported as -200, below any limit used here.
    return rms > 0 ? 20 * std::log10(rms) : -200;
}

} // namespace

// The mixer's output of a track stopped with its fade, judged by sox: full
// before the stop, and the fade's last 100 ms below -40 dB.
TEST(BackingTrack, TheFadesLastTenthOfASecondIsBelowMinus40dBBySox) {
    if (!testing_support::haveTool("sox")) GTEST_SKIP() << "sox missing: the fade is not judged";
    Rig rig;
    auto out = std::make_unique<RecordingOutput>(rig.clock);
    // This reference must be taken before the output is moved into the mixer on the next line.
    auto samples = out->samples;
    pv::Mixer::of(rig.loop).setOutput(std::move(out));
    auto track = std::make_unique<BackingTrack>("", false, true);
    track->sound->loadSamples(testing_support::tone(440, 10, 0.9));
    track->setVolume(1);
    track->play(false);
    rig.loop.advance(1000);
    track->stop(false, false);
    // The fade takes 1000 ms of this; the other 500 ms record the silence that the last check
    // measures.
    rig.loop.advance(1500);
    ASSERT_FALSE(track->playing());
    ASSERT_FALSE(samples->empty());
    // The fade ends where the last sound is.
    std::size_t last = samples->size();
    while (last > 0 && (*samples)[last - 1] == 0.0f) --last;
    // Halved because the index counts floats and a frame has two. One second of playing and one of
    // fading put the end near 2.0 s.
    const double endSeconds = double(last / 2) / pv::SoundBuffer::RATE;
    EXPECT_NEAR(endSeconds, 2.0, 0.1);
    const std::string wav = (rig.home.path() / "fade.wav").string();
    auto bytes = pv::WavWriter(44100, 2).write(*samples, 44100, 2);
    std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_GT(soxRmsDb(wav, 0.5, 0.4), -10.0); // the tone at 0.9 is near -4 dB RMS
    // With a tenth of the fade left, a squared curve is down to 0.1 * 0.1 = 0.01, or -40 dB, and
    // the tone itself starts about 4 dB below full scale, so the whole stretch lies under the
    // limit.
    EXPECT_LT(soxRmsDb(wav, endSeconds - 0.1, 0.1), -40.0); // the fade's last 100 ms
    // Starts 50 ms after the last sound so that the fade's tail is not measured with it.
    EXPECT_LT(soxRmsDb(wav, endSeconds + 0.05, 0.3), -90.0); // then silence
}
