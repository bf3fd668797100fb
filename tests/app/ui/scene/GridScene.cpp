/*
 * Fills the stage with a paged grid of coloured tiles and writes a log line for each pick, folder
 * change, page change and end of a swipe. The grid reports picks and folders through the functions
 * given to its constructor, page changes come as events, and the end of a swipe is found by
 * polling the grid on each frame. printTiles() reads the layout at the moment of the call, so it
 * has to be called again after a page or folder change.
 */
#include "GridScene.h"

#include "SceneLog.h"
#include "app/ui/controls/scrollgrid/GridPageChangeEvent.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/controls/text/BookText.h"
#include "platform/core/Connection.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"

#include <string>

namespace {

// Tile colours, one a number, so a picture can tell the tiles apart.
uint32_t colourOf(int n) { return 0x204080 + uint32_t(n % 6) * 0x1E0000 + uint32_t(n % 4) * 0x003000; }

// The caption is both drawn on the face and given to the item, whose copy the log lines use. An
// empty folder name leaves the tile outside any folder.
std::shared_ptr<ScrollGridItem> tile(const std::string& caption, uint32_t colour, const std::string& folder) {
    auto face = std::make_shared<pv::Sprite>();
    face->graphics().beginFill(colour);
    face->graphics().drawRect(0, 0, 200, 150);
    face->graphics().endFill();
    auto label = std::make_shared<BookText>(28, 0xFFFFFF);
    label->setText(caption);
    label->setX(12);
    label->setY(10);
    face->addChild(label);
    return std::make_shared<ScrollGridItem>(face, caption, folder);
}

} // namespace

struct GridScene::Watch {
    pv::Connections heard;
    pv::Connection frame;
    // Set while frames see the grid scrolling and cleared by the first frame that sees it at rest,
    // so a swipe logs its end once.
    bool guard = false;
};

GridScene::GridScene(pv::Stage& stage, SceneLog& log) : log_(log), stage_(stage), watch_(std::make_unique<Watch>()) {
    stage.setColor(0xFFFFFF);
    grid = std::make_shared<ScrollGrid>(
        true, [this](ScrollGridItem& item) { log_.line("pick:" + item.caption); },
        [this](const std::string& name, const std::vector<std::shared_ptr<ScrollGridItem>>& items) {
            log_.line("folder:" + name + ":" + std::to_string(items.size()));
        });
    grid->xSpacing = grid->ySpacing = 10;
    grid->setWidth(stage.stageWidth());
    grid->setHeight(stage.stageHeight());
    stage.addChild(grid);
    for (int i = 1; i <= 3; ++i) grid->addItem(tile("f" + std::to_string(i), 0x30A050, "Box"));
    for (int i = 1; i <= 30; ++i) grid->addItem(tile(std::to_string(i), colourOf(i), ""));
    grid->refresh();
    watch_->heard += grid->on<GridPageChangeEvent>(GridPageChangeEvent::PAGE_CHANGE, [this](GridPageChangeEvent& e) {
        log_.line("page:" + std::to_string(e.pageNumber));
    });
    watch_->frame = pv::EventLoop::current().addFrameCallback([this] {
        if (grid->scrolling()) watch_->guard = true;
        if (watch_->guard && !grid->scrolling()) {
            watch_->guard = false;
            log_.line("guard:off");
        }
    });
}

// Defined here because unique_ptr can delete Watch only where the type is complete.
GridScene::~GridScene() = default;

void GridScene::printTiles() {
    for (const auto& t : grid->laidTiles()) {
        const pv::Rectangle r = t->getBounds(&stage_);
        // Leaves out tiles that are not wholly inside the stage from left to right, such as those
        // of other pages. On a stage 1024 wide, a tile from 900 to 1100 is skipped.
        if (r.x < 0 || r.right() > stage_.stageWidth()) continue;
        const std::string name = t->caption.empty() ? "up" : t->caption;
        log_.line("tile:" + name + ":" + std::to_string(int(r.x + r.width / 2)) + "," +
                  std::to_string(int(r.y + r.height / 2)));
    }
}
