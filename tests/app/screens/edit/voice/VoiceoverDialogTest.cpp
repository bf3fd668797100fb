/*
 * Tests the voiceover dialog in its two forms: with a track it plays, stops, sets the volume and
 * deletes, and without one it offers recording. Both can fetch an MP3 from a typed web address.
 * The dialog reports to the edit screen over the bus, and the fixture keeps the message IDs in
 * told and any MP3 bytes in mp3. The fetching tests use a local server on real threads, so they
 * wait with runUntil where the others just advance the loop. Since told and mp3 last for a whole
 * test, rounds that expect messages clear them first.
 */
#include "app/ui/UiFixture.h"

#include "app/bus/VantrelBus.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/voice/VoiceoverDialog.h"
#include "app/screens/system/InputDialog.h"
#include "app/soundTools/BackingTrack.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/SliderControl.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/controls/text/PowerInput.h"
#include "platform/net/FakeServer.h"
#include "support/Tones.h"

#include <any>
#include <atomic>

namespace {

class VoiceoverDialogTest : public UiTest {
protected:
    VoiceoverDialogTest() {
        DrawGlobals::setStoragePaths();
        VantrelBus::init();
        for (const char* id : {VoiceoverDialog::MSG_RECORD_VOICEOVER, VoiceoverDialog::MSG_DELETE_VOICEOVER,
                               VoiceoverDialog::MSG_MP3_VOICEOVER})
            VantrelBus::listen(id, VantrelBus::fn([this, id](const BusData& d) {
                                   told.push_back(id);
                                   // The pointer form of the cast gives null for another payload
                                   // type and does not throw, so the record and delete messages
                                   // pass through here and only the MP3 message fills mp3.
                                   if (const auto* bytes = std::any_cast<std::vector<uint8_t>>(&d)) mp3 = *bytes;
                               }));
    }

    // A voiceover of one second of samples, at the given volume.
    std::shared_ptr<BackingTrack> voiceover(double volume) {
        auto track = std::make_shared<BackingTrack>("", false, true);
        track->isVoiceOver = true;
        // 44,100 × 4 = 176,400 zero bytes. The dialog has to show this as 1000 ms, which the
        // length test checks.
        track->createBackingFromBA(std::vector<uint8_t>(44100 * 4, 0));
        track->setVolume(volume);
        return track;
    }
    // A null track opens the form without a voiceover. The member is replaced, so a test that
    // opens several dialogs in turn always addresses the latest.
    void open(std::shared_ptr<BackingTrack> track) {
        dialog = std::make_shared<VoiceoverDialog>(std::move(track));
        stage().addChild(dialog);
        loop.advance(600); // faded in
    }
    BookButton* button(DialogBase& d, const IconClass& icon) {
        // The icon may sit in either bar and a dialog may lack one of them. The bottom bar is
        // searched first, so it wins if both show the same icon.
        for (auto* bar : {d.toolbarBottom.get(), d.toolbarTop.get()}) {
            if (!bar) continue;
            for (auto& child : bar->children())
                if (auto* b = dynamic_cast<BookButton*>(child.get()); b && b->iconClass() == icon && b->visible())
                    return b;
        }
        return nullptr;
    }
    BookButton* button(const IconClass& icon) { return button(*dialog, icon); }
    // Types an address into the web button's input dialog and confirms it.
    void typeAddress(const std::string& text) {
        press(*button(IconWeb));
        auto input = InputDialog::dialog();
        // A failed ASSERT leaves only this helper, not the calling test, which then carries on and
        // fails at its own checks.
        ASSERT_TRUE(input);
        loop.advance(600);
        EXPECT_EQ(input->titleLabel()->text(), GetText::message("voiceoverdialog_web_url_mp3"));
        InputDialog::input()->setText(text);
        // Looks for the tick in the input dialog itself, because the voiceover dialog beneath can
        // have a tick of its own.
        press(*button(*input, IconTick));
        loop.advance(600);
    }
    // The newest message box on the display root.
    std::shared_ptr<DialogBase> topDialog() {
        // Later children lie on top, so the search runs from the end and passes over the dialog
        // under test. With no children it starts at -1 and returns null.
        for (int i = stage().numChildren() - 1; i >= 0; --i)
            if (auto d = std::dynamic_pointer_cast<DialogBase>(stage().getChildAt(i)); d && d != dialog) return d;
        return nullptr;
    }
    // Lets a second pass before it looks, so anything that must hold at the moment of closing has
    // to be checked before this call.
    bool closed() {
        loop.advance(1000);
        return dialog->parent() == nullptr;
    }

