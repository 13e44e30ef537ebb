/*
 * Fills and lays out one row of the mail list: three lines of text, a column of state icons at the
 * leading edge, and the date, count badge and priority at the trailing one. Binding a message
 * stores its state, then sets fonts, visibility and appearance in that order and asks for a
 * layout. The layout reads which views are hidden to decide how much room each line gets. Subviews
 * are made by their getters on first use and kept while the cell is reused. Positions are worked
 * out from left to right and mirrored at the end.
 */
#include "ui/maillist/MessageCell.h"

#include "activesync/services/SendMailService.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/OutsideText.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Text.h"
#include "platform/ui/WeakAction.h"
#include "ui/maillist/MailListRules.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SharedDateFormatter.h"
#include "ui/toolkit/TableUtils.h"

#include <QtCore/QHash>

using namespace Qt::StringLiterals;

namespace {

// The leading column and the trailing items keep this far from what is beside them.
constexpr double kColumnPadding = 16;
// The gap at the trailing edge: for the date, the badge and the priority icon, and for a text line
// with nothing beside it.
constexpr double kEdgeMargin = 8;
// The radio circle's margin in select mode.
constexpr double kSelectorPadding = 12;

// One formatter of each kind for every row on screen: the rows hold them, the class only looks.
std::weak_ptr<fnd::DateFormatter> g_timeFormatter;
std::weak_ptr<fnd::DateFormatter> g_dateFormatter;

// The height a single line of the font takes, measured once per font: the three text lines of a row
// take it whatever their text (the row's height is fixed by the fonts), so their long texts are
// not laid out once more only to be measured.
double oneLineHeight(const ui::Font& font) {
    // The cache is never cleared: another text size gives another font key and so a new entry. It
    // has no lock, so it must be used on one thread only.
    static QHash<QString, double> heights;
    const QString key = font.qfont().key();
    if (const auto found = heights.constFind(key); found != heights.constEnd())
        return *found;
    // The sample has a capital and a descender, so the height covers the full reach of a line.
    const double height = ui::TextRendering::boundingSize(u"Ag"_s, ui::TextStyle{font}, QSizeF()).height();
    heights.insert(key, height);
    return height;
}

double centreY(const ui::View& line) {
    return line.frame().center().y();
}

// Moves the view without resizing it, so it must have its size already. A 10 by 10 view centred at
// (13, 20) gets its origin at (8, 15).
void centreAt(ui::View& view, double x, double y) {
    const QSizeF size = view.frame().size();
    view.setFrame(QRectF(x - size.width() / 2, y - size.height() / 2, size.width(), size.height()));
}

} // namespace

// The selection circle starts hidden, which is also how layoutSelectorAndContent knows that the
// cell is not in select mode.
MessageCell::MessageCell(const QString& reuseIdentifier)
    : SelectableTableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSelectedBackgroundView(TableViewCellUtils::selectedCellBackgroundView());
    contentView()->setBackgroundColor(Qt::white);
    if (ui::ImageView* selector = selectorView())
        selector->setHidden(true);
}

// ---- Class operations

double MessageCell::heightForCell() {
    // Depends on the fonts alone, so every row has the same height whatever its message. With a
    // margin of 10 and line heights of 20, 19 and 14 it is 2 * 10 + 53 = 73. The small gaps that
    // layoutSubviews puts between the lines are not in the sum; they come out of the space at the
    // bottom.
    return 2 * FontDynamicType::pointSizeForTypeCategory(QString::fromUtf16(DynamicTypeMargin1)) +
           displayNameFont().lineHeight() + subjectFont().lineHeight() + previewFont().lineHeight();
}

// The row height and applyFonts both take the three line fonts from these functions, so a font
// changed here changes in both.
ui::Font MessageCell::displayNameFont() {
    return FontUtils::helveticaNeueLightHeadline();
}
ui::Font MessageCell::subjectFont() {
    return FontUtils::helveticaNeueBody();
}
ui::Font MessageCell::previewFont() {
    return FontUtils::helveticaNeueCaption1();
}

void MessageCell::onLocaleOrSignificantTimeChanged() {
    // Only the shared references are dropped, so the next lookup finds none to share and a
    // formatter is made for the new settings.
    g_timeFormatter.reset();
    g_dateFormatter.reset();
}

