// The autosave backup under kill -9: a child process writes the backup of a
// large, changing project in a loop and is killed at a random moment. What
// is left is either no backup or a whole one that opens as a project.
#include "ControllerFixture.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/PlotletFileManager.h"
#include "app/drawing/ProjectCanvas.h"
#include "app/regionalise/GetText.h"
#include "platform/io/Files.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace controller_test;

namespace {

// A canvas whose project grows by one large element per save.
class GrowingCanvas : public ProjectCanvas {
public:
    // Makes a different document on each call, so a file mixed from two saves would not go
    // unnoticed. Version 0 has 300 elements of 4000 times the letter "a" plus a number. The letter
    // changes with each version, and the element count runs from 300 to 349 before it starts
    // again. With over a million characters, a save takes long enough for a kill to land inside
    // it.
    std::unique_ptr<pugi::xml_document> getXML() override {
        auto d = std::make_unique<pugi::xml_document>();
        auto root = d->append_child("drawing");
        root.append_attribute("name") = ("version " + std::to_string(version)).c_str();
        root.append_attribute("uniqueID") = 4242;
        std::string payload(4000, 'a' + char(version % 26));
        for (int i = 0; i < 300 + version % 50; ++i) {
            auto e = root.append_child("element");
            e.append_attribute("elementID") = i;
            e.append_attribute("svgXML") = (payload + std::to_string(i * version)).c_str();
        }
        ++version;
        return d;
    }
    void createFromXML(const pugi::xml_node&) override {}
    // The canvas reports unsaved changes at all times, however often it has been saved.
    bool changes() const override { return true; }
    void setChanges(bool) override {}
    uint32_t uniqueID() const override { return 4242; }
    void setUniqueID(uint32_t) override {}
    std::string drawingName() const override { return ""; }
    void setDrawingName(const std::string&) override {}
    std::string folderName() const override { return ""; }
    void setFolderName(const std::string&) override {}
    Bytes takeThumbnailSnapshot() override { return {}; }
    int version = 0;
};

// Runs in the child process and does not return to the test. An exception ends it with _Exit,
// which skips the exit handlers inherited from the parent. The parent then sees an exit code in
// place of a signal and fails the round.
[[noreturn]] void writeBackupsForever() {
    GrowingCanvas canvas;
    for (;;) {
        try {
            DrawingData::saveBackup(canvas);
        } catch (...) {
            std::_Exit(3);
        }
    }
}

bool unzipTestPasses(const std::filesystem::path& file) {
    std::string cmd = "unzip -tq '" + file.string() + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

class BackupKillTest : public ControllerTest {};

TEST_F(BackupKillTest, AKilledWriterLeavesNoBackupOrAWholeOne) {
    // The fixed seed repeats the same waits in each run of a build, though the point the writer
    // has reached when it is killed still varies.
    std::mt19937 random(20261227);
    std::uniform_int_distribution<int> wait(1, 60);
    const bool haveUnzip = testing_support::haveTool("unzip");
    const auto backup = DrawGlobals::cachePath(DrawingData::BACKUP_FILE).file();
    std::filesystem::create_directories(backup.parent_path());
    int whole = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) writeBackupsForever();
        // The wait is 1 to 60 ms, and usleep takes microseconds.
        usleep(useconds_t(wait(random)) * 1000);
        kill(child, SIGKILL);
        int status = 0;
        // Waiting here makes sure the child is gone before the backup is looked at, and it leaves
        // no zombie process behind.
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";
        // A kill before the first complete save leaves no file, which is allowed. The loop does
        // not delete the backup between rounds, so later rounds also check that an interrupted
        // save leaves the earlier backup whole.
        if (!std::filesystem::exists(backup)) continue;
        ++whole;
        // Without the unzip tool only this outside check is skipped; the import below still has to
        // read the file.
        if (haveUnzip) {
            EXPECT_TRUE(unzipTestPasses(backup));
        }
        auto bytes = DrawingData::backupBytes();
        ASSERT_TRUE(bytes);
        PlotletFileManager manager;
        auto document = manager.importPlotlet(*bytes);
        ASSERT_TRUE(document);
        std::string name = document->document_element().attribute("name").as_string();
        // rfind with position 0 can match only at the start of the name, so this is a prefix test.
        EXPECT_EQ(name.rfind("version ", 0), 0u) << name;
    }
    ASSERT_GT(whole, 0) << "no round got as far as a first backup";

    // The next start offers what was written.
    goOffline();
    cacheManifest(manifest(""));
    start();
    ASSERT_TRUE(waitFor([&] { return projectsScreens > 0; }));
    // What killed writes left beside it went when the store opened.
    for (auto& f : std::filesystem::directory_iterator(backup.parent_path()))
        EXPECT_EQ(f.path().filename().string().find(pv::Files::kTempMarker), std::string::npos) << f.path();
    auto offer = boxes();
    ASSERT_EQ(offer.size(), 1u);
    EXPECT_EQ(titleOf(*offer[0]), GetText::message("backups_open_title"));
    pressButton(*offer[0], IconTick);
    // The list is compared in full, so accepting the offer must load the backup and do nothing
    // else, such as creating a new project first.
    EXPECT_EQ(editor->calls, std::vector<std::string>{"loadFromXML"});
    EXPECT_EQ(editor->canvas->drawingName().rfind("version ", 0), 0u);
}

} // namespace
