#pragma once
#include "app/drawing/ProjectEditor.h"
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BackingTrack;
class BookButton;
class CustomHand;
class DrawCanvas;
class DrawImage;
class DrawOptions;
class EditScreenPlaybackControls;
class ElementProperties;
class ElementStrip;
class PageZoomControls;
class TextButton;
class Toolbar;
namespace pv {
class Sprite;
class URLLoader;
} // namespace pv

// The one screen on which a project is edited, played in place and sent to
// rendering. Built once, never hidden: each project is loaded into its one
// canvas. Its bus listeners live as long as the run.
class EditScreen : public DialogBase, public ProjectEditor {
public:
    static constexpr const char* MSG_ADD_ELEMENT_TO_MAINCANVAS = "msg_add_element_to_maincanvas";
    static constexpr const char* MSG_DELETE_ELEMENT_FROM_MAINCANVAS = "msg_delete_element_from_maincanvas";
    static constexpr const char* MSG_GOT_NEW_CANVAS_CUSTOMHAND = "msg_got_new_canvas_customhand";
    static constexpr const char* MSG_FORCE_RESIZE_EDITSCREEN = "msg_force_resize_editscreen";
    static constexpr const char* MSG_CLOSE_EDIT_SCREEN = "msg_close_edit_screen";
    static constexpr const char* MSG_PLOTLET_FULLY_LOADED = "msg_plotlet_fully_loaded";
    static constexpr const char* MSG_SAVED_PLOTLET = "msg_saved_plotlet";
    static constexpr const char* MSG_OPTIONS_CHANGED = "msg_options_changed";
    static constexpr const char* MSG_REPLACE_PROPERTIES = "msg_replace_properties";
    static constexpr const char* MSG_PLAY_FROM_HERE = "msg_play_from_here";
    static constexpr const char* MSG_QUICKELEMENT_VISIBLE_CHANGE = "msg_quickelement_visible_change";
    static constexpr const char* MSG_IMAGE_GIF_BYTES_ADD = "msg_image_gif_bytes_add";
    static constexpr const char* MSG_IMAGE_GIF_BYTES_REPLACE = "msg_image_gif_bytes_replace";
    static constexpr const char* CLASS_NAME = "screens.edit::EditScreen";
    static constexpr double EDIT_BOTTOM_HEIGHT = 114;

    EditScreen();
    ~EditScreen() override;

    // ProjectEditor.
    ProjectCanvas& mainCanvas() override;
    void createNew() override;
    void loadFromXML(const pugi::xml_node& document) override;
    void loadSelectedProject(const SelectProject& project) override;
    void plotletSaved(const SelectProject& project) override;

    DrawCanvas& canvas() { return *mainCanvas_; }
    std::shared_ptr<DrawCanvas> canvasPtr() const { return mainCanvas_; }
    std::shared_ptr<ContainerBase> captureContainer;

    // Until a load ends (loaded or failed) the bars take no input and no
    // backup may be written of the half-built project.
    bool loadRunning() const { return loadRunning_; }
    // Whether a backup of the canvas may be written now: no load runs and
    // no dialog is open above the screen.
    bool mayAutosave() const;

    // The strip in the bottom bar; the screen keeps it for the run.
    void setStrip(std::unique_ptr<ElementStrip> strip);
    ElementStrip& strip() { return *creationOrder_; }

    void alignControls() override;
    // True lays the screen out again; false is ignored (it is taken off the display instead).
    void setVisible(bool v);
    void updateButtons();

    // Button handlers (public for the phone's second Play, the popup and tests).
    void closeEditScreen();
    void savePlotlet();
    void addImage();
    void addText();
    void setMusic();
    void setVoiceover();
    void setPaper();
    void setHands();
    void previewPlay();
    void renderPlotlet();
    void showHelp();
    void setCamera();
    void clearCamera();
    void showAllHidden();
    void cutImage();
    void copyImage();
    void pasteImage();

    // Answers (Part of the bus wiring; public for tests).
    void addElementToMainCanvas(std::shared_ptr<ElementProperties> record);
    void gotNewSVGImageBytes(const std::vector<uint8_t>& bytes);
    void gotNewGIFImageAdd(const std::vector<uint8_t>& bytes);
    void replaceImageProperties(const std::shared_ptr<ElementProperties>& record);
    void deleteElementFromMainCanvas(const std::shared_ptr<ElementProperties>& record);
    void gotMusic(std::shared_ptr<BackingTrack> track);
    void removeMusic();
    void gotMP3Voiceover(const std::vector<uint8_t>& bytes);
    void deleteVoiceDialog();
    void optionsChanged(const DrawOptions& options);
    void gotNewHand(std::shared_ptr<CustomHand> hand);
    void playFromHere(DrawImage* from);
    void endRunModeNow();
    void finishedRun();
    // Deletes the music files that were dropped, once a save without them
    // is on disk and no stored project names them.
    void deleteDroppedMusic();

