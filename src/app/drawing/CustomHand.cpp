/*
 * Holds a drawing hand, either built in or made from one or two pictures, and moves it between
 * memory, XML and picture files. For a built-in hand md5_ holds its id; otherwise it holds a
 * digest of the pictures. setFromXML fills the fields and ends in buildHand, which makes the clip
 * that is shown. getAsXML either embeds the pictures or writes only uniqueID, and in the second
 * case the pictures must have been stored with saveFiles to be found again.
 */
#include "app/drawing/CustomHand.h"

#include "app/DrawGlobals.h"
#include "app/EmptyHand.h"
#include "app/drawing/TimeIdIssuer.h"
#include "app/utilities/SupportLog.h"
#include "app/utilities/XmlValues.h"
#include "platform/codec/Base64.h"
#include "platform/codec/Digest.h"
#include "platform/codec/Xml.h"
#include "platform/display/Bitmap.h"
#include "platform/display/ImageDecoder.h"

#include <map>

namespace {
bool g_folderReady = false;
int g_nameCounter = 1;
// Hands read in one pass (an archive, an old hands file) share a
// millisecond; their picture files must not.
TimeIdIssuer g_ids;

bool usable(const pugi::xml_attribute& a) {
    // pugixml gives an empty text, not null, for a missing attribute, so the view can be built
    // before `a` is tested.
    std::string_view v = a.value();
    return a && !v.empty() && v != "undefined";
}
} // namespace

void CustomHand::resetRun() {
    g_folderReady = false;
    g_nameCounter = 1;
}

FilePro CustomHand::handsFolder() { return FilePro("Documents/Hands"); }

FilePro CustomHand::pictureFile(uint32_t id, int which) {
    // Id 42 gives "42.hand1" and "42.hand2"; any `which` other than 1 means the second picture.
    return FilePro("Documents/Hands/" + std::to_string(id) + (which == 1 ? ".hand1" : ".hand2"));
}

CustomHand::CustomHand() : uniqueID(g_ids.next()) {
    if (g_folderReady) return;
    // Set before the attempt, so a failure is logged once and not retried for every later hand
    // until resetRun. The hand itself is still usable as an object.
    g_folderReady = true;
    try {
        auto folder = handsFolder();
        if (!folder.isDirectory()) {
            folder.createDirectory();
            auto index = DrawGlobals::docsPath("customhands.xml");
            // The old index is copied only when the hands folder had to be created, so a run that
            // finds the folder leaves customhands.old alone.
            if (index.exists()) index.copyTo(DrawGlobals::docsPath("customhands.old"));
        }
    } catch (const std::exception& e) {
        SupportLog::report(LogSource::ofClass("drawing::CustomHand"), std::string("CustomHand: ") + e.what(), 4);
    }
}

bool CustomHand::isBuiltInId(const std::string& id) {
    return id == DEFAULT_RIGHT || id == DEFAULT_LEFT || id == DEFAULT_NOHAND || id == DEFAULT_SLICER ||
           id == DEFAULT_STITCH || id == DEFAULT_ZIP;
}

void CustomHand::setMD5(const std::string& value) {
    if (!value.empty()) {
        md5_ = value;
        return;
    }
    // The id in md5_ must stay, because buildHand uses it to find the drawing.
    if (builtInHand()) return;
    if (!handImage1) buildHand();
    if (!handImage1) {
        md5_.clear();
    } else if (!handImage2) {
        md5_ = pv::Digest::md5(*handImage1);
    } else {
        // With two pictures the digests are joined, so a change in either one changes the result.
        md5_ = pv::Digest::md5(*handImage1) + pv::Digest::md5(*handImage2);
    }
}

std::string CustomHand::getMD5() {
    // The digest is worked out on first need and then kept. After changing the pictures, call
    // setMD5 with an empty value to renew it.
    if (md5_.empty()) setMD5();
    return md5_;
}

