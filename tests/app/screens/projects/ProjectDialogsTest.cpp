/*
 * Exercises the dialogs that save and open a project against real files and the real index. A test
 * builds a canvas or a stored project, shows a dialog, taps its buttons and then compares four
 * things: the index, the files on disk, the canvas and the messages told. The fixture records
 * those messages in order, so a test can also prove that nothing was told. Folder names live in a
 * static list that is set before each test and put back afterwards.
 */
#include "ProjectsFixture.h"
#include "app/dataStore/PlainCanvas.h"
#include "app/regionalise/GetText.h"
#include "app/screens/projects/BrowseProjects.h"
#include "app/screens/projects/OpenPlotletDialog.h"
#include "app/screens/projects/SavePlotletDialog.h"
#include "app/screens/system/InputDialog.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/PowerInput.h"
#include "platform/display/Bitmap.h"
#include "platform/io/FileUrl.h"

#include <filesystem>

namespace {

// Passed to the save dialog as the message to tell when it is done, in place of its usual one.
constexpr const char* kCloseEdit = "msg_close_edit_screen";

class ProjectDialogsTest : public ProjectsTest {
protected:
    ProjectDialogsTest() {
        store = std::make_unique<AppData>();
        // A fixed start, so the tests know which folder names are taken before they add or choose
        // one.
        BrowseProjects::folders = {"base", "home", "work"};
        for (const char* id : {SavePlotletDialog::MSG_SAVED_PLOTLET, OpenPlotletDialog::MSG_OPEN_PLOTLET,
                               ProjectBaseDialog::MSG_SAVE_UPLOAD_ONLINE, ProjectBaseDialog::MSG_DELETE_PLOTLET,
                               kCloseEdit})
            VantrelBus::listen(id, VantrelBus::fn([this, id](const BusData& d) {
                auto p = std::any_cast<std::shared_ptr<SelectProject>>(d);
                // Stores a copy of the project, so later changes to the shared object do not alter
                // what was recorded.
                told.push_back({id, *p});
            }));
    }
    ~ProjectDialogsTest() override {
        // Iterates over a copy of the list, because hiding a dialog can remove it from the
        // original while the loop runs.
        for (auto* d : std::vector<DialogBase*>(DialogBase::dialogsOpen())) d->hide(false);
        loop.advance(1000);
        // The list is static and would otherwise carry added folders into the next test.
        BrowseProjects::folders = {"base"};
    }

    // A canvas with unsaved changes. The id names its file, so 500 becomes 500.drawing, and an
    // empty name marks a project that was never saved. The canvas refers to the fixture's store,
    // which outlives it as a member.
    std::unique_ptr<PlainCanvas> canvas(const std::string& name, uint32_t id, const std::string& folder = "") {
        auto c = std::make_unique<PlainCanvas>(*store);
        c->project.drawingName = name;
        c->project.uniqueID = id;
        c->project.folderName = folder;
        c->setChanges(true);
        return c;
    }
    // A project saved as the store saves it.
    void saved(const std::string& name, uint32_t id, const std::string& folder = "") {
        auto c = canvas(name, id, folder);
        DrawingData::saveDrawingXMLToFile(*c, name);
    }
    template <class D, class... A>
    std::shared_ptr<D> show(A&&... args) {
        // The caller gets shared ownership, so a dialog can still be examined after its buttons
        // have closed it.
        auto d = std::make_shared<D>(std::forward<A>(args)...);
        InstantDialog::showOnDisplayRoot(d);
        loop.advance(600);
        return d;
    }
    // Returns the first button with this icon, or null if the bar has none. Hidden buttons are
    // found too, which is why the exit test checks visible() separately.
    std::shared_ptr<BookButton> button(DialogBase& d, const IconClass& icon) {
        for (auto& c : d.toolbarBottom->children())
            if (auto b = std::dynamic_pointer_cast<BookButton>(c); b && b->iconClass() == icon) return b;
        return nullptr;
    }
    void tap(DialogBase& d, const IconClass& icon) {
        auto b = button(d, icon);
        // A missing button ends just this helper, not the test that called it.
        ASSERT_NE(b, nullptr) << icon.name();
        press(*b);
        loop.advance(600);
    }
    bool isOpen(DialogBase& d) {
        auto& open = DialogBase::dialogsOpen();
        // A dialog that is on its way out still stands in the list, so hiding() is asked as well
        // and such a dialog counts as closed.
        return std::find(open.begin(), open.end(), &d) != open.end() && !d.hiding();
    }
    // The dialog opened last is at the end of the list. The plain pointer should be used before
    // that dialog closes.
    DialogBase* topBox() { return DialogBase::dialogsOpen().back(); }
    // Title and folder of each entry, in the order of the index. A project without a folder has an
    // empty second string.
    std::vector<std::pair<std::string, std::string>> index() {
        std::vector<std::pair<std::string, std::string>> out;
        for (auto item : DrawingData::xmlDrawData->child("data").children("item"))
            out.push_back({item.child("title").text().get(), item.child("folderName").text().get()});
        return out;
    }
    bool docExists(const std::string& name) { return DrawGlobals::docsPath(name).exists(); }

