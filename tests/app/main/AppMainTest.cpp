/*
 * Takes the application's root object through its start and checks each stage at exact times on
 * the test loop. Adding the root to the stage runs the first phase, which sets the machine id and
 * the globals; a timer later adds the controller with the start-up layer above it, and the layer
 * then plays, fades and is removed. Other tests cover the idle frame rate and the scale chosen on
 * a resize. Much of the state is static, so the fixture resets it before and after each test.
 */
#include "UiFixture.h"
#include "app/AppMain.h"
#include "app/AssetStartupMovie.h"
#include "app/DrawGlobals.h"
#include "app/ScreenManager.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/DrawingData.h"
#include "app/dataStore/ServiceEndpoints.h"
#include "app/database/LoginManager.h"
#include "app/utilities/SupportLog.h"
#include "platform/io/SharedRecord.h"
#include "platform/net/FakeServer.h"
#include "platform/shell/Application.h"
#include "platform/shell/DeviceInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

class AppMainTest : public UiTest {
protected:
    AppMainTest() {
        VantrelBus::init();
        DrawingData::xmlDrawData.reset();
        LoginManager::reset();
        // The port has no listener, so a service call made during start-up fails locally and does
        // not reach a real server.
        ServiceEndpoints::pointAt("http://127.0.0.1:" + std::to_string(testing_support::FakeServer::unusedPort()));
        DrawGlobals::stage.reset(); // the entry object sets it
        DrawGlobals::screenWidth = DrawGlobals::screenHeight = 0;
        auto& device = pv::DeviceInfo::of(loop);
        // The width of 1920 and the DPI of 96 come back in the log line that the resize test looks
        // for.
        device.screenResolutionX = 1920;
        device.screenResolutionY = 1080;
        device.screenDPI = 96;
        stage().setFrameRate(30);
    }
    // The stage shares ownership of the root, so it is removed there before the pointer is
    // dropped. Pending work then runs before the static data it might use is reset.
    ~AppMainTest() override {
        if (root) stage().removeChild(root.get());
        root.reset();
        loop.processPending();
        DrawingData::xmlDrawData.reset();
        LoginManager::reset();
        DrawGlobals::connection = false;
    }
    // Adding the root to the stage is what starts it. Tests read the machine id straight
    // afterwards without turning the loop, so the first phase has to finish inside this call. The
    // empty Screens gives the controller no screen factories.
    void attach() {
        root = std::make_shared<AppMain>(DrawnController::Screens{});
        stage().addChild(root);
    }
    std::vector<std::string> logLines() {
        std::vector<std::string> out;
        std::istringstream in(SupportLog::getLog());
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) out.push_back(l);
        return out;
    }
    std::shared_ptr<AppMain> root;
};

TEST_F(AppMainTest, MachineIDIsMadeOnceAndEachRunAddsItsStartTime) {
    attach();
    std::smatch m;
    std::string first = DrawGlobals::machineID;
    // The id is 40 hex digits, a number of one to four digits, a "-" and the start time. The match
    // object holds positions inside first, so that string must not change while m is in use.
    ASSERT_TRUE(std::regex_match(first, m, std::regex(R"(([0-9a-f]{40})(\d{1,4})-(\d+))"))) << first;
    std::string stored = pv::SharedRecord::open(AppMain::MACHINE_ID).getString(AppMain::MACHINE_ID);
    // Only the part before the "-" is stored; the start time is put on again in each run.
    EXPECT_EQ(stored, m[1].str() + m[2].str());
    EXPECT_LT(std::stoi(m[2].str()), 5000);

    // A later run: the stored part stays, only the time after "-" moves.
    stage().removeChild(root.get());
    root.reset();
    // The clock moves on before the second start, or both runs could carry the same time and the
    // last check would fail.
    loop.advance(5000);
    VantrelBus::init();
    attach();
    EXPECT_EQ(DrawGlobals::machineID.substr(0, DrawGlobals::machineID.find('-')), stored);
    EXPECT_NE(DrawGlobals::machineID, first);
}

TEST_F(AppMainTest, DamagedMachineIDRecordGetsANewIdentifier) {
    auto record = pv::SharedRecord::open(AppMain::MACHINE_ID);
    record.setString(AppMain::MACHINE_ID, "x");
    // A proper record is written first so that a file exists to be damaged. The loop below finds
    // it by name anywhere under the home folder, which spares the test from knowing the storage
    // layout.
    record.flush();
    for (auto& f : std::filesystem::recursive_directory_iterator(home.path()))
        if (f.is_regular_file() && f.path().filename().string().find(AppMain::MACHINE_ID) != std::string::npos)
            std::ofstream(f.path(), std::ios::binary | std::ios::trunc) << "\x02garbage{";
    attach();
    EXPECT_TRUE(std::regex_match(DrawGlobals::machineID, std::regex(R"([0-9a-f]{40}\d{1,4}-\d+)"))) << DrawGlobals::machineID;
    // The new identifier must also replace the damaged record, or the next run would make yet
    // another one.
    EXPECT_EQ(pv::SharedRecord::open(AppMain::MACHINE_ID).getString(AppMain::MACHINE_ID),
              DrawGlobals::machineID.substr(0, DrawGlobals::machineID.find('-')));
}

