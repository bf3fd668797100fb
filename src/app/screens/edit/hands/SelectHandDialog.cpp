/*
 * Lists installed and online hands in one grid and turns a click into a previewed hand. An
 * installed hand goes straight to openPreview(); an online one passes through pickOnline(), two
 * downloads, downloadDone() and the installation first. The preview answers on this dialog's own
 * bus message, and the listener set in the constructor passes the hand on under messageID and
 * closes the picker. pending_ marks the one installation under way and blocks further picks.
 * Callbacks that may outlive the dialog hold a weak pointer to alive_ and test it before they
 * touch a member.
 */
#include "app/screens/edit/hands/SelectHandDialog.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/GoogleLog.h"
#include "app/database/ServerData.h"
#include "app/database/ServerDataEvent.h"
#include "app/drawing/CustomHand.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/hands/HandItem.h"
#include "app/screens/edit/hands/PreviewHandSelection.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/dialogs/GlobalProgress.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/Digest.h"
#include "platform/core/EventLoop.h"
#include "platform/display/ImageDecoder.h"
#include "platform/net/AmfValue.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/URLLoader.h"

#include <algorithm>
#include <cctype>

namespace {
const char* const kClassName = "screens.edit.hands::SelectHandDialog";
const LogSource& source() {
    static const LogSource s = LogSource::ofClass(kClassName);
    return s;
}
// 16 * 2^20 = 16,777,216 bytes, the limit set on the body of each picture download.
constexpr uint64_t kMaxHandPicture = uint64_t(16) << 20;
} // namespace

// One list for the whole program, so a later picker shows the online hands without asking the
// server again. An empty optional means no usable answer yet, while an empty vector is an answer
// without hands and is kept.
std::optional<std::vector<SelectHandDialog::OnlineHand>>& SelectHandDialog::onlineHandsData() {
    static std::optional<std::vector<OnlineHand>> data;
    return data;
}

// A bad record costs only itself: it is reported and skipped, and the rest of the list is kept.
// The hash must not be empty because it later serves as the key by which pickOnline() finds the
// record.
std::optional<std::vector<SelectHandDialog::OnlineHand>> SelectHandDialog::readAnswer(const pv::AmfValue& value1) {
    if (!value1.isArray()) return std::nullopt;
    std::vector<OnlineHand> out;
    for (const auto& record : value1.asArray().dense) {
        const pv::AmfValue* xml = record.get("XML");
        const pv::AmfValue* md5 = record.get("MD5String");
        if (!xml || !md5 || !xml->isString() || !md5->isString() || md5->asString().empty()) {
            SupportLog::report(source(), "An online hand record without XML or MD5String is left out", 3);
            continue;
        }
        out.push_back({xml->asString(), md5->asString()});
    }
    return out;
}

// md5String holds two MD5 texts of 32 hex digits in a row: characters 0 to 31 belong to picture 1
// and 32 to 63 to picture 2. A string of only 32 characters can therefore match picture 1 but not
// picture 2. The expected text is lowered before the compare, and the bytes are decoded only once
// the hash agrees.
bool SelectHandDialog::pictureMatches(const std::vector<uint8_t>& bytes, const std::string& md5String, int which) {
    if (bytes.empty()) return false;
    const size_t at = which == 1 ? 0 : 32;
    if (md5String.size() < at + 32) return false;
    std::string want = md5String.substr(at, 32);
    for (char& c : want) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (pv::Digest::md5(bytes) != want) return false;
    return pv::ImageDecoder::decode(bytes).bitmap != nullptr;
}

SelectHandDialog::SelectHandDialog(std::string id, bool moveHand)
    : DialogBase(IconHand, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true, kClassName),
      messageID(std::move(id)), wantMoveHand(moveHand) {
    topText(GetText::message("selecthanddialog_select_hand"));
    std::weak_ptr<bool> alive = alive_;
    // The weak pointer is tested before hiding(), since hiding() already needs a living dialog.
    // The pointer form of any_cast gives null for another type, so a message with other data is
    // ignored instead of throwing.
    onHand_ = VantrelBus::fn([this, alive](const BusData& d) {
        if (alive.expired() || hiding()) return;
        auto hand = std::any_cast<std::shared_ptr<CustomHand>>(&d);
        if (!hand || !*hand) return;
        // The opener is told before the dialog starts to close, while messageID is certain to
        // exist.
        VantrelBus::tell(messageID, *hand);
        hide();
    });
    VantrelBus::listen(MSG_SAVE_CLOSE_AND_HAND_MESSAGE, onHand_);
    grid_ = std::make_shared<ScrollGrid>(true, [this](ScrollGridItem& item) { selectHand(item); });
    addContentChild(grid_);
    addCross();
    buildHandsList();
}

