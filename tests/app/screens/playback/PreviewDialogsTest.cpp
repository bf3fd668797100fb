/*
 * Plays a small drawing in the two preview dialogs and checks how each one ends. The first is left
 * alone and closes by itself a second after the drawing is finished; the second is stopped by its
 * cross and must not report completion later. Both need the global application data, which the
 * fixture supplies before a dialog is made.
 */
#include "UiFixture.h"

#include "app/dataStore/AppData.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/EasyDrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/screens/playback/PreviewPlaySVGXML.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "platform/codec/Xml.h"

#include <algorithm>

namespace {

class PreviewDialogs : public UiTest {
protected:
    PreviewDialogs() {
        DrawGlobals::resetDefaults();
        appData = std::make_unique<AppData>();
        DrawGlobals::appData = appData.get();
    }
    // The global holds a plain pointer to an object the fixture owns. This body runs before the
    // members are destroyed, so the pointer is cleared while the object still exists.
    ~PreviewDialogs() override { DrawGlobals::appData = nullptr; }
    static std::shared_ptr<pugi::xml_document> svg() {
        auto doc = std::make_shared<pugi::xml_document>();
        pv::Xml::parse(*doc, "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0 0 L40 10 L80 0\" "
                             "stroke=\"black\" stroke-width=\"3\" fill=\"none\"/></svg>");
        return doc;
    }
    bool listed(const DialogBase* d) {
        auto& l = DialogBase::dialogsOpen();
        return std::find(l.begin(), l.end(), d) != l.end();
    }
    std::unique_ptr<AppData> appData;
};

} // namespace

TEST_F(PreviewDialogs, PlaysOnceAndClosesOneSecondAfterTheDrawingEnds) {
    auto d = std::make_shared<PreviewPlaySVGXML>(svg());
    stage().addChild(d);
    // A short target of 500 ms, set before the first frame runs, keeps the play brief.
    d->player()->properties()->setTargetTime(500);
    EXPECT_DOUBLE_EQ(d->width(), 460);
    EXPECT_DOUBLE_EQ(d->height(), 500);
    EXPECT_EQ(d->player()->properties()->descName, "Preview");
    EXPECT_EQ(d->player()->width(), 360);
    int ended = 0;
    auto l = d->player()->element()->addEventListener(DrawImage::FINISHED_DRAWING, [&](pv::Event&) { ++ended; });
    double endedAt = 0;
    // The limit of 2000 frames turns a dialog that never closes into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 2000 && !d->closed(); ++i) {
        loop.runFrames(1);
        // Notes the time once, in the frame where the end is first seen, so the measurement can be
        // off by about a frame; the check below allows 20 ms.
        if (ended == 1 && endedAt == 0) endedAt = clock.nowMs();
    }
    ASSERT_EQ(ended, 1);
    EXPECT_TRUE(d->closed());
    EXPECT_NEAR(clock.nowMs() - endedAt, 1000, 20);
    loop.advance(1000);
    EXPECT_FALSE(listed(d.get()));
}

TEST_F(PreviewDialogs, TheCrossDuringAPlayStopsItWithNoCompletionAfter) {
    auto record = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "p", svg());
    record->setTargetTime(3000);
    auto d = std::make_shared<PreviewPlayElementProperties>(record, "default_right");
    stage().addChild(d);
    int completes = 0;
    auto l = d->player()->addEventListener(pv::Event::COMPLETE, [&](pv::Event&) { ++completes; });
    loop.runFrames(60);
    // The cross has to meet a play that is really under way, not one still being prepared.
    ASSERT_TRUE(d->player()->element()->prepared());
    std::shared_ptr<BookButton> cross;
    // The cross may be in either bar, so both are searched.
    for (auto& c : d->toolbarTop->children())
        if (auto b = std::dynamic_pointer_cast<BookButton>(c); b && b->iconClass() == IconCross) cross = b;
    for (auto& c : d->toolbarBottom->children())
        if (auto b = std::dynamic_pointer_cast<BookButton>(c); b && b->iconClass() == IconCross) cross = b;
    ASSERT_TRUE(cross);
    press(*cross);
    EXPECT_TRUE(d->closed());
    // Runs well past the 3000 ms target, so a completion that was merely delayed would still be
    // counted.
    loop.runFrames(400);
    loop.advance(5000);
    EXPECT_EQ(completes, 0);
    // A stopped play leaves the whole drawing on show, not the part drawn so far.
    EXPECT_TRUE(d->player()->element()->originalDrawing->visible());
}