fnd::DateFormatter& MessageCell::timeFormatter() {
    // The cell keeps its own strong reference, which keeps the shared formatter alive and makes
    // the lookup a one-time step for each cell. No date style and a short time style give the time
    // alone.
    if (!timeFormatter_)
        timeFormatter_ = ui::sharedDateFormatter(g_timeFormatter, fnd::DateFormatter::Style::None,
                                                 fnd::DateFormatter::Style::Short);
    return *timeFormatter_;
}

fnd::DateFormatter& MessageCell::dateFormatter() {
    if (!dateFormatter_)
        dateFormatter_ = ui::sharedDateFormatter(g_dateFormatter, fnd::DateFormatter::Style::Short,
                                                 fnd::DateFormatter::Style::None);
    return *dateFormatter_;
}

QString MessageCell::messageCellStringForDate(std::optional<fnd::Date> date) {
    if (!date)
        return u""_s;
    // Whole days are compared, not elapsed hours: at 00:10 a message sent at 23:50 is from
    // yesterday although only 20 minutes old. Dates before yesterday, and dates after today, get
    // the short date.
    const fnd::Calendar calendar;
    const fnd::Date today = calendar.startOfDay(fnd::Date::now());
    const fnd::Date day = calendar.startOfDay(*date);
    if (day == today)
        return timeFormatter().stringFromDate(*date);
    // The calendar steps back one day, because a day on which the clocks change lasts 23 or 25
    // hours and subtracting 24 could miss its midnight.
    if (const auto yesterday = calendar.dateByAddingUnit(fnd::CalendarUnit::Day, -1, today);
        yesterday && day == *yesterday)
        return fnd::localized(u"Yesterday"_s);
    return dateFormatter().stringFromDate(*date);
}

// ---- Binding

void MessageCell::setMessageCellData(const MessageOrConversationData& data, std::function<void()> callback) {
    // Cells are reused, so a binding writes the state afresh instead of comparing it with the
    // previous message. With the feature off the message counts as an ordinary one, and its
    // attachment icon can show again.
    isOutOfOfficeMessage_ =
        FeatureManager::dqp3063_outOfOfficeIconMessageIcon() && data.isOutOfOfficeMessage();
    setSubject(data.subject());
    setPreview(data.preview());
    isRead_ = !data.unread();
    isFlagged_ = data.flagged();
    setConversationMessageCount(data.messageCount());
    setDate(data.sentDate());
    hasAttachments_ = data.hasAttachment();
    setDisplayName(data.displayName());
    replyState_ = data.replyState();
    meetingState_ = data.meetingState();
    isIRMProtected_ = data.isIRMProtected();
    mailPriority_ = data.mailPriority();
    outboxMessageState_ = data.outboxState();
    // Replaces the callback of the message shown before, so a tap on the error button concerns the
    // row as it is now. It may be empty.
    sendFailedButtonTapCallback_ = std::move(callback);
    // Fonts are set at every binding, so a cell that is reused after a text size change picks up
    // the new size.
    applyFonts();
    updateViewVisibility();
    updateViewAppearance();
    // Hidden icons and new text change the room for each line, so the frames have to be worked out
    // again even if the cell's size stays the same.
    setNeedsLayout();
}

void MessageCell::applyFonts() {
    displayNameLabel()->setFont(displayNameFont());
    subjectLabel()->setFont(subjectFont());
    previewLabel()->setFont(previewFont());
    dateSentLabel()->setFont(FontUtils::helveticaNeueCaption3());
    messageCount()->setFont(FontUtils::helveticaNeueBoldCaption3());
}

void MessageCell::setDisplayName(const QString& name) {
    // The field keeps the name as it came; only the label gets the placeholder or the isolated
    // form. The subject and the preview are handled the same way.
    displayName_ = name;
    displayNameLabel()->setText(name.isEmpty() ? fnd::localized(u"(No recipient)"_s)
                                               : fnd::isolatedOutsideText(name));
}

void MessageCell::setSubject(const QString& subject) {
    subject_ = subject;
    subjectLabel()->setText(subject.isEmpty() ? fnd::localized(u"(No subject)"_s)
                                              : fnd::isolatedOutsideText(subject));
}

void MessageCell::setPreview(const QString& preview) {
    preview_ = preview;
    // A blank keeps the third line's height.
    previewLabel()->setText(preview.isEmpty() ? u" "_s : fnd::isolatedOutsideText(preview));
}

void MessageCell::setDate(std::optional<fnd::Date> date) {
    date_ = date;
    // The same digits as the counts beside it.
    dateSentLabel()->setText(MailListRules::localeDigits(messageCellStringForDate(date)));
}

