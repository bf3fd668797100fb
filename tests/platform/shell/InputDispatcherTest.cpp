/*
 * Feeds synthetic pointer, wheel, gesture, key and text input into an InputDispatcher over a 400
 * by 300 stage and checks which display objects hear which events. Each test builds a fresh Scene,
 * in which a panel holds two separate boxes, and records what the listeners receive, either
 * through Log or in variables of its own. Expectations follow the input calls directly, with no
 * loop run between, so dispatch has to be finished when a call returns. Hover, pressed object and
 * focus carry over from one call to the next, so the order of calls within a test matters.
 */
#include "platform/core/EventLoop.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/shell/FocusEvent.h"
#include "platform/shell/GestureEvent.h"
#include "platform/shell/InputDispatcher.h"
#include "platform/shell/KeyboardEvent.h"
#include "platform/shell/MouseEvent.h"
#include "platform/shell/TextEvent.h"

#include <gtest/gtest.h>

using namespace pv;

namespace {
// The rectangle is drawn at the sprite's own origin and the sprite is then moved, so a local
// coordinate is the parent's coordinate minus x or y.
std::shared_ptr<Sprite> box(const std::string& name, double x, double y, double w, double h) {
    auto s = Sprite::create();
    s->setName(name);
    s->graphics().beginFill(0x336699);
    s->graphics().drawRect(0, 0, w, h);
    s->graphics().endFill();
    s->setX(x);
    s->setY(y);
    return s;
}

// Records "type@name" for every event of the listened types on the objects.
struct Log {
    // Tests clear this between steps so that a count covers only the latest input; the listeners
    // stay connected.
    std::vector<std::string> lines;
    // The listeners capture this Log and the listened object by address, so the Log must stay
    // where it is and the objects must live as long as events can reach them.
    Connections keep;
    void listen(DisplayObject& o, std::initializer_list<const char*> types) {
        for (const char* t : types)
            keep += o.addEventListener(t, [this, &o](Event& e) {
                // An event that bubbled up gets "<" and its target's name as a suffix: a click on
                // a heard by panel reads "click@panel<a", while at a itself it is "click@a".
                auto* target = dynamic_cast<DisplayObject*>(e.target());
                lines.push_back(e.type() + "@" + o.name() + (target && target != &o ? "<" + target->name() : ""));
            });
    }
    // Compares whole lines, so "click@panel" does not count "click@panel<a".
    int count(const std::string& line) const { return int(std::count(lines.begin(), lines.end(), line)); }
};

// Member order matters: loop takes a reference to clock, and input one to the stage, so each must
// be built after what it refers to. Box a covers x 10 to 60 and b covers x 100 to 150, both at y
// 10 to 60; the stage is bare beyond 200 in either direction.
struct Scene {
    ManualClock clock;
    EventLoop loop{clock};
    std::shared_ptr<Stage> stage = std::make_shared<Stage>(400, 300);
    InputDispatcher input{*stage};
    std::shared_ptr<Sprite> panel = box("panel", 0, 0, 200, 200);
    std::shared_ptr<Sprite> a = box("a", 10, 10, 50, 50);
    std::shared_ptr<Sprite> b = box("b", 100, 10, 50, 50);
    Scene() {
        stage->setName("stage");
        stage->addChild(panel);
        panel->addChild(a);
        panel->addChild(b);
    }
};
} // namespace

TEST(InputDispatcher, ClickNeedsPressAndReleaseOnTheSameObject) {
    Scene s;
    Log log;
    log.listen(*s.a, {MouseEvent::CLICK, MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_UP});
    log.listen(*s.b, {MouseEvent::CLICK, MouseEvent::MOUSE_UP});
    log.listen(*s.panel, {MouseEvent::CLICK});

    // Press and release are 10 units apart but both inside a: a click needs the same object, not
    // the same point.
    s.input.pointerDown(20, 20);
    s.input.pointerUp(30, 30);
    EXPECT_EQ(log.count("click@a"), 1);
    EXPECT_EQ(log.count("click@panel<a"), 1); // clicks bubble

    log.lines.clear();
    // The panel is the parent of both boxes, yet it must not get a click of its own from a press
    // on one and a release on the other.
    s.input.pointerDown(20, 20);
    s.input.pointerUp(110, 20); // released on b
    EXPECT_EQ(log.count("mouseUp@b"), 1);
    EXPECT_EQ(log.count("click@a"), 0);
    EXPECT_EQ(log.count("click@b"), 0);
    EXPECT_EQ(log.count("click@panel<a"), 0);
    EXPECT_EQ(log.count("click@panel<b"), 0);
}

