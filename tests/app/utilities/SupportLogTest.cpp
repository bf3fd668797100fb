/*
 * Checks the support log file: how a line is written, when old content shows, how the size is kept
 * down and how platform log lines get in. Tests report through SupportLog and read the result back
 * with getLog, often after planting a file that stands for an earlier run. SupportLog keeps static
 * state for the run, so resetRun has to come before a planted file is to be treated as old
 * content.
 */
#include "app/DrawGlobals.h"
#include "app/dataStore/FilePro.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {
struct LogFixture : ::testing::Test {
    testing_support::TempHome home;
    testing_support::LogCapture capture; // keeps stderr quiet
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    // Resetting at both ends keeps one test's run state from reaching the next; the destructor
    // body runs while the temporary home still exists.
    LogFixture() { SupportLog::resetRun(); }
    ~LogFixture() override { SupportLog::resetRun(); }
    std::string date() { return SupportLog::dateText(DrawGlobals::getTimeMs()); }
};
} // namespace

TEST_F(LogFixture, LineForms) {
    // The date is cut off by its own length, so this compares only the rest. Number 0 gives no "**
    // n >>" prefix and an empty source gives no name.
    EXPECT_EQ(SupportLog::formatLine(LogSource(), "hi", 0, 0).substr(SupportLog::dateText(0).size()), ": (hi)");
    SupportLog::report("Started", 1);
    SupportLog::report(LogSource::ofClass("dataStore::DrawingData"), "readFile: x: gone", 4);
    SupportLog::report(LogSource::ofValue(true), "flag");
    SupportLog::report(LogSource::ofValue("abc"), "text");
    SupportLog::report(LogSource::ofValue(2.5), "n");
    std::string d = date();
    std::string expected = "** 1 >> " + d + ": (Started)\n" + "** 4 >> " + d +
                           ": dataStore::DrawingData (readFile: x: gone)\n" + d + ": Boolean=true (flag)\n" + d +
                           ": String=abc (text)\n" + d + ": Number=2.5 (n)\n";
    EXPECT_EQ(SupportLog::getLog(), expected);
    // Weekday, month, day, time, zone, year.
    EXPECT_EQ(SupportLog::dateText(0).find("Thu Jan 1 "), 0u) << SupportLog::dateText(0);
}

TEST_F(LogFixture, GetLogIsEmptyBeforeTheFirstReport) {
    DrawGlobals::cachePath("supportLog.txt").writeTextFile("old run\n");
    // The file already has content, yet getLog gives nothing until this run has reported; after
    // that the old lines come first, followed by the new one.
    EXPECT_EQ(SupportLog::getLog(), "");
    SupportLog::report("x");
    EXPECT_EQ(SupportLog::getLog().substr(0, 8), "old run\n");
}

TEST_F(LogFixture, TrimsTheOldestLinesPastTheLimit) {
    std::string big;
    for (int i = 1; i <= 5000; ++i) {
        std::string line = "line " + std::to_string(i);
        // 119 characters plus the newline make 120 bytes a line, so 5000 lines are 600000 bytes,
        // over the 512000 limit.
        line.resize(119, '.');
        big += line + "\n";
    }
    ASSERT_GT(big.size(), 512000u);
    FilePro f = DrawGlobals::cachePath("supportLog.txt");
    f.writeTextFile(big);
    SupportLog::report("new");
    std::string text = SupportLog::getLog();
    // The 250 oldest lines are gone, so the text starts at 251.
    EXPECT_EQ(text.rfind("line 251", 0), 0u);
    EXPECT_NE(text.find("line 5000"), std::string::npos);
    EXPECT_EQ(text.find("line 250."), std::string::npos);
    EXPECT_NE(text.find(": (new)\n"), std::string::npos);

    // Fewer lines than the trim takes (a few very long ones): all of them go.
    SupportLog::resetRun();
    std::string longLines;
    // Ten lines of 60001 bytes are 600010, over the limit but far fewer than the 250 lines a trim
    // takes.
    for (int i = 0; i < 10; ++i) longLines += std::string(60000, char('a' + i)) + "\n";
    f.writeTextFile(longLines);
    SupportLog::report("after long lines");
    text = SupportLog::getLog();
    EXPECT_EQ(text.find("aaaa"), std::string::npos);
    // The first newline is also the last character, so exactly one line remains.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line left";
    EXPECT_NE(text.find(": (after long lines)"), std::string::npos);

    // Exactly the limit stays whole.
    SupportLog::resetRun();
    // 511999 characters and a newline make exactly 512000 bytes, so trimming must begin above the
    // limit, not at it.
    std::string exact(512000 - 1, 'a');
    f.writeTextFile(exact + "\n");
    SupportLog::report("more");
    EXPECT_EQ(SupportLog::getLog().substr(0, 512000), exact + "\n");

    // The limit holds while the run appends, not only at its first report.
    SupportLog::resetRun();
    f.writeTextFile("");
    std::string filler(200, 'f');
    // 6000 reports of more than 200 bytes each come to over 1.2 million bytes, so the file must be
    // trimmed during the run. The check below leaves 1000 bytes of slack above the limit.
    for (int i = 0; i < 6000; ++i) SupportLog::report(filler + std::to_string(i));
    EXPECT_LE(f.size(), uint64_t(SupportLog::LOG_MAX_SIZE) + 1000);
    // The closing bracket ends the message, so this finds the very last report and shows that
    // trimming spared the newest line.
    EXPECT_NE(SupportLog::getLog().find(filler + "5999)"), std::string::npos);
}

// Control characters in the source or the message are written as visible escapes, so one report
// stays one line. Bytes of UTF-8 letters are left as they are.
TEST_F(LogFixture, ControlCharactersCannotForgeLines) {
    struct Case {
        const char* source;
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"", "name.png\n** 4 >> forged line", "(name.png\\n** 4 >> forged line)"},
        {"", "a\rb\tc\x1B[31m\x7F", "(a\\rb\\tc\\x1B[31m\\x7F)"},
        {"zip\nforged", "ok", "zip\\nforged (ok)"},
        {"", "caf\xC3\xA9 stays", "(caf\xC3\xA9 stays)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        SupportLog::resetRun();
        // The file starts empty in each round, so the newline check sees only the line just
        // reported.
        DrawGlobals::cachePath("supportLog.txt").writeTextFile("");
        LogSource source = *c.source ? LogSource::ofClass(c.source) : LogSource();
        SupportLog::report(source, c.text, 3);
        std::string text = SupportLog::getLog();
        EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
        EXPECT_NE(text.find(c.written), std::string::npos) << text;
    }
}

TEST_F(LogFixture, PlatformLinesJoinTheSupportLog) {
    // Takes the current sink out and keeps it; it goes back in only after routing is switched off,
    // so the two do not overwrite each other.
    auto previous = pv::Log::setSink(nullptr);
    SupportLog::routePlatformLog();
    pv::Log::write(3, "zip", "bad entry skipped");
    SupportLog::report("own line");
    SupportLog::routePlatformLog(false);
    pv::Log::setSink(previous);
    std::string d = date();
    // The platform level becomes the number in the prefix and the tag becomes the source name;
    // both kinds of line share one file in the order they were written.
    EXPECT_EQ(SupportLog::getLog(), "** 3 >> " + d + ": zip (bad entry skipped)\n" + d + ": (own line)\n");
}
