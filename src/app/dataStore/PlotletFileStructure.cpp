/*
 * Turns a ProjectState into the XML tree of a project document and back. Writing runs from gather,
 * which copies the header into a FileStructureVO, through saveDrawingToXML, which creates the
 * root, to writeProject, which hands that root to the elements. Reading checks the element count
 * first, then takes the header, options, hands, tracks and elements in that order, because
 * elements with an old hand index look up the hands collected before them. Damaged options or
 * hands are logged and the load goes on, while too many elements throws.
 */
#include "app/dataStore/PlotletFileStructure.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/drawing/CustomHand.h"
#include "app/soundTools/BackingTrack.h"
#include "app/utilities/SupportLog.h"
#include "app/utilities/XmlValues.h"
#include "platform/codec/Xml.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace {
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("dataStore::PlotletFileStructure");
    return s;
}

// A stored volume: 0 stays 0 (silence is a choice); a missing or unreadable
// value is full volume.
double readVolume(const pugi::xml_node& root, const char* name) {
    if (!root.attribute(name) || std::string_view(root.attribute(name).value()).empty()) return 1;
    double v = XmlValues::number(root, name);
    // A negative value counts as unreadable and a large one is capped, so -0.2 and 1.7 both give 1
    // while 0.3 stays 0.3.
    if (std::isnan(v) || v < 0) return 1;
    return v > 1 ? 1 : v;
}

// The attribute's value is itself an XML text, so it is parsed into a document of its own and its
// first element node becomes the hand. Callers must expect null, which is the result when the text
// does not parse or storing the hand throws.
std::shared_ptr<CustomHand> readHandAttribute(const pugi::xml_attribute& a, AppData& store) {
    pugi::xml_document doc;
    auto r = pv::Xml::parseNested(doc, a);
    if (!r) {
        SupportLog::report(source(), std::string("readProject: ") + a.name() + ": " + r.message, 3);
        return nullptr;
    }
    auto node = doc.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; });
    try {
        auto hand = std::make_shared<CustomHand>();
        hand->setFromXML(node);
        return store.addUpdateHand(hand, true, true);
    } catch (const std::exception& e) {
        // A hand whose files cannot be written still must not stop the load.
        SupportLog::report(source(), std::string("readProject: ") + a.name() + ": " + e.what(), 4);
        return nullptr;
    }
}
} // namespace

pugi::xml_node PlotletFileStructure::saveDrawingToXML(const FileStructureVO& vo, pugi::xml_document& doc) {
    using X = XmlValues;
    auto root = doc.append_child("drawing");
    X::add(root, "app", vo.app);
    X::add(root, "ver", vo.version);
    X::addInt(root, "filever", vo.fileVersion);
    X::add(root, "name", vo.drawingName);
    X::add(root, "desc", vo.drawingDescr);
    X::add(root, "tags", vo.drawingTags);
    X::addInt(root, "uniqueID", vo.uniqueID);
    // A render time of 0 is left out like a missing one, so both read back as unset.
    if (vo.lastRenderDateTime && *vo.lastRenderDateTime != 0) X::addNumber(root, "lastRenderDateTime", *vo.lastRenderDateTime);
    X::add(root, "defaultHandMD5", vo.defaultHandMD5);
    X::add(root, "options", vo.options);
    X::add(root, "backingTrack", vo.backingTrack);
    if (!vo.backingTrack.empty()) {
        X::addNumber(root, "backingTrackVolume", vo.backingTrackVolume);
        X::add(root, "backingTrackTitle", vo.backingTrackTitle);
        X::add(root, "backingTrackAuthor", vo.backingTrackAuthor);
    }
    X::add(root, "voiceOver", vo.voiceOver);
    if (vo.voiceOver == "exists") X::addNumber(root, "voiceOverVolume", vo.voiceOverVolume);
    // Entries of elementsXML are wrappers: their children are copied under the root, not the
    // entries themselves. gather does not fill this list, so writeProject adds its elements
    // separately.
    for (const auto& e : vo.elementsXML)
        if (e)
            for (auto c : e->children()) root.append_copy(c);
    return root;
}

