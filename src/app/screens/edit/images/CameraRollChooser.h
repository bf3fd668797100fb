#pragma once
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class ScrollGrid;
class ScrollGridItem;
class ImageItem;

// The in-app chooser over the user's Pictures folder: newest first, its
// sub-folders as grid folders, thumbnails made for the page in view only.
// A pick gives the file's path and closes; the cross closes with nothing.
class CameraRollChooser : public DialogBase {
public:
    using ChosenFunction = std::function<void(const std::string& path)>;
    static constexpr double THUMB_STEP_MS = 1;
    static constexpr double PAGE_SETTLE_MS = 300;
    static constexpr uint64_t MAX_THUMB_SOURCE_BYTES = uint64_t(64) << 20;

    CameraRollChooser(std::filesystem::path folder, ChosenFunction chosen);
    ~CameraRollChooser() override;

    void hide(bool animated = true) override;
    void alignControls() override;

    // Test access.
    ScrollGrid& grid() const { return *grid_; }
    // Cells whose thumbnail has been made.
    int thumbnailsMade() const { return made_; }
    std::vector<ImageItem*> cells() const;

private:
    void queuePage();
    void nextThumbnail();
    void pick(ScrollGridItem& item);

    ChosenFunction chosen_;
    std::shared_ptr<ScrollGrid> grid_;
    std::vector<ImageItem*> queue_;
    uint32_t timer_ = 0;
    int made_ = 0;
    std::set<const ImageItem*> done_;
    pv::Connections listening_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
