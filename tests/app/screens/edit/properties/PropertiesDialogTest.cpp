/*
 * Tests the properties dialog of one canvas element from the outside: which rows each kind of
 * element gets, how edits collect on a clone of its record, and when that clone is sent over the
 * bus. A test adds records to the canvas, opens the dialog on one of them, presses controls or
 * tells the messages a picker would tell, and then reads the clone and what the bus carried. The
 * shared table of pickers is swapped for recorders, so a press that would open another dialog
 * leaves an entry in a list instead. Preview refreshes and closing depend on time, so tests
 * advance the loop before they check them.
 */
#include "PropertiesFixture.h"

#include "app/drawing/CustomHand.h"
#include "app/drawing/EasyDrawImage.h"
#include "app/drawing/Hand.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/hands/SelectHandDialog.h"
#include "app/screens/edit/images/BrowseImages.h"
#include "app/screens/edit/properties/PropertiesDialog.h"
#include "app/screens/edit/text/AddEditText.h"
#include "app/screens/edit/properties/SelectColour.h"
#include "app/screens/edit/properties/controls/DrawMoveMorphControl.h"
#include "app/screens/edit/properties/controls/TotalTimeControl.h"
#include "app/screens/playback/PreviewPlayElementProperties.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/ColourPickerControl.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/SpinnerControl.h"
#include "app/ui/controls/TextSwitch.h"
#include "app/ui/controls/TextSwitchCollection.h"
#include "app/ui/controls/TickboxControl.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/controls/text/PowerInput.h"

#include <any>
#include <limits>
#include <sstream>

namespace {

class PropertiesDialogTest : public PropertiesTest {
protected:
    // The picker table is static and outlives the test, and the functions stored here capture
    // this. The destructor therefore has to put the defaults back.
    PropertiesDialogTest() {
        auto& p = PropertiesDialog::pickers();
        p.browseImagesReplace = [this] { opened.push_back("images"); };
        p.editText = [this](std::shared_ptr<ElementProperties> r) {
            opened.push_back("text");
            editedText = std::move(r);
        };
        // The reply message and the flag are folded into one string, so a single comparison checks
        // both arguments, for example "hands msg_got_new_hand_for_element movein".
        p.selectHand = [this](const std::string& reply, bool moveIn) {
            opened.push_back("hands " + reply + (moveIn ? " movein" : ""));
        };
        // A null hand is recorded as "current none" instead of being dereferenced.
        p.currentHand = [this](std::shared_ptr<CustomHand> h) {
            opened.push_back("current " + (h ? h->getMD5() : std::string("none")));
        };
        // Listens to the two messages the dialog sends about its element. The id is captured by
        // value because the listener runs long after the loop variable is gone.
        for (const char* id : {PropertiesDialog::MSG_REPLACE_PROPERTIES, PropertiesDialog::MSG_DELETE_ELEMENT_FROM_MAINCANVAS})
            VantrelBus::listen(id, VantrelBus::fn([this, id](const BusData& d) {
                                   told.push_back(id);
                                   // The pointer form of any_cast gives null for a payload of
                                   // another type, so such a message is still counted in told but
                                   // leaves toldRecord as it was.
                                   if (auto* r = std::any_cast<std::shared_ptr<ElementProperties>>(&d)) toldRecord = *r;
                               }));
    }
    // Runs before the fixture's destructor, so the dialog is hidden and released while the canvas
    // and the application data it was opened with still exist.
    ~PropertiesDialogTest() override {
        if (dialog && dialog->parent()) dialog->hide(false);
        dialog.reset();
        PropertiesDialog::pickers() = PropertiesDialog::defaultPickers();
    }

