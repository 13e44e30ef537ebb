/*
 * Maps each named role in the interface to a colour or a tiled brush, built anew on each call.
 * Most roles pass a 0xRRGGBB literal to UIColorFromRGB(); others forward to a base role such as
 * AppPrimaryActionColor(), so they follow when that base changes. Roles that merely repeat a
 * literal do not follow each other. Pattern roles go through patternBrush() and return a QBrush.
 * At the end, artworkTint() looks up a few of these functions by name and is registered with the
 * image layer during static initialisation.
 */
#include "ui/toolkit/ColorUtils.h"

#include "platform/ui/Artwork.h"
#include "platform/ui/Image.h"

namespace ColorUtils {

namespace {
// The tile at its size in points (its pixels at the image's scale).
QBrush patternBrush(const QString& imageName) {
    const ui::Image image = ui::Image::imageNamed(imageName);
    // Without the image the brush is fully transparent, so the area painted with it shows what
    // lies behind.
    if (image.isNull())
        return QBrush(Qt::transparent);
    QImage tile = image.qimage();
    // The ratio is set on a local QImage, which detaches from the shared pixels on this write, so
    // the source image keeps its own. A tile 40 pixels wide at scale 2 repeats every 20 points;
    // without the ratio it would repeat every 40.
    tile.setDevicePixelRatio(image.scale());
    return QBrush(tile);
}
} // namespace

// Gives an opaque colour: 0x333333 has 0x33 = 51 in each channel, and 51 / 255 is 0.2.
QColor UIColorFromRGB(quint64 value) {
    return UIColorFromRGBAlphaValue(value, 1.0);
}

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0x9D53DC gives 157, 83
// and 220. Higher bits are masked off, so an alpha byte inside value has no effect; opacity comes
// from alpha alone, which must lie in 0 to 1, or Qt returns an invalid colour.
QColor UIColorFromRGBAlphaValue(quint64 value, double alpha) {
    return QColor::fromRgbF(float(((value >> 16) & 0xFF) / 255.0), float(((value >> 8) & 0xFF) / 255.0),
                            float((value & 0xFF) / 255.0), float(alpha));
}

// Base of the roles further down that forward here, from AppFontColor() to
// groupBarHeadingTextColor(). The roles directly below repeat the literal instead, so a change
// here does not reach them.
QColor appPrimaryBlackColor() {
    return UIColorFromRGB(0x333333);
}

QColor textLabelColor() {
    return UIColorFromRGB(0x333333);
}

QColor messageDisplayNameColor() {
    return UIColorFromRGB(0x333333);
}

QColor inviteCellTextColor() {
    return UIColorFromRGB(0x333333);
}

QColor eventSubjectTextGrayColorMonthTile() {
    return UIColorFromRGB(0x333333);
}

QColor modifyEventTextFieldColor() {
    return UIColorFromRGB(0x333333);
}

QColor contactListViewPrimaryTitleColor() {
    return UIColorFromRGB(0x333333);
}

QColor messageViewSubjectColor() {
    return UIColorFromRGB(0x333333);
}

QColor listTextH1Color() {
    return UIColorFromRGB(0x333333);
}

QColor navigationItemTitleColor() {
    return UIColorFromRGB(0x333333);
}

QColor eventDetailsViewHeaderCellSubjectColor() {
    return UIColorFromRGB(0x333333);
}

QColor folderSelectorHeaderLabelTextColor() {
    return UIColorFromRGB(0x333333);
}

QColor settingsSectionHeaderLabelTextColor() {
    return UIColorFromRGB(0x333333);
}

QColor galSearchTextLabelTextColor() {
    return UIColorFromRGB(0x333333);
}

QColor attachmentViewFileNameLabelColor() {
    return UIColorFromRGB(0x333333);
}

QColor attachmentViewSenderLabelColor() {
    return UIColorFromRGB(0x333333);
}

// The explicit alpha of 1.0 makes this equal to UIColorFromRGB(0x333333).
QColor sectionHeaderTileColorForContactsUITable() {
    return UIColorFromRGBAlphaValue(0x333333, 1.0);
}

// A step darker than the primary black: 38 per channel against 51. messageDateColor() repeats the
// same value.
QColor messageSubjectColor() {
    return UIColorFromRGB(0x262626);
}

QColor messageDateColor() {
    return UIColorFromRGB(0x262626);
}

// 102 per channel, or 40 percent grey. The following roles repeat the literal and do not call this
// function, so each has to be changed on its own.
QColor appSecondaryTextColor() {
    return UIColorFromRGB(0x666666);
}

QColor appListHeadline2Color() {
    return UIColorFromRGB(0x666666);
}

QColor dateTextLabelColor() {
    return UIColorFromRGB(0x666666);
}

QColor attachmentCellFilenameColorNotDownloaded() {
    return UIColorFromRGB(0x666666);
}

QColor monthTileMoreEventsIndicatorLabelColor() {
    return UIColorFromRGB(0x666666);
}

// Days of the shown month are darker (102) than those of adjacentMonthDatesColor() (204), which is
// what sets the two apart in the grid.
QColor currentMonthDatesColor() {
    return UIColorFromRGB(0x666666);
}

QColor listTextH2Color() {
    return UIColorFromRGB(0x666666);
}

QColor eventDetailsViewHeaderCellLocationColor() {
    return UIColorFromRGB(0x666666);
}

QColor statusBarLabelColor() {
    return UIColorFromRGB(0x666666);
}

QColor homeMenuRowTextColor() {
    return UIColorFromRGB(0x666666);
}

QColor openInTextLabelTextColor() {
    return UIColorFromRGB(0x666666);
}

QColor navBarTextNormalStateColor() {
    return UIColorFromRGB(0x666666);
}

QColor superTitleFontColor() {
    return UIColorFromRGB(0x666666);
}

QColor dayTileLocationColor() {
    return UIColorFromRGB(0x666666);
}

QColor irmIndicatorViewMessageTextColor() {
    return UIColorFromRGB(0x666666);
}

QColor contactExportSectionFooterTextColor() {
    return UIColorFromRGB(0x666666);
}

// Given in decimal channels: 106 is 0x6A, slightly lighter than the 0x66 used by the roles above.
QColor textFieldPreviewColor() {
    return QColor::fromRgbF(106 / 255.0, 106 / 255.0, 106 / 255.0, 1.0);
}

// 153 per channel, or 60 percent grey. The action sheet also uses this role for its title text.
QColor AppTitleColor() {
    return UIColorFromRGB(0x999999);
}

QColor messagePreviewColor() {
    return UIColorFromRGB(0x999999);
}

QColor showAttachmentButtonColor() {
    return UIColorFromRGB(0x999999);
}

QColor clientSideAttachmentLabelColor() {
    return UIColorFromRGB(0x999999);
}

// Also listed in artworkTint(), so a new value here recolours the icons drawn with this tint name.
QColor attachmentDeleteButtonTintColor() {
    return UIColorFromRGB(0x999999);
}

// Serves as an artwork tint as well, so icons change together with it.
QColor messageCellReadStateColor() {
    return UIColorFromRGB(0x999999);
}

QColor modifyEventTextLabelColor() {
    return UIColorFromRGB(0x999999);
}

QColor unreadCountColor() {
    return UIColorFromRGB(0x999999);
}

QColor eventDetailsPrimaryTextColor() {
    return UIColorFromRGB(0x999999);
}

QColor contactListViewSubtitleColor() {
    return UIColorFromRGB(0x999999);
}

// In the event list, tentative and unanswered events share this grey for date, subject and
// location. Accepted ones use the primary black and cancelled ones the lighter 0xCCCCCC, so the
// three steps have to stay distinguishable.
QColor eventListStartDateColorTentative() {
    return UIColorFromRGB(0x999999);
}

QColor eventListStartDateColorNotResponded() {
    return UIColorFromRGB(0x999999);
}

QColor eventListSubjectColorTentative() {
    return UIColorFromRGB(0x999999);
}

QColor eventListSubjectColorNotResponded() {
    return UIColorFromRGB(0x999999);
}

QColor eventListLocationColorTentative() {
    return UIColorFromRGB(0x999999);
}

QColor eventListLocationColorNotResponded() {
    return UIColorFromRGB(0x999999);
}

QColor eventEntrySubjectTextColorTentative() {
    return UIColorFromRGB(0x999999);
}

QColor eventEntrySubjectTextColorNotResponded() {
    return UIColorFromRGB(0x999999);
}

// The time text of an accepted entry has the same grey as a tentative one; only its subject text
// is darker, through eventEntrySubjectTextColorAccepted().
QColor eventEntryTimeTextColorAccepted() {
    return UIColorFromRGB(0x999999);
}

QColor eventEntryTimeTextColorTentative() {
    return UIColorFromRGB(0x999999);
}

QColor eventEntryTimeTextColorNotResponded() {
    return UIColorFromRGB(0x999999);
}

QColor messageViewPreviewTitleColor() {
    return UIColorFromRGB(0x999999);
}

QColor messageViewRecipientTitleColor() {
    return UIColorFromRGB(0x999999);
}

QColor messageViewTimeStampColor() {
    return UIColorFromRGB(0x999999);
}

QColor messageViewPartiallyDownloadedTextColor() {
    return UIColorFromRGB(0x999999);
}

QColor listTextH3Color() {
    return UIColorFromRGB(0x999999);
}

QColor eventDetailsViewHeaderCellEventStartDateColor() {
    return UIColorFromRGB(0x999999);
}

QColor eventDetailsViewHeaderCellEventTimeColor() {
    return UIColorFromRGB(0x999999);
}

// This role doubles as an artwork tint under its own name, so it is not limited to text.
QColor homeMenuSettingsTextColor() {
    return UIColorFromRGB(0x999999);
}

QColor noContactsLabelColor() {
    return UIColorFromRGB(0x999999);
}

QColor tapPlusLabelColor() {
    return UIColorFromRGB(0x999999);
}

QColor settingsCellTextLabelTextColor() {
    return UIColorFromRGB(0x999999);
}

QColor overlayNavigationCellSecondaryTextColor() {
    return UIColorFromRGB(0x999999);
}

QColor galSearchDetailsTextLabelTextColor() {
    return UIColorFromRGB(0x999999);
}

QColor calendarItemCellDurationColor() {
    return UIColorFromRGB(0x999999);
}

QColor inboxFolderTextLabelColorForAutoRefresh() {
    return UIColorFromRGB(0x999999);
}

QColor weekNumberTextColor() {
    return UIColorFromRGB(0x999999);
}

QColor attachmentViewTimeLabelColor() {
    return UIColorFromRGB(0x999999);
}

QColor attachmentViewSubjectLabelColor() {
    return UIColorFromRGB(0x999999);
}

QColor attachmentViewFileSizeLabelColor() {
    return UIColorFromRGB(0x999999);
}

// 187 per channel, between the 153 of the roles above and the 204 of those below.
QColor threadMessageCountBackgroundColor() {
    return UIColorFromRGB(0xBBBBBB);
}

QColor attachmentCellDownloadingEllipsisColor() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor attachmentCellFileSizeLabelColor() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor borderColorForMonthTileiPad() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor textColorEmptyTableViewCell() {
    return UIColorFromRGB(0xCCCCCC);
}

// Used beyond its plain role: the action sheet takes it for disabled rows and for the line above
// its cancel button, and artworkTint() offers it for icons.
QColor AppDisabledActionColor() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor dayViewHourlyTimeLineColor() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor eventDetailsFastJoinButtonTextColorDisabled() {
    return UIColorFromRGB(0xCCCCCC);
}

// Counterpart of currentMonthDatesColor(); it has to stay lighter than that one for the shown
// month to stand out.
QColor adjacentMonthDatesColor() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor stickyHeaderBorderColor() {
    return UIColorFromRGB(0xCCCCCC);
}

// Cancelled events take the lightest of the event list's text greys, 204 per channel, for date,
// subject and location alike.
QColor eventListStartDateColorCancelled() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor eventListSubjectColorCancelled() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor eventListLocationColorCancelled() {
    return UIColorFromRGB(0xCCCCCC);
}

// Tentative, unanswered and cancelled entries get the same grey bar; the plain
// eventEntrySideBarBackgroundColor() is purple.
QColor eventEntrySideBarBackgroundColorTentative() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor eventEntrySideBarBackgroundColorNotResponded() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor eventEntrySideBarBackgroundColorCancelled() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor eventEntrySubjectTextColorCancellled() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor eventEntryTimeTextColorCancellled() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor thumbNailImageViewBackgroundColor() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor embossedLineColor() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor folderSelectorHeaderViewBorderColor() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor contactHairLineBottomBackgroundColor() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor navBarSeparatorColor() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor separatorLineColor() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor splitViewDividerLineColor() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor dayTileLocationEventCancelledColor() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor nonInteractiveRecipientPreviewTextColor() {
    return UIColorFromRGB(0xCCCCCC);
}

QColor galSearchShadowColor() {
    return UIColorFromRGB(0xD6D6D6);
}

QColor accountSettingsTextFieldPlaceHolderTextColor() {
    return UIColorFromRGB(0xDDDDDD);
}

// 238 per channel, a light grey repeated by the backgrounds that follow. Surfaces meant to blend
// into one another, such as a table and its section background, need the same edit in each
// function.
QColor actionButtonBackground() {
    return UIColorFromRGB(0xEEEEEE);
}

QColor messagePreviewBackground() {
    return UIColorFromRGB(0xEEEEEE);
}

QColor tableViewBackgroundColor() {
    return UIColorFromRGB(0xEEEEEE);
}

QColor folderSelectorTableViewBackgroundColor() {
    return UIColorFromRGB(0xEEEEEE);
}

QColor modifyEventDetailsTableViewBackgroundColor() {
    return UIColorFromRGB(0xEEEEEE);
}

QColor conferenceMeetingsTableViewBackgroundColor() {
    return UIColorFromRGB(0xEEEEEE);
}

QColor contactViewTableViewBackgroundColor() {
    return UIColorFromRGB(0xEEEEEE);
}

QColor homeMenuSettingsBackgroundColor() {
    return UIColorFromRGB(0xEEEEEE);
}

QColor contactViewHeaderBackgroundColor() {
    return UIColorFromRGB(0xEEEEEE);
}

QColor searchBarTintColor() {
    return UIColorFromRGB(0xEEEEEE);
}

QColor settingsViewControllerBackgroundColor() {
    return UIColorFromRGB(0xEEEEEE);
}

QColor irmIndicatorViewBackgroundColor() {
    return UIColorFromRGB(0xEEEEEE);
}

QColor sMimeEncryptionIndicatorViewColor() {
    return UIColorFromRGB(0xEEEEEE);
}

QColor sectionBackgroundColor() {
    return UIColorFromRGB(0xEEEEEE);
}

// 245 per channel: darker than a white cell by only 10 steps, yet lighter than the 238 of
// tableViewBackgroundColor().
QColor AppSelectedTableCellBackground() {
    return UIColorFromRGB(0xF5F5F5);
}

QColor selectedListViewCellColor() {
    return UIColorFromRGB(0xF5F5F5);
}

QColor messageViewShowPicturesButtonBackgroundColor() {
    return UIColorFromRGB(0xF5F5F5);
}

QColor galSearchSelectedTableCellColor() {
    return UIColorFromRGB(0xF5F5F5);
}

QColor activityIndicatorBackgroundColor() {
    return UIColorFromRGB(0xF5F5F5);
}

// The unselected state of a contact tile; backGroundColorContactTileSelected() supplies the blue
// for the selected one.
QColor backGroundColorContactTileNormal() {
    return UIColorFromRGB(0xF7F7F7);
}

QColor navBarCountSelectedStateColor() {
    return UIColorFromRGB(0xFFFFFF);
}

QColor activityIndicatorLabelTextColor() {
    return UIColorFromRGB(0xFFFFFF);
}

QColor searchBarBackgroundColor() {
    return UIColorFromRGB(0xFFFFFF);
}

// Channels 233, 229 and 236: green is lowest, which gives the grey a faint purple cast.
// iPadAppBackgroundColor() repeats the value.
QColor navBarNormalStateBackgroundColor() {
    return UIColorFromRGB(0xE9E5EC);
}

QColor iPadAppBackgroundColor() {
    return UIColorFromRGB(0xE9E5EC);
}

// The purple behind AppPrimaryActionColor(), and so behind the roles that forward to it.
// functionColor() and eventEntrySideBarBackgroundColor() hold their own copies of the literal and
// need a separate edit.
QColor AppPrimaryActionPurpleColor() {
    return UIColorFromRGB(0x9D53DC);
}

QColor functionColor() {
    return UIColorFromRGB(0x9D53DC);
}

QColor eventEntrySideBarBackgroundColor() {
    return UIColorFromRGB(0x9D53DC);
}

// A paler purple (204, 172, 238) than the primary action colour (157, 83, 220); artworkTint()
// exposes it for icons too.
QColor AppPrimaryActionHighlightColor() {
    return UIColorFromRGB(0xCCACEE);
}

// An orange red (236, 80, 38) repeated by the four roles that follow; it differs from both
// destructiveFunctionColor() and AppDestructiveColor().
QColor freeBusyInviteeConflictColor() {
    return UIColorFromRGB(0xEC5026);
}

QColor irmDetailsViewRemoveRestrictionsTextColor() {
    return UIColorFromRGB(0xEC5026);
}

QColor sMimeNotEncryptedTextColor() {
    return UIColorFromRGB(0xEC5026);
}

QColor meetingConflictTextColor() {
    return UIColorFromRGB(0xEC5026);
}

QColor migrationToAppStoreGuideActiveTimeLeftColor() {
    return UIColorFromRGB(0xEC5026);
}

// A softer red than AppDestructiveColor(), which is pure Qt::red. The two are independent, so
// changing one leaves the other.
QColor destructiveFunctionColor() {
    return UIColorFromRGB(0xFF4238);
}

QColor unreadIndicatorBarColor() {
    return UIColorFromRGB(0x0A7FFF);
}

QColor Ios7DefaultBlueColor() {
    return UIColorFromRGB(0x157EFB);
}

QColor attachmentLabelColor() {
    return UIColorFromRGB(0x2470D8);
}

// Equals 0x2C85DE, written as decimal channels.
QColor backGroundColorContactTileSelected() {
    return QColor::fromRgbF(44 / 255.0, 133 / 255.0, 222 / 255.0, 1.0);
}

QColor detailedTextColorEventDetailsViewCell() {
    return UIColorFromRGB(0x314D85);
}

QColor attachmentIconOverlayBackgroundColor() {
    return UIColorFromRGB(0xDAECF2);
}

// Half-transparent black. CustomActionSheet uses it as its own background, so it dims the host
// view while leaving it visible.
QColor transparentBlack() {
    return UIColorFromRGBAlphaValue(0x000000, 0.5);
}

// At alpha 0.6 the result depends on what lies beneath. Over white, red becomes 0.6 * 225 + 0.4 *
// 255 = 237, and the whole colour about (237, 224, 248).
QColor dayEventEntryBackgroundColorAccepted() {
    return UIColorFromRGBAlphaValue(0xE1CBF4, 0.6);
}

// Tentative and cancelled day entries share this fill, so the background alone does not tell them
// apart. The unanswered state is a tiled QBrush further down and cannot be handled as a QColor.
QColor dayEventEntryBackgroundColorTentative() {
    return UIColorFromRGBAlphaValue(0xF5EDFB, 0.6);
}

QColor dayEventEntryBackgroundColorCancellled() {
    return UIColorFromRGBAlphaValue(0xF5EDFB, 0.6);
}

// The primary purple at alpha 0.6, which over white comes out near (196, 152, 234), clearly
// stronger than the accepted fill.
QColor dayEventEntryBackgroundColorMessageMeetingEvent() {
    return UIColorFromRGBAlphaValue(0x9D53DC, 0.6);
}

QColor AppBackgroundColor() {
    return QColor(Qt::white);
}

QColor MasterNavBarBackgroundColor() {
    return QColor(Qt::white);
}

QColor popupTextColor() {
    return QColor(Qt::white);
}

// Registered as an artwork tint too, for icons that are drawn in white.
QColor AppPrimaryContrastActionColor() {
    return QColor(Qt::white);
}

QColor folderSelectorHeaderViewBackgroundColor() {
    return QColor(Qt::white);
}

QColor galSearchHeaderSectionAndTableBackgroundColor() {
    return QColor(Qt::white);
}

QColor allDayEventViewBackgroundColor() {
    return QColor(Qt::white);
}

// Pure red, also available as an artwork tint; icons using that name change along with it.
QColor AppDestructiveColor() {
    return QColor(Qt::red);
}

// The four month states return alpha 0, so a caller can fill the background for every state and
// still see what is behind it.
QColor monthEventEntryBackgroundColorAccepted() {
    return QColor(Qt::transparent);
}

QColor monthEventEntryBackgroundColorTentative() {
    return QColor(Qt::transparent);
}

QColor monthEventEntryBackgroundColorCancellled() {
    return QColor(Qt::transparent);
}

QColor monthEventEntryBackgroundColorNotResponded() {
    return QColor(Qt::transparent);
}

QColor subtitleFontColor() {
    return QColor(Qt::black);
}

// Black at 70 percent opacity, denser than the 50 percent of transparentBlack(). popupTextColor()
// is white and needs a dark fill like this to be readable.
QColor popupBackgroundColor() {
    return QColor::fromRgbF(0, 0, 0, 0.7);
}

// The central switch for the accent colour: roles that forward here change with it, as do icons
// tinted under this name. messageViewFromColor() and messageViewRecipientTextColor() call the
// purple function directly and would stay purple.
QColor AppPrimaryActionColor() {
    return AppPrimaryActionPurpleColor();
}

// Derived from the accent, so it follows a change there. Only the alpha of the local copy is
// lowered: over white, 0.14 turns (157, 83, 220) into roughly (241, 231, 250).
QColor recipientTokenBubbleColor() {
    QColor tint = AppPrimaryActionColor();
    tint.setAlphaF(0.14);
    return tint;
}

QColor messageViewFromColor() {
    return AppPrimaryActionPurpleColor();
}

QColor messageViewRecipientTextColor() {
    return AppPrimaryActionPurpleColor();
}

QColor attachmentCellButtonColor() {
    return AppPrimaryActionColor();
}

QColor attachmentCellFilenameColorDownloaded() {
    return AppPrimaryActionColor();
}

QColor attachmentCellDownloadingStrokeColor() {
    return AppPrimaryActionColor();
}

QColor weekHeaderPresentedDayLabelColorSelected() {
    return AppPrimaryActionColor();
}

QColor eventDetailsDetailedTextColor() {
    return AppPrimaryActionColor();
}

QColor eventDetailsFastJoinButtonTextColorNormal() {
    return AppPrimaryActionColor();
}

QColor markedDatesColor() {
    return AppPrimaryActionColor();
}

QColor messageViewPreviewButtonColor() {
    return AppPrimaryActionColor();
}

QColor messageViewHideButonColor() {
    return AppPrimaryActionColor();
}

QColor messageViewShowPicturesButtonTextColor() {
    return AppPrimaryActionColor();
}

QColor overlayNavigationCellPrimaryTextColor() {
    return AppPrimaryActionColor();
}

QColor irmIndicatorViewDetailsButtonTextColor() {
    return AppPrimaryActionColor();
}

// This and the following roles forward to the primary black, so one edit there changes them
// together.
QColor AppFontColor() {
    return appPrimaryBlackColor();
}

QColor weekHeaderPresentedDayLabelColorNormal() {
    return appPrimaryBlackColor();
}

QColor eventDetailsSubjectColor() {
    return appPrimaryBlackColor();
}

QColor monthGridWeekDayLabelColor() {
    return appPrimaryBlackColor();
}

QColor monthEventsListHeaderTextColor() {
    return appPrimaryBlackColor();
}

// The accepted state is the darkest of the event list's text colours; its other states use
// literals of their own.
QColor eventListStartDateColorAccepted() {
    return appPrimaryBlackColor();
}

QColor eventListSubjectColorAccepted() {
    return appPrimaryBlackColor();
}

QColor eventListLocationColorAccepted() {
    return appPrimaryBlackColor();
}

QColor eventEntrySubjectTextColorAccepted() {
    return appPrimaryBlackColor();
}

QColor groupBarHeadingTextColor() {
    return appPrimaryBlackColor();
}

// Returns a brush because a tiled image cannot be held in a QColor. Callers must paint with the
// brush itself: taking its color() would lose the pattern.
QBrush dayEventEntryBackgroundColorNotResponded() {
    return patternBrush(QStringLiteral("img_pattern_purple"));
}

// The navigation bar and the toolbar use the same tile, so replacing that image changes both; the
// popover variant below has its own.
QBrush navigationBarAppGradientColor() {
    return patternBrush(QStringLiteral("img_header_bg"));
}

QBrush toolBarAppGradientColor() {
    return patternBrush(QStringLiteral("img_header_bg"));
}

QBrush navigationBarAppGradientColorInPopover() {
    return patternBrush(QStringLiteral("img_header_bg-iOS6"));
}

QBrush dashedLinePrimaryActionColor() {
    return patternBrush(QStringLiteral("img_dotted_pur"));
}

QBrush eventResponsePendingPatternColor() {
    return patternBrush(QStringLiteral("img_pattern_grey"));
}
} // namespace ColorUtils