    bool runningMode() const { return runningMode_; }
    int newIndex() const { return newIndex_; }
    bool isFromCut() const { return isFromCut_; }

    // Test access to the parts.
    BookButton& saveButton() { return *saveButton_; }
    BookButton& musicButton() { return *musicButton_; }
    BookButton* voiceoverButton() { return voiceoverButton_.get(); }
    BookButton& paperButton() { return *paperButton_; }
    BookButton& handButton() { return *handButton_; }
    BookButton& playButton() { return *playButton_; }
    BookButton& renderButton() { return *renderButton_; }
    BookButton& backButton() { return *backButton_; }
    BookButton& addPictureButton() { return *addPictureButton_; }
    BookButton& addTextButton() { return *addTextButton_; }
    BookButton& setCameraButton() { return *setCameraButton_; }
    BookButton& clearCameraButton() { return *clearCameraButton_; }
    BookButton& eyeQuickHide() { return *eyeQuickHide_; }
    BookButton& cutButton() { return *cutButton_; }
    BookButton& copyButton() { return *copyButton_; }
    BookButton& pasteButton() { return *pasteButton_; }
    BookButton* downButton() { return downButton_.get(); }
    BookButton* playButton2() { return playButton2_.get(); }
    TextButton& helpButton() { return *helpButton_; }
    PageZoomControls& zoomControls() { return *zoomControls_; }
    Toolbar& editBottom() { return *editBottom_; }
    EditScreenPlaybackControls& runBottom() { return *runBottom_; }
    pv::Sprite& drop() { return *drop_; }
    const std::vector<std::string>& droppedMusic() const { return droppedMusic_; }

protected:
    // The dialogs the screen opens, each through one function.
    virtual void openSaveDialog(const std::string& title, const std::string& closeMessage, bool exitMode);
    virtual void openImagePicker();
    virtual void openTextDialog();
    virtual void openMusicDialog();
    virtual void openVoiceoverDialog();
    virtual void openRecorder();
    virtual void openBitmapImport(const std::vector<uint8_t>& bytes, bool addMode);
    virtual void openPaperDialog();
    virtual void openHandPicker();
    virtual void openPublishDialog();
    virtual void openHelpPage(const std::string& address);
    // A dialog of the editor, added full size as the screen's child.
    void addDialog(std::shared_ptr<pv::DisplayObject> dialog);

private:
    void buildTopBar();
    void buildBottomBar();
    void listenToCanvas();
    void listenToBus();
    void showScreen();
    void setRunningMode(bool on);
    void setBarsEnabled(bool on);
    void mainCanvasLoaded();
    void loadFailed(const std::string& why, bool tellUser);
    void beginLoad();
    void onCompleteDrawingURL();
    void showProperties();
    void hideProperties();
    void changedZoom();
    void updateContainerPos();
    void zoomControlChange();
    void showZoomWarning();
    void removeAnyMorphTo(uint32_t id);
    void placeNewElement(ElementProperties& record) const;
    uint32_t freshElementID() const;
    void showToolbar();
    void hideToolbar();
    bool phone() const { return phone_; }

    bool phone_ = false;
    std::shared_ptr<DrawCanvas> mainCanvas_;
    std::shared_ptr<pv::Sprite> phoneBacking_;
    std::shared_ptr<pv::Sprite> drop_;
    std::shared_ptr<PageZoomControls> zoomControls_;
    std::shared_ptr<Toolbar> editBottom_;
    std::shared_ptr<EditScreenPlaybackControls> runBottom_;
    std::unique_ptr<ElementStrip> creationOrder_;
    std::shared_ptr<ContainerBase> stripHolder_;
    std::shared_ptr<ContainerBase> cameraColumn_, clipboardColumn_;
    std::shared_ptr<BookButton> backButton_, saveButton_, addPictureButton_, addTextButton_, musicButton_,
        voiceoverButton_, paperButton_, handButton_, playButton_, renderButton_;
    std::shared_ptr<BookButton> setCameraButton_, clearCameraButton_, eyeQuickHide_, cutButton_, copyButton_,
        pasteButton_, downButton_, playButton2_;
    std::shared_ptr<TextButton> helpButton_;

    int newIndex_ = -1;
    bool runningMode_ = false;
    bool isFromCut_ = false;
    bool toolbarShown_ = true;

    // Loading.
    std::unique_ptr<pv::URLLoader> drawingLoader_;
    pv::Connections loaderListeners_;
    uint64_t loadGeneration_ = 0;
    bool loadRunning_ = false;
    // A restored backup exists nowhere else: once loaded it counts as unsaved.
    bool changedOnceLoaded_ = false;
    std::vector<std::string> droppedMusic_;

    pv::Connections canvasListeners_;
    pv::Connections controlListeners_;
    pv::Connections preparedListeners_;
    pv::Connection orderChanged_;
};