void MessageCell::setConversationMessageCount(qint64 count) {
    conversationMessageCount_ = count;
    // 99 is shown as it is and 100 becomes "99+". The field keeps the real count, which decides
    // whether the badge shows at all.
    const QString text = count > 99 ? fnd::localized(u"99+"_s) : QString::number(count);
    LabelUtils::roundOutLabelWithText(*messageCount(), MailListRules::localeDigits(text));
}

// ---- Views

std::shared_ptr<ui::Label> MessageCell::allocUILabel() {
    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(Qt::white);
    label->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    label->setTextColor(ColorUtils::dateTextLabelColor());
    label->setAdjustsFontSizeToFitWidth(false);
    return label;
}

void MessageCell::add(const std::shared_ptr<ui::View>& view) {
    contentView()->addSubview(view);
}

ui::Label* MessageCell::displayNameLabel() {
    // The cell owns the view and the caller gets a plain pointer, which must not outlive the cell.
    // A view joins the content view at its first request, so the order of first requests is also
    // the drawing order. The other getters work the same way.
    if (!displayNameLabel_) {
        displayNameLabel_ = allocUILabel();
        displayNameLabel_->setTextColor(ColorUtils::messageDisplayNameColor());
        displayNameLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
        add(displayNameLabel_);
    }
    return displayNameLabel_.get();
}

ui::Label* MessageCell::subjectLabel() {
    if (!subjectLabel_) {
        subjectLabel_ = allocUILabel();
        subjectLabel_->setTextColor(ColorUtils::messageSubjectColor());
        subjectLabel_->setBackgroundColor(Qt::transparent);
        add(subjectLabel_);
    }
    return subjectLabel_.get();
}

ui::Label* MessageCell::previewLabel() {
    if (!previewLabel_) {
        previewLabel_ = allocUILabel();
        previewLabel_->setTextColor(ColorUtils::messagePreviewColor());
        add(previewLabel_);
    }
    return previewLabel_.get();
}

ui::Label* MessageCell::dateSentLabel() {
    if (!dateSentLabel_) {
        dateSentLabel_ = allocUILabel();
        dateSentLabel_->setTextColor(ColorUtils::AppPrimaryActionColor());
        dateSentLabel_->setTextAlignment(ui::TextAlignment::Right);
        add(dateSentLabel_);
    }
    return dateSentLabel_.get();
}

HighlightedLabel* MessageCell::messageCount() {
    if (!messageCount_) {
        const QColor background = ColorUtils::threadMessageCountBackgroundColor();
        // The two background colours are the same and the text is white in both states, so the
        // badge does not change when the row is highlighted.
        messageCount_ = std::make_shared<HighlightedLabel>(background, background);
        messageCount_->setTextColor(Qt::white);
        messageCount_->setHighlightedTextColor(Qt::white);
        messageCount_->setTextAlignment(ui::TextAlignment::Center);
        messageCount_->setAccessibilityIdentifier(u"kMessageCountIndicatorLabel"_s);
        add(messageCount_);
    }
    return messageCount_.get();
}

// Writes one getter for an icon that needs no setup beyond its factory. For example,
// irmIndicator() fills irmIndicator_ from ImageViewUtils::irmImageView() on first use and adds it
// to the content view. These icons are not hidden here; updateViewVisibility decides that.
#define MESSAGE_CELL_ICON(getter, member, factory)                                                           \
    ui::ImageView* MessageCell::getter() {                                                                   \
        if (!member) {                                                                                       \
            member = ImageViewUtils::factory();                                                              \
            add(member);                                                                                     \
        }                                                                                                    \
        return member.get();                                                                                 \
    }
MESSAGE_CELL_ICON(unreadIndicator, unreadIndicator_, unreadIndicator)
MESSAGE_CELL_ICON(calendarIndicator, calendarIndicator_, calendarImageView)
MESSAGE_CELL_ICON(irmIndicator, irmIndicator_, irmImageView)
MESSAGE_CELL_ICON(flaggedIndicator, flaggedIndicator_, flaggedIndicatorImageView)
#undef MESSAGE_CELL_ICON

ui::ImageView* MessageCell::attachmentImage() {
    // Hidden from the start because layoutSubviews reads this state: in a cell laid out before its
    // first binding, the reply icon then takes the second line.
    if (!attachmentImage_) {
        attachmentImage_ = ImageViewUtils::attachmentImageView();
        attachmentImage_->setHidden(true);
        add(attachmentImage_);
    }
    return attachmentImage_.get();
}

