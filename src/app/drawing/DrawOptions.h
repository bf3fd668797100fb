#pragma once
#include <pugixml.hpp>

#include <memory>

// The project-wide look and playback choices, stored as a "drawingOptions"
// node (serialised inside the project root's "options" attribute).
class DrawOptions {
public:
    DrawOptions() { reset(); }

    bool threeDMode = false;
    double vignette = 0;
    double xPerspective = 0;
    double yPerspective = 0;
    double zPerspective = 0;
    int paperStyle = 1;
    int paperColour = 16777215;
    bool loopSound = false;
    bool zoomAtEnd = true;

    void reset();
    // Appends the "drawingOptions" node to the parent and returns it.
    pugi::xml_node getAsXML(pugi::xml_node parent) const;
    // The node's serialised text, as the project root stores it.
    std::string getAsXMLString() const;
    void setFromXML(const pugi::xml_node& node);
    DrawOptions clone() const;
    bool shouldHighlightPaper() const { return paperColour != 16777215 || paperStyle != 1; }

    bool operator==(const DrawOptions&) const = default;
};
