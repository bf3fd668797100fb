/*
 * Tests writing ZIP archives, reading them back and extracting them to disk. Most tests build an
 * archive in memory with a writer, take the bytes from finish and hand them to a reader, whose ok,
 * error and limits are then checked. Extraction tests work in a temporary home containing
 * symlinks, so that both entry names and the folders already on disk are put to the test. Others
 * damage the bytes or lower the limits to see that reading stops with an error message.
 */
#include "platform/codec/ZipReader.h"
#include "platform/codec/ZipWriter.h"

#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const std::string kUtf8Name = "m\xC3\xBCsik/\xE2\x82\xAC.mp3"; // "müsik/€.mp3"

// The entries differ on purpose: a short first one for readFirst, a long compressible one, a
// non-ASCII name and an empty body. Tests rely on this order and on these names.
pv::Bytes sampleArchive()
{
    pv::ZipWriter w;
    w.add("drawing", "<drawing uniqueID=\"1\"/>");
    w.add("fonts/a.pnfont", std::string(5000, 'a'));
    w.add(kUtf8Name, "music");
    w.add("empty", "");
    auto bytes = w.finish();
    // The ASSERT macros cannot be used in a function that returns a value, so a failure is
    // recorded here and an empty archive is returned.
    EXPECT_TRUE(bytes) << w.error();
    return bytes.value_or(pv::Bytes{});
}

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& p, const pv::Bytes& b)
{
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // next step opens it.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// General-purpose flags of each central directory record, by name.
std::map<std::string, int> centralFlags(const pv::Bytes& zip)
{
    std::map<std::string, int> out;
    // Looks for the record signature "PK" 1 2 at every offset. Within a record, the flags are at
    // 8, the method at 10, the name length at 28 and the name at 46, with numbers stored low byte
    // first.
    for (std::size_t i = 0; i + 46 <= zip.size(); ++i) {
        if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2) {
            int flags = zip[i + 8] | (zip[i + 9] << 8);
            int method = zip[i + 10] | (zip[i + 11] << 8);
            std::size_t nameLen = zip[i + 28] | (zip[i + 29] << 8);
            std::string name(reinterpret_cast<const char*>(&zip[i + 46]), nameLen);
            // Two 16-bit fields share one int: the method in the upper half, the flags in the
            // lower.
            out[name] = flags | (method << 16);
        }
    }
    return out;
}

TEST(Zip, WritesAndReadsBackEntriesInOrder)
{
    pv::Bytes bytes = sampleArchive();
    pv::ZipReader r(bytes);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.names(), (std::vector<std::string>{"drawing", "fonts/a.pnfont", kUtf8Name, "empty"}));
    EXPECT_EQ(pv::toString(*r.readFirst()), "<drawing uniqueID=\"1\"/>");
    EXPECT_EQ(pv::toString(*r.read("fonts/a.pnfont")), std::string(5000, 'a'));
    EXPECT_EQ(pv::toString(*r.read(kUtf8Name)), "music");
    // An empty entry reads as a present value of size 0, while a missing one gives no value and
    // puts its name in the error.
    EXPECT_EQ(r.read("empty")->size(), 0u);
    EXPECT_FALSE(r.read("missing"));
    EXPECT_NE(r.error().find("missing"), std::string::npos);

    // Deflated, and the non-ASCII name carries the language encoding flag.
    auto flags = centralFlags(bytes);
    // Shifting by 16 takes the method back out of the packed value; 8 means Deflate.
    EXPECT_EQ(flags.at("fonts/a.pnfont") >> 16, 8);
    EXPECT_TRUE(flags.at(kUtf8Name) & 0x800);
}

TEST(Zip, OutsideToolAcceptsWhatWeWrite)
{
    if (!testing_support::haveTool("unzip"))
        GTEST_SKIP() << "unzip missing";
    testing_support::TempHome home;
    fs::path file = home.path() / "a.zip";
    writeFile(file, sampleArchive());
    std::string cmd = "unzip -tq '" + file.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);

    // A writer with no entries still has to produce a valid archive, one that opens but has no
    // first entry to read.
    pv::ZipWriter none;
    writeFile(home.path() / "empty.zip", *none.finish());
    cmd = "unzip -tq '" + (home.path() / "empty.zip").string() + "' >/dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    // std::system returns a wait status, so the exit code has to be unpacked before it is
    // compared.
    EXPECT_TRUE(WIFEXITED(rc) && (WEXITSTATUS(rc) == 0 || WEXITSTATUS(rc) == 1)) << rc; // 1: "empty zipfile" warning
    pv::ZipReader emptyReader(*pv::ZipWriter().finish());
    EXPECT_TRUE(emptyReader.ok());
    EXPECT_FALSE(emptyReader.readFirst());
}

