/*
 * Checks the services around the stage without opening a window: the headless host, the
 * application's idle rule, device information, the opening of addresses and the key tables. All
 * but the key test build their own EventLoop on a manual clock and hand it to the service or look
 * the service up from it. Effects on the outside world go through a handler or launcher that the
 * test installs, so they can be recorded. Where a refusal or a missing entry should leave a
 * message, a LogCapture made beforehand looks for it.
 */
#include "platform/core/EventLoop.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/shell/Application.h"
#include "platform/shell/DeviceInfo.h"
#include "platform/shell/HeadlessStage.h"
#include "platform/shell/KeyMap.h"
#include "platform/shell/KeyboardEvent.h"
#include "platform/shell/MouseEvent.h"
#include "platform/shell/SystemBrowser.h"
#include "support/LogCapture.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace pv;

TEST(HeadlessStage, ScalesResizesAndRendersLikeTheWindow) {
    ManualClock clock;
    EventLoop loop(clock);
    HeadlessStage host(loop, 800, 600, 2);
    Stage& stage = host.stage();
    EXPECT_EQ(stage.stageWidth(), 400);
    EXPECT_EQ(stage.stageHeight(), 300);
    int resizes = 0;
    auto c = stage.addEventListener(Event::RESIZE, [&](Event&) { ++resizes; });
    // The scale stays 2, so 1000 device pixels give a stage width of 500. The event has already
    // been sent when the call returns.
    host.resize(1000, 600);
    EXPECT_EQ(resizes, 1);
    EXPECT_EQ(stage.stageWidth(), 500);

    auto box = Sprite::create();
    box->graphics().beginFill(0xFF0000);
    box->graphics().drawRect(0, 0, 10, 10);
    box->graphics().endFill();
    stage.addChild(box);
    auto shot = host.snapshot();
    EXPECT_EQ(shot->width(), 1000);
    EXPECT_EQ(shot->getPixel(19, 19), 0xFF0000u); // 10 logical pixels are 20 device pixels
    // One pixel past the box's edge at 20, so the background shows.
    EXPECT_EQ(shot->getPixel(21, 21), 0xFFFFFFu);

    int clicks = 0;
    auto k = box->addEventListener(MouseEvent::CLICK, [&](Event&) { ++clicks; });
    host.input().pointerDown(5, 5);
    host.input().pointerUp(5, 5);
    EXPECT_EQ(clicks, 1);
}

// The idle rule of the application: idle after the threshold without
// input, present again at the next input.
TEST(Application, UserIdleAndPresentFollowInput) {
    ManualClock clock;
    EventLoop loop(clock);
    HeadlessStage host(loop, 320, 240);
    Application& app = Application::of(loop);
    // The threshold is in seconds, while the clock and advance() count milliseconds: 240 means
    // 240000 ms.
    app.setIdleThreshold(240);
    std::vector<std::pair<std::string, double>> seen;
    auto a = app.addEventListener(Application::USER_IDLE, [&](Event&) { seen.push_back({"idle", clock.nowMs()}); });
    auto b = app.addEventListener(Application::USER_PRESENT, [&](Event&) { seen.push_back({"present", clock.nowMs()}); });
    loop.advance(100000);
    host.input().pointerMove(10, 10); // input at 100 s moves the deadline to 340 s
    // Brings the clock to 339000 ms, one second short of the deadline.
    loop.advance(239000);
    EXPECT_TRUE(seen.empty());
    loop.advance(2000);
    ASSERT_EQ(seen.size(), 1u);
    // The clock goes on to 341000, yet the listener reads 340000: advance() stops at the time each
    // due timer asks for and does not jump straight to the end.
    EXPECT_EQ(seen[0], (std::pair<std::string, double>{"idle", 340000}));
    EXPECT_TRUE(app.userIdle());
    loop.advance(60000);
    // Being present again is reported from within the input call; the loop does not run in
    // between.
    host.input().keyDown(Keys::SPACE, ' ');
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].first, "present");
    // One second more than the threshold after the key press, so a second idle event follows.
    loop.advance(241000);
    EXPECT_EQ(seen.size(), 3u);

    bool awake = false;
    app.setKeepAwakeHandler([&](bool on) { awake = on; });
    app.setKeepAwake(true);
    EXPECT_TRUE(awake);
    EXPECT_FALSE(Application::version().empty());
}

