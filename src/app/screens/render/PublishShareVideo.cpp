/*
 * Turns the open project into a movie and passes it to an upload dialog. A target button goes
 * through choose, which sets the texts and frame height and calls renderNow; the renderer then
 * reports by events, which drive the progress line and end in simpleVideoComplete or renderFailed.
 * On completion the stored successFunction calls upload, which opens the dialog from
 * makeUploadDialog inside this one. The renderer pointer is not reset after a render, so it
 * doubles as the mark that a target has been taken. Closing goes through hide, which also answers
 * the bus message that closes the render dialogs.
 */
#include "app/screens/render/PublishShareVideo.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/database/LoginManager.h"
#include "app/drawing/DrawCanvas.h"
#include "app/regionalise/GetText.h"
#include "app/rendering/SimpleVideo.h"
#include "app/screens/render/PublishDropBox.h"
#include "app/screens/render/PublishFacebook.h"
#include "app/screens/render/PublishYouTube.h"
#include "app/screens/system/FeedbackDialog.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/io/SharedRecord.h"
#include "platform/net/ProgressEvent.h"
#include "platform/shell/Application.h"
#include "platform/web/WebView.h"

#include <cmath>
#include <random>

namespace {
const char* const kClassName = "screens.render::PublishShareVideo";
constexpr double kBorder = 20;
constexpr int kStillWidth = 500, kStillHeight = 280;
// Feedback is considered only for a render estimated at more than five minutes, and only once more
// than 15 seconds of it have passed.
constexpr double kFeedbackEstimateMs = 300000, kFeedbackElapsedMs = 15000;

const LogSource& source() {
    static const LogSource s = LogSource::ofClass(kClassName);
    return s;
}

double now() { return pv::EventLoop::current().epochMs(); }
} // namespace

bool PublishShareVideo::shownFeedbackOnce = false;

// Gives the width of a 16:9 frame to the nearest whole pixel: 720 gives 1280, and 640 gives 1138
// (from 1137.78).
int PublishShareVideo::movieWidth(int height) { return int(std::lround(height * 1.7777778)); }

std::string PublishShareVideo::remainingText(const std::string& stage, double remainingMs) {
    return stage + ", " + DrawGlobals::formatMSAsRoughTime(remainingMs) + " remaining";
}

// Both arguments are kept by reference and must outlive the dialog, since hide and the destructor
// still work with them.
PublishShareVideo::PublishShareVideo(DrawCanvas& canvas_, pv::DisplayObject& captureContainer_)
    : DialogBase(IconRender, true, true, WIDTH, HEIGHT, false, kBorder, true, true, kClassName), canvas(canvas_),
      captureContainer(captureContainer_) {
    topText(GetText::message("publishsharevideo_publish_video_title"));
    botText("");
    // Edits are stopped and the zoom fitted before the still is taken, because it shows the canvas
    // as it stands at that moment.
    canvas.stopAllEdits();
    canvas.zoomToFitAllInstant();
    canvas.logo->setVisible(true);
    scaleLogoForRender();
    auto still = pv::BitmapData::create(kStillWidth, kStillHeight, false, 0xFFFFFF);
    // A failed draw is reported and otherwise ignored, so the dialog still opens, on the bitmap
    // that started out white.
    try {
        // Each axis has its own scale: a canvas of 1000 by 560 is drawn at 0.5 both ways. The
        // lower limit of 1 prevents a division by zero on an empty canvas.
        still->draw(canvas, pv::Matrix(kStillWidth / std::max(1.0, canvas.width()), 0, 0,
                                       kStillHeight / std::max(1.0, canvas.height()), 0, 0),
                    {}, pv::BlendMode::Normal, std::nullopt, true, pv::StageQuality::Best);
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("the still could not be drawn: ") + e.what(), 4);
    }
    canvasView = pv::Bitmap::create(still, true);
    canvasView->setWidth(WIDTH - 2 * kBorder);
    canvasView->setHeight(kStillHeight);
    addContentChild(canvasView);

    dropBox_ = std::make_shared<BookButton>(IconSendDropBox, true, [this](pv::MouseEvent*) { outputToDropbox(); });
    addBottomButton(dropBox_, "align_left");
    // Without the online store these two buttons are not made, and targetButton returns null for
    // them.
    if (!LoginManager::noOnlineStore) {
        youTube_ = std::make_shared<BookButton>(IconSendVideoSite, true, [this](pv::MouseEvent*) { outputToYouTube(); },
                                                false, -1, "buttonhint_render_sendtoyoutube");
        facebook_ = std::make_shared<BookButton>(IconSendSocial, true, [this](pv::MouseEvent*) { outputToFacebook(); },
                                                 false, -1, "buttonhint_render_sendtofacebook");
        addBottomButton(youTube_, "align_left");
        addBottomButton(facebook_, "align_left");
    }
    // Held in a member because forget needs the same listener that listen was given.
    hideListener_ = VantrelBus::fn([this](const BusData&) {
        if (!hiding()) hide();
    });
    VantrelBus::listen(MSG_HIDE_ALL_RENDER_DIALOGS, hideListener_);
    addCross();
    // makeWebView is read when a target is opened, so one set after construction still takes
    // effect. The YouTube dialog needs none, as it has its own name and password fields.
    makeUploadDialog = [this](Target t, const FilePro& movie, const std::string& name) -> std::shared_ptr<DialogBase> {
        switch (t) {
        case Target::DropBox: return std::make_shared<PublishDropBox>(movie, name, makeWebView);
        case Target::YouTube: return std::make_shared<PublishYouTube>(movie, name);
        case Target::Facebook: return std::make_shared<PublishFacebook>(movie, name, makeWebView);
        }
        return nullptr;
    };
}

