/*
 * Runs the music dialog around one current track, shown in a row above a sortable list. Pressing a
 * list row or entering an address replaces that track inside the dialog only; the rest of the
 * program hears of it over the bus when the tick is pressed, or when removal is confirmed. At most
 * one preview plays at a time, and each path that starts, chooses or closes goes through
 * stopPreview first, which also puts the switches of all rows back. Rows report play, stop and
 * delete as events, and the dialog answers by setting their switches without a signal, so no event
 * loops back.
 */
#include "app/screens/edit/music/BrowseMusic.h"
#include "app/ui/dialogs/GlobalProgress.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/GoogleLog.h"
#include "app/drawing/DrawOptions.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/music/MusicItem.h"
#include "app/screens/system/InputDialog.h"
#include "app/screens/system/InstantDialog.h"
#include "app/soundTools/BackingTrack.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/BookButtonSwitch.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/SliderControl.h"
#include "app/ui/controls/TickboxControl.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/utilities/SupportLog.h"
#include "app/utilities/WebAddress.h"
#include "platform/display/Sprite.h"
#include "platform/media/Sound.h"
#include "platform/media/SoundChannel.h"

namespace {
const char* const kClassName = "screens.edit.music::BrowseMusic";
constexpr double kStripHeight = 40;
constexpr double kControlWidth = 220;
constexpr double kLoopWidth = 160;

const LogSource& source() {
    static const LogSource s = LogSource::ofClass(kClassName);
    return s;
}

// The order here is the index that sortGrid switches on, so a new key needs its case at the same
// position. The first key is the initial choice.
const char* const kSortKeys[] = {"browsemusic_sort_by_name", "browsemusic_sort_short_long",
                                 "browsemusic_sort_long_short", "browsemusic_sort_calm_heavy",
                                 "browsemusic_sort_heavy_calm"};

std::string childText(const pugi::xml_node& music, const char* name) {
    return music.child(name).text().as_string();
}
} // namespace

// The order of building matters: the slider must exist before showTrack, which makes it visible,
// and the sort box and grid before fillGrid, which sorts at its end. On a phone the sort box goes
// to the bottom toolbar and the slider into the content; otherwise both sit in the bottom strip.
BrowseMusic::BrowseMusic(std::vector<pugi::xml_node> music, DrawOptions& options, std::shared_ptr<BackingTrack> track)
    : DialogBase(IconClass{}, !DrawGlobals::getAndroidPhone(), true, 0, 0, false, 20, false, true, kClassName),
      options_(options), track_(std::move(track)), phone_(DrawGlobals::getAndroidPhone()) {
    if (!phone_) topText(GetText::message("browsemusic_browse_music"));

    std::vector<ComboItem> choices;
    for (const char* key : kSortKeys) choices.emplace_back(GetText::message(key));
    sort_ = std::make_shared<ComboBoxControl>(choices, "", phone_ ? 180 : kControlWidth, choices.front());
    listening_ += sort_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) { sortGrid(); });

    slider_ = std::make_shared<SliderControl>(0, 1, track_ ? track_->volume() : 1.0, kControlWidth,
                                              AssetSpeakerSmall.create());
    slider_->setVisible(false);
    // One slider serves both sounds, so a running preview follows it at once along with the
    // current track.
    listening_ += slider_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) {
        if (track_) track_->setVolume(slider_->value());
        if (previewChannel_) previewChannel_->setVolume(slider_->value());
    });

    topSection_ = pv::Sprite::create();
    addContentChild(topSection_);
    if (track_ && !track_->url().empty())
        showTrack();
    else
        showNoTrack();

    loop_ = std::make_shared<TickboxControl>(kLoopWidth, GetText::message("browsemusic_loop"), options_.loopSound);
    addContentChild(loop_);

    grid_ = std::make_shared<ScrollGrid>(true, [this](ScrollGridItem& item) {
        auto* row = dynamic_cast<MusicItem*>(item.displayObject.get());
        // A press on the play switch also reaches the grid as a press on the row. The row has
        // noted where the press began, so previewing a track does not choose it.
        if (!row || row->pressedOnSwitch() || hiding()) return;
        choose(row->url, row->title);
    });
    grid_->xSpacing = GRID_SPACING;
    grid_->ySpacing = GRID_SPACING;
    addContentChild(grid_);

    bottomStrip_ = pv::Sprite::create();
    addContentChild(bottomStrip_);
    if (phone_) {
        addContentChild(slider_);
    } else {
        bottomStrip_->addChild(sort_);
        bottomStrip_->addChild(slider_);
    }

    addBottomButton(std::make_shared<BookButton>(IconWeb, true, [this](pv::MouseEvent*) { askAddress(); }, false, -1,
                                                 "buttonhint_browsemusic_weburl"),
                    "align_left");
    if (phone_ && toolbarBottom) toolbarBottom->addButton(sort_, "align_left");
    addCross();
    addTick([this](pv::MouseEvent*) { saveYes(); }, false);

    fillGrid(music);
}