ui::ImageView* MessageCell::outOfOfficeIndicator() {
    if (!outOfOfficeIndicator_) {
        outOfOfficeIndicator_ = ImageViewUtils::outOfOfficeMessageIndicatorImageView();
        outOfOfficeIndicator_->setHidden(true);
        add(outOfOfficeIndicator_);
    }
    return outOfOfficeIndicator_.get();
}

ui::ImageView* MessageCell::replyForwardIndicator() {
    if (!replyForwardIndicator_) {
        replyForwardIndicator_ = ImageViewUtils::replyForwardImageView();
        add(replyForwardIndicator_);
    }
    return replyForwardIndicator_.get();
}

ui::ImageView* MessageCell::mailPriorityView() {
    if (!mailPriorityView_) {
        mailPriorityView_ = ImageViewUtils::mailSmallPriorityImageView();
        add(mailPriorityView_);
    }
    return mailPriorityView_.get();
}

IndeterminateProgressView* MessageCell::outboxProgressView() {
    if (!outboxProgressView_) {
        outboxProgressView_ = std::make_shared<IndeterminateProgressView>(1u);
        outboxProgressView_->setAllowHighlighted(false);
        add(outboxProgressView_);
    }
    return outboxProgressView_.get();
}

ui::Button* MessageCell::sendFailedIndicator() {
    if (!sendFailedIndicator_) {
        // The action holds the cell weakly: the cell owns the button, and a strong reference back
        // would keep both alive for good.
        sendFailedIndicator_ =
            ButtonUtils::errorButtonWithTarget(ui::weakAction(this, &MessageCell::onSendFailedButtonTapped));
        sendFailedIndicator_->setAccessibilityIdentifier(u"sendFailedButton"_s);
        add(sendFailedIndicator_);
    }
    return sendFailedIndicator_.get();
}

void MessageCell::onSendFailedButtonTapped() {
    if (sendFailedButtonTapCallback_)
        sendFailedButtonTapCallback_();
}

// ---- Visibility and appearance

void MessageCell::updateViewVisibility() {
    // An outbox row hides the unread, calendar, IRM, attachment, reply and flag icons. The out of
    // office icon, the count badge and the priority do not depend on it.
    const bool outbox = isOutbox();
    outOfOfficeIndicator()->setHidden(!isOutOfOfficeMessage_);
    // The unread dot gives way to the calendar and IRM icons, which are drawn in the same place
    // and show the read state through their own images.
    unreadIndicator()->setHidden(isRead_ || meetingState_ != 0 || isIRMProtected_ || outbox);
    calendarIndicator()->setHidden(meetingState_ == 0 || outbox);
    irmIndicator()->setHidden(!isIRMProtected_ || outbox);
    // The attachment and out of office icons share the place beside the subject, and the out of
    // office icon wins.
    attachmentImage()->setHidden(isOutOfOfficeMessage_ || !hasAttachments_ || outbox);
    replyForwardIndicator()->setHidden(replyState_ == 0 || outbox);
    // A single message needs no count, so the badge starts at 2.
    messageCount()->setHidden(conversationMessageCount_ < 2);
    // Priority 1 is the one without an icon; any other value shows one.
    mailPriorityView()->setHidden(mailPriority_ == 1);
    flaggedIndicator()->setHidden(!isFlagged_ || outbox);
    // The state is one number, so the error button and the progress view never show together and
    // can share one place in the layout.
    sendFailedIndicator()->setHidden(outboxMessageState_ != qint64(OutboxStateFailed));
    const bool sending = outboxMessageState_ == qint64(OutboxStateSending);
    outboxProgressView()->setHidden(!sending);
    // Stopping matters as much as starting: a reused cell may still be animating for the message
    // it showed before.
    if (sending)
        outboxProgressView()->startAnimating();
    else
        outboxProgressView()->stopAnimating();
}