    std::unique_ptr<AppData> store;
    std::vector<std::pair<std::string, SelectProject>> told;
};

TEST_F(ProjectDialogsTest, BlankNamesAreRefusedAndSurroundingBlanksKept) {
    auto c = canvas("", 500);
    auto d = show<SavePlotletDialog>(*c);
    // A tab counts as blank too. Each refusal marks the field, keeps the dialog open and writes
    // nothing to the index.
    for (const char* blank : {"", "   ", " \t "}) {
        d->plotletName->setText(blank);
        tap(*d, IconTick);
        EXPECT_TRUE(d->plotletName->error()) << "\"" << blank << "\"";
        EXPECT_TRUE(isOpen(*d));
        EXPECT_TRUE(index().empty());
    }
    d->plotletName->setText("  Trip  ");
    tap(*d, IconTick);
    EXPECT_FALSE(d->plotletName->error());
    EXPECT_FALSE(isOpen(*d));
    EXPECT_EQ(index(), (std::vector<std::pair<std::string, std::string>>{{"  Trip  ", ""}}));
    EXPECT_EQ(c->drawingName(), "  Trip  ");
    EXPECT_FALSE(c->changes());
    // One message in total, so the three refused attempts told nothing.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, SavePlotletDialog::MSG_SAVED_PLOTLET);
    EXPECT_EQ(told[0].second.selectedTitle, "  Trip  ");
}

TEST_F(ProjectDialogsTest, AnotherProjectsNameInOtherCaseAsksAndItsTickReplacesThatProject) {
    // Same letters as the name typed below, but another id: 100 against 200. The difference in id
    // is what makes this a clash between two projects.
    saved("TRIP", 100);
    ASSERT_TRUE(docExists("100.drawing"));
    auto c = canvas("", 200);
    auto d = show<SavePlotletDialog>(*c);
    d->plotletName->setText("trip");
    tap(*d, IconTick);
    auto* question = topBox();
    ASSERT_NE(question, d.get());
    EXPECT_EQ(question->titleLabel()->text(), GetText::message("saveplotletdialog_overwrite_title"));
    // Declining leaves both sides as they were: the save dialog stays open, the old file remains
    // and the new one is not written.
    tap(*question, IconCross);
    EXPECT_TRUE(isOpen(*d));
    EXPECT_TRUE(docExists("100.drawing"));
    EXPECT_FALSE(docExists("200.drawing"));

    tap(*d, IconTick);
    // Accepting saves under id 200 and removes project 100 with its thumbnail. The index ends with
    // one entry, spelled as typed.
    tap(*topBox(), IconTick);
    EXPECT_FALSE(isOpen(*d));
    EXPECT_FALSE(docExists("100.drawing"));
    EXPECT_FALSE(docExists("100.drawing.thumb"));
    EXPECT_TRUE(docExists("200.drawing"));
    EXPECT_EQ(index(), (std::vector<std::pair<std::string, std::string>>{{"trip", ""}}));
}

TEST_F(ProjectDialogsTest, OwnNameInOtherCaseNeitherAsksNorKeepsACopy) {
    saved("Trip", 300);
    auto c = canvas("Trip", 300);
    auto d = show<SavePlotletDialog>(*c);
    const std::size_t before = DialogBase::dialogsOpen().size();
    d->plotletName->setText("TRIP");
    tap(*d, IconTick);
    // Fewer dialogs than before means that the save dialog has closed and no question has taken
    // its place. The equal id shows that the name belongs to this project itself.
    EXPECT_LT(DialogBase::dialogsOpen().size(), before);
    EXPECT_EQ(index(), (std::vector<std::pair<std::string, std::string>>{{"TRIP", ""}}));
}

TEST_F(ProjectDialogsTest, RenamingKeepsTheLastSavedStateAsASecondProjectUnlessNeverSaved) {
    saved("First", 400);
    auto c = canvas("First", 400);
    auto d = show<SavePlotletDialog>(*c);
    d->plotletName->setText("Second");
    tap(*d, IconTick);
    auto titles = index();
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0].first, "Second");
    EXPECT_EQ(titles[1].first, "First");
    // The canvas keeps id 400 under its new name, so the earlier state "First" has to live on
    // under another id.
    EXPECT_NE(DrawingData::findItem(400).child("title").text().get(), std::string("First"));

    auto fresh = canvas("", 401);
    auto d2 = show<SavePlotletDialog>(*fresh);
    d2->plotletName->setText("Third");
    tap(*d2, IconTick);
    // A canvas that was never saved has no earlier state to keep, so the index grows by one, from
    // two entries to three, and not by two.
    EXPECT_EQ(index().size(), 3u);
}

