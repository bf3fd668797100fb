/*
 * Passes removal from the stage on to the kill hook.
 */
#include "app/ui/controls/BookClip.h"

BookClip::BookClip(int totalFrames, FrameDrawer drawer) : pv::FrameClip(totalFrames, std::move(drawer)) {}

void BookClip::removedFromStage() { kill(); }
