/*
 * Shows a looping sample drawing made with one hand, and answers over the bus when the tick is
 * pressed. The constructor builds the sample element, starts the player and restarts it on each
 * COMPLETE event. Both the cross and the tick are set up here, and hide() cuts the loop before the
 * base class closes the dialog.
 */
#include "app/screens/edit/hands/PreviewHandSelection.h"

#include "app/bus/VantrelBus.h"
#include "app/drawing/CustomHand.h"
#include "app/drawing/EasyDrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/regionalise/GetText.h"
#include "app/ui/align/Alignment.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/Event.h"
#include "platform/io/Files.h"

#include <pugixml.hpp>

namespace {
const char* const kClassName = "screens.edit.hands::PreviewHandSelection";
}

// A sample that fails to parse is only reported: the record is still made, around whatever the
// document then holds.
std::shared_ptr<ElementProperties> PreviewHandSelection::sampleElement(bool normalDraw) {
    auto doc = std::make_shared<pugi::xml_document>();
    const std::string file = std::string(PENVELLA_RESOURCE_DIR) + "/hands/preview_sample.svg";
    const std::string text = pv::Files::readText(file);
    if (!doc->load_string(text.c_str()))
        SupportLog::report(LogSource::ofClass(kClassName), "The preview drawing does not read: " + file, 3);
    auto record = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "", doc);
    if (normalDraw) {
        record->setTargetTime(NORMAL_DRAW_MS);
    } else {
        record->drawStyle = ElementProperties::DRAW_STYLE_MOVEIN;
        record->setTargetTime(MOVE_IN_MS);
    }
    return record;
}

PreviewHandSelection::PreviewHandSelection(std::string id, std::shared_ptr<CustomHand> h, bool normalDraw)
    : DialogBase(IconHand, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true, kClassName),
      messageID(std::move(id)), hand(std::move(h)) {
    topText(GetText::message("previewhandselection_preview_hand"));
    // The player gets 580 by 320 of the 640 by 480 dialog. A null hand is passed on as an empty
    // hash.
    easyDrawImage_ = std::make_shared<EasyDrawImage>(sampleElement(normalDraw), DIALOG_WIDTH - 60,
                                                     DIALOG_HEIGHT - 160, hand ? hand->getMD5() : "");
    addContentChild(easyDrawImage_, Alignment::ALIGN_CENTER);
    // The listener holds a bare this, so hide() and the destructor both disconnect it. plays_
    // counts the replays and leaves out the first run, started below.
    completed_ = easyDrawImage_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
        if (hiding() || easyDrawImage_->playPending()) return;
        ++plays_;
        easyDrawImage_->playNow();
    });
    easyDrawImage_->playNow();
    addCross();
    addTick([this](pv::MouseEvent*) {
        if (hiding()) return;
        // The hand and the reply id are copied first, so nothing is read from the dialog once
        // hide() has run. The copy also goes out as a plain shared_ptr to CustomHand, the exact
        // type that the picker's any_cast looks for.
        auto self = hand;
        const std::string reply = messageID;
        hide();
        VantrelBus::tell(reply, self);
    });
}

PreviewHandSelection::~PreviewHandSelection() { completed_.disconnect(); }

void PreviewHandSelection::hide(bool animated) {
    if (hiding()) return;
    // Disconnected before the player stops, so that a COMPLETE event raised while stopping cannot
    // start another run.
    completed_.disconnect();
    if (easyDrawImage_) easyDrawImage_->stopNow();
    DialogBase::hide(animated);
}
