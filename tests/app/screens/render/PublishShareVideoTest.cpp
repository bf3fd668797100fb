/*
 * Drives the publish dialog from a target button to the end of the render and checks what each
 * outcome leaves behind: the movie file, the canvas, the keep-awake state, message boxes and the
 * feedback record. The fixture puts a canvas in a holder, element() adds a drawing, open() shows
 * the dialog with a factory that records upload requests, and finishRender() turns the loop until
 * rendering stops. A render borrows the canvas, so several tests check that it comes back in edit
 * mode and at its old scale. The disk-full cases run in forked children, because their file size
 * limit must not reach the other tests.
 */
#include "app/ui/UiFixture.h"

#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/database/LoginManager.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/regionalise/GetText.h"
#include "app/rendering/SimpleVideo.h"
#include "app/screens/render/PublishShareVideo.h"
#include "app/screens/system/FeedbackDialog.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "platform/codec/Xml.h"
#include "platform/display/Bitmap.h"
#include "platform/io/SharedRecord.h"
#include "platform/shell/Application.h"
#include "app/soundTools/BackingTrack.h"
#include "platform/media/Sound.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

class PublishTest : public UiTest {
protected:
    PublishTest() {
        DrawGlobals::resetDefaults();
        DrawGlobals::setStoragePaths();
        VantrelBus::init();
        LoginManager::noOnlineStore = false;
        // This static outlives a fixture; left set by an earlier test, it would keep a long render
        // from being counted or asking for feedback.
        PublishShareVideo::shownFeedbackOnce = false;
        appData = std::make_unique<AppData>();
        // The global takes a plain pointer to an object the fixture owns, so the destructor has to
        // clear it before appData is destroyed.
        DrawGlobals::appData = appData.get();
        canvas = std::make_shared<DrawCanvas>();
        canvas->showProgress = [](double) {};
        canvas->setWidth(800);
        canvas->setHeight(500);
        holder->addChild(canvas);
        stage().addChild(holder);
        VantrelBus::listen(PublishShareVideo::MSG_FORCE_RESIZE_EDITSCREEN,
                           VantrelBus::fn([this](const BusData&) { ++resizes; }));
    }
    ~PublishTest() override {
        // The dialog was built on references to the canvas and the holder, so the fixture lets go
        // of it before either of them.
        dialog.reset();
        stage().removeChildren();
        holder->removeChildren();
        canvas.reset();
        DrawGlobals::appData = nullptr;
        LoginManager::noOnlineStore = false;
    }
    void element(double draw, double pause, double move, double x) {
        auto doc = std::make_shared<pugi::xml_document>();
        pv::Xml::parse(*doc, "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"200\" height=\"100\" "
                             "fill=\"#336699\"/><path d=\"M0 0 L50 40 L90 10\" stroke=\"black\" fill=\"none\"/></svg>");
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "d", doc);
        // Draw, pause and move times are in milliseconds, and their sum over all elements is the
        // length of the drawing.
        r->setTargetTime(draw);
        r->targetHeight = -1;
        r->setPauseTime(pause);
        r->transitionTime = move;
        r->currentPos = {x, 200};
        auto e = canvas->addElement(r, true);
        // Preparing an element takes a number of frames. The cap of 500 ends the loop for one that
        // never gets ready, so the test fails instead of hanging.
        for (int i = 0; i < 500 && !e->prepared(); ++i) loop.runFrames(1);
    }
    void open() {
        dialog = std::make_shared<PublishShareVideo>(*canvas, *holder);
        // Set before any button is pressed, because the factory is called when a render succeeds.
        // It notes target, path and name and hands back a plain dialog, so an empty opened list
        // means that no upload was offered.
        dialog->makeUploadDialog = [this](PublishShareVideo::Target t, const FilePro& movie, const std::string& name) {
            opened.push_back({t, movie.file().string(), name});
            auto d = std::make_shared<DialogBase>(IconTick);
            return d;
        };
        stage().addChild(dialog);
        loop.advance(600);
    }
    bool finishRender() {
        // False means that the render was still going when the bound ran out.
        return loop.runUntil([&] { return !dialog->rendering(); }, 60000);
    }
    std::string bottom() const { return dialog->bottomMessage(); }

    struct Opened {
        PublishShareVideo::Target target;
        std::string path, name;
    };
    std::unique_ptr<AppData> appData;
    std::shared_ptr<pv::Sprite> holder = std::make_shared<pv::Sprite>();
    std::shared_ptr<DrawCanvas> canvas;
    std::shared_ptr<PublishShareVideo> dialog;
    std::vector<Opened> opened;
    int resizes = 0;
};

} // namespace

