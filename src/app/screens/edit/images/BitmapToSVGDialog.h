#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/screens/edit/images/BitmapImportTracing.h"
#include "app/ui/dialogs/DialogBase.h"

class ScrollGrid;
class ScrollGridItem;
class BitmapImportImagePreview;
namespace pv {
class BitmapData;
}

// Turns picked bitmap bytes into a drawing: the colours are traced one per
// step, four style tiles are offered, and a tap writes that style's SVG
// document and tells it over the bus. The cross ends it with nothing told.
class BitmapToSVGDialog : public DialogBase {
public:
    static constexpr double DIALOG_WIDTH = 600;
    static constexpr double DIALOG_HEIGHT = 510;
    static constexpr double PREVIEW_SIZE = 140;
    static constexpr double COLOUR_STEP_MS = 40;
    static constexpr double WRITE_DELAY_MS = 800;
    // The polaroid frame's content area: its origin in the clip and the side
    // the picture is fitted into, centred on (380, 380) of that area.
    static constexpr double POLAROID_CONTENT_X = 40;
    static constexpr double POLAROID_CONTENT_Y = 40;
    static constexpr double POLAROID_CONTENT_SIDE = 760;

    BitmapToSVGDialog(std::vector<uint8_t> bytes, bool addMode);
    ~BitmapToSVGDialog() override;

    bool addMode;

    // Test access.
    ScrollGrid& scrollGrid() { return *scrollGrid_; }
    int colourIndex() const { return colourIndex_; }
    int maxColours() const { return analysis_ ? analysis_->maxColours : 0; }
    const std::optional<BitmapImportTracing::Analysis>& analysis() const { return analysis_; }
    const std::vector<ColourPoints>& points() const { return points_; }
    std::vector<BitmapImportImagePreview*> tiles() const;
    void selectWhichMethod(ScrollGridItem& item);

private:
    void loadedComplete();
    void nextColour();
    void finishProcess();
    std::shared_ptr<BitmapImportImagePreview> polaroidTile();
    void schedule(void (BitmapToSVGDialog::*step)(), double delayMs);
    void cancelStep();

    std::vector<uint8_t> bytes_;
    std::shared_ptr<pv::BitmapData> picture_;
    std::optional<BitmapImportTracing::Analysis> analysis_;
    std::vector<ColourPoints> points_;
    int colourIndex_ = 0;
    bool chosen_ = false;
    uint32_t step_ = 0;
    std::shared_ptr<ScrollGrid> scrollGrid_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
