/*
 * Tests the hand picker, the hand preview and the current-hand dialog against a local server.
 * host() sets both the list the gateway answers with and the pictures served under /hands/, and
 * open() then shows a picker that fetches them. Results are read from the grid, from app.hands,
 * from the files in the hands folder and from the bus messages gathered in told. The server's
 * handlers run off the test's thread, so the data they share with the test is guarded by a mutex
 * and the call counter is atomic. Service addresses and other globals are changed in the
 * constructor and put back or cleared in the destructor.
 */
#include "app/ui/UiFixture.h"

#include "app/model_support/Judges.h"

#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/database/ServerDataBase.h"
#include "app/drawing/CustomHand.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/EasyDrawImage.h"
#include "app/drawing/Hand.h"
#include "app/screens/edit/hands/HandCurrentChange.h"
#include "app/screens/edit/hands/HandItem.h"
#include "app/screens/edit/hands/PreviewHandSelection.h"
#include "app/screens/edit/hands/SelectHandDialog.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/utilities/AnySnapshotLoader.h"
#include "platform/codec/Digest.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"
#include "platform/io/FileUrl.h"
#include "platform/io/Files.h"
#include "platform/net/AmfPacket.h"
#include "platform/net/FakeServer.h"

#include <atomic>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Upper limit for waits on real network work; runUntil returns as soon as its condition holds, so
// a passing test rarely comes near it.
constexpr double kBound = 15000;

// A plain one-colour PNG. A different colour or width gives different bytes and so a different
// digest, which lets tests tell pictures apart.
std::vector<uint8_t> picture(uint32_t argb, int w = 40) {
    return pv::PNGEncoder::encode(*pv::BitmapData::create(w, 50, true, argb));
}

struct OnlineHandFixture {
    // The url is the stem of the served names: the host answers url.hand1, url.hand2 and
    // url_75.jpg below /hands/.
    std::string url, name;
    std::vector<uint8_t> first, second; // what the host serves; empty: 404
    std::string md5String;               // the identity the list gives
};