PublishShareVideo::~PublishShareVideo() {
    // The dialog may outlive the bus, hence the test.
    if (VantrelBus::initialised()) VantrelBus::forget(MSG_HIDE_ALL_RENDER_DIALOGS, hideListener_);
    // The listeners go before the cancel below, so an event it raises cannot call into a dialog
    // that is being destroyed.
    driverListeners_.clear();
    // Destroyed without a close: the render still holds the canvas.
    if (rendering()) simpleVideo->cancel();
    setAwake(false);
}

BookButton* PublishShareVideo::targetButton(Target t) const {
    switch (t) {
    case Target::DropBox: return dropBox_.get();
    case Target::YouTube: return youTube_.get();
    case Target::Facebook: return facebook_.get();
    }
    return nullptr;
}

bool PublishShareVideo::rendering() const {
    return simpleVideo && !simpleVideo->complete() && !simpleVideo->failed() && !simpleVideo->cancelled;
}

// Acts only on a change, so completion, failure, hide and the destructor can each release the
// keep-awake without checking who did so before. With no event loop left, only the flag changes.
void PublishShareVideo::setAwake(bool on) {
    if (awake_ == on) return;
    awake_ = on;
    if (auto* loop = pv::EventLoop::currentOrNull()) pv::Application::of(*loop).setKeepAwake(on);
}

// Sizes the logo in proportion to the canvas: a width of 680 gives scale 1, and 1360 gives 2. hide
// sets it back to 1.
void PublishShareVideo::scaleLogoForRender() {
    const double s = canvas.width() / 680;
    canvas.logo->setScaleX(s);
    canvas.logo->setScaleY(s);
    // Laid out again so the logo keeps its corner; during a render the
    // canvas holds size requests back, so it is let go for this one.
    const bool held = !canvas.allowResize();
    if (held) canvas.setAllowResize(true);
    canvas.setWidth(canvas.width());
    canvas.setHeight(canvas.height());
    if (held) canvas.setAllowResize(false);
}

void PublishShareVideo::topText(const std::string& message) {
    title_ = message;
    DialogBase::topText(message);
}

void PublishShareVideo::botText(const std::string& message) {
    bottom_ = message;
    DialogBase::botText(message);
}

void PublishShareVideo::outputToDropbox() { choose(Target::DropBox); }
void PublishShareVideo::outputToYouTube() { choose(Target::YouTube); }
void PublishShareVideo::outputToFacebook() { choose(Target::Facebook); }

// The DropBox values are the defaults. YouTube replaces all of them, while Facebook keeps the
// height of 640.
void PublishShareVideo::choose(Target t) {
    if (hiding() || simpleVideo) return;
    hideButtons(true, false);
    const char* title = "Drop Box";
    const char* bottom = "Creating video for DropBox";
    int height = 640;
    const char* uploading = "Uploading to DropBox";
    if (t == Target::YouTube) {
        title = "YouTube video";
        bottom = "Creating video for YouTube";
        height = 720;
        uploading = "Uploading to YouTube";
    } else if (t == Target::Facebook) {
        title = "Facebook video";
        bottom = "Creating video for Facebook";
        uploading = "Uploading to Facebook";
    }
    topText(title);
    botText(bottom);
    if (statusLabel()) statusLabel()->setVisible(true);
    // The uploading text points at a string literal, so the pointer is still valid when the render
    // ends and the callback runs.
    renderNow(height, [this, t, uploading](std::optional<FilePro> file) { upload(t, file, uploading); });
}

