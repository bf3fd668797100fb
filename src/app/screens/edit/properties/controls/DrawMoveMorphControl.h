#pragma once
#include "app/ui/align/ContainerBase.h"
#include "platform/core/Connection.h"

#include <cstdint>
#include <memory>

class BookText;
class ComboBoxControl;
class DrawCanvas;
class ElementProperties;
class MoveInPositionControl;
class ScrollGrid;
class ScrollGridItem;
class TextSwitchCollection;
class TickboxControl;
namespace pv {
class Sprite;
}

// How an element enters: drawn by the hand, moved in from outside the
// frame, or morphed out of an earlier drawing or GIF, each with its
// options. It edits the record directly and dispatches the change event
// after each style change (and once when built).
class DrawMoveMorphControl : public ContainerBase {
public:
    static constexpr double CONTROL_WIDTH = 304;
    static constexpr double CONTROL_HEIGHT = 120;
    static constexpr double TILE_SIDE = 52;
    static constexpr double THUMB_SIDE = 50;
    static constexpr uint32_t SOURCE_COLOUR = 0x81BDD7;
    static constexpr int DRAW = 0, MOVE_IN = 1, MORPH = 2;

    // elementIndex: -1 looks at all the canvas's elements for morph sources.
    DrawMoveMorphControl(std::shared_ptr<ElementProperties> record, DrawCanvas* canvas, int elementIndex = -1);
    ~DrawMoveMorphControl() override;

    double width() const override { return CONTROL_WIDTH; }
    double height() const override { return CONTROL_HEIGHT; }

    // False while the MORPH segment is disabled.
    bool morphAvailable = true;

    // A press on a morph tile (also for tests): that element becomes the
    // source and the grid stays on its page.
    void chooseSource(uint32_t elementID);
    // The draw style stored for a segment.
    static const char* styleOf(int segment);

    TextSwitchCollection& styleSwitch() const { return *switch_; }
    pv::Sprite& drawPane() const { return *drawPane_; }
    pv::Sprite& moveInPane() const { return *moveInPane_; }
    // Null when MORPH was not available at opening.
    pv::Sprite* morphPane() const { return morphPane_.get(); }
    TickboxControl& detailTick() const { return *detailTick_; }
    MoveInPositionControl& picker() const { return *picker_; }
    ComboBoxControl& flowList() const { return *flowList_; }
    ScrollGrid* morphGrid() const { return grid_.get(); }
    TickboxControl* removeOldTick() const { return removeOld_.get(); }
    // How many times the morph list was built (opening and each choice).
    int morphListBuilds() const { return builds_; }

private:
    void buildMorphList();
    void switchChanged();

    std::shared_ptr<ElementProperties> record_;
    DrawCanvas* canvas_;
    int elementCount_;
    std::shared_ptr<TextSwitchCollection> switch_;
    std::shared_ptr<pv::Sprite> drawPane_, moveInPane_, morphPane_;
    std::shared_ptr<TickboxControl> detailTick_, removeOld_;
    std::shared_ptr<MoveInPositionControl> picker_;
    std::shared_ptr<ComboBoxControl> flowList_;
    std::shared_ptr<ScrollGrid> grid_;
    int builds_ = 0;
    pv::Connections listeners_;
};
