/*
 * Adds one box of the given size; a negative colour gives opacity 0.
 */
#include "app/ui/controls/Spacer.h"

#include "app/ui/utilities/ImageFunctions.h"

Spacer::Spacer(double width, double height, int colour) {
    addChild(ImageFunctions::createSpriteBox(width, height, colour < 0 ? 0 : uint32_t(colour), colour < 0 ? 0 : 1));
}
