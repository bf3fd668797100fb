#pragma once
#include "app/dataStore/FilePro.h"
#include "platform/core/EventDispatcher.h"

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CustomHand;
class ImageLibrary;

// The one content holder of a run: the content manifest, the image
// libraries, the hands (the six built-in ones first) and the start-up hints;
// it loads the handwriting fonts and looks hands up by identity.
class AppData : public pv::EventDispatcher {
public:
    static constexpr const char* HANDDRAWNDB = "penvella20.xml";
    static constexpr const char* HANDHANDSDB = "customhands.xml";
    // The manifest's address on the content host (a setting).
    static std::string HANDDRAWN_ONLINE;

    AppData();
    ~AppData() override;

    std::shared_ptr<pugi::xml_document> data;
    std::vector<std::shared_ptr<ImageLibrary>> imageLibraries;
    std::vector<std::shared_ptr<CustomHand>> hands;
    std::vector<std::string> hints;

    bool existsLocally() const;
    bool openData();
    void createLocalVersion(const Bytes& bytes, const std::string& fileName = HANDDRAWNDB, bool inDocuments = false);
    void initHints();
    bool getFonts();

    void addImageLibraryLocally(const std::string& title, const std::string& listFile);
    void addImageLibraryOnline(const std::string& title, const std::string& listFile);
    void addLibOnly(const std::string& title, const std::string& listFile, const std::string& again,
                    const std::function<void()>& done);

    void resetHands();
    void setupHands(const std::optional<Bytes>& bytes, bool append = false);
    void saveHands();
    std::shared_ptr<CustomHand> addUpdateHand(std::shared_ptr<CustomHand> hand, bool save, bool keepExisting = false);
    std::shared_ptr<CustomHand> getHandFromMD5(const std::string& id);
    static std::optional<Bytes> getHandsXMLAsBA();

private:
    void readStoredHands();
    bool storedHandsRead_ = false;
};
