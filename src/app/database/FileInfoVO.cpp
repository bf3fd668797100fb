/*
 * Turns a decoded table answer into rows and reads their fields by name. rowsOf hands each list
 * element to fromRow, and text, number and has all look fields up through getValue, which pairs a
 * name with the value at the same index. The pointer from getValue leads into the row's own
 * values, so it holds only while the row lives and that list is unchanged.
 */
#include "app/database/FileInfoVO.h"

#include "platform/codec/NumberText.h"

#include <cctype>
#include <cmath>

FileInfoVO::FileInfoVO(std::vector<std::string> n, std::vector<pv::AmfValue> v) : names(std::move(n)), values(std::move(v)) {}

FileInfoVO FileInfoVO::fromRow(const pv::AmfValue& row) {
    FileInfoVO vo;
    const pv::AmfValue* n = row.get("names");
    const pv::AmfValue* v = row.get("values");
    // A name that is not a string is kept as an empty one, so the names after it still line up
    // with their values.
    if (n && n->isArray())
        for (auto& item : n->asArray().dense) vo.names.push_back(item.isString() ? item.asString() : "");
    if (v && v->isArray()) vo.values = v->asArray().dense;
    return vo;
}

std::vector<FileInfoVO> FileInfoVO::rowsOf(const pv::AmfValue& answer) {
    std::vector<FileInfoVO> rows;
    if (!answer.isArray()) return rows;
    for (auto& row : answer.asArray().dense) rows.push_back(fromRow(row));
    return rows;
}

const pv::AmfValue* FileInfoVO::getValue(std::string_view name) const {
    auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first match decides, even when the value list is too short to reach it: names {"A",
        // "B"} with one value give nullptr for "b".
        if (names[i].empty() || !same(names[i], name)) continue;
        return i < values.size() ? &values[i] : nullptr;
    }
    return nullptr;
}

std::string FileInfoVO::text(std::string_view name) const {
    const pv::AmfValue* v = getValue(name);
    if (!v || v->isNull() || v->isUndefined()) return "";
    if (v->isString()) return v->asString();
    if (v->isNumber()) return pv::numberToString(v->toNumber());
    if (v->isBool()) return v->asBool() ? "true" : "false";
    return "";
}

double FileInfoVO::number(std::string_view name, double fallback) const {
    const pv::AmfValue* v = getValue(name);
    if (!v) return fallback;
    if (v->isNumber()) return v->toNumber();
    if (v->isString()) {
        // Text that parses to NaN gives the fallback, as do booleans and nulls below.
        double d = pv::parseNumber(v->asString());
        return std::isnan(d) ? fallback : d;
    }
    return fallback;
}