    std::shared_ptr<VoiceoverDialog> dialog;
    std::vector<std::string> told;
    std::vector<uint8_t> mp3;
};

} // namespace

TEST_F(VoiceoverDialogTest, WithAVoiceoverItPlaysStopsAndShowsItsLength) {
    auto track = voiceover(0.6);
    open(track);
    EXPECT_EQ(dialog->width(), 380);
    EXPECT_EQ(dialog->height(), 240);
    EXPECT_EQ(dialog->titleLabel()->text(), GetText::message("voiceoverdialog_voiceover_title"));
    EXPECT_EQ(dialog->lengthText()->text(), GetText::message("voiceoverdialog_voiceover_exists") + ", (" +
                                                DrawGlobals::formatMSAsDescTime(1000, true, false) + ")");
    EXPECT_EQ(dialog->recordButton(), nullptr);
    ASSERT_NE(button(IconWeb), nullptr);
    ASSERT_NE(button(IconBin), nullptr);
    EXPECT_EQ(button(IconBin)->hintMessageID(), "buttonhint_browsevo_delete");
    // The slider starts at the track's own volume, so opening the dialog does not alter the sound.
    EXPECT_DOUBLE_EQ(dialog->slider()->value(), 0.6);

    EXPECT_TRUE(dialog->playButton()->visible());
    EXPECT_FALSE(dialog->stopButton()->visible());
    press(*dialog->playButton());
    EXPECT_TRUE(track->playing());
    EXPECT_FALSE(dialog->playButton()->visible());
    EXPECT_TRUE(dialog->stopButton()->visible());
    // The slider sets the volume at once, also while playing.
    dialog->slider()->setValue(0.3);
    EXPECT_DOUBLE_EQ(track->volume(), 0.3);
    press(*dialog->stopButton());
    EXPECT_FALSE(track->playing());
    EXPECT_TRUE(dialog->playButton()->visible());
    EXPECT_FALSE(dialog->stopButton()->visible());
    EXPECT_TRUE(told.empty());
}

TEST_F(VoiceoverDialogTest, TickKeepsTheNewVolumeCrossRestoresItAndEitherStopsPlayback) {
    struct Case {
        const IconClass* close;
        double kept;
    } cases[] = {{&IconTick, 0.25}, {&IconCross, 0.8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.close->name());
        auto track = voiceover(0.8);
        open(track);
        press(*dialog->playButton());
        ASSERT_TRUE(track->playing());
        dialog->slider()->setValue(0.25);
        press(*button(*c.close));
        EXPECT_FALSE(track->playing()); // at once, no fade
        EXPECT_DOUBLE_EQ(track->volume(), c.kept);
        EXPECT_TRUE(closed());
        EXPECT_TRUE(told.empty());
    }
}

TEST_F(VoiceoverDialogTest, RecordAndConfirmedDeleteTellTheEditScreen) {
    // Without a track there is nothing to play, delete or confirm, so those controls are absent
    // altogether and the record button takes their place.
    open(nullptr);
    ASSERT_NE(dialog->recordButton(), nullptr);
    EXPECT_EQ(dialog->playButton(), nullptr);
    EXPECT_EQ(dialog->slider(), nullptr);
    EXPECT_EQ(button(IconBin), nullptr);
    EXPECT_EQ(button(IconTick), nullptr);
    ASSERT_NE(button(IconWeb), nullptr);
    press(*dialog->recordButton());
    EXPECT_EQ(told, std::vector<std::string>{VoiceoverDialog::MSG_RECORD_VOICEOVER});
    EXPECT_TRUE(closed());

    told.clear();
    open(voiceover(1));
    press(*button(IconBin));
    auto box = topDialog();
    ASSERT_TRUE(box);
    loop.advance(600);
    EXPECT_EQ(box->titleLabel()->text(), GetText::message("voiceoverdialog_delete_dialog_title"));
    // Refusing closes only the question. The voiceover dialog stays open and the bin can be
    // pressed again.
    press(*button(*box, IconCross)); // not confirmed
    loop.advance(600);
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(dialog->hiding());
    press(*button(IconBin));
    // The second press makes a new box, so it is looked up again; the earlier pointer still refers
    // to the one already refused.
    box = topDialog();
    ASSERT_TRUE(box);
    loop.advance(600);
    press(*button(*box, IconTick));
    EXPECT_EQ(told, std::vector<std::string>{VoiceoverDialog::MSG_DELETE_VOICEOVER});
    EXPECT_TRUE(closed());
}