class HandPickersTest : public UiTest {
protected:
    // Routes are registered before the server starts, and the addresses are pointed at it after
    // that, when its own URL can be asked for.
    HandPickersTest() {
        CustomHand::resetRun();
        DrawGlobals::setStoragePaths();
        DrawGlobals::appData = &app;
        DrawGlobals::connection = true;
        SelectHandDialog::onlineHandsData().reset();
        app.resetHands();
        VantrelBus::init();
        for (const char* id : {"reply", HandCurrentChange::MSG_GOT_NEW_HAND_FOR_ELEMENT,
                               HandCurrentChange::MSG_PICK_NEW_CUSTOM_HAND}) {
            std::string name = id;
            // The pointer form of any_cast gives null for a payload of another type instead of
            // throwing, so such a message is still recorded, with a null hand.
            VantrelBus::listen(id, VantrelBus::fn([this, name](const BusData& d) {
                                   std::shared_ptr<CustomHand> hand;
                                   if (auto* h = std::any_cast<std::shared_ptr<CustomHand>>(&d)) hand = *h;
                                   told.emplace_back(name, hand);
                               }));
        }
        pen = {"pen", "Pen", picture(0xFF2040A0), picture(0xFF10A040, 30), ""};
        // A hand's identity is the MD5 of its first picture followed by that of its second, 32 hex
        // digits each.
        pen.md5String = pv::Digest::md5(pen.first) + pv::Digest::md5(pen.second);
        server.server().Post("/services/gateway.php", [this](const httplib::Request& q, httplib::Response& r) {
            auto packet = pv::AmfPacket::tryDecode(reinterpret_cast<const uint8_t*>(q.body.data()), q.body.size());
            if (!packet || packet->messages.empty()) {
                r.status = 400;
                return;
            }
            // Counted after the packet decodes, so calls is the number of readable requests, not
            // of connections.
            ++calls;
            pv::AmfValue answer;
            {
                // Held just long enough to copy the answer, so a test can swap the list while the
                // server is running.
                std::lock_guard lock(mutex);
                answer = listAnswer;
            }
            pv::AmfPacket reply;
            // An AMF result is addressed to the request's response target with /onResult added, so
            // a target of /1 is answered at /1/onResult.
            reply.messages.push_back({packet->messages[0].response + "/onResult", "null", answer, false});
            auto bytes = reply.encode();
            r.set_content(std::string(bytes.begin(), bytes.end()), "application/x-amf");
        });
        server.server().Get(R"(/hands/(.*))", [this](const httplib::Request& q, httplib::Response& r) {
            const std::string name = q.matches[1].str();
            std::lock_guard lock(mutex);
            for (const auto& h : hosted) {
                const std::vector<uint8_t>* body = nullptr;
                if (name == h.url + ".hand1") body = &h.first;
                if (name == h.url + ".hand2") body = &h.second;
                if (name == h.url + "_75.jpg") body = &h.first;
                if (!body) continue;
                // An empty picture stands for a file the host does not have. An empty first
                // picture makes the thumbnail missing too, since both come from the same bytes.
                if (body->empty()) {
                    r.status = 404;
                    return;
                }
                r.set_content(std::string(body->begin(), body->end()), "image/png");
                return;
            }
            r.status = 404;
        });
        server.start();
        savedHost = ServerDataBase::SERVICE_HOST;
        ServerDataBase::SERVICE_HOST = server.url("");
        ServerDataBase::resetConnection();
        savedHands = DrawGlobals::URL_HANDS;
        DrawGlobals::URL_HANDS = server.url("/hands/");
    }
    ~HandPickersTest() override {
        // Loops over a copy, because hiding a dialog may change the open list. The loop then runs
        // on so that closing ends while the globals are still in place.
        for (DialogBase* d : std::vector<DialogBase*>(DialogBase::dialogsOpen())) d->hide(false);
        loop.advance(1000);
        ServerDataBase::SERVICE_HOST = savedHost;
        ServerDataBase::resetConnection();
        DrawGlobals::URL_HANDS = savedHands;
        DrawGlobals::appData = nullptr;
        DrawGlobals::connection = false;
        // The online list outlives a dialog, so it is dropped here to make the next test fetch its
        // own.
        SelectHandDialog::onlineHandsData().reset();
    }

    // The name is put into the XML as it stands, so test names must not contain quotes, ampersands
    // or angle brackets.
    void host(const std::vector<OnlineHandFixture>& hands) {
        std::vector<pv::AmfValue> rows;
        for (const auto& h : hands)
            rows.push_back(pv::AmfObject::anonymous(
                {{"XML", "<customHand handName=\"" + h.name + "\" url=\"" + h.url + "\" md5=\"" + h.md5String +
                             "\" offset1X=\"3\" offset1Y=\"4\" handBehind=\"no\"/>"},
                 {"MD5String", h.md5String}}));
        // Pictures and list change under one lock, so a request sees either the old pair or the
        // new one.
        std::lock_guard lock(mutex);
        hosted = hands;
        listAnswer = pv::AmfValue::list(rows);
    }
    std::shared_ptr<SelectHandDialog> open(bool moveIn = false) {
        auto d = std::make_shared<SelectHandDialog>("reply", moveIn);
        stage().addChild(d);
        loop.advance(600);
        return d;
    }
    std::vector<std::string> captions(SelectHandDialog& d) {
        std::vector<std::string> out;
        for (int i = 0; i < d.grid().itemCount(); ++i) out.push_back(d.grid().getItem(i)->caption);
        return out;
    }
    // Returns the first cell with that caption. Throwing on a miss ends the test with the caption
    // named, rather than with a null reference.
    ScrollGridItem& cell(SelectHandDialog& d, const std::string& caption) {
        for (int i = 0; i < d.grid().itemCount(); ++i)
            if (d.grid().getItem(i)->caption == caption) return *d.grid().getItem(i);
        throw std::runtime_error("no cell " + caption);
    }
    // Walks the open dialogs from the newest back and skips those already closing, so a dialog on
    // its way out is not taken for the current one. Null means that none is open.
    template <class D>
    D* topmost() {
        auto& open = DialogBase::dialogsOpen();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (auto* d = dynamic_cast<D*>(*it); d && !d->hiding()) return d;
        return nullptr;
    }
    fs::path handsFolder() { return CustomHand::handsFolder().file(); }
    // Adds 1 for a file ending in .hand1 or .hand2. A folder that does not exist yet counts as 0
    // instead of throwing.
    size_t handFiles() {
        size_t n = 0;
        std::error_code ec;
        if (fs::is_directory(handsFolder(), ec))
            for (auto& e : fs::directory_iterator(handsFolder())) n += e.path().extension() == ".hand1" || e.path().extension() == ".hand2";
        return n;
    }
    std::vector<std::string> installedNames() {
        std::vector<std::string> out;
        for (auto& h : app.hands) out.push_back(h->handName);
        return out;
    }

