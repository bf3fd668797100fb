/*
 * Drives the defaults dialog through its spinners and buttons and checks what reaches the global
 * defaults, the settings file and the browser launcher. The fixture resets the globals, then
 * listens for the dialog's change message, counts it and saves the settings if a test has created
 * them. A tick therefore runs from the dialog through the bus into a file, which xmllint then
 * reads independently of the app. Globals or a settings file have to be in place before open(),
 * because the dialog takes its start values from them.
 */
#include "UiFixture.h"
#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/GoogleLog.h"
#include "app/dataStore/Settings.h"
#include "app/images/ImageFavourites.h"
#include "app/regionalise/GetText.h"
#include "app/screens/system/DefaultsDialog.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/SpinnerControl.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "platform/shell/SystemBrowser.h"

#include <cstdio>
#include <fstream>

namespace {

class DefaultsDialogTest : public UiTest {
protected:
    DefaultsDialogTest() {
        DrawGlobals::setStoragePaths();
        DrawGlobals::resetDefaults();
        GoogleLog::reset();
        // A loopback address on port 1 keeps whatever is sent to the collector on this machine.
        GoogleLog::COLLECTOR_URL = "http://127.0.0.1:1/collect";
        VantrelBus::init();
        VantrelBus::listen(DefaultsDialog::MSG_DEFAULTS_CHANGED, VantrelBus::fn([this](const BusData&) {
            ++changed;
            if (settings) settings->save();
        }));
        // Stands in for starting a browser: it records the last argument, which the account test
        // expects to be the page address, and reports success.
        pv::SystemBrowser::of(loop).setLauncher([this](const std::vector<std::string>& argv) {
            opened.push_back(argv.back());
            return true;
        });
    }
    ~DefaultsDialogTest() override {
        // Walks a copy, so a hide that takes a dialog off the open list cannot disturb the loop.
        for (auto* d : std::vector<DialogBase*>(DialogBase::dialogsOpen())) d->hide(false);
        loop.advance(1000);
        GoogleLog::reset();
        DrawGlobals::resetDefaults();
    }
    std::shared_ptr<DefaultsDialog> open() {
        auto d = std::make_shared<DefaultsDialog>();
        InstantDialog::showOnDisplayRoot(d);
        loop.advance(600);
        return d;
    }
    // Looks only at the direct children of the bottom toolbar and presses the first button with
    // this icon, then advances the loop so the dialog can react. If none matches, the test is
    // marked failed but goes on.
    void tap(DialogBase& d, const IconClass& icon) {
        for (auto& c : d.toolbarBottom->children())
            if (auto b = std::dynamic_pointer_cast<BookButton>(c); b && b->iconClass() == icon) {
                press(*b);
                loop.advance(600);
                return;
            }
        ADD_FAILURE() << "no " << icon.name();
    }
    // A dialog that is still listed but already hiding counts as closed.
    bool isOpen(DialogBase& d) {
        auto& all = DialogBase::dialogsOpen();
        return std::find(all.begin(), all.end(), &d) != all.end() && !d.hiding();
    }
    std::string settingsPath() { return DrawGlobals::docsPath(Settings::SETTINGSDB).file().string(); }
    // One attribute of the settings file as xmllint reads it.
    std::string xmllintAttribute(const std::string& name) {
        // XPath string() yields the value with its entities decoded, and an empty string when the
        // attribute is missing. An unreadable file gives empty output too, so the callers compare
        // with a definite value.
        std::string cmd = "xmllint --xpath 'string(/settings/@" + name + ")' '" + settingsPath() + "' 2>/dev/null";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, p)) out += buf;
            pclose(p);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }

    int changed = 0;
    // Null unless a test needs the file; the change listener saves only when it is set.
    std::unique_ptr<Settings> settings;
    std::vector<std::string> opened;
};

