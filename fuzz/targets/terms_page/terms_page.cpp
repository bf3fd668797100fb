// A terms page from the content host, reduced and then parsed as the text
// field's HTML: the reduction grows a page by at most its fixed expansions
// and the parsed spans stay inside the text.
#include "app/screens/system/TandCs.h"
#include "platform/text/HtmlText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string page(reinterpret_cast<const char*>(data), size);
    std::string reduced = TandCs::simplify(page);
    // The largest growth is a heading's "<h1 " (4) becoming 18 characters.
    if (reduced.size() > 5 * page.size()) std::abort();
    auto r = pv::HtmlText::parse(reduced);
    for (auto& s : r.spans)
        if (s.begin > s.end || s.end > r.text.size()) std::abort();
    return 0;
}