    AppData app;
    testing_support::FakeServer server;
    std::mutex mutex;
    std::vector<OnlineHandFixture> hosted;
    pv::AmfValue listAnswer = pv::AmfValue::list({});
    std::atomic<int> calls{0};
    std::string savedHost, savedHands;
    OnlineHandFixture pen;
    std::vector<std::pair<std::string, std::shared_ptr<CustomHand>>> told;
};

} // namespace

TEST_F(HandPickersTest, InstalledHandsThenOnlineOnesAndTheListIsFetchedOncePerRun) {
    // Carries the identity of a built-in hand, so the grid ends at six installed plus one online,
    // 7 and not 8, although the names differ.
    OnlineHandFixture installed{"right", "Same", {}, {}, CustomHand::DEFAULT_RIGHT};
    host({pen, installed});
    auto d = open();
    ASSERT_TRUE(loop.runUntil([&] { return d->grid().itemCount() == 7; }, kBound));
    auto names = captions(*d);
    EXPECT_EQ(names.back(), "Pen"); // the installed identity is not offered again
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end() - 1), installedNames());
    for (int i = 0; i < 6; ++i) {
        auto* cell = dynamic_cast<HandItem*>(d->grid().getItem(i)->displayObject.get());
        ASSERT_NE(cell, nullptr);
        // Every built-in hand but the one without a picture shows its first frame.
        EXPECT_EQ(cell->hasPicture(), app.hands[size_t(i)]->getMD5() != CustomHand::DEFAULT_NOHAND) << names[size_t(i)];
    }
    auto* online = dynamic_cast<HandItem*>(d->grid().getItem(6)->displayObject.get());
    ASSERT_NE(online, nullptr);
    // The cell is there before its thumbnail, which arrives from the server later and has to be
    // waited for.
    ASSERT_TRUE(loop.runUntil([&] { return online->thumb() && online->thumb()->picture(); }, kBound));
    d->hide(false);
    loop.advance(600);
    auto again = open();
    EXPECT_EQ(again->grid().itemCount(), 7); // at once, from the run's list
    // The condition is never true, so this simply waits, giving a second request time to show up
    // before the count is checked.
    loop.runUntil([] { return false; }, 200);
    EXPECT_EQ(calls.load(), 1);
}

// An answer that is no list gives no value at all, which differs from a list with no usable rows.
// Of the five rows here one survives; the others lack the MD5, have a number as XML, have an empty
// MD5, or are not objects.
TEST(SelectHandDialogAnswer, OnlyListsAreReadAndRecordsWithoutTheirFieldsAreLeftOut) {
    using pv::AmfObject;
    using pv::AmfValue;
    EXPECT_FALSE(SelectHandDialog::readAnswer(AmfValue("text")).has_value());
    EXPECT_FALSE(SelectHandDialog::readAnswer(AmfValue()).has_value());
    auto records = SelectHandDialog::readAnswer(AmfValue::list({
        AmfObject::anonymous({{"XML", "<customHand/>"}, {"MD5String", "ab"}}),
        AmfObject::anonymous({{"XML", "<customHand/>"}}),
        AmfObject::anonymous({{"XML", 3}, {"MD5String", "cd"}}),
        AmfObject::anonymous({{"XML", "<customHand/>"}, {"MD5String", ""}}),
        AmfValue(7),
    }));
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ((*records)[0].md5String, "ab");
}

