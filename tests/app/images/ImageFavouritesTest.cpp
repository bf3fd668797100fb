/*
 * Exercises the list of favourite pictures against a real folder in a temporary home. A test adds
 * pictures through addToFavourtiesFile and then compares the entries in memory with the XML list,
 * picture files and thumbnails on disk. Thumbnails are finished by the event loop after the
 * addition returns, so a test calls settle before it looks at them. A second ImageFavourites on
 * the same folder shows what a later run would read.
 */
#include "support/TempHome.h"
#include "app/DrawGlobals.h"
#include "app/images/ImageFavourites.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/Digest.h"
#include "platform/core/EventLoop.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/PNGEncoder.h"
#include "platform/io/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Makes a small SVG whose bytes differ for each n. The green part of the fill is 10 + n % 89,
// which stays between 10 and 98, so the colour keeps its six digits. It repeats, as n = 1 and n =
// 90 both give 11; the number in the trailing comment is what keeps those two pictures, and so
// their MD5 sums, apart.
Bytes svgBytes(int n, int w = 200, int h = 100) {
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
                    std::to_string(h) + "\"><rect width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
                    "\" fill=\"#00" + std::to_string(10 + n % 89) + "00\"/><!--" + std::to_string(n) + "--></svg>";
    return {s.begin(), s.end()};
}

class ImageFavouritesTest : public ::testing::Test {
protected:
    // The loop is built from the clock, so clock has to stay declared before loop.
    ImageFavouritesTest() : loop(clock) {
        SupportLog::resetRun();
    }
    fs::path docs() { return FilePro("Documents").file(); }
    fs::path folder() { return docs() / "Favourites"; }
    fs::path list() { return docs() / "pnfavourites.xml"; }
    std::string listText() { return pv::Files::readText(list()); }
    // Turns the loop until no thumbnail is pending, for at most 300 rounds of 20 ms, which is 6
    // seconds of manual time. It reports nothing when it gives up, so a stuck thumbnail shows only
    // in the checks that follow.
    void settle(ImageFavourites& f) {
        for (int i = 0; i < 300 && f.pendingThumbnails(); ++i) {
            loop.processPending();
            loop.advance(20);
        }
    }
    bool logHas(const std::string& s) { return SupportLog::getLog().find(s) != std::string::npos; }
    testing_support::TempHome home;
    pv::ManualClock clock;
    pv::EventLoop loop;
};

// The constructor alone creates both the folder and the list file, and it leaves changed() false
// because nothing is waiting to be saved.
TEST_F(ImageFavouritesTest, NewListIsWrittenAsAnEmptyDataElement) {
    ImageFavourites f;
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_EQ(listText(), "<data />\n");
    EXPECT_FALSE(f.changed());
}

