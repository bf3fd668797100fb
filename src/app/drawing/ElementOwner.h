#pragma once

// What an element record needs of the renderer that shows it (the element
// renderer implements it): its position and the calls by which the
// record's setters ask it to show a change.
class ElementOwner {
public:
    virtual ~ElementOwner() = default;
    virtual double x() const = 0;
    virtual double y() const = 0;
    virtual void redrawNeeded() = 0;
    virtual void changedColour() = 0;
    virtual void changedAlignment() = 0;
};
