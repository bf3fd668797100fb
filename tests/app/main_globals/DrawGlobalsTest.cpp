/*
 * Checks the static helpers of DrawGlobals by exact results: paths and addresses, texts and
 * numbers, durations, screen scale, identity strings and the greyscale filter. Most checks are
 * single calls that do not depend on each other, and tables cover the duration and scale rules.
 * Storage paths and screen measures are static state, so the path test works in a temporary home
 * and the scale test resets the screen before each set-up and once more at its end.
 */
#include "app/DrawGlobals.h"
#include "app/dataStore/FilePro.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(DrawGlobalsPaths, FilePartAndUrls) {
    testing_support::TempHome home;
    // docsPath keeps only the last part of a path, so both calls name the same file.
    EXPECT_EQ(DrawGlobals::docsPath("a/b/c.xml").file(), DrawGlobals::docsPath("c.xml").file());
    // Unlike docsPath, this one keeps subfolders, but the result stays inside the cache folder:
    // leading ".." steps are dropped, and an absolute path is cut down to its file name.
    EXPECT_EQ(DrawGlobals::cachePathRaw("lib/x.svg").file(), home.path() / "Library/Caches/lib/x.svg");
    EXPECT_EQ(DrawGlobals::cachePathRaw("../../x.svg").file(), home.path() / "Library/Caches/x.svg");
    EXPECT_EQ(DrawGlobals::cachePathRaw("/etc/x").file(), home.path() / "Library/Caches/x");
    // A slash in first place is left alone here, while fileNameFromURL below cuts after it and
    // returns "x".
    EXPECT_EQ(DrawGlobals::stripJustFilePart("/x"), "/x");
    EXPECT_EQ(DrawGlobals::stripJustFilePart("a/b.mp3", ".mp3"), "b");
    EXPECT_EQ(DrawGlobals::fileNameFromURL("/x"), "x");
    EXPECT_EQ(DrawGlobals::fileNameFromURL(""), "");
    // Must come before the checkURL checks, which compare against the documents path it sets.
    DrawGlobals::setStoragePaths();
    // A name with folders only has its backslashes turned. A bare file name gets the documents
    // path or the given base in front, and an empty one stays empty.
    EXPECT_EQ(DrawGlobals::checkURL("dir\\sub\\f.mp3", true), "dir/sub/f.mp3");
    EXPECT_EQ(DrawGlobals::checkURL("f.mp3", true), DrawGlobals::iPadPathDocs + "f.mp3");
    EXPECT_EQ(DrawGlobals::checkURL("f.mp3", false, "http://h/"), "http://h/f.mp3");
    EXPECT_EQ(DrawGlobals::checkURL("", true), "");
    // Both helpers split at the last dot; without a dot the name comes back whole.
    EXPECT_EQ(DrawGlobals::extensionFromFilename("a.b.c"), "c");
    EXPECT_EQ(DrawGlobals::removeFileExtension("a.b.c"), "a.b");
    EXPECT_EQ(DrawGlobals::removeFileExtension("abc"), "abc");
}

TEST(DrawGlobalsText, FlagsNumbersAndTexts) {
    EXPECT_EQ(DrawGlobals::boolToStr(true), "yes");
    // The match is exact, capitals included, so of these texts only "yes" counts as true.
    EXPECT_FALSE(DrawGlobals::strToBool("Yes"));
    EXPECT_FALSE(DrawGlobals::strToBool("true"));
    EXPECT_TRUE(DrawGlobals::strToBool("yes"));
    // The digits are joined in order and the rest is dropped: 2, 0 and 2 give 202. An empty text
    // gives 0.
    EXPECT_EQ(DrawGlobals::getJustNumbers("ver 2.0.2"), 202u);
    EXPECT_EQ(DrawGlobals::getJustNumbers("2.1.0.1"), 2101u);
    EXPECT_EQ(DrawGlobals::getJustNumbers(""), 0u);
    EXPECT_EQ(DrawGlobals::titleCase("abc"), "Abc");
    EXPECT_EQ(DrawGlobals::removeChars("a-b_c-", {"-", "_"}, "."), "a.b.c.");
    // The third argument replaces a value that is no number; the second is the number of decimals
    // kept.
    EXPECT_EQ(DrawGlobals::noNaN(std::nan(""), 2, 7), 7);
    EXPECT_DOUBLE_EQ(DrawGlobals::noNaN(12.3456789, 5), 12.34568);
    EXPECT_EQ(DrawGlobals::leadingZero(5), "05");
    EXPECT_EQ(DrawGlobals::leadingZero(123, 2), "123");
}

