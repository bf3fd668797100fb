/*
 * Drives a real SdlWindow on SDL's offscreen driver: hand-built SDL events go into SDL's queue,
 * and the tests check what comes out at the listeners and in the window's pixels. Pushing only
 * queues an event; it reaches the listeners when the loop processes its pending work. The clock is
 * manual, so timeouts and frames happen only when a test advances the loop. Positions and sizes on
 * the SDL side are device pixels, those on the stage are logical units, and both windows use a
 * scale of 2 between them.
 */
#include "platform/core/EventLoop.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/shell/GestureEvent.h"
#include "platform/shell/KeyboardEvent.h"
#include "platform/shell/MouseEvent.h"
#include "platform/shell/SdlWindow.h"
#include "platform/shell/TextEvent.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace pv;

namespace {
// SDL's offscreen video driver: a real SdlWindow with no display at all.
struct OffscreenWindow : ::testing::Test {
    // Has to run before a window is created, because SDL reads the variable when its video part
    // starts. The 1 replaces a value that is already set.
    void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
    void TearDown() override { unsetenv("SDL_VIDEODRIVER"); }
};

// SDL copies the event into its queue, so passing the address of a parameter that dies on return
// is fine.
void push(SDL_Event e) { SDL_PushEvent(&e); }

// The empty braces zero the other fields, so the window id is 0 as well and the test relies on the
// window accepting such events.
SDL_Event button(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// In SDL a positive y scrolls away from the user and a positive x scrolls right; a flipped
// direction would reverse both signs.
SDL_Event wheel(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.x = x;
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return e;
}
} // namespace

TEST_F(OffscreenWindow, MapsSdlInputAndShowsTheStage) {
    ManualClock clock;
    EventLoop loop(clock);
    SdlWindow window(loop, "test", 320, 240, 2);
    ASSERT_TRUE(window.ok());
    EXPECT_EQ(window.stage().stageWidth(), 160); // UI scale 2
    auto box = Sprite::create();
    box->setName("box");
    box->graphics().beginFill(0x00AA00);
    // 50 logical units, so the box covers 100 by 100 device pixels.
    box->graphics().drawRect(0, 0, 50, 50);
    box->graphics().endFill();
    window.stage().addChild(box);

    std::vector<std::string> seen;
    Connections keep;
    keep += box->on<MouseEvent>(MouseEvent::CLICK, [&](MouseEvent& e) {
        seen.push_back("click " + std::to_string(int(e.localX)) + "," + std::to_string(int(e.localY)));
    });
    keep += box->on<MouseEvent>(MouseEvent::MOUSE_WHEEL, [&](MouseEvent& e) { seen.push_back("wheel " + std::to_string(e.delta)); });
    keep += box->on<GestureEvent>(GestureEvent::GESTURE_SWIPE, [&](GestureEvent& e) {
        seen.push_back("swipe " + std::to_string(int(e.offsetX)));
    });
    keep += box->on<GestureEvent>(GestureEvent::GESTURE_ZOOM, [&](GestureEvent& e) {
        seen.push_back(e.phase == GesturePhase::Begin ? "pinch begin" : e.phase == GesturePhase::End ? "pinch end" : "pinch update");
    });
    keep += window.stage().on<KeyboardEvent>(KeyboardEvent::KEY_DOWN, [&](KeyboardEvent& e) {
        seen.push_back("key " + std::to_string(e.keyCode));
    });
    keep += window.stage().on<TextEvent>(TextEvent::TEXT_INPUT, [&](TextEvent& e) { seen.push_back("text " + e.text); });

    // Puts the pointer over the box before the press: device (40, 60) is logical (20, 30).
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 40;
    move.motion.y = 60;
    push(move);
    push(button(SDL_MOUSEBUTTONDOWN, 40, 60)); // device points: logical (20, 30)
    push(button(SDL_MOUSEBUTTONUP, 40, 60));
    push(wheel(0, 1));
    push(wheel(3, 0)); // scrolling right: the fingers went left
    // Handles the plain wheel events before Ctrl goes down. The modifier state is global, not part
    // of a queued wheel event, so events still waiting could be taken for a pinch.
    loop.processPending();
    SDL_SetModState(KMOD_LCTRL);
    // With Ctrl held, one wheel step gives both "pinch begin" and "pinch update", and no wheel
    // event.
    push(wheel(0, 1));
    loop.processPending();
    SDL_SetModState(KMOD_NONE);
    // Nothing in SDL's queue says that the pinch is over; its end depends on time passing on the
    // manual clock.
    loop.advance(400); // a pause ends the pinch
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RETURN;
    push(key);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The text field is a fixed array inside the event; two UTF-8 bytes and the closing zero fit
    // easily.
    std::strcpy(text.text.text, "é");
    push(text);
    loop.processPending();
    EXPECT_EQ(seen, (std::vector<std::string>{"click 20,30", "wheel 1", "swipe -1", "pinch begin", "pinch update",
                                              "pinch end", "key 13", "text é"}));

    loop.runFrames(1);
    EXPECT_EQ(window.frameCount(), 1);
    auto shown = window.readWindow();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 320);
    // The read-back is in device pixels: (10, 10) lies in the box, while (200, 200) is past its
    // edge at 100 and shows the white background.
    EXPECT_EQ(shown->getPixel(10, 10), 0x00AA00u);
    EXPECT_EQ(shown->getPixel(200, 200), 0xFFFFFFu);
    loop.runFrames(3);
    EXPECT_EQ(window.frameCount(), 1); // nothing changed: no redraw

    // Posted and not called directly, so that the request is made from inside run().
    loop.post([&] { window.requestClose(); });
    loop.run(); // returns once the close request is handled
}

TEST_F(OffscreenWindow, ReportsResizesToTheStage) {
    ManualClock clock;
    EventLoop loop(clock);
    SdlWindow window(loop, "resize", 320, 240, 2);
    ASSERT_TRUE(window.ok());
    int resizes = 0;
    auto c = window.stage().addEventListener(Event::RESIZE, [&](Event&) { ++resizes; });
    SDL_Window* w = nullptr;
    // Finds the native window by its title among the low SDL window ids. SDL returns null for an
    // id that is not in use, which the condition skips.
    for (Uint32 id = 1; id < 64 && !w; ++id)
        if (SDL_Window* candidate = SDL_GetWindowFromID(id); candidate && std::string(SDL_GetWindowTitle(candidate)) == "resize")
            w = candidate;
    ASSERT_TRUE(w);
    SDL_SetWindowSize(w, 400, 300);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 400;
    e.window.data2 = 300;
    SDL_PushEvent(&e);
    loop.processPending();
    // At least one and not exactly one: SDL_SetWindowSize may queue a size event of its own
    // besides the one pushed here.
    EXPECT_GE(resizes, 1);
    // 400 by 300 device pixels at scale 2 give 200 by 150.
    EXPECT_EQ(window.stage().stageWidth(), 200);
    EXPECT_EQ(window.stage().stageHeight(), 150);
    // A frame has to run first so that the window is drawn at its new size before it is read back.
    loop.runFrames(1);
    auto shown = window.readWindow();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 400);
}