TEST(Zip, ExtractKeepsFoldersAndRefusesEscapingNames)
{
    testing_support::TempHome home;
    fs::path outside = home.path() / "outside";
    fs::create_directories(outside);
    fs::path target = home.path() / "lib";
    fs::create_directories(target);
    // "link/through" looks harmless as a name; only a check of the folders on disk shows that it
    // leads outside the target.
    fs::create_directory_symlink(outside, target / "link");

    pv::ZipWriter w;
    w.add("pics/a.svg", "<svg/>");
    w.add("../x", "escape");
    w.add("/abs", "escape");
    w.add("a\\..\\..\\y", "escape");
    w.add("pics/../../z", "escape");
    w.add("C:/w", "escape");
    w.add("link/through", "escape");
    // Placed after the refused names, so its arrival on disk shows that a refusal skips one entry
    // and does not end the extraction.
    w.add("top.txt", "top");
    pv::ZipReader r(*w.finish());

    // The capture has to exist before extractTo runs, or the refusal messages would be missed.
    testing_support::LogCapture log;
    auto written = r.extractTo(target);
    ASSERT_TRUE(written) << r.error();
    // Only the files actually written count: pics/a.svg and top.txt.
    EXPECT_EQ(*written, 2u);
    EXPECT_EQ(readFile(target / "pics" / "a.svg"), "<svg/>");
    EXPECT_EQ(readFile(target / "top.txt"), "top");
    EXPECT_FALSE(fs::exists(home.path() / "x"));
    EXPECT_FALSE(fs::exists(outside / "through"));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(log.contains("refusing entry \"../x\""));
    EXPECT_TRUE(log.contains("refusing entry \"link/through\""));
}

TEST(Zip, SafeNameTable)
{
    // Dots matter only as a whole path part, so "a..b" passes while "a/.." fails even though it
    // never climbs above the start. Backslashes and drive letters are refused on every platform.
    const std::pair<const char*, bool> cases[] = {
        {"a", true}, {"a/b/c.png", true}, {"dir/", true}, {"a..b", true}, {"./a", true},
        {"", false}, {"..", false}, {"../x", false}, {"a/../../x", false}, {"a/..", false},
        {"/etc/passwd", false}, {"a\\b", false}, {"C:x", false}, {"c:/x", false},
    };
    for (auto [name, safe] : cases)
        EXPECT_EQ(pv::ZipReader::isSafeEntryName(name), safe) << name;
}

TEST(Zip, CorruptArchivesGiveErrorsNotCrashes)
{
    pv::Bytes good = sampleArchive();

    const std::vector<pv::Bytes> notZips = {
        {},
        pv::Bytes{'h', 'e', 'l', 'l', 'o'},
        pv::Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), // truncated
    };
    for (const pv::Bytes& b : notZips) {
        pv::ZipReader r(b);
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.error().empty());
        EXPECT_FALSE(r.readFirst());
        EXPECT_TRUE(r.names().empty());
    }

    // Damage the compressed bytes of the large entry: the directory still
    // opens, the entry read fails (CRC or inflate), other entries still read.
    pv::Bytes damaged = good;
    std::string all = pv::toString(damaged);
    // Local records come before the central directory, so the first match is the name in the
    // entry's local header.
    std::size_t local = all.find("fonts/a.pnfont");
    ASSERT_NE(local, std::string::npos);
    // The fixed part of a local header is 30 bytes and the name follows it. The data starts after
    // the 14-character name and the extra field, whose length is at offset 28.
    std::size_t header = local - 30;
    std::size_t extra = damaged[header + 28] | (damaged[header + 29] << 8);
    std::size_t dataStart = local + 14 + extra;
    // The damage starts two bytes into the compressed data and leaves the headers alone, so the
    // archive still opens.
    for (std::size_t i = dataStart + 2; i < dataStart + 12; ++i)
        damaged[i] ^= 0x5A;
    pv::ZipReader r(damaged);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r.read("fonts/a.pnfont"));
    EXPECT_FALSE(r.error().empty());
    EXPECT_EQ(pv::toString(*r.read("drawing")), "<drawing uniqueID=\"1\"/>");
}