TEST(DrawGlobalsTime, Durations) {
    // Minutes are not turned into hours: 3723 s is 62 x 60 + 3, so "62:03". A decimal shows only
    // when there is a part of a second.
    struct { double ms; const char* text; } times[] = {{5000, "00:05"}, {65500, "01:05.5"}, {3723000, "62:03"}};
    for (auto& t : times) EXPECT_EQ(DrawGlobals::formatMSAsTime(t.ms), t.text) << t.ms;

    EXPECT_EQ(DrawGlobals::formatMSAsDescTime(1500, true), "1.5 seconds");
    EXPECT_EQ(DrawGlobals::formatMSAsDescTime(90000, true), "1 min, 30 seconds");
    EXPECT_EQ(DrawGlobals::formatMSAsDescTime(120000), "2 min");
    EXPECT_EQ(DrawGlobals::formatMSAsDescTime(75300, true, true, true), "1m, 15.3s");
    EXPECT_EQ(DrawGlobals::formatMSAsDescTime(0, true), "0 seconds");
    // Without decimals the seconds round.
    EXPECT_EQ(DrawGlobals::formatMSAsDescTime(95600, true, false), "1 min, 36 seconds");
    EXPECT_EQ(DrawGlobals::formatMSAsDescTime(95400, true, false), "1 min, 35 seconds");

    // The limits belong to the lower text: 60 s is still "under a minute" and 75 s already "only a
    // minute". Half minutes are dropped for longer times: 400 s (6:40) keeps its half, 1300 s
    // (21:40) does not.
    struct { double s; const char* text; } rough[] = {
        {0, "no time"}, {60, "under a minute"}, {8, "around 8 seconds"}, {30, "half a minute"},
        {5, "a few seconds"}, {75, "only a minute"}, {100, "over one and a half minutes"},
        {150, "over two minutes"}, {400, "6 and a half minutes"}, {1300, "21 minutes"}};
    for (auto& r : rough) EXPECT_EQ(DrawGlobals::formatMSAsRoughTime(r.s * 1000), r.text) << r.s;

    // Rounds up to the next half second and then keeps the result between 3000 and 30000: 3200
    // gives 3500, 3500 stays, 1200 is raised to 3000. Zero is passed through and not raised.
    struct { double in, out; } sensible[] = {{1200, 3000}, {3200, 3500}, {3500, 3500}, {3700, 4000},
                                             {45000, 30000}, {0, 0}};
    for (auto& s : sensible) EXPECT_EQ(DrawGlobals::sensibleTargetTime(s.in, 3000, 30000), s.out) << s.in;
}

// Huge times, times that are no number and roundings that reach a whole
// minute: every text comes back at once and reads as a time.
TEST(DrawGlobalsTime, DurationsAtTheEdges) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rounding comes before the split into minutes, so 119.6 s becomes 120 s and reads "2 min",
    // never "1 min, 60 seconds"; with one decimal 59.6 stays as it is. Huge times stop at a
    // ceiling: the text for 1e300 amounts to 1e17 seconds. A minus sign stands once, at the front,
    // and is dropped when the time rounds to zero.
    struct { double ms; bool longText, oneDecimal, shortText; const char* text; } desc[] = {
        {119600, true, false, false, "2 min"},
        {119600, true, true, false, "1 min, 59.6 seconds"},
        {179960, false, false, true, "3m"},
        {120400, true, false, false, "2 min"},
        {61500, true, true, true, "1m, 1.5s"},
        {59960, true, true, false, "1 min"},
        {1e18, false, true, true, "16666666666666m, 40s"},
        {1e300, false, true, true, "1666666666666666m, 40s"},
        {nan, true, true, false, "0 seconds"},
        {inf, false, true, true, "0s"},
        {-inf, false, true, false, "0 sec"},
        {-5, false, true, true, "0s"},
        {-1500, false, true, true, "-1.5s"},
        {-61500, false, true, true, "-1m, 1.5s"},
    };
    for (auto& d : desc)
        EXPECT_EQ(DrawGlobals::formatMSAsDescTime(d.ms, d.longText, d.oneDecimal, d.shortText), d.text) << d.ms;

    // 120 s still falls under the lower text and 121 s under the next. A negative time reads like
    // its positive twin, and values that are no finite number read as no time.
    struct { double ms; const char* text; } rough[] = {
        {120000, "over one and a half minutes"}, {121000, "over two minutes"}, {61000, "only a minute"},
        {1e18, "16666666666666 minutes"}, {nan, "no time"}, {inf, "no time"}, {-5000, "a few seconds"}};
    for (auto& r : rough) EXPECT_EQ(DrawGlobals::formatMSAsRoughTime(r.ms), r.text) << r.ms;

    EXPECT_EQ(DrawGlobals::formatMSAsTime(nan), "00:00");
    EXPECT_EQ(DrawGlobals::formatMSAsTime(-1500), "-00:01.5");
}

