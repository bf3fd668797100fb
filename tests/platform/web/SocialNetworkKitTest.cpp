/*
 * Plays a browser sign-in against a fake web view: login asks the view for the dialog page,
 * finishLoad stands for a page arriving, and the kit calls its answer once a page settles the
 * matter. A recorder keeps what was answered and how often, so silence, success and failure can be
 * told apart. The two decisions underneath, reading a token from the success page and allowing a
 * host, are also checked directly with tables of addresses.
 */
#include "platform/web/FakeWebView.h"
#include "platform/web/SocialNetworkKit.h"

#include <gtest/gtest.h>

using namespace pv;

namespace {

// The call count separates "not answered yet" from "answered without a session", as result is
// empty in both.
struct Answer {
    int calls = 0;
    std::optional<SocialNetworkKit::Session> result;
    std::string failure;
};

// The returned callback writes through a reference, so the Answer must outlive any sign-in that
// may still call it.
SocialNetworkKit::LoginAnswer recorder(Answer& a) {
    return [&a](const std::optional<SocialNetworkKit::Session>& r, const std::string& f) {
        ++a.calls;
        a.result = r;
        a.failure = f;
    };
}

} // namespace

TEST(SocialNetworkKitTest, ImplicitGrantInTheView) {
    SocialNetworkKit kit;
    // Both addresses have to be set before login, which builds them into the request.
    kit.dialogURL = "http://127.0.0.1:9/dialog/oauth";
    kit.successURL = "http://127.0.0.1:9/connect/login_success.html";
    kit.init("164739258014763");
    FakeWebView view;
    Answer a;
    kit.login(recorder(a), {"publish_stream"}, view);
    ASSERT_EQ(view.requested.size(), 1u);
    // The redirect address is percent-encoded as a query value; left plain, its own punctuation
    // could be taken for part of the outer address.
    EXPECT_EQ(view.requested[0], "http://127.0.0.1:9/dialog/oauth?client_id=164739258014763&redirect_uri=http%3A%2F%2F"
                                 "127.0.0.1%3A9%2Fconnect%2Flogin_success.html&scope=publish_stream&response_type=token");
    EXPECT_TRUE(view.focused);
    // Pages on the way answer nothing; the success page's fragment does.
    view.finishLoad("http://127.0.0.1:9/login.php?next=x");
    EXPECT_EQ(a.calls, 0);
    // The token ends at the ampersand and is then decoded, so %2B becomes a plus sign and not a
    // space.
    view.finishLoad("http://127.0.0.1:9/connect/login_success.html#access_token=AAA%2Bb&expires_in=3600");
    EXPECT_EQ(a.calls, 1);
    ASSERT_TRUE(a.result);
    EXPECT_EQ(a.result->accessToken, "AAA+b");
    EXPECT_EQ(kit.accessToken(), "AAA+b");
    // Answered once: later loads say nothing more.
    view.finishLoad("http://127.0.0.1:9/connect/login_success.html#access_token=other");
    EXPECT_EQ(a.calls, 1);

    bool out = false;
    // Passing the view makes logout clear what the view keeps for the given address, besides
    // dropping the kit's own token. The callback has run by the time the call returns.
    kit.logout([&] { out = true; }, "http://127.0.0.1:9/", &view);
    EXPECT_TRUE(out);
    EXPECT_EQ(kit.accessToken(), "");
    EXPECT_EQ(view.forgotten, std::vector<std::string>{"http://127.0.0.1:9/"});
}

TEST(SocialNetworkKitTest, ErrorsGiveNoResult) {
    const std::string success = "https://net.example/connect/login_success.html";
    struct Case {
        const char* location;
        std::optional<std::string> token;
    };
    // The token counts only in the fragment of the exact success page. An empty token is no token,
    // and a zero expiry does not spoil a good one. The sixth address starts with the whole success
    // address but runs on, so a plain prefix comparison would accept it; the seventh differs only
    // in its host.
    const Case cases[] = {
        {"https://net.example/connect/login_success.html#access_token=T1&expires_in=0", "T1"},
        {"https://net.example/connect/login_success.html?error=access_denied&error_reason=user_denied", std::nullopt},
        {"https://net.example/connect/login_success.html#error=server_error", std::nullopt},
        {"https://net.example/connect/login_success.html", std::nullopt},
        {"https://net.example/connect/login_success.html#access_token=", std::nullopt},
        {"https://net.example/connect/login_success.html.evil/#access_token=T1", std::nullopt},
        {"https://evil.example/connect/login_success.html#access_token=T1", std::nullopt},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_EQ(SocialNetworkKit::readSuccessPage(c.location, success, error), c.token) << c.location;
    }

    SocialNetworkKit kit;
    kit.successURL = success;
    FakeWebView view;
    Answer a;
    kit.login(recorder(a), {"publish_stream"}, view);
    // The error here arrives in the query rather than the fragment, and its code is passed on as
    // the failure text.
    view.finishLoad(success + "?error=access_denied");
    EXPECT_EQ(a.calls, 1);
    EXPECT_FALSE(a.result);
    EXPECT_EQ(a.failure, "access_denied");
    // A refused host ends the sign-in too.
    Answer b;
    view.setAllowedHosts({"net.example"});
    // The same kit and view serve a second sign-in, so the finished first one must not block it.
    kit.login(recorder(b), {"publish_stream"}, view);
    view.finishLoad("https://phish.example/login");
    EXPECT_EQ(b.calls, 1);
    EXPECT_FALSE(b.result);
}

TEST(SocialNetworkKitTest, AllowedHosts) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const std::vector<std::string> hosts{"127.0.0.1", "www.example.com"};
    // The host is compared whole and without regard to case, after the port and any user part are
    // removed. In the sixth address the listed name stands before the @, which makes it a user
    // name; the real host follows. A listed name inside the query does not count either, and the
    // last two addresses have no listed host at all.
    const Case cases[] = {
        {"http://127.0.0.1:8080/x", true},
        {"https://WWW.example.com/", true},
        {"http://user@127.0.0.1/", true},
        {"http://127.0.0.1.evil.com/", false},
        {"http://evil.com/?h=127.0.0.1", false},
        {"http://www.example.com@evil.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
    };
    for (auto& c : cases) EXPECT_EQ(WebView::allowed(c.url, hosts), c.allowed) << c.url;
}
