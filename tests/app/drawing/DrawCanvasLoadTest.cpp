/*
 * Checks loading a project document into the canvas and writing it back. createFromXML() adds the
 * first element at once and the others from timers 10 ms apart, and the pictures are prepared
 * while frames run, so the tests advance the manual clock or run frames until the harness has
 * counted FULLY_LOADED. Those waits stop after 500 frames, so a load that does not complete fails
 * an assertion instead of hanging. The documents come from project(), whose element IDs start at
 * 500.
 */
#include "CanvasHarness.h"

#include <iostream>

#include "app/soundTools/BackingTrack.h"
#include "app/ui/align/ContainerBase.h"
#include "app/ui/dialogs/GlobalProgress.h"
#include "platform/codec/Xml.h"
#include "support/LogCapture.h"

namespace {

struct Load : ::testing::Test, CanvasHarness {
    // A project document of n drawing elements.
    static std::unique_ptr<pugi::xml_document> project(int n) {
        auto doc = std::make_unique<pugi::xml_document>();
        auto root = doc->append_child("drawing");
        for (auto [k, v] : {std::pair{"uniqueID", "42"}, {"name", "p"}, {"desc", "d"}, {"tags", "t"}})
            root.append_attribute(k).set_value(v);
        for (int i = 0; i < n; ++i) {
            // The boxes sit 100 px apart with the IDs 500, 501, 502 and so on, and the tests find
            // elements by these numbers.
            auto r = box(100, 100, 100.0 * i, 0);
            r->elementID = 500 + uint32_t(i);
            r->getAsXML(root);
        }
        return doc;
    }
};

} // namespace

TEST_F(Load, ADocumentWithoutElementsIsLoadedAtOnce) {
    auto doc = project(0);
    canvas->createFromXML(doc->document_element());
    EXPECT_EQ(count(DrawCanvas::FULLY_LOADED), 1);
    // With nothing to add, the final 1 is the only report; the opening 0 of a load with elements
    // does not appear.
    EXPECT_EQ(progress, (std::vector<double>{1}));
    EXPECT_EQ(canvas->uniqueID(), 42u);
    EXPECT_EQ(canvas->drawingName(), "p");
    EXPECT_FALSE(canvas->changes());
}

TEST_F(Load, ElementsAreAddedEvery10MsWithProgressThenOneFullyLoaded) {
    auto doc = project(3);
    canvas->createFromXML(doc->document_element());
    EXPECT_EQ(canvas->elementCount(), 1);
    loop.advance(9);
    EXPECT_EQ(canvas->elementCount(), 1);
    loop.advance(1);
    EXPECT_EQ(canvas->elementCount(), 2);
    loop.advance(10);
    EXPECT_EQ(canvas->elementCount(), 3);
    for (int i = 0; i < 500 && count(DrawCanvas::FULLY_LOADED) == 0; ++i) loop.runFrames(1);
    EXPECT_EQ(count(DrawCanvas::FULLY_LOADED), 1);
    // Three elements give four reports: the opening 0, then 1/3 and 2/3, and 1 at the end.
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_EQ(progress[0], 0);
    EXPECT_DOUBLE_EQ(progress[1], 1.0 / 3);
    EXPECT_DOUBLE_EQ(progress[2], 2.0 / 3);
    EXPECT_EQ(progress[3], 1);
    EXPECT_FALSE(canvas->changes());
    EXPECT_FALSE(canvas->loading());
    // The extra frames give a second FULLY_LOADED the chance to show itself.
    loop.runFrames(100);
    EXPECT_EQ(count(DrawCanvas::FULLY_LOADED), 1);
}

TEST_F(Load, ANewProjectOrDocumentCancelsALoadInProgress) {
    for (int which = 0; which < 3; ++which) {
        auto doc = project(5);
        canvas->createFromXML(doc->document_element());
        loop.advance(10);
        // Two of the five elements are in by now and the other three are due at 20, 30 and 40 ms.
        // The 200 ms below go well past that, so a timer that outlived the cancelled load would
        // raise the element count.
        events.clear();
        if (which == 0) canvas->createNew();
        else if (which == 1) canvas->clear();
        else canvas->createFromXML(project(1)->document_element());
        loop.advance(200);
        loop.runFrames(200);
        EXPECT_EQ(canvas->elementCount(), which == 2 ? 1 : 0) << which;
        EXPECT_EQ(count(DrawCanvas::FULLY_LOADED), which == 2 ? 1 : 0) << which;
        EXPECT_EQ(loop.pendingTimers(), 0u) << which;
    }
}