TEST_F(ProjectDialogsTest, AddedFolderShowsInUpperCaseAndBaseStoresNoFolder) {
    auto c = canvas("Holiday", 600, "work");
    auto d = show<SavePlotletDialog>(*c);
    EXPECT_EQ(d->chosenFolder(), "work");
    ASSERT_NE(d->addFolderButton(), nullptr);
    press(*d->addFolderButton());
    loop.advance(600);
    ASSERT_NE(InputDialog::input(), nullptr);
    // The blanks are trimmed and the name is shown in capitals, "TRAVEL", unlike a project title,
    // which keeps its blanks.
    InputDialog::input()->setText("  travel ");
    tap(*InputDialog::dialog(), IconTick);
    EXPECT_EQ(d->chosenFolder(), "TRAVEL");
    EXPECT_EQ(BrowseProjects::folders.back(), "TRAVEL");
    tap(*d, IconTick);
    // The same folder appears in two spellings: canvas and message give "travel", while the index
    // and the list of folders hold "TRAVEL".
    EXPECT_EQ(c->folderName(), "travel");
    EXPECT_EQ(index(), (std::vector<std::pair<std::string, std::string>>{{"Holiday", "TRAVEL"}}));
    EXPECT_EQ(told.back().second.selectedFolder, "travel");

    // A folder name the list already holds is not added twice.
    auto again = show<SavePlotletDialog>(*c);
    // The comparison ignores case, so "Work" selects the existing "work" instead of adding an
    // entry.
    again->addFolderName("Work");
    EXPECT_EQ(std::count(BrowseProjects::folders.begin(), BrowseProjects::folders.end(), "work"), 1);
    EXPECT_EQ(again->chosenFolder(), "work");
    // "base" stands for no folder and is stored as an empty string, both in the canvas and in the
    // index.
    again->folderName->setValue(std::string("base"));
    tap(*again, IconTick);
    EXPECT_EQ(c->folderName(), "");
    EXPECT_EQ(index(), (std::vector<std::pair<std::string, std::string>>{{"Holiday", ""}}));
}

TEST_F(ProjectDialogsTest, OpenDialogCarriesTheChosenFolderAndItsBinAsksTheController) {
    saved("Kept", 700, "home");
    auto project = std::make_shared<SelectProject>(
        pv::FileUrl::fromPath(DrawGlobals::docsPath("700.drawing").file()), "Kept", "", "home", 700, true);
    auto d = show<OpenPlotletDialog>(project);
    EXPECT_EQ(d->titleLabel()->text(), "Open plotlet");
    // The name is for reading only in this dialog; the folder can still be changed.
    EXPECT_FALSE(d->plotletName->field().type() == pv::TextFieldType::Input);
    // The card never loaded its picture: the dialog reads the thumbnail file.
    ASSERT_NE(d->backdrop(), nullptr);
    EXPECT_DOUBLE_EQ(d->backdrop()->alpha(), 0.33);
    // The choice is not the project's own folder "home", so the message proves that the dialog
    // passes on what was picked.
    d->folderName->setValue(std::string("work"));
    tap(*d, IconTick);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, OpenPlotletDialog::MSG_OPEN_PLOTLET);
    EXPECT_EQ(told[0].second.selectedFolder, "work");
    EXPECT_FALSE(isOpen(*d));

    auto bin = show<OpenPlotletDialog>(project);
    tap(*bin, IconBin);
    EXPECT_EQ(told.back().first, ProjectBaseDialog::MSG_DELETE_PLOTLET);
    EXPECT_TRUE(docExists("700.drawing")); // nothing goes before the controller's question
}

TEST_F(ProjectDialogsTest, CloudButtonOnlyOnlineWithCloudStorageAndNeverForAnOnlineProject) {
    struct Case {
        bool online, noStore, local;
        bool cloud;
    };
    // The columns are connection, storage switched off, local project and the expected cloud
    // button. The button needs a connection, storage and a local project together; each later row
    // breaks one of these.
    for (const Case& c : {Case{true, false, true, true}, Case{false, false, true, false}, Case{true, true, true, false},
                          Case{true, false, false, false}}) {
        DrawGlobals::connection = c.online;
        LoginManager::noOnlineStore = c.noStore;
        auto project = std::make_shared<SelectProject>(DrawGlobals::URL_SHARES + "1-99-5-e.zip", "Shared",
                                                       "1-99-5-e.zip", "", 0, c.local);
        auto open = show<OpenPlotletDialog>(project);
        EXPECT_EQ(open->cloudButton() != nullptr, c.cloud) << c.online << c.noStore << c.local;
        EXPECT_EQ(open->folderName != nullptr, c.local);
        EXPECT_NE(open->binButton(), nullptr);
        open->hide(false);
        // The save dialog has no online form to compare, so the last row ends here.
        if (!c.local) continue;
        auto cv = canvas("Mine", 800);
        auto save = show<SavePlotletDialog>(*cv);
        EXPECT_EQ(save->cloudButton() != nullptr, c.cloud) << c.online << c.noStore;
        EXPECT_EQ(save->binButton(), nullptr);
        save->hide(false);
    }
}

