/*
 * Decides from an address's text alone whether a view may load it. The scheme is checked first,
 * and then the host that hostOf cuts out is looked up in the allowed list.
 */
#include "platform/web/WebView.h"

#include <algorithm>
#include <cctype>

namespace pv {

std::string WebView::hostOf(const std::string& url) {
    std::size_t sep = url.find("://");
    if (sep == std::string::npos) return {};
    std::size_t start = sep + 3;
    std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (!authority.empty() && authority[0] == '[') {
        auto close = authority.find(']');
        authority = close == std::string::npos ? authority : authority.substr(0, close + 1);
    } else if (auto colon = authority.find(':'); colon != std::string::npos) {
        authority.erase(colon);
    }
    for (auto& c : authority) c = char(std::tolower((unsigned char)c));
    return authority;
}

bool WebView::allowed(const std::string& url, const std::vector<std::string>& hosts) {
    std::string scheme = url.substr(0, url.find(':'));
    for (auto& c : scheme) c = char(std::tolower((unsigned char)c));
    if (scheme != "http" && scheme != "https") return url == "about:blank";
    if (hosts.empty()) return true;
    std::string host = hostOf(url);
    // The list entries must be in lower case: only the address's host is lowered before this exact
    // comparison.
    return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

} // namespace pv
