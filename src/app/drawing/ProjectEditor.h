#pragma once
#include <pugixml.hpp>

class ProjectCanvas;
struct SelectProject;

// What the main controller and the project screens need of the one edit
// screen; the edit screen implements it.
class ProjectEditor {
public:
    virtual ~ProjectEditor() = default;
    virtual ProjectCanvas& mainCanvas() = 0;
    virtual void createNew() = 0;
    virtual void loadFromXML(const pugi::xml_node& document) = 0;
    virtual void loadSelectedProject(const SelectProject& project) = 0;
    virtual void plotletSaved(const SelectProject& project) = 0;
};