// The part number picks which 32 digits of the identity to compare with: 1 the first half, 2 the
// second. Letter case does not matter, but the bytes must also decode as a picture.
TEST(SelectHandDialogAnswer, APictureCountsOnlyWhenItDecodesAndIsItsPartOfTheIdentity) {
    const auto one = picture(0xFF112233), two = picture(0xFF445566, 20);
    const std::string id = pv::Digest::md5(one) + pv::Digest::md5(two);
    std::string upper = id;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(SelectHandDialog::pictureMatches(one, id, 1));
    EXPECT_TRUE(SelectHandDialog::pictureMatches(two, id, 2));
    EXPECT_TRUE(SelectHandDialog::pictureMatches(two, upper, 2));
    EXPECT_FALSE(SelectHandDialog::pictureMatches(two, id, 1));
    EXPECT_FALSE(SelectHandDialog::pictureMatches(one, pv::Digest::md5(one), 2)); // no second part
    const std::vector<uint8_t> text = {'h', 'i'};
    EXPECT_FALSE(SelectHandDialog::pictureMatches(text, pv::Digest::md5(text), 1)); // matches, no picture
    EXPECT_FALSE(SelectHandDialog::pictureMatches({}, id, 1));
}

// The wait gives a request time to arrive, so a count of 0 shows that the offline picker really
// made none.
TEST_F(HandPickersTest, OfflineListsInstalledHandsOnlyWithoutACall) {
    host({pen});
    DrawGlobals::connection = false;
    auto d = open();
    loop.runUntil([] { return false; }, 300);
    EXPECT_EQ(captions(*d), installedNames());
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(HandPickersTest, AnAnswerThatIsNoListAddsNothingAndIsAskedAgain) {
    {
        std::lock_guard lock(mutex);
        listAnswer = pv::AmfValue("oops");
    }
    auto d = open();
    ASSERT_TRUE(loop.runUntil([&] { return calls.load() == 1; }, kBound));
    loop.runUntil([] { return false; }, 200);
    EXPECT_EQ(d->grid().itemCount(), 6);
    // A bad answer is not kept as the run's list, and that is why the next picker asks again and
    // the count reaches 2.
    EXPECT_FALSE(SelectHandDialog::onlineHandsData().has_value());
    d->hide(false);
    loop.advance(600);
    open();
    ASSERT_TRUE(loop.runUntil([&] { return calls.load() == 2; }, kBound));
}

TEST_F(HandPickersTest, AnOnlineHandIsDownloadedInstalledAndPreviewedAndListedAsInstalledNextTime) {
    host({pen});
    auto d = open();
    ASSERT_TRUE(loop.runUntil([&] { return d->grid().itemCount() == 7; }, kBound));
    d->selectHand(cell(*d, "Pen"));
    ASSERT_TRUE(loop.runUntil([&] { return topmost<PreviewHandSelection>() != nullptr; }, kBound));
    auto* preview = topmost<PreviewHandSelection>();
    // Six built-in hands plus the new one, which is added at the end.
    ASSERT_EQ(app.hands.size(), 7u);
    auto hand = app.hands.back();
    EXPECT_EQ(preview->hand, hand);
    EXPECT_EQ(hand->handName, "Pen");
    EXPECT_EQ(hand->getMD5(), pen.md5String);
    // The files hold the exact bytes that were served, so their digests still agree with the
    // identity.
    EXPECT_EQ(*pv::Files::read(CustomHand::pictureFile(hand->uniqueID, 1).file()), pen.first);
    EXPECT_EQ(*pv::Files::read(CustomHand::pictureFile(hand->uniqueID, 2).file()), pen.second);
    EXPECT_EQ(handFiles(), 2u);
    const std::string list = pv::Files::readText(DrawGlobals::docsPath(AppData::HANDHANDSDB).file());
    EXPECT_NE(list.find("Pen"), std::string::npos);
    model_judges::expectXmlOk(DrawGlobals::docsPath(AppData::HANDHANDSDB).file());

    // The preview's tick confirms: the picker answers on its reply id and closes.
    preview->hide(false);
    // Stands in for pressing the preview's tick: the picker listens for this message and passes
    // the hand on under the id it was opened with.
    VantrelBus::tell(SelectHandDialog::MSG_SAVE_CLOSE_AND_HAND_MESSAGE, hand);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, "reply");
    EXPECT_EQ(told[0].second, hand);
    EXPECT_TRUE(d->hiding());
    loop.advance(600);
    auto again = open();
    // The hand now counts as installed, so its online record is left out and Pen appears once.
    EXPECT_EQ(captions(*again), installedNames());
}