TEST_F(PublishTest, EachTargetRendersAtItsSizeAndOpensItsUploadDialog) {
    struct Case {
        PublishShareVideo::Target target;
        const char* title;
        const char* creating;
        const char* uploading;
        int width, height;
    } cases[] = {
        {PublishShareVideo::Target::DropBox, "Drop Box", "Creating video for DropBox", "Uploading to DropBox", 1138, 640},
        {PublishShareVideo::Target::YouTube, "YouTube video", "Creating video for YouTube", "Uploading to YouTube", 1280,
         720},
        {PublishShareVideo::Target::Facebook, "Facebook video", "Creating video for Facebook", "Uploading to Facebook",
         1138, 640},
    };
    element(300, 100, 100, 300);
    canvas->setDrawingName("Trip");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        opened.clear();
        open();
        EXPECT_EQ(dialog->titleLabel()->text(), GetText::message("publishsharevideo_publish_video_title"));
        // Before a target is chosen the preview is 500 wide; the press replaces its bitmap with
        // one of the movie's size.
        EXPECT_EQ(dialog->canvasView->bitmapData()->width(), 500);
        press(*dialog->targetButton(c.target));
        EXPECT_EQ(dialog->titleMessage(), c.title);
        ASSERT_TRUE(dialog->simpleVideo);
        // The preview stays 280 high whatever the movie's size: a height of 720 is shown at about
        // 0.389 and one of 640 at 0.4375.
        EXPECT_DOUBLE_EQ(dialog->canvasView->scaleY(), 280.0 / c.height);
        EXPECT_EQ(dialog->canvasView->bitmapData()->width(), c.width);
        EXPECT_EQ(dialog->canvasView->bitmapData()->height(), c.height);
        // The logo scales with the movie's width against 680, so 1280 gives about 1.88 and 1138
        // about 1.67.
        EXPECT_NEAR(canvas->logo->scaleX(), c.width / 680.0, 1e-9);
        // The rescaled logo's art still ends 2 px in from the movie's corner.
        const pv::Rectangle art = canvas->logo->getBounds(canvas.get());
        EXPECT_NEAR(art.x + art.width, c.width - 2, 1);
        EXPECT_NEAR(art.y + art.height, c.height - 2, 1);
        EXPECT_FALSE(canvas->allowResize());
        EXPECT_TRUE(pv::Application::of(loop).keepAwake());
        // Only the cross stays among the buttons.
        for (auto t : {PublishShareVideo::Target::DropBox, PublishShareVideo::Target::YouTube})
            EXPECT_FALSE(dialog->targetButton(t)->visible());
        ASSERT_TRUE(finishRender());
        EXPECT_FALSE(pv::Application::of(loop).keepAwake());
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].target, c.target);
        EXPECT_EQ(opened[0].name, "Trip");
        // The three targets share one output file, so each render replaces the movie before it.
        EXPECT_EQ(opened[0].path, DrawGlobals::cachePath("output.data").file().string());
        EXPECT_EQ(bottom(), c.uploading);
        EXPECT_TRUE(canvas->editMode());
        // Closing the upload dialog tells the message that closes this one.
        VantrelBus::tell(PublishShareVideo::MSG_HIDE_ALL_RENDER_DIALOGS);
        loop.advance(600);
        EXPECT_EQ(dialog->parent(), nullptr);
        EXPECT_DOUBLE_EQ(canvas->logo->scaleX(), 1);
    }
    // A listener left behind by a closed dialog would react to the message meant for a later one.
    EXPECT_EQ(VantrelBus::listenerCount(PublishShareVideo::MSG_HIDE_ALL_RENDER_DIALOGS), 0u);
}

TEST_F(PublishTest, WithoutTheOnlineStoreOnlyDropboxIsOffered) {
    element(300, 100, 100, 300);
    LoginManager::noOnlineStore = true;
    open();
    // targetButton() gives null for a target that is not offered, so these checks are about
    // existence, not visibility.
    EXPECT_TRUE(dialog->targetButton(PublishShareVideo::Target::DropBox));
    EXPECT_FALSE(dialog->targetButton(PublishShareVideo::Target::YouTube));
    EXPECT_FALSE(dialog->targetButton(PublishShareVideo::Target::Facebook));
}

