/*
 * Splits a width evenly among text switches and keeps one of them selected. A pressed switch
 * selects itself and dispatches its change event; the listener here turns that into an index,
 * clears the other switches through setSelectedIndex() and then dispatches the row's own event.
 * TextSwitch::setValue() dispatches nothing, so this does not loop.
 */
#include "app/ui/controls/TextSwitchCollection.h"

#include "app/ui/controls/TextSwitch.h"
#include "app/utilities/SupportLog.h"

#include <algorithm>
#include <cmath>

namespace {
LogSource source() { return LogSource::ofClass("ui.controls::TextSwitchCollection"); }
} // namespace

TextSwitchCollection::TextSwitchCollection(std::vector<std::string> texts, double totalWidth) : texts_(std::move(texts)) {
    if (texts_.empty()) {
        SupportLog::report(source(), "made with no texts: it shows nothing", 2);
        // Leaving here also avoids dividing by a count of 0 below. With no switches,
        // setSelectedIndex() and disableIndex() refuse every index.
        return;
    }
    if (!std::isfinite(totalWidth) || totalWidth < 0) totalWidth = 0;
    const double each = totalWidth / double(texts_.size());
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        // The first switch starts selected, in step with selected_ being 0. A total of 300 for
        // three texts makes each 100 wide.
        auto sw = std::make_shared<TextSwitch>(texts_[i], i == 0, each, 30);
        TextSwitch* raw = sw.get();
        listeners_ += sw->addEventListener(pv::Event::CHANGE, [this, raw](pv::Event&) {
            auto it = std::find(texts_.begin(), texts_.end(), raw->text);
            // The index is written before the dispatch, so listeners of the row read the new
            // selection.
            setSelectedIndex(int(it - texts_.begin()));
            dispatchEvent(pv::Event(pv::Event::CHANGE));
        });
        switches_.push_back(sw);
        addChildAligned(sw, Alignment::ALIGN_LEFT);
    }
}

void TextSwitchCollection::setSelectedIndex(int index) {
    if (index < 0 || index >= int(switches_.size())) {
        SupportLog::report(source(), "no switch at index " + std::to_string(index) + ": the selection stays", 2);
        return;
    }
    selected_ = index;
    for (std::size_t i = 0; i < switches_.size(); ++i) switches_[i]->setValue(int(i) == index);
}

void TextSwitchCollection::disableIndex(int index) {
    if (index < 0 || index >= int(switches_.size())) {
        SupportLog::report(source(), "no switch at index " + std::to_string(index) + " to disable", 2);
        return;
    }
    // The selection is left alone, even when the disabled switch is the selected one.
    switches_[std::size_t(index)]->setEnabled(false);
}
