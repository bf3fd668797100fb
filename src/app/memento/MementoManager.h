#pragma once
#include "app/memento/MementoDrawImageVO.h"
#include "app/memento/MementoMultiDrawImageVO.h"

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

// The editor's undo history, one for the program.
class MementoManager {
public:
    using Record = std::variant<MementoDrawImageVO, MementoMultiDrawImageVO>;
    struct Entry {
        Record record;
        std::string activity;
        std::string className;
    };

    static MementoManager& instance();

    // Appends after the current position, dropping any entries beyond it.
    void saveAction(Record record, const std::string& activity, const std::string& className);
    template <class T>
    static std::string getClass(const T&) {
        return T::CLASS_NAME;
    }

    const std::vector<Entry>& entries() const { return entries_; }
    // How many entries are before the current position.
    std::size_t position() const { return position_; }
    void setPosition(std::size_t p) { position_ = p < entries_.size() ? p : entries_.size(); }
    void clear();

private:
    std::vector<Entry> entries_;
    std::size_t position_ = 0;
};
