/*
 * Lays tiles out in pages side by side on one strip and shows a page by sliding that strip behind
 * a mask. Adding, sorting and resizing ask for a delayed layout through requestLayout(), while a
 * filter or folder change calls refresh() at once. refresh() counts the cells, places the tiles,
 * hands them to placeStrip() and then works out the page total. Dots, swipes and the wheel all
 * move through setCurrentPage(). Objects that may be replaced inside their own event go through
 * releaseLater(), and the timer callbacks check lifeToken() before they touch the grid.
 */
#include "app/ui/controls/scrollgrid/ScrollGrid.h"

#include "app/ui/controls/scrollgrid/GridPageChangeEvent.h"
#include "app/ui/controls/scrollgrid/GridPages.h"
#include "app/ui/controls/scrollgrid/NamedValueSource.h"
#include "app/ui/controls/scrollgrid/ScrollGridFolder.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/controls/scrollgrid/ScrollGridUpFolder.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/codec/NumberText.h"
#include "platform/core/EventLoop.h"
#include "platform/shell/GestureEvent.h"
#include "platform/shell/MouseEvent.h"
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>
#include <unordered_set>

namespace {

double finiteOr0(double v) { return std::isfinite(v) ? v : 0; }

// How many cells of the pitch fit; at least 1 whatever the sizes.
int cellsIn(double length, double pitch) {
    // The negated test also catches a NaN pitch. A length of 320 with a pitch of 110 gives 2.9, so
    // 2 cells; a length of 50 still gives 1.
    if (!(pitch > 0) || !std::isfinite(pitch) || !std::isfinite(length)) return 1;
    double n = std::floor(length / pitch);
    // The cap keeps the conversion to int in range for huge lengths.
    return n >= 1 ? int(std::min(n, 1e6)) : 1;
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

NamedValue valueOf(const ScrollGridItem& item, const std::string& name) {
    // A null displayObject makes the cast yield null as well, so such an item counts as Absent.
    if (auto* src = dynamic_cast<const NamedValueSource*>(item.displayObject.get())) return src->namedValue(name);
    return NamedValue::absent();
}

// The item's size at scale 1, as the column and row counts read it.
std::pair<double, double> naturalSize(const ScrollGridItem& item) {
    // An item shrunk by an earlier layout is read back at full size: 100 wide at scale 0.5 counts
    // as 200. A scale of 0 gives 0 instead of a division by zero.
    double sx = item.scaleX(), sy = item.scaleY();
    double w = sx != 0 ? item.width() / std::abs(sx) : 0;
    double h = sy != 0 ? item.height() / std::abs(sy) : 0;
    return {finiteOr0(w), finiteOr0(h)};
}

// Keeps objects alive to the next loop turn: a tile or dot may be replaced
// from inside its own event.
template <class T>
void releaseLater(T held) {
    // Without a loop nothing is posted, and held is destroyed when this function returns.
    if (auto* loop = pv::EventLoop::currentOrNull())
        loop->post([h = std::make_shared<T>(std::move(held))] {});
}

} // namespace

ScrollGrid::ScrollGrid(bool showPageDots, SelectFunction simpleSelectFunction, FolderFunction changeFolderFunction)
    : showDots_(showPageDots), select_(std::move(simpleSelectFunction)), folderFn_(std::move(changeFolderFunction)) {
    backing_ = std::make_shared<pv::Sprite>();
    mask_ = std::make_shared<pv::Sprite>();
    strip_ = std::make_shared<pv::Sprite>();
    addChild(backing_);
    addChild(mask_);
    addChild(strip_);
    strip_->setMask(mask_);
    if (showDots_) {
        dots_ = std::make_shared<GridPages>();
        addChild(dots_);
        // The dots merely ask for a page. setCurrentPage() clamps it and writes it back to them,
        // which raises no event there and so cannot loop.
        input_ += dots_->on<GridPageChangeEvent>(GridPageChangeEvent::PAGE_CHANGE,
                                                 [this](GridPageChangeEvent& e) { setCurrentPage(e.pageNumber); });
    }
    input_ += on<pv::GestureEvent>(pv::GestureEvent::GESTURE_SWIPE,
                                   [this](pv::GestureEvent& e) { swiped(e.offsetX, e.offsetY); });
    input_ += on<pv::MouseEvent>(pv::MouseEvent::MOUSE_WHEEL, [this](pv::MouseEvent& e) {
        setCurrentPage(e.delta < 0 ? page_ + 1 : page_ - 1);
    });
    // Passing false sets the starting state without a layout or its LAID_OUT event.
    clear(false);
}

ScrollGrid::~ScrollGrid() {
    // Both timer callbacks capture this, so pending ones are cancelled here.
    if (auto* loop = pv::EventLoop::currentOrNull()) {
        if (layoutTimeout_) loop->clearTimeout(layoutTimeout_);
        if (guardTimer_) loop->clearTimeout(guardTimer_);
    }
    pv::Tween::killTweensOf(strip_.get());
}

// Folder names are compared by this key, so " Photos " and "photos" are the same folder. A blank
// name gives an empty key, which stands for the top level.
std::string ScrollGrid::folderKey(const std::string& name) {
    auto b = name.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    auto e = name.find_last_not_of(" \t\r\n");
    std::string s = name.substr(b, e - b + 1);
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ScrollGrid::valueLess(const NamedValue& a, const NamedValue& b) {
    const bool an = a.kind == NamedValue::Kind::Number, bn = b.kind == NamedValue::Kind::Number;
    // Numbers sort before text, and NaN after the other numbers. NaN needs its own place because a
    // plain < on it would break the consistent order that std::stable_sort requires.
    if (an != bn) return an;
    if (an) {
        if (std::isnan(a.number)) return false;
        if (std::isnan(b.number)) return true;
        return a.number < b.number;
    }
    return a.text < b.text;
}

void ScrollGrid::addItem(std::shared_ptr<ScrollGridItem> item) {
    if (!item) return;
    // The listener is attached only when a select function exists. It checks scrolling_ at the
    // time of the press, so a swipe that ends on a tile does not select it.
    if (select_) {
        ScrollGridItem* raw = item.get();
        itemListeners_ += raw->on<pv::Event>(ScrollGridItem::ITEM_SELECTED, [this, raw](pv::Event&) {
            if (!scrolling_ && select_) select_(*raw);
        });
    }
    items_.push_back(std::move(item));
    requestLayout(ADD_LAYOUT_DELAY_MS);
}

void ScrollGrid::clear(bool layOut) {
    page_ = 1;
    if (dots_) dots_->setCurrentPage(1);
    total_ = 1;
    // Items are killed before the list lets go of them. They stay in memory until the next turn,
    // since clear() may be called from a tile's own event.
    for (auto& item : items_) item->kill();
    releaseLater(std::move(items_));
    items_.clear();
    releaseLater(std::move(itemListeners_));
    itemListeners_ = {};
    currentFolder_.clear();
    if (layOut) refresh();
}

void ScrollGrid::killItems() {
    strip_->removeChildren();
    releaseLater(std::move(laid_));
    laid_.clear();
    // The killed items stay in items_, so indexes do not shift; refresh() passes over them.
    for (auto& item : items_) item->kill();
}

void ScrollGrid::filterDisplayObjectProperty(const std::string& name, const std::string& value) {
    filterName_ = name;
    filterValue_ = value;
    refresh();
}

void ScrollGrid::sortByDisplayObjectProperty(const std::string& name, bool ascending) {
    struct Key {
        int rank;
        std::string folder;
        NamedValue value;
    };
    std::vector<Key> keys;
    keys.reserve(items_.size());
    for (const auto& item : items_) {
        NamedValue v = valueOf(*item, name);
        // Items without the value come first, then those with a null one, then those with a value.
        // The folder key is filled in for the last group alone.
        int rank = v.kind == NamedValue::Kind::Absent ? 0 : v.kind == NamedValue::Kind::Null ? 1 : 2;
        keys.push_back({rank, rank == 2 ? folderKey(item->folderName) : std::string(), std::move(v)});
    }
    std::vector<size_t> order(items_.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t ia, size_t ib) {
        const Key& a = keys[ia];
        const Key& b = keys[ib];
        if (a.rank != b.rank) return a.rank < b.rank;
        // Equal here, so the stable sort leaves these items in the order they had.
        if (a.rank < 2) return false;
        if (a.folder != b.folder) {
            // Items in a folder go before items without one, and folders are in alphabetical
            // order. The ascending flag reverses the values within a folder, not these groups.
            if (a.folder.empty() != b.folder.empty()) return !a.folder.empty();
            return a.folder < b.folder;
        }
        return ascending ? valueLess(a.value, b.value) : valueLess(b.value, a.value);
    });
    std::vector<std::shared_ptr<ScrollGridItem>> sorted;
    sorted.reserve(items_.size());
    for (size_t i : order) sorted.push_back(items_[i]);
    items_ = std::move(sorted);
    requestLayout(ADD_LAYOUT_DELAY_MS);
}

std::shared_ptr<ScrollGridItem> ScrollGrid::getItem(int index) const {
    if (index < 0 || index >= int(items_.size())) return nullptr;
    return items_[size_t(index)];
}

void ScrollGrid::setCurrentPage(int n) {
    // total_ is counted only for a grid with dots; without them it stays 1, and so does the page.
    n = std::clamp(n, 1, std::max(1, total_));
    page_ = n;
    if (dots_) dots_->setCurrentPage(n);
    restartGuard();
    // Pages lie to the right of one another, so page 3 of a grid 320 wide needs the strip at -640.
    const double target = -(n - 1) * contentWidth_;
    pv::Sprite* strip = strip_.get();
    pv::Tween::to(strip, {{[strip] { return strip->x(); }, [strip](double v) { strip->setX(v); }, target}},
                  {.duration = SLIDE_SECONDS, .ease = pv::Ease::quadInOut, .guard = lifeToken()});
    GridPageChangeEvent e(n);
    dispatchEvent(e);
}

void ScrollGrid::restartGuard() {
    auto* loop = pv::EventLoop::currentOrNull();
    if (!loop) return;
    // Each page change restarts the wait, so selection stays silenced until SWIPE_GUARD_MS after
    // the last one.
    if (guardTimer_) loop->clearTimeout(guardTimer_);
    std::weak_ptr<const void> alive = lifeToken();
    guardTimer_ = loop->setTimeout(
        [this, alive] {
            if (alive.expired()) return;
            guardTimer_ = 0;
            scrolling_ = false;
        },
        SWIPE_GUARD_MS);
}

void ScrollGrid::swiped(double offsetX, double) {
    // Set before the page change, which starts the timer that clears it again. The wheel pages
    // without setting this flag.
    scrolling_ = true;
    if (offsetX < 0) {
        setCurrentPage(page_ + 1);
    } else if (offsetX > 0) {
        setCurrentPage(page_ - 1);
    } else {
        // A vertical swipe pages nowhere but still silences selection for a while.
        restartGuard();
    }
}

void ScrollGrid::setWidth(double w) {
    if (!acceptableSize(w, "width") || w == wid) return;
    wid = w;
    contentWidth_ = w;
    alignControls();
    requestLayout(RESIZE_LAYOUT_DELAY_MS);
}

void ScrollGrid::setHeight(double h) {
    if (!acceptableSize(h, "height") || h == hei) return;
    hei = h;
    // The dots take 30 from the tiles' height: 400 leaves 370. The backing and mask still cover
    // the full height.
    contentHeight_ = showDots_ ? h - GridPages::GRID_PAGES_HEIGHT : h;
    alignControls();
    requestLayout(RESIZE_LAYOUT_DELAY_MS);
}

void ScrollGrid::alignControls() {
    ContainerBase::alignControls();
    redrawBacking();
    if (dots_) {
        dots_->setWidth(wid);
        dots_->setX(0);
        dots_->setY(hei - GridPages::GRID_PAGES_HEIGHT);
    }
}

void ScrollGrid::redrawBacking() {
    auto& b = backing_->graphics();
    b.clear();
    b.beginFill(0xFFFFFF, 0);
    b.drawRect(0, 0, wid, hei);
    b.endFill();
    auto& m = mask_->graphics();
    m.clear();
    m.beginFill(0xFFFFFF, 1);
    m.drawRect(0, 0, wid, hei);
    m.endFill();
}

void ScrollGrid::requestLayout(double delayMs) {
    auto* loop = pv::EventLoop::currentOrNull();
    if (!loop) return;
    // A new request replaces the pending one, so adding many items in a row ends in a single
    // layout after the last.
    cancelLayout();
    std::weak_ptr<const void> alive = lifeToken();
    layoutTimeout_ = loop->setTimeout(
        [this, alive] {
            if (alive.expired()) return;
            layoutTimeout_ = 0;
            refresh();
        },
        delayMs);
}

void ScrollGrid::cancelLayout() {
    if (!layoutTimeout_) return;
    if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearTimeout(layoutTimeout_);
    layoutTimeout_ = 0;
}

bool ScrollGrid::passesFilter(const ScrollGridItem& item) const {
    // An empty name or value switches the filter off. Items that have no such value pass too, so
    // the filter does not hide them.
    if (filterName_.empty() || filterValue_.empty()) return true;
    NamedValue v = valueOf(item, filterName_);
    if (!v.hasValue()) return true;
    std::string text = v.kind == NamedValue::Kind::Number ? pv::numberToString(v.number) : v.text;
    // The item's text is put in capitals but filterValue_ is used as given, so its letters match
    // in capitals: "CAT" finds "Cat 2".
    return upper(std::move(text)).find(filterValue_) != std::string::npos;
}

void ScrollGrid::changeFolder(const std::string& folder) {
    // When a folder tile calls this, folder refers to the name captured in that tile's listener.
    // refresh() retires that listener, and releaseLater() defers its release to the next loop
    // turn, so the name can still be read below.
    currentFolder_ = folder;
    refresh();
    if (!folderFn_) return;
    const std::string key = folderKey(folder);
    std::vector<std::shared_ptr<ScrollGridItem>> inFolder;
    for (const auto& item : items_)
        if (folderKey(item->folderName) == key) inFolder.push_back(item);
    folderFn_(folder, inFolder);
    setCurrentPage(1);
}

void ScrollGrid::refresh() {
    // This run serves any layout still waiting.
    cancelLayout();
    ++layouts_;
    // Gives the up tile a size before anything has been laid; later layouts use the size of the
    // last tile placed.
    if (!lastSize_ && fixedWidth > 0 && fixedHeight > 0) lastSize_ = {double(fixedWidth), double(fixedHeight)};
    // A slide still running would go on writing x after the strip has been placed.
    pv::Tween::killTweensOf(strip_.get());
    strip_->setX(0);
    // Folder and up tiles of the last layout, and their listeners, go at the next turn.
    releaseLater(std::move(tileListeners_));
    tileListeners_ = {};

    const double cw = contentWidth_, ch = contentHeight_;
    const double xs = finiteOr0(xSpacing), ys = finiteOr0(ySpacing);
    const bool empty = items_.empty();
    const auto first = empty ? std::pair<double, double>{0, 0} : naturalSize(*items_.front());
    // A fixed size sets the count; otherwise the first item's natural size stands for all of them.
    // With neither, the count is 0 and the page total below falls back to 1.
    across_ = fixedWidth > 0 ? cellsIn(cw, fixedWidth + xs) : empty ? 0 : cellsIn(cw, first.first + xs);
    down_ = fixedHeight > 0 ? cellsIn(ch, fixedHeight + ys) : empty ? 0 : cellsIn(ch, first.second + ys);

    double left = 0, top = 0;
    if (alignCenter) {
        // Centres the block of cells. For a width of 320, tiles of 100 and a spacing of 10, two
        // cells take 220, so left is 50 and the tiles start at 60 and 170.
        if (fixedWidth > 0) left = (cw - across_ * (fixedWidth + xs)) / 2;
        if (fixedHeight > 0) top = (ch - down_ * (fixedHeight + ys)) / 2;
    }
    double x = xs + left, y = ys + top;
    int col = 0, row = 0, page = 0;

    std::vector<std::shared_ptr<ScrollGridItem>> tiles;
    tiles.reserve(items_.size() + 1);
    auto lay = [&](const std::shared_ptr<ScrollGridItem>& tile) {
        if (fixedWidth > 0) tile->setWidth(fixedWidth);
        if (fixedHeight > 0) tile->setHeight(fixedHeight);
        // Goes back to full scale before measuring, or the shrinking of earlier layouts would add
        // up.
        if (fixedWidth <= 0 && fixedHeight <= 0) {
            tile->setScaleX(1);
            tile->setScaleY(1);
        }
        tile->setX(x);
        tile->setY(y);
        double w = finiteOr0(tile->width()), h = finiteOr0(tile->height());
        // Measured once: a tile's bounds walk its whole subtree.
        std::pair<double, double> size{w, h};
        const double fitW = cw - 2 * xs, fitH = ch - 2 * ys;
        // A grid without room yet (no size) leaves tiles as they are.
        if (fixedWidth <= 0 && fixedHeight <= 0 && (w > cw || h > ch) && w > 0 && h > 0 && fitW > 0 && fitH > 0) {
            if (w > cw) w = fitW;
            if (h > ch) h = fitH;
            // One scale for both sides keeps the proportions. A 560 by 200 tile in a 300 by 400
            // page with spacings of 10 is shrunk by 0.5 to fit 280, then centred in the 280 by 380
            // area.
            const double s = std::min(w / finiteOr0(tile->width()), h / finiteOr0(tile->height()));
            tile->setScaleX(s);
            tile->setScaleY(s);
            size = {finiteOr0(tile->width()), finiteOr0(tile->height())};
            tile->setX(x + (fitW - size.first) / 2);
            tile->setY(y + (fitH - size.second) / 2);
        }
        x += (fixedWidth > 0 ? fixedWidth : w) + xs;
        // Cells fill left to right, then down. A full last row moves on to the next page, whose x
        // starts one content width further right.
        if (++col == across_) {
            col = 0;
            if (++row == down_) {
                ++page;
                row = 0;
                y = ys + top;
            } else {
                y += (fixedHeight > 0 ? fixedHeight : h) + ys;
            }
            x = page * cw + xs + left;
        }
        lastSize_ = size;
        tiles.push_back(tile);
    };

    const std::string current = folderKey(currentFolder_);
    if (!current.empty()) {
        // The up tile is laid first, so it takes the first cell and counts as a tile in the page
        // total.
        auto up = std::make_shared<ScrollGridUpFolder>(lastSize_ ? lastSize_->first : 0,
                                                       lastSize_ ? lastSize_->second : 0);
        tileListeners_ += up->on<pv::Event>(ScrollGridItem::ITEM_SELECTED, [this](pv::Event&) { changeFolder(""); });
        lay(up);
    }
    std::unordered_set<std::string> folderTiles;
    for (const auto& item : items_) {
        // The filter runs before the folder test, so a folder whose items all fail it gets no
        // tile.
        if (item->killed() || !passesFilter(*item)) continue;
        const std::string key = folderKey(item->folderName);
        if (key == current) {
            lay(item);
        } else if (!key.empty() && current.empty() && folderTiles.insert(key).second) {
            const auto& d = item->displayObject;
            auto tile = std::make_shared<ScrollGridFolder>(item->folderName, d ? d->width() : 0, d ? d->height() : 0,
                                                           folderFontSize);
            std::string name = item->folderName;
            tileListeners_ +=
                tile->on<pv::Event>(ScrollGridItem::ITEM_SELECTED, [this, name](pv::Event&) { changeFolder(name); });
            lay(tile);
        }
    }
    // Has to come before the page count, which reads laid_.
    placeStrip(std::move(tiles));

    if (showDots_) {
        const long perPage = long(across_) * long(down_);
        // Rounds up: 13 tiles at 6 to a page make 3 pages.
        total_ = perPage > 0 ? std::max(1, int((long(laid_.size()) + perPage - 1) / perPage)) : 1;
        dots_->setTotalPages(total_);
    }
    // The page shown stays, within the new total.
    if (page_ > total_) {
        page_ = total_;
        if (dots_) dots_->setCurrentPage(page_);
        strip_->setX(-(page_ - 1) * cw);
        GridPageChangeEvent e(page_);
        dispatchEvent(e);
    } else {
        strip_->setX(-(page_ - 1) * cw);
    }
    pv::Event laidOut(LAID_OUT, false);
    dispatchEvent(laidOut);
}

void ScrollGrid::placeStrip(std::vector<std::shared_ptr<ScrollGridItem>> tiles) {
    // Tiles laid again stay on the strip (no stage events); only the others leave.
    std::unordered_set<const pv::DisplayObject*> keep;
    keep.reserve(tiles.size());
    for (const auto& t : tiles) keep.insert(t.get());
    // Runs backwards because a removal shifts the children after it.
    for (int i = strip_->numChildren() - 1; i >= 0; --i)
        if (!keep.count(strip_->children()[size_t(i)].get())) strip_->removeChildAt(i);
    // New tiles join at the end, then one pass puts every tile in laying order.
    for (const auto& t : tiles)
        if (t->parent() != strip_.get()) strip_->addChild(t);
    // The order is set only if the strip holds exactly these tiles; an item listed twice, for
    // instance, makes the counts differ and the step is left out.
    bool all = strip_->numChildren() == int(tiles.size());
    for (size_t i = 0; all && i < tiles.size(); ++i) all = tiles[i]->parent() == strip_.get();
    if (all) strip_->setChildOrder({tiles.begin(), tiles.end()});
    // The previous tiles are held over to the next turn, as one of them may be the folder tile
    // whose press led here.
    releaseLater(std::move(laid_));
    laid_ = std::move(tiles);
}
