#pragma once

// Implemented by display objects that hold something to release when their
// grid entry is killed (a thumbnail loader, say).
class GridItemOwner {
public:
    virtual ~GridItemOwner() = default;
    virtual void itemRemoved() = 0;
};
