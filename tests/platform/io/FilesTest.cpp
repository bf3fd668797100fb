/*
 * Checks the file layer against real files in a temporary home folder: where the storage folders
 * lie, how paths turn into file URLs and back, and how reading, replacing, copying and deleting
 * behave. A missing file mostly reads as empty, while a real obstacle, such as a folder in the
 * way, throws FileError. Most tests make their own TempHome first, because the paths they use are
 * built from it.
 */
#include "platform/io/FileError.h"
#include "platform/io/FileUrl.h"
#include "platform/io/Files.h"
#include "platform/io/StorageFolder.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// Asking for the root creates no Documents folder, but asking for documents() does. The check that
// it is absent must therefore come before that call.
TEST(StorageFolder, FollowsTheEnvironmentAndCreatesFoldersOnDemand)
{
    testing_support::TempHome home;
    EXPECT_EQ(pv::StorageFolder::root(), home.path());
    EXPECT_FALSE(fs::exists(home.path() / "Documents"));
    EXPECT_EQ(pv::StorageFolder::documents(), home.path() / "Documents");
    EXPECT_TRUE(fs::is_directory(home.path() / "Documents"));
    EXPECT_EQ(pv::StorageFolder::caches(), home.path() / "Library" / "Caches");
    EXPECT_TRUE(fs::is_directory(home.path() / "Library" / "Caches"));

    // Without PENVELLA_HOME: the XDG data folder, else ~/.local/share.
    unsetenv("PENVELLA_HOME");
    // The old values are copied into strings before the variables change, because the pointer from
    // getenv may not outlive a setenv.
    std::string oldXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_DATA_HOME", (home.path() / "xdg").c_str(), 1);
    EXPECT_EQ(pv::StorageFolder::root(), home.path() / "xdg" / "penvella");
    unsetenv("XDG_DATA_HOME");
    // HOME only counts once XDG_DATA_HOME is gone, which is why that variable was removed first.
    setenv("HOME", (home.path() / "user").c_str(), 1);
    EXPECT_EQ(pv::StorageFolder::root(), home.path() / "user" / ".local" / "share" / "penvella");
    setenv("HOME", oldHome.c_str(), 1);
    // An empty saved value means there was nothing to restore, and the variable stays unset.
    if (!oldXdg.empty())
        setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    setenv("PENVELLA_HOME", home.path().c_str(), 1);
}

TEST(FileUrl, BothWaysWithPercentEncoding)
{
    // Slashes stay as they are, while a space, '#', '%' and '?' are escaped. Text outside ASCII is
    // escaped byte by byte, so the two UTF-8 bytes of one accented letter become %C3%A9.
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/a.xml", "file:///tmp/a.xml"},
        {"/tmp/my project #1.drawing", "file:///tmp/my%20project%20%231.drawing"},
        {"/tmp/caf\xC3\xA9/100%.mp3", "file:///tmp/caf%C3%A9/100%25.mp3"},
        {"/a?b", "file:///a%3Fb"},
    };
    for (auto [path, url] : cases) {
        EXPECT_EQ(pv::FileUrl::fromPath(path), url);
        auto back = pv::FileUrl::toPath(url);
        // Stops the test here on an empty result, which the next line would otherwise dereference.
        ASSERT_TRUE(back) << url;
        EXPECT_EQ(back->string(), path);
    }
    EXPECT_EQ(pv::FileUrl::fromPath("/tmp/docs", true), "file:///tmp/docs/");
    // The scheme is matched without regard to case, and localhost counts as no host.
    EXPECT_EQ(pv::FileUrl::toPath("FILE://localhost/x/y")->string(), "/x/y");
    // A bare '?' starts a query, which is dropped; this is why fromPath has to escape one that
    // belongs to a file name.
    EXPECT_EQ(pv::FileUrl::toPath("file:///x/y?v=2")->string(), "/x/y");
    EXPECT_EQ(pv::FileUrl::toPath("file:///caf%c3%a9/%7e%7E")->string(), "/caf\xC3\xA9/~~"); // either case

    // In order: a wrong scheme, a foreign host, no path, an escape cut short, digits that are not
    // hex, an encoded NUL that would end a C path early, and no scheme at all.
    const char* bad[] = {"http://host/a", "file://otherhost/a", "file://", "file:///a%2", "file:///a%zz",
                         "file:///a%00b", "relative/path"};
    for (const char* url : bad)
        EXPECT_FALSE(pv::FileUrl::toPath(url)) << url;
}

