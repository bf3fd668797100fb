#pragma once

// A brush renderer: prepares its marks, draws up to the command reached, cleans up.
class IEquiDraw {
public:
    virtual ~IEquiDraw() = default;
    virtual void create() = 0;
    virtual void render() = 0;
    virtual void cleanUp() = 0;
};
