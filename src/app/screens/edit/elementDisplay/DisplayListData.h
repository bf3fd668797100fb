#pragma once
#include "app/screens/edit/elementDisplay/EachDragElement.h"

#include <memory>
#include <vector>

// The ordered records of a drag list's reorderable items.
class DisplayListData {
public:
    std::vector<std::shared_ptr<EachDragElement>> theData;

    // An index outside 0..size is taken as the end.
    void addData(std::shared_ptr<EachDragElement> record, int index);
    // An index outside the list removes nothing.
    void removeData(int index);
    void clear() { theData.clear(); }
    // Linear search; -1 when the item has no record.
    int indexOfDO(const pv::DisplayObject* item) const;
    std::shared_ptr<EachDragElement> dataOfDO(const pv::DisplayObject* item) const;
    int size() const { return int(theData.size()); }
};
