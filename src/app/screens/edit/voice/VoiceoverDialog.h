#pragma once
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <memory>
#include <string>

class BackingTrack;
class BookButton;
class BookText;
class SliderControl;
class TextButton;
namespace pv {
class URLLoader;
}

// The project's voiceover: plays it, sets its volume and deletes it, or,
// without one, leads to the recorder; either way it can fetch an MP3 from
// a web address as the new voiceover.
class VoiceoverDialog : public DialogBase {
public:
    static constexpr const char* MSG_RECORD_VOICEOVER = "msg_record_voiceover";
    static constexpr const char* MSG_DELETE_VOICEOVER = "msg_delete_voiceover";
    static constexpr const char* MSG_MP3_VOICEOVER = "msg_mp3_voiceover";

    // track: the project's own voiceover, or null.
    explicit VoiceoverDialog(std::shared_ptr<BackingTrack> track);
    ~VoiceoverDialog() override;

    void hide(bool animated = true) override;

    // The address a typed text is fetched from; the fetch's bytes are told
    // only when the answer is a 2xx (or a local read) that decodes as MP3.
    void fetch(const std::string& typed);

    // Test access.
    BookButton* playButton() const { return play_.get(); }
    BookButton* stopButton() const { return stop_.get(); }
    SliderControl* slider() const { return slider_.get(); }
    TextButton* recordButton() const { return record_.get(); }
    BookText* lengthText() const { return length_.get(); }
    bool downloading() const { return loader_ != nullptr; }
    const std::string& fetchedAddress() const { return fetched_; }

private:
    void playTrack();
    void stopTrack();
    void askAddress();
    void askDelete();
    void cancelDownload();
    void downloadFailed(const std::string& why);

    std::shared_ptr<BackingTrack> track_;
    double openedVolume_ = 1;
    std::shared_ptr<BookButton> play_, stop_;
    std::shared_ptr<SliderControl> slider_;
    std::shared_ptr<TextButton> record_;
    std::shared_ptr<BookText> length_;
    std::unique_ptr<pv::URLLoader> loader_;
    std::string fetched_;
    pv::Connections listening_;
    pv::Connections loaderListeners_;
};
