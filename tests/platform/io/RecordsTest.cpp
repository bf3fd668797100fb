/*
 * Checks the two ways of keeping small data: named records of typed fields, stored as one XML file
 * each, and stores for secrets. Record changes stay in memory until flush() writes them, so the
 * tests reopen a record by name to see what really reached the disk. The secret stores report
 * failure through their results and must not leave the secret anywhere else.
 */
#include "platform/io/KeyringSecureStore.h"
#include "platform/io/MemorySecureStore.h"
#include "platform/io/SharedRecord.h"
#include "platform/io/StorageFolder.h"
#include "platform/io/Files.h"

#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// Covers the whole life of a record: set, flush, reopen, remove a field, erase.
TEST(SharedRecord, FieldsSurviveFlushAndReopen)
{
    testing_support::TempHome home;
    {
        pv::SharedRecord r = pv::SharedRecord::open("penvellaDesktop");
        EXPECT_TRUE(r.fieldNames().empty());
        r.setNumber("UID", 1234567);
        // The half must come back exactly, so numbers may be neither rounded to integers nor
        // written with too few digits.
        r.setNumber("lastOnlineLogin", 1766725200123.5);
        // Quotes, '&', '<' and a line break all have to be escaped to survive XML.
        r.setString("loginName", "o'brien & <co> \"x\"\nline2 caf\xC3\xA9");
        r.setBool("rememberPassword", true);
        r.setString("empty", "");
        // Not flushed yet: a second reader sees nothing.
        EXPECT_FALSE(pv::SharedRecord::open("penvellaDesktop").has("UID"));
        ASSERT_TRUE(r.flush());
    }
    pv::SharedRecord r = pv::SharedRecord::open("penvellaDesktop");
    EXPECT_EQ(r.getNumber("UID"), 1234567);
    EXPECT_EQ(r.getNumber("lastOnlineLogin"), 1766725200123.5);
    EXPECT_EQ(r.getString("loginName"), "o'brien & <co> \"x\"\nline2 caf\xC3\xA9");
    EXPECT_TRUE(r.getBool("rememberPassword"));
    EXPECT_TRUE(r.has("empty"));
    EXPECT_EQ(r.getString("empty", "fallback"), "");
    // Missing fields and fields of another type read as the fallback.
    EXPECT_EQ(r.getNumber("missing"), 0);
    EXPECT_EQ(r.getString("UID"), "");
    EXPECT_FALSE(r.getBool("loginName"));

    // Removing a field also reaches the file only with the next flush.
    r.remove("UID");
    r.flush();
    EXPECT_FALSE(pv::SharedRecord::open("penvellaDesktop").has("UID"));
    // One file per record, and nothing else left behind.
    auto files = pv::Files::list(pv::StorageFolder::records());
    // Must stop the test on failure, because files[0] is used below.
    ASSERT_EQ(files.size(), 1u);
    // xmllint exits with 0 only if the file parses as XML. The tool is optional, so its absence is
    // reported rather than failed.
    if (testing_support::haveTool("xmllint")) {
        std::string cmd = "xmllint --noout '" + files[0].string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    } else {
        std::cout << "xmllint missing: record file not judged\n";
    }
    pv::SharedRecord::erase("penvellaDesktop");
    EXPECT_TRUE(pv::SharedRecord::open("penvellaDesktop").fieldNames().empty());
}

// The file has to stay in the records folder in spite of the "../" parts. The full name still
// counts: "../../escape" and "escape" are different records, so cutting the name to its last part
// would not do.
TEST(SharedRecord, NamesCannotReachOtherFiles)
{
    testing_support::TempHome home;
    pv::SharedRecord r = pv::SharedRecord::open("../../escape");
    r.setBool("x", true);
    ASSERT_TRUE(r.flush());
    auto files = pv::Files::list(pv::StorageFolder::records());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(pv::SharedRecord::open("../../escape").getBool("x"));
    EXPECT_FALSE(pv::SharedRecord::open("escape").has("x"));
}

TEST(SharedRecord, DamagedFileReadsAsEmptyWithALogLine)
{
    testing_support::TempHome home;
    pv::SharedRecord good = pv::SharedRecord::open("seenTerms");
    good.setString("ver", "3");
    good.flush();
    fs::path file = pv::Files::list(pv::StorageFolder::records()).at(0);

    // A tag cut off midway, binary bytes, valid XML with the wrong root element, and an empty
    // file. The binary case gives its length of 9 because it starts with a zero byte.
    const std::string damaged[] = {"<record><field name=\"ver\"", std::string("\x00\x01garbage", 9), "<other/>", ""};
    for (const std::string& text : damaged) {
        pv::Files::write(file, text);
        // A new capture for each case, so a log line from an earlier one cannot satisfy the check.
        testing_support::LogCapture log;
        pv::SharedRecord r = pv::SharedRecord::open("seenTerms");
        EXPECT_TRUE(r.fieldNames().empty()) << text;
        EXPECT_TRUE(log.contains("seenTerms")) << text;
        // It can be written again.
        r.setString("ver", "4");
        EXPECT_TRUE(r.flush());
        EXPECT_EQ(pv::SharedRecord::open("seenTerms").getString("ver"), "4");
    }
}

TEST(SecureStore, MemoryFakeRefusesWhenUnavailable)
{
    pv::MemorySecureStore store;
    EXPECT_TRUE(store.store("penvellaDesktop", "s3cret"));
    EXPECT_EQ(store.load("penvellaDesktop"), "s3cret");
    EXPECT_TRUE(store.remove("penvellaDesktop"));
    EXPECT_FALSE(store.load("penvellaDesktop"));
    // Once unavailable, the store returns false and loads nothing, which lets callers practise the
    // case of a system without a keyring.
    store.setAvailable(false);
    EXPECT_FALSE(store.store("penvellaDesktop", "s3cret"));
    EXPECT_FALSE(store.load("penvellaDesktop"));
}

// Without a session bus no keyring can answer: the secret is refused and
// nothing falls back to a file.
TEST(SecureStore, KeyringRefusesWithoutAKeyringAndWritesNothing)
{
    testing_support::TempHome home;
    const char* oldBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string saved = oldBus ? oldBus : "";
    // Points the session bus at a socket path that does not exist, so a keyring running on the
    // developer's machine cannot answer.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home.path() / "no-bus").string()).c_str(), 1);

    testing_support::LogCapture log;
    pv::KeyringSecureStore store;
    EXPECT_FALSE(store.store("penvellaDesktop", "hunter2-secret"));
    EXPECT_FALSE(store.load("penvellaDesktop"));
    EXPECT_TRUE(log.contains("secure storage unavailable"));
    // The secret must not leak through the error message either, so every captured line is
    // searched for a part of it.
    for (const auto& line : log.lines())
        EXPECT_EQ(line.text.find("hunter2"), std::string::npos);
    for (auto& entry : fs::recursive_directory_iterator(home.path())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(pv::Files::readText(entry.path()).find("hunter2"), std::string::npos) << entry.path();
        }
    }

    // An unset variable and an empty one are different, so the old pointer decides which state to
    // restore; the value itself comes from the copy.
    if (oldBus)
        setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace
