#pragma once
#include "app/dataStore/FilePro.h"
#include "app/ui/dialogs/DialogBase.h"
#include "app/bus/VantrelBusListener.h"
#include "platform/core/Connection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class BookButton;
class DrawCanvas;
class SimpleVideo;
namespace pv {
class Bitmap;
class BitmapData;
class WebView;
} // namespace pv

// The render button's dialog: a still of the project and one button per
// publishing target. A target renders the project at its size with the
// progress and a rough time remaining, then opens its upload dialog on the
// movie. Closing it at any moment stops the render and gives the canvas
// back to the editor.
class PublishShareVideo : public DialogBase {
public:
    static constexpr const char* MSG_HIDE_ALL_RENDER_DIALOGS = "msg_hide_all_render_dialogs";
    static constexpr const char* MSG_FORCE_RESIZE_EDITSCREEN = "msg_force_resize_editscreen";
    static constexpr const char* FEEDBACK_SO_KEY = "showFeedbackOnRender";
    static constexpr double WIDTH = 538, HEIGHT = 430;

    enum class Target { DropBox, YouTube, Facebook };
    // The upload dialog of a target, opened on the finished movie with the
    // project's name; none keeps the dialog open with its message.
    using UploadDialogMaker =
        std::function<std::shared_ptr<DialogBase>(Target, const FilePro& movie, const std::string& name)>;

    PublishShareVideo(DrawCanvas& canvas, pv::DisplayObject& captureContainer);
    ~PublishShareVideo() override;

    void hide(bool animated = true) override;
    void topText(const std::string& message) override;
    void botText(const std::string& message) override;
    // The texts last asked for (a change fades in over 0.25 s).
    const std::string& titleMessage() const { return title_; }
    const std::string& bottomMessage() const { return bottom_; }

    // Choosing a target.
    void outputToDropbox();
    void outputToYouTube();
    void outputToFacebook();

    static int movieWidth(int height);
    // "Creating video, around 11 seconds remaining" and the like.
    static std::string remainingText(const std::string& stage, double remainingMs);

    DrawCanvas& canvas;
    pv::DisplayObject& captureContainer;
    std::shared_ptr<pv::Bitmap> canvasView;
    std::unique_ptr<SimpleVideo> simpleVideo;
    double startTime = 0;
    std::string stageDescription;
    std::function<void(std::optional<FilePro>)> successFunction;
    // The feedback count has been taken in this run.
    static bool shownFeedbackOnce;
    // Opens the target dialogs; replaceable.
    UploadDialogMaker makeUploadDialog;
    // The web view the sign-in pages show in (the desktop's engine when empty).
    std::function<std::unique_ptr<pv::WebView>()> makeWebView;

    // Test access.
    BookButton* targetButton(Target t) const;
    DialogBase* uploadDialog() const { return upload_.get(); }
    bool rendering() const;

private:
    void scaleLogoForRender();
    void renderNow(int height, std::function<void(std::optional<FilePro>)> next);
    void progress(double done, double total);
    void feedbackCheck(double elapsed, double estimatedTotal);
    void simpleVideoComplete();
    void renderFailed();
    void choose(Target t);
    void upload(Target t, const std::optional<FilePro>& file, const char* bottomText);
    void setAwake(bool on);

    std::shared_ptr<BookButton> dropBox_, youTube_, facebook_;
    std::shared_ptr<DialogBase> upload_;
    BusFunction hideListener_;
    pv::Connections driverListeners_;
    bool awake_ = false;
    std::string title_, bottom_;
};