namespace {

// The palette colours that the artwork table (resources/images/artwork.tsv) draws its one-colour icons
// in, by the names of their functions; given to the image layer when this library loads.
QColor artworkTint(const QString& name) {
    using namespace ColorUtils;
    // Holds function pointers rather than colours, so a colour is computed at lookup time. The
    // pointer type admits functions that return QColor, which leaves the QBrush patterns out. Each
    // string has to match the name used in the artwork table exactly, including case, so renaming
    // a function alone does not rename the tint.
    static const std::pair<const char16_t*, QColor (*)()> kTints[] = {
        {u"AppPrimaryActionColor", AppPrimaryActionColor},
        {u"AppPrimaryActionHighlightColor", AppPrimaryActionHighlightColor},
        {u"AppDisabledActionColor", AppDisabledActionColor},
        {u"AppPrimaryContrastActionColor", AppPrimaryContrastActionColor},
        {u"AppDestructiveColor", AppDestructiveColor},
        {u"attachmentDeleteButtonTintColor", attachmentDeleteButtonTintColor},
        {u"homeMenuSettingsTextColor", homeMenuSettingsTextColor},
        {u"messageCellReadStateColor", messageCellReadStateColor},
    };
    for (const auto& [tint, color] : kTints)
        if (name == QStringView(tint))
            return color();
    // An unknown name yields an invalid QColor, which a caller can detect with isValid().
    return {};
}

// The comma expression makes the call and then yields true, giving the static initialiser a value
// to store. The constant exists only for this side effect; removing it would leave the tint
// function unregistered.
[[maybe_unused]] const bool kArtworkTintsGiven = (ui::setArtworkTintColors(&artworkTint), true);

} // namespace