TEST_F(HandPickersTest, DamagedOrMissingPicturesAreNotCounted) {
    // The first picture decides whether a hand is installed. A missing or damaged second picture
    // is tolerated: the hand is installed without it and one file is stored.
    struct Case {
        const char* what;
        std::vector<uint8_t> first, second;
        bool installed;
        bool secondPicture;
    } cases[] = {
        {"first missing", {}, pen.second, false, false},
        {"first not the hand's own", picture(0xFF000000), pen.second, false, false},
        {"first not a picture", {'n', 'o', 'p', 'e'}, pen.second, false, false},
        {"second missing", pen.first, {}, true, false},
        {"second damaged", pen.first, {'x'}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.resetHands();
        OnlineHandFixture h = pen;
        h.first = c.first;
        // In the case that is not a picture, the identity is rebuilt from the bad bytes, so the
        // digest agrees and decoding is the one check that can refuse it.
        h.second = c.second;
        // The identity stays the real pictures': a wrong first picture never matches it.
        if (std::string(c.what) == "first not a picture") h.md5String = pv::Digest::md5(c.first) + pv::Digest::md5(pen.second);
        // Without this the picker would reuse the list from the case before and not see this
        // case's identity.
        SelectHandDialog::onlineHandsData().reset();
        host({h});
        auto d = open();
        ASSERT_TRUE(loop.runUntil([&] { return d->grid().itemCount() == 7; }, kBound));
        // Counted with the picker already open, so one more dialog after a failure is the message
        // to the user.
        const size_t boxes = DialogBase::dialogsOpen().size();
        d->selectHand(cell(*d, "Pen"));
        ASSERT_TRUE(loop.runUntil([&] { return !d->installing(); }, kBound));
        loop.advance(50);
        EXPECT_EQ(app.hands.size(), c.installed ? 7u : 6u);
        EXPECT_EQ(topmost<PreviewHandSelection>() != nullptr, c.installed);
        if (c.installed) {
            auto hand = app.hands.back();
            EXPECT_TRUE(hand->handImage1.has_value());
            EXPECT_EQ(hand->handImage2.has_value(), c.secondPicture);
            EXPECT_EQ(handFiles(), 1u);
        } else {
            EXPECT_EQ(handFiles(), 0u);
            ASSERT_EQ(DialogBase::dialogsOpen().size(), boxes + 1); // says so
            EXPECT_FALSE(d->hiding());
        }
        for (DialogBase* o : std::vector<DialogBase*>(DialogBase::dialogsOpen())) o->hide(false);
        loop.advance(600);
        std::error_code ec;
        // Stored pictures and the saved list go too, so the next case's file count starts from
        // zero.
        fs::remove_all(handsFolder(), ec);
        fs::remove(DrawGlobals::docsPath(AppData::HANDHANDSDB).file(), ec);
    }
}

TEST_F(HandPickersTest, ThePreviewDrawsForItsTimeAndRepeatsAfterASecond) {
    for (bool normal : {true, false}) {
        SCOPED_TRACE(normal ? "normal" : "move-in");
        auto preview = std::make_shared<PreviewHandSelection>("reply", app.hands.front(), normal);
        stage().addChild(preview);
        auto& player = preview->player();
        // Waits for the element to be prepared and the play to have begun, so that loading time is
        // not counted in the measured play.
        for (int i = 0; i < 500 && !(player.element() && player.element()->prepared() && !player.playPending()); ++i)
            loop.advance(10);
        ASSERT_FALSE(player.playPending());
        EXPECT_EQ(player.properties()->drawStyle,
                  normal ? ElementProperties::DRAW_STYLE_NORMAL : ElementProperties::DRAW_STYLE_MOVEIN);
        EXPECT_EQ(player.properties()->targetTime(), normal ? 6500 : 2500);
        EXPECT_TRUE(player.properties()->customHandMD5.empty());
        const double drawMs = normal ? 6500 : 2500;
        // The play runs for about the draw time, then a second's pause, then again.
        auto untilPlays = [&](int n) {
            // Returns the clock time until the play count reaches n, in steps of 50 ms and at most
            // 200 steps, which is 10 seconds.
            const double t0 = clock.nowMs();
            for (int t = 0; t < 200 && preview->plays() < n; ++t) loop.advance(50);
            return clock.nowMs() - t0;
        };
        const double first = untilPlays(1);
        // The count goes up after the pause, so one round is the draw time plus 1000 ms. Play may
        // end up to 15% early: a normal hand takes 6525 to 7600 ms and a move-in hand 3125 to 3600
        // ms.
        EXPECT_GE(first, drawMs * 0.85 + 1000);
        EXPECT_LE(first, drawMs + 1000 + 100);
        const double second = untilPlays(2);
        EXPECT_NEAR(second, first, 100);
        preview->hide(false);
        loop.advance(600);
    }
}

TEST_F(HandPickersTest, ThePreviewTickAnswersWithTheHand) {
    auto preview = std::make_shared<PreviewHandSelection>("reply", app.hands[1]);
    stage().addChild(preview);
    loop.advance(600);
    BookButton* tick = nullptr;
    // The toolbar gives no direct access to its buttons here, so the tick is found by its icon
    // class.
    for (auto& child : preview->toolbarBottom->children())
        if (auto* b = dynamic_cast<BookButton*>(child.get()); b && b->iconClass() == IconTick) tick = b;
    ASSERT_NE(tick, nullptr);
    press(*tick);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, "reply");
    EXPECT_EQ(told[0].second, app.hands[1]);
    EXPECT_TRUE(preview->hiding());
}

