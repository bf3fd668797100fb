#include "app/dataStore/FilePro.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

TEST(FilePro, ReadWriteAppendDelete) {
    testing_support::TempHome home;
    FilePro f("Documents/a.bin");
    EXPECT_FALSE(f.exists());
    EXPECT_EQ(f.size(), 0u);
    EXPECT_EQ(f.readTextFile(), "");
    EXPECT_FALSE(f.readFile());
    f.deleteFile(); // missing: nothing
    f.writeFile({});
    EXPECT_TRUE(f.exists());
    EXPECT_EQ(f.size(), 0u);
    f.writeFile({1, 2});
    f.writeFile({3}, true);
    EXPECT_EQ(*f.readFile(), (Bytes{1, 2, 3}));
    f.writeFile({9});
    EXPECT_EQ(*f.readFile(), (Bytes{9}));
    FilePro t("Library/Caches/deep/er/log.txt");
    t.appendTextFile("one");
    t.appendTextFile("two");
    EXPECT_EQ(t.readTextFile(), "one\ntwo\n");
    EXPECT_EQ(FilePro("Documents/x.y").filename(), "x.y");
    EXPECT_EQ(FilePro("x.y").filename(), "x.y");
    EXPECT_EQ(FilePro("Documents/a.bin").extension(), "bin");
    auto abs = home.path() / "elsewhere.txt";
    FilePro a(abs.string());
    a.writeTextFile("z");
    EXPECT_EQ(a.file(), abs);
    EXPECT_TRUE(std::filesystem::exists(abs));
    f.deleteFile();
    EXPECT_FALSE(f.exists());
    // Replacing leaves no temporary file beside the target.
    f.writeFile({1});
    f.writeFile({2});
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(home.path() / "Documents")) (void)e, ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(FilePro, UploadListenersSeeTheUploadsEvents) {
    testing_support::TempHome home;
    FilePro f("Documents/up.zip");
    int seen = 0;
    {
        auto c = f.addEventListener("ioError", [&](pv::Event&) { ++seen; });
        f.upload("http://127.0.0.1:1/x", "file"); // no network layer installed: an I/O error
        EXPECT_EQ(seen, 1);
    }
    f.upload("http://127.0.0.1:1/x", "file");
    EXPECT_EQ(seen, 1);
}
