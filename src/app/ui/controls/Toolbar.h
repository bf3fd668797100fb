#pragma once
#include "app/ui/align/ContainerBase.h"

#include <memory>
#include <string>

namespace pv {
class Sprite;
}

// The 50-high strip of icon buttons. Its height is that of its background,
// taken when it is made; height sets are ignored.
class Toolbar : public ContainerBase {
public:
    static constexpr double BAR_HEIGHT = 50;

    explicit Toolbar(int colour = -1, bool flipped = false, bool transparent = false, double barHeight = 0);

    std::shared_ptr<pv::Sprite> backing;

    void addButton(std::shared_ptr<pv::DisplayObject> button, const std::string& align);
    void addSeperator(const std::string& align);
    void hideTick();
    void hideButtons(bool hideOthers, bool hideAll = true);
    void showButtons();

    void setWidth(double w) override;
    void setHeight(double) override {}
};
