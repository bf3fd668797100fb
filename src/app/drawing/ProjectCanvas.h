#pragma once
#include "app/dataStore/FilePro.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>

// What the project store and the project dialogs need of the project
// canvas; the drawing canvas implements it.
class ProjectCanvas {
public:
    virtual ~ProjectCanvas() = default;
    // The whole project document at the moment of the call.
    virtual std::unique_ptr<pugi::xml_document> getXML() = 0;
    // Clears the canvas and loads the document.
    virtual void createFromXML(const pugi::xml_node& document) = 0;
    virtual bool changes() const = 0;
    virtual void setChanges(bool changed) = 0;
    virtual uint32_t uniqueID() const = 0;
    virtual void setUniqueID(uint32_t id) = 0;
    virtual std::string drawingName() const = 0;
    virtual void setDrawingName(const std::string& name) = 0;
    // Lower case, "" for none.
    virtual std::string folderName() const = 0;
    virtual void setFolderName(const std::string& folder) = 0;
    // PNG bytes of all elements at the project thumbnail size.
    virtual Bytes takeThumbnailSnapshot() = 0;
    // True while a document is still being built into the canvas: nothing
    // may be saved of it then.
    virtual bool loading() const { return false; }
};
