#pragma once
#include "app/ui/align/ContainerBase.h"
#include "platform/core/Connection.h"

#include <memory>
#include <string>
#include <vector>

class TextSwitch;

// A row of text segments side by side, one of them selected. A press on
// another segment selects it and dispatches the change event; writing the
// index dispatches none. It reports the size last written to it (0 at first).
class TextSwitchCollection : public ContainerBase {
public:
    TextSwitchCollection(std::vector<std::string> texts, double totalWidth);

    int selectedIndex() const { return selected_; }
    // Makes exactly that switch selected; an index outside the row is ignored (logged).
    void setSelectedIndex(int index);
    void disableIndex(int index);

    const std::vector<std::string>& texts() const { return texts_; }
    const std::vector<std::shared_ptr<TextSwitch>>& switches() const { return switches_; }

private:
    std::vector<std::string> texts_;
    std::vector<std::shared_ptr<TextSwitch>> switches_;
    int selected_ = 0;
    pv::Connections listeners_;
};
