#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecoder.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/wait.h>

// scripts/run under a virtual X display opens the window, shows the stage
// (the picture read back from the window is not blank) and, told to quit,
// closes the way a user closing it would, with exit status 0.
TEST(AppWindow, OpensShowsTheStageAndQuitsCleanly) {
    if (!testing_support::haveTool("xvfb-run")) GTEST_SKIP() << "xvfb-run missing";
    testing_support::TempHome home;
    auto shot = home.path() / "window.png";
    auto log = home.path() / "run.log";
    std::string cmd = std::string("cd '") + PENVELLA_SOURCE_DIR + "' && BUILD_DIR='" + PENVELLA_BUILD_DIR +
                      "' SDL_AUDIODRIVER=dummy xvfb-run -a -n $((100 + $$ % 800)) -s '-screen 0 1280x800x24' scripts/run --quit-after-frames 30"
                      " --size 800x600 --screenshot '" + shot.string() + "' >'" + log.string() + "' 2>&1";
    int status = std::system(cmd.c_str());
    std::ifstream in(log);
    std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status)) << output;
    ASSERT_EQ(WEXITSTATUS(status), 0) << output;

    std::ifstream f(shot, std::ios::binary);
    std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(png.empty()) << output;
    auto decoded = pv::ImageDecoder::decode(png);
    ASSERT_TRUE(decoded) << decoded.error;
    auto image = decoded.bitmap;
    EXPECT_EQ(image->width(), 800);
    EXPECT_EQ(image->height(), 600);
    std::set<uint32_t> colours;
    for (int y = 0; y < image->height(); y += 4)
        for (int x = 0; x < image->width(); x += 4) colours.insert(image->getPixel(x, y));
    EXPECT_GT(colours.size(), 2u); // background, the card and its text
}
