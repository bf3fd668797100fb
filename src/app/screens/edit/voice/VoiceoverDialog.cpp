/*
 * Offers the controls for a project's voiceover: play, stop, volume and delete when there is a
 * track, otherwise a button that leads to recording. Both forms can fetch an MP3 from a typed
 * address. The dialog itself changes only the track's playing and volume; recording, deletion and
 * new MP3 bytes go out as bus messages for others to act on. One download runs at a time, held by
 * loader_ and loaderListeners_, which are given up together on success, failure or cancel.
 */
#include "app/screens/edit/voice/VoiceoverDialog.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/regionalise/GetText.h"
#include "app/screens/system/InputDialog.h"
#include "app/screens/system/InstantDialog.h"
#include "app/soundTools/BackingTrack.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/SliderControl.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/ColourPalette.h"
#include "app/utilities/SupportLog.h"
#include "app/utilities/WebAddress.h"
#include "platform/core/EventLoop.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/URLLoader.h"

#include <vector>

namespace {
const char* const kClassName = "screens.edit.voice::VoiceoverDialog";
constexpr double kWidth = 380, kHeight = 240, kBorder = 20;
constexpr double kContentWidth = kWidth - 2 * kBorder;

const LogSource& source() {
    static const LogSource s = LogSource::ofClass(kClassName);
    return s;
}
} // namespace

VoiceoverDialog::VoiceoverDialog(std::shared_ptr<BackingTrack> track)
    : DialogBase(IconClass{}, true, true, kWidth, kHeight, false, kBorder, false, true, kClassName),
      track_(std::move(track)) {
    topText(GetText::message("voiceoverdialog_voiceover_title"));
    // The slider changes the track's volume as it moves, so the cross has to put back the volume
    // read at opening. The tick keeps the slider's value instead.
    addCross([this](pv::MouseEvent*) {
        if (track_) track_->setVolume(openedVolume_);
    });
    if (track_) {
        // Read before the slider exists, as its change events overwrite the track's volume.
        openedVolume_ = track_->volume();
        play_ = std::make_shared<BookButton>(IconPlayNormal, true, [this](pv::MouseEvent*) { playTrack(); });
        stop_ = std::make_shared<BookButton>(IconStopSound, true, [this](pv::MouseEvent*) { stopTrack(); });
        stop_->setVisible(false);
        addContentChild(play_);
        addContentChild(stop_);
        length_ = std::make_shared<BookText>(16, ColourPalette::FONT_TOOLBAR_TEXT, true);
        length_->setSelectable(false);
        length_->setMouseEnabled(false);
        length_->setWidth(kContentWidth - BookButton::SIDE - 10);
        length_->setX(BookButton::SIDE + 10);
        length_->setY(14);
        // The length is held in seconds and the formatter takes milliseconds, hence the factor: 75
        // s is passed as 75000.
        length_->setText(GetText::message("voiceoverdialog_voiceover_exists") + ", (" +
                         DrawGlobals::formatMSAsDescTime(track_->lengthInSec() * 1000, true, false) + ")");
        addContentChild(length_);
        slider_ = std::make_shared<SliderControl>(0, 1, track_->volume(), kContentWidth, AssetSpeakerSmall.create());
        slider_->setY(BookButton::SIDE + 20);
        addContentChild(slider_);
        listening_ += slider_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) {
            if (track_) track_->setVolume(slider_->value());
        });
        addTick(
            [this](pv::MouseEvent*) {
                if (track_ && slider_) track_->setVolume(slider_->value());
            },
            true);
    } else {
        record_ = std::make_shared<TextButton>(GetText::message("voiceoverdialog_record"), [this](pv::MouseEvent*) {
            if (hiding()) return;
            // Hidden before the message goes out, so this dialog is already closing when a
            // listener opens the recorder.
            hide();
            VantrelBus::tell(MSG_RECORD_VOICEOVER);
        });
        record_->setX((kContentWidth - record_->width()) / 2);
        record_->setY(40);
        addContentChild(record_);
    }
    addBottomButton(std::make_shared<BookButton>(IconWeb, true, [this](pv::MouseEvent*) { askAddress(); }, false, -1,
                                                 "buttonhint_browsevo_weburl"),
                    "align_left");
    if (track_)
        addBottomButton(std::make_shared<BookButton>(IconBin, true, [this](pv::MouseEvent*) { askDelete(); }, false,
                                                     -1, "buttonhint_browsevo_delete"),
                        "align_left");
}