SelectHandDialog::~SelectHandDialog() {
    *alive_ = false;
    // The listeners go first, so that closing a loader cannot call back into a dialog that is
    // being destroyed. The weak pointers expire when alive_ is destroyed after this body, which
    // stops the turns already posted.
    downloadListening_.clear();
    for (auto& d : downloads_) d->close();
}

void SelectHandDialog::alignControls() {
    DialogBase::alignControls();
    // The grid is made late in the constructor, so a layout pass before that has nothing to size.
    // Afterwards both sides are kept at 1 or more, even when the content area has shrunk to
    // nothing.
    if (!grid_) return;
    grid_->setWidth(std::max(1.0, content().width()));
    grid_->setHeight(std::max(1.0, content().height()));
}

void SelectHandDialog::buildHandsList() {
    grid_->clear();
    if (DrawGlobals::appData)
        for (const auto& hand : DrawGlobals::appData->hands) {
            if (!hand) continue;
            auto cell = std::make_shared<HandItem>();
            cell->fromAsset(*hand);
            // The last argument decides what a click does: a hand pointer here, a hash string in
            // addOnlineCells(). selectHand() tells the two apart by type alone, so a change of
            // type here must be made there too.
            grid_->addItem(std::make_shared<ScrollGridItem>(cell, hand->handName, "", true, "", hand));
        }
    // Without a connection the list ends with the installed hands, even if online records are
    // already held from earlier.
    if (!DrawGlobals::connection) return;
    if (onlineHandsData()) {
        addOnlineCells();
        return;
    }
    onlineHands_ = std::make_unique<ServerData>();
    std::weak_ptr<bool> alive = alive_;
    serverListening_ += onlineHands_->addEventListener(ServerDataEvent::EVENT_GOT_DATA, [this, alive](pv::Event& e) {
        if (alive.expired()) return;
        auto records = readAnswer(static_cast<ServerDataEvent&>(e).value1);
        // An answer that is not a list is not stored, so the next picker to open asks the server
        // again.
        if (!records) {
            SupportLog::report(source(), "The online hands answer is not a list", 3);
            return;
        }
        onlineHandsData() = std::move(records);
        if (!hiding()) addOnlineCells();
    });
    onlineHands_->getOnlineHands();
}

// Needs onlineHandsData() to be filled, since it is dereferenced unchecked; both callers see to
// that. Hands whose hash equals an installed one are left out, by an exact compare in which letter
// case counts.
void SelectHandDialog::addOnlineCells() {
    std::vector<std::string> installed;
    if (DrawGlobals::appData)
        for (const auto& h : DrawGlobals::appData->hands)
            if (h) installed.push_back(h->getMD5());
    for (const auto& record : *onlineHandsData()) {
        if (std::find(installed.begin(), installed.end(), record.md5String) != installed.end()) continue;
        pugi::xml_document doc;
        std::string name, url;
        if (doc.load_string(record.xml.c_str())) {
            pugi::xml_node n = doc.document_element();
            // The attribute wins, and a child element of the same name is the fallback. A record
            // that does not parse still gets a cell, without name or thumbnail; pickOnline() turns
            // it down when it is clicked.
            name = n.attribute("handName").as_string(n.child("handName").text().as_string());
            url = n.attribute("url").as_string(n.child("url").text().as_string());
        }
        auto cell = std::make_shared<HandItem>();
        if (!url.empty()) cell->urlThumb(DrawGlobals::URL_HANDS + url + "_75.jpg");
        grid_->addItem(std::make_shared<ScrollGridItem>(cell, name, "", true, "", record.md5String));
    }
}