    // Puts a new dialog for the element's own record on the stage and runs the loop before the
    // test presses anything. An earlier dialog is not hidden here, and told and opened are not
    // cleared; a test that needs either must do it first.
    void open(DrawImage* element) {
        dialog = std::make_shared<PropertiesDialog>(element->properties, canvas.get());
        stage().addChild(dialog);
        loop.advance(600);
        loop.runFrames(5);
    }
    // Looks a button up by its icon, since toolbar buttons have no accessor of their own. Hidden
    // buttons are skipped, and null means that the bar offers no such button, which the morph test
    // uses as a check.
    BookButton* button(DialogBase& d, const IconClass& icon) {
        for (auto& child : d.toolbarBottom->children())
            if (auto* b = dynamic_cast<BookButton*>(child.get()); b && b->iconClass() == icon && b->visible()) return b;
        return nullptr;
    }
    BookButton* button(const IconClass& icon) { return button(*dialog, icon); }
    // The newest dialog on the display root other than ours.
    template <class T = DialogBase>
    std::shared_ptr<T> topDialog() {
        // Searches from the last child down, so the dialog added last wins. The comparison goes
        // through DialogBase because T need not be related to PropertiesDialog. A dialog that is
        // already hiding is passed over, so a box just dismissed is not taken for a new one.
        for (int i = stage().numChildren() - 1; i >= 0; --i)
            if (auto d = std::dynamic_pointer_cast<T>(stage().getChildAt(i)); d && static_cast<DialogBase*>(d.get()) != dialog.get() && !d->hiding()) return d;
        return nullptr;
    }
    // Moves the clock by 1000 as a side effect, so whatever was waiting for time, such as a
    // pending refresh, gets its chance to run too. Check pending state before calling this.
    bool closed() {
        loop.advance(1000);
        return dialog->parent() == nullptr;
    }
    // Gives the record as XML text, so that one string comparison covers every field that getAsXML
    // writes.
    static std::string xmlOf(const ElementProperties& r) {
        pugi::xml_document doc;
        r.getAsXML(doc);
        std::ostringstream out;
        doc.save(out);
        return out.str();
    }
    // The replace messages carry raw bytes, not a string.
    static std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

