/*
 * Runs the BrowseImages picker's Dropbox view against a fake account, once empty and once holding
 * an SVG and a PNG. The fixture points the uploader at the fake and stores an access token before
 * a test builds its picker, so getDropBoxImages starts from a finished sign-in. Results are seen
 * in two ways: dialogs and cells, which the tests wait for with runUntil, and bus messages, which
 * the fixture gathers in told.
 */
#include "app/ui/UiFixture.h"

#include "app/bus/VantrelBus.h"
#include "app/screens/edit/images/BrowseImages.h"
#include "app/screens/edit/images/ImageItem.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/utilities/AnySnapshotLoader.h"
#include "app/uploader/UploadDropBox.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"
#include "platform/io/MemorySecureStore.h"
#include "platform/net/FakeDropbox.h"

#include <nlohmann/json.hpp>

namespace {

constexpr double kBound = 15000;

// The picker's Dropbox view against a fake Dropbox with a remembered sign-in.
class BrowseImagesDropBoxTest : public UiTest {
protected:
    BrowseImagesDropBoxTest() {
        DrawGlobals::setStoragePaths();
        DrawGlobals::connection = true;
        VantrelBus::init();
        for (const char* id : {BrowseImages::MSG_IMAGE_SVG_BYTES_ADD, BrowseImages::MSG_IMAGE_BITMAP_BYTES_ADD}) {
            std::string name = id;
            // The name is captured as a std::string, so each listener owns its copy. The any_cast
            // throws if the payload is not a byte vector, which makes the payload type part of
            // what is tested.
            VantrelBus::listen(id, VantrelBus::fn([this, name](const BusData& d) {
                                   told.emplace_back(name, std::any_cast<std::vector<uint8_t>>(d));
                               }));
        }
        UploadBase::setSecureStore(&store);
        UploadDropBox::APP_KEY = fake.appKey;
        UploadDropBox::APP_SECRET = fake.appSecret;
        // All three hosts lead to the fake, so listing, download and sign-in addresses all resolve
        // to the same local server.
        UploadDropBox::API_HOST = UploadDropBox::CONTENT_HOST = UploadDropBox::WEB_HOST = fake.url();
        UploadDropBox::accpeted = false;
        auto [key, secret] = fake.issueAccess();
        nlohmann::json j = {{"requestTokenKey", ""}, {"requestTokenSecret", ""}, {"accessTokenKey", key},
                            {"accessTokenSecret", secret}};
        store.store(UploadDropBox::SOName, j.dump());
    }
    ~BrowseImagesDropBoxTest() override {
        // Loops over a copy, so a hide that changes the open list cannot break the iteration.
        for (DialogBase* d : std::vector<DialogBase*>(DialogBase::dialogsOpen())) d->hide(false);
        loop.advance(1000);
        // The store is a member and dies after this body, so the shared pointer to it has to be
        // cleared here.
        UploadBase::setSecureStore(nullptr);
        UploadDropBox::accpeted = false;
        DrawGlobals::connection = false;
    }
    std::string topTitle() {
        auto& open = DialogBase::dialogsOpen();
        return open.empty() || !open.back()->titleLabel() ? "" : open.back()->titleLabel()->text();
    }

    testing_support::FakeDropbox fake;
    pv::MemorySecureStore store;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> told;
};

} // namespace

TEST_F(BrowseImagesDropBoxTest, AnEmptyAccountSaysSoAndKeepsTheView) {
    auto picker = std::make_shared<BrowseImages>(true);
    stage().addChild(picker);
    loop.advance(600);
    // Counted once the picker is on stage, so the wait below is for one dialog more, whatever the
    // picker itself added.
    const size_t before = DialogBase::dialogsOpen().size();
    picker->getDropBoxImages();
    ASSERT_TRUE(loop.runUntil([&] { return DialogBase::dialogsOpen().size() > before; }, kBound));
    EXPECT_EQ(topTitle(), "Dropbox");
    EXPECT_TRUE(picker->libraryButton().highlight()); // the view it had
}

TEST_F(BrowseImagesDropBoxTest, FilesBecomeCellsByKindAndAPickAnswersWithTheDownloadedBytes) {
    const auto png = pv::PNGEncoder::encode(*pv::BitmapData::create(5, 5, true, 0xFF884422));
    fake.addFile("/pics/cat.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0 0 L9 9\" stroke=\"#000\"/></svg>");
    fake.addFile("/dog.png", std::string(png.begin(), png.end()));
    auto picker = std::make_shared<BrowseImages>(true);
    stage().addChild(picker);
    loop.advance(600);
    picker->getDropBoxImages();
    ASSERT_TRUE(loop.runUntil([&] { return picker->cells().size() == 2; }, kBound));
    ImageItem* svg = nullptr;
    ImageItem* bitmap = nullptr;
    // No cell order is assumed. Whatever is not an SVG lands in bitmap, which is why its message
    // is checked separately below.
    for (auto* c : picker->cells()) (c->selectMessage == BrowseImages::MSG_IMAGE_SVG_BYTES_READY ? svg : bitmap) = c;
    ASSERT_TRUE(svg && bitmap);
    EXPECT_EQ(svg->internalName, "/pics/cat.svg");
    EXPECT_EQ(bitmap->selectMessage, BrowseImages::MSG_IMAGE_BITMAP_BYTES_READY);
    ASSERT_TRUE(loop.runUntil([&] { return bitmap->asl && bitmap->asl->picture(); }, kBound));
    // selectImageItem takes the grid's item, not the cell, so the item is found by the display
    // object it holds.
    for (int i = 0; i < picker->grid().itemCount(); ++i)
        if (picker->grid().getItem(i)->displayObject.get() == bitmap) picker->selectImageItem(*picker->grid().getItem(i));
    // The loop does not run between the pick and this check, so the message must be out by the
    // time selectImageItem returns.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, BrowseImages::MSG_IMAGE_BITMAP_BYTES_ADD);
    EXPECT_EQ(told[0].second, png);
    EXPECT_TRUE(picker->hiding());
}