TEST_F(VoiceoverDialogTest, TypedAddressesKeepTheirCaseBeyondTheScheme) {
    struct Case {
        const char* typed;
        const char* fetched;
    } cases[] = {
        {"  Example.COM/Voice/Take1.MP3 ", "http://Example.COM/Voice/Take1.MP3"},
        {"HTTPS://Host/Path/A.mp3", "https://Host/Path/A.mp3"},
        {"HTTP://Host/B.mp3", "http://Host/B.mp3"},
        {"see Http://Host/C.mp3", "see http://Host/C.mp3"},
        {"ftp://Host/D.mp3", "http://ftp://Host/D.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        open(nullptr);
        typeAddress(c.typed);
        EXPECT_EQ(dialog->fetchedAddress(), c.fetched);
        // Closes this round's dialog, so that the next round's web button and input dialog are the
        // only ones in use.
        dialog->hide(false);
    }
}

// An answer counts only if its status is a success and its body decodes as MP3. The rows break one
// condition at a time: good audio with status 404, a page of HTML with a good status, and a port
// where nobody listens. A redirect is followed and judged by where it ends.
TEST_F(VoiceoverDialogTest, OnlyASuccessfulAnswerThatDecodesAsMp3IsTold) {
    const auto tone = testing_support::mp3Tone(loop, 440, 0.5);
    testing_support::FakeServer server;
    server.server().Get("/Take.mp3", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(tone.begin(), tone.end()), "audio/mpeg");
    });
    server.server().Get("/gone.mp3", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(std::string(tone.begin(), tone.end()), "audio/mpeg"); // audio, but a failed answer
    });
    server.server().Get("/page.mp3", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>Moved</body></html>", "text/html");
    });
    server.server().Get("/moved.mp3", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/Take.mp3");
    });
    server.start();
    const std::string offline =
        "http://127.0.0.1:" + std::to_string(testing_support::FakeServer::unusedPort()) + "/x.mp3";
    struct Case {
        std::string address;
        bool told;
    } cases[] = {
        {server.url("/Take.mp3"), true}, // the path's capitals kept
        {server.url("/moved.mp3"), true},
        {server.url("/gone.mp3"), false},
        {server.url("/page.mp3"), false},
        {offline, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        told.clear();
        mp3.clear();
        auto track = voiceover(1);
        open(track);
        typeAddress(c.address);
        ASSERT_TRUE(loop.runUntil([&] { return !dialog->downloading(); }, 10000));
        // The condition is never true, so this simply runs the loop for the full 50 ms.
        loop.runUntil([] { return false; }, 50); // nothing else arrives
        if (c.told) {
            EXPECT_EQ(told, std::vector<std::string>{VoiceoverDialog::MSG_MP3_VOICEOVER});
            // The message carries the bytes exactly as the server sent them; decoding serves as a
            // check and does not replace them.
            EXPECT_EQ(mp3, tone);
            EXPECT_TRUE(closed());
        } else {
            EXPECT_TRUE(told.empty());
            // A failed fetch leaves its trace in the log only, under the address that was tried.
            EXPECT_TRUE(logHas("web voiceover " + c.address));
            EXPECT_FALSE(dialog->hiding()); // stays open as it was, no message
            // The voiceover that was there before must survive a failed fetch.
            EXPECT_TRUE(track->isSampleTrack());
            dialog->hide(false);
        }
    }
}

TEST_F(VoiceoverDialogTest, ClosingWhileFetchingCancelsTheFetch) {
    const auto tone = testing_support::mp3Tone(loop, 440, 0.5);
    testing_support::FakeServer server;
    // Set on the server's thread and read by the test's loop, hence atomic.
    std::atomic<bool> asked{false};
    server.server().Get("/slow.mp3", [&](const httplib::Request&, httplib::Response& res) {
        asked = true;
        // Holds the answer back until the gate opens, so the cross is certain to be pressed while
        // the fetch is still waiting.
        server.waitGate();
        res.set_content(std::string(tone.begin(), tone.end()), "audio/mpeg");
    });
    server.start();
    open(voiceover(1));
    typeAddress(server.url("/slow.mp3"));
    ASSERT_TRUE(loop.runUntil([&] { return asked.load(); }, 5000));
    EXPECT_TRUE(dialog->downloading());
    press(*button(IconCross));
    EXPECT_FALSE(dialog->downloading());
    // The answer is released only after the cancel, and the next 200 ms give it time to arrive. If
    // it were still heeded, told would hold an MP3 message.
    server.openGate();
    loop.runUntil([] { return false; }, 200);
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(closed());
}