    std::shared_ptr<PropertiesDialog> dialog;
    // The picker calls and the message ids, each in order of arrival.
    std::vector<std::string> opened, told;
    // The record last handed to the text picker, and the record carried by the latest replace or
    // delete message. Clearing told does not clear toldRecord.
    std::shared_ptr<ElementProperties> editedText, toldRecord;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Runs one table over the three kinds. The style control and the swatch exist for every kind and
// are only hidden, so they are checked with visible(); the other optional rows are not created at
// all and are checked against null.
TEST_F(PropertiesDialogTest, EachKindHasItsRows) {
    // Gives the later elements a drawing to morph from. Without it the morph column would be false
    // for the drawing too, as the test of the first element shows.
    addDrawing();
    struct Case {
        const char* kind;
        const char* title;
        // Some columns stand for several controls: backwards also covers the spacing spinner,
        // effect the brush list, and blend the keep-running tick and the loop list.
        bool summary, style, backwards, effect, blend, flip, align, swatch, hand, morph;
    } cases[] = {
        {"drawing", "Image properties", false, true, false, true, false, true, false, false, true, true},
        {"text", "Text properties", false, true, true, false, false, false, true, true, true, false},
        {"gif", "Image properties", true, false, false, false, true, true, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string k = c.kind;
        DrawImage* e = add(k == "text" ? textRecord() : k == "gif" ? gifRecord() : drawingRecord());
        open(e);
        EXPECT_EQ(dialog->width(), PropertiesDialog::DIALOG_WIDTH);
        EXPECT_EQ(dialog->height(), PropertiesDialog::DIALOG_HEIGHT);
        EXPECT_EQ(dialog->titleLabel()->text(), c.title);
        EXPECT_EQ(dialog->gifSummary() != nullptr, c.summary);
        EXPECT_EQ(dialog->styleControl().visible(), c.style);
        EXPECT_EQ(dialog->backwardsTick() != nullptr, c.backwards);
        EXPECT_EQ(dialog->spacingSpinner() != nullptr, c.backwards);
        EXPECT_EQ(dialog->effectList() != nullptr, c.effect);
        EXPECT_EQ(dialog->brushList() != nullptr, c.effect);
        EXPECT_EQ(dialog->blendList() != nullptr, c.blend);
        EXPECT_EQ(dialog->keepRunningTick() != nullptr, c.blend);
        EXPECT_EQ(dialog->loopList() != nullptr, c.blend);
        EXPECT_EQ(dialog->flipButton() != nullptr, c.flip);
        EXPECT_EQ(dialog->alignButton() != nullptr, c.align);
        EXPECT_EQ(dialog->swatch().visible(), c.swatch);
        EXPECT_EQ(dialog->handButton() != nullptr, c.hand);
        EXPECT_EQ(dialog->styleControl().morphAvailable, c.morph);
        EXPECT_TRUE(dialog->playButton().visible());
        EXPECT_FALSE(dialog->preview().snapshotMode);
        EXPECT_EQ(dialog->preview().width(), PropertiesDialog::PREVIEW_SIZE);
        EXPECT_EQ(dialog->replaceButton().hintMessageID(),
                  k == "text" ? "buttonhint_properties_replacetext" : "buttonhint_properties_replaceimage");
        EXPECT_EQ(dialog->deleteButton().hintMessageID(), "buttonhint_properties_delete");
        if (c.summary) {
            EXPECT_EQ(dialog->gifSummary()->text(), dialog->preview().getGIFDescription());
        }
        // The fixture's GIF record sets no blend mode, so this is what a GIF has by default.
        if (c.blend) {
            EXPECT_EQ(dialog->blendList()->valueText()->text(), "Multiply");
        }
        dialog->hide(false);
    }
}

// Opening may tidy values, but only on the clone; the element's record must come out of opening,
// editing and cancelling with identical XML.
TEST_F(PropertiesDialogTest, OpeningNormalisesTheCloneOnlyAndTheCrossKeepsTheElement) {
    addDrawing(1000);
    auto* e = addDrawing(3250);
    e->properties->setPauseTime(500);
    e->properties->transitionTime = 1000;
    // Taken before opening, so a change made by the constructor would be caught as well as one
    // made by a later edit.
    const std::string before = xmlOf(*e->properties);
    open(e);
    // The draw time is rounded to a tenth of a second: 3250 becomes 3300. The total below is built
    // from the rounded value, 3300 + 500 + 1000 = 4800, shown as 4.8 seconds.
    EXPECT_EQ(dialog->clone()->targetTime(), 3300);
    EXPECT_NE(dialog->clone().get(), e->properties.get());
    // The clone still points at its element, so whoever receives it can find the element it
    // belongs to.
    EXPECT_EQ(dialog->clone()->DIParent, e);
    EXPECT_EQ(dialog->timing().totalLabel().text(), "4.8 SECONDS TOTAL TIME");
    // Starts after the first element's 1 + 0.5 + 1 s.
    EXPECT_EQ(dialog->timing().startLabel().text(), "00:02.5");
    // Three edits of different sorts, a spinner, a button and a time, which the cross must all
    // discard.
    press(dialog->opacitySpinner().minusArrow());
    press(*dialog->flipButton());
    press(dialog->timing().drawSpinner().plusArrow());
    press(*button(IconCross));
    EXPECT_TRUE(closed());
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(xmlOf(*e->properties), before);
}

TEST_F(PropertiesDialogTest, TheFirstElementStartsAtZero) {
    auto* e = addDrawing(3000);
    open(e);
    EXPECT_EQ(dialog->timing().startLabel().text(), "00:00");
    EXPECT_EQ(dialog->startTime(), 0);
    // There is no earlier drawing on the canvas, so there is nothing to morph from.
    EXPECT_FALSE(dialog->styleControl().morphAvailable);
}

// Changes that alter the picture are gathered, and the preview is prepared once after a delay
// instead of at each press.
TEST_F(PropertiesDialogTest, ThreeQuickPressesPrepareThePreviewOnce) {
    auto* e = addDrawing();
    open(e);
    ASSERT_EQ(dialog->previewRefreshes(), 0);
    for (int i = 0; i < 3; ++i) {
        press(dialog->opacitySpinner().minusArrow());
        loop.advance(100);
    }
    // The advances between the presses add up to 300 without a refresh; the further 250 below
    // brings exactly one.
    EXPECT_EQ(dialog->previewRefreshes(), 0);
    EXPECT_TRUE(dialog->refreshPending());
    loop.advance(250);
    EXPECT_EQ(dialog->previewRefreshes(), 1);
    EXPECT_FALSE(dialog->refreshPending());
    // Each press takes off 0.05, so three presses lead from 1 to 0.85. The preview's own record
    // must show the same value after the refresh.
    EXPECT_DOUBLE_EQ(dialog->clone()->opacity, 0.85);
    EXPECT_DOUBLE_EQ(dialog->preview().properties()->opacity, 0.85);
    // Changes that do not refresh.
    press(dialog->timing().drawSpinner().plusArrow());
    press(*dialog->styleControl().styleSwitch().switches()[1]);
    // Longer than the wait that brought the refresh above, so a refresh started by either of these
    // two presses would show in the count.
    loop.advance(500);
    EXPECT_EQ(dialog->previewRefreshes(), 1);
}

// The flip button walks a fixed cycle that belongs to the dialog and does not start from the
// stored flips. The record is already flipped horizontally, yet the first press gives horizontal
// only, the first step of the cycle.
TEST_F(PropertiesDialogTest, FlipRestartsItsCycleAtEachOpening) {
    auto* e = addDrawing();
    e->properties->flipHoriz = true;
    // Horizontal, both, vertical, none; the fifth entry repeats the first to show that the cycle
    // wraps round.
    struct State {
        bool h, v;
    } cycle[] = {{true, false}, {true, true}, {false, true}, {false, false}, {true, false}};
    open(e);
    for (const auto& s : cycle) {
        press(*dialog->flipButton());
        EXPECT_EQ(dialog->clone()->flipHoriz, s.h);
        EXPECT_EQ(dialog->clone()->flipVert, s.v);
    }
    dialog->hide(false);
    open(e);
    // Five presses were made before the reopening. Had the position been kept, this sixth press
    // would give both flips instead of horizontal alone.
    press(*dialog->flipButton());
    EXPECT_TRUE(dialog->clone()->flipHoriz);
    EXPECT_FALSE(dialog->clone()->flipVert);
}

// Left, center and right follow each other in a ring. Justify is not a step of the ring, and from
// there a press leads to center, as it does from left.
TEST_F(PropertiesDialogTest, AlignmentCycle) {
    struct Case {
        const char *from, *to;
    } cases[] = {{"left", "center"}, {"center", "right"}, {"right", "left"}, {"justify", "center"}};
    for (const auto& c : cases) {
        auto* e = add(textRecord());
        // Set on the element's record before opening, because the dialog works on a clone made
        // from it.
        e->properties->setTextAlign(c.from);
        open(e);
        press(*dialog->alignButton());
        EXPECT_EQ(dialog->clone()->textAlign(), c.to) << c.from;
        EXPECT_TRUE(dialog->refreshPending());
        dialog->hide(false);
    }
}

// Covers the rule that the swatch shows only for the effects that use a colour, Outline and
// Silhouette, and then the whole way of a colour from the picker to the sent record.
TEST_F(PropertiesDialogTest, SwatchFollowsTheColourEffectAndTheColourPicker) {
    auto* e = addDrawing();
    // Values outside 0 to 3 still get an entry in the list: 7 is shown as Full colour without a
    // swatch, and -1 as Silhouette with one.
    struct Case {
        int stored;
        bool swatch;
        const char* shown;
    } cases[] = {{0, false, "Full colour"}, {1, true, "Outline"},   {2, false, "Greyscale"},
                 {3, true, "Silhouette"},   {7, false, "Full colour"}, {-1, true, "Silhouette"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        e->properties->colourEffect = c.stored;
        open(e);
        EXPECT_EQ(dialog->swatch().visible(), c.swatch);
        EXPECT_EQ(dialog->effectList()->valueText()->text(), c.shown);
        EXPECT_EQ(dialog->clone()->colourEffect, c.stored); // kept until changed
        dialog->hide(false);
    }
    // Starts from Full colour, so that one press of the plus arrow reaches Outline and makes the
    // swatch appear.
    e->properties->colourEffect = 0;
    e->properties->setTextColour(0x112233);
    open(e);
    press(dialog->effectList()->plusArrow());
    EXPECT_EQ(dialog->clone()->colourEffect, 1);
    ASSERT_TRUE(dialog->swatch().visible());
    press(dialog->swatch());
    auto picker = topDialog<SelectColour>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->replyID(), PropertiesDialog::MSG_PROPERTIES_COLOUR_SELECTED);
    // The picker opens on the clone's present colour and not on an empty field.
    EXPECT_EQ(picker->hexField().text(), "112233");
    loop.advance(600);
    // Swatches are stored column by column, so column 2, row 3 is at 2 * rowCount + 3, which is 23
    // with ten rows.
    press(*picker->swatches()[size_t(2 * picker->rowCount() + 3)]);
    // Checked without advancing the clock: the colour arrives with the press, not when the picker
    // has finished closing.
    EXPECT_EQ(dialog->clone()->textColour(), 0xC61A28);
    EXPECT_EQ(dialog->swatch().value(), 0xC61A28u);
    EXPECT_TRUE(dialog->refreshPending());
    // Gives the picker time to leave the stage before the tick of the dialog beneath it is
    // pressed.
    loop.advance(1000);
    press(*button(IconTick));
    ASSERT_EQ(told, std::vector<std::string>{PropertiesDialog::MSG_REPLACE_PROPERTIES});
    EXPECT_EQ(toldRecord->textColour(), 0xC61A28);
    EXPECT_EQ(toldRecord->colourEffect, 1);
}

// The hand button has two targets. Without a custom hand it opens the hand picker; with one it
// lights up and opens the dialog for the current hand.
TEST_F(PropertiesDialogTest, HandButtonAndBothHandMessages) {
    auto* e = addDrawing();
    // With the move-in style the picker must be called with its moveIn flag set, which the
    // recorder turns into the ending " movein".
    e->properties->drawStyle = ElementProperties::DRAW_STYLE_MOVEIN;
    open(e);
    ASSERT_TRUE(dialog->handButton());
    EXPECT_EQ(dialog->handButton()->hintMessageID(), "buttonhint_properties_hands");
    EXPECT_FALSE(dialog->handButton()->highlight());
    press(*dialog->handButton());
    EXPECT_EQ(opened, std::vector<std::string>{"hands msg_got_new_hand_for_element movein"});

    auto hand = appData->hands.at(1);
    VantrelBus::tell(PropertiesDialog::MSG_GOT_NEW_HAND_FOR_ELEMENT, hand);
    EXPECT_EQ(dialog->clone()->customHandMD5, hand->getMD5());
    EXPECT_TRUE(dialog->handButton()->highlight());
    // The hand is not part of the preview, so choosing one asks for no refresh.
    EXPECT_FALSE(dialog->refreshPending());
    press(*dialog->handButton());
    EXPECT_EQ(opened.back(), "current " + hand->getMD5());

    // Carries no payload. It leads to the hand picker even though a custom hand is set, where a
    // press of the button would open the current-hand dialog.
    VantrelBus::tell(PropertiesDialog::MSG_PICK_NEW_CUSTOM_HAND);
    EXPECT_EQ(opened.back(), "hands msg_got_new_hand_for_element movein");
    // The remove button of the current-hand dialog: back to the project hand.
    VantrelBus::tell(PropertiesDialog::MSG_GOT_NEW_HAND_FOR_ELEMENT, std::shared_ptr<CustomHand>());
    // A null hand is stored as an empty MD5, which is also what puts the button's highlight out.
    EXPECT_EQ(dialog->clone()->customHandMD5, "");
    EXPECT_FALSE(dialog->handButton()->highlight());

    // A hand that is not installed: the current-hand dialog gets the first installed one.
    dialog->clone()->customHandMD5 = "not-installed";
    press(*dialog->styleControl().styleSwitch().switches()[0]);
    press(*dialog->handButton());
    EXPECT_EQ(opened.back(), "current " + appData->hands.front()->getMD5());
}

// The text picker works directly on the clone, not on a copy, and MSG_TEXT_UPDATED then brings the
// swatch and the preview into line with it.
TEST_F(PropertiesDialogTest, ReplacingATextGoesThroughTheTextDialogOnTheClone) {
    auto* e = add(textRecord());
    open(e);
    press(dialog->replaceButton());
    ASSERT_EQ(opened, std::vector<std::string>{"text"});
    // Compares pointers: the picker must receive the very record that the tick will send.
    EXPECT_EQ(editedText, dialog->clone());
    editedText->setDrawingText("Changed");
    editedText->setTextColour(0x00FF00);
    VantrelBus::tell(PropertiesDialog::MSG_TEXT_UPDATED, editedText);
    EXPECT_EQ(dialog->swatch().value(), 0x00FF00u);
    EXPECT_TRUE(dialog->refreshPending());
    press(*button(IconTick));
    ASSERT_TRUE(toldRecord);
    EXPECT_EQ(toldRecord->drawingText(), "Changed");
    // The element keeps its old text, since the dialog only tells the new record and a listener
    // has to apply it.
    EXPECT_EQ(e->properties->drawingText(), "Hello");
}

// A new picture of the same kind replaces the document alone; draw time, rotation and type stay.
TEST_F(PropertiesDialogTest, ReplacingAPictureKeepsEveryOtherField) {
    addDrawing();
    auto* e = addDrawing(4000);
    e->properties->rotation = 30;
    open(e);
    press(dialog->replaceButton());
    ASSERT_EQ(opened, std::vector<std::string>{"images"});
    // The first child is a circle, while the fixture's own picture starts with a rect, so the name
    // check below tells the new document from the old.
    const std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\"><circle r=\"20\" fill=\"red\"/></svg>";
    VantrelBus::tell(PropertiesDialog::MSG_IMAGE_SVG_BYTES_REPLACE, bytes(doc));
    EXPECT_STREQ(dialog->clone()->drawingXML->document_element().first_child().name(), "circle");
    EXPECT_EQ(dialog->clone()->targetTime(), 4000);
    EXPECT_EQ(dialog->clone()->rotation, 30);
    EXPECT_EQ(dialog->clone()->elementType, ElementProperties::TYPE_DRAWING);
    EXPECT_TRUE(dialog->refreshPending());
}

// A payload that cannot be read must change nothing on the clone, leave a line in the log and tell
// the user in a box.
TEST_F(PropertiesDialogTest, BytesThatAreNoDocumentLeaveTheCloneAsItWas) {
    auto* e = addDrawing();
    open(e);
    const std::string before = xmlOf(*dialog->clone());
    // Bytes that are not XML, no bytes at all, and SVG text sent under the GIF message. The last
    // shows that the message decides how the bytes are read.
    struct Case {
        const char* id;
        std::string payload;
    } cases[] = {{PropertiesDialog::MSG_IMAGE_SVG_BYTES_REPLACE, "\x89PNG not xml <<"},
                 {PropertiesDialog::MSG_IMAGE_SVG_BYTES_REPLACE, ""},
                 {PropertiesDialog::MSG_IMAGE_GIF_BYTES_REPLACE, "<svg/>"}};
    for (const auto& c : cases) {
        // Without this, the log line of an earlier case could satisfy the check below.
        SupportLog::resetRun();
        VantrelBus::tell(c.id, bytes(c.payload));
        EXPECT_EQ(xmlOf(*dialog->clone()), before) << c.payload;
        EXPECT_TRUE(logHas("replacement refused")) << c.payload;
        auto box = topDialog();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->titleLabel()->text(), GetText::message("propertiesdialog_replace_failed_title"));
        // Dismissed so that the next case has to bring up a box of its own.
        box->hide(false);
    }
    EXPECT_FALSE(dialog->refreshPending());
    // Still usable: the tick sends the unchanged clone.
    press(*button(IconTick));
    ASSERT_TRUE(toldRecord);
    EXPECT_EQ(xmlOf(*toldRecord), before);
}

// The message, not the old type, decides the new kind. The open dialog swaps its rows to match,
// and fields that belong to the old kind are reset.
TEST_F(PropertiesDialogTest, AReplacementOfTheOtherKindGivesTheElementThatKind) {
    addDrawing();
    auto* g = add(gifRecord());
    open(g);
    ASSERT_TRUE(dialog->blendList());
    const std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"9\" height=\"9\"/></svg>";
    VantrelBus::tell(PropertiesDialog::MSG_IMAGE_SVG_BYTES_REPLACE, bytes(doc));
    EXPECT_EQ(dialog->clone()->elementType, ElementProperties::TYPE_DRAWING);
    // The GIF's multiply mode does not carry over to a drawing, which has no blend list to change
    // it with.
    EXPECT_EQ(dialog->clone()->blendMode, "normal");
    EXPECT_TRUE(dialog->effectList());
    EXPECT_FALSE(dialog->blendList());
    EXPECT_FALSE(dialog->gifSummary());
    EXPECT_TRUE(dialog->styleControl().visible());
    ASSERT_TRUE(dialog->handButton());
    dialog->hide(false);

    auto* d = addDrawing(3000);
    open(d);
    VantrelBus::tell(PropertiesDialog::MSG_IMAGE_GIF_BYTES_REPLACE, gifBytes());
    EXPECT_EQ(dialog->clone()->elementType, ElementProperties::TYPE_GIF);
    EXPECT_EQ(dialog->clone()->blendMode, "multiply");
    // The drawing's time of 3000 is not kept for the GIF.
    EXPECT_EQ(dialog->clone()->targetTime(), -1);
    ASSERT_TRUE(dialog->gifSummary());
    EXPECT_NE(dialog->gifSummary()->text(), "");
    EXPECT_FALSE(dialog->styleControl().visible());
    EXPECT_FALSE(dialog->handButton());
    EXPECT_FALSE(dialog->swatch().visible());
    press(*button(IconTick));
    ASSERT_TRUE(toldRecord);
    EXPECT_EQ(toldRecord->elementType, ElementProperties::TYPE_GIF);
}

// Deleting goes through a question box, and nothing is told until its tick is pressed.
TEST_F(PropertiesDialogTest, DeleteAsksFirst) {
    auto* e = addDrawing();
    open(e);
    // An edit made beforehand shows that refusing the deletion keeps the dialog's work: one step
    // down from 1 is 0.95.
    press(dialog->opacitySpinner().minusArrow());
    press(dialog->deleteButton());
    auto box = topDialog();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->titleLabel()->text(), GetText::message("propertiesdialog_delete_element_title"));
    loop.advance(600);
    press(*button(*box, IconCross));
    EXPECT_TRUE(told.empty());
    // Also moves the clock on, so the refused box is gone before the next one is looked for.
    EXPECT_FALSE(closed());
    EXPECT_DOUBLE_EQ(dialog->clone()->opacity, 0.95);

