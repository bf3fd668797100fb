/*
 * Turns a picked project's thumbnail into JPEG bytes, or nothing once the bitmap is disposed.
 */
#include "app/dataStore/SelectProject.h"

#include "platform/display/JPEGEncoder.h"

std::optional<Bytes> SelectProject::getThumbnailAsBytes() const {
    if (!thumbnail || thumbnail->disposed()) return std::nullopt;
    return pv::JPEGEncoder(90).encode(*thumbnail);
}
