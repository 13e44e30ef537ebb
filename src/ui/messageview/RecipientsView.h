// One address line of the message header ("To:", "Cc:", "Bcc:", "Sent by:"): a title followed by a
// tappable button per recipient, flowing in reading order and wrapping onto further lines. The
// rows of one header are siblings: all of them start their buttons at one column, the width of the
// widest title of the rows that are shown plus one space. A tap on a recipient is told to the
// delegate once, with that recipient. A row without recipients never shows.
//
// MessageSubjectFieldTextView: the subject, read-only; "selectAll:" is offered only while not all
// of the text is selected.
//
// Main thread only.
#pragma once

#include "ui/toolkit/DynamicTypeViews.h"
#include "util/EasRecipient.h"

#include <QtCore/QList>
#include <memory>
#include <vector>

class RecipientsView;

class RecipientsViewDelegate {
public:
    virtual ~RecipientsViewDelegate() = default;
    virtual void onRecipientLabelTapped(const EasRecipient& recipient) = 0;
};

struct RecipientInformation {
    EasRecipient recipient;
    std::weak_ptr<DynamicTypeButton> recipientButton;
};

class RecipientsView : public ui::View {
public:
    explicit RecipientsView(std::weak_ptr<RecipientsViewDelegate> delegate = {});

    // The sibling rows whose titles share the column (held weakly; replaces the earlier ones).
    void addSiblingRecipientViews(const std::vector<std::shared_ptr<RecipientsView>>& siblings);
    // Fills the row from scratch: the title, then one button per recipient in the order given.
    void setTitle(const QString& title, const QList<EasRecipient>& recipients);

    DynamicTypeLabel* titleLabel() const { return titleLabel_.get(); }
    const std::vector<RecipientInformation>& recipients() const { return recipients_; }
    qsizetype recipientsCount() const { return recipientsCount_; }
    // The button of the recipient at the index (null past the end).
    DynamicTypeButton* buttonAtIndex(qsizetype index) const;

    // Hidden when asked, or when the row has no recipients (a row is shown and hidden through this).
    void setRowHidden(bool hidden);
    void layoutSubviews() override;
    // Lays the row out for the size; gives (the width, the top of the last line of buttons).
    QSizeF renderAndReturnSizeForContainerSize(const QSizeF& size);
    // (width, the render height plus the title's height).
    QSizeF sizeThatFits(const QSizeF& size) const override;
    // The common column of the buttons.
    double leftMarginContentOffset() const;
    // Extra space between two lines: half of 44 less the title font's line height, at least 0; 0
    // for a hidden row.
    double verticalHeightBetweenFields() const;
    // The height of the last recipient's button (0 without recipients).
    double getRecipientButtonHeight() const;
    void removeAllSubViews();
    void scaleDynamicType();

private:
    ui::Font titleFont() const;
    double titleWidthInFont(const ui::Font& font) const;
    void onRecipientButtonTapped(const DynamicTypeButton* button);

    std::weak_ptr<RecipientsViewDelegate> delegate_;
    std::shared_ptr<DynamicTypeLabel> titleLabel_;
    std::vector<RecipientInformation> recipients_;
    std::vector<std::weak_ptr<RecipientsView>> otherViews_;
    qsizetype recipientsCount_ = 0;
};

class MessageSubjectFieldTextView : public DynamicTypeTextView {
public:
    using DynamicTypeTextView::DynamicTypeTextView;
    static std::shared_ptr<MessageSubjectFieldTextView>
    textViewWithFont(const ui::Font& font, const QColor& textColor, bool isEditable, bool isScrollEnabled);
    // "selectAll:" unless the selection already starts at the beginning and covers the whole text;
    // "copy:" while something is selected; nothing else.
    bool canPerformAction(const QString& action) const;
    // The selection as (start, length) in UTF-16 units.
    std::pair<qsizetype, qsizetype> selectedRange() const;
    void setSelectedRange(qsizetype start, qsizetype length);
};
