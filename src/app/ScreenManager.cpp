/*
 * Sizes a view to the stage size times the scale-down factor, applies the scale-up factor on both
 * axes and then adds it to the stage.
 */
#include "app/ScreenManager.h"

#include "app/DrawGlobals.h"
#include "platform/display/Stage.h"

bool ScreenManager::showOnTop(const std::shared_ptr<pv::DisplayObject>& view) {
    auto root = DrawGlobals::stage;
    if (!root || !view) return false;
    double down = DrawGlobals::getScaleDown(), up = DrawGlobals::getScaleUp();
    view->setWidth(root->stageWidth() * down);
    view->setHeight(root->stageHeight() * down);
    view->setScaleX(up);
    view->setScaleY(up);
    root->addChild(view);
    return true;
}
