#pragma once
#include "app/ui/align/ContainerBase.h"
#include "app/ui/controls/scrollgrid/NamedValue.h"
#include "platform/core/Connection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GridPages;
class ScrollGridItem;

// The paged grid of the browsing screens: tiles across, then down, page
// after page on one strip behind a mask, paged by swipe, wheel or dots.
// Items may sit in folders, shown as one folder tile at the top level.
class ScrollGrid : public ContainerBase {
public:
    using SelectFunction = std::function<void(ScrollGridItem&)>;
    using FolderFunction = std::function<void(const std::string&, const std::vector<std::shared_ptr<ScrollGridItem>>&)>;

    static constexpr double ADD_LAYOUT_DELAY_MS = 250;
    static constexpr double RESIZE_LAYOUT_DELAY_MS = 100;
    static constexpr double SWIPE_GUARD_MS = 1000;
    static constexpr double SLIDE_SECONDS = 1;
    // Dispatched after every layout, once the tiles are on the strip.
    static constexpr const char* LAID_OUT = "grid_laid_out";

    explicit ScrollGrid(bool showPageDots = true, SelectFunction simpleSelectFunction = {},
                        FolderFunction changeFolderFunction = {});
    ~ScrollGrid() override;

    double xSpacing = 5;
    double ySpacing = 5;
    int fixedWidth = 0;
    int fixedHeight = 0;
    bool alignCenter = false;
    int folderFontSize = 12;

    void addItem(std::shared_ptr<ScrollGridItem> item);
    void clear(bool layOut = true);
    void refresh();
    void killItems();
    void filterDisplayObjectProperty(const std::string& name, const std::string& value);
    void sortByDisplayObjectProperty(const std::string& name, bool ascending = true);

    std::shared_ptr<ScrollGridItem> getItem(int index) const;
    int itemCount() const { return int(items_.size()); }

    int currentPage() const { return page_; }
    void setCurrentPage(int n);
    int totalPages() const { return total_; }

    void setWidth(double w) override;
    void setHeight(double h) override;
    void alignControls() override;

    const std::string& currentFolder() const { return currentFolder_; }
    double contentWidth() const { return contentWidth_; }
    double contentHeight() const { return contentHeight_; }
    bool scrolling() const { return scrolling_; }
    bool layoutPending() const { return layoutTimeout_ != 0; }
    // Columns and rows of the last layout.
    int itemsAcross() const { return across_; }
    int itemsDown() const { return down_; }
    // The strip of laid tiles, in laying order (folder and up tiles included).
    pv::Sprite& strip() { return *strip_; }
    const std::vector<std::shared_ptr<ScrollGridItem>>& laidTiles() const { return laid_; }
    GridPages* pages() { return dots_.get(); }
    int layoutCount() const { return layouts_; }

    // Folder names as the grid compares them: trimmed, in lower case.
    static std::string folderKey(const std::string& name);
    // The sort's order of two named values: numbers (NaN last) before texts.
    static bool valueLess(const NamedValue& a, const NamedValue& b);

private:
    void requestLayout(double delayMs);
    void cancelLayout();
    bool passesFilter(const ScrollGridItem& item) const;
    void changeFolder(const std::string& folder);
    void swiped(double offsetX, double offsetY);
    void restartGuard();
    void redrawBacking();
    void placeStrip(std::vector<std::shared_ptr<ScrollGridItem>> tiles);

    bool showDots_;
    SelectFunction select_;
    FolderFunction folderFn_;
    std::vector<std::shared_ptr<ScrollGridItem>> items_;
    std::string currentFolder_;
    std::string filterName_, filterValue_;
    double contentWidth_ = 0, contentHeight_ = 0;
    int page_ = 1, total_ = 1;
    int across_ = 0, down_ = 0;
    bool scrolling_ = false;
    uint32_t guardTimer_ = 0;
    uint32_t layoutTimeout_ = 0;
    std::optional<std::pair<double, double>> lastSize_;
    std::shared_ptr<pv::Sprite> backing_, mask_, strip_;
    std::shared_ptr<GridPages> dots_;
    std::vector<std::shared_ptr<ScrollGridItem>> laid_;
    pv::Connections input_;
    pv::Connections itemListeners_;
    pv::Connections tileListeners_;
    int layouts_ = 0;
};
