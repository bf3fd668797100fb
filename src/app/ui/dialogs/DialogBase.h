#pragma once
#include "app/ui/align/ContainerBase.h"
#include "app/ui/defines/IconClass.h"
#include "platform/core/Connection.h"

#include <memory>
#include <string>
#include <vector>

class BookButton;
class BookText;
class Toolbar;
namespace pv {
class Sprite;
}

// The base of every screen and dialog: an optional blank-out over the
// logical screen, optional backdrop art, and a panel centred on the logical
// screen with a top bar (icon, title), a bottom bar (buttons, status text,
// progress strip) and a masked content area between them.
//
// Requested sizes: -1 takes the whole size given, 0 that less 50, any other
// value is fixed. A dialog is listed in dialogsOpen() from construction
// until its hiding ends (or it is destroyed).
class DialogBase : public ContainerBase {
public:
    static constexpr double DIALOG_DEFAULT_WIDTH = 640;
    static constexpr double DIALOG_DEFAULT_HEIGHT = 480;

    // className: the qualified class name written to the support log and
    // the screen view ("ui.dialogs::DialogBase" for a plain dialog).
    explicit DialogBase(IconClass iconClass, bool topBar = true, bool bottomBar = true,
                        double width = DIALOG_DEFAULT_WIDTH, double height = DIALOG_DEFAULT_HEIGHT,
                        bool backingArt = false, double contentBorder = 20, bool opaqueBlankout = false,
                        bool backingVisible = true, std::string className = "ui.dialogs::DialogBase");
    ~DialogBase() override;

    // The current loop's open dialogs, oldest first.
    static std::vector<DialogBase*>& dialogsOpen();

    const std::string& qualifiedName() const { return className_; }

    virtual void addContentChild(std::shared_ptr<pv::DisplayObject> child, const std::string& align = "align_none",
                                 bool spacer = false);
    virtual std::shared_ptr<BookButton> addTopButton(std::shared_ptr<BookButton> button,
                                                     const std::string& align = "align_left");
    virtual void addTopSpacer(const std::string& align = "align_left");
    virtual std::shared_ptr<BookButton> addBottomButton(std::shared_ptr<BookButton> button,
                                                        const std::string& align = "align_right");
    virtual void hideButtons(bool hideOthers, bool hideAll = true);
    virtual void showButtons();
    // Clamped to 0..1; the strip grows to that share of the bottom bar in 0.25 s.
    virtual void setDialogProgress(double p);
    virtual void addCross(PressFunction onNo = {});
    virtual void addTick(PressFunction onYes, bool hideOnYes = false);
    virtual void topText(const std::string& message);
    virtual void botText(const std::string& message);
    virtual void hideEvent() { hide(); }
    virtual void hide(bool animated = true);

    double width() const override;
    double height() const override;
    void setWidth(double v) override;
    void setHeight(double v) override;

    bool hiding() const { return hiding_; }

    std::shared_ptr<Toolbar> toolbarTop;
    std::shared_ptr<Toolbar> toolbarBottom;

    // Test and subclass access to the parts.
    ContainerBase& panel() { return *backing; }
    ContainerBase& content() { return *contentHolder; }
    pv::Sprite* blankoutBox() { return blankout.get(); }
    BookText* titleLabel() { return topLabel.get(); }
    BookText* statusLabel() { return botLabel.get(); }
    pv::DisplayObject* progressStrip() { return progressStrip_.get(); }

protected:
    virtual void destroyThis();
    virtual void closeNo(pv::MouseEvent* event);
    virtual void closeYes(pv::MouseEvent* event);
    virtual void resize();
    virtual void delayShowDialog();
    // Gives the keyboard focus to the first content child that takes it.
    virtual void focusRule();

    std::shared_ptr<ContainerBase> backing;
    std::shared_ptr<ContainerBase> contentHolder;
    std::shared_ptr<pv::Sprite> contentMask;
    std::shared_ptr<pv::Sprite> blankout;
    std::shared_ptr<BookClip> botLeft, topRight;
    std::shared_ptr<BookText> topLabel, botLabel;
    PressFunction closeNoFunc, closeYesFunc;
    bool hideOnYes = false;

private:
    static constexpr double BORDER_WHEN_FULLSCREEN = 50;
    double panelSide(double requested, double given) const;
    void swapText(BookText& label, const std::string& shown, const std::string& message, bool html);
    void placeMask();

    std::string className_;
    double contentBorder_;
    std::shared_ptr<pv::Sprite> panelBox_;
    std::shared_ptr<pv::Sprite> progressStrip_;
    bool hiding_ = false;
    pv::Connection resizeListener_;
};
