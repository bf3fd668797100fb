#pragma once
#include "platform/core/Connection.h"
#include "platform/display/Point.h"
#include "platform/display/Sprite.h"

#include <any>
#include <memory>
#include <string>

// One entry of a paged grid: a display object shown from its own origin,
// with the folder it belongs to and what a click on it does.
class ScrollGridItem : public pv::Sprite {
public:
    static constexpr const char* ITEM_SELECTED = "item_selected";
    // Press and release farther apart than this are a drag, not a click.
    static constexpr double CLICK_SLOP = 10;

    explicit ScrollGridItem(std::shared_ptr<pv::DisplayObject> displayObject, std::string caption = "",
                            std::string folderName = "", bool clickable = true, std::string messageID = "",
                            std::any messageData = {});
    ~ScrollGridItem() override;

    std::shared_ptr<pv::DisplayObject> displayObject;
    std::string caption;
    std::string folderName;
    std::string messageID;
    std::any messageData;
    bool clickable() const { return clickable_; }

    // Drops the display object (never disposing bitmaps it may share) and
    // lets it release what it holds.
    virtual void kill();
    bool killed() const { return killed_; }

protected:
    virtual void clicked();

private:
    bool clickable_;
    bool killed_ = false;
    bool pressed_ = false;
    pv::Point pressAt_;
    pv::Connections listeners_;
};