// The preview is stopped while the grid and the current row still exist, because stopPreview
// resets their switches.
BrowseMusic::~BrowseMusic() { stopPreview(); }

void BrowseMusic::alignControls() {
    DialogBase::alignControls();
    // A layout call that comes before the grid has been made goes no further than the base class.
    if (!grid_) return;
    const double w = content().width(), h = content().height();
    const double strip = phone_ ? 0 : kStripHeight;
    const double rowWidth = phone_ ? 300 : 456;
    loop_->setX(rowWidth + 10);
    loop_->setY((TOP_SECTION_HEIGHT - loop_->height()) / 2);
    if (phone_) {
        slider_->setX(loop_->x() + kLoopWidth + 10);
        slider_->setY(loop_->y());
    } else {
        bottomStrip_->setY(h - strip);
        sort_->setY((strip - sort_->height()) / 2);
        // The slider keeps to the right but never slides over the sort box: a width of 600 puts it
        // at 350, while a width of 400 would give 150 and is raised to 230.
        slider_->setX(std::max(kControlWidth + 10, w - kControlWidth - 30));
        slider_->setY(sort_->y());
    }
    grid_->setY(TOP_SECTION_HEIGHT + GRID_SPACING);
    grid_->setWidth(std::max(1.0, w));
    // Off the phone, a content height of 400 leaves 400 - 60 - 8 - 40 = 292 for the grid. The
    // floor of 1 keeps the size positive in a tiny window.
    grid_->setHeight(std::max(1.0, h - TOP_SECTION_HEIGHT - GRID_SPACING - strip));
}

// Replaces the whole list. The displayed time is also parsed into seconds, so that "3:05" sorts as
// 185 and not as text. The final sort applies whatever order the box currently shows.
void BrowseMusic::fillGrid(const std::vector<pugi::xml_node>& music) {
    grid_->clear();
    rowListeners_.clear();
    for (const auto& m : music) {
        const std::string timeDisplay = childText(m, "TimeDisplay");
        auto row = std::make_shared<MusicItem>(childText(m, "URL"), childText(m, "MusicName"), childText(m, "CreditTo"),
                                               timeDisplay, MusicItem::wholeNumber(childText(m, "Color")),
                                               MusicItem::secondsOf(timeDisplay));
        listen(*row, false);
        if (phone_) {
            row->setScaleX(0.8);
            row->setScaleY(0.7);
        }
        grid_->addItem(std::make_shared<ScrollGridItem>(row, row->title, "", true, "", row->url));
    }
    sortGrid();
}

// The property names must be ones that MusicItem::namedValue answers. The default branch serves
// index 0 and also an index outside the list.
void BrowseMusic::sortGrid() {
    switch (sort_->selectedIndex()) {
    case 1: grid_->sortByDisplayObjectProperty("timeData", true); break;
    case 2: grid_->sortByDisplayObjectProperty("timeData", false); break;
    case 3: grid_->sortByDisplayObjectProperty("colourRef", true); break;
    case 4: grid_->sortByDisplayObjectProperty("colourRef", false); break;
    default: grid_->sortByDisplayObjectProperty("title", true); break;
    }
}

// The pointers are borrowed from the grid's items, so they must not be kept past the next
// fillGrid. Items that hold something other than a MusicItem are left out.
std::vector<MusicItem*> BrowseMusic::rows() const {
    std::vector<MusicItem*> out;
    for (int i = 0; i < grid_->itemCount(); ++i)
        if (auto item = grid_->getItem(i))
            if (auto* row = dynamic_cast<MusicItem*>(item->displayObject.get())) out.push_back(row);
    return out;
}

// The current row has its own set of connections, so replacing it leaves the list rows connected.
// Only that row can ask for removal.
void BrowseMusic::listen(MusicItem& row, bool current) {
    auto& into = current ? currentRowListeners_ : rowListeners_;
    MusicItem* raw = &row;
    into += row.addEventListener(MusicItem::PLAY, [this, raw](pv::Event&) { preview(*raw); });
    into += row.addEventListener(MusicItem::STOP, [this](pv::Event&) { stopPreview(); });
    if (current) into += row.addEventListener(MusicItem::DELETE, [this](pv::Event&) { askRemove(); });
}

