/*
 * Keeps the records in a plain vector whose order is the order of the tiles, and finds a record by
 * the identity of its display object.
 */
#include "app/screens/edit/elementDisplay/DisplayListData.h"

void DisplayListData::addData(std::shared_ptr<EachDragElement> record, int index) {
    // With three records, -1 and 7 both become 3, which appends.
    if (index < 0 || index > size()) index = size();
    theData.insert(theData.begin() + index, std::move(record));
}

void DisplayListData::removeData(int index) {
    if (index < 0 || index >= size()) return;
    theData.erase(theData.begin() + index);
}

int DisplayListData::indexOfDO(const pv::DisplayObject* item) const {
    for (int i = 0; i < size(); ++i)
        if (theData[i]->displayObject.get() == item) return i;
    return -1;
}

std::shared_ptr<EachDragElement> DisplayListData::dataOfDO(const pv::DisplayObject* item) const {
    int i = indexOfDO(item);
    return i < 0 ? nullptr : theData[i];
}