namespace {

std::shared_ptr<pv::Bitmap> placedPicture(std::shared_ptr<pv::BitmapData> data, pv::Point topLeft) {
    auto b = pv::Bitmap::create(std::move(data), true);
    b->setX(topLeft.x);
    b->setY(topLeft.y);
    return b;
}

std::shared_ptr<pv::BitmapData> handResource(const std::string& file) {
    const std::string path = std::string(PENVELLA_RESOURCE_DIR) + "/hands/" + file;
    auto decoded = pv::ImageDecoder::decodeFile(path);
    if (!decoded.bitmap)
        SupportLog::report(LogSource::ofClass("drawing::CustomHand"), "builtInClip: cannot read " + path, 3);
    return decoded.bitmap;
}

// `up` and `pen` may be null. DEFAULT_NOHAND has no row in the table because builtInClip makes it
// directly.
struct BuiltInArt {
    const char* id;
    const char* down;
    const char* up;
    const char* pen;
    pv::Point penPoint;
};

// Pen points as drawn in resources/hands (see its README).
const BuiltInArt kBuiltInArt[] = {
    {CustomHand::DEFAULT_RIGHT, "right-down.png", "right-up.png", "right-pen.png", {12, 12}},
    {CustomHand::DEFAULT_LEFT, "left-down.png", "left-up.png", "left-pen.png", {148, 12}},
    {CustomHand::DEFAULT_SLICER, "slicer.png", nullptr, nullptr, {12, 12}},
    {CustomHand::DEFAULT_STITCH, "stitch.png", nullptr, nullptr, {12, 12}},
    {CustomHand::DEFAULT_ZIP, "zip.png", nullptr, nullptr, {12, 12}},
};

std::shared_ptr<pv::FrameClip> makeBuiltInClip(const BuiltInArt& art) {
    struct Parts {
        std::shared_ptr<pv::Sprite> down = pv::Sprite::create();
        std::shared_ptr<pv::Sprite> up = pv::Sprite::create();
        std::shared_ptr<pv::Sprite> colourMe = pv::Sprite::create();
    };
    auto parts = std::make_shared<Parts>();
    // The function holds `parts`, which keeps the sprites alive with the clip. Frame 1 shows the
    // lowered hand and frame 2 the raised one; colourMe is not switched, so it shows in both.
    auto clip = pv::FrameClip::create(2, [parts](pv::FrameClip&, int frame) {
        parts->down->setVisible(frame == 1);
        parts->up->setVisible(frame == 2);
    });
    // Moves the pen point to the clip's origin: a point of {148, 12} puts the picture's corner at
    // (-148, -12).
    const pv::Point corner(-art.penPoint.x, -art.penPoint.y);
    auto down = handResource(art.down);
    parts->down->setName("hand1");
    parts->up->setName("hand2");
    parts->colourMe->setName("colourMe");
    if (down) parts->down->addChild(placedPicture(down, corner));
    // Without a raised picture both frames show the same bitmap data, each through its own Bitmap,
    // since a display object can have only one parent. A picture that could not be read leaves its
    // sprite empty.
    auto up = art.up ? handResource(art.up) : down;
    if (up) parts->up->addChild(placedPicture(up, corner));
    clip->addChild(parts->down);
    clip->addChild(parts->up);
    if (art.pen) {
        if (auto pen = handResource(art.pen)) parts->colourMe->addChild(placedPicture(pen, corner));
        clip->addChild(parts->colourMe);
    }
    clip->gotoAndStop(1);
    return clip;
}

} // namespace

std::shared_ptr<pv::FrameClip> CustomHand::builtInClip(const std::string& id) {
    static std::map<std::string, std::shared_ptr<pv::FrameClip>> clips;
    // Checked before the map is touched, because clips[id] would add an entry for an unknown id.
    if (!isBuiltInId(id)) return nullptr;
    auto& slot = clips[id];
    // The clip is made once and shared, so a change to it shows in every hand with this id.
    if (slot) return slot;
    if (id == DEFAULT_NOHAND) {
        slot = EmptyHand::create();
    } else {
        for (const BuiltInArt& art : kBuiltInArt)
            if (id == art.id) slot = makeBuiltInClip(art);
    }
    return slot;
}

void CustomHand::buildHand() {
    if (builtInHand()) {
        handAsset = builtInClip(md5_);
        return;
    }
    if (!handImage1) return;
    // An empty second picture counts as none, so saveFiles will delete its file instead of writing
    // an empty one.
    if (handImage2 && handImage2->empty()) handImage2.reset();
    auto clip = std::dynamic_pointer_cast<EmptyHand>(handAsset);
    // An EmptyHand already in place is reused, so whoever holds it sees the new pictures. Its
    // children are removed first, or each rebuild would stack another picture on top.
    if (!clip) clip = EmptyHand::create();
    clip->hand1->removeChildren();
    clip->hand2->removeChildren();
    // A picture that does not decode shows nothing; the id and files stay.
    if (auto r1 = pv::ImageDecoder::decode(*handImage1); r1.bitmap)
        clip->hand1->addChild(placedPicture(r1.bitmap, pv::Point(offset1.x - 100, offset1.y - 100)));
    if (handImage2) {
        // Without an offset of its own the second picture takes the first one's. 100 is taken off
        // each axis, so an offset of (130, 90) places the corner at (30, -10).
        pv::Point o = offset2 ? *offset2 : offset1;
        if (auto r2 = pv::ImageDecoder::decode(*handImage2); r2.bitmap)
            clip->hand2->addChild(placedPicture(r2.bitmap, pv::Point(o.x - 100, o.y - 100)));
    }
    clip->gotoAndStop(1);
    handAsset = clip;
}

