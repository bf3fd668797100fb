#pragma once
#include "app/drawing/DrawOptions.h"
#include "app/drawing/DrawTween.h"
#include "app/drawing/ElementCanvas.h"
#include "app/drawing/ProjectCanvas.h"
#include "platform/core/Connection.h"
#include "platform/display/Point.h"
#include "platform/display/Rectangle.h"
#include "platform/display/Sprite.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class BackingTrack;
class CustomHand;
class DrawImage;
class ElementProperties;
class Hand;
class OverPlotlets;
namespace pv {
class BitmapData;
}

// The stage of one project: its elements in timeline order inside the
// element container (whose position and scale are the camera), the one
// hand, the project look, the tracks and the project's identity. It plays
// the project in real time or one video frame per tick, and loads and
// saves the project document.
//
//   background, handBehind, elementContainer, visibleArea (the mask), logo,
//   paper overlay, handInFront, vignette
class DrawCanvas : public pv::Sprite, public ElementCanvas, public ProjectCanvas {
public:
    static constexpr const char* FINISHED_RUN = "finished_run";
    static constexpr const char* SHOW_PROPERTIES = "show_properties";
    static constexpr const char* HIDE_PROPERTIES = "hide_properties";
    static constexpr const char* FULLY_LOADED = "fully_loaded";
    static constexpr const char* ZOOM_CHANGE = "zoom_change";
    static constexpr const char* UPDATE_CONTAINER_POS = "update_container_pos";
    static constexpr const char* UPDATE_BUTTONS = "update_buttons";
    static constexpr double BOUNDS_LOW = 0.0001;
    static constexpr double BOUNDS_HIGH = 1500;
    static constexpr double END_MOVE_MS = 1000;
    static constexpr double LOAD_STEP_MS = 10;

    DrawCanvas();
    ~DrawCanvas() override;

    // Identity.
    uint32_t uniqueID_ = 0;
    std::string drawingName_;
    std::string drawingDesc;
    std::string drawingTags;
    std::string folderName_;
    std::optional<double> lastRenderDateTime;
    uint32_t previousUID = 0;

    DrawOptions drawOptions;
    std::shared_ptr<BackingTrack> backingTrack;
    std::shared_ptr<BackingTrack> voiceoverTrack;
    DrawImage* currentEdit = nullptr;
    std::shared_ptr<Hand> hand;
    std::string defaultHandMD5;
    std::string mode;

    std::shared_ptr<pv::Sprite> background;
    std::shared_ptr<pv::Sprite> handBehind;
    std::shared_ptr<pv::Sprite> elementContainer;
    std::shared_ptr<pv::Sprite> visibleArea;
    std::shared_ptr<pv::Sprite> logo;
    std::shared_ptr<OverPlotlets> paperOverlay;
    std::shared_ptr<pv::Sprite> handInFront;
    std::shared_ptr<pv::Sprite> vignette;
    DrawTween tween;

    // Element list.
    std::shared_ptr<DrawImage> addElement(std::shared_ptr<ElementProperties> record, bool prepareNow = true,
                                          int afterIndex = -1, double handleScale = 1);
    void deleteElement(DrawImage* element);
    // Removes an element's renderer and detaches its record (the release
    // step of deleting, without stopping edits or runs).
    void killDrawImage(DrawImage* element);
    // In edit mode: the element becomes the one selected for editing.
    void selectElement(DrawImage* element);
    void stopAllEdits();
    void stopAllDrags();
    // Pointer state of the editing surface.
    bool inDragMode = false;
    bool realDragMode = false;
    bool zooming = false;
    pv::Point gesturePoint{0, 0};
    void clear();
    DrawImage* getDrawImageByID(uint32_t id) override;
    DrawImage* getDrawImageAtIndex(int index) const;
    int getDrawImageIndex(const DrawImage* element) const;
    int elementCount() const;
    int getDrawImageCount() const { return elementCount(); }
    DrawImage* getFirstDI() const { return getDrawImageAtIndex(0); }
    int getNewItemIndex() const { return currentEdit ? getDrawImageIndex(currentEdit) : -1; }
    void allDIVisible();
    pv::Point getPosForNewElement() const;
    double getScaleForNewElement() const;

    // Timeline (ms; times that are not numbers count as 0).
    double timeTo(const DrawImage* element) const;
    double totalTimeInSeconds() const;

    // Size and look.
    double width() const override;
    double height() const override;
    void setWidth(double w) override;
    void setHeight(double h) override;
    void setAllowResize(bool allow);
    bool allowResize() const { return allowResize_; }
    void reflectOptions();
    void setDefaultHand(std::shared_ptr<CustomHand> record = nullptr);
    void setHandOffset(double x, double y);

    // Change flag (ElementCanvas and ProjectCanvas).
    bool changes() const override;
    void setChanges(bool changed) override;
    void markChanged() override { setChanges(true); }
    bool paused() const override { return paused_; }
    void setPaused(bool p) override { paused_ = p; }
    bool elementSelectedNotDragged() const override { return elementSelected; }
    bool elementSelected = false;