TEST(InputDispatcher, RollOutWhenLeavingAChildOfAListeningContainer) {
    Scene s;
    Log log;
    log.listen(*s.panel, {MouseEvent::ROLL_OVER, MouseEvent::ROLL_OUT, MouseEvent::MOUSE_OUT, MouseEvent::MOUSE_OVER});
    // The panel hears mouseOver bubbling from a, hence the suffix, but gets rollOver as its own
    // target, hence none.
    s.input.pointerMove(20, 20); // onto a, inside panel
    EXPECT_EQ(log.count("rollOver@panel"), 1);
    EXPECT_EQ(log.count("mouseOver@panel<a"), 1);
    log.lines.clear();
    // The object under the pointer changes from a to b, so mouseOut still bubbles to the panel
    // although the panel itself was not left.
    s.input.pointerMove(110, 20); // a -> b: still inside the panel
    EXPECT_EQ(log.count("rollOut@panel"), 0);
    EXPECT_EQ(log.count("mouseOut@panel<a"), 1);
    log.lines.clear();
    s.input.pointerMove(300, 250); // out of b onto the bare stage
    EXPECT_EQ(log.count("rollOut@panel"), 1);
    EXPECT_EQ(log.count("mouseOut@panel<b"), 1);
    log.lines.clear();
    // Goes back over a first; without a hovered object the leave would have nothing to roll out
    // of.
    s.input.pointerMove(20, 20);
    s.input.pointerLeave(); // leaving the window counts as leaving everything
    EXPECT_EQ(log.count("rollOut@panel"), 1);
}

TEST(InputDispatcher, SwipeAndPinchReachTheListenerUnderTheGesture) {
    Scene s;
    std::vector<std::string> seen;
    Connections keep;
    keep += s.b->on<GestureEvent>(GestureEvent::GESTURE_SWIPE, [&](GestureEvent& e) {
        seen.push_back("swipe b " + std::to_string(int(e.offsetX)));
    });
    keep += s.a->on<GestureEvent>(GestureEvent::GESTURE_SWIPE, [&](GestureEvent&) { seen.push_back("swipe a"); });
    // Listens on the panel while the gesture lies over a, so the recorded target name shows that
    // zoom events bubble.
    keep += s.panel->on<GestureEvent>(GestureEvent::GESTURE_ZOOM, [&](GestureEvent& e) {
        const char* phase = e.phase == GesturePhase::Begin ? "begin" : e.phase == GesturePhase::End ? "end" : "update";
        // std::to_string prints a double with six decimals, so a scale of 1.05 is recorded as
        // "1.050000".
        seen.push_back(std::string("pinch ") + phase + " " + std::to_string(e.scaleX) + " " +
                       dynamic_cast<DisplayObject*>(e.target())->name());
    });
    // The point lies in b, so the listener on a has to stay silent; the offset -5 arrives as -1.
    s.input.swipe(120, 30, -5, 0); // offsets are reduced to a direction
    s.input.pinch(30, 30, GesturePhase::Begin, 1, 1);
    s.input.pinch(30, 30, GesturePhase::Update, 1.05, 1.02);
    s.input.pinch(30, 30, GesturePhase::End, 1, 1);
    s.input.pinch(350, 250, GesturePhase::Update, 2, 2); // outside the panel: not heard
    EXPECT_EQ(seen, (std::vector<std::string>{"swipe b -1", "pinch begin 1.000000 a", "pinch update 1.050000 a",
                                              "pinch end 1.000000 a"}));
}