    press(dialog->deleteButton());
    box = topDialog();
    ASSERT_TRUE(box);
    loop.advance(600);
    press(*button(*box, IconTick));
    ASSERT_EQ(told, std::vector<std::string>{PropertiesDialog::MSG_DELETE_ELEMENT_FROM_MAINCANVAS});
    // The message carries the clone, not the element's record. A receiver therefore has to find
    // the element through DIParent instead of comparing record pointers.
    EXPECT_EQ(toldRecord, dialog->clone());
    EXPECT_EQ(toldRecord->DIParent, e);
    EXPECT_TRUE(closed());
}

// A morph needs a drawing that stands before the element on the canvas. The tick checks this and,
// if it fails, shows a box and keeps the dialog open instead of sending the record.
TEST_F(PropertiesDialogTest, MorphWithoutAUsableSourceIsRefused) {
    // The order of these four matters: first is before e and later is after it, though both are
    // drawings.
    auto* first = addDrawing();
    auto* text = add(textRecord());
    auto* e = addDrawing();
    auto* later = addDrawing();
    struct Case {
        const char* name;
        uint32_t source;
        bool accepted;
    } cases[] = {{"none", 0, false},
                 {"missing", 999999, false},
                 {"a text", text->properties->elementID, false},
                 {"a later drawing", later->properties->elementID, false},
                 {"an earlier drawing", first->properties->elementID, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening a dialog does not empty the list, so an accepted case would otherwise leak into
        // the next.
        told.clear();
        e->properties->drawStyle = ElementProperties::DRAW_STYLE_MORPH;
        e->properties->morphFromID = c.source;
        open(e);
        // The MORPH style hides the play button whether or not the source is usable.
        EXPECT_FALSE(dialog->playButton().visible());
        press(*button(IconTick));
        if (c.accepted) {
            EXPECT_EQ(told, std::vector<std::string>{PropertiesDialog::MSG_REPLACE_PROPERTIES});
            EXPECT_TRUE(closed());
        } else {
            EXPECT_TRUE(told.empty());
            auto box = topDialog();
            ASSERT_TRUE(box);
            EXPECT_EQ(box->titleLabel()->text(), GetText::message("propertiesdialog_morph_from_title"));
            // The box only informs, so it has no tick that could send the record after all.
            EXPECT_EQ(button(*box, IconTick), nullptr);
            box->hide(false);
            EXPECT_FALSE(closed());
            dialog->hide(false);
        }
    }
    // Choosing a source in the grid and ticking again tells the clone.
    told.clear();
    // Zero means that no source is chosen. The style is still MORPH from the loop above.
    e->properties->morphFromID = 0;
    open(e);
    press(*button(IconTick));
    EXPECT_TRUE(told.empty());
    if (auto box = topDialog()) box->hide(false);
    dialog->styleControl().chooseSource(first->properties->elementID);
    press(*button(IconTick));
    EXPECT_EQ(told, std::vector<std::string>{PropertiesDialog::MSG_REPLACE_PROPERTIES});
}

// A dialog that has been hidden must not react any more, neither to the bus nor to its own delayed
// refresh.
TEST_F(PropertiesDialogTest, HideForgetsItsListenersAndItsPendingRefresh) {
    const char* ids[] = {PropertiesDialog::MSG_PROPERTIES_COLOUR_SELECTED, PropertiesDialog::MSG_IMAGE_SVG_BYTES_REPLACE,
                         PropertiesDialog::MSG_TEXT_UPDATED, PropertiesDialog::MSG_GOT_NEW_HAND_FOR_ELEMENT,
                         PropertiesDialog::MSG_PICK_NEW_CUSTOM_HAND, PropertiesDialog::MSG_IMAGE_GIF_BYTES_REPLACE};
    auto* e = addDrawing();
    open(e);
    // Exactly one listener for each answer; a second would apply it twice.
    for (const char* id : ids) EXPECT_EQ(VantrelBus::listenerCount(id), 1u) << id;
    press(dialog->rotationSpinner().plusArrow());
    ASSERT_TRUE(dialog->refreshPending());
    // The counts below are read before the clock moves, so listeners and refresh must be dropped
    // when hiding begins and not when it ends.
    press(*button(IconTick));
    EXPECT_FALSE(dialog->refreshPending());
    for (const char* id : ids) EXPECT_EQ(VantrelBus::listenerCount(id), 0u) << id;
    // Well past the refresh delay, so a refresh that had only been marked as cancelled but still
    // ran would be counted.
    loop.advance(1000);
    EXPECT_EQ(dialog->previewRefreshes(), 0);
    // A late answer reaches nothing.
    VantrelBus::tell(PropertiesDialog::MSG_PROPERTIES_COLOUR_SELECTED, 0xFF0000);
    EXPECT_EQ(dialog->clone()->textColour(), 0);
}

TEST_F(PropertiesDialogTest, PlayButtonOpensTheElementPlayerWithTheProjectHand) {
    auto* e = addDrawing();
    canvas->setDefaultHand(appData->hands.at(0));
    open(e);
    press(dialog->playButton());
    auto player = topDialog<PreviewPlayElementProperties>();
    ASSERT_TRUE(player);
    // Compares the ID and not the pointer, so the check does not depend on which record object the
    // player holds.
    EXPECT_EQ(player->player()->properties()->elementID, e->properties->elementID);
    player->hide(false);
    // MORPH hides the play button, DRAW shows it again.
    addDrawing();
    // Drawings stand before this one, so a morph is available to it.
    auto* third = addDrawing();
    open(third);
    // Switch 2 is MORPH and switch 0 the normal drawing style, as the drawStyle checks after each
    // press show.
    press(*dialog->styleControl().styleSwitch().switches()[2]);
    EXPECT_FALSE(dialog->playButton().visible());
    EXPECT_EQ(dialog->clone()->drawStyle, ElementProperties::DRAW_STYLE_MORPH);
    press(*dialog->styleControl().styleSwitch().switches()[0]);
    EXPECT_EQ(dialog->clone()->drawStyle, ElementProperties::DRAW_STYLE_NORMAL);
    EXPECT_TRUE(dialog->playButton().visible());
}

// A damaged record must neither stop the dialog from opening nor be passed on as it is: the tick
// sends style and times brought back into range.
TEST_F(PropertiesDialogTest, ABadRecordOpensAndItsTickSendsAUsableRecord) {
    addDrawing();
    auto r = drawingRecord();
    r->colourEffect = 7;
    r->drawStyle = "bogus";
    r->movinCompass = 12;
    r->movinArc = -1;
    r->movinFlow = 9;
    // Only the low 24 bits count as colour, so -5, which is 0xFFFFFFFB in 32 bits, shows as
    // 0xFFFFFB.
    r->setTextColour(-5);
    // A time that is not a number becomes 0, while an infinite one is held at the upper limit of
    // 300000.
    r->setTargetTime(kNaN);
    r->setPauseTime(kNaN);
    r->transitionTime = std::numeric_limits<double>::infinity();
    r->morphFromID = 4242;
    r->customHandMD5 = "no-such-hand";
    auto* e = add(r);
    open(e);
    EXPECT_EQ(dialog->effectList()->valueText()->text(), "Full colour");
    EXPECT_FALSE(dialog->swatch().visible());
    EXPECT_EQ(dialog->swatch().value(), 0xFFFFFBu);
    // The highlight goes by whether an MD5 is set, not by whether that hand is installed.
    EXPECT_TRUE(dialog->handButton()->highlight());
    press(*dialog->handButton());
    EXPECT_EQ(opened.back(), "current " + appData->hands.front()->getMD5());
    press(*button(IconTick));
    ASSERT_TRUE(toldRecord);
    EXPECT_EQ(toldRecord->drawStyle, ElementProperties::DRAW_STYLE_NORMAL);
    EXPECT_EQ(toldRecord->targetTime(), 0);
    EXPECT_EQ(toldRecord->pauseTime(), 0);
    EXPECT_EQ(toldRecord->transitionTime, 300000);
    // What the element renderer reads back from it.
    pugi::xml_document doc;
    // The node is only a handle into doc, so doc must outlive the reading below. The round trip
    // shows that a draw time of 0 survives being saved.
    auto node = toldRecord->getAsXML(doc);
    auto back = ElementProperties::createFromXML(node);
    EXPECT_EQ(back->targetTime(), 0);
    EXPECT_EQ(back->elementType, ElementProperties::TYPE_DRAWING);
}

// Checks the default picker table, which the other tests never call because the constructor
// replaces it.
TEST_F(PropertiesDialogTest, TheRealPickersOpenOverTheDialog) {
    // Takes the recorders out again for this test alone.
    PropertiesDialog::pickers() = PropertiesDialog::defaultPickers();
    auto* e = add(textRecord());
    open(e);
    press(dialog->replaceButton());
    auto text = topDialog<AddEditText>();
    ASSERT_TRUE(text);
    text->hide(false);
    press(*dialog->handButton());
    // The text record has no custom hand, so the button leads to the hand picker.
    auto hands = topDialog<SelectHandDialog>();
    ASSERT_TRUE(hands);
    EXPECT_EQ(hands->messageID, PropertiesDialog::MSG_GOT_NEW_HAND_FOR_ELEMENT);
    hands->hide(false);
    dialog->hide(false);

    auto* d = addDrawing();
    open(d);
    press(dialog->replaceButton());
    auto images = topDialog<BrowseImages>();
    ASSERT_TRUE(images);
    // The browser must be opened for replacing a picture and not for adding a new element.
    EXPECT_FALSE(images->addMode);
    images->hide(false);
    loop.advance(1000);
}
