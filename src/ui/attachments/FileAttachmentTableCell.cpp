/*
 * Draws one attachment row from five labels that are made once in the constructor, filled on each
 * configuration and placed by hand in the layout pass. Configuration goes through the base class
 * first, which also keeps the attachment that the layout and the download states read back later.
 * The file icon and the error button's images are chosen apart from the texts, when the download
 * state moves or the base asks for an image. Text fonts, row height and vertical gaps are stated
 * in separate methods and have to be changed together.
 */
#include "ui/attachments/FileAttachmentTableCell.h"

#include "calendar/CalendarUtils.h"
#include "mail/FileAttachment.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/OutsideText.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SharedDateFormatter.h"
#include "util/StringUtilsPrivate.h"

#include <QtCore/QHash>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// In seconds, 1,296,000. The comparison below is strict, so a file with exactly fifteen days left
// keeps the ordinary colour.
constexpr double kFifteenDays = 15 * 24 * 3600.0;

// Weak handles: the strong references are the cells' own timeFormatter_ and dateFormatter_, so
// these two do not keep a formatter alive by themselves.
std::weak_ptr<fnd::DateFormatter> g_timeFormatter;
std::weak_ptr<fnd::DateFormatter> g_dateFormatter;

// The offline-badged file-type icons by extension, kept for the life of the process.
QHash<QString, ui::Image>& offlineIconCache() {
    static QHash<QString, ui::Image> cache;
    return cache;
}

double lineHeight(const ui::Font& font) {
    // The sample has a capital and a descender, so the height covers both extremes of a line.
    // Rounding up turns 19.2 into 20, which keeps the row from ending a fraction too short.
    return std::ceil(ui::TextRendering::boundingSize(u"Ag"_s, ui::TextStyle{font}, QSizeF()).height());
}

QRectF integral(const QRectF& rect) {
    return QRectF(std::floor(rect.x()), std::floor(rect.y()), std::ceil(rect.width()),
                  std::ceil(rect.height()));
}

} // namespace

FileAttachmentTableCell::FileAttachmentTableCell(std::shared_ptr<AttachmentDownloads> downloads,
                                                 std::shared_ptr<AttachmentChanges> changes,
                                                 const QString& reuseIdentifier)
    : FileAttachmentDownloadCell(std::move(downloads), std::move(changes), reuseIdentifier) {
    setSeparatorInset({0, 16, 0, 0});
    contentView()->setBackgroundColor(Qt::white);
    // Cutting in the middle leaves both the start of a long name and its extension readable.
    fileName_ = makeLabel(ui::LineBreakMode::TruncateMiddle, ColorUtils::attachmentViewFileNameLabelColor());
    sender_ = makeLabel(ui::LineBreakMode::TruncateTail, ColorUtils::attachmentViewSenderLabelColor());
    subject_ = makeLabel(ui::LineBreakMode::TruncateTail, ColorUtils::attachmentViewSubjectLabelColor());
    time_ = makeLabel(ui::LineBreakMode::TruncateTail, ColorUtils::attachmentViewTimeLabelColor());
    size_ = makeLabel(ui::LineBreakMode::CharWrap, ColorUtils::attachmentViewFileSizeLabelColor());
    fileName_->setAccessibilityIdentifier(u"attachmentFileName"_s);
    sender_->setAccessibilityIdentifier(u"attachmentSender"_s);
    subject_->setAccessibilityIdentifier(u"attachmentSubject"_s);
    time_->setAccessibilityIdentifier(u"attachmentTime"_s);
    size_->setAccessibilityIdentifier(u"attachmentSize"_s);
    // Must come after the five labels are made, since it dereferences each of them.
    applyFonts();
}

// Adds the label to the content view as well as returning it, so a second call for the same role
// would leave two labels in the row.
std::shared_ptr<ui::Label> FileAttachmentTableCell::makeLabel(ui::LineBreakMode mode, const QColor& color) {
    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(Qt::transparent);
    label->setTextColor(color);
    label->setLineBreakMode(mode);
    label->setTextAlignment(ui::TextAlignment::Natural);
    contentView()->addSubview(label);
    return label;
}

