#pragma once
#include "app/dataStore/FilePro.h"
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <pugixml.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class AppData;
class BookText;
class TextButton;
class URLLoaderExtra;

namespace pv {
class EventLoop;
class URLLoader;
} // namespace pv

// The start-up content download: refreshes the content manifest when
// online, installs the built-in image libraries, queues the sample projects
// (only for an empty project index), the handwriting fonts and the online
// library lists, fetches them one at a time and tells MSG_ESSENTIALS_LOADED
// once at the end. Only a body that passes its kind's check is stored; a
// file that cannot be fetched is skipped and missing again at the next start.
class GetEssentials : public DialogBase {
public:
    static constexpr const char* MSG_ESSENTIALS_LOADED = "msg_essentials_loaded";
    static constexpr int DIALOG_WIDTH = 400;
    static constexpr int DIALOG_HEIGHT = 220;
    static constexpr double HINT_INTERVAL_MS = 20000;

    enum class Kind { SampleDocument, SampleThumbnail, Font, OnlineList };

    struct QueueEntry {
        Kind kind = Kind::Font;
        std::optional<std::string> ver;
        std::string file;
        std::string title;
        std::string downloadPath;
        std::string xmlFile;
        std::string dataFile;
        bool isDoc = false;
        bool needsLoading = false;
        // Sample documents: the index entry they make once the file is there.
        std::string sampleTitle;
        uint32_t sampleID = 0;
    };

    // Builds the dialog (no tick, no cross: it cannot be dismissed); nothing
    // is fetched yet.
    GetEssentials(pv::EventLoop& loop, AppData& appData);
    ~GetEssentials() override;

    // Starts the work; false when it cannot (offline with no readable
    // cached manifest); it is then asked again after the next online check.
    bool loadEssentials();
    void closeAndHide();
    // Completion of a list that needed no download.
    void fileDone();
    // Opens the help site; works in every state.
    void openHelp();

    // What the dialog shows.
    const std::string& statusText() const { return text_; }
    double progress() const { return progress_; }
    // Called whenever the text or the progress changes.
    std::function<void()> onChanged;
    BookText& statusField() { return *status_; }
    TextButton& helpButton() { return *help_; }

    // Builds the queue from the held manifest (no network); used by
    // preparation, the tests and the fuzz target.
    void buildQueue();
    const std::deque<QueueEntry>& queue() const { return queue_; }
    int fileNumber() const { return fileNumber_; }
    int total() const { return total_; }
    bool working() const { return working_; }
    bool ended() const { return ended_; }

    // Whether a fetched body is fit to store as its kind; why not in `why`.
    static bool passesCheck(Kind kind, const Bytes& body, std::string& why);
    // A manifest is kept only when it parses and holds a part this system reads.
    static bool usableManifest(const Bytes& body, std::string& why);
    // The status line for an item text, N and M.
    static std::string statusLine(const std::string& item, int n, int m);
    // The request address of an entry; none when it is not http or https.
    static std::optional<std::string> entryURL(const QueueEntry& e);

private:
    void fetchManifest();
    void manifestArrived(const Bytes& body);
    void prepare();
    void processQueue();
    void startDownload(const QueueEntry& e, const std::string& url);
    void downloadDone(const Bytes& body);
    void downloadFailed(const std::string& why);
    void dropHead();
    void showStatus(const std::string& item);
    void setText(const std::string& text);
    void nextHint();
    void setKeepAwake(bool on);
    bool listNeedsLoading(const std::string& file, const std::string& ver);

    pv::EventLoop& loop_;
    AppData& appData_;
    std::string text_;
    double progress_ = 0;
    std::shared_ptr<BookText> status_;
    std::shared_ptr<TextButton> help_;
    std::unique_ptr<pv::URLLoader> manifestLoader_;
    std::unique_ptr<URLLoaderExtra> loader_;
    pv::Connections listeners_;
    std::deque<QueueEntry> queue_;
    int fileNumber_ = 0;
    int total_ = 0;
    uint32_t hintTimer_ = 0;
    std::size_t hintIndex_ = 0;
    bool working_ = false;
    bool ended_ = false;
    bool processing_ = false;
    bool headDone_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
