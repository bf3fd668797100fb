#pragma once
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

class BackingTrack;
class ComboBoxControl;
class DrawOptions;
class MusicItem;
class ScrollGrid;
class ScrollGridItem;
class SliderControl;
class TickboxControl;
namespace pv {
class Sound;
class SoundChannel;
}

// The music dialog: lists the content's music with previews and sorts,
// chooses a track from the list or from a typed web address, sets the
// loop option and the music's volume, or removes the music.
class BrowseMusic : public DialogBase {
public:
    static constexpr const char* MSG_BACKING_TRACK_SELECTED = "msg_backing_track_selected";
    static constexpr const char* MSG_BACKING_TRACK_REMOVE = "msg_backing_track_remove";
    static constexpr double TOP_SECTION_HEIGHT = 60;
    static constexpr double GRID_SPACING = 8;

    // music: the manifest's "music" elements (kept by the caller's document);
    // options: the project's own options, which must outlive the dialog;
    // track: the project's music track, or null.
    BrowseMusic(std::vector<pugi::xml_node> music, DrawOptions& options, std::shared_ptr<BackingTrack> track);
    ~BrowseMusic() override;

    void hide(bool animated = true) override;
    void alignControls() override;

    // Makes a new track of the typed address the current one.
    void chooseTyped(const std::string& typed);

    // Test access.
    const std::shared_ptr<BackingTrack>& currentTrack() const { return track_; }
    MusicItem* currentRow() const { return currentRow_.get(); }
    ScrollGrid& grid() const { return *grid_; }
    TickboxControl& loopBox() const { return *loop_; }
    ComboBoxControl& sortBox() const { return *sort_; }
    SliderControl& slider() const { return *slider_; }
    const std::shared_ptr<pv::SoundChannel>& previewChannel() const { return previewChannel_; }
    // The list rows in grid order.
    std::vector<MusicItem*> rows() const;

private:
    void fillGrid(const std::vector<pugi::xml_node>& music);
    void sortGrid();
    void showTrack();
    void showNoTrack();
    void listen(MusicItem& row, bool current);
    void choose(const std::string& url, const std::string& title);
    void preview(MusicItem& row);
    void stopPreview();
    void saveYes();
    void askAddress();
    void askRemove();

    DrawOptions& options_;
    std::shared_ptr<BackingTrack> track_;
    bool phone_;
    std::shared_ptr<pv::Sprite> topSection_;
    std::shared_ptr<MusicItem> currentRow_;
    std::shared_ptr<TickboxControl> loop_;
    std::shared_ptr<ComboBoxControl> sort_;
    std::shared_ptr<SliderControl> slider_;
    std::shared_ptr<ScrollGrid> grid_;
    std::shared_ptr<pv::Sprite> bottomStrip_;
    std::shared_ptr<pv::Sound> previewSound_;
    std::shared_ptr<pv::SoundChannel> previewChannel_;
    pv::Connections listening_;
    pv::Connections rowListeners_;
    pv::Connections currentRowListeners_;
};