// Run again on each configuration, so a reused row picks up fonts for the present text size.
// attachmentCellHeight measures the same fonts without a cell; a font changed here has to change
// there too.
void FileAttachmentTableCell::applyFonts() {
    fileName_->setFont(FontUtils::helveticaNeueLightHeadline2());
    sender_->setFont(FontUtils::helveticaNeueBody());
    subject_->setFont(FontUtils::helveticaNeueCaption1());
    time_->setFont(FontUtils::helveticaNeueCaption3());
    size_->setFont(FontUtils::helveticaNeueCaption1());
}

// The 48 points are the 14 above the name, the gaps of 8, 6 and 6 from layoutSubviews, and 14 left
// at the bottom. With line heights of 22, 20, 15 and 15 the row is 72 + 48 = 120. The time is not
// counted, as it sits beside the other lines.
double FileAttachmentTableCell::attachmentCellHeight() {
    return lineHeight(FontUtils::helveticaNeueLightHeadline2()) + lineHeight(FontUtils::helveticaNeueBody()) +
           2 * lineHeight(FontUtils::helveticaNeueCaption1()) + 48;
}

void FileAttachmentTableCell::onLocaleOrSignificantTimeChanged() {
    g_timeFormatter.reset();
    g_dateFormatter.reset();
}

QString FileAttachmentTableCell::attachmentReceivedStringFromDate(std::optional<fnd::Date> date) {
    if (!date)
        return u" "_s;
    const fnd::Calendar calendar;
    const fnd::Date today = calendar.startOfDay(fnd::Date::now());
    // Starts of days are compared, not elapsed hours: at 00:10 a mail received at 23:50 is already
    // "Yesterday", though only twenty minutes old.
    const fnd::Date day = calendar.startOfDay(*date);
    if (day == today) {
        if (!timeFormatter_)
            timeFormatter_ = ui::sharedDateFormatter(g_timeFormatter, fnd::DateFormatter::Style::None,
                                                     fnd::DateFormatter::Style::Short);
        return timeFormatter_->stringFromDate(*date);
    }
    // The calendar steps back one day because a day with a clock change lasts 23 or 25 hours, and
    // subtracting 24 hours from midnight would then miss yesterday's start. Without a result the
    // short date is used.
    if (const auto yesterday = calendar.dateByAddingUnit(fnd::CalendarUnit::Day, -1, today);
        yesterday && day == *yesterday)
        return fnd::localized(u"Yesterday"_s);
    if (!dateFormatter_)
        dateFormatter_ = ui::sharedDateFormatter(g_dateFormatter, fnd::DateFormatter::Style::Short,
                                                 fnd::DateFormatter::Style::None);
    return dateFormatter_->stringFromDate(*date);
}

std::optional<ui::AttributedString>
FileAttachmentTableCell::attachmentExpirationDateAttributedStringFromDateReceived(
    std::optional<fnd::Date> received, fnd::Date cutOff, bool timeBound) {
    if (!timeBound)
        return std::nullopt;
    // The time left is how far the received date lies after the cut-off: received on 11 March with
    // a cut-off of 1 March leaves ten days, shown in red. A missing date or one before the cut-off
    // counts as zero.
    const double left = received ? std::max(0.0, received->timeIntervalSinceDate(cutOff)) : 0.0;
    ui::TextAttributes attributes;
    attributes.font = FontUtils::helveticaNeueCaption1();
    attributes.foregroundColor =
        left < kFifteenDays ? QColor(Qt::red) : ColorUtils::attachmentViewFileSizeLabelColor();
    return ui::AttributedString(
        fnd::localized(u"%@ left"_s)
            .replace(u"%@"_s, CalendarStrings::timeIntervalToStringWithInterval(left)),
        attributes);
}

