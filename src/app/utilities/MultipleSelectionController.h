#pragma once
#include "app/memento/MementoMultiDrawImageVO.h"

#include <vector>

class DrawImage;

// The editor's one selection of elements. The element the pointer works on
// passes its turns, resizes and moves to the others through it.
class MultipleSelectionController {
public:
    static MultipleSelectionController& instance();

    std::vector<DrawImage*> selectedElements;
    bool isCutOrCopyAction = false;

    int totalElements() const { return int(selectedElements.size()); }
    bool checkIfElementIsSelected(const DrawImage* element) const;
    void addElement(DrawImage* element);
    // Drops an element that is going away.
    void removeElement(const DrawImage* element);
    void removeAll();

    void rotate(double delta, const DrawImage* leader);
    void scale(double dx, double dy, const DrawImage* leader);
    void skewW(double factor, const DrawImage* leader);
    void skewH(double factor, const DrawImage* leader);
    void setInitPosition(const DrawImage* leader);
    void move(double dx, double dy, const DrawImage* leader);
    MementoMultiDrawImageVO saveLastResize() const;
    MementoMultiDrawImageVO saveLastMove() const;
};
