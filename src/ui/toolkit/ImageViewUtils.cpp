/*
 * Maps state numbers and fixed names to bundle icons and puts them on image views. The setters
 * change a view that the caller already has and can be called again whenever its state changes,
 * while the factories hand back shared views, mostly through fixedIcon and iconView. Numbers
 * outside the known values are not rejected: depending on the setter they give a default icon or
 * an empty image. The accessibility identifiers are set by separate functions, so a caller that
 * changes a state has to call both. Directional icons are mirrored when they are set or made, not
 * later.
 */
#include "ui/toolkit/ImageViewUtils.h"

#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/ViewUtils.h"

namespace {

ui::Image iconNamed(const QString& name) {
    return ui::Image::imageNamed(name);
}

// Builds the names from the frame number and then the suffix, for example "loading_gif1_wh" to
// "loading_gif4_wh". The order of the vector is the numeric order, and it has four entries even if
// a picture is missing.
std::vector<ui::Image> spinnerFrames(const QString& suffix) {
    std::vector<ui::Image> frames;
    for (int i = 1; i <= 4; ++i)
        frames.push_back(iconNamed(QStringLiteral("loading_gif%1%2").arg(i).arg(suffix)));
    return frames;
}

// The names are read as Latin-1. Without a second name the view gets an empty highlighted image,
// and no lookup is made for it.
std::shared_ptr<ui::ImageView> fixedIcon(const char* name, const char* highlighted = nullptr) {
    return ImageViewUtils::iconView(iconNamed(QLatin1String(name)),
                                    highlighted ? iconNamed(QLatin1String(highlighted)) : ui::Image());
}

} // namespace

