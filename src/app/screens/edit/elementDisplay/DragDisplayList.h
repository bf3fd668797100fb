#pragma once
#include "app/screens/edit/elementDisplay/DisplayListData.h"
#include "app/ui/controls/BookClip.h"
#include "platform/core/Connection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

namespace pv {
class Event;
class MouseEvent;
class Sprite;
} // namespace pv

// The horizontally scrolling list of the element strip. Item 0 is the
// strip's popup, which has no record; record k stands for item k + 1. It
// scrolls by drag, wheel and two end arrows with a bounce at either end,
// turns a tap on a tile into a call of the click function, and reorders by
// a hold on the popup and a drag of a tilted copy of the selected tile.
class DragDisplayList : public BookClip {
public:
    static constexpr const char* DRAG_ON = "drag_on";
    static constexpr const char* CANVAS_UPDATE = "canvas_update";
    static constexpr const char* DO_RESET = "do_reset";
    static constexpr int ignoreGap = 1;
    static constexpr double HOLD_MS = 180;
    static constexpr double REPEAT_MS = 25;
    static constexpr double STEP = 100;
    static constexpr double EDGE_ZONE = 50;
    // Display pixels a press on a tile may move and still be a tap.
    static constexpr double TAP_JITTER = 5;
    static constexpr double ARROW_WIDTH = 16;

    DragDisplayList(double width, double height);
    ~DragDisplayList() override;

    DisplayListData elementData;
    // The item after which the next item goes, the one dragged and the one tapped.
    pv::DisplayObject* selectedItem = nullptr;
    int dragIndex = -1;
    bool isTweening = false;

    // After the current item, or at the end without one; becomes current.
    void addElement(std::shared_ptr<EachDragElement> entry, bool ordered);
    void removeItem(pv::DisplayObject* item);
    // None (logged) for an index outside the list.
    pv::DisplayObject* getItemAt(int index) const;
    int itemCount() const;
    // The list index of an item, -1 when it is not in the list.
    int indexOfItem(const pv::DisplayObject* item) const;

    double scrollPosition() const;
    // Limited to [minimum, 0].
    void setScrollPosition(double x);
    double minimumScroll() const;
    // Steps of 100 with a bounce past either end.
    void stepTowardsStart() { step(+1); }
    void stepTowardsEnd() { step(-1); }

    void createSpaceAfter(pv::DisplayObject* item, double extra);
    void addDragger();
    void refresh() { setWidth(width_); }
    void clear();
    void setClickFunction(std::function<void()> fn) { click_ = std::move(fn); }
    // Every tile at its resting place at once, resting places in record order.
    void layoutAll();
    // Tiles further than this outside the visible part are hidden, so that
    // neither drawing nor pointer hit tests visit them.
    static constexpr double SHOW_MARGIN = 250;
    void showTilesInView();

    double width() const override { return width_; }
    double height() const override { return height_; }
    void setWidth(double w) override;
    void setHeight(double h) override;

    pv::Sprite& scrollContents() { return *contents_; }
    const pv::Sprite& hitSurface() const { return *surface_; }
    BookClip& startArrow() { return *startArrow_; }
    BookClip& endArrow() { return *endArrow_; }
    // The dragged copy's holder while an item drag runs.
    pv::Sprite* draggedCopy() const { return copy_.get(); }
    bool itemDragging() const { return itemDrag_; }
    bool scrollDragging() const { return scrollDrag_; }
    bool holdArmed() const { return holdTimer_ != 0; }
    bool repeating() const { return repeatTimer_ != 0; }

private:
    void step(int direction);
    void moveHolder(double to, double seconds, bool sineInOut = false);
    void bounce(double past, double back);
    void startRepeat(int direction);
    void stopRepeat();
    void cancelHold();

    void onPress(pv::MouseEvent& e);
    void onArrowPress(int direction);
    void onMove(pv::MouseEvent& e);
    void onRelease(pv::MouseEvent& e);
    void onLeave();
    void holdFired();
    void followFrame();
    void dropSide();
    void arrangeAt(int p);
    void drop();
    void cancelDrag();
    void endDrag();
    void endScrollDrag();
    // The list item that holds the object, or null.
    pv::DisplayObject* itemOf(pv::DisplayObject* o) const;
    // Whether the object is a button or a spinner arrow, or inside one.
    bool onButton(pv::DisplayObject* o) const;
    void redraw();

    double width_, height_;
    std::shared_ptr<pv::Sprite> surface_, mask_, contents_, copy_;
    std::shared_ptr<BookClip> startArrow_, endArrow_;
    std::function<void()> click_;

    std::weak_ptr<pv::DisplayObject> pressTarget_;
    bool pressed_ = false;
    bool arrowPress_ = false;
    bool scrollPrepared_ = false;
    bool scrollDrag_ = false;
    bool itemDrag_ = false;
    double pressStageX_ = 0;
    double pressLocalX_ = 0;
    double scrollOffset_ = 0;
    uint32_t holdTimer_ = 0;
    uint32_t repeatTimer_ = 0;
    int repeatDirection_ = 0;

    pv::DisplayObject* dragged_ = nullptr;
    int startIndex_ = -1, returnIndex_ = -1;
    // 0 none, -1 before, +1 after.
    int lastSide_ = 0;
    // The tile moves the last room started, and when.
    struct RoomMove {
        uint64_t id;
        double to;
    };
    std::unordered_map<const pv::DisplayObject*, RoomMove> roomMoves_;
    double roomAtMs_ = -1;
    pv::Connection frames_;
    pv::Connection viewFrames_;
    pv::Connection stageRelease_;
    pv::Connections listeners_;
};
