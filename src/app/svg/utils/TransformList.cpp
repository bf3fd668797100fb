#include "app/svg/utils/TransformList.h"

#include "platform/codec/NumberText.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

struct Item {
    std::string_view name;
    std::vector<double> values;
};

std::vector<double> readValues(std::string_view text) {
    // White space runs become commas, comma runs one comma, no comma at
    // either end; each piece must be a plain number.
    std::string joined;
    for (char c : text) {
        char v = isBlank(c) ? ',' : c;
        if (v == ',' && (joined.empty() || joined.back() == ',')) continue;
        joined.push_back(v);
    }
    if (!joined.empty() && joined.back() == ',') joined.pop_back();
    std::vector<double> values;
    if (joined.empty()) return values;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = joined.find(',', start);
        values.push_back(pv::parseNumber(std::string_view(joined).substr(
            start, comma == std::string::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return values;
}

// Items are a run of non-blank characters directly followed by "(" and
// the text up to the next ")". Items that touch, or are separated by a
// comma only, are split too.
std::vector<Item> findItems(std::string_view text) {
    std::vector<Item> items;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (isBlank(text[i]) || text[i] == ',')) ++i;
        std::size_t nameStart = i;
        while (i < text.size() && !isBlank(text[i]) && text[i] != '(' && text[i] != ',') ++i;
        if (i >= text.size()) break;
        if (text[i] != '(' || i == nameStart) {
            // Not an item (a name followed by a blank, or a stray "("): skip this run.
            if (text[i] == '(') ++i;
            continue;
        }
        std::size_t close = text.find(')', i + 1);
        if (close == std::string_view::npos) break;
        items.push_back({text.substr(nameStart, i - nameStart), readValues(text.substr(i + 1, close - i - 1))});
        i = close + 1;
    }
    return items;
}

pv::Matrix itemMatrix(const Item& item) {
    const auto& v = item.values;
    const std::string_view n = item.name;
    constexpr double deg = M_PI / 180.0;
    pv::Matrix m;
    if (n == "matrix") {
        if (v.size() == 6) m = pv::Matrix(v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (n == "translate") {
        if (v.size() == 1) m = pv::Matrix::translation(v[0], 0);
        else if (v.size() == 2) m = pv::Matrix::translation(v[0], v[1]);
    } else if (n == "scale") {
        if (v.size() == 1) m = pv::Matrix::scaling(v[0], v[0]);
        else if (v.size() == 2) m = pv::Matrix::scaling(v[0], v[1]);
    } else if (n == "skewX") {
        if (!v.empty()) m.c = std::tan(v[0] * deg);
    } else if (n == "skewY") {
        if (!v.empty()) m.b = std::tan(v[0] * deg);
    } else if (n == "rotate") {
        if (v.size() == 3) {
            m = pv::Matrix::translation(-v[1], -v[2]);
            m.concat(pv::Matrix::rotation(v[0] * deg));
            m.concat(pv::Matrix::translation(v[1], v[2]));
        } else if (!v.empty()) {
            m = pv::Matrix::rotation(v[0] * deg);
        }
    }
    // A value that is not a number leaves the item out rather than poisoning the list.
    return m.isFinite() ? m : pv::Matrix();
}

} // namespace

pv::Matrix TransformList::parse(std::string_view text, const pv::Matrix& start) {
    pv::Matrix result = start;
    std::vector<Item> items = findItems(text);
    for (auto it = items.rbegin(); it != items.rend(); ++it) result.concat(itemMatrix(*it));
    return result;
}