void SelectHandDialog::selectHand(ScrollGridItem& item) {
    // One installation at a time: pending_, the loaders and their listeners are single sets that a
    // second pick would mix up.
    if (hiding() || pending_) return;
    if (auto* hand = std::any_cast<std::shared_ptr<CustomHand>>(&item.messageData)) {
        GoogleLog::logEvent("hands", "selectExisting", item.caption, 1);
        openPreview(*hand);
    } else if (auto* md5 = std::any_cast<std::string>(&item.messageData)) {
        GoogleLog::logEvent("hands", "selectOnline", item.caption, 1);
        pickOnline(*md5, item.caption);
    }
}

// Starts the installation of one online hand: finds its record by hash, gives it a new id and
// loads its two pictures side by side. The early returns all come before the progress display and
// pending_ are touched, so a refused pick leaves nothing to undo.
void SelectHandDialog::pickOnline(const std::string& md5String, const std::string&) {
    if (!onlineHandsData()) return;
    const OnlineHand* found = nullptr;
    for (const auto& r : *onlineHandsData())
        if (r.md5String == md5String) {
            found = &r;
            break;
        }
    if (!found) return;
    auto doc = std::make_shared<pugi::xml_document>();
    if (!doc->load_string(found->xml.c_str()) || !doc->document_element()) {
        SupportLog::report(source(), "An online hand record does not read as XML", 3);
        return;
    }
    pugi::xml_node n = doc->document_element();
    const std::string url = n.attribute("url").as_string(n.child("url").text().as_string());
    if (url.empty()) return;
    GlobalProgress::showProgress(-1);
    Pending p;
    p.record = doc;
    p.md5String = md5String;
    p.uniqueID = CustomHand::freshId();
    // The id from the server is overwritten, since the pictures are stored under the fresh one and
    // the record must name the same id. Appending without the test would leave two uniqueID
    // attributes.
    if (n.attribute("uniqueID"))
        n.attribute("uniqueID").set_value(p.uniqueID);
    else
        n.append_attribute("uniqueID").set_value(p.uniqueID);
    // Set before any load starts, because downloadDone() drops results that arrive with no
    // pending_.
    pending_ = std::move(p);
    std::weak_ptr<bool> alive = alive_;
    for (int which = 1; which <= 2; ++which) {
        auto loader = std::make_unique<pv::URLLoader>();
        pv::URLLoader* raw = loader.get();
        downloadListening_ += raw->addEventListener(pv::Event::COMPLETE, [this, alive, raw, which](pv::Event&) {
            if (alive.expired()) return;
            // The bytes are copied out now, as the loader may be gone by the posted turn. Posting
            // also keeps downloadDone(), which can release both loaders, from running inside a
            // loader's own event or in the middle of this loop.
            std::vector<uint8_t> bytes = raw->data();
            pv::EventLoop::current().post([this, alive, which, bytes = std::move(bytes)]() mutable {
                if (!alive.expired()) downloadDone(which, true, std::move(bytes));
            });
        });
        downloadListening_ += raw->addEventListener(pv::IOErrorEvent::IO_ERROR, [this, alive, which](pv::Event&) {
            if (alive.expired()) return;
            pv::EventLoop::current().post([this, alive, which] {
                if (!alive.expired()) downloadDone(which, false, {});
            });
        });
        pv::HttpRequest request(DrawGlobals::URL_HANDS + url + (which == 1 ? ".hand1" : ".hand2"));
        request.maxBodyBytes = kMaxHandPicture;
        downloads_.push_back(std::move(loader));
        raw->load(request);
    }
}

