#pragma once
#include "app/bus/VantrelBus.h"
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CustomHand;
class ScrollGrid;
class ScrollGridItem;
class ServerData;
namespace pv {
class AmfValue;
class URLLoader;
}

// The hand picker: the installed hands, then, online, the maker's hands not
// installed yet. A chosen hand is previewed; the preview's tick sends it
// out on the opener's reply id. An online hand is downloaded and installed
// first.
class SelectHandDialog : public DialogBase {
public:
    static constexpr const char* MSG_SAVE_CLOSE_AND_HAND_MESSAGE = "msg_save_close_and_hand_message";
    static constexpr double DIALOG_WIDTH = 605;
    static constexpr double DIALOG_HEIGHT = 520;

    struct OnlineHand {
        std::string xml;
        std::string md5String;
    };

    SelectHandDialog(std::string messageID, bool wantMoveHand = false);
    ~SelectHandDialog() override;

    const std::string messageID;
    const bool wantMoveHand;

    void hide(bool animated = true) override;
    void alignControls() override;
    void selectHand(ScrollGridItem& item);

    // The online list of the first answer of this run, none before.
    static std::optional<std::vector<OnlineHand>>& onlineHandsData();
    // The records of an answer; none when it is not a list.
    static std::optional<std::vector<OnlineHand>> readAnswer(const pv::AmfValue& value1);
    // Whether downloaded bytes are a picture and the n-th (1 or 2) part of
    // the hand's identity.
    static bool pictureMatches(const std::vector<uint8_t>& bytes, const std::string& md5String, int which);

    // Test access.
    ScrollGrid& grid() const { return *grid_; }
    bool installing() const { return !downloads_.empty(); }

private:
    void buildHandsList();
    void addOnlineCells();
    void pickOnline(const std::string& md5String, const std::string& name);
    void downloadDone(int which, bool ok, std::vector<uint8_t> bytes);
    void failInstall(const std::string& why);
    void openPreview(std::shared_ptr<CustomHand> hand);

    std::shared_ptr<ScrollGrid> grid_;
    std::unique_ptr<ServerData> onlineHands_;
    pv::Connections serverListening_;
    BusFunction onHand_;

    // The online hand being installed.
    struct Pending {
        std::shared_ptr<pugi::xml_document> record;
        std::string md5String;
        uint32_t uniqueID = 0;
        int state[2] = {0, 0}; // 0 waiting, 1 counted, -1 failed
    };
    std::optional<Pending> pending_;
    std::vector<std::unique_ptr<pv::URLLoader>> downloads_;
    pv::Connections downloadListening_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