TEST(Files, MissingFilesAreNoError)
{
    testing_support::TempHome home;
    fs::path p = home.path() / "none.txt";
    EXPECT_FALSE(pv::Files::exists(p));
    EXPECT_EQ(pv::Files::size(p), 0u);
    EXPECT_FALSE(pv::Files::read(p));
    // readText gives the same empty string for a missing and an empty file; read() tells them
    // apart with an empty optional.
    EXPECT_EQ(pv::Files::readText(p), "");
    EXPECT_FALSE(pv::Files::modificationTime(p));
    EXPECT_NO_THROW(pv::Files::remove(p));
    EXPECT_TRUE(pv::Files::list(home.path() / "nofolder").empty());
    EXPECT_THROW(pv::Files::openRead(p), pv::FileError);
}

TEST(Files, WriteReplacesAppendAndUpdateKeep)
{
    testing_support::TempHome home;
    fs::path p = home.path() / "deep" / "er" / "f.drawing";
    // The folders deep/er do not exist yet, so write has to create them. An empty file still
    // exists, although its size equals that of a missing one.
    pv::Files::write(p, "");
    EXPECT_TRUE(pv::Files::exists(p));
    EXPECT_EQ(pv::Files::size(p), 0u);
    pv::Files::write(p, "old content");
    pv::Files::write(p, "new");
    EXPECT_EQ(pv::Files::readText(p), "new");
    pv::Files::append(p, "+more");
    EXPECT_EQ(pv::Files::readText(p), "new+more");
    pv::Files::append(home.path() / "log.txt", "a\n");
    pv::Files::append(home.path() / "log.txt", "b\n");
    EXPECT_EQ(pv::Files::readText(home.path() / "log.txt"), "a\nb\n");

    // Overwrites in place from offset 1: "new+more" keeps its first letter and its tail and
    // becomes "nEW+more".
    pv::Files::update(p, 1, "EW");
    EXPECT_EQ(pv::Files::readText(p), "nEW+more");
    // The file is 8 bytes long, so writing at offset 10 fills bytes 8 and 9 with zeros and gives
    // 11 bytes. The expected string needs its explicit length, or it would end at the first zero.
    pv::Files::update(p, 10, "!");
    EXPECT_EQ(pv::Files::read(p)->size(), 11u);
    EXPECT_EQ(pv::Files::readText(p), std::string("nEW+more\0\0!", 11));

    // The atomic replace leaves no temporary file behind.
    EXPECT_EQ(pv::Files::list(p.parent_path()), std::vector<fs::path>{p});
    EXPECT_EQ(pv::Files::extension(p), "drawing");
    EXPECT_EQ(pv::Files::extension(home.path() / "x.drawing.thumb"), "thumb");
    EXPECT_EQ(pv::Files::extension(home.path() / "noext"), "");
    // The bound only holds for milliseconds since the epoch; a time in seconds would be far too
    // small.
    EXPECT_GT(*pv::Files::modificationTime(p), 1600000000000LL);
}

// File names commonly end at 255 bytes. A temporary tail of ".tmp-" and six characters adds 11, so
// 244 just fits, while 250 would reach 261 if the tail were simply appended.
TEST(Files, NamesAtTheLengthLimitAreStillReplacedWhole)
{
    testing_support::TempHome home;
    // The temporary name must fit the folder too, however long the name.
    for (std::size_t length : {200u, 244u, 250u, 255u}) {
        SCOPED_TRACE(length);
        fs::path p = home.path() / std::string(length, 'n');
        pv::Files::write(p, "first");
        pv::Files::write(p, "second");
        EXPECT_EQ(pv::Files::readText(p), "second");
        EXPECT_EQ(pv::Files::list(home.path()), std::vector<fs::path>{p});
        // Clears the folder, so the next length again finds only its own file.
        pv::Files::remove(p);
    }
}

