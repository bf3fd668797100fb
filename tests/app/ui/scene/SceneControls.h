#pragma once
class DialogBase;
class SceneLog;

// The controls the scene shows inside its dialog, below the search box and
// above the busy button (bottom right): the one place to add a control to the scene.
class SceneControls {
public:
    static void add(DialogBase& dialog, SceneLog& log);
};
