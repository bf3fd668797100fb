/*
 * Checks an address and starts xdg-open on it without waiting for it to finish. open() passes the
 * address through acceptable(), then to an installed launcher or else to spawn(), which notes the
 * child's pid. A poller runs reap() while children are outstanding and is dropped when the list is
 * empty.
 */
#include "platform/shell/SystemBrowser.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace pv {

SystemBrowser::SystemBrowser(EventLoop& loop) : loop_(loop) {}
SystemBrowser::~SystemBrowser() = default;

SystemBrowser& SystemBrowser::of(EventLoop& loop) { return loop.service<SystemBrowser>(); }

bool SystemBrowser::acceptable(const std::string& url) {
    if (url.empty() || url.size() > 8192) return false;
    // Refuses control characters, line breaks and DEL; bytes from 0x80 up pass, so UTF-8 gets
    // through.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F) return false;
    std::size_t colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "file";
}

bool SystemBrowser::open(const std::string& url) {
    if (!acceptable(url)) {
        Log::warn("SystemBrowser", "refused to open \"" + url + "\": not a web, mail or file address");
        return false;
    }
    std::vector<std::string> argv = {"xdg-open", url};
    bool ok = launcher_ ? launcher_(argv) : spawn(argv);
    if (!ok) Log::warn("SystemBrowser", "could not start xdg-open for " + url);
    return ok;
}

bool SystemBrowser::spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers borrow argv's strings, and the list must end in a null.
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, hence strerror(rc) and not errno.
    int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        Log::warn("SystemBrowser", std::string("xdg-open: ") + std::strerror(rc));
        return false;
    }
    children_.push_back(pid);
    if (!reaper_.connected()) reaper_ = loop_.addPoller([this] { reap(); });
    return true;
}

void SystemBrowser::reap() {
    std::erase_if(children_, [](pid_t pid) {
        int status = 0;
        // WNOHANG returns 0 while the child runs, which keeps it listed. Its pid (ended) or -1
        // (nothing to wait for) removes it.
        return waitpid(pid, &status, WNOHANG) != 0;
    });
    if (children_.empty()) reaper_.disconnect();
}

} // namespace pv