void FileAttachmentTableCell::configureCellWithFileAttachment(
    const std::shared_ptr<FileAttachment>& attachment, std::weak_ptr<AttachmentDeleteDelegate> deleteDelegate,
    CompletionBlock downloadCompletionBlock, ui::TableViewCellSelectionStyle selectionStyle) {
    // The base goes first, so that what follows has the last word on the stock labels and the
    // fonts.
    FileAttachmentDownloadCell::configureCellWithFileAttachment(
        attachment, std::move(deleteDelegate), std::move(downloadCompletionBlock), selectionStyle);
    textLabel()->setHidden(true);
    detailTextLabel()->setHidden(true);
    applyFonts();
    if (!attachment)
        return;
    fileName_->setText(fnd::isolatedOutsideText(attachment->displayName()));
    // Emptiness is tested on the raw text, before it is wrapped by isolatedOutsideText; the
    // localized fallbacks are shown without wrapping.
    const QString sender = attachment->senderDisplayName();
    sender_->setText(sender.isEmpty() ? fnd::localized(u"(No recipient)"_s)
                                      : fnd::isolatedOutsideText(sender));
    const QString subject = attachment->subject();
    subject_->setText(subject.isEmpty() ? fnd::localized(u"(No subject)"_s)
                                        : fnd::isolatedOutsideText(subject));
    ui::TextAttributes sizeAttributes;
    sizeAttributes.font = FontUtils::helveticaNeueCaption1();
    sizeAttributes.foregroundColor = ColorUtils::attachmentViewFileSizeLabelColor();
    const QString sizeText =
        fnd::ByteCountFormatter::stringFromByteCount(attachment->estimatedDataSizeValue());
    ui::AttributedString line;
    if (attachment->isMarkedForOfflineValue())
        if (const auto expiry = attachmentExpirationDateAttributedStringFromDateReceived(
                attachment->dateTimeReceived(),
                FileAttachmentStateManager::attachmentExpirationDateFromOfflineDocumentPolicy(),
                FileAttachmentStateManager::isOfflineDocumentTimeBound());
            expiry && !expiry->string().isEmpty()) {
            // The expiry part keeps its own colour, while the comma and the size use
            // sizeAttributes, so in a line such as "12 days left, 2 MB" just the first part turns
            // red.
            line = *expiry;
            line.append(u", "_s, sizeAttributes);
        }
    line.append(sizeText, sizeAttributes);
    size_->setAttributedText(line);
    time_->setText(attachmentReceivedStringFromDate(attachment->dateTimeReceived()));
    // New texts change the width of the time label, which sets the width of the others, and the
    // offline flag changes the icon's side.
    setNeedsLayout();
}

void FileAttachmentTableCell::moveToUiDownloadState(UiDownloadState state) {
    FileAttachmentDownloadCell::moveToUiDownloadState(state);
    const auto& attachment = fileAttachment();
    if (state == UiDownloadStateFailed) {
        const bool offline = attachment && attachment->isMarkedForOfflineValue();
        ui::Image normal = ui::Image::imageNamed(u"ico_error"_s);
        ui::Image pressed = ui::Image::imageNamed(u"ico_error_press"_s);
        // Both images get the badge, otherwise it would vanish while the button is pressed.
        if (offline) {
            normal = ImageUtils::offlineFileImage(normal);
            pressed = ImageUtils::offlineFileImage(pressed);
        }
        errorButton()->setImage(normal, ui::ControlStateNormal);
        errorButton()->setImage(pressed, ui::ControlStateHighlighted);
    } else if (state == UiDownloadStateDownloaded && attachment) {
        setImageForAttachment(*attachment);
    }
}