    // Camera.
    double zoom() const { return elementContainer->scaleX(); }
    double rawZoom() const { return zoom(); }
    void setRawZoom(double z);
    void setZoom(double z);
    double getCurrentCameraScale() const { return zoom(); }
    pv::Point getCurrentCameraPosition() const;
    pv::Point getCurrentCameraDimensions() const;
    pv::Rectangle getMaxVisibleBounds() const;
    double getScaleToFit(const pv::Rectangle& box, bool cameraFrame = false) const;
    pv::Point getXYToCenterBounds(const pv::Rectangle& box, double scale, bool cameraFrame = false) const;
    void zoomTo(pv::Point position, double scale, double durationMs, DrawImage* drawTarget = nullptr,
                bool finish = false, double holdMs = 0);
    void zoomToFit(DrawImage* element, int marginDivisor, double durationMs = 500, bool drawAfter = false,
                   double holdMs = 0, bool finish = false, bool cameraFrame = false);
    void gotoCameraPosition(DrawImage* element, double durationMs, bool drawAfter = false, double holdMs = 0,
                            bool finish = false);
    void zoomToFitAll(double durationMs = 1000, bool finish = false, double holdMs = 0);
    void zoomToFitAllInstant();
    void adjustCameraPositionForNewDimensions(bool force = false);

    // Playback run.
    bool withSound = true;
    DrawImage* runFrom = nullptr;
    int runDrawIndex = -1;
    double startTime = 0;
    int DItick = 0;
    bool inTween = false;
    // False when refused (a run without drawing is not supported).
    bool run(bool sound, bool renderMode, bool noDrawMode, DrawImage* from = nullptr);
    bool editMode() const { return editMode_; }
    void setEditMode(bool edit);
    bool slowMode() const { return slowMode_; }
    void setSlowMode(bool render);
    void tick();
    void pause();
    void resume();
    void moveForward();
    void moveBack();
    void stopAllRuns();
    void stopTweens();
    void playSounds();
    void stopSounds();
    double timeToNow() const;
    void setHandOptionsForIndex();

    // Load and save.
    // Load progress for the global progress overlay (tests listen here).
    std::function<void(double)> showProgress;
    int drawingsToLoad = 0;
    int drawingsLoaded = 0;
    void createNew();
    void createFromXML(const pugi::xml_node& document) override;
    void createFromXML(const pugi::xml_node& document, const std::string& locationPrefix);
    std::unique_ptr<pugi::xml_document> getXML() override;
    bool loading() const override { return loadTimer_ != 0 || drawingsToLoad > 0; }

    // ProjectCanvas.
    uint32_t uniqueID() const override { return uniqueID_; }
    void setUniqueID(uint32_t id) override { uniqueID_ = id; }
    std::string drawingName() const override { return drawingName_; }
    void setDrawingName(const std::string& n) override { drawingName_ = n; }
    std::string folderName() const override { return folderName_; }
    void setFolderName(const std::string& f) override { folderName_ = f; }
    Bytes takeThumbnailSnapshot() override;
    // An opaque picture of all elements on the paper colour, their joint
    // bounds grown by 10 on each side, fitted and centred.
    std::shared_ptr<pv::BitmapData> getImageSnapshot(int width, int height);

private:
    struct Listening {
        std::vector<pv::Connection> connections;
    };
    void listenTo(DrawImage& element);
    void release(DrawImage& element);
    void elementReady(DrawImage* element);
    void onPress(DrawImage* element, pv::Event& ev);
    void onMove(pv::Event& ev);
    void onRelease(pv::Event& ev);
    void onWheel(pv::Event& ev);
    void onPinch(pv::Event& ev);
    void followPan();
    void elementFinished(bool skip, bool noHold = false);
    void everythingFinished();
    void updateContainerPos();
    void applyWidth(double w);
    void applyHeight(double h);
    void placeLogo();
    void paintVignette();
    void cancelLoad();
    void addNextElement();
    void checkIfAllLoaded();
    void skipForwardTo(bool restartTracks);
    DrawImage* current() const;
    std::shared_ptr<CustomHand> handFor(const std::string& id) const;
    pv::Rectangle boundsOf(const DrawImage& element) const;

    double width_ = 1024;
    double height_ = 768;
    bool allowResize_ = true;
    pv::Point newSize_{0, 0};
    bool changes_ = false;
    bool paused_ = false;
    bool editMode_ = true;
    bool slowMode_ = false;
    bool finished_ = false;
    std::map<const DrawImage*, Listening> listening_;
    std::vector<std::unique_ptr<ElementProperties>> toLoad_;
    uint32_t loadTimer_ = 0;
    int invalidSeen_ = 0;
    std::unordered_set<const DrawImage*> invalid_;
    pv::Connection changeHeard_;
    // The element whose draw the running camera move ends in, if any.
    DrawImage* pendingDraw_ = nullptr;
    std::vector<pv::Connection> pointer_;
    bool panning_ = false;
    pv::Point panOffset_{0, 0};
    // The content point under the press that began a pinch.
    pv::Point pinchContent_{0, 0};
};
