#pragma once
#include "platform/net/AmfValue.h"

#include <string>
#include <string_view>
#include <vector>

// One row of a table answer: parallel lists of field names and values.
class FileInfoVO {
public:
    FileInfoVO() = default;
    FileInfoVO(std::vector<std::string> names, std::vector<pv::AmfValue> values);
    // A row object of the gateway ({names: [...], values: [...]}); any other
    // value gives an empty row.
    static FileInfoVO fromRow(const pv::AmfValue& row);
    // Every row of a list answer; an answer that is no list gives none.
    static std::vector<FileInfoVO> rowsOf(const pv::AmfValue& answer);

    // The value of the first non-empty name equal to the asked one in any
    // letter case; nullptr when the row has none.
    const pv::AmfValue* getValue(std::string_view name) const;
    // Conveniences for callers that turn a missing field into "" or 0.
    std::string text(std::string_view name) const;
    double number(std::string_view name, double fallback = 0) const;
    bool has(std::string_view name) const { return getValue(name) != nullptr; }

    std::vector<std::string> names;
    std::vector<pv::AmfValue> values;
};