TEST_F(PublishTest, TheEstimateCountsFrameCaptureOnly) {
    // The time passed in is the estimated total times the share still to do. Ten of 287 steps in
    // 400 ms make a total of 11480 ms with 11080 left, told as 11 seconds; 280 steps in 11200 ms
    // leave 280 ms, told as no time.
    EXPECT_EQ(PublishShareVideo::remainingText("Creating video", 287.0 / 10 * 400 * (1 - 10.0 / 287)),
              "Creating video, around 11 seconds remaining");
    EXPECT_EQ(PublishShareVideo::remainingText("Creating video", 287.0 / 280 * 11200 * (1 - 280.0 / 287)),
              "Creating video, no time remaining");
    // 10.5 s: 287 steps; the clock stands still until the tenth frame.
    element(4000, 500, 1000, 300);
    element(3000, 1000, 1000, 700);
    open();
    press(*dialog->targetButton(PublishShareVideo::Target::YouTube));
    EXPECT_EQ(bottom(), "Preparing video information...");
    const double started = dialog->startTime;
    EXPECT_GT(dialog->simpleVideo->renderingFrame, 0); // no sound: capture began inside start
    EXPECT_LT(dialog->simpleVideo->renderingFrame, 10);
    EXPECT_EQ(bottom(), "Preparing video information...");
    // These 400 ms are all the time that passes before the tenth frame, which gives the same 11
    // seconds as the first formula above. The start time must not move with them.
    clock.advance(400);
    EXPECT_EQ(dialog->startTime, started);
    ASSERT_TRUE(loop.runUntil([&] { return dialog->simpleVideo->renderingFrame >= 10; }, 60000));
    EXPECT_EQ(bottom(), "Creating video, around 11 seconds remaining");
    dialog->hide();
}

TEST_F(PublishTest, TheCrossDuringTheRenderStopsItAndGivesTheCanvasBack) {
    element(2000, 500, 500, 300);
    open();
    press(*dialog->targetButton(PublishShareVideo::Target::DropBox));
    // Waiting for frame 15 makes sure that capture is well under way, with the canvas in slow
    // mode, when the cross is pressed.
    ASSERT_TRUE(loop.runUntil([&] { return dialog->simpleVideo->renderingFrame >= 15; }, 60000));
    EXPECT_TRUE(canvas->slowMode());
    // The toolbar has no named cross, so it is found by its icon; the cast passes over children
    // that are not buttons.
    for (auto& child : dialog->toolbarBottom->children())
        if (auto* b = dynamic_cast<BookButton*>(child.get()); b && b->iconClass() == IconCross) press(*b);
    loop.advance(600);
    EXPECT_EQ(dialog->parent(), nullptr);
    EXPECT_TRUE(canvas->editMode());
    EXPECT_FALSE(canvas->slowMode());
    EXPECT_TRUE(canvas->allowResize());
    EXPECT_TRUE(canvas->logo->visible());
    EXPECT_DOUBLE_EQ(canvas->logo->scaleX(), 1);
    EXPECT_FALSE(pv::Application::of(loop).keepAwake());
    EXPECT_EQ(resizes, 1);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(DrawGlobals::cachePath("output.data").exists());
    // The editor plays again.
    EXPECT_TRUE(canvas->run(false, false, false));
    // The successful run() took the canvas out of edit mode, so it is put back before the fixture
    // is torn down.
    canvas->setEditMode(true);
}

TEST_F(PublishTest, AFailedRenderShowsItsMessageAndOpensNoUploadDialog) {
    element(300, 100, 100, 300);
    // A directory under the name of the partial file keeps the render from opening that file for
    // writing, which makes it fail without a full disk.
    std::filesystem::create_directories(DrawGlobals::cachePath("output.data.part").file());
    open();
    press(*dialog->targetButton(PublishShareVideo::Target::Facebook));
    ASSERT_TRUE(finishRender());
    EXPECT_TRUE(opened.empty());
    bool shown = false;
    // The failure is told in a message box of its own, so the search goes through the open
    // dialogs, not the publish dialog.
    for (auto* d : DialogBase::dialogsOpen())
        if (d->titleLabel() && d->titleLabel()->text() == GetText::message("publishsharevideo_render_failed_title"))
            shown = true;
    EXPECT_TRUE(shown);
    EXPECT_TRUE(canvas->editMode());
    EXPECT_FALSE(pv::Application::of(loop).keepAwake());
}