// A temporary name needs something before ".tmp-" and exactly six letters or digits after it. The
// sweep deletes only regular files of that form, directly in the given folder.
TEST(Files, LeftoverTemporariesAreRecognisedAndRemoved)
{
    struct Case {
        const char* name;
        bool temporary;
    };
    const Case cases[] = {
        {"42.drawing.tmp-a1B2c3", true},
        {"penvellaProjects.xml.tmp-XXXXXX", true},
        {".tmp-abcdef", false},           // no name before the marker
        {"42.drawing.tmp-abc", false},    // too short a tail
        {"42.drawing.tmp-abcdefg", false}, // too long a tail
        {"42.drawing.tmp-ab.cd!", false},
        {"notes.tmp", false},
        {"42.drawing", false},
    };
    testing_support::TempHome home;
    std::vector<fs::path> kept;
    for (auto& c : cases) {
        EXPECT_EQ(pv::Files::isTemporaryName(c.name), c.temporary) << c.name;
        pv::Files::write(home.path() / c.name, "x");
        if (!c.temporary)
            kept.push_back(home.path() / c.name);
    }
    // A folder or a link of that form is not ours to delete.
    pv::Files::makeFolders(home.path() / "sub.tmp-folder");
    // Both "folder" and "abcdef" are six letters long, so these names do match; only the kind of
    // entry protects them. The file inside the folder shows that the sweep does not descend.
    fs::create_symlink(home.path() / "42.drawing", home.path() / "link.tmp-abcdef");
    pv::Files::write(home.path() / "sub.tmp-folder" / "inner.tmp-abcdef", "x");
    kept.push_back(home.path() / "link.tmp-abcdef");
    kept.push_back(home.path() / "sub.tmp-folder");
    // list() returns its entries sorted, so the expected paths must be sorted too.
    std::sort(kept.begin(), kept.end());

    auto removed = pv::Files::removeTemporaries(home.path());
    EXPECT_EQ(removed, (std::vector<std::string>{"42.drawing.tmp-a1B2c3", "penvellaProjects.xml.tmp-XXXXXX"}));
    EXPECT_EQ(pv::Files::list(home.path()), kept);
    EXPECT_TRUE(pv::Files::exists(home.path() / "sub.tmp-folder" / "inner.tmp-abcdef"));
    EXPECT_TRUE(pv::Files::removeTemporaries(home.path() / "missing").empty());
}

TEST(Files, WritingOverAFolderFailsAndKeepsIt)
{
    testing_support::TempHome home;
    fs::path dir = home.path() / "folder";
    pv::Files::makeFolders(dir / "inner");
    // Unlike a missing file, a folder in the file's place is an error for reading as well as
    // writing.
    EXPECT_THROW(pv::Files::write(dir, "x"), pv::FileError);
    EXPECT_THROW(pv::Files::read(dir), pv::FileError);
    EXPECT_TRUE(fs::is_directory(dir / "inner"));
    // A file where a folder is expected.
    pv::Files::write(home.path() / "file", "x");
    EXPECT_THROW(pv::Files::write(home.path() / "file" / "child", "y"), pv::FileError);
}

TEST(Files, CopyListAndDelete)
{
    testing_support::TempHome home;
    fs::path a = home.path() / "a.txt", b = home.path() / "sub" / "b.txt";
    pv::Files::write(a, "alpha");
    pv::Files::copy(a, b);
    EXPECT_EQ(pv::Files::readText(b), "alpha");
    pv::Files::write(a, "beta");
    // With overwriting refused, the copy throws and the old target keeps its content.
    EXPECT_THROW(pv::Files::copy(a, b, false), pv::FileError);
    EXPECT_EQ(pv::Files::readText(b), "alpha");
    pv::Files::copy(a, b, true);
    EXPECT_EQ(pv::Files::readText(b), "beta");
    EXPECT_THROW(pv::Files::copy(home.path() / "missing", b), pv::FileError);

    // The listing names the subfolder but not the file in it.
    EXPECT_EQ(pv::Files::list(home.path()), (std::vector<fs::path>{a, home.path() / "sub"}));
    pv::Files::remove(a);
    EXPECT_FALSE(pv::Files::exists(a));
    // The folder still holds b.txt, so its content has to go with it; a second call on the missing
    // folder is harmless.
    pv::Files::removeFolder(home.path() / "sub");
    EXPECT_FALSE(pv::Files::exists(b));
    EXPECT_NO_THROW(pv::Files::removeFolder(home.path() / "sub"));
}

// Both kinds of slash separate components and only the last one is kept, without control
// characters. If that leaves nothing, or just dots as in "..", the name becomes "file"; "dir/"
// ends in an empty component and does too.
TEST(Files, SafeNameKeepsOneComponent)
{
    const std::pair<const char*, const char*> cases[] = {
        {"font.xml", "font.xml"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Users\\me\\song.mp3", "song.mp3"},
        {"/abs/name.png", "name.png"},
        {"..", "file"},
        {".", "file"},
        {"", "file"},
        {"dir/", "file"},
        {"a\nb\x01" "c", "abc"},
        {"\xC2\xAC" "scrambled name", "\xC2\xAC" "scrambled name"},
    };
    for (auto [in, want] : cases)
        EXPECT_EQ(pv::Files::safeName(in), want) << in;
    // The accented letter takes bytes 255 and 256. A plain cut at 255 would split it, so the whole
    // letter goes and 254 bytes remain.
    std::string longName = std::string(254, 'a') + "\xC3\xA9" + "tail";
    std::string cut = pv::Files::safeName(longName);
    EXPECT_EQ(cut, std::string(254, 'a'));
}

} // namespace