TEST_F(Load, AnUnreadablePictureStillCountsTowardTheEnd) {
    testing_support::LogCapture log;
    auto doc = project(2);
    auto second = doc->document_element().find_child_by_attribute("element", "elementID", "501");
    ASSERT_TRUE(second);
    // A pugixml attribute is a handle into its document, so setting the loop's copy changes the
    // document itself.
    for (auto a : second.attributes())
        if (std::string(a.name()) == "drawingXML") a.set_value("<svg<<");
    canvas->createFromXML(doc->document_element());
    for (int i = 0; i < 500 && count(DrawCanvas::FULLY_LOADED) == 0; ++i) loop.runFrames(1);
    EXPECT_EQ(count(DrawCanvas::FULLY_LOADED), 1);
    EXPECT_EQ(canvas->elementCount(), 2);
}

TEST_F(Load, SaveWritesTheHeaderAndEveryElementInOrder) {
    auto doc = project(3);
    canvas->createFromXML(doc->document_element());
    for (int i = 0; i < 500 && count(DrawCanvas::FULLY_LOADED) == 0; ++i) loop.runFrames(1);
    auto vo = std::make_shared<BackingTrack>("", false, true);
    vo->setVolume(0.5);
    canvas->voiceoverTrack = vo;
    // Set by hand, so that the check after getXML() shows that saving clears the flag.
    canvas->getDrawImageAtIndex(1)->properties->changes = true;
    auto out = canvas->getXML();
    // The root is only a handle into out, so out has to stay alive for the reload below.
    auto root = out->document_element();
    EXPECT_STREQ(root.name(), "drawing");
    EXPECT_STREQ(root.attribute("voiceOver").value(), "exists");
    EXPECT_DOUBLE_EQ(root.attribute("voiceOverVolume").as_double(), 0.5);
    EXPECT_STREQ(root.attribute("backingTrack").value(), "");
    EXPECT_STREQ(root.attribute("ver").value(), "ver 2.0.2");
    EXPECT_EQ(root.attribute("uniqueID").as_uint(), 42u);
    std::vector<unsigned> ids;
    for (auto e : root.children("element")) ids.push_back(e.attribute("elementID").as_uint());
    EXPECT_EQ(ids, (std::vector<unsigned>{500, 501, 502}));
    EXPECT_FALSE(canvas->getDrawImageAtIndex(1)->properties->changes);

    // Read back on a fresh canvas: the same document.
    canvas->createFromXML(root);
    // The first load already counted one FULLY_LOADED, so the reload is awaited as the second. The
    // three elements it brings replace the old ones: the count below is 3, not 6.
    for (int i = 0; i < 500 && count(DrawCanvas::FULLY_LOADED) < 2; ++i) loop.runFrames(1);
    auto again = canvas->getXML();
    EXPECT_EQ(pv::Xml::toString(*again).size() > 0, true);
    // For a well-formed file xmllint prints nothing and exits with 0, so any output at all is a
    // failure. The file is complete before the tool starts, because writeFileBytes() closes its
    // stream on return.
    if (testing_support::haveTool("xmllint")) {
        const auto file = home.path() / "p.drawing";
        writeFileBytes(file, pv::Xml::toString(*again));
        int status = 0;
        const std::string said = judge("xmllint --noout '" + file.string() + "'", status);
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(said, "");
    } else {
        std::cout << "xmllint missing: the written document is not judged\n";
    }
    EXPECT_EQ(canvas->elementCount(), 3);
    EXPECT_EQ(canvas->drawingName(), "p");
}

TEST_F(Load, AProjectTracksLocalCopyReportsToTheProgressOverlay) {
    auto doc = project(1);
    doc->document_element().append_attribute("backingTrack").set_value("song.mp3");
    canvas->createFromXML(doc->document_element());
    for (int i = 0; i < 500 && count(DrawCanvas::FULLY_LOADED) == 0; ++i) loop.runFrames(1);
    ASSERT_TRUE(canvas->backingTrack);
    ASSERT_TRUE(canvas->backingTrack->showProgress);
    auto overlay = GlobalProgress::displayObject();
    // A report of -1 is enough to bring the shared overlay up, and a report of 1 takes it down
    // again within the 1000 ms allowed here.
    canvas->backingTrack->showProgress(-1);
    EXPECT_TRUE(overlay->visible());
    canvas->backingTrack->showProgress(1);
    loop.advance(1000);
    EXPECT_FALSE(overlay->visible());
}
