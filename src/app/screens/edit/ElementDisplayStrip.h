/*
 * Binds the strip interface to a display manager that the strip owns jointly with whoever holds
 * its view. The manager is only forward-declared, so users of manager() must include its header
 * themselves.
 */
#pragma once
#include "app/screens/edit/ElementStrip.h"

#include <memory>

class ElementDisplayManager;

// The edit screen's strip: the running-order tiles and their popup.
class ElementDisplayStrip : public ElementStrip {
public:
    ElementDisplayStrip();
    ~ElementDisplayStrip() override;

    // The pointer is set in the constructor and not replaced, so the reference is good for the
    // strip's life.
    ElementDisplayManager& manager() { return *manager_; }

    std::shared_ptr<pv::DisplayObject> view() override;
    void show(DrawCanvas& canvas) override;
    void clear() override;
    void initList() override;
    void populateList() override;
    void add(DrawImage& element) override;
    void remove(DrawImage& element, bool keepScroll) override;
    void updateDI(DrawImage& element) override;
    void showProperties(DrawImage& element, std::shared_ptr<ElementProperties> record, double startMs) override;
    void hideProperties() override;
    void clearSelection() override;

private:
    std::shared_ptr<ElementDisplayManager> manager_;
};