FileStructureVO PlotletFileStructure::gather(ProjectState& p) {
    FileStructureVO vo;
    vo.app = DrawGlobals::APP_DESCRIPTOR;
    vo.version = DrawGlobals::DRAWING_VERSION_INFO;
    vo.fileVersion = DrawGlobals::FILE_VERSION;
    vo.drawingName = p.drawingName;
    vo.drawingDescr = p.drawingDescr;
    vo.drawingTags = p.drawingTags;
    vo.uniqueID = p.uniqueID;
    vo.lastRenderDateTime = p.lastRenderDateTime;
    vo.defaultHandMD5 = p.defaultHand ? p.defaultHand->getMD5() : p.defaultHandMD5;
    vo.options = p.options.getAsXMLString();
    if (p.backingTrack) {
        vo.backingTrack = DrawGlobals::fileNameFromURL(p.backingTrack->url());
        vo.backingTrackVolume = p.backingTrack->volume();
        if (p.backingTrack->trackInfo) {
            vo.backingTrackTitle = p.backingTrack->trackInfo->trackName;
            vo.backingTrackAuthor = p.backingTrack->trackInfo->trackAuthor;
        }
    }
    if (p.voiceoverTrack) {
        // The document holds only this marker. The sound itself lies outside it, and readProject
        // finds it again through the project's uniqueID.
        vo.voiceOver = "exists";
        vo.voiceOverVolume = p.voiceoverTrack->volume();
    }
    return vo;
}

std::unique_ptr<pugi::xml_document> PlotletFileStructure::writeProject(ProjectState& p) {
    auto doc = std::make_unique<pugi::xml_document>();
    // The root must exist before the elements are written into it. It is only a handle; the nodes
    // belong to the returned document.
    auto root = saveDrawingToXML(gather(p), *doc);
    for (const auto& e : p.elements) e->getAsXML(root);
    return doc;
}

namespace {
void reportTooManyElements(const char* where) {
    SupportLog::report(source(), std::string(where) + ": the document holds more than " +
                                     std::to_string(DrawGlobals::maxProjectElements) +
                                     " elements (setting maxProjectElements); not loaded",
                       4);
}
} // namespace

// Counts only direct children of the root and stops at the first one over the limit: with a limit
// of 3, the third element passes and the fourth refuses the document.
bool PlotletFileStructure::elementCountAllowed(const pugi::xml_node& root, const char* where) {
    std::size_t n = 0;
    for (pugi::xml_node e = root.child("element"); e; e = e.next_sibling("element"))
        if (++n > DrawGlobals::maxProjectElements) {
            reportTooManyElements(where);
            return false;
        }
    return true;
}

// Scans plain text, so unlike the node form it counts tags at every depth, even inside XML
// comments.
bool PlotletFileStructure::elementCountAllowed(std::string_view text, const char* where) {
    constexpr std::string_view tag = "<element";
    std::size_t n = 0;
    for (std::size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, at + tag.size())) {
        const std::size_t next = at + tag.size();
        // The character after the match tells a whole tag name from a longer one: "<element " and
        // "<element/>" count, "<elements>" does not. A text ending right after the name is treated
        // as if the tag closed there, which also avoids reading past the end.
        const char c = next < text.size() ? text[next] : '>';
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '/' && c != '>') continue;
        if (++n > DrawGlobals::maxProjectElements) {
            reportTooManyElements(where);
            return false;
        }
    }
    return true;
}