TEST(InputDispatcher, MovesCarryTheButtonStateAndLocalCoordinates) {
    Scene s;
    std::vector<std::tuple<bool, double, double>> moves;
    Connections keep;
    // b starts at (100, 10), so the stage point (110, 15) is local (10, 5) and (120, 25) is local
    // (20, 15).
    keep += s.b->on<MouseEvent>(MouseEvent::MOUSE_MOVE, [&](MouseEvent& e) {
        moves.emplace_back(e.buttonDown, e.localX, e.localY);
    });
    s.input.pointerMove(110, 15);
    s.input.pointerDown(110, 15);
    s.input.pointerMove(120, 25);
    s.input.pointerUp(120, 25);
    s.input.pointerMove(121, 25);
    // Three moves for three pointerMove calls: the press and the release add none of their own.
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0], std::make_tuple(false, 10.0, 5.0));
    EXPECT_EQ(moves[1], std::make_tuple(true, 20.0, 15.0));
    EXPECT_FALSE(std::get<0>(moves[2]));
    EXPECT_EQ(InputDispatcher::of(*s.b), &s.input);
    // The last pointer x is 121, minus b's 100.
    EXPECT_DOUBLE_EQ(s.input.pointerIn(*s.b).x, 21);
}

TEST(InputDispatcher, WheelKeysAndFocus) {
    Scene s;
    Log log;
    log.listen(*s.panel, {MouseEvent::MOUSE_WHEEL, KeyboardEvent::KEY_DOWN, KeyboardEvent::KEY_UP,
                          FocusEvent::FOCUS_IN, FocusEvent::FOCUS_OUT});
    log.listen(*s.stage, {KeyboardEvent::KEY_DOWN, TextEvent::TEXT_INPUT});
    int delta = 0;
    auto c = s.a->on<MouseEvent>(MouseEvent::MOUSE_WHEEL, [&](MouseEvent& e) { delta = e.delta; });
    s.input.wheel(20, 20, -3);
    EXPECT_EQ(delta, -3);
    EXPECT_EQ(log.count("mouseWheel@panel<a"), 1);

    // No focus: keys go to the stage.
    s.input.keyDown(Keys::ENTER, 13);
    // No suffix: the stage is the target itself and not just a stop on the way up.
    EXPECT_EQ(log.count("keyDown@stage"), 1);
    // A press focuses the object pressed; keys then bubble from it.
    s.input.pointerDown(20, 20);
    s.input.pointerUp(20, 20);
    EXPECT_EQ(s.stage->focus(), s.a.get());
    EXPECT_EQ(log.count("focusIn@panel<a"), 1);
    s.input.keyDown(65, 'a');
    s.input.keyUp(65, 'a');
    EXPECT_EQ(log.count("keyDown@panel<a"), 1);
    EXPECT_EQ(log.count("keyUp@panel<a"), 1);
    EXPECT_EQ(log.count("keyDown@stage<a"), 1);
    // Focus set by code is honoured, with its focus events.
    s.stage->setFocus(s.b.get());
    s.input.keyDown(9999, 0); // a key without a known number still travels, harmlessly
    // Moving focus from a to b sends focusOut to the old object and focusIn to the new one, both
    // heard on the panel.
    EXPECT_EQ(log.count("focusOut@panel<a"), 1);
    EXPECT_EQ(log.count("focusIn@panel<b"), 1);
    EXPECT_EQ(log.count("keyDown@panel<b"), 1);
    s.input.textInput("é");
    // Text goes to the focused object like keys do, and the stage hears it by bubbling.
    EXPECT_EQ(log.count("textInput@stage<b"), 1);
    // A press on the bare stage clears focus.
    s.input.pointerDown(390, 290);
    EXPECT_EQ(s.stage->focus(), nullptr);
}

TEST(InputDispatcher, ObjectsRemovedDuringInputAreNotCalledLater) {
    Scene s;
    int clicks = 0;
    auto c = s.a->on<MouseEvent>(MouseEvent::CLICK, [&](MouseEvent&) { ++clicks; });
    // Takes the pressed object off the display list inside its own press listener. Scene still
    // holds a pointer to it, so it is detached but alive at the release.
    auto d = s.a->on<MouseEvent>(MouseEvent::MOUSE_DOWN, [&](MouseEvent&) { s.panel->removeChild(s.a.get()); });
    s.input.pointerDown(20, 20);
    s.input.pointerUp(20, 20); // a is gone: the release lands on the panel
    EXPECT_EQ(clicks, 0);
    // Drops the Scene's own pointer, so a dispatcher that kept a plain pointer to its last hover
    // target would now touch freed memory.
    s.a.reset();
    s.input.pointerMove(30, 30); // the old hover target is gone: no crash
}
