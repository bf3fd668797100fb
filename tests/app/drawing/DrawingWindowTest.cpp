// A drawing element revealed on the real window under a virtual X display,
// on the real clock: mid-draw a screenshot shows part of the picture and the
// hand, at the end the whole picture. The test runs itself again under
// xvfb-run; that run draws and takes the screenshots with ImageMagick.
#include "app/DrawGlobals.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/DrawPath.h"
#include "app/drawing/Hand.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/Stage.h"
#include "platform/shell/SdlWindow.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace {

// An environment variable that tells the inner run from the outer one; its value is the folder for
// the screenshots.
constexpr const char* kChildFolder = "PENVELLA_DRAWING_WINDOW_CHILD";

// The stroke colour, 221, 34, 34, passes. The hand's skin does not, as its green is far above 90,
// so no pixel counts as both.
bool reddish(uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r > 180 && g < 90 && b < 90;
}
// The built-in hand's skin.
bool skin(uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return std::abs(r - 0xF2) < 16 && std::abs(g - 0xC9) < 16 && std::abs(b - 0xA0) < 16;
}
struct Counts {
    int red = 0, skin = 0;
};
Counts count(const std::filesystem::path& png) {
    auto decoded = pv::ImageDecoder::decodeFile(png.string());
    Counts c;
    // An unreadable screenshot yields zero counts, which fail the lower bounds on red in the test.
    if (!decoded) return c;
    for (int y = 0; y < decoded.bitmap->height(); ++y)
        for (int x = 0; x < decoded.bitmap->width(); ++x) {
            const uint32_t p = decoded.bitmap->getPixel(x, y);
            c.red += reddish(p);
            c.skin += skin(p);
        }
    return c;
}

// The run inside the virtual display. Returns the exit status.
int drawInWindow(const std::filesystem::path& folder) {
    pv::EventLoop loop;
    pv::SdlWindow window(loop, "reveal", 640, 480);
    // Each failing step returns its own number from 3 to 8, so the exit status seen by the outer
    // run tells how far this one got.
    if (!window.ok()) return 3;
    auto doc = std::make_shared<pugi::xml_document>();
    pv::Xml::parse(*doc, "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M20 20 L300 20 L20 90 L300 90 L20 160 "
                         "L300 160\" stroke=\"#dd2222\" stroke-width=\"24\" fill=\"none\"/></svg>");
    auto record = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "window", doc);
    record->targetHeight = -1;
    record->setTargetTime(3000);
    record->currentPos = pv::Point(320, 240);
    auto element = std::make_shared<DrawImage>(record);
    window.stage().addChild(element);
    auto hand = Hand::create();
    auto right = std::make_shared<CustomHand>();
    right->setMD5(CustomHand::DEFAULT_RIGHT);
    hand->setHand(right);
    window.stage().addChild(hand);
    bool finished = false;
    auto a = element->addEventListener(DrawImage::END_MANUAL_DRAW, [&](pv::Event&) { hand->hideHand(); });
    auto b = element->addEventListener(DrawImage::FINISHED_DRAWING, [&](pv::Event&) { finished = true; });
    element->prepare();
    if (!loop.runUntil([&] { return element->prepared(); }, 10000)) return 4;
    hand->showHand();
    // The prepared picture is hidden before drawing, since the middle screenshot must show only
    // the strokes revealed so far.
    element->hideOriginal();
    element->draw(hand);
    auto shoot = [&](const char* name) {
        // Two further frames must be shown, because the next one may already have been under way
        // with older content.
        const int shown = window.frameCount();
        loop.runUntil([&] { return window.frameCount() > shown + 1; }, 2000); // what is drawn is on screen
        const std::string cmd = "import -window root '" + (folder / name).string() + "'";
        return std::system(cmd.c_str()) == 0;
    };
    const auto& list = *element->preparedCommands;
    // reveal() is tested first because it may still be null. The path has one move and five lines,
    // so with six commands the wait ends at the third.
    if (!loop.runUntil([&] { return element->reveal() && element->reveal()->comIndex() * 2 >= int(list.commandCount()); },
                       10000))
        return 5;
    if (!shoot("mid.png")) return 6;
    if (!loop.runUntil([&] { return finished; }, 10000)) return 7;
    if (!shoot("end.png")) return 8;
    return 0;
}

} // namespace

TEST(DrawingWindow, MidDrawShowsPartOfThePictureAndTheHandTheEndAllOfIt) {
    if (const char* child = std::getenv(kChildFolder)) {
        const int status = drawInWindow(child);
        // _Exit skips the usual flushing of streams, so without this line the end of the log could
        // be lost.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    if (!testing_support::haveTool("xvfb-run") || !testing_support::haveTool("import"))
        GTEST_SKIP() << "xvfb-run or ImageMagick missing";
    testing_support::TempHome home;
    const auto log = home.path() / "run.log";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The filter keeps the inner run to this test alone. The display number comes from the shell's
    // process id, 12345 giving 100 + 345 = 445, so that runs side by side seldom ask for the same
    // one. The timeout ends an inner run that hangs.
    const std::string cmd = std::string(kChildFolder) + "='" + home.path().string() +
                            "' SDL_AUDIODRIVER=dummy timeout 120 xvfb-run -a -n $((100 + $$ % 800)) -s '-screen 0 640x480x24' '" + self +
                            "' --gtest_filter=DrawingWindow.* >'" + log.string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    // A shell killed by a signal has no exit status to read, so this is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "see " << log;
    // Read while home still exists, as the screenshots lie in its folder.
    const Counts mid = count(home.path() / "mid.png"), end = count(home.path() / "end.png");
    // The picture: three bands and two diagonals, 24 wide.
    EXPECT_GT(end.red, 20000);
    // The bounds are wide because the reveal runs on the real clock and moves on while the
    // screenshot is being taken. They only rule out a picture that is barely started or already
    // complete.
    EXPECT_GT(mid.red, end.red / 5);
    EXPECT_LT(mid.red, end.red * 9 / 10);
    EXPECT_GT(mid.skin, 200);  // the hand is drawing
    EXPECT_LT(end.skin, 20);   // and hidden at the end
}