void BrowseMusic::showNoTrack() {
    topSection_->removeChildren();
    currentRowListeners_.clear();
    // The row is made with removable false, which saveYes reads as "nothing chosen". Its empty
    // address also means it gets no play switch.
    currentRow_ = std::make_shared<MusicItem>("", GetText::message("browsemusic_no_track_selected"), "", "", 0, 0,
                                              false, phone_ ? 300 : 456);
    topSection_->addChild(currentRow_);
}

void BrowseMusic::showTrack() {
    topSection_->removeChildren();
    currentRowListeners_.clear();
    const double length = track_->lengthInSec();
    // The length is in seconds and the formatter takes milliseconds, hence the factor. A length of
    // 0 or less shows no time at all.
    const std::string time = length > 0 ? DrawGlobals::formatMSAsDescTime(length * 1000, true, false) : "";
    SupportLog::report(source(), "new MusicItem: " + track_->url(), 4);
    const std::string title =
        track_->trackInfo ? track_->trackInfo->trackName : DrawGlobals::fileNameFromURL(track_->url());
    const std::string author = track_->trackInfo ? track_->trackInfo->trackAuthor : "";
    currentRow_ = std::make_shared<MusicItem>(track_->url(), title, author, time, 0, 0, true, phone_ ? 300 : 456);
    listen(*currentRow_, true);
    topSection_->addChild(currentRow_);
    slider_->setVisible(true);
}

// The preview stops first, while the old current row is still there to have its switch reset. The
// new track receives the slider's volume at the latest in saveYes.
void BrowseMusic::choose(const std::string& url, const std::string& title) {
    stopPreview();
    track_ = std::make_shared<BackingTrack>(url, true, false, TrackInfo(title));
    track_->showProgress = [](double p) { GlobalProgress::showProgress(p); };
    showTrack();
}

void BrowseMusic::chooseTyped(const std::string& typed) {
    const std::string address = WebAddress::fromTyped(typed);
    GoogleLog::logEvent("music", "customURL", address);
    choose(address, "");
}

// stopPreview turns off every switch, including the one just pressed, so playNow turns this row's
// back on at the end. It passes false because a PLAY event would lead straight back here.
void BrowseMusic::preview(MusicItem& row) {
    stopPreview();
    previewSound_ = std::make_shared<pv::Sound>();
    GoogleLog::logEvent("music", "previewPlay", row.url);
    previewSound_->load(DrawGlobals::checkURL(row.url, true));
    previewChannel_ = previewSound_->play(0, 1, 1);
    row.playNow(false);
}

void BrowseMusic::stopPreview() {
    // The channel marks a running preview, so repeated calls, such as from hide and then the
    // destructor, return here.
    if (!previewChannel_) return;
    previewChannel_->stop();
    // An exception from close is logged and goes no further, so the pointers are still dropped and
    // the switches still reset.
    try {
        if (previewSound_) previewSound_->close();
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("stopPreview: ") + e.what(), 4);
    }
    previewChannel_.reset();
    previewSound_.reset();
    for (auto* row : rows()) row->stopNow(false);
    if (currentRow_) currentRow_->stopNow(false);
}

// The loop option is stored even when no track is chosen. The track itself is announced only if
// the current row came from showTrack, whose rows are the removable ones.
void BrowseMusic::saveYes() {
    options_.loopSound = loop_->value();
    if (!track_ || !currentRow_ || !currentRow_->removable()) return; // nothing chosen: the dialog stays
    track_->setVolume(slider_->value());
    GoogleLog::logEvent("music", "selected", track_->trackInfo ? track_->trackInfo->trackName : "unknown");
    VantrelBus::tell(MSG_BACKING_TRACK_SELECTED, track_);
    hide();
}

void BrowseMusic::askAddress() {
    if (hiding()) return;
    InputDialog::show(IconWeb, GetText::message("browsemusic_web_url_mp3"), "eg. " + DrawGlobals::URL_EXAMPLE_MP3, "",
                      [this, life = lifeToken()](const std::string& text) {
                          // The input dialog may outlast this one. The token is tested first
                          // because hiding() would otherwise be called on a destroyed object.
                          if (!life.expired() && !hiding()) chooseTyped(text);
                      });
}

void BrowseMusic::askRemove() {
    if (hiding()) return;
    InstantDialog::show(GetText::message("browsemusic_clear_track_title"),
                        GetText::message("browsemusic_clear_track_text"), true, true,
                        [this, life = lifeToken()](pv::MouseEvent*) {
                            if (life.expired()) return;
                            // Only the message is sent; `track_` is left alone, as the dialog
                            // closes straight after.
                            VantrelBus::tell(MSG_BACKING_TRACK_REMOVE);
                            hide();
                        });
}

void BrowseMusic::hide(bool animated) {
    // Stopping before the base class hides means the sound does not play on through a closing
    // animation.
    stopPreview();
    DialogBase::hide(animated);
}