TEST(DeviceInfo, ReportsTheMachineAndCanBeSet) {
    ManualClock clock;
    EventLoop loop(clock);
    DeviceInfo& info = DeviceInfo::of(loop);
    // rfind with position 0 matches only at the start, so this is a "begins with" test.
    EXPECT_EQ(info.os.rfind("Linux", 0), 0u);
    EXPECT_NE(info.runtime.find(Application::version()), std::string::npos);
    EXPECT_FALSE(info.language.empty());
    // The fields can be written directly, and capabilities() has to reflect the values they hold
    // when it is called.
    info.screenResolutionX = 2048;
    info.screenResolutionY = 1536;
    info.screenDPI = 264;
    info.language = "de";
    auto caps = info.capabilities();
    EXPECT_NE(caps.find("R=2048x1536"), std::string::npos) << caps;
    EXPECT_NE(caps.find("DP=264"), std::string::npos);
    EXPECT_NE(caps.find("L=de"), std::string::npos);
    EXPECT_EQ(caps.find(' '), std::string::npos); // encoded
}

TEST(SystemBrowser, OpensOnlyWebMailAndFileAddressesAsOneArgument) {
    ManualClock clock;
    EventLoop loop(clock);
    std::vector<std::vector<std::string>> launched;
    SystemBrowser& browser = SystemBrowser::of(loop);
    // Stands in for starting a program and records the argument list; returning true reports a
    // successful launch.
    browser.setLauncher([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    testing_support::LogCapture log;
    struct Case {
        const char* url;
        // Both the expected result of open() and whether the launcher may be called at all.
        bool opens;
    };
    // An address needs one of the accepted schemes. "--help" has none and would otherwise reach
    // the opener as an option; a line break causes refusal even behind https.
    const Case cases[] = {
        {"https://example.org/help?a=1&b=2", true},
        {"http://127.0.0.1/x y; rm -rf ~", true}, // one argument, never a shell: harmless
        {"mailto:support@example.org", true},
        {"file:///tmp/a.html", true},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"example.org", false},
        {"https://example.org/\nsecond", false},
        {"", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::size_t before = launched.size();
        EXPECT_EQ(browser.open(c.url), c.opens);
        // An assertion that stops the test, since back() below needs an entry. A refused address
        // must not reach the launcher even once.
        ASSERT_EQ(launched.size(), before + (c.opens ? 1 : 0));
        if (c.opens) {
            // The address arrives unchanged as a single argument, with its spaces and semicolon.
            EXPECT_EQ(launched.back(), (std::vector<std::string>{"xdg-open", c.url}));
        }
    }
    EXPECT_TRUE(log.contains("refused to open"));
}

TEST(KeyMap, SdlKeysToKeyNumbers) {
    // Letters map to their upper-case code, so SDLK_a (97) gives 65. Several keys may share a
    // number: both Enter keys give 13, and the left and right variants of a modifier are not told
    // apart in the result.
    const std::pair<int32_t, uint32_t> table[] = {
        {SDLK_RETURN, 13},  {SDLK_KP_ENTER, 13}, {SDLK_BACKSPACE, 8}, {SDLK_DELETE, 46}, {SDLK_LEFT, 37},
        {SDLK_UP, 38},      {SDLK_RIGHT, 39},    {SDLK_DOWN, 40},     {SDLK_a, 65},      {SDLK_z, 90},
        {SDLK_0, 48},       {SDLK_9, 57},        {SDLK_F1, 112},      {SDLK_ESCAPE, 27}, {SDLK_SPACE, 32},
        {SDLK_LSHIFT, 16},  {SDLK_RCTRL, 17},    {SDLK_COMMA, 188},   {SDLK_KP_0, 96},   {SDLK_HOME, 36},
    };
    for (auto [sdl, code] : table) EXPECT_EQ(KeyMap::fromSdl(sdl), code) << sdl;
    testing_support::LogCapture log;
    // A key without an entry gives 0 and leaves a log line.
    EXPECT_EQ(KeyMap::fromSdl(SDLK_AUDIOPLAY), 0u);
    EXPECT_TRUE(log.contains("no key number"));
    EXPECT_EQ(KeyMap::charCode(SDLK_a, true), uint32_t('A'));
    EXPECT_EQ(KeyMap::charCode(SDLK_a, false), uint32_t('a'));
    // A key that produces no character gives 0.
    EXPECT_EQ(KeyMap::charCode(SDLK_LEFT, false), 0u);
}
