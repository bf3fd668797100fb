/*
 * Lets the store tests save and open projects through the ProjectCanvas interface while they read
 * and edit the public project member directly. Writing and reading are left to
 * PlotletFileStructure. Whether there is something to save is decided by a flag of the canvas
 * together with one flag in each element.
 */
#pragma once
// A canvas without a display: it holds one project and writes and reads
// it by the document rules, as the drawing canvas does.
#include "app/dataStore/AppData.h"
#include "app/dataStore/PlotletFileStructure.h"
#include "app/drawing/ProjectCanvas.h"
#include "app/DrawGlobals.h"
#include "platform/core/EventLoop.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"

class PlainCanvas : public ProjectCanvas {
public:
    explicit PlainCanvas(AppData& store) : store_(store) {}
    ProjectState project;
    bool ownChanges = false;

    std::unique_ptr<pugi::xml_document> getXML() override { return PlotletFileStructure::writeProject(project); }
    void createFromXML(const pugi::xml_node& doc) override {
        // Reading replaces the whole state, so the folder is set aside and put back.
        std::string folder = project.folderName;
        project = PlotletFileStructure::readProject(doc, store_, pv::EventLoop::current().epochMs());
        project.folderName = folder;
        // Comes after the assignment, so that it clears the flags of the newly read elements.
        setChanges(false);
    }
    bool changes() const override {
        if (ownChanges) return true;
        for (auto& e : project.elements)
            if (e->changes) return true;
        return false;
    }
    void setChanges(bool c) override {
        ownChanges = c;
        for (auto& e : project.elements) e->changes = c;
    }
    uint32_t uniqueID() const override { return project.uniqueID; }
    void setUniqueID(uint32_t id) override { project.uniqueID = id; }
    std::string drawingName() const override { return project.drawingName; }
    void setDrawingName(const std::string& n) override { project.drawingName = n; }
    std::string folderName() const override { return project.folderName; }
    void setFolderName(const std::string& f) override { project.folderName = f; }
    // An opaque picture on the paper colour at the project thumbnail size.
    Bytes takeThumbnailSnapshot() override {
        // The OR adds full alpha to the paper colour: 0x223344 becomes 0xFF223344.
        pv::BitmapData bitmap(DrawGlobals::DRAW_THUMBNAIL_WIDTH, DrawGlobals::DRAW_THUMBNAIL_HEIGHT, false,
                              0xFF000000u | uint32_t(project.options.paperColour));
        return pv::PNGEncoder::encode(bitmap);
    }

private:
    // Not owned: the store must outlive the canvas.
    AppData& store_;
};
