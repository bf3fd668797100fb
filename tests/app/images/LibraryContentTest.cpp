// The built-in libraries as they ship: every catalogue entry names a drawing
// and a thumbnail in its zip; every drawing is read by our own SVG engine
// to the end without a log line and gives the hand paths to draw.
#include "app/images/EmbedImageLibraries.h"
#include "app/model_support/Judges.h"
#include "app/svg/core/SVGViewer.h"
#include "platform/codec/ZipReader.h"
#include "platform/core/Event.h"
#include "platform/core/EventLoop.h"
#include "platform/display/ImageDecoder.h"
#include "platform/io/Files.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <set>

namespace {
// Base names of the libraries: each one stands for a catalogue with ".xml" and an archive with
// ".zip" in the resource folder.
const char* const kSlots[] = {"arrows_20", "business_20", "callout_20",       "money_20",
                              "people_20", "signs_20",    "shapes_merged_20", "socialmedia_20"};
}

TEST(LibraryContentTest, EveryDrawingRendersCleanlyAndCanBeDrawn) {
    std::set<int> versions;
    for (const char* slot : kSlots) {
        SCOPED_TRACE(slot);
        const std::string base = EmbedImageLibraries::resourceFolder() + slot;
        pugi::xml_document catalogue;
        model_judges::expectXmlOk(base + ".xml");
        model_judges::expectZipOk(base + ".zip");
        ASSERT_TRUE(catalogue.load_string(pv::Files::readText(base + ".xml").c_str()));
        auto zipBytes = pv::Files::read(base + ".zip");
        ASSERT_TRUE(zipBytes);
        // The reader is given a view of the bytes and not the bytes themselves, so zipBytes has to
        // stay in scope for as long as zip is used.
        pv::ZipReader zip{pv::ByteView(*zipBytes)};
        ASSERT_TRUE(zip.ok()) << zip.error();
        // as_int answers 0 when the attribute is missing, so a catalogue without a version adds 0
        // to the set instead of passing unnoticed.
        versions.insert(catalogue.document_element().attribute("ver").as_int());
        int items = 0;
        for (pugi::xml_node item : catalogue.document_element().children("item")) {
            ++items;
            // pugixml answers a missing child or attribute with an empty one, so an incomplete
            // entry does not crash here; it fails in the checks on the names and zip entries
            // below.
            const std::string svg = item.child("enclosure").attribute("url").as_string();
            const std::string png = item.child("media:thumbnail").attribute("url").as_string();
            SCOPED_TRACE(svg);
            EXPECT_FALSE(std::string(item.child("title").text().as_string()).empty());
            EXPECT_TRUE(pv::ZipReader::isSafeEntryName(svg));
            auto thumb = zip.read(png);
            ASSERT_TRUE(thumb);
            EXPECT_TRUE(pv::ImageDecoder::decode(*thumb).bitmap);
            auto text = zip.read(svg);
            ASSERT_TRUE(text);

            // The capture is made anew for each drawing, so a line found in it belongs to this
            // drawing alone.
            testing_support::LogCapture log;
            pv::ManualClock clock;
            pv::EventLoop loop(clock);
            auto viewer = std::make_shared<SVGViewer>();
            viewer->fetchLinkedImages = false;
            bool done = false;
            pv::Connection c = viewer->addEventListener(SVGViewer::ALL_DONE, [&](pv::Event&) { done = true; });
            viewer->setXmlText(pv::ByteView(*text).text());
            // One frame at a time, up to 400. A drawing that never finishes ends in the failed
            // check below and does not hang the test.
            for (int frames = 0; !done && frames < 400; ++frames) loop.runFrames(1);
            EXPECT_TRUE(done);
            // The streamed part is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
            EXPECT_TRUE(viewer->allCommands && !viewer->allCommands->empty());
            EXPECT_FALSE(viewer->containsBitmap);
            viewer->kill();
            loop.runFrames(2);
        }
        // Without a lower limit, a catalogue with no items would skip the inner loop and pass
        // unchecked.
        EXPECT_GE(items, 18);
    }
    EXPECT_EQ(versions.size(), 1u); // one content version for every slot
}