namespace ImageViewUtils {

// 2 is high and 0 is low. Any other value sets an empty image, which also removes the icon a
// reused view showed before.
void setSmallImageForMailPriority(ui::ImageView& view, unsigned priority) {
    view.setImage(priority == 2   ? iconNamed(QStringLiteral("ico_s_priority_high"))
                  : priority == 0 ? iconNamed(QStringLiteral("ico_s_priority_low"))
                                  : ui::Image());
}

void setIRMImageForReadState(ui::ImageView& view, bool read) {
    view.setImage(iconNamed(read ? QStringLiteral("ico_s_irm") : QStringLiteral("ico_s_irm_unread")));
}

// States 2 and 4 share the cancel icon, and values without a case, 0 and 1 among them, give the
// accept icon. The read flag only changes the ending, so state 3 in an unread message gives
// "ico_s_maybe_unread"; a new base name therefore needs an "_unread" picture as well.
void setMeetingImageForMeetingState(ui::ImageView& view, unsigned meetingState, bool messageRead) {
    QString name;
    switch (meetingState) {
    case 2:
    case 4:
        name = QStringLiteral("ico_s_cancel");
        break;
    case 3:
        name = QStringLiteral("ico_s_maybe");
        break;
    case 5:
        name = QStringLiteral("ico_s_calendar");
        break;
    default:
        name = QStringLiteral("ico_s_accept");
        break;
    }
    view.setImage(iconNamed(messageRead ? name : name + u"_unread"_qs));
}

// Entry 0 serves as the default for 0 and for values above 3, and the range test keeps the index
// inside the table. State 2 gives "ico_s_replyall", state 4 the combined icon.
void setReplyForwardImageForReplyState(ui::ImageView& view, unsigned replyState) {
    static const char16_t* const names[] = {u"ico_s_replyforward", u"ico_s_reply", u"ico_s_replyall",
                                            u"ico_s_forward"};
    const ui::Image image =
        iconNamed(QString::fromUtf16(replyState >= 1 && replyState <= 3 ? names[replyState] : names[0]));
    // The arrows have a direction, so they are mirrored in right-to-left layout.
    view.setImage(DeviceRTLSupport::layoutDirectionNeedRTL() ? ImageUtils::imageFlippedForRTL(image) : image);
}

void setCalendarImageWithPrivateStatus(ui::ImageView& view, bool isPrivate) {
    view.setImage(iconNamed(isPrivate ? QStringLiteral("ico_s_private") : QStringLiteral("ico_s_calendar")));
}

// Styles count from 1 and entry 0 is only a filler, so the range test must keep 0 out as well as
// values past the end. Style 7 gives "ico_folder"; 0 or 12 clears the view. The limit 11 has to
// grow with the table.
void setFolderImageForFolderStyle(ui::ImageView& view, unsigned style) {
    static const char16_t* const names[] = {nullptr,     u"ico_inbox",  u"ico_inbox_disable", u"ico_drafts",
                                            u"ico_sent", u"ico_outbox", u"ico_trash",         u"ico_folder",
                                            u"ico_flag", u"ico_unread", u"ico_attachment",    u"ico_star"};
    view.setImage(style >= 1 && style <= 11 ? iconNamed(QString::fromUtf16(names[style])) : ui::Image());
}

// 0, 5 and values above 6 all give "ico_tentative_off". The cases match those of
// setAccessibilityIdentifierForInviteeStatus and should change together with them.
void setInviteeStatusImageForState(ui::ImageView& view, unsigned status) {
    QString name;
    switch (status) {
    case 1:
        name = QStringLiteral("ico_accept_color");
        break;
    case 2:
        name = QStringLiteral("ico_tentative_color");
        break;
    case 3:
        name = QStringLiteral("ico_decline_color");
        break;
    case 4:
        name = QStringLiteral("ico_accept_off");
        break;
    case 6:
        name = QStringLiteral("ico_decline_off");
        break;
    default:
        name = QStringLiteral("ico_tentative_off");
        break;
    }
    view.setImage(iconNamed(name));
}

void setImageToCheckImage(ui::ImageView& view) {
    view.setImage(iconNamed(QStringLiteral("ico_m_check")));
}
void setImageToFolder(ui::ImageView& view) {
    view.setImage(iconNamed(QStringLiteral("ico_folder")));
}
// Loads both answers at once; afterwards the view's highlighted state switches between negative
// (normal) and positive (highlighted) without another call here.
void setImageToYESNOImage(ui::ImageView& view) {
    view.setImage(iconNamed(QStringLiteral("ico_m_neg")));
    view.setHighlightedImage(iconNamed(QStringLiteral("ico_m_pos")));
}

void setImageForFileWithExtension(ui::ImageView& view, const QString& extension) {
    view.setImage(ImageUtils::imageForFileWithExtension(extension));
}

// The extension matters only when there is no data; otherwise the picture is decoded from the data
// and no file-type icon is looked up.
void setImageForThumbnailData(ui::ImageView& view, const QByteArray& data, const QString& extension) {
    view.setImage(data.isEmpty() ? ImageUtils::imageForFileWithExtension(extension)
                                 : ui::Image::imageWithData(data));
}

// An image that already has the mode is left alone, which spares a new image and a needless set on
// the view.
void setRenderModeForImage(ui::ImageView& view, ui::ImageRenderingMode mode) {
    if (view.image().renderingMode() != mode)
        view.setImage(view.image().imageWithRenderingMode(mode));
}

// Measures the picture and not the frame, so a view enlarged by initForTouchWithImage still
// reports its icon's width. A hidden view counts as 0, so layout sums can include it without a
// test.
double visibleWidth(const ui::ImageView& view) {
    return view.isHidden() ? 0 : view.image().size().width();
}
double visibleHeight(const ui::ImageView& view) {
    return view.isHidden() ? 0 : view.image().size().height();
}

// The frame starts at the image's size and is then adjusted in place to the touch minimums, so it
// must be set after that call. This replaces any frame the view had, its position included.
void initForTouchWithImage(ui::ImageView& view, const ui::Image& image, const ui::Image& highlighted) {
    view.setImage(image);
    view.setHighlightedImage(highlighted);
    QRectF frame(QPointF(), image.size());
    UIGuidelines::adjustRectForTouchMinimums(frame);
    view.setFrame(frame);
    // Keeps the icon at its own size in the middle when the frame is larger than the picture; a
    // scaling mode would stretch it.
    view.setContentMode(ui::ContentMode::Center);
}

std::vector<ui::Image> busyLoadingAnimationImages() {
    return spinnerFrames(QString());
}
std::vector<ui::Image> busyWhiteLoadingAnimationImages() {
    return spinnerFrames(QStringLiteral("_wh"));
}
std::vector<ui::Image> busySmallLoadingAnimationImages() {
    return spinnerFrames(QStringLiteral("_s"));
}

std::shared_ptr<ui::ImageView> iconViewForFileWithExtension(const QString& extension) {
    return iconView(ImageUtils::imageForFileWithExtension(extension));
}
// The normal picture is the disabled arrow and the highlighted one the active arrow, so
// highlighting the view is what makes it look enabled. smallDownArrowImageView pairs its pictures
// the other way: active first, pressed when highlighted.
std::shared_ptr<ui::ImageView> upArrowHighlightView() {
    return fixedIcon("ico_m_arrow_up_disabled", "ico_m_arrow_up");
}
std::shared_ptr<ui::ImageView> downArrowHighlightView() {
    return fixedIcon("ico_m_arrow_down_disabled", "ico_m_arrow_down");
}
std::shared_ptr<ui::ImageView> unreadIndicator() {
    return fixedIcon("ico_s_unread");
}
std::shared_ptr<ui::ImageView> emptyFolderBox() {
    return fixedIcon("img_nomail");
}
std::shared_ptr<ui::ImageView> deleteImageView() {
    return fixedIcon("ico_delete");
}
std::shared_ptr<ui::ImageView> stopDownloadImageView() {
    return fixedIcon("ico_download_stop_alt", "ico_download_stop_press_alt");
}
std::shared_ptr<ui::ImageView> importImageView() {
    return fixedIcon("ico_import", "ico_import_press");
}
std::shared_ptr<ui::ImageView> grabTabImageView() {
    return fixedIcon("grabTab");
}
std::shared_ptr<ui::ImageView> smallDownArrowImageView() {
    return fixedIcon("ico_m_arrow_down", "ico_m_arrow_down_press");
}
std::shared_ptr<ui::ImageView> smallUpArrowImageView() {
    return fixedIcon("ico_m_arrow_up");
}
std::shared_ptr<ui::ImageView> attachmentDownloadedImageView() {
    return fixedIcon("ico_m_check_disabled");
}
// Goes through touchIconView, as radioSelectorImageView does, where the other factories use
// iconView.
std::shared_ptr<ui::ImageView> messagingImageView() {
    return touchIconView(iconNamed(QStringLiteral("ico_message")),
                         iconNamed(QStringLiteral("ico_message_press")));
}
std::shared_ptr<ui::ImageView> tekuMailLogoImageView() {
    return fixedIcon("img_logo_tekumail");
}
std::shared_ptr<ui::ImageView> sliderImageView() {
    return fixedIcon("img_slider");
}
// The flag is mirrored once, when the view is made; a view kept across a change of layout
// direction keeps its old form.
std::shared_ptr<ui::ImageView> flaggedIndicatorImageView() {
    return iconView(ImageUtils::imageFlippedForRTL(iconNamed(QStringLiteral("img_flag"))));
}
std::shared_ptr<ui::ImageView> attachmentImageView() {
    return fixedIcon("ico_s_attachment");
}
// Starts with the combined icon, the same one setReplyForwardImageForReplyState uses as its
// default.
std::shared_ptr<ui::ImageView> replyForwardImageView() {
    return fixedIcon("ico_s_replyforward");
}
std::shared_ptr<ui::ImageView> calendarImageView() {
    return fixedIcon("ico_s_calendar");
}
std::shared_ptr<ui::ImageView> irmImageView() {
    return fixedIcon("ico_s_irm");
}
// Starts with the low-priority icon, so a view for a message of another priority needs
// setSmallImageForMailPriority before it is shown.
std::shared_ptr<ui::ImageView> mailSmallPriorityImageView() {
    return fixedIcon("ico_s_priority_low");
}
std::shared_ptr<ui::ImageView> privateImageView() {
    return fixedIcon("ico_s_private");
}
std::shared_ptr<ui::ImageView> dottedLineContactImageView() {
    return fixedIcon("img_dotted_line_contact");
}
std::shared_ptr<ui::ImageView> successImageView() {
    return fixedIcon("ico_success");
}
// The highlighted state shows the filled check, so selecting means highlighting the view.
std::shared_ptr<ui::ImageView> radioSelectorImageView() {
    return touchIconView(iconNamed(QStringLiteral("ico_select")),
                         iconNamed(QStringLiteral("ico_select_check_fill")));
}
std::shared_ptr<ui::ImageView> switchBackgroundImageView() {
    return fixedIcon("img_switch_on_bg");
}
// Off is the normal picture and on the highlighted one; the background comes from
// switchBackgroundImageView as a view of its own.
std::shared_ptr<ui::ImageView> switchKnobImageView() {
    return fixedIcon("img_switch_off", "img_switch_on");
}
std::shared_ptr<ui::ImageView> unsupportedFileTypeImageView() {
    return fixedIcon("unsuportedformat");
}
std::shared_ptr<ui::ImageView> noFileSelectedImageView() {
    return fixedIcon("nofile");
}
std::shared_ptr<ui::ImageView> noMessageSelectedImageView() {
    return fixedIcon("img_mail_empty_state");
}
std::shared_ptr<ui::ImageView> vipStarDisabledImageView() {
    // As a template the picture gives only its shape and the tint gives the colour; in its
    // original rendering mode the tint set below would not show.
    auto view = iconView(iconNamed(QStringLiteral("ico_star_fill_disabled"))
                             .imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate));
    view->setTintColor(ColorUtils::AppDisabledActionColor());
    return view;
}
std::shared_ptr<ui::ImageView> vipImageView() {
    return fixedIcon("ico_arrow_down");
}
std::shared_ptr<ui::ImageView> detailDisclosureImage() {
    return fixedIcon("ico_info");
}
std::shared_ptr<ui::ImageView> privateIconImageView() {
    return fixedIcon("ico_s_private");
}
// Mirrored for right-to-left layout at creation, like the flag.
std::shared_ptr<ui::ImageView> outOfOfficeMessageIndicatorImageView() {
    return iconView(ImageUtils::imageFlippedForRTL(iconNamed(QStringLiteral("ico_m_outofoffice"))));
}

