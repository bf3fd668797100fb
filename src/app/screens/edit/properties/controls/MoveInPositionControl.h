#pragma once
#include "app/ui/align/ContainerBase.h"
#include "platform/core/Connection.h"

#include <array>
#include <memory>

class BookClip;
namespace pv {
class Sprite;
}

// The move-in direction picker: eight direction buttons around a compass,
// clockwise from the top left, with a highlight on the chosen one, and an
// arc button in the middle that cycles the path shape. Presses dispatch
// the change event; values written by code dispatch none.
class MoveInPositionControl : public ContainerBase {
public:
    static constexpr double SIDE = 90;
    static constexpr double BUTTON_SIDE = 24;
    static constexpr double ARC_SIDE = 30;

    MoveInPositionControl(int direction, int arc);

    int value() const { return value_; }
    // The highlight sits on that direction's button; a value outside 0..7
    // is kept but shows on the top-left button.
    void setValue(int direction);
    int arcValue() const { return arc_; }
    // Wrapped into 0..2: above 2 gives 0, below 0 gives 2.
    void setArcValue(int arc);

    double width() const override { return SIDE; }
    double height() const override { return SIDE; }

    // The centre of a direction's button, in the control's coordinates.
    static pv::Point buttonCentre(int direction);
    pv::Sprite& directionButton(int direction) const { return *buttons_[size_t(direction)]; }
    pv::Sprite& arcButton() const { return *arcButton_; }
    const BookClip& highlight() const { return *highlight_; }
    // The arc picture shown: the one of arcValue.
    const BookClip& arcPicture(int arc) const { return *arcs_[size_t(arc)]; }

private:
    int value_ = 0;
    int arc_ = 1;
    std::array<std::shared_ptr<pv::Sprite>, 8> buttons_;
    std::array<std::shared_ptr<BookClip>, 3> arcs_;
    std::shared_ptr<pv::Sprite> arcButton_;
    std::shared_ptr<BookClip> highlight_;
    pv::Connections listeners_;
};
