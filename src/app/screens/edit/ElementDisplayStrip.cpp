/*
 * Puts the strip interface in front of one manager object, which is created with the strip. Calls
 * go straight through to it, with the references of the interface turned into pointers and no
 * state kept here.
 */
#include "app/screens/edit/ElementDisplayStrip.h"

#include "app/drawing/DrawImage.h"
#include "app/screens/edit/elementDisplay/ElementDisplayManager.h"

ElementDisplayStrip::ElementDisplayStrip() : manager_(std::make_shared<ElementDisplayManager>()) {}
ElementDisplayStrip::~ElementDisplayStrip() = default;

// The manager is itself the display object, so the view shares its ownership and can outlive the
// strip.
std::shared_ptr<pv::DisplayObject> ElementDisplayStrip::view() { return manager_; }
void ElementDisplayStrip::show(DrawCanvas& canvas) { manager_->show(&canvas); }
void ElementDisplayStrip::clear() { manager_->clear(); }
void ElementDisplayStrip::initList() { manager_->initList(); }
void ElementDisplayStrip::populateList() { manager_->populateList(); }
void ElementDisplayStrip::add(DrawImage& element) { manager_->add(&element); }
void ElementDisplayStrip::remove(DrawImage& element, bool keepScroll) { manager_->remove(&element, keepScroll); }
void ElementDisplayStrip::updateDI(DrawImage& element) { manager_->updateDI(&element); }

void ElementDisplayStrip::showProperties(DrawImage& element, std::shared_ptr<ElementProperties> record,
                                         double startMs) {
    // The record came in by value, so moving it hands this call's share on to the manager.
    manager_->showProperties(&element, std::move(record), startMs);
}

void ElementDisplayStrip::hideProperties() { manager_->hideProperties(); }
void ElementDisplayStrip::clearSelection() { manager_->clearSelection(); }
