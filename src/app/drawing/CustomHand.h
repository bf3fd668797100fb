#pragma once
#include "app/dataStore/FilePro.h"
#include "platform/display/FrameClip.h"
#include "platform/display/Point.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A hand record: one of the six built-in hands, or a hand made of one or
// two pictures. Identified by a built-in id or by the MD5 of its pictures;
// written as a "customHand" node (with the pictures inline, or in the
// hands-file form that names its picture files by uniqueID).
class CustomHand {
public:
    static constexpr int NO_OF_FIXED_HANDS = 6;
    static constexpr const char* DEFAULT_RIGHT = "default_right";
    static constexpr const char* DEFAULT_LEFT = "default_left";
    static constexpr const char* DEFAULT_NOHAND = "default_nohand";
    static constexpr const char* DEFAULT_SLICER = "default_slicer";
    static constexpr const char* DEFAULT_STITCH = "default_stitch";
    static constexpr const char* DEFAULT_ZIP = "default_zip";

    CustomHand();

    uint32_t uniqueID = 0;
    std::string handName;
    std::optional<Bytes> handImage1;
    std::optional<Bytes> handImage2;
    pv::Point offset1;
    std::optional<pv::Point> offset2;
    bool handBehind = false;
    int obsoleteIndex = 0;
    // The picture clip, origin at the pen point: a built-in hand's shared
    // clip, or an EmptyHand holding the pictures.
    std::shared_ptr<pv::FrameClip> handAsset;

    static bool isBuiltInId(const std::string& id);
    bool builtInHand() const { return isBuiltInId(md5_); }
    void setMD5(const std::string& value = "");
    std::string getMD5();
    // The id as stored, never computed.
    const std::string& storedMD5() const { return md5_; }
    bool alreadyExist(CustomHand& other) { return getMD5() == other.getMD5(); }
    void buildHand();

    // Appends the "customHand" node to the parent.
    pugi::xml_node getAsXML(pugi::xml_node parent, bool inlinePictures) const;
    std::string getAsXMLString(bool inlinePictures) const;
    // True when the node carried its pictures inline; they stay in memory
    // until saveFiles() (nodes from archives and documents must not touch
    // the picture files of a hand that is not kept).
    bool setFromXML(const pugi::xml_node& node);
    void saveFiles();
    // An id no record of this run has been given.
    static uint32_t freshId();

    // The hands' picture files, "Hands" in the documents folder.
    static FilePro handsFolder();
    static FilePro pictureFile(uint32_t id, int which);
    // Starts a new run: the next record prepares the folder again and the
    // name counter restarts.
    static void resetRun();
    // The shared clip of a built-in id (made once per run), else null.
    static std::shared_ptr<pv::FrameClip> builtInClip(const std::string& id);

private:
    std::string md5_;
};
