/*
 * Tests the WebKit view with a real engine and real mouse clicks in two steps that share one
 * binary. The first test starts the binary again under a virtual display with an environment
 * variable set, and judges it by exit status and output. That variable makes the second test run
 * and the first skip, which also stops the child from starting further children. The child loads a
 * page from a local fake server, presses its button and waits for the following page.
 */
#include "platform/net/FakeDropbox.h"
#include "support/TempHome.h"

#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/web/WebKitView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace pv;

namespace {

bool haveTool(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// readlink does not end its result with a zero byte, so the string is built from the returned
// length. A failed call gives an empty string.
std::string self() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, std::size_t(n)) : "";
}

} // namespace

// Runs the real engine under a virtual display: this test starts its own
// binary again under xvfb-run for the case below.
TEST(WebKitViewTest, UnderAVirtualDisplay) {
    if (std::getenv("PENVELLA_WEBVIEW_CHILD")) GTEST_SKIP() << "the child runs the case itself";
    if (!haveTool("xvfb-run") || !haveTool("xdotool")) GTEST_SKIP() << "xvfb-run or xdotool missing";
    // The shell's process id picks the first display number to try, from 100 to 899, which keeps
    // parallel runs apart: process 12345 starts at 345 + 100 = 445. With -a, xvfb-run moves on if
    // that number is taken.
    std::string command = "PENVELLA_WEBVIEW_CHILD=1 GDK_BACKEND=x11 WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -n $((100 + $$ % 800)) -s '-screen 0 1024x768x24' " + self() +
                          " --gtest_filter=WebKitViewChild.* 2>&1";
    std::string out;
    // The output is read to its end before pclose waits; a child blocked on a full pipe would
    // never exit.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        EXPECT_EQ(pclose(p), 0) << out;
    }
    // Exit status 0 is not enough, since a run whose only test was skipped also succeeds. It would
    // report 0 tests passed here.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(WebKitViewChild, LoadsTheAuthorisationPageAndPressesAllow) {
    if (!std::getenv("PENVELLA_WEBVIEW_CHILD")) GTEST_SKIP() << "runs under xvfb-run from UnderAVirtualDisplay";
    testing_support::TempHome home;
    ManualClock clock;
    EventLoop loop{clock};
    testing_support::FakeDropbox fake;
    auto token = fake.issueApprovedRequest().first;
    auto view = WebKitView::make(loop);
    ASSERT_TRUE(view);
    view->setAllowedHosts({"127.0.0.1"});
    view->setViewPort(Rectangle(100, 75, 600, 400));
    std::vector<std::string> loads, errors;
    auto c1 = view->on<WebViewEvent>(WebViewEvent::LOCATION_CHANGE, [&](WebViewEvent& e) { loads.push_back(e.location); });
    auto c2 = view->on<WebViewEvent>(WebViewEvent::ERROR, [&](WebViewEvent& e) { errors.push_back(e.location); });

    // Another host is barred before anything loads.
    view->loadURL("http://localhost:" + std::to_string(fake.server.port()) + "/1/oauth/authorize");
    EXPECT_EQ(errors.size(), 1u);

    std::string page = fake.url("/1/oauth/authorize?oauth_token=" + token);
    view->loadURL(page);
    view->assignFocus();
    ASSERT_TRUE(loop.runUntil([&] { return !loads.empty(); }, 30000));
    EXPECT_EQ(loads[0], page);
    EXPECT_EQ(view->location(), page);

    // The Allow button fills the page: a real click in the middle of the view.
    std::string click = "xdotool mousemove 400 275 click 1";
    bool submitted = false;
    // A click that brings no second page within 1500 ms is repeated, up to 20 times.
    for (int attempt = 0; attempt < 20 && !submitted; ++attempt) {
        ASSERT_EQ(std::system(click.c_str()), 0);
        submitted = loop.runUntil([&] { return loads.size() >= 2; }, 1500);
    }
    ASSERT_TRUE(submitted);
    EXPECT_EQ(loads.back(), fake.url("/1/oauth/authorize_submit"));
    if (const char* dir = std::getenv("PENVELLA_SCREENSHOTS")) {
        EXPECT_EQ(std::system(("import -window root " + std::string(dir) + "/webview.png").c_str()), 0);
    }
    view->dispose();
    // The condition never holds, so the loop keeps running for the whole 50 ms and late events
    // from the disposed view would show up as extra errors.
    loop.runUntil([] { return false; }, 50);
    EXPECT_TRUE(errors.size() == 1u);
}
