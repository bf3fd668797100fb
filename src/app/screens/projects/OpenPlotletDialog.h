#pragma once
#include "app/screens/projects/ProjectBaseDialog.h"

// Opened by a project card: its tick tells MSG_OPEN_PLOTLET with the
// project, carrying the chosen folder for a local one.
class OpenPlotletDialog : public ProjectBaseDialog {
public:
    static constexpr const char* MSG_OPEN_PLOTLET = "msg_open_plotlet";

    explicit OpenPlotletDialog(std::shared_ptr<SelectProject> project);
};
