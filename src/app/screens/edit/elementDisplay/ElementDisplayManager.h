#pragma once
#include "app/ui/align/ContainerBase.h"
#include "platform/core/Connection.h"

#include <memory>
#include <unordered_map>

class CreateItemElement;
class DragDisplayList;
class DrawCanvas;
class DrawImage;
class ElementProperties;
class PopupProperties;

// The running-order strip of the edit screen: one tile per element, left to
// right in the canvas's element order (tile k is element k), the quick
// properties popup in place of the selected element's tile, and reordering
// by holding the popup and dragging.
class ElementDisplayManager : public ContainerBase {
public:
    static constexpr const char* ITEM_ADDED = "item_added";
    // A drop moved an element to another place in the running order. The
    // edit screen marks the project changed on it and refreshes its buttons.
    static constexpr const char* ORDER_CHANGED = "order_changed";
    static constexpr double HEIGHT = 114;
    static constexpr double ARROW_ROOM = 16;

    ElementDisplayManager();
    ~ElementDisplayManager() override;

    void show(DrawCanvas* canvas);
    void clear();
    void initList();
    void populateList();
    void add(DrawImage* element);
    void remove(DrawImage* element, bool keepScrollPosition = false);
    void updateDI(DrawImage* element);
    void showProperties(DrawImage* element, std::shared_ptr<ElementProperties> record, double startMs);
    void hideProperties();
    void clearSelection();
    void updateSelection();

    void setWidth(double w) override;
    void setHeight(double) override {}

    bool initialised() const { return initialised_; }
    CreateItemElement* selectedItem() const { return selected_; }
    double selectedStartMs() const { return start_; }
    // The tile of an element, or null.
    CreateItemElement* tileOf(const DrawImage* element) const;
    // The tile at a place of the running order, or null.
    CreateItemElement* tileAt(int index) const;
    int tileCount() const;
    DragDisplayList& list() { return *list_; }
    PopupProperties& popup() { return *popup_; }

private:
    void tileTapped();
    void resetTiles(bool withMovement);
    void dragOn();
    void canvasUpdate();
    void zoomToSelected();
    double startOf(int place) const;
    std::shared_ptr<CreateItemElement> makeTile(DrawImage* element);

    DrawCanvas* canvas_ = nullptr;
    std::shared_ptr<DragDisplayList> list_;
    std::shared_ptr<PopupProperties> popup_;
    CreateItemElement* selected_ = nullptr;
    double start_ = 0;
    bool initialised_ = false;
    std::unordered_map<const DrawImage*, CreateItemElement*> tiles_;
    pv::Connections listeners_;
};