TEST_F(PublishTest, FeedbackIsAskedAtEverySeventhLongRender) {
    // A long render: 10 frames in 15 s of capture, an estimate far above 5 minutes.
    element(60000, 0, 0, 300);
    // The clock moves only between groups of ten frames.
    auto longRender = [&](double msPerTenFrames, bool newRun = true) {
        // Clearing the flag plays the part of a fresh start of the program; with newRun false the
        // render belongs to the same run as the one before.
        if (newRun) PublishShareVideo::shownFeedbackOnce = false;
        open();
        press(*dialog->targetButton(PublishShareVideo::Target::DropBox));
        for (int i = 0; i < 3; ++i) {
            // The next multiple of ten above the current frame: from frame 7 it is 10, from frame
            // 10 it is 20.
            const int next = (dialog->simpleVideo->renderingFrame / 10 + 1) * 10;
            // The drawing lasts 60 s, some 1500 steps or more. At 8000 ms per ten frames the
            // estimate is about 20 minutes, at 100 ms about 15 seconds.
            clock.advance(msPerTenFrames);
            ASSERT_TRUE(loop.runUntil([&] { return dialog->simpleVideo->renderingFrame >= next; }, 60000));
        }
        dialog->hide(false);
    };
    // The default of -1 tells a record that was never written from a count that has gone back to
    // 0.
    auto count = [] { return pv::SharedRecord::open(PublishShareVideo::FEEDBACK_SO_KEY).getNumber("count", -1); };
    auto feedbackShown = [] {
        for (auto* d : DialogBase::dialogsOpen())
            if (dynamic_cast<FeedbackDialog*>(d)) return true;
        return false;
    };
    // Quick or short renders leave the record alone.
    longRender(100);
    EXPECT_EQ(count(), -1);
    for (int run = 1; run <= 7; ++run) {
        SCOPED_TRACE(run);
        longRender(8000);
        // Runs 1 to 6 store their own number; the seventh asks for feedback and starts again at 0.
        EXPECT_EQ(count(), run % 7);
        EXPECT_EQ(feedbackShown(), run == 7);
        // A second long render in the same run neither counts nor asks.
        if (run == 1) {
            longRender(8000, false);
            EXPECT_EQ(count(), 1);
        }
    }
}

// Disk full: in a child process whose files may not grow past a limit
// (SIGXFSZ ignored, so writes fail with EFBIG), the render fails with its
// message, leaves no file and gives the canvas back to an editor that plays.
TEST_F(PublishTest, ADiskFullDuringTheRenderShowsTheFailureAndLeavesNoFile) {
    struct Case {
        const char* name;
        bool voice; // the mixed sound is the first file to hit the limit
        // In bytes: 1 << 20 is 1,048,576 and 96 << 10 is 98,304. The limit holds for each file,
        // not for all of them together.
        rlim_t limit;
    } cases[] = {{"while the sound is mixed", true, 1 << 20}, {"while frames are stored", false, 96 << 10}};
    element(4000, 200, 200, 300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Text still in the buffers would be copied into the child and could be printed twice.
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{c.limit, c.limit};
            setrlimit(RLIMIT_FSIZE, &limit);
            // A failed expectation in the child would not reach the parent, so the outcome travels
            // as an exit code: 1 the render never ended, 2 an upload was offered, 3 a file was
            // left, 4 the canvas was not given back, 5 no message was shown, 6 the editor does not
            // play.
            int code = 0;
            if (c.voice) {
                auto t = std::make_shared<BackingTrack>("", false, true);
                t->sound->loadSamples(std::vector<float>(44100 * 5, 0.25f));
                canvas->voiceoverTrack = t;
            }
            open();
            press(*dialog->targetButton(PublishShareVideo::Target::YouTube));
            if (!finishRender()) code = 1;
            else if (!opened.empty()) code = 2;
            else if (DrawGlobals::cachePath("output.data").exists() ||
                     DrawGlobals::cachePath("output.data.part").exists() ||
                     DrawGlobals::cachePath("render.mixedaudio.dat").exists())
                code = 3;
            else if (!canvas->editMode() || canvas->slowMode())
                code = 4;
            else {
                bool shown = false;
                for (auto* d : DialogBase::dialogsOpen())
                    if (d->titleLabel() &&
                        d->titleLabel()->text() == GetText::message("publishsharevideo_render_failed_title"))
                        shown = true;
                if (!shown) code = 5;
                else if (!canvas->run(false, false, false)) code = 6;
            }
            // Leaves without running destructors or exit handlers, so the child neither tears down
            // the copied fixture nor goes on with the remaining tests.
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // An exit status can be read only from a child that exited by itself, so death by a signal
        // is ruled out first.
        ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
