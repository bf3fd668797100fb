#include "app/screens/system/TandCs.h"

namespace {
// Every occurrence, one pass from left to right (replacements are not
// searched again).
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    if (from.empty() || s.find(from) == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    std::size_t at = 0;
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, at)) {
        out.append(s, at, p - at);
        out.append(to);
        at = p + from.size();
    }
    out.append(s, at, std::string::npos);
    s = std::move(out);
}
} // namespace

std::string TandCs::simplify(std::string_view html) {
    std::string s(html);
    for (auto tag : {"<html>", "</html>", "<head>", "</head>", "<body>", "</body>", "<ul>", "</ul>"})
        replaceAll(s, tag, "");
    if (auto div = s.find("<div>"); div != std::string::npos && div > 0) s.erase(0, div);
    replaceAll(s, "strong>", "b>");
    replaceAll(s, "align=", "none=");
    replaceAll(s, "<h1 ", "<p font-size=\"16\" ");
    replaceAll(s, "</h1>", "</p>");
    replaceAll(s, "<p>", "<br>");
    replaceAll(s, "</p>", "");
    replaceAll(s, "<h2>", "<br>");
    replaceAll(s, "</h2>", "");
    replaceAll(s, "<h3>", "<br>");
    replaceAll(s, "</h3>", "");
    replaceAll(s, "\n", "");
    replaceAll(s, "  ", " ");
    replaceAll(s, "\r", "");
    replaceAll(s, "  ", " ");
    replaceAll(s, " <br>", "<br>");
    replaceAll(s, "<br> ", "<br>");
    replaceAll(s, "<br>", "<br><br>");
    replaceAll(s, "<a name", "<br><br><a name");
    return s;
}
