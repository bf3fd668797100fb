#pragma once
#include "app/ui/controls/ControlBase.h"
#include "app/ui/controls/FocusTarget.h"
#include "app/ui/controls/text/DeviceText.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pv {
class TextField;
}

// The text entry of every dialog: a rounded white box with a grey prompt
// while empty and an error colour its owner switches on. It reads 300 x 50
// whatever size is written; the written size draws the box and the field.
// The field's change and key events travel up through the control.
class PowerInput : public ControlBase, public FocusTarget {
public:
    static constexpr double CONTROL_TOTAL_WIDTH = 300;
    static constexpr double CONTROL_TOTAL_HEIGHT = 50;
    static constexpr double TEXT_WIDTH = CONTROL_TOTAL_WIDTH - 20;
    static constexpr double PROMPT_INTERVAL_MS = 150;

    explicit PowerInput(const std::string& prompt = "", const std::string& initialText = "",
                        const std::string& returnKeyLabel = "default", const std::string& softKeyboardType = "default");
    ~PowerInput() override;

    std::string text() const;
    void setText(const std::string& t);
    bool error() const { return error_; }
    void setError(bool on);
    void setEditable(bool on);
    void setMaxChars(int n);
    void setPassword(bool on);
    void setLines(int n);
    void setBackingAlpha(double a);

    double width() const override { return CONTROL_TOTAL_WIDTH; }
    double height() const override { return CONTROL_TOTAL_HEIGHT; }
    void setWidth(double w) override;
    void setHeight(double h) override;

    void setFocus() { device_.setFocus(); }
    pv::DisplayObject* focusControl() override;

    // Test access.
    pv::TextField* prompt() const { return prompt_.get(); }
    pv::TextField& field() const { return *field_; }
    double boxWidth() const { return boxW_; }
    double boxHeight() const { return boxH_; }
    bool promptTimerRunning() const { return promptTimer_ != 0; }

protected:
    void addedToStage() override;
    void kill() override;

private:
    void drawBox();
    void stopTimer();

    std::shared_ptr<pv::TextField> prompt_;
    std::shared_ptr<pv::TextField> field_;
    DeviceText device_;
    double boxW_ = CONTROL_TOTAL_WIDTH, boxH_ = CONTROL_TOTAL_HEIGHT;
    bool error_ = false;
    double backingAlpha_ = 1;
    uint32_t promptTimer_ = 0;
};
