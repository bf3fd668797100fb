#pragma once
#include <cstdint>

class DrawImage;

// What an element needs of the project canvas that owns it; the canvas
// implements it.
class ElementCanvas {
public:
    virtual ~ElementCanvas() = default;
    // The canvas's paused flag (also set during camera moves); a draw clears it.
    virtual bool paused() const = 0;
    virtual void setPaused(bool paused) = 0;
    // True while the canvas is selecting an element, before any drag.
    virtual bool elementSelectedNotDragged() const = 0;
    // Sets the canvas's change flag, which marks every element record too.
    virtual void markChanged() = 0;
    // The element with the id, the first element when none has it.
    virtual DrawImage* getDrawImageByID(uint32_t id) = 0;
};
