/*
 * Checks OAuth 1.0 HMAC-SHA1 signing from the finished Authorization header inward to the base
 * string, the base URI and the percent coding. The signer takes its time and nonce from
 * replaceable callables, so a test sets both before it signs and the signature becomes a fixed
 * string. Expected values are written out as literals, so a change in parameter order, encoding or
 * URL normalising shows up as a mismatch.
 */
#include "platform/net/OAuth1.h"

#include <gtest/gtest.h>

using pv::HttpHeaders;
using pv::OAuth1;

TEST(OAuth1Test, SignsTheProtectedResourceExample) {
    OAuth1 signer("dpf43f3p2l4k3l03", "kd24iq12o263ja94");
    signer.timestamp = [] { return int64_t(137131202); };
    signer.nonce = [] { return std::string("chapoH"); };
    std::string header = signer.authorization("GET", "http://photos.example.net/photos?file=vacation.jpg&size=original",
                                              "", "nnpp935s01sl7vtp", "pfkkdhi9sl3r4s00", "Photos");
    EXPECT_EQ(header, "OAuth realm=\"Photos\",oauth_consumer_key=\"dpf43f3p2l4k3l03\",oauth_token=\"nnpp935s01sl7vtp\","
                      "oauth_signature_method=\"HMAC-SHA1\",oauth_timestamp=\"137131202\",oauth_nonce=\"chapoH\","
                      "oauth_signature=\"MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D\"");
    // Parsing decodes the values again, so the signature's %2F and %3D come back as "/" and "=".
    auto fields = OAuth1::headerParameters(header);
    ASSERT_EQ(fields.back().first, "oauth_signature");
    EXPECT_EQ(fields.back().second, "MdpQcU8iPSUjWoN/UDMsK2sui9I=");
}

TEST(OAuth1Test, BaseStringOfTheParameterExample) {
    // Query, form body and header parameters all enter, decoded and then
    // encoded again; a name without "=" is an empty value; realm is left out.
    HttpHeaders params = OAuth1::requestParameters("http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b", "c2&a3=2+q");
    // The parsed signature is pushed along with the rest, yet the expected string lacks it, so
    // baseString has to drop it. The order of pushing does not matter, since the result is sorted
    // by name and then by value.
    for (auto& p : OAuth1::headerParameters("OAuth realm=\"Example\", oauth_consumer_key=\"9djdj82h48djs9d2\", "
                                            "oauth_token=\"kkg2d1bg8f75shh5\", oauth_signature_method=\"HMAC-SHA1\", "
                                            "oauth_timestamp=\"137131201\", oauth_nonce=\"7d8f3e4a\", "
                                            "oauth_signature=\"bYT5CMsGcbgUdFHObYMEfcx6bsw%3D\""))
        params.push_back(p);
    // In b5, %253D decodes to %3D, is encoded back to %253D, and becomes %25253D when the whole
    // parameter string is encoded once more.
    EXPECT_EQ(OAuth1::baseString("POST", "http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b", params),
              "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D"
              "%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-"
              "SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
}

TEST(OAuth1Test, BaseURIs) {
    struct Case {
        const char* url;
        const char* base;
    };
    // A port is dropped only when it is the default of its own scheme, so 8080 stays. Scheme and
    // host become lower case while the path keeps its case and escapes, and an empty path becomes
    // "/".
    const Case cases[] = {
        {"HTTP://EXAMPLE.COM:80/r%20v/X?id=123", "http://example.com/r%20v/X"},
        {"https://www.example.net:8080/?q=1", "https://www.example.net:8080/"},
        {"https://Api.Example.com:443/1/files#frag", "https://api.example.com/1/files"},
        {"http://127.0.0.1:41000/1/search/dropbox/", "http://127.0.0.1:41000/1/search/dropbox/"},
        {"http://user:pw@host.example", "http://host.example/"},
    };
    for (auto& c : cases) EXPECT_EQ(OAuth1::baseURI(c.url), c.base) << c.url;
}

TEST(OAuth1Test, EncodingKeepsOnlyUnreservedCharacters) {
    // The last letter is two UTF-8 bytes, and each is escaped by itself.
    EXPECT_EQ(OAuth1::encode("a-b_c.d~e f+g/h=i&j%k\xC3\xA9"), "a-b_c.d~e%20f%2Bg%2Fh%3Di%26j%25k%C3%A9");
    // The flag turns "+" into a space. An escape cut short at the end is kept as it stands, as is
    // one without hex digits.
    EXPECT_EQ(OAuth1::decode("a+b%20c%2", true), "a b c%2");
    EXPECT_EQ(OAuth1::decode("a+b%zz", false), "a+b%zz");
}

TEST(OAuth1Test, SignedFormPostCoversTheBodyAndCarriesCredentials) {
    OAuth1 signer("key", "secret");
    signer.timestamp = [] { return int64_t(1); };
    signer.nonce = [] { return std::string("n"); };
    pv::HttpRequest a("http://h.example/x"), b("http://h.example/x");
    // Time, nonce and tokens are equal for both requests, so only the form value can make the
    // headers differ.
    a.setForm({{"overwrite", "true"}});
    b.setForm({{"overwrite", "false"}});
    signer.sign(a, "t", "ts");
    signer.sign(b, "t", "ts");
    ASSERT_EQ(a.headers.size(), 1u);
    EXPECT_NE(a.headers[0].second, b.headers[0].second);
    EXPECT_TRUE(a.carriesCredentials);
    EXPECT_TRUE(OAuth1::headerParameters("Basic abc").empty());
}