TEST_F(ProjectDialogsTest, SaveDialogsCloudButtonSavesANeverSavedProjectFirst) {
    DrawGlobals::connection = true;
    auto c = canvas("", 900);
    // Without changes there would seem to be nothing to save, but the upload needs a file on disk,
    // so a project that was never saved must be written first.
    c->setChanges(false);
    auto d = show<SavePlotletDialog>(*c);
    d->plotletName->setText("Cloudy");
    press(*d->cloudButton());
    loop.advance(600);
    EXPECT_TRUE(docExists("900.drawing"));
    // Just the upload message is told; the usual message after saving is left out.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, ProjectBaseDialog::MSG_SAVE_UPLOAD_ONLINE);
    EXPECT_EQ(told[0].second.selectedTitle, "Cloudy");
    EXPECT_FALSE(isOpen(*d));
}

TEST_F(ProjectDialogsTest, ExitFormBackLeavesUnsavedCrossStaysAndTickSavesThenCloses) {
    DrawGlobals::connection = true;
    saved("Draft", 1000);
    auto c = canvas("Draft", 1000);
    // The last argument asks for the exit form, and kCloseEdit replaces the usual message. In this
    // form the cloud button is hidden even though a connection exists, and a back button appears.
    auto d = show<SavePlotletDialog>(*c, GetText::message("editscreen_save_before_close"), kCloseEdit, true);
    EXPECT_FALSE(d->cloudButton()->visible());
    EXPECT_FALSE(d->progressStrip()->visible());
    ASSERT_NE(d->backButton(), nullptr);
    EXPECT_TRUE(button(*d, IconTick)->visible());
    EXPECT_TRUE(button(*d, IconCross)->visible());
    d->plotletName->setText("Renamed");
    // Leaves without saving: the close message is told, but the typed name is dropped and the
    // canvas keeps its changes.
    press(*d->backButton());
    loop.advance(600);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, kCloseEdit);
    EXPECT_EQ(index(), (std::vector<std::pair<std::string, std::string>>{{"Draft", ""}}));
    EXPECT_TRUE(c->changes());

    auto crossed = show<SavePlotletDialog>(*c, "", kCloseEdit, true);
    tap(*crossed, IconCross);
    // Still the one message from the back button, so the cross told nothing and the editor stays
    // open.
    EXPECT_EQ(told.size(), 1u);
    EXPECT_TRUE(c->changes());

    auto ticked = show<SavePlotletDialog>(*c, "", kCloseEdit, true);
    tap(*ticked, IconTick);
    // One more message, the close message, and not the usual saved message beside it. The changes
    // are cleared by then.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].first, kCloseEdit);
    EXPECT_FALSE(c->changes());
}

TEST_F(ProjectDialogsTest, FailedSaveShowsAMessageKeepsDialogChangesBackupAndTheOtherProject) {
    saved("Other", 1100);
    auto c = canvas("", 1200);
    // A backup exists before the attempt, so its presence at the end shows that a failed save does
    // not delete it.
    DrawingData::saveBackup(*c);
    ASSERT_TRUE(DrawingData::backupExists());
    // A folder where the project file goes.
    std::filesystem::create_directories(DrawGlobals::docsPath("1200.drawing").file() / "inside");
    auto d = show<SavePlotletDialog>(*c);
    d->plotletName->setText("other");
    tap(*d, IconTick);
    tap(*topBox(), IconTick); // replace "Other"
    EXPECT_EQ(topBox()->titleLabel()->text(), GetText::message("saveplotletdialog_failed_title"));
    EXPECT_TRUE(isOpen(*d));
    EXPECT_TRUE(c->changes());
    EXPECT_EQ(c->drawingName(), "");
    EXPECT_TRUE(DrawingData::backupExists());
    // Even after the tick on the question, the project to be replaced survives, so it may be
    // removed only once the new file has been written.
    EXPECT_TRUE(docExists("1100.drawing"));
    EXPECT_EQ(index(), (std::vector<std::pair<std::string, std::string>>{{"Other", ""}}));
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(logHas("the project could not be saved"));
}

} // namespace