TEST_F(DefaultsDialogTest, SpinnersHoldTheirRangesStepsUnitsAndStartValues) {
    DrawGlobals::defaultAutosaveTiming = 5;
    // The global is in milliseconds while the spinner works in seconds, so 2500 has to show as
    // 2.5.
    DrawGlobals::defaultTransitionTime = 2500;
    DrawGlobals::defaultPauseTime = 1.5;
    DrawGlobals::defaultMaxDrawTime = 12;
    auto d = open();
    const std::string secs = " " + GetText::message("defaultsdialog_default_secs");
    struct Case {
        SpinnerControl* spinner;
        double start, min, max, step;
        std::string unit, labelKey;
    };
    // The numbers are start, minimum, maximum and step, in the order of the fields.
    const std::vector<Case> cases = {
        {d->autoSave.get(), 5, 0, 30, 1, "m" + GetText::message("defaultsdialog_default_mins"),
         "defaultsdialog_default_auto_save"},
        {d->timeTransition.get(), 2.5, 0, 60, 0.5, secs, "defaultsdialog_default_transition"},
        {d->timePause.get(), 1.5, 0, 60, 0.5, secs, "defaultsdialog_default_pause"},
        {d->timeMaxDraw.get(), 12, 1, 60, 1, secs, "defaultsdialog_default_max_draw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labelKey);
        EXPECT_EQ(c.spinner->value(), c.start);
        EXPECT_EQ(c.spinner->width(), DefaultsDialog::CONTROL_WIDTH);
        ASSERT_NE(c.spinner->label(), nullptr);
        EXPECT_EQ(c.spinner->label()->text(), GetText::message(c.labelKey));
        const std::string shown = c.spinner->valueText().text();
        // Compares only the end of the text with the unit, which leaves the number's format open.
        EXPECT_EQ(shown.substr(shown.size() - c.unit.size()), c.unit) << shown;
        // Stepping is checked before the limits, while the spinner still holds its start value:
        // 2.5 with a step of 0.5 gives 3.
        press(c.spinner->plusArrow());
        EXPECT_DOUBLE_EQ(c.spinner->value(), c.start + c.step);
        // Values far outside the range are pulled to the nearest limit, not refused.
        c.spinner->setValue(-100);
        EXPECT_EQ(c.spinner->value(), c.min);
        c.spinner->setValue(1000);
        EXPECT_EQ(c.spinner->value(), c.max);
    }
}

TEST_F(DefaultsDialogTest, TickStoresTheValuesTransitionInMillisecondsAndTellsTheChange) {
    auto d = open();
    d->autoSave->setValue(0);
    d->timeTransition->setValue(2.5);
    d->timePause->setValue(4);
    d->timeMaxDraw->setValue(0); // the spinner's floor holds it at 1
    tap(*d, IconTick);
    // Four values were set, yet one tick sends one message.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(DrawGlobals::defaultAutosaveTiming, 0);
    EXPECT_EQ(DrawGlobals::defaultTransitionTime, 2500);
    EXPECT_EQ(DrawGlobals::defaultPauseTime, 4);
    EXPECT_EQ(DrawGlobals::defaultMaxDrawTime, 1);
    EXPECT_FALSE(isOpen(*d));

    // The cross must drop the 9: the pause time stays at the 4 stored by the tick, and no second
    // message is sent.
    auto crossed = open();
    crossed->timePause->setValue(9);
    tap(*crossed, IconCross);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(DrawGlobals::defaultPauseTime, 4);
}

TEST_F(DefaultsDialogTest, FirstRunConfirmedUnchangedWritesTheSixDefaults) {
    if (!testing_support::haveTool("xmllint")) GTEST_SKIP() << "xmllint missing: the settings file is not judged";
    settings = std::make_unique<Settings>();
    // Creating Settings must not write the file by itself, or the test would not show that the
    // tick does.
    ASSERT_FALSE(DrawGlobals::docsPath(Settings::SETTINGSDB).exists());
    // Nothing was edited, so this also shows that a tick sends the change message, and thereby
    // saves, without any difference in the values.
    tap(*open(), IconTick);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"defaultLocal", "yes"},          {"defaultAutosaveTiming", "3"}, {"defaultTransitionTime", "1000"},
        {"defaultImageQuality", "400"},   {"defaultPauseTime", "0.5"},    {"defaultMaxDrawTime", "30"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(xmllintAttribute(name), value) << name;
    // A new file holds them in this order.
    const std::string text = DrawGlobals::docsPath(Settings::SETTINGSDB).readTextFile();
    std::size_t last = 0;
    for (const auto& entry : expected) {
        const std::size_t at = text.find(entry.first + "=");
        ASSERT_NE(at, std::string::npos) << entry.first;
        EXPECT_GT(at, last) << entry.first << " in " << text;
        last = at;
    }
}

TEST_F(DefaultsDialogTest, AnExtraAttributeSurvivesAConfirmedDialog) {
    if (!testing_support::haveTool("xmllint")) GTEST_SKIP() << "xmllint missing: the settings file is not judged";
    DrawGlobals::docsPath(Settings::SETTINGSDB)
        .writeTextFile("<settings defaultAutosaveTiming=\"7\" keepMe=\"ours &amp; theirs\"/>");
    // Created after the file is written, so that the 7 is loaded and shows in the spinner below.
    settings = std::make_unique<Settings>();
    auto d = open();
    EXPECT_EQ(d->autoSave->value(), 7);
    d->timePause->setValue(2);
    tap(*d, IconTick);
    // The ampersand comes back decoded once, so saving neither lost the escape nor doubled it.
    EXPECT_EQ(xmllintAttribute("keepMe"), "ours & theirs");
    EXPECT_EQ(xmllintAttribute("defaultPauseTime"), "2");
    EXPECT_EQ(xmllintAttribute("defaultAutosaveTiming"), "7");
}

TEST_F(DefaultsDialogTest, ClearRecentImagesAsksInItsOwnMessageBox) {
    {
        ImageFavourites favourites;
        favourites.addToFavourtiesFile(Bytes{'<', 's', 'v', 'g', '/', '>'}, "svg");
        favourites.saveFavourites();
        ASSERT_EQ(favourites.favourites.size(), 1u);
    }
    auto d = open();
    press(d->clearRecentButton());
    loop.advance(600);
    // The newest dialog is at the back of the list; if no box had opened, this would be the
    // defaults dialog itself.
    auto* box = DialogBase::dialogsOpen().back();
    ASSERT_NE(box, d.get());
    EXPECT_EQ(box->titleLabel()->text(), GetText::message("browseimages_clear_history_dialog_title"));
    tap(*box, IconCross);
    // A new ImageFavourites shows what is stored, not what an earlier object still holds.
    EXPECT_EQ(ImageFavourites().favourites.size(), 1u);

    press(d->clearRecentButton());
    loop.advance(600);
    tap(*DialogBase::dialogsOpen().back(), IconTick);
    EXPECT_TRUE(ImageFavourites().favourites.empty());
    EXPECT_TRUE(isOpen(*d));
    // Clearing the images takes effect at once and is not a change of defaults, so no message is
    // sent.
    EXPECT_EQ(changed, 0);
}

TEST_F(DefaultsDialogTest, AccountButtonOpensTheAccountPageAndTheDialogStays) {
    auto d = open();
    press(d->accountButton());
    loop.advance(100);
    EXPECT_EQ(opened, (std::vector<std::string>{DrawGlobals::URL_ACCOUNT}));
    EXPECT_TRUE(isOpen(*d));
}

} // namespace