// The static text trait has the label read as plain text, not as a control or a picture.
void makeAccessibleWithAccessibilityLabel(ui::ImageView& view, const QString& label) {
    AccessibilityUtils::makeAccessibleWithAccessibilityLabelAndTraitsMask(view, label,
                                                                          AccessibilityTraitStaticText);
}

// Unlike the icon setter, state 4 has its own entry here, while 0 and values above 4 clear the
// identifier, so a reused view does not keep an old one. Entry 0 is a filler that the range test
// never lets through.
void setAccessibilityIdentifierForReplyState(ui::ImageView& view, unsigned replyState) {
    static const char16_t* const names[] = {
        nullptr, u"MessageCellReplyForwardIndicatorReply", u"MessageCellReplyForwardIndicatorReplyAll",
        u"MessageCellReplyForwardIndicatorForward", u"MessageCellReplyForwardIndicatorReplyForward"};
    view.setAccessibilityIdentifier(replyState >= 1 && replyState <= 4 ? QString::fromUtf16(names[replyState])
                                                                       : QString());
}

// Uses the same status numbers as setInviteeStatusImageForState: 4 is available and 6 unavailable,
// and 0, 5 or anything higher is reported as unknown instead of being cleared.
void setAccessibilityIdentifierForInviteeStatus(ui::ImageView& view, unsigned status) {
    QString name;
    switch (status) {
    case 1:
        name = QStringLiteral("FreeBusyInviteeCellStatusAccepted");
        break;
    case 2:
        name = QStringLiteral("FreeBusyInviteeCellStatusTentativelyAccepted");
        break;
    case 3:
        name = QStringLiteral("FreeBusyInviteeCellStatusDeclined");
        break;
    case 4:
        name = QStringLiteral("FreeBusyInviteeCellStatusAvailable");
        break;
    case 6:
        name = QStringLiteral("FreeBusyInviteeCellStatusUnavailable");
        break;
    default:
        name = QStringLiteral("FreeBusyInviteeCellStatusUnknown");
        break;
    }
    view.setAccessibilityIdentifier(name);
}

// Follows setSmallImageForMailPriority: 2 is high, 0 is low, and other values clear the identifier
// just as the icon is cleared there.
void setAccessibilityIdentifierForMailPriority(ui::ImageView& view, unsigned priority) {
    view.setAccessibilityIdentifier(priority == 2   ? QStringLiteral("kHighPriorityIdentifier")
                                    : priority == 0 ? QStringLiteral("kLowPriorityIdentifier")
                                                    : QString());
}

} // namespace ImageViewUtils
