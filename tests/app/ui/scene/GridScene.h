#pragma once
#include <memory>

class ScrollGrid;
class SceneLog;
namespace pv {
class Stage;
}

// The paged grid of the real-window test: 30 numbered tiles and a folder
// of three ("Box") on a grid with page dots, filling the window. Lines:
// "page:<n>" per page change, "guard:off" when the swipe guard ends,
// "pick:<caption>" per selection, "folder:<name>:<count>" per folder change,
// "tile:<caption>:x,y" with the centre of each tile shown (a folder tile
// by its folder's name, the up tile as "up").
class GridScene {
public:
    GridScene(pv::Stage& stage, SceneLog& log);
    ~GridScene();
    // Prints the centres of the tiles on the page shown.
    void printTiles();

    std::shared_ptr<ScrollGrid> grid;

private:
    SceneLog& log_;
    pv::Stage& stage_;
    struct Watch;
    std::unique_ptr<Watch> watch_;
};
