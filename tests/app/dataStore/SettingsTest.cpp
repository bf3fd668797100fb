/*
 * Checks how the settings file is turned into the DrawGlobals values and written back. Each test
 * puts a text in place, constructs Settings, which reads it, and compares the globals; save() then
 * writes the file again. The globals are shared by the whole process, so they go back to their
 * defaults around each test, and between the rounds of a loop.
 */
#include "app/DrawGlobals.h"
#include "app/dataStore/Settings.h"
#include "app/model_support/Judges.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {
// The home folder is a member and so exists before the constructor body runs and until the
// destructor body has ended.
struct SettingsFixture : ::testing::Test {
    testing_support::TempHome home;
    testing_support::LogCapture capture;
    SettingsFixture() { DrawGlobals::resetDefaults(); }
    ~SettingsFixture() override { DrawGlobals::resetDefaults(); }
    void file(const std::string& text) { DrawGlobals::docsPath(Settings::SETTINGSDB).writeTextFile(text); }
    std::string text() { return DrawGlobals::docsPath(Settings::SETTINGSDB).readTextFile(); }
};
} // namespace

TEST_F(SettingsFixture, FirstRunThenSave) {
    // Constructing Settings on a first run creates no file; that is left to save().
    Settings s;
    EXPECT_FALSE(DrawGlobals::docsPath(Settings::SETTINGSDB).exists());
    s.save();
    EXPECT_EQ(text(), R"(<settings defaultLocal="yes" defaultAutosaveTiming="3" defaultTransitionTime="1000" defaultImageQuality="400" defaultPauseTime="0.5" defaultMaxDrawTime="30"/>)");
    model_judges::expectXmlOk(home.path() / "Documents" / Settings::SETTINGSDB);
}

TEST_F(SettingsFixture, ReadingAndBounds) {
    // Values out of range are brought back into it: autosave -2.5 reads as 0, image quality 800 as
    // 400, and a drawing time of 0 as 1.
    file(R"(<settings defaultLocal="no" defaultAutosaveTiming="-2.5" defaultImageQuality="800" defaultPauseTime="1.5" defaultMaxDrawTime="0" extra="kept" windowState="normal" windowX="1" windowY="2" windowWidth="3" windowHeight="4"/>)");
    Settings s;
    EXPECT_FALSE(DrawGlobals::defaultLocal);
    EXPECT_EQ(DrawGlobals::defaultAutosaveTiming, 0);
    EXPECT_EQ(DrawGlobals::defaultTransitionTime, 0); // missing in a whole file
    EXPECT_EQ(DrawGlobals::defaultImageQuality, 400);
    EXPECT_EQ(DrawGlobals::defaultPauseTime, 1.5);
    EXPECT_EQ(DrawGlobals::defaultMaxDrawTime, 1);
    ASSERT_TRUE(DrawGlobals::savedSize);
    EXPECT_EQ((*DrawGlobals::savedSize)[0], "normal");
    s.save();
    // Saving keeps attributes that Settings does not know.
    EXPECT_NE(text().find(R"(extra="kept")"), std::string::npos);
    EXPECT_NE(text().find(R"(windowState="normal")"), std::string::npos);
}

TEST_F(SettingsFixture, EmptyOrDamagedFilesNeverStopStartUp) {
    // The third text lacks its closing bracket, yet the attributes before the break still count: 7
    // and 2. The missing transition time keeps its default of 1000 here, while in a whole file it
    // reads as 0.
    struct { const char* text; int autosave; double pause; } cases[] = {
        {"", 3, 0.5}, {"   ", 3, 0.5}, {"<settings defaultAutosaveTiming=\"7\" defaultPauseTime=\"2\"", 7, 2},
        {"<other/>", 3, 0.5}, {"\x01\x02 not xml", 3, 0.5}};
    for (auto& c : cases) {
        // Without this, the 7 and 2 of the third round would still be set in the fourth.
        DrawGlobals::resetDefaults();
        file(c.text);
        Settings s;
        EXPECT_EQ(DrawGlobals::defaultAutosaveTiming, c.autosave) << c.text;
        EXPECT_EQ(DrawGlobals::defaultPauseTime, c.pause) << c.text;
        EXPECT_EQ(DrawGlobals::defaultTransitionTime, 1000) << c.text;
        EXPECT_EQ(DrawGlobals::defaultMaxDrawTime, 30) << c.text;
        s.save();
        model_judges::expectXmlOk(home.path() / "Documents" / Settings::SETTINGSDB);
    }
    EXPECT_TRUE(capture.contains("damaged settings file"));
}

TEST_F(SettingsFixture, ProjectAndArchiveLimitsAreReadWhenGiven) {
    struct {
        const char* text;
        std::size_t elements;
        std::uint64_t bytes;
    } cases[] = {
        {"<settings/>", DrawGlobals::kDefaultMaxProjectElements, DrawGlobals::kDefaultMaxArchiveWriteBytes},
        {R"(<settings maxProjectElements="50000" maxArchiveWriteBytes="8589934592"/>)", 50000, std::uint64_t(8) << 30},
        // Nonsense keeps the defaults: a limit of 0 or less would refuse everything.
        {R"(<settings maxProjectElements="0" maxArchiveWriteBytes="-1"/>)", DrawGlobals::kDefaultMaxProjectElements,
         DrawGlobals::kDefaultMaxArchiveWriteBytes},
        {R"(<settings maxProjectElements="many" maxArchiveWriteBytes="1e300"/>)", DrawGlobals::kDefaultMaxProjectElements,
         DrawGlobals::kDefaultMaxArchiveWriteBytes},
    };
    for (auto& c : cases) {
        DrawGlobals::resetDefaults();
        file(c.text);
        Settings s;
        EXPECT_EQ(DrawGlobals::maxProjectElements, c.elements) << c.text;
        EXPECT_EQ(DrawGlobals::maxArchiveWriteBytes, c.bytes) << c.text;
    }
    // Saving keeps a limit the user wrote.
    Settings().save();
    // The file of the last case is still in place: 1e300 was refused as a limit, but its text
    // survives the save.
    EXPECT_NE(text().find(R"(maxArchiveWriteBytes="1e300")"), std::string::npos);
}
