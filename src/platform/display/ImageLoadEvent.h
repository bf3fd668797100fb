#pragma once
#include "platform/core/Event.h"
#include "platform/display/BitmapData.h"

#include <memory>
#include <string>

namespace pv {

// Outcome of an image load: the bitmap on COMPLETE, the reason on IO_ERROR.
class ImageLoadEvent : public Event {
public:
    static constexpr const char* IO_ERROR = "ioError";
    ImageLoadEvent(std::string type, std::shared_ptr<BitmapData> bitmap, std::string error = {})
        : Event(std::move(type)), bitmap(std::move(bitmap)), error(std::move(error)) {}
    PV_EVENT_CLONE(ImageLoadEvent)
    std::shared_ptr<BitmapData> bitmap;
    std::string error;
};

} // namespace pv