void MessageCell::updateViewAppearance() {
    const bool read = looksRead();
    displayNameLabel()->setTextColor(read ? ColorUtils::messageCellReadStateColor()
                                          : ColorUtils::messageDisplayNameColor());
    subjectLabel()->setTextColor(read ? ColorUtils::messageCellReadStateColor()
                                      : ColorUtils::messageSubjectColor());
    dateSentLabel()->setTextColor(read ? ColorUtils::messageCellReadStateColor()
                                       : ColorUtils::AppPrimaryActionColor());
    // Images only for the icons that show (visibility is set first, on every configuration): looking
    // an image up costs a file lookup, and most rows show none of these.
    if (!calendarIndicator()->isHidden())
        ImageViewUtils::setMeetingImageForMeetingState(*calendarIndicator(), meetingState_, read);
    if (!irmIndicator()->isHidden())
        ImageViewUtils::setIRMImageForReadState(*irmIndicator(), read);
    if (!mailPriorityView()->isHidden())
        ImageViewUtils::setSmallImageForMailPriority(*mailPriorityView(), mailPriority_);
    // Set even while the icon is hidden, as is the reply identifier below, so that a reused cell
    // does not keep the identifier of its earlier message. Only the image lookup is skipped.
    ImageViewUtils::setAccessibilityIdentifierForMailPriority(*mailPriorityView(), mailPriority_);
    if (!replyForwardIndicator()->isHidden())
        ImageViewUtils::setReplyForwardImageForReplyState(*replyForwardIndicator(), replyState_);
    ImageViewUtils::setAccessibilityIdentifierForReplyState(*replyForwardIndicator(), replyState_);
}

// ---- Layout

void MessageCell::layoutSelectorAndContent(bool selectMode) {
    ui::ImageView* selector = selectorView();
    if (!selector)
        return;
    const double W = bounds().width();
    // The image decides the size when there is one; without it the current frame does.
    const QSizeF selectorSize =
        selector->image().isNull() ? selector->frame().size() : selector->image().size();
    // The content moves aside by the circle and its margin. With a circle 22 wide S is 34: in a
    // cell 320 wide the content runs from 34 with a width of 286. From right to left the content
    // starts at 0 and the circle at 286, which leaves the margin of 12 at the right edge.
    const double S = selectorSize.width() + kSelectorPadding;
    ui::View* content = contentView();
    const QRectF c = content->frame();
    const bool rtl = DeviceRTLSupport::layoutDirectionNeedRTL();
    const double y = (bounds().height() - selectorSize.height()) / 2;
    if (selectMode) {
        selector->setHidden(false);
        if (rtl) {
            content->setFrame(QRectF(0, c.y(), W - S, c.height()));
            selector->setFrame(QRectF(W - S, y, selectorSize.width(), selectorSize.height()));
        } else {
            content->setFrame(QRectF(S, c.y(), W - S, c.height()));
            selector->setFrame(QRectF(kSelectorPadding, y, selectorSize.width(), selectorSize.height()));
        }
        return;
    }
    // A hidden circle means select mode is already off, so an ordinary layout pass leaves the
    // content frame alone.
    if (selector->isHidden())
        return;
    selector->setHidden(true);
    content->setFrame(QRectF(0, c.y(), W, c.height()));
    // The circle is parked just outside the leading edge, from where the next switch to select
    // mode moves it in.
    selector->setFrame(
        QRectF(rtl ? W : -selectorSize.width(), y, selectorSize.width(), selectorSize.height()));
}

