/*
 * Keeps undo records in one vector, where position_ marks the end of the entries still in effect.
 */
#include "app/memento/MementoManager.h"

MementoManager& MementoManager::instance() {
    static MementoManager manager;
    return manager;
}

void MementoManager::saveAction(Record record, const std::string& activity, const std::string& className) {
    // With 5 entries and position 3, the last two go before the new one is added.
    entries_.resize(position_);
    entries_.push_back(Entry{std::move(record), activity, className});
    position_ = entries_.size();
}

void MementoManager::clear() {
    entries_.clear();
    position_ = 0;
}