TEST_F(ImageFavouritesTest, AdditionWritesTheFileFormExactlyAndTheThumbnail) {
    ImageFavourites f;
    const Bytes pic = svgBytes(1);
    f.addToFavourtiesFile(pic);
    ASSERT_EQ(f.favourites.size(), 1u);
    const auto& e = f.favourites[0];
    const std::string id = e.uniqueID;
    EXPECT_EQ(e.md5, pv::Digest::md5(pic));
    EXPECT_EQ(e.filename, "image-" + id + ".svg");
    EXPECT_EQ(e.thumbnail, "image-" + id + ".thumb");
    EXPECT_EQ(e.nativePath, (folder() / e.filename).string());
    // The whole text is compared, so element order, indentation and the self-closed form of empty
    // elements are all part of the file format. The path appears twice, once as nativePath and
    // once as url.
    const std::string expected = "<data>\n  <item>\n    <uniqueID>" + id + "</uniqueID>\n    <md5>" + e.md5 +
                                 "</md5>\n    <tags />\n    <description />\n    <title />\n    <type>svg</type>\n"
                                 "    <filename>" + e.filename + "</filename>\n    <thumbnail>" + e.thumbnail +
                                 "</thumbnail>\n    <nativePath>" + e.nativePath + "</nativePath>\n    <url>" +
                                 e.nativePath + "</url>\n  </item>\n</data>\n";
    EXPECT_EQ(listText(), expected);
    EXPECT_EQ(*pv::Files::read(folder() / e.filename), pic);
    EXPECT_FALSE(fs::exists(folder() / e.thumbnail)); // written once the loader completes
    settle(f);
    auto thumb = pv::ImageDecoder::decode(*pv::Files::read(folder() / e.thumbnail));
    ASSERT_TRUE(thumb);
    // The 200 by 100 picture comes down to 80 by 40: both sides shrink by 2.5, so the proportions
    // stay.
    EXPECT_EQ(thumb.bitmap->width(), 80);
    EXPECT_EQ(thumb.bitmap->height(), 40);
    // A second XML parser reads the list here, so the check does not rest on the code that wrote
    // it. It needs xmllint on the path, and the quotes keep a folder name with spaces in one
    // piece.
    const std::string cmd = "xmllint --noout '" + list().string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(ImageFavouritesTest, SamePictureMovesToFrontWithoutNewFiles) {
    ImageFavourites f;
    f.addToFavourtiesFile(svgBytes(1));
    f.addToFavourtiesFile(svgBytes(2));
    settle(f);
    ASSERT_EQ(f.favourites.size(), 2u);
    // New entries go to the front, so after adding 1 and then 2 the picture made from 1 sits at
    // index 1.
    const std::string first = f.favourites[1].uniqueID;
    const auto filesBefore = pv::Files::list(folder()).size();
    // Adding the first entry's picture again changes and saves nothing.
    const auto stamp = fs::last_write_time(list());
    f.addToFavourtiesFile(svgBytes(2));
    EXPECT_FALSE(f.changed());
    EXPECT_EQ(fs::last_write_time(list()), stamp);
    // This picture is known but not first. Its entry moves to the front under its old id, and
    // since both of its files are still there, no thumbnail is queued and the folder keeps its
    // file count.
    f.addToFavourtiesFile(svgBytes(1));
    EXPECT_EQ(f.favourites.size(), 2u);
    EXPECT_EQ(f.favourites[0].uniqueID, first);
    EXPECT_EQ(f.pendingThumbnails(), 0u);
    EXPECT_EQ(pv::Files::list(folder()).size(), filesBefore);
    // Reading the list afresh shows that the new order reached the disk and not just the memory of
    // f.
    ImageFavourites again;
    EXPECT_EQ(again.favourites[0].uniqueID, first);
}

TEST_F(ImageFavouritesTest, ReAddingAPictureWhoseFilesAreGoneWritesThemAgain) {
    ImageFavourites f;
    f.addToFavourtiesFile(svgBytes(1));
    f.addToFavourtiesFile(svgBytes(2));
    settle(f);
    // This is a copy on purpose: adding the picture again reorders the list, and a reference to
    // index 1 would then name the other entry.
    const auto e = f.favourites[1];
    fs::remove(folder() / e.filename);
    fs::remove(folder() / e.thumbnail);
    f.addToFavourtiesFile(svgBytes(1));
    settle(f);
    // The entry is reused with its id and file names, so the missing files come back under the
    // names the list already holds.
    EXPECT_EQ(f.favourites[0].uniqueID, e.uniqueID);
    EXPECT_EQ(*pv::Files::read(folder() / e.filename), svgBytes(1));
    EXPECT_TRUE(fs::exists(folder() / e.thumbnail));
}

TEST_F(ImageFavouritesTest, AdditionsInOneMillisecondGetDistinctIds) {
    ImageFavourites f;
    // The clock is not advanced between these additions, so an id taken from the time alone would
    // come out the same five times.
    for (int i = 0; i < 5; ++i) f.addToFavourtiesFile(svgBytes(i));
    settle(f);
    std::set<std::string> ids, files;
    for (const auto& e : f.favourites) {
        ids.insert(e.uniqueID);
        files.insert(e.filename);
    }
    EXPECT_EQ(ids.size(), 5u);
    // The newest entry is first, so picture i sits at index 4 - i, with picture 0 at index 4. If
    // two entries shared a file name, the later picture would have overwritten the earlier one and
    // this comparison would fail.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(*pv::Files::read(folder() / f.favourites[size_t(4 - i)].filename), svgBytes(i));
}

TEST_F(ImageFavouritesTest, TrimmingTo100DeletesTheFilesOfDroppedEntries) {
    ImageFavourites f;
    for (int i = 0; i < 101; ++i) f.addToFavourtiesFile(svgBytes(i, 10, 10));
    settle(f);
    ASSERT_EQ(f.favourites.size(), 100u);
    // Pictures 0 to 100 were added, newest first. The 101st addition pushes picture 0 off the end,
    // which leaves picture 1 last.
    EXPECT_EQ(f.favourites.back().md5, pv::Digest::md5(svgBytes(1, 10, 10)));
    // Each of the 100 entries left has a picture and a thumbnail, which makes 200 files. Anything
    // above that would be left over from the dropped entry.
    EXPECT_EQ(pv::Files::list(folder()).size(), 200u);
    ImageFavourites reread;
    EXPECT_EQ(reread.favourites.size(), 100u);
}

TEST_F(ImageFavouritesTest, GifEntryThumbnailIsTheFirstFrameAtItsOwnSize) {
    ImageFavourites f;
    auto gif = pv::Files::read(std::string(PENVELLA_FIXTURE_DIR) + "/display/first_frame_4x3.gif");
    ASSERT_TRUE(gif);
    // The type is handed over in capitals and is expected in lower case in the entry.
    f.addToFavourtiesFile(*gif, "GIF", *gif);
    settle(f);
    const auto& e = f.favourites[0];
    EXPECT_EQ(e.type, "gif");
    auto thumb = pv::ImageDecoder::decode(*pv::Files::read(folder() / e.thumbnail));
    ASSERT_TRUE(thumb);
    // The frame stays at 4 by 3 and is not enlarged to the width of 80 that the SVG thumbnail
    // gets.
    EXPECT_EQ(thumb.bitmap->width(), 4);
    EXPECT_EQ(thumb.bitmap->height(), 3);
    // deleteAll clears GIF thumbnails too.
    f.deleteAll();
    EXPECT_TRUE(pv::Files::list(folder()).empty());
    EXPECT_EQ(listText(), "<data />\n");
}

TEST_F(ImageFavouritesTest, CreateThumbnailAnswersThePathAndLeavesTheList) {
    ImageFavourites f;
    f.addToFavourtiesFile(svgBytes(3));
    settle(f);
    const auto e = f.favourites[0];
    fs::remove(folder() / e.thumbnail);
    // Saving first puts the list in a known state, so a change seen after the next call could come
    // only from createThumbnail.
    f.saveFavourites();
    std::string path = f.createThumbnail(FilePro((folder() / e.filename).string()));
    // The path is answered at once, while the file is looked for only after settle, since the
    // thumbnail is made in the loop.
    EXPECT_EQ(path, (folder() / e.thumbnail).string());
    EXPECT_FALSE(f.changed());
    settle(f);
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(ImageFavouritesTest, DeleteAllNeverFollowsNamesOutsideTheFolder) {
    fs::create_directories(docs());
    const fs::path victim = home.path() / "precious.txt";
    { std::ofstream(victim) << "keep me"; }
    const fs::path inDocs = docs() / "other.svg";
    { std::ofstream(inDocs) << "keep me too"; }
    { std::ofstream(docs() / "other.thumb") << "and me"; }
    // The first entry's names climb out of the favourites folder into Documents, and its
    // nativePath and url point at a file elsewhere. The second entry climbs two levels. The
    // temporary stream closes at the end of this statement, so the list is complete on disk before
    // it is read.
    std::ofstream(list()) << "<data><item><uniqueID>1</uniqueID><filename>../other.svg</filename>"
                             "<thumbnail>../other.thumb</thumbnail><nativePath>" << victim.string()
                          << "</nativePath><url>" << victim.string() << "</url></item>"
                             "<item><filename>../../precious.txt</filename></item></data>";
    ImageFavourites f;
    ASSERT_EQ(f.favourites.size(), 2u);
    // Of "../other.svg" only the last part is kept, while nativePath is read as it stands.
    // Deleting must therefore go by the folder plus the file name and never by nativePath.
    EXPECT_EQ(f.favourites[0].filename, "other.svg");
    EXPECT_EQ(f.favourites[0].nativePath, victim.string());
    f.deleteAll();
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(inDocs));
    EXPECT_TRUE(fs::exists(docs() / "other.thumb"));
    EXPECT_TRUE(f.favourites.empty());
}

TEST_F(ImageFavouritesTest, DamagedListIsKeptAsideAndLogged) {
    // The cases include text that is not XML at all and well-formed XML with the wrong root
    // element. Both count as damaged.
    const std::string cases[] = {"not xml at all <<<", "<other/>", ""};
    for (const auto& text : cases) {
        // The log and the copy set aside are cleared in each round; otherwise the traces of the
        // case before could satisfy the checks of this one.
        SupportLog::resetRun();
        fs::create_directories(docs());
        { std::ofstream(list()) << text; }
        fs::remove(docs() / "pnfavourites.xml.damaged");
        ImageFavourites f;
        EXPECT_TRUE(f.favourites.empty());
        EXPECT_EQ(listText(), "<data />\n") << text;
        // The old text must be kept unaltered, so that whatever it held can still be recovered by
        // hand.
        EXPECT_EQ(pv::Files::readText(docs() / "pnfavourites.xml.damaged"), text);
        EXPECT_TRUE(logHas("damaged")) << text;
    }
}

TEST_F(ImageFavouritesTest, MissingChildrenAndHugeListsAreRead) {
    fs::create_directories(folder());
    std::string text = "<data>";
    // These items have only an md5 and a file name. The other children are absent and have to read
    // as empty text, as the uniqueID check below shows.
    for (int i = 0; i < 100000; ++i) text += "<item><md5>" + std::to_string(i) + "</md5><filename>image-" +
                                             std::to_string(i) + ".svg</filename></item>";
    text += "</data>";
    { std::ofstream(list()) << text; }
    { std::ofstream(folder() / "image-5.svg") << "kept"; }
    { std::ofstream(folder() / "image-500.svg") << "dropped"; }
    { std::ofstream(folder() / "image-500.thumb") << "dropped"; }
    ImageFavourites f;
    EXPECT_EQ(f.favourites.size(), 100u);
    EXPECT_EQ(f.favourites[0].uniqueID, "");
    // Items 0 to 99 are kept, so the picture of item 5 stays and that of item 500 goes. The items
    // name no thumbnail, yet image-500.thumb is expected to go together with image-500.svg.
    EXPECT_TRUE(fs::exists(folder() / "image-5.svg"));
    EXPECT_FALSE(fs::exists(folder() / "image-500.svg"));
    EXPECT_FALSE(fs::exists(folder() / "image-500.thumb"));
    ImageFavourites reread;
    EXPECT_EQ(reread.favourites.size(), 100u);
}

} // namespace