void MessageCell::layoutSubviews() {
    // The base class goes first, since the content view's size is read right after it.
    SelectableTableViewCell::layoutSubviews();
    ui::View* content = contentView();
    // The content view is narrower than the cell in select mode, so the text lines shrink with it.
    const double W = content->bounds().width();
    const double H = content->bounds().height();
    const double M = FontDynamicType::dynamicHeightMargin1();

    // Only the heights count here; the zero width is replaced when each line is placed below. They
    // must be set first, because each line starts from the bottom of the one above.
    for (ui::Label* label :
         std::initializer_list<ui::Label*>{displayNameLabel(), subjectLabel(), previewLabel()})
        label->setFrame(QRectF(label->frame().topLeft(), QSizeF(0, oneLineHeight(label->font()))));
    // The date and the badge get their sizes before the lines beside them are placed, since their
    // widths are taken off those lines. The badge was rounded when its text was set, but the font
    // may have changed since, so it is sized and rounded again.
    dateSentLabel()->sizeToFit();
    messageCount()->sizeToFit();
    LabelUtils::roundOutLabel(*messageCount());

    const double unreadWidth = unreadIndicator()->frame().width();
    // The text starts after the icon column, which in the outbox is as wide as the progress view.
    // An unread dot 10 wide gives L = 26.
    const double L = (isOutbox() ? outboxProgressView()->frame().width() : unreadWidth) + kColumnPadding;

    ui::Label* name = displayNameLabel();
    const double dateWidth = dateSentLabel()->frame().width();
    // With W = 320, L = 26 and a date 50 wide, the name gets 320 - 26 - 66 = 228 and ends at 254.
    // The date starts at 262, which leaves a gap of 8. In a very narrow cell the width stops at 0
    // instead of going negative.
    name->setFrame(QRectF(L, M, std::max(0.0, W - L - (dateWidth + kColumnPadding)), name->frame().height()));

    ui::Label* subject = subjectLabel();
    // The subject gives up room only for a visible badge: one 24 wide takes 40, none takes the
    // edge margin of 8. The preview does the same for the priority icon.
    const double r2 =
        messageCount()->isHidden() ? kEdgeMargin : messageCount()->frame().width() + kColumnPadding;
    subject->setFrame(
        QRectF(L, name->frame().bottom() + 2, std::max(0.0, W - L - r2), subject->frame().height()));

    ui::Label* preview = previewLabel();
    const double r3 =
        mailPriorityView()->isHidden() ? kEdgeMargin : mailPriorityView()->frame().width() + kColumnPadding;
    preview->setFrame(
        QRectF(L, subject->frame().bottom() + 1, std::max(0.0, W - L - r3), preview->frame().height()));

    ui::Label* date = dateSentLabel();
    const QSizeF dateSize = date->frame().size();
    // The date's font differs from the name's, so its top is worked out from the name's frame to
    // put both on one baseline. The name must be in place by then.
    date->setFrame(QRectF(W - kEdgeMargin - dateSize.width(),
                          FontUtils::originYForMatchingBaseLineWithOriginFont(
                              date->font(), name->frame().topLeft(), name->font()),
                          dateSize.width(), dateSize.height()));

    // The middle of the icon column: a dot 10 wide makes the column 26 wide and its centre 13.
    // Icons of different widths line up on it.
    const double columnX = (unreadWidth + kColumnPadding) / 2;
    for (ui::View* icon :
         std::initializer_list<ui::View*>{unreadIndicator(), calendarIndicator(), irmIndicator()})
        centreAt(*icon, columnX, centreY(*name));
    for (ui::View* icon : std::initializer_list<ui::View*>{attachmentImage(), outOfOfficeIndicator()})
        centreAt(*icon, columnX, centreY(*subject));
    // The reply icon moves up beside the subject when nothing else is there; with an attachment or
    // out of office icon showing, it sits beside the preview.
    const bool secondLineFree = attachmentImage()->isHidden() && outOfOfficeIndicator()->isHidden();
    centreAt(*replyForwardIndicator(), columnX, centreY(secondLineFree ? *subject : *preview));

    // The outbox views use the centre of their own, possibly wider, column and half the row's
    // height, as they belong to the whole row and not to one line.
    const double outboxX = (outboxProgressView()->frame().width() + kColumnPadding) / 2;
    centreAt(*outboxProgressView(), outboxX, H / 2);
    centreAt(*sendFailedIndicator(), outboxX, H / 2);

    const QSizeF badge = messageCount()->frame().size();
    messageCount()->setFrame(QRectF(W - kEdgeMargin - badge.width(), centreY(*subject) - badge.height() / 2,
                                    badge.width(), badge.height()));
    const QSizeF priority = mailPriorityView()->frame().size();
    mailPriorityView()->setFrame(QRectF(W - kEdgeMargin - priority.width(),
                                        centreY(*preview) - priority.height() / 2, priority.width(),
                                        priority.height()));
    const QSizeF flag = flaggedIndicator()->frame().size();
    // The flag sits flush in the top trailing corner, without the edge margin.
    flaggedIndicator()->setFrame(QRectF(W - flag.width(), 0, flag.width(), flag.height()));

    // Only the vertical place is corrected; the horizontal one belongs to layoutSelectorAndContent
    // and is kept.
    if (ui::ImageView* selector = selectorView()) {
        const QRectF s = selector->frame();
        selector->setFrame(QRectF(s.x(), (bounds().height() - s.height()) / 2, s.width(), s.height()));
    }

    // Mirroring comes last because the frames above are derived from one another in left-to-right
    // terms. Each pass sets those frames anew, so a view is not mirrored twice. The selection
    // circle is left out, as layoutSelectorAndContent has its own right-to-left case. A new
    // subview placed above must be added to this list, or it stays on the wrong side.
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        for (ui::View* view : std::initializer_list<ui::View*>{
                 displayNameLabel(), subjectLabel(), previewLabel(), dateSentLabel(), messageCount(),
                 unreadIndicator(), calendarIndicator(), irmIndicator(), attachmentImage(),
                 outOfOfficeIndicator(), replyForwardIndicator(), flaggedIndicator(), mailPriorityView(),
                 outboxProgressView(), sendFailedIndicator()})
            ViewRTLSupport::makeRTL(*view);
}