// Binning the hand and asking for another one differ in the message told, while pressing the
// picture does the same as the choose button. In all three cases no hand goes with the message and
// the dialog closes.
TEST_F(HandPickersTest, TheCurrentHandDialogsThreeWays) {
    struct Case {
        const char* what;
        std::function<void(HandCurrentChange&)> act;
        const char* told;
    } cases[] = {
        {"bin",
         [this](HandCurrentChange& d) {
             for (auto& child : d.toolbarBottom->children())
                 if (auto* b = dynamic_cast<BookButton*>(child.get()); b && b->iconClass() == IconBin) press(*b);
         },
         HandCurrentChange::MSG_GOT_NEW_HAND_FOR_ELEMENT},
        {"choose new",
         [this](HandCurrentChange& d) {
             for (auto& child : d.toolbarBottom->children())
                 if (auto* b = dynamic_cast<BookButton*>(child.get()); b && b->iconClass() == IconHand) press(*b);
         },
         HandCurrentChange::MSG_PICK_NEW_CUSTOM_HAND},
        {"the picture", [this](HandCurrentChange& d) { press(d.content()); }, HandCurrentChange::MSG_PICK_NEW_CUSTOM_HAND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        told.clear();
        auto d = std::make_shared<HandCurrentChange>(app.hands.front());
        stage().addChild(d);
        loop.advance(600);
        EXPECT_TRUE(d->pictureShown());
        c.act(*d);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first, c.told);
        // The recorder leaves null both for a null hand and for a payload of another type, so this
        // says that no hand came, not what was sent.
        EXPECT_EQ(told[0].second, nullptr);
        EXPECT_TRUE(d->hiding());
        loop.advance(600);
    }
    // Without a picture to show it goes straight to the picker.
    told.clear();
    auto bare = std::make_shared<CustomHand>();
    auto d = std::make_shared<HandCurrentChange>(bare);
    stage().addChild(d);
    // Ten milliseconds are enough here, against the 600 given above for opening: with no picture
    // the dialog answers and starts closing almost at once.
    loop.advance(10);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, HandCurrentChange::MSG_PICK_NEW_CUSTOM_HAND);
    EXPECT_TRUE(d->hiding());
}
