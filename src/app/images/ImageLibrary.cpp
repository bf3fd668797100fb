/*
 * Holds one image library's picture list as an XML document. loadLocal fills it from the cache
 * folder and items walks the "item" children of its root, so an empty document yields no pictures.
 */
#include "app/images/ImageLibrary.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/FilePro.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/Xml.h"

ImageLibrary::ImageLibrary(std::string t, std::string location, std::string file, std::string packed, bool isLocal)
    : title(std::move(t)), locationURL(std::move(location)), libraryFile(std::move(file)),
      packedFile(std::move(packed)), local(isLocal), infoXML(std::make_shared<pugi::xml_document>()) {
    fullURL = local ? locationURL + DrawGlobals::removeFileExtension(libraryFile) + "/" : locationURL;
}

void ImageLibrary::loadLocal() {
    // A fresh document replaces the old one, so whoever shares the earlier pointer keeps its list
    // unchanged.
    infoXML = std::make_shared<pugi::xml_document>();
    try {
        auto bytes = DrawGlobals::cachePath(libraryFile).readFile();
        if (!bytes) return;
        auto r = pv::Xml::parse(*infoXML, pv::ByteView(*bytes).text());
        if (!r) {
            SupportLog::report(LogSource::ofClass("images::ImageLibrary"), "loadLocal: " + r.message, 3);
            // Drops whatever was parsed before the error, so items never shows half a list.
            infoXML->reset();
        }
    } catch (const std::exception& e) {
        SupportLog::report(LogSource::ofClass("images::ImageLibrary"), std::string("loadLocal: ") + e.what(), 4);
    }
}

pugi::xml_object_range<pugi::xml_named_node_iterator> ImageLibrary::items() const {
    return infoXML->document_element().children("item");
}