// Runs once per picture, in whichever order they finish. Picture 1 is required, and its failure
// ends the installation; picture 2 may fail and the hand is installed all the same. The result of
// a picture that comes in after failInstall() finds no pending_ and is dropped.
void SelectHandDialog::downloadDone(int which, bool ok, std::vector<uint8_t> bytes) {
    if (!pending_) return;
    Pending& p = *pending_;
    GlobalProgress::showProgress(-1);
    // Only a picture that decodes and is the hand's own counts.
    const bool good = ok && pictureMatches(bytes, p.md5String, which);
    if (!good) {
        SupportLog::report(source(), std::string("Hand picture ") + std::to_string(which) +
                                         (ok ? " is damaged or not the hand's own" : " did not download"),
                           3);
    }
    if (good) {
        try {
            CustomHand::pictureFile(p.uniqueID, which).writeFile(bytes);
        } catch (const std::exception& e) {
            SupportLog::report(source(), std::string("Cannot write a hand picture: ") + e.what(), 4);
            if (which == 1) {
                // failInstall() resets pending_, so p refers to nothing after this call and the
                // method must return.
                failInstall("the picture cannot be stored");
                return;
            }
        }
    }
    if (which == 1 && !good) {
        failInstall("the picture is damaged or missing");
        return;
    }
    p.state[which - 1] = good ? 1 : -1;
    // Only the second result gets past here. If picture 2 fails first, state is {0, -1} and the
    // method returns; when picture 1 then succeeds it is {1, -1} and the installation goes on.
    if (p.state[0] == 0 || p.state[1] == 0) return;
    downloadListening_.clear();
    for (auto& d : downloads_) pv::EventLoop::current().postRelease(std::move(d));
    downloads_.clear();
    auto hand = std::make_shared<CustomHand>();
    // Has to follow the writing of the pictures and come before their removal below.
    hand->setFromXML(p.record->document_element());
    // The hand holds its pictures now; installing writes them under the id it keeps.
    for (int w = 1; w <= 2; ++w) {
        try {
            CustomHand::pictureFile(p.uniqueID, w).deleteFile();
        } catch (const std::exception& e) {
            SupportLog::report(source(), std::string("Cannot remove a hand picture: ") + e.what(), 4);
        }
    }
    // Ends the use of p and opens the grid to new picks again.
    pending_.reset();
    // If installing throws, or there is no appData, the hand just built is previewed instead of
    // the installed copy.
    std::shared_ptr<CustomHand> kept = hand;
    try {
        if (DrawGlobals::appData) kept = DrawGlobals::appData->addUpdateHand(hand, true);
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("Cannot install the hand: ") + e.what(), 4);
    }
    GlobalProgress::showProgress(1);
    openPreview(kept);
}

// Undoes a started installation and tells the user. The id is copied before pending_ goes, as it
// is still needed to find the files. Each file is removed in its own try block, so trouble with
// the first does not keep the second.
void SelectHandDialog::failInstall(const std::string& why) {
    if (!pending_) return;
    const uint32_t id = pending_->uniqueID;
    pending_.reset();
    downloadListening_.clear();
    for (auto& d : downloads_) {
        d->close();
        pv::EventLoop::current().postRelease(std::move(d));
    }
    downloads_.clear();
    for (int which = 1; which <= 2; ++which) {
        try {
            CustomHand::pictureFile(id, which).deleteFile();
        } catch (const std::exception& e) {
            SupportLog::report(source(), std::string("Cannot remove a hand picture: ") + e.what(), 4);
        }
    }
    SupportLog::report(source(), "The online hand was not installed: " + why, 3);
    GlobalProgress::showProgress(1);
    InstantDialog::show(GetText::message("selecthanddialog_select_hand"),
                        GetText::message("selecthanddialog_download_failed"), false, true);
}

void SelectHandDialog::openPreview(std::shared_ptr<CustomHand> hand) {
    if (!hand || hiding()) return;
    // The preview replies on the message that onHand_ listens to, which closes the circle back to
    // this dialog. The flag is turned round, as the preview asks for a normal drawing and the
    // picker for a moving hand.
    InstantDialog::showOnDisplayRoot(
        std::make_shared<PreviewHandSelection>(MSG_SAVE_CLOSE_AND_HAND_MESSAGE, std::move(hand), !wantMoveHand));
}

void SelectHandDialog::hide(bool animated) {
    if (hiding()) return;
    // The bus listener is removed as soon as closing begins, so a later preview on the same
    // message id reaches only the picker that opened it.
    VantrelBus::forget(MSG_SAVE_CLOSE_AND_HAND_MESSAGE, onHand_);
    serverListening_.clear();
    DialogBase::hide(animated);
}