ProjectState PlotletFileStructure::readProject(const pugi::xml_node& given, AppData& store, double loadStartMs) {
    using X = XmlValues;
    pugi::xml_node root = given;
    // Either a document or the root itself may be passed. A document without a "drawing" child
    // falls back to its first element, whatever its name.
    if (given.type() == pugi::node_document) root = given.child("drawing");
    if (!root) root = given.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; });
    if (!elementCountAllowed(root, "readProject")) throw std::runtime_error("readProject: too many elements");
    ProjectState p;
    p.versionNumber = DrawGlobals::getJustNumbers(X::text(root, "ver"));
    p.uniqueID = X::uinteger(root, "uniqueID");
    p.drawingName = X::text(root, "name");
    p.drawingDescr = X::text(root, "desc");
    p.drawingTags = X::text(root, "tags");

    auto optionsAttr = root.attribute("options");
    if (optionsAttr && *optionsAttr.value()) {
        pugi::xml_document odoc;
        auto r = pv::Xml::parseNested(odoc, optionsAttr);
        if (r) {
            auto node = odoc.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; });
            p.options.setFromXML(node);
        } else {
            // A damaged options text must not stop the load: defaults, logged.
            SupportLog::report(source(), "readProject: options: " + r.message, 3);
            p.options.reset();
        }
    }

    std::map<int, std::shared_ptr<CustomHand>> docHands;
    // The presence of the attribute picks the branch, not its content. If the MD5 lookup gives
    // null, the project has no default hand, and the older customHand attributes are not
    // consulted.
    if (root.attribute("defaultHandMD5")) {
        p.defaultHand = store.getHandFromMD5(X::text(root, "defaultHandMD5"));
    } else if (root.attribute("customHand")) {
        auto first = root.attribute("customHand");
        if (std::string_view(first.value()).empty())
            p.defaultHand = store.hands.empty() ? nullptr : store.hands.front();
        else
            p.defaultHand = readHandAttribute(first, store);
        if (!p.defaultHand && !store.hands.empty()) p.defaultHand = store.hands.front();
        // Index 0 stands for the document's default hand and customHand1 onwards take their own
        // number, matching the obsoleteCustomHandIndex that old elements carry.
        docHands[0] = p.defaultHand;
        for (int i = 1;; ++i) {
            std::string name = "customHand" + std::to_string(i);
            auto a = root.attribute(name.c_str());
            // The numbered run ends at the first missing or empty attribute. A hand that fails to
            // read is merely skipped, so if customHand2 is damaged, customHand3 still gets index
            // 3.
            if (!a || std::string_view(a.value()).empty()) break;
            if (auto h = readHandAttribute(a, store)) docHands[i] = h;
        }
    } else {
        p.defaultHand = store.hands.empty() ? nullptr : store.hands.front();
    }
    if (p.defaultHand) p.defaultHandMD5 = p.defaultHand->getMD5();

    if (root.attribute("lastRenderDateTime")) p.lastRenderDateTime = X::number(root, "lastRenderDateTime");

    if (!X::text(root, "voiceOver").empty()) {
        std::string id = std::to_string(p.uniqueID);
        std::shared_ptr<BackingTrack> vo;
        // The mp3 file wins over stored samples. When neither is found the project loads without a
        // voiceover track, although the document names one.
        if (DrawGlobals::docsPath(id + ".drawing.voiceover.mp3").exists()) {
            vo = std::make_shared<BackingTrack>(DrawGlobals::checkURL(id + ".drawing.voiceover.mp3", true), true, false);
        } else if (auto samples = DrawingData::voiceoverSamplesForLoad(p.uniqueID)) {
            vo = std::make_shared<BackingTrack>("", false, true);
            vo->createBackingFromBA(std::move(*samples));
        }
        if (vo) {
            vo->isVoiceOver = true;
            vo->setVolume(readVolume(root, "voiceOverVolume"));
            p.voiceoverTrack = vo;
        }
    }

    std::string music = X::text(root, "backingTrack");
    if (!music.empty()) {
        std::optional<TrackInfo> info;
        // The title decides whether track information exists at all; an author without a title
        // attribute is not read.
        if (root.attribute("backingTrackTitle"))
            info = TrackInfo(X::text(root, "backingTrackTitle"), X::text(root, "backingTrackAuthor"));
        auto track = std::make_shared<BackingTrack>(DrawGlobals::checkURL(music, true), true, false, info);
        track->setVolume(readVolume(root, "backingTrackVolume"));
        p.backingTrack = track;
    }

    std::unordered_set<uint32_t> met;
    // The milliseconds go through 64 bits because converting a double too large for uint32_t
    // directly is undefined. Only the low 32 bits remain: 1700000000000 becomes 3487918080.
    uint32_t counter = uint32_t(uint64_t(int64_t(loadStartMs)));
    for (auto n : root.children("element")) {
        auto e = ElementProperties::createFromXML(n);
        // The bound is exclusive: version 229 keeps its text scales, while in version 230 a scale
        // of 1 is multiplied to 0.92.
        if (p.versionNumber > TEXT_SCALE_VERSION && e->elementType == ElementProperties::TYPE_TEXT) {
            e->scales.x = DrawGlobals::noNaN(e->scales.x * TEXT_SCALE, 5, 1);
            e->scales.y = DrawGlobals::noNaN(e->scales.y * TEXT_SCALE, 5, 1);
        }
        // Elements whose content is in error skip the id repair and hand lookup but still join the
        // list, so they keep their place in the order.
        if (!e->contentIsError()) {
            // The first holder of an id keeps it and later ones get fresh numbers: 7, 7, 7 becomes
            // 7, counter + 1, counter + 2.
            if (met.count(e->elementID))
                e->elementID = ++counter;
            else
                met.insert(e->elementID);
            // Replaces the position in the document's hand list with the hand's MD5. Without a
            // matching hand the old index stays on the element.
            if (e->obsoleteCustomHandIndex != ElementProperties::NOT_USING_OBSOLETE_INDEX) {
                auto it = docHands.find(e->obsoleteCustomHandIndex);
                if (it != docHands.end() && it->second) {
                    e->customHandMD5 = it->second->getMD5();
                    e->obsoleteCustomHandIndex = ElementProperties::NOT_USING_OBSOLETE_INDEX;
                }
            }
        }
        // Cleared after the scaling and repairs above, so a freshly loaded element starts as
        // unchanged.
        e->changes = false;
        p.elements.push_back(std::move(e));
    }
    return p;
}