void FileAttachmentTableCell::setImageForAttachment(const FileAttachment& attachment) {
    const bool offline = attachment.isMarkedForOfflineValue();
    const QString extension = StringUtils::detail::pathExtension(attachment.displayName());
    // The cache is keyed by extension alone, so it holds just the badged type icons. Thumbnails
    // are not put in, as they belong to a single file, and contact cards bypass it both here and
    // at the insert below.
    if (offline && !attachment.isContactVCardFile())
        if (const auto cached = offlineIconCache().constFind(extension);
            cached != offlineIconCache().constEnd()) {
            imageView()->setImage(*cached);
            return;
        }
    ui::Image image;
    if (const QImage thumbnail = attachment.scaledThumbnailImage(); !thumbnail.isNull()) {
        // Resized before the badge is added, so the badge itself is not scaled.
        image = ImageUtils::imageByResizingToSize(ui::Image(thumbnail), QSizeF(28, 28));
        if (offline)
            image = ImageUtils::offlineFileImage(image);
    } else {
        image = ImageUtils::attachmentRepositoryImageForFileWithExtension(extension);
        // The row's small file-type icon where the bundle has no larger one.
        if (image.isNull())
            image = ImageUtils::imageForFileWithExtension(extension);
        if (offline) {
            image = ImageUtils::offlineFileImage(image);
            if (!attachment.isContactVCardFile())
                offlineIconCache().insert(extension, image);
        }
    }
    imageView()->setImage(image);
}

void FileAttachmentTableCell::layoutSubviews() {
    FileAttachmentDownloadCell::layoutSubviews();
    const bool rtl = DeviceRTLSupport::layoutDirectionNeedRTL();
    ui::View* content = contentView();
    const double width = content->bounds().width();
    const double height = bounds().height();
    const bool offline = fileAttachment() && fileAttachment()->isMarkedForOfflineValue();
    ui::View* icon = imageView();
    const std::shared_ptr<ui::View> accessory = accessoryView();
    std::vector<ui::View*> placed = {icon,          time_.get(),    fileName_.get(),
                                     sender_.get(), subject_.get(), size_.get()};
    if (accessory)
        placed.push_back(accessory.get());
    // The arithmetic below is in left-to-right coordinates. The views are turned back first,
    // because an earlier pass may have mirrored them, and the same list is mirrored at the end.
    if (rtl)
        for (ui::View* view : placed)
            ViewRTLSupport::makeLTR(*view);

    // In a row 120 high the plain icon starts at y 46 and the offline one at 41. Even at 38 wide
    // it ends at 54, short of the text column at 60.
    const double side = offline ? 38 : 28;
    icon->setFrame(integral(QRectF(16, (height - side) / 2, side, side)));
    const QPointF centre = icon->frame().center();
    for (ui::View* view : std::initializer_list<ui::View*>{errorButton(), downloadingView(), cancelButton(),
                                                           activityIndicatorView()}) {
        // A view that reports no size of its own keeps the size of its present frame and is just
        // centred on the icon.
        QRectF frame(QPointF(), view->sizeThatFits(QSizeF()));
        if (frame.isEmpty())
            frame = view->frame();
        frame.moveCenter(centre);
        view->setFrame(integral(frame));
    }
    // The time is placed first because its left edge limits the other labels: in a width of 320 a
    // time 50 wide starts at 254, leaving 254 - 60 - 8 = 186 for text.
    const QSizeF timeSize = time_->sizeThatFits(QSizeF());
    time_->setFrame(integral(QRectF(width - 16 - timeSize.width(), 20, timeSize.width(), timeSize.height())));
    const double textWidth = std::max(0.0, time_->frame().left() - 60 - 8);
    // With line heights of 22, 20, 15 and 15 the labels start at 14, 44, 70 and 91 and end at 106.
    double y = 14;
    for (const auto& [label, gap] : {std::pair{fileName_.get(), 0.0}, std::pair{sender_.get(), 8.0},
                                     std::pair{subject_.get(), 6.0}, std::pair{size_.get(), 6.0}}) {
        y += gap;
        const double lineHeightNow = std::ceil(label->sizeThatFits(QSizeF(textWidth, 0)).height());
        label->setFrame(integral(QRectF(60, y, textWidth, lineHeightNow)));
        y += lineHeightNow;
    }
    if (accessory) {
        QRectF frame = accessory->frame();
        // Measured from the cell's own bounds, as the content view's width can differ from them.
        frame.moveRight(bounds().width() - 16);
        frame.moveTop(time_->frame().bottom() + 15);
        accessory->setFrame(integral(frame));
    }
    if (rtl)
        for (ui::View* view : placed)
            ViewRTLSupport::makeRTL(*view);
}
