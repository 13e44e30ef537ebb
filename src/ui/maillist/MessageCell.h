// The row of the mail list and of the mail search results (reuse identifier "messageCell"): one
// message, or one conversation, as three lines (sender or recipients, subject, preview) with the
// date at the top right, a column of state icons on the leading side (unread, meeting,
// rights-protected; attachment, out of office; replied or forwarded), the conversation's message
// count and the priority on the trailing side, the flag in the top trailing corner, and for mail
// waiting in the outbox a turning spinner (being sent) or the send-failed button in place of the
// state icons.
//
// The row only shows what it is given: setMessageCellData copies every shown value from a message
// or a conversation and applies them to its views; nothing of an earlier binding survives a reuse.
// Sizes follow the text-size setting (heightForCell). Rows are laid out by hand, left to right, then
// mirrored in right-to-left layouts. In select mode the radio circle shows at the leading edge and
// the content narrows for it. Dates read as the time for today, "Yesterday", else the short date;
// all rows share two date formatters while any row holds them (dropped on a locale or significant
// time change). Main thread only.
#pragma once

#include "mail/MessageOrConversation.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Font.h"
#include "ui/toolkit/MultiSelect.h"

#include <functional>
#include <memory>
#include <optional>

class HighlightedLabel;
class IndeterminateProgressView;
namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

inline constexpr auto kMessageCellReuseIdentifier = u"messageCell";

class MessageCell : public SelectableTableViewCell {
public:
    explicit MessageCell(const QString& reuseIdentifier = QString::fromUtf16(kMessageCellReuseIdentifier));

    // The row height at the current text size.
    static double heightForCell();
    static ui::Font displayNameFont();
    static ui::Font subjectFont();
    static ui::Font previewFont();
    // Forgets the shared formatters: rows that take one afterwards make fresh ones.
    static void onLocaleOrSignificantTimeChanged();

    // Binds the row: every shown value, the fonts, then visibility, colours and a layout pass. The
    // callback runs when the send-failed button is tapped (until the next binding).
    void setMessageCellData(const MessageOrConversationData& data,
                            std::function<void()> sendFailedButtonTapCallback);

    // The date text: "" for none, the time for today, "Yesterday", else the short date.
    QString messageCellStringForDate(std::optional<fnd::Date> date);

    // ---- Shown values (each setter updates its view at once)
    const QString& displayName() const { return displayName_; }
    void setDisplayName(const QString& name);
    const QString& subject() const { return subject_; }
    void setSubject(const QString& subject);
    const QString& preview() const { return preview_; }
    void setPreview(const QString& preview);
    std::optional<fnd::Date> date() const { return date_; }
    void setDate(std::optional<fnd::Date> date);
    qint64 conversationMessageCount() const { return conversationMessageCount_; }
    void setConversationMessageCount(qint64 count);
    bool isRead() const { return isRead_; }
    bool isFlagged() const { return isFlagged_; }
    bool hasAttachments() const { return hasAttachments_; }
    bool isIRMProtected() const { return isIRMProtected_; }
    bool isOutOfOfficeMessage() const { return isOutOfOfficeMessage_; }
    quint32 replyState() const { return replyState_; }
    quint32 meetingState() const { return meetingState_; }
    quint32 mailPriority() const { return mailPriority_; }
    std::optional<qint64> outboxMessageState() const { return outboxMessageState_; }

    // ---- Views (made on first use)
    ui::Label* displayNameLabel();
    ui::Label* subjectLabel();
    ui::Label* previewLabel();
    ui::Label* dateSentLabel();
    HighlightedLabel* messageCount();
    ui::ImageView* unreadIndicator();
    ui::ImageView* calendarIndicator();
    ui::ImageView* irmIndicator();
    ui::ImageView* attachmentImage();
    ui::ImageView* outOfOfficeIndicator();
    ui::ImageView* replyForwardIndicator();
    ui::ImageView* flaggedIndicator();
    ui::ImageView* mailPriorityView();
    IndeterminateProgressView* outboxProgressView();
    ui::Button* sendFailedIndicator();

    void onSendFailedButtonTapped();
    void updateViewVisibility();
    void updateViewAppearance();

    void layoutSelectorAndContent(bool selectMode) override;
    void layoutSubviews() override;

private:
    static std::shared_ptr<ui::Label> allocUILabel();
    bool isOutbox() const { return outboxMessageState_.has_value(); }
    bool looksRead() const { return isRead_ || isOutbox(); }
    void applyFonts();
    void add(const std::shared_ptr<ui::View>& view);
    fnd::DateFormatter& timeFormatter();
    fnd::DateFormatter& dateFormatter();

    QString displayName_, subject_, preview_;
    std::optional<fnd::Date> date_;
    qint64 conversationMessageCount_ = 1;
    bool isRead_ = true;
    bool isFlagged_ = false;
    bool hasAttachments_ = false;
    bool isIRMProtected_ = false;
    bool isOutOfOfficeMessage_ = false;
    quint32 replyState_ = 0;
    quint32 meetingState_ = 0;
    quint32 mailPriority_ = 1;
    std::optional<qint64> outboxMessageState_;
    std::function<void()> sendFailedButtonTapCallback_;

    std::shared_ptr<ui::Label> displayNameLabel_, subjectLabel_, previewLabel_, dateSentLabel_;
    std::shared_ptr<HighlightedLabel> messageCount_;
    std::shared_ptr<ui::ImageView> unreadIndicator_, calendarIndicator_, irmIndicator_, attachmentImage_,
        outOfOfficeIndicator_, replyForwardIndicator_, flaggedIndicator_, mailPriorityView_;
    std::shared_ptr<IndeterminateProgressView> outboxProgressView_;
    std::shared_ptr<ui::Button> sendFailedIndicator_;
    std::shared_ptr<fnd::DateFormatter> timeFormatter_, dateFormatter_;
};