TEST(Zip, LinkedFoldersAreCheckedBeforeAnythingIsCreated)
{
    testing_support::TempHome home;
    fs::path outside = home.path() / "outside";
    fs::create_directories(outside);
    fs::path target = home.path() / "lib";
    // "inner" exists beforehand so that the alias has a real folder to point at and a link can be
    // planted where b.txt's temporary file goes.
    fs::create_directories(target / "inner");
    fs::create_directory_symlink(outside, target / "link");
    fs::create_directory_symlink(target / "inner", target / "alias"); // stays inside: fine
    writeFile(target / "plain", pv::Bytes{'p'});
    // A link where the temporary file goes must not carry the write outside.
    fs::create_symlink(outside / "caught", target / "inner" / "b.txt.extracting");

    pv::ZipWriter w;
    // Creating the missing parents "sub/deeper" first and checking afterwards would already have
    // made folders outside the target.
    w.add("link/sub/deeper/f.txt", "escape");
    w.add("link/", "");
    // "plain" is an ordinary file, so it cannot serve as a parent folder, and the entry has to be
    // refused rather than replace it.
    w.add("plain/x.txt", "under a file");
    w.add("alias/a.txt", "a");
    w.add("inner/b.txt", "b");
    pv::ZipReader r(*w.finish());
    testing_support::LogCapture log;
    auto written = r.extractTo(target);
    ASSERT_TRUE(written) << r.error();
    // The two are alias/a.txt, which lands in inner through the alias, and inner/b.txt.
    EXPECT_EQ(*written, 2u);
    EXPECT_TRUE(fs::is_empty(outside)) << "something was created through the link";
    EXPECT_EQ(readFile(target / "inner" / "a.txt"), "a");
    EXPECT_EQ(readFile(target / "inner" / "b.txt"), "b");
    EXPECT_FALSE(fs::exists(target / "inner" / "b.txt.extracting"));
    EXPECT_TRUE(log.contains("refusing entry \"link/sub/deeper/f.txt\""));
    EXPECT_TRUE(log.contains("refusing entry \"plain/x.txt\""));
}

TEST(Zip, EntryCountAndTotalSizeAreCapped)
{
    {
        pv::ZipWriter w;
        for (const char* n : {"1", "2", "3", "4"})
            w.add(n, "");
        auto four = *w.finish();
        testing_support::LogCapture log;
        // The second argument caps the number of entries, and going over it fails the opening
        // itself. Exactly four entries under a limit of four still open.
        pv::ZipReader r(four, 3);
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error().find("4 entries, more than the limit of 3"), std::string::npos) << r.error();
        EXPECT_TRUE(log.contains("entries, more than the limit"));
        EXPECT_TRUE(pv::ZipReader(four, 4).ok());
    }
    // Three entries each within the entry limit, together over the total.
    pv::ZipWriter w;
    for (const char* n : {"a", "b", "c"})
        w.add(n, std::string(512 << 10, '\0'));
    auto bytes = *w.finish();
    pv::ZipReader r(bytes);
    // The total adds up over successive reads: a and b make 1024 KiB, and c would bring it to 1536
    // KiB, over the 1200 KiB allowed.
    r.setTotalLimit(1200 << 10);
    EXPECT_TRUE(r.read("a"));
    EXPECT_TRUE(r.read("b"));
    EXPECT_FALSE(r.read("c"));
    EXPECT_NE(r.error().find("expands beyond the limit"), std::string::npos) << r.error();

    testing_support::TempHome home;
    // A new reader starts its total from zero, so this failure comes from the extraction alone.
    // Unlike a refused name, passing the total limit fails the whole call.
    pv::ZipReader x(bytes);
    x.setTotalLimit(1200 << 10);
    EXPECT_FALSE(x.extractTo(home.path() / "out"));
    EXPECT_FALSE(fs::exists(home.path() / "out" / "c"));
}

TEST(Zip, EntryLimitStopsExpansion)
{
    pv::ZipWriter w;
    w.add("big", std::string(4 << 20, '\0'));
    pv::ZipReader r(*w.finish());
    // The limit has to count expanded bytes: 4 MiB of zeros packs into very little, so the
    // compressed size would give no warning.
    r.setEntryLimit(1 << 20);
    EXPECT_FALSE(r.readFirst());
    EXPECT_NE(r.error().find("limit"), std::string::npos);
}

} // namespace