pugi::xml_node CustomHand::getAsXML(pugi::xml_node parent, bool inlinePictures) const {
    auto n = parent.append_child("customHand");
    XmlValues::add(n, "handName", handName);
    // Written as stored: this method is const and cannot call getMD5, so a caller that needs the
    // digest must have it worked out beforehand.
    XmlValues::add(n, "md5", md5_);
    XmlValues::addFlag(n, "handBehind", handBehind);
    XmlValues::addNumber(n, "offset1X", offset1.x);
    XmlValues::addNumber(n, "offset1Y", offset1.y);
    if (offset2) {
        XmlValues::addNumber(n, "offset2X", offset2->x);
        XmlValues::addNumber(n, "offset2Y", offset2->y);
    }
    // The inline form carries no uniqueID, so a reader gives the hand a fresh id. The other form
    // relies on the files stored under the id.
    if (inlinePictures) {
        XmlValues::add(n, "handImage1", handImage1 ? pv::Base64::encode(*handImage1) : std::string());
        if (handImage2) XmlValues::add(n, "handImage2", pv::Base64::encode(*handImage2));
    } else {
        XmlValues::addInt(n, "uniqueID", uniqueID);
    }
    return n;
}

std::string CustomHand::getAsXMLString(bool inlinePictures) const {
    pugi::xml_document doc;
    // The returned node is only a handle into `doc`, so the text has to be made while `doc` is
    // alive.
    return pv::Xml::toString(getAsXML(doc, inlinePictures));
}

// Returns true when the pictures came inside the XML, which tells the caller that they are not yet
// in files.
bool CustomHand::setFromXML(const pugi::xml_node& n) {
    offset1 = pv::Point(XmlValues::number(n, "offset1X"), XmlValues::number(n, "offset1Y"));
    handBehind = XmlValues::flag(n, "handBehind");
    handName = XmlValues::text(n, "handName");
    // The counter moves only when a name is missing, so unnamed hands become "Hand 1", "Hand 2"
    // and so on within a run.
    if (handName.empty() || handName == "undefined") handName = "Hand " + std::to_string(g_nameCounter++);
    uint32_t id = XmlValues::uinteger(n, "uniqueID");
    uniqueID = id != 0 ? id : g_ids.next();
    if (!XmlValues::text(n, "offset2X").empty())
        offset2 = pv::Point(XmlValues::number(n, "offset2X"), XmlValues::number(n, "offset2Y"));
    bool wasInline = false;
    if (usable(n.attribute("handImage1"))) {
        handImage1 = pv::Base64::decode(XmlValues::text(n, "handImage1"));
        handImage2.reset();
        if (usable(n.attribute("handImage2"))) handImage2 = pv::Base64::decode(XmlValues::text(n, "handImage2"));
        if (!handImage1)
            SupportLog::report(LogSource::ofClass("drawing::CustomHand"), "setFromXML: handImage1 is not Base64", 3);
        // The md5 attribute is ignored for inline pictures; clearing first makes the digest come
        // from the data just decoded.
        md5_.clear();
        setMD5();
        // Not written here: whoever keeps the hand decides under which id.
        wasInline = true;
    } else {
        md5_ = XmlValues::text(n, "md5");
        handImage1.reset();
        handImage2.reset();
        if (!builtInHand()) {
            try {
                auto f1 = pictureFile(uniqueID, 1);
                // The second file is looked for only when the first exists. If reading it throws,
                // the first picture is kept and the error is logged.
                if (f1.exists()) {
                    handImage1 = f1.readFile();
                    auto f2 = pictureFile(uniqueID, 2);
                    if (f2.exists()) handImage2 = f2.readFile();
                }
            } catch (const std::exception& e) {
                SupportLog::report(LogSource::ofClass("drawing::CustomHand"), std::string("setFromXML: ") + e.what(), 4);
            }
        }
    }
    // Comes last because it needs the id, the pictures and the offsets set above.
    buildHand();
    return wasInline;
}

uint32_t CustomHand::freshId() { return g_ids.next(); }

void CustomHand::saveFiles() {
    // Hands without pictures, such as built-in ones, write nothing. File errors are not caught
    // here, so any that are thrown reach the caller.
    if (!handImage1) return;
    pictureFile(uniqueID, 1).writeFile(*handImage1);
    // Deleting matters when an earlier save under this id had two pictures: setFromXML would
    // otherwise find the old second file and add it to the hand.
    if (handImage2)
        pictureFile(uniqueID, 2).writeFile(*handImage2);
    else
        pictureFile(uniqueID, 2).deleteFile();
}
