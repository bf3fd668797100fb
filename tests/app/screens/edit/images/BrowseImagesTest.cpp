/*
 * Table-driven checks of two static string helpers of BrowseImages, webAddress and escape, which
 * need no picker or event loop.
 */
#include "app/screens/edit/images/BrowseImages.h"

#include <gtest/gtest.h>

TEST(BrowseImagesTest, TypedAddressesGetAWebSchemeUnlessTheyBeginWithOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"example.org/a.svg", "http://example.org/a.svg"},
        {"  HTTP://example.org/a.png ", "HTTP://example.org/a.png"},
        {"https://example.org/a.png", "https://example.org/a.png"},
        {"file:///etc/passwd#http://", "http://file:///etc/passwd#http://"},
        {"ftp://x/http://y", "http://ftp://x/http://y"},
    };
    for (const auto& [typed, want] : cases) EXPECT_EQ(BrowseImages::webAddress(typed), want) << typed;
}

TEST(BrowseImagesTest, EscapesAreUtf8PercentEncoding) {
    // Escaping works byte by byte, so the two bytes C3 A9 become %C3%A9, while slash, @, * and +
    // pass unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"Arrows/left-arrow_2.svg", "Arrows/left-arrow_2.svg"},
        {"a b&c=d?.png", "a%20b%26c%3Dd%3F.png"},
        {"caf\xC3\xA9.svg", "caf%C3%A9.svg"},
        {"\xE2\x82\xAC", "%E2%82%AC"},
        {"@*+%", "@*+%25"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(BrowseImages::escape(text), want) << text;
}