void PublishShareVideo::renderNow(int height, std::function<void(std::optional<FilePro>)> next) {
    const int width = movieWidth(height);
    setAwake(true);
    successFunction = std::move(next);
    stageDescription = "Creating video";
    setDialogProgress(0);
    // Scales a picture of the movie's height to show 280 high: 640 gives 0.4375 and 720 about
    // 0.389.
    canvasView->setScaleX(280.0 / height);
    canvasView->setScaleY(280.0 / height);
    simpleVideo = std::make_unique<SimpleVideo>(canvasView, SimpleVideo::MOV, width, height, canvas, captureContainer, 25);
    // All three listeners are attached before start, so an event raised during start is not lost.
    driverListeners_ += simpleVideo->addEventListener(SimpleVideo::PROGRESS, [this](pv::Event& e) {
        auto& p = static_cast<pv::ProgressEvent&>(e);
        progress(double(p.bytesLoaded), double(p.bytesTotal));
    });
    driverListeners_ += simpleVideo->addEventListener(SimpleVideo::COMPLETE, [this](pv::Event&) { simpleVideoComplete(); });
    driverListeners_ += simpleVideo->addEventListener(SimpleVideo::FAILED, [this](pv::Event&) { renderFailed(); });
    scaleLogoForRender();
    botText("Preparing video information...");
    startTime = now();
    simpleVideo->start();
}

// Projects the time left from the share done so far: 20 seconds at a ratio of 0.25 means 80 in
// total and 60 remaining. A total of zero counts as ratio 0, which takes the first branch and so
// avoids dividing by it.
void PublishShareVideo::progress(double done, double total) {
    const double ratio = total > 0 ? done / total : 0;
    if (ratio == 0 || done == 0) {
        // The estimate counts frame capture only, not the mix-down before it.
        startTime = now();
    } else {
        const double elapsed = now() - startTime;
        const double estimatedTotal = elapsed / ratio;
        const double remaining = estimatedTotal * (1 - ratio);
        botText(remainingText(stageDescription, remaining));
        feedbackCheck(elapsed, estimatedTotal);
    }
    setDialogProgress(ratio);
}

void PublishShareVideo::feedbackCheck(double elapsed, double estimatedTotal) {
    if (shownFeedbackOnce || estimatedTotal <= kFeedbackEstimateMs || elapsed <= kFeedbackElapsedMs) return;
    // Set before the count is touched, so the progress events that follow in this run do not count
    // again.
    shownFeedbackOnce = true;
    pv::SharedRecord record = pv::SharedRecord::open(FEEDBACK_SO_KEY);
    double count = record.getNumber("count", 0);
    // Converting a NaN or infinite number to int is undefined, so such a stored value restarts the
    // count.
    if (!std::isfinite(count)) count = 0;
    int c = int(count) + 1;
    // The count runs through 0 to 6 and is stored across runs. Starting from an empty record it
    // goes 1 to 6, then back to 0 on the seventh time, and only that 0 leads to a question.
    if (c > 6) c = 0;
    record.setNumber("count", c);
    record.flush();
    if (c != 0) return;
    static std::random_device device;
    // Both ends are included, so the message key ends in 1, 2 or 3.
    const int n = std::uniform_int_distribution<int>(1, 3)(device);
    auto feedback = std::make_shared<FeedbackDialog>("publish_feedback_title", "publish_feedback_question" + std::to_string(n));
    InstantDialog::showOnDisplayRoot(feedback);
}

// Hands the movie on only if its file exists; otherwise the callback gets an empty value, which
// upload treats as a failed render.
void PublishShareVideo::simpleVideoComplete() {
    setAwake(false);
    setDialogProgress(0);
    std::optional<FilePro> file;
    if (simpleVideo->filePointer.exists()) file = simpleVideo->filePointer;
    if (successFunction) successFunction(file);
}

void PublishShareVideo::renderFailed() {
    setAwake(false);
    setDialogProgress(0);
    botText("");
    InstantDialog::show(GetText::message("publishsharevideo_render_failed_title"),
                        GetText::message("publishsharevideo_render_failed_text"), false, true);
}

void PublishShareVideo::upload(Target t, const std::optional<FilePro>& file, const char* bottomText) {
    if (!file) {
        // A completion without a movie opens no upload dialog.
        SupportLog::report(source(), "the render completed without a movie file", 4);
        renderFailed();
        return;
    }
    botText(bottomText);
    if (!makeUploadDialog) return;
    // The drawing name goes along as the proposed title; the YouTube dialog puts it in its title
    // field, where it can be edited.
    upload_ = makeUploadDialog(t, *file, canvas.drawingName());
    if (upload_) addChildFull(upload_);
}

void PublishShareVideo::hide(bool animated) {
    if (hiding()) return;
    // Removed first, so a hide-all message sent from here on no longer reaches this dialog.
    VantrelBus::forget(MSG_HIDE_ALL_RENDER_DIALOGS, hideListener_);
    if (simpleVideo) simpleVideo->cancel();
    setAwake(false);
    // Undoes scaleLogoForRender before the edit screen is told to resize, so that layout finds the
    // logo at its normal scale.
    canvas.logo->setVisible(true);
    canvas.logo->setScaleX(1);
    canvas.logo->setScaleY(1);
    VantrelBus::tell(MSG_FORCE_RESIZE_EDITSCREEN);
    DialogBase::hide(animated);
}
