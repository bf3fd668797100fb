// HTML text from outside (the terms page, labels with links) through the
// text fields' subset parser: spans must stay inside the text and in order.
#include "platform/text/HtmlText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string html(reinterpret_cast<const char*>(data), size);
    auto r = pv::HtmlText::parse(html);
    std::size_t last = 0;
    for (auto& s : r.spans) {
        if (s.begin > s.end || s.end > r.text.size() || s.begin < last) std::abort();
        last = s.begin;
    }
    return 0;
}
