/*
 * Plays one element record as soon as the dialog is built and closes the dialog when the play is
 * over. The end of the play leads to closeNo(), which does its work once: it cuts the completion
 * listener, stops the player and lets the base class close.
 */
#include "app/screens/playback/PreviewPlayElementProperties.h"

#include "app/drawing/EasyDrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/regionalise/GetText.h"
#include "app/ui/align/Alignment.h"

PreviewPlayElementProperties::PreviewPlayElementProperties(std::shared_ptr<ElementProperties> record,
                                                           const std::string& handMD5, std::string className)
    : DialogBase(IconClass("IconPlay"), true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true,
                 std::move(className)) {
    topText(GetText::message("previewplayelementproperties_title"));
    player_ = std::make_shared<EasyDrawImage>(std::move(record), PLAYER_SIDE, PLAYER_SIDE, handMD5);
    addContentChild(player_, Alignment::ALIGN_CENTER);
    completed_ = player_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
        // Only a play's end closes the dialog (not the element becoming ready).
        if (!player_->playPending()) closeNo(nullptr);
    });
    // Started after the listener is attached, so the play's end cannot be missed.
    player_->playNow();
    addCross();
}

// player() hands out shared ownership, so the player may outlive the dialog that its handler
// captures.
PreviewPlayElementProperties::~PreviewPlayElementProperties() { completed_.disconnect(); }

void PreviewPlayElementProperties::closeNo(pv::MouseEvent* event) {
    if (closed_) return;
    // Set before the player is stopped, so a nested call returns at once.
    closed_ = true;
    // Closed during a play: nothing may complete after the close.
    completed_.disconnect();
    if (player_) player_->stopNow();
    DialogBase::closeNo(event);
}
