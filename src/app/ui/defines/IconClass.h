#pragma once
#include <memory>
#include <string>

class BookClip;

// The class of a drawn clip of the artwork (icons, backdrops, the circle
// button face, the loading book): a named factory. Buttons and dialogs are
// given the class and make their own instances; classes compare by name.
class IconClass {
public:
    IconClass() = default; // none
    explicit IconClass(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    bool empty() const { return name_.empty(); }
    explicit operator bool() const { return !name_.empty(); }
    bool operator==(const IconClass& o) const { return name_ == o.name_; }

    // A new instance; an unknown name gives an empty clip and a log line.
    std::shared_ptr<BookClip> create() const;

private:
    std::string name_;
};

inline const IconClass IconTick{"IconTick"};
inline const IconClass IconCross{"IconCross"};
inline const IconClass IconExclaim{"IconExclaim"};
inline const IconClass IconSearch{"IconSearch"};
inline const IconClass IconAdd{"IconAdd"};
inline const IconClass IconJustLogo{"IconJustLogo"};
inline const IconClass IconAccountLock{"IconAccountLock"};
inline const IconClass IconEmail{"IconEmail"};
inline const IconClass IconFeedback{"IconFeedback"};
inline const IconClass IconMoveDown{"IconMoveDown"};
inline const IconClass IconMoveUp{"IconMoveUp"};
inline const IconClass IconPicture{"IconPicture"};
// The bitmap import's instant-photo frame; content area (40, 40), 760 x 760.
inline const IconClass AssetPolaroid{"AssetPolaroid"};
inline const IconClass AssetCircleButton{"AssetCircleButton"};
inline const IconClass AssetBackingBackgroundSky{"AssetBackingBackgroundSky"};
inline const IconClass AssetBackingArtBottomLeft{"AssetBackingArtBottomLeft"};
inline const IconClass AssetBackingArtFloatTopRight{"AssetBackingArtFloatTopRight"};
// Holds the inner clip "book": frames 1..100 show it filled 0..100 %.
inline const IconClass AssetBookLoadingProgress{"AssetBookLoadingProgress"};
inline const IconClass IconBack{"IconBack"};
inline const IconClass AssetScrollPageCircle{"AssetScrollPageCircle"};
inline const IconClass AssetScrollPageCircleSelected{"AssetScrollPageCircleSelected"};
inline const IconClass AssetScrollPageFirst{"AssetScrollPageFirst"};
inline const IconClass AssetScrollPagePrev{"AssetScrollPagePrev"};
inline const IconClass AssetScrollPageNext{"AssetScrollPageNext"};
inline const IconClass AssetScrollPageLast{"AssetScrollPageLast"};
// Value controls and the zoom bar.
inline const IconClass AssetComboMinus{"AssetComboMinus"};
inline const IconClass AssetComboPlus{"AssetComboPlus"};
inline const IconClass AssetComboMinusLight{"AssetComboMinusLight"};
inline const IconClass AssetComboPlusLight{"AssetComboPlusLight"};
// Frame 1 unticked, frame 2 ticked.
inline const IconClass AssetTickBoxControl{"AssetTickBoxControl"};
inline const IconClass AssetSliderStart{"AssetSliderStart"};
inline const IconClass AssetSliderLine{"AssetSliderLine"};
// Drawn leftwards from its origin, so that it ends where it is placed.
inline const IconClass AssetSliderEnd{"AssetSliderEnd"};
inline const IconClass AssetSliderNob{"AssetSliderNob"};
inline const IconClass IconMoveLeft{"IconMoveLeft"};
inline const IconClass IconMoveRight{"IconMoveRight"};
inline const IconClass IconWarning{"IconWarning"};
inline const IconClass IconMinus{"IconMinus"};
inline const IconClass IconZoomToFit{"IconZoomToFit"};
// Sound dialogs.
inline const IconClass IconPlayNormal{"IconPlayNormal"};
inline const IconClass IconStopSound{"IconStopSound"};
inline const IconClass IconWeb{"IconWeb"};
inline const IconClass IconRender{"IconRender"};
inline const IconClass IconSendDropBox{"IconSendDropBox"};
inline const IconClass IconSendVideoSite{"IconSendVideoSite"};
inline const IconClass IconSendSocial{"IconSendSocial"};
inline const IconClass IconBin{"IconBin"};
inline const IconClass AssetSpeakerSmall{"AssetSpeakerSmall"};
// Element properties, colour and paper dialogs.
inline const IconClass IconColour{"IconColour"};
inline const IconClass IconPaper{"IconPaper"};
inline const IconClass AssetPreviewPlay{"AssetPreviewPlay"};
inline const IconClass AssetMoveInCompass{"AssetMoveInCompass"};
inline const IconClass AssetMoveInHighlight{"AssetMoveInHighlight"};
inline const IconClass AssetArcDown{"AssetArcDown"};
inline const IconClass AssetArcStraight{"AssetArcStraight"};
inline const IconClass AssetArcUp{"AssetArcUp"};
inline const IconClass AssetTimeline{"AssetTimeline"};
inline const IconClass IconHandPick{"IconHandPick"};
inline const IconClass IconTextEdit{"IconTextEdit"};
inline const IconClass IconFlip{"IconFlip"};
inline const IconClass IconAlign{"IconAlign"};
// Projects screen and project dialogs.
inline const IconClass IconHelp{"IconHelp"};
inline const IconClass IconSettings{"IconSettings"};
inline const IconClass IconFilter{"IconFilter"};
inline const IconClass IconCloud{"IconCloud"};
inline const IconClass IconProject{"IconProject"};
inline const IconClass IconFolderAdd{"IconFolderAdd"};
inline const IconClass AssetLogo{"AssetLogo"};
inline const IconClass AssetPlotletCardAddNew{"AssetPlotletCardAddNew"};
// The element strip: its tile (inner clips "highlight", hidden, and
// "content", centred on the card), end arrows and the popup's icons.
inline const IconClass AssetCreateItem{"AssetCreateItem"};
inline const IconClass AssetGotoStartOfTimeline{"AssetGotoStartOfTimeline"};
inline const IconClass AssetGotoEndOfTimeline{"AssetGotoEndOfTimeline"};
inline const IconClass IconQuickHide{"IconQuickHide"};
inline const IconClass IconQuickShow{"IconQuickShow"};
inline const IconClass IconProperties{"IconProperties"};
inline const IconClass IconPlaySmaller{"IconPlaySmaller"};
// Pickers.
inline const IconClass IconRecent{"IconRecent"};
inline const IconClass IconLibrary{"IconLibrary"};
inline const IconClass IconCamera{"IconCamera"};
inline const IconClass IconCloudBox{"IconCloudBox"};
inline const IconClass IconHand{"IconHand"};
inline const IconClass IconText{"IconText"};
