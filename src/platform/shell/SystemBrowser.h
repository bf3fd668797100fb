#pragma once
#include "platform/core/Connection.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pv {

class EventLoop;

// Opens addresses in the desktop's browser: xdg-open is started directly
// with the address as its one argument (never through a shell), and only
// http, https, mailto and file addresses go out. One per loop; tests
// install a launcher that records instead of starting anything.
class SystemBrowser {
public:
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;

    explicit SystemBrowser(EventLoop& loop);
    ~SystemBrowser();
    static SystemBrowser& of(EventLoop& loop);

    // False (with a log line) for a refused address or a failed start.
    bool open(const std::string& url);
    static bool acceptable(const std::string& url);
    void setLauncher(Launcher l) { launcher_ = std::move(l); }

private:
    bool spawn(const std::vector<std::string>& argv);
    void reap();

    EventLoop& loop_;
    Launcher launcher_;
    std::vector<pid_t> children_;
    Connection reaper_;
};

} // namespace pv