TEST_F(AppMainTest, StartedIsTheRunsFirstLineAndTheSecondPhaseComesFortyMsLater) {
    attach();
    auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("Started"), std::string::npos) << lines.front();
    EXPECT_EQ(DrawGlobals::stage.get(), &stage());
    EXPECT_EQ(DrawGlobals::iPadPathDocs, DrawGlobals::basePath + "Documents/");
    EXPECT_FALSE(root->controller());
    // Checked one millisecond before the limit and again exactly on it, so a delay that is shorter
    // or longer is caught.
    loop.advance(AppMain::SECOND_PHASE_MS - 1);
    EXPECT_FALSE(root->controller());
    loop.advance(1);
    ASSERT_TRUE(root->controller());
    EXPECT_EQ(root->controller()->parent(), root.get());
    ASSERT_TRUE(root->startupLayer());
    // The start-up layer lies above the controller.
    EXPECT_EQ(root->getChildIndex(root->startupLayer()), root->numChildren() - 1);
    EXPECT_DOUBLE_EQ(pv::Application::of(loop).idleThreshold(), AppMain::TIME_BEFORE_IDLE);
    EXPECT_EQ(stage().quality(), pv::StageQuality::Medium);
}

TEST_F(AppMainTest, StartUpAnimationPlaysOnceThenTheLayerFadesAndGoes) {
    attach();
    loop.advance(AppMain::SECOND_PHASE_MS);
    auto* movie = root->startupMovie();
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->totalFrames(), 105);
    // The animation has 105 frames. After 100 it still shows, and the last 5 bring it to its end
    // and hide it.
    loop.runFrames(100);
    EXPECT_TRUE(movie->visible());
    EXPECT_DOUBLE_EQ(root->startupLayer()->alpha(), 1);
    loop.runFrames(5);
    EXPECT_EQ(movie->currentFrame(), 105);
    EXPECT_FALSE(movie->visible());
    ASSERT_TRUE(root->startupLayer());
    // The fade is caught partway at 250 ms, where alpha lies strictly between 0 and 1. By 550 ms
    // the layer is gone.
    loop.advance(250);
    ASSERT_TRUE(root->startupLayer());
    EXPECT_GT(root->startupLayer()->alpha(), 0);
    EXPECT_LT(root->startupLayer()->alpha(), 1);
    loop.advance(300);
    EXPECT_FALSE(root->startupLayer());
    EXPECT_FALSE(root->startupMovie());
    EXPECT_EQ(root->numChildren(), 1); // the controller alone
}

TEST_F(AppMainTest, IdleDropsToOneFramePerSecondAndInputRestoresTheStartRate) {
    attach();
    loop.advance(AppMain::SECOND_PHASE_MS);
    EXPECT_DOUBLE_EQ(root->startFrameRate(), 30);
    // The idle time is in seconds and the loop counts milliseconds, hence the factor of 1000; the
    // extra second takes the clock past the limit.
    loop.advance(AppMain::TIME_BEFORE_IDLE * 1000 + 1000);
    EXPECT_DOUBLE_EQ(stage().frameRate(), 1);
    host.input().pointerMove(10, 10);
    loop.processPending();
    // The rate to return to is the 30 the fixture gave the stage before the root was attached.
    // Handling the input is enough, with no further time needed.
    EXPECT_DOUBLE_EQ(stage().frameRate(), 30);
}

TEST_F(AppMainTest, ResizeRuleAppliesAtFirstSizeAndToTheStartUpLayer) {
    attach();
    EXPECT_DOUBLE_EQ(root->width(), 1024);
    EXPECT_DOUBLE_EQ(root->height(), 768);
    EXPECT_DOUBLE_EQ(root->scaleX(), 1);
    EXPECT_TRUE(logHas("Scale set to 1 with a DPI of 96 and width of 1920"));
    loop.advance(AppMain::SECOND_PHASE_MS);
    host.resize(1280, 720);
    EXPECT_DOUBLE_EQ(root->width(), 1280);
    EXPECT_DOUBLE_EQ(root->startupLayer()->width(), 1280);
    EXPECT_DOUBLE_EQ(root->startupLayer()->height(), 720);
    EXPECT_DOUBLE_EQ(root->controller()->width(), 1280);

    // A phone-sized screen: scaled up, the logical screen smaller.
    DrawGlobals::deviceResolutionX = 1080;
    DrawGlobals::deviceResolutionY = 1920;
    DrawGlobals::deviceDpi = 480;
    // The device values have to be in place before the resize, which works out the scale from
    // them. Here it becomes 2.5, so 1080 pixels across make a logical width of 1080 / 2.5 = 432.
    host.resize(1080, 1920);
    EXPECT_DOUBLE_EQ(root->scaleX(), 2.5);
    EXPECT_EQ(DrawGlobals::actualScreenWidth(), 432);
    EXPECT_DOUBLE_EQ(root->startupLayer()->width(), 432);
}

TEST_F(AppMainTest, ShowOnTopSizesAndScalesLikeTheRootView) {
    auto view = std::make_shared<ContainerBase>();
    // The fixture cleared the global stage and no root has set it yet, so there is nowhere to show
    // the view.
    EXPECT_FALSE(ScreenManager::showOnTop(view));
    attach();
    DrawGlobals::deviceResolutionX = 1080;
    DrawGlobals::deviceResolutionY = 1920;
    DrawGlobals::deviceDpi = 480;
    ASSERT_TRUE(ScreenManager::showOnTop(view));
    EXPECT_EQ(view->parent(), &stage());
    EXPECT_EQ(stage().getChildIndex(view.get()), stage().numChildren() - 1);
    // The stage is still 1024 wide. The view gets 1024 / 2.5, which is 1024 * 0.4 = 409.6, and its
    // scale of 2.5 fills the full width again.
    EXPECT_DOUBLE_EQ(view->width(), 1024 * 0.4);
    EXPECT_DOUBLE_EQ(view->scaleY(), 2.5);
    // The fixture's destructor removes only the root, so the view has to be taken off the stage
    // here.
    stage().removeChild(view.get());
}

} // namespace