TEST(DrawGlobalsScreen, ScaleTable) {
    struct Case { double inches; double dpi; double up; double down; bool phone; };
    // At 4.7 inches the factor grows with density: 1.25 at 300 dpi, 1/0.6 at 350 and 2.5 at 400.
    // The 7 inch screen shows that high density alone does not make a phone.
    Case cases[] = {{10, 132, 1, 1, false},       {7, 320, 1.25, 0.8, false},   {4.7, 400, 2.5, 0.4, true},
                    {4.7, 350, 1 / 0.6, 0.6, true}, {4.7, 300, 1.25, 0.8, true}};
    for (auto& c : cases) {
        DrawGlobals::resetScreenState();
        // A 16:9 screen of that diagonal at that density.
        double w = c.inches * 16 / std::sqrt(16.0 * 16 + 9 * 9), h = c.inches * 9 / std::sqrt(16.0 * 16 + 9 * 9);
        DrawGlobals::deviceDpi = c.dpi;
        // Whole pixels, as a device would report them: 4.7 inches at 400 dpi gives 1639 x 922. The
        // diagonal worked back from these is slightly off, so no case sits right on a limit.
        DrawGlobals::deviceResolutionX = int(std::lround(w * c.dpi));
        DrawGlobals::deviceResolutionY = int(std::lround(h * c.dpi));
        EXPECT_NEAR(DrawGlobals::getScaleUp(), c.up, 1e-9) << c.inches << " " << c.dpi;
        EXPECT_NEAR(DrawGlobals::getScaleDown(), c.down, 1e-9);
        // Compared exactly, so scaling up and back down leaves a size unchanged.
        EXPECT_EQ(DrawGlobals::getScaleUp() * DrawGlobals::getScaleDown(), 1.0);
        EXPECT_EQ(DrawGlobals::getAndroidPhone(), c.phone);
    }
    // 1920 x 1080 at 445 dpi: a phone, factor 2.5, logical 768 x 432.
    DrawGlobals::resetScreenState();
    DrawGlobals::deviceResolutionX = DrawGlobals::displayWidth = 1920;
    DrawGlobals::deviceResolutionY = DrawGlobals::displayHeight = 1080;
    DrawGlobals::deviceDpi = 445;
    DrawGlobals::resizedScreen();
    EXPECT_EQ(DrawGlobals::screenWidth, 768);
    EXPECT_EQ(DrawGlobals::screenHeight, 432);
    EXPECT_TRUE(DrawGlobals::landscapeLocked);
    // A display that reports 0 x 0.
    DrawGlobals::resetScreenState();
    DrawGlobals::displayWidth = DrawGlobals::displayHeight = 0;
    // A display without a size falls back to 1024 x 768, so later divisions and layouts never
    // start from zero.
    EXPECT_EQ(DrawGlobals::actualScreenWidth(), 1024);
    EXPECT_EQ(DrawGlobals::actualScreenHeight(), 768);
    // Leaves the static screen state as the next test expects it, with no density from this one.
    DrawGlobals::resetScreenState();
    DrawGlobals::deviceDpi = 0;
}

TEST(DrawGlobalsIdentity, TextsAndGreyscale) {
    EXPECT_EQ(DrawGlobals::loginVersionInfo(), "PN:2.0.3:Android");
    DrawGlobals::deviceResolutionX = 800;
    DrawGlobals::deviceResolutionY = 600;
    std::string env = DrawGlobals::getEnv();
    EXPECT_NE(env.find(" on "), std::string::npos);
    EXPECT_NE(env.find(". Screen 800 x 600."), std::string::npos);
    // Opaque pure red, green and blue become one mid grey; alpha is kept.
    uint32_t pixels[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF404040};
    DrawGlobals::BlackAndWhite().apply(pixels, 4, 1, 4);
    for (uint32_t p : pixels) {
        EXPECT_EQ(p >> 24, 0xFFu) << std::hex << p;
        EXPECT_EQ((p >> 16) & 0xFF, (p >> 8) & 0xFF) << std::hex << p;
        EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF) << std::hex << p;
    }
    EXPECT_EQ(pixels[0], pixels[1]);
    EXPECT_EQ(pixels[1], pixels[2]);
    // Each channel counts half, so a full one gives 0.5 x 255 = 127.5; the tolerance accepts 127
    // as well as 128.
    EXPECT_NEAR(double(pixels[0] & 0xFF), 127.5, 0.5);
    // The three halves add up to 1.5, so a grey does not keep its value but comes out lighter:
    // 0x40 (64) becomes 96.
    EXPECT_EQ(pixels[3] & 0xFF, 0x60u); // 0.5 x (3 x 0x40)
}
