/*
 * Keeps the list of selected elements and repeats on them what was done to one of them, the
 * leader, which each operation skips because it has already changed itself. Turns and resizes go
 * into an element's properties, and reflectSizeAndPos() follows to bring the element in line;
 * moves go straight to its position. For a drag, setInitPosition() has to run before the first
 * move(), since saveLastMove() reports the positions noted there, while saveLastResize() reports
 * the values in force when it is called.
 */
#include "app/utilities/MultipleSelectionController.h"

#include "app/drawing/DrawImage.h"
#include "app/drawing/DrawingVisualShape.h"
#include "app/utilities/SupportLog.h"

#include <algorithm>
#include <cmath>

MultipleSelectionController& MultipleSelectionController::instance() {
    static MultipleSelectionController controller;
    return controller;
}

bool MultipleSelectionController::checkIfElementIsSelected(const DrawImage* element) const {
    return std::find(selectedElements.begin(), selectedElements.end(), element) != selectedElements.end();
}

// Null and repeated elements are ignored, so an element added here stands in the list once and
// takes each delta once.
void MultipleSelectionController::addElement(DrawImage* element) {
    if (element && !checkIfElementIsSelected(element)) selectedElements.push_back(element);
}

void MultipleSelectionController::removeElement(const DrawImage* element) {
    std::erase(selectedElements, element);
}

void MultipleSelectionController::removeAll() {
    selectedElements.clear();
    isCutOrCopyAction = false;
}

// A leader that is null or not in the selection leaves nobody out: the turn then reaches every
// element that has properties.
void MultipleSelectionController::rotate(double delta, const DrawImage* leader) {
    for (DrawImage* e : selectedElements) {
        if (e == leader || !e->properties) continue;
        e->properties->rotation += delta;
        e->reflectSizeAndPos();
    }
}

void MultipleSelectionController::scale(double dx, double dy, const DrawImage* leader) {
    for (DrawImage* e : selectedElements) {
        if (e == leader || !e->properties) continue;
        // The container's own scale goes back to 1 because the size is carried by
        // properties->scales from here on.
        e->scaleContainer->setScaleX(1);
        e->scaleContainer->setScaleY(1);
        if (e->visualShape) e->properties->rotation = e->visualShape->newRotation();
        // The absolute value keeps a shrink past zero from storing a negative scale: 0.3 with dx
        // -0.5 gives -0.2 and is stored as 0.2.
        e->properties->scales.x = std::abs(e->properties->scales.x + dx);
        e->properties->scales.y = std::abs(e->properties->scales.y + dy);
        e->reflectSizeAndPos();
    }
}

void MultipleSelectionController::skewW(double factor, const DrawImage* leader) {
    for (DrawImage* e : selectedElements) {
        if (e == leader || !e->properties || e->properties->elementType == ElementProperties::TYPE_TEXT) continue;
        // The factor applies to the container's present scale, not to the stored one, and the
        // product replaces scales.x. Text elements never get this far.
        const double v = e->scaleContainer->scaleX() * factor;
        if (std::isnan(v)) continue;
        if (e->visualShape) e->properties->rotation = e->visualShape->newRotation();
        e->properties->scales.x = v;
        e->reflectSizeAndPos();
    }
}

void MultipleSelectionController::skewH(double factor, const DrawImage* leader) {
    for (DrawImage* e : selectedElements) {
        if (e == leader || !e->properties || e->properties->elementType == ElementProperties::TYPE_TEXT) continue;
        const double v = e->scaleContainer->scaleY() * factor;
        // A NaN product leaves the element untouched; stored, it would spoil every later sum on
        // that scale.
        if (std::isnan(v)) continue;
        if (e->visualShape) e->properties->rotation = e->visualShape->newRotation();
        e->properties->scales.y = v;
        e->reflectSizeAndPos();
    }
}

// Notes where the followers stand before a drag. The leader's memento is left as it was, although
// saveLastMove() reads that one too.
void MultipleSelectionController::setInitPosition(const DrawImage* leader) {
    for (DrawImage* e : selectedElements) {
        if (e == leader) continue;
        e->initXMemento = e->x();
        e->initYMemento = e->y();
    }
}

void MultipleSelectionController::move(double dx, double dy, const DrawImage* leader) {
    for (DrawImage* e : selectedElements) {
        if (e == leader) continue;
        e->setX(e->x() + dx);
        e->setY(e->y() + dy);
    }
}

MementoMultiDrawImageVO MultipleSelectionController::saveLastResize() const {
    MementoMultiDrawImageVO out;
    for (const DrawImage* e : selectedElements) {
        if (!e->properties) continue;
        out.list.push_back({e->properties->elementID, e->x(), e->y(), e->properties->scales.x,
                            e->properties->scales.y, e->properties->rotation});
    }
    return out;
}

MementoMultiDrawImageVO MultipleSelectionController::saveLastMove() const {
    MementoMultiDrawImageVO out;
    for (const DrawImage* e : selectedElements) {
        try {
            MementoDrawImageVO vo;
            // An element without properties is still listed, with ID 0, whereas saveLastResize()
            // leaves it out.
            vo.elementID = e->properties ? e->properties->elementID : 0;
            vo.objX = e->initXMemento;
            vo.objY = e->initYMemento;
            out.list.push_back(vo);
        } catch (const std::exception& ex) {
            SupportLog::report(LogSource::ofClass("utilities::MultipleSelectionController"),
                               std::string("saveLastMove: ") + ex.what(), 4);
        }
    }
    return out;
}
