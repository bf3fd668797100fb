#pragma once
#include "app/ui/controls/ControlBase.h"
#include "platform/core/Connection.h"
#include "platform/text/TextField.h"

#include <string>

// A line of link text that opens its address in the system browser when
// the pointer goes down anywhere over its width.
class TextLink : public ControlBase {
public:
    TextLink(const std::string& text, const std::string& url, double width = 280,
             const std::string& alignWord = "left", double textX = 0, double textY = 0, double extraHeight = 0);

    const std::string& url() const { return url_; }
    pv::TextField& field() { return *field_; }

private:
    void colour(uint32_t rgb);

    std::string url_;
    std::shared_ptr<pv::TextField> field_;
    pv::Connections listeners_;
};