// The loader's handlers capture this, so they are cut here even when hide() never ran.
VoiceoverDialog::~VoiceoverDialog() { cancelDownload(); }

void VoiceoverDialog::playTrack() {
    if (!track_) return;
    play_->setVisible(false);
    stop_->setVisible(true);
    track_->play(false);
}

void VoiceoverDialog::stopTrack() {
    if (!track_) return;
    track_->stop(false, true);
    play_->setVisible(true);
    stop_->setVisible(false);
}

void VoiceoverDialog::askDelete() {
    if (hiding()) return;
    InstantDialog::show(GetText::message("voiceoverdialog_delete_dialog_title"),
                        GetText::message("voiceoverdialog_delete_dialog_text"), true, true,
                        [this, life = lifeToken()](pv::MouseEvent*) {
                            // The question can be answered after this dialog has gone; the token
                            // is tested before any member is touched.
                            if (life.expired()) return;
                            VantrelBus::tell(MSG_DELETE_VOICEOVER);
                            hide();
                        });
}

void VoiceoverDialog::askAddress() {
    if (hiding()) return;
    InputDialog::show(IconWeb, GetText::message("voiceoverdialog_web_url_mp3"), "eg. " + DrawGlobals::URL_EXAMPLE_MP3,
                      "", [this, life = lifeToken()](const std::string& text) {
                          // A dialog that is closing but still alive must not start a download
                          // either, so hiding() is asked as well.
                          if (!life.expired() && !hiding()) fetch(text);
                      });
}

// Begins with a cancel, so a second address replaces a running download and two answers cannot
// compete. The listeners are attached before load(), so no event of the new load is missed.
void VoiceoverDialog::fetch(const std::string& typed) {
    cancelDownload();
    // Kept as a member because the handlers need it later, for the scheme test and for the log.
    fetched_ = WebAddress::fromTyped(typed);
    loader_ = std::make_unique<pv::URLLoader>();
    loaderListeners_ += loader_->addEventListener(pv::IOErrorEvent::IO_ERROR, [this](pv::Event& e) {
        downloadFailed(static_cast<pv::IOErrorEvent&>(e).text);
    });
    loaderListeners_ += loader_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
        // An error page or a file that is not audio never replaces the voiceover.
        const std::string scheme = pv::HttpRequest(fetched_).scheme();
        const int status = loader_->status();
        // The status counts only for web addresses; a local read has no HTTP status to judge. A
        // 404 is refused here, while a 206 goes on to the MP3 check.
        if ((scheme == "http" || scheme == "https") && (status < 200 || status > 299)) {
            downloadFailed("HTTP status " + std::to_string(status));
            return;
        }
        // Copied into a local, since loader_ is given up before the bytes are told.
        std::vector<uint8_t> bytes = loader_->data();
        // A good status is not enough: a web page can arrive with status 200, so the bytes
        // themselves are tested.
        if (!BackingTrack::holdsMp3(bytes)) {
            downloadFailed("the answer holds no MP3 audio (" + std::to_string(bytes.size()) + " bytes)");
            return;
        }
        // Dropped after this turn: the loader is still telling its event.
        loaderListeners_.clear();
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->postRelease(std::move(loader_));
        // Without an event loop nothing has taken the loader, and it is dropped here. Either way
        // downloading() is false from now on.
        loader_.reset();
        VantrelBus::tell(MSG_MP3_VOICEOVER, bytes);
        hide();
    });
    loader_->load(pv::HttpRequest(fetched_));
}

// Writes the reason to the support log and leaves the dialog open, so another address can be
// tried. It runs inside the loader's own event, hence the postponed release.
void VoiceoverDialog::downloadFailed(const std::string& why) {
    SupportLog::report(source(), "web voiceover " + fetched_ + " : " + why, 4);
    loaderListeners_.clear();
    if (auto* loop = pv::EventLoop::currentOrNull()) loop->postRelease(std::move(loader_));
    loader_.reset();
}

void VoiceoverDialog::cancelDownload() {
    // The listeners go first, so nothing that close() may raise can reach the handlers.
    loaderListeners_.clear();
    if (loader_) loader_->close();
    loader_.reset();
}

void VoiceoverDialog::hide(bool animated) {
    // Closing while a fetch runs gives it up: nothing is told, the old voiceover stays.
    cancelDownload();
    if (track_) {
        // The track is shared and can outlive the dialog, so its sound has to be ended here.
        track_->stop(false, true);
        if (play_) play_->setVisible(true);
        if (stop_) stop_->setVisible(false);
    }
    DialogBase::hide(animated);
}
