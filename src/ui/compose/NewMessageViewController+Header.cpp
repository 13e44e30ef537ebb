// The compose header: its rows, their layout over the editor's page, the subject row and its toolbar,
// the title, and the reactions to the keyboard, the caret, rotation and the text size.
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakAction.h"
#include "ui/compose/ComposeHeaderViews.h"
#include "ui/compose/ComposeRules.h"
#include "ui/compose/CustomToolbar.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/NavigationTitles.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/StatusViews.h"
#include "ui/toolkit/ViewUtils.h"
#include "ui/toolkit/WebViewUtils.h"

#include <cmath>

using namespace Qt::StringLiterals;

// Rows are made the first time something asks for them, put into a single container that rides on
// the editor's web view, and reused from then on. Two display modes, one for To and one for
// Cc/Bcc, choose between a one-line preview (1) and live token fields (0). The text field
// callbacks change those modes and request a layout. The layout pass then stacks the visible rows
// from the top down and passes the total height to the editor as its top inset, so the body starts
// below them. Edits to the subject also feed the screen's title.
NewMessageSubjectCell::NewMessageSubjectCell(std::weak_ptr<ui::TextFieldDelegate> delegate)
    : TextFieldCell(ui::TableViewCellStyle::Default, u"NewMessageSubjectCell"_s) {
    contentView()->setBackgroundColor(Qt::transparent);
    titleLabel()->setText(StringRTLSupport::addLTRMarkIfNeeded(fnd::localized(u"Subject:"_s)));
    titleLabel()->setFont(FontUtils::helveticaNeueBody());
    titleLabel()->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
    titleLabel()->setTextColor(ColorUtils::textFieldPreviewColor());
    textField()->setFont(FontUtils::helveticaNeueBody());
    textField()->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
    textField()->setDelegate(std::move(delegate));
    textField()->setReturnKeyType(ui::ReturnKeyType::Next);
    // Right to left the label stands at the field's right, where a left-to-right subject longer
    // than the field is cut: a few points between them keep the cut text off the label.
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        setGapBetweenTitleLableAndTextField(gapBetweenTitleLableAndTextField() + 5);
}

// The cell keeps its own reference to the view as well as handing it to the field. A null view is
// accepted: the phone passes one when there is no toolbar to show above the keyboard.
void NewMessageSubjectCell::setKeyboardAccessoryView(std::shared_ptr<ui::View> view) {
    keyboardAccessoryView_ = std::move(view);
    textField()->setInputAccessoryView(keyboardAccessoryView_);
}

namespace {

// shared_from_this() yields a pointer to a base class, so it is cast down to the screen before
// being turned into the delegate interface. The screen must already be owned by a shared_ptr, so
// this can't be used from its constructor.
std::shared_ptr<ui::TextFieldDelegate> asFieldDelegate(NewMessageViewController& screen) {
    return std::static_pointer_cast<ui::TextFieldDelegate>(
        std::static_pointer_cast<NewMessageViewController>(screen.shared_from_this()));
}

} // namespace

// Side inset of the preview and subject rows, taken off both edges: on a phone a 390-point width
// leaves a 378-point row. layoutHeader also adds it to the body's text start, so changing it moves
// the body text along with the labels.
double NewMessageViewController::previewTextCellXOffset() {
    return DeviceUtils::iPhone() ? 6 : 0;
}

// ---- Views ----

ui::View* NewMessageViewController::headerView() {
    // The row getters add their cells through this method, so whichever row is asked for first
    // also creates the header and attaches it to the web view.
    if (!headerView_) {
        headerView_ = std::make_shared<ui::View>();
        headerView_->setBackgroundColor(Qt::white);
        headerView_->setObjectName(u"composeHeaderView"_s);
        richTextEditor()->webView()->addRider(headerView_, 0);
    }
    return headerView_.get();
}

std::shared_ptr<TokenCell> NewMessageViewController::makeTokenCell(const QString& title, bool showLock,
                                                                   const QString& identifier) {
    // The permission is read once, as the row is made. The getters return the same cell
    // afterwards, so asking for the row again doesn't pick up a later change.
    const bool modify = allowRecipientModification();
    // The add button opens the company directory, when an area offers it.
    auto cell = TokenCell::create(account_ ? account_->accountId() : QString(), services_.directory,
                                  encryptionEnabled_, showLock, modify && bool(services_.directoryPicker));
    cell->setTitle(StringRTLSupport::addLTRMarkIfNeeded(title));
    cell->setTokenDelegate(std::static_pointer_cast<TokenCellDelegate>(
        std::static_pointer_cast<NewMessageViewController>(shared_from_this())));
    // layoutHeader makes the row as tall as its token field, so the row grows with its recipients
    // instead of scrolling inside itself.
    cell->tokenFieldView()->setBounces(false);
    cell->tokenFieldView()->setScrollEnabled(false);
    cell->tokenField()->setEnabled(modify);
    cell->setObjectName(identifier);
    headerView()->addSubview(cell);
    return cell;
}

TokenCell* NewMessageViewController::toTokenFieldCell() {
    // The To row alone can show the lock, and whether it does is decided here, when the cell is
    // first made. Cc and Bcc pass false.
    if (!toCell_)
        toCell_ = makeTokenCell(fnd::localized(u"To:"_s), canEncryptCurrentMessage(),
                                u"toComposeMessageCellIdentifier"_s);
    return toCell_.get();
}

TokenCell* NewMessageViewController::ccTokenCell() {
    if (!ccCell_)
        ccCell_ = makeTokenCell(fnd::localized(u"Cc:"_s), false, u"ccComposeMessageCellIdentifier"_s);
    return ccCell_.get();
}

TokenCell* NewMessageViewController::bccTokenCell() {
    if (!bccCell_)
        bccCell_ = makeTokenCell(fnd::localized(u"Bcc:"_s), false, u"bccComposeMessageCellIdentifier"_s);
    return bccCell_.get();
}

std::shared_ptr<TextFieldCell> NewMessageViewController::makePreviewCell(const QString& label,
                                                                         const QString& identifier) {
    // Decides the colour alone: the action colour marks names that can be tapped to open the real
    // fields, the muted one marks a fixed list. The tap itself is handled in shouldBeginEditing,
    // which checks the same permission again.
    const bool interact = allowRecipientModification();
    auto cell = std::make_shared<TextFieldCell>(ui::TableViewCellStyle::Default, QString());
    cell->contentView()->setBackgroundColor(Qt::transparent);
    cell->titleLabel()->setBackgroundColor(Qt::transparent);
    cell->titleLabel()->setText(StringRTLSupport::addLTRMarkIfNeeded(label));
    cell->titleLabel()->setFont(FontUtils::helveticaNeueBody());
    cell->titleLabel()->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
    cell->titleLabel()->setTextColor(ColorUtils::textFieldPreviewColor());
    cell->textField()->setBackgroundColor(Qt::transparent);
    cell->textField()->setFont(FontUtils::helveticaNeueBody());
    cell->textField()->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
    cell->textField()->setTextColor(interact ? ColorUtils::AppPrimaryActionColor()
                                             : ColorUtils::nonInteractiveRecipientPreviewTextColor());
    cell->textField()->setDelegate(asFieldDelegate(*this));
    cell->textField()->setTextAlignment(
        DeviceRTLSupport::layoutDirectionNeedRTL() ? ui::TextAlignment::Natural : ui::TextAlignment::Left);
    cell->setObjectName(identifier);
    headerView()->addSubview(cell);
    return cell;
}

TextFieldCell* NewMessageViewController::toPreviewTextCell() {
    // The cell and its separator are created together, so once this getter has returned,
    // toPreviewLine_ can be used without a null check.
    if (!toPreviewCell_) {
        toPreviewCell_ = makePreviewCell(fnd::localized(u"To:"_s), u"composeMessageToPreviewCell"_s);
        toPreviewLine_ = ViewUtils::addSeparatorLineAsSubview(*headerView());
    }
    return toPreviewCell_.get();
}

TextFieldCell* NewMessageViewController::ccBccPreviewTextCell() {
    if (!ccBccPreviewCell_) {
        ccBccPreviewCell_ =
            makePreviewCell(fnd::localized(u"Cc/Bcc:"_s), u"composeMessageCcBccPreviewCell"_s);
        ccBccPreviewLine_ = ViewUtils::addSeparatorLineAsSubview(*headerView());
    }
    return ccBccPreviewCell_.get();
}

TextFieldCell* NewMessageViewController::meetingStartTimeCell() {
    // The time is copied into the field only when the row is made. layoutHeader asks for the row
    // just when meetingStartTime_ has text, and shouldBeginEditing refuses this field, so it can
    // be read but not edited.
    if (!meetingCell_) {
        meetingLine_ = ViewUtils::addSeparatorLineAsSubview(*headerView());
        meetingCell_ =
            std::make_shared<TextFieldCell>(ui::TableViewCellStyle::Default, u"meetingStartTimeCell"_s);
        meetingCell_->titleLabel()->setText(fnd::localized(u"When:"_s));
        meetingCell_->titleLabel()->setFont(FontUtils::helveticaNeueBody());
        meetingCell_->titleLabel()->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
        meetingCell_->titleLabel()->setTextColor(ColorUtils::textFieldPreviewColor());
        meetingCell_->textField()->setFont(FontUtils::helveticaNeueBody());
        meetingCell_->textField()->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
        meetingCell_->textField()->setDelegate(asFieldDelegate(*this));
        meetingCell_->textField()->setText(meetingStartTime_);
        meetingCell_->setObjectName(u"meetingStartTimeCell"_s);
        headerView()->addSubview(meetingCell_);
    }
    return meetingCell_.get();
}

NewMessageSubjectCell* NewMessageViewController::subjectCell() {
    if (!subjectCell_) {
        subjectCell_ = std::make_shared<NewMessageSubjectCell>(asFieldDelegate(*this));
        subjectCell_->setObjectName(u"subjectComposeMessageCellIdentifier"_s);
        subjectCell_->setAccessoryView(std::static_pointer_cast<ui::View>(subjectToolbar()->sharedView()));
        // On a phone the restriction button sits above the keyboard, while on a tablet
        // subjectToolbar holds it. The toolbar getter returns null when that button isn't to be
        // shown, hence the check before sharedView().
        if (DeviceUtils::iPhone())
            subjectCell_->setKeyboardAccessoryView(
                richTextEditorToolbar() ? richTextEditorToolbar()->sharedView() : nullptr);
        subjectCell_->textField()->addAction(
            ui::ControlEventEditingChanged,
            ui::weakAction(this, &NewMessageViewController::updateViewControllerTitle));
        // A null stored subject means none was set and becomes nullopt. An empty but non-null one
        // is passed on as an empty string, so initialSubject can tell the two apart.
        const std::optional<QString> subject = message_ && !message_->primitiveSubject().isNull()
                                                   ? std::optional<QString>(message_->subject())
                                                   : std::nullopt;
        subjectCell_->textField()->setText(ComposeRules::initialSubject(subject, messageType_));
        // Sets the alignment for the starting text; from the first edit on,
        // shouldChangeCharactersInRange keeps it in step with what is typed.
        if (ComposeRules::startsRightToLeft(subjectCell_->textField()->text()))
            subjectCell_->textField()->setTextAlignment(ui::TextAlignment::Right);
        // A cancellation's subject can't be edited, as shouldBeginEditing refuses it, and the
        // muted colour shows that.
        if (message_ && message_->meetingResponseTypeValue() == kMeetingCancellationResponseType)
            subjectCell_->textField()->setTextColor(ColorUtils::nonInteractiveRecipientPreviewTextColor());
        subjectLine_ = ViewUtils::addSeparatorLineAsSubview(*headerView());
        headerView()->addSubview(subjectCell_);
    }
    return subjectCell_.get();
}

// Reads without creating the row, which also lets it stay const. Before the row exists the result
// is a null string, even if the message has a subject.
QString NewMessageViewController::subjectText() const {
    return subjectCell_ ? subjectCell_->textField()->text() : QString();
}

CustomToolbar* NewMessageViewController::subjectToolbar() {
    if (!subjectToolbar_) {
        subjectToolbar_ = CustomToolbar::create(DeviceUtils::iPad() ? 12 : 0, false);
        // With a meeting callback set, the priority button is left out. Otherwise the
        // priorityButton() call has to come first, because priorityButton_ is dereferenced right
        // after it.
        if (!meetingCallback_) {
            subjectToolbar_->addButtonItem(
                std::static_pointer_cast<ui::Button>(priorityButton()->sharedView()));
            ButtonUtils::alignCenter(*priorityButton_);
        }
        if (DeviceUtils::iPad() && shouldShowIRMToolbar())
            subjectToolbar_->addButtonItem(std::static_pointer_cast<ui::Button>(irmButton()->sharedView()));
        // Called for its side effect: it fills attachmentButton_, the shared pointer the toolbar
        // needs, where the getter itself returns a raw pointer.
        attachmentButton();
        subjectToolbar_->addButtonItem(attachmentButton_);
        ButtonUtils::alignTrailing(*attachmentButton_);
        // The width is computed from the buttons, so the frame is set after the last one has been
        // added.
        subjectToolbar_->setFrame(QRectF(0, 0, subjectToolbar_->widthWithButtons(), 44));
    }
    return subjectToolbar_.get();
}

CustomToolbar* NewMessageViewController::richTextEditorToolbar() {
    // A separate flag records that the question was asked, because a null toolbar is a valid
    // answer. shouldShowIRMToolbar() is therefore consulted once here, and its answer stands for
    // as long as the screen lives.
    if (!richTextEditorToolbarMade_) {
        richTextEditorToolbarMade_ = true;
        if (shouldShowIRMToolbar()) {
            richTextEditorToolbar_ = CustomToolbar::create(16, true);
            richTextEditorToolbar_->addButtonItem(
                std::static_pointer_cast<ui::Button>(irmButton()->sharedView()));
            richTextEditorToolbar_->setFrame(QRectF(0, 0, view()->frame().width(), 44));
            if (DeviceRTLSupport::layoutDirectionNeedRTL())
                ViewRTLSupport::makeRTL(*irmButton_);
        }
    }
    return richTextEditorToolbar_.get();
}

ui::Button* NewMessageViewController::attachmentButton() {
    if (!attachmentButton_) {
        // The callback is looked up when the button is pressed, not when it is made, so one
        // assigned later still works. With none set, a press does nothing.
        attachmentButton_ = ButtonUtils::attachmentButtonWithTarget(
            ui::weakAction(this, [](NewMessageViewController& screen) {
                if (screen.services_.addAttachment)
                    screen.services_.addAttachment(screen, *screen.attachmentButton_);
            }));
        attachmentButton_->setObjectName(u"addAttachmentButtonIdentifier"_s);
        attachmentButton_->setAccessibilityLabel(fnd::localized(u"Add Attachment"_s));
        ButtonUtils::sizeForTouchGuidelines(*attachmentButton_);
    }
    return attachmentButton_.get();
}

Value1RowView* NewMessageViewController::classificationView() {
    // Returns null while the policy doesn't hold, so callers must check. Since layoutHeader asks
    // on each pass, the row appears at the first layout after the policy starts to hold; once
    // made, it is returned without asking the policy again.
    if (!classificationView_ && compose::holds(services_.policies.classificationMarkings)) {
        const bool notification =
            message_ && message_->meetingResponseTypeValue() == kMeetingCancellationResponseType;
        classificationView_ = std::make_shared<Value1RowView>();
        classificationView_->setObjectName(u"composeClassificationRow"_s);
        classificationView_->setText(fnd::localized(u"Classification"_s) + u':');
        for (DynamicTypeLabel* label :
             {classificationView_->textLabel(), classificationView_->detailTextLabel()}) {
            label->setFont(FontUtils::helveticaNeueBody());
            label->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
        }
        classificationView_->textLabel()->setTextColor(ColorUtils::textFieldPreviewColor());
        classificationView_->detailTextLabel()->setTextColor(
            notification ? ColorUtils::nonInteractiveRecipientPreviewTextColor()
                         : ColorUtils::AppPrimaryActionColor());
        // For a cancellation no action is attached, so pressing the row does nothing, in line with
        // its muted text.
        if (!notification)
            classificationView_->addAction(
                ui::ControlEventTouchUpInside,
                ui::weakAction(this, &NewMessageViewController::onClassificationViewPressed));
        // This separator lives inside the row, which is why layoutHeader advances by the row
        // height alone here and adds no hairline.
        SeparatorLineView::addToBottomOfViewColorWithInsets(
            *classificationView_, QColor::fromRgbF(0.878, 0.878, 0.878), ui::EdgeInsets{0, 16, 0, 16});
        headerView()->addSubview(classificationView_);
    }
    return classificationView_.get();
}

// Unlike the other row getters, this one doesn't add its view to the header; layoutHeader does
// that when a restriction is to be shown.
StatusIndicatorView* NewMessageViewController::irmIndicatorView() {
    if (!irmIndicatorView_) {
        irmIndicatorView_ = std::make_shared<StatusIndicatorView>(
            fnd::localized(u"This mail is restricted."_s), ui::Image::imageNamed(u"ico_s_irm"_s));
        irmIndicatorView_->setObjectName(u"composeRestrictionStrip"_s);
    }
    return irmIndicatorView_.get();
}

// Null when the navigation item has no title view or has one of another type;
// updateViewControllerTitle then sets the plain title instead. The const_cast is there because
// navigationItem() can't be called on a const screen.
SuperTitleSubTitleView* NewMessageViewController::superTitleView() const {
    return dynamic_cast<SuperTitleSubTitleView*>(
        const_cast<NewMessageViewController*>(this)->navigationItem().titleView().get());
}

// ---- Title ----

void NewMessageViewController::updateViewControllerTitle() {
    // The subject field is made on first read: a screen opened with a subject (a mail link, a draft)
    // shows it as its title from the start.
    QString title = subjectCell()->textField()->text().trimmed();
    // A subject of spaces alone is trimmed to nothing and lands here too. composeTypeNumber must
    // return 0 to 3, as it indexes the table directly: 1 gives "Reply". The English strings double
    // as localization keys, so rewording one also changes its lookup.
    if (title.isEmpty()) {
        static const char16_t* const kTitles[] = {u"New Message", u"Reply", u"Reply All", u"Forward"};
        title = fnd::localized(QString::fromUtf16(kTitles[ComposeRules::composeTypeNumber(messageType_)]));
    }
    if (auto* titled = superTitleView()) {
        titled->setSuperTitleText(title);
        titled->setViewBounds();
    } else {
        navigationItem().setTitle(title);
    }
}

// ---- Text fields ----

bool NewMessageViewController::shouldBeginEditing(ui::TextField& field) {
    // Entering the subject folds both recipient areas back to previews. This happens for a
    // cancellation as well, although the field then refuses the keyboard. Testing subjectCell_
    // first avoids creating the row just to compare against it.
    if (subjectCell_ && &field == subjectCell_->textField()) {
        toFieldDisplayMode_ = 1;
        ccBccFieldDisplayMode_ = 1;
        view()->setNeedsLayout();
        return !message_ || message_->meetingResponseTypeValue() != kMeetingCancellationResponseType;
    }
    if (toPreviewCell_ && &field == toPreviewCell_->textField()) {
        // The preview acts as a button: it opens the To field, folds Cc/Bcc, and returns false so
        // that it doesn't take the keyboard itself. The layout is forced at once because that pass
        // is what unhides the token field, which must be visible before it is given the focus.
        if (allowRecipientModification() && toFieldDisplayMode_ == 1) {
            toFieldDisplayMode_ = 0;
            ccBccFieldDisplayMode_ = 1;
            view()->setNeedsLayout();
            view()->layoutIfNeeded();
            toTokenFieldCell()->tokenField()->becomeFirstResponder();
        }
        return false;
    }
    if (ccBccPreviewCell_ && &field == ccBccPreviewCell_->textField()) {
        // The mirror case of the To preview: one tap opens both the Cc and the Bcc rows, with the
        // caret placed in Cc.
        if (allowRecipientModification() && ccBccFieldDisplayMode_ == 1) {
            toFieldDisplayMode_ = 1;
            ccBccFieldDisplayMode_ = 0;
            view()->setNeedsLayout();
            view()->layoutIfNeeded();
            ccTokenCell()->tokenField()->becomeFirstResponder();
        }
        return false;
    }
    return false;
}

bool NewMessageViewController::shouldChangeCharactersInRange(ui::TextField& field, fnd::Range range,
                                                             const QString& replacement) {
    if (!subjectCell_ || &field != subjectCell_->textField())
        return true;
    // The field still holds the old text at this point, so the edit is applied to a copy to see
    // what the result will be. The range is clamped to the text: with 5 characters, location 9 and
    // length 3 become 5 and 0, a plain append.
    QString text = field.text();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, text.size());
    text.replace(start, std::clamp<qsizetype>(range.length, 0, text.size() - start), replacement);
    // An emptied subject has no direction of its own, so the current alignment is kept.
    if (text.isEmpty())
        return true;
    const ui::TextAlignment wanted =
        ComposeRules::startsRightToLeft(text) ? ui::TextAlignment::Right : ui::TextAlignment::Left;
    if (field.textAlignment() != wanted)
        field.setTextAlignment(wanted);
    return true;
}

// Return in the subject moves on to the body. The result is false for any field, so no default
// Return handling is requested.
bool NewMessageViewController::shouldReturn(ui::TextField& field) {
    if (subjectCell_ && &field == subjectCell_->textField()) {
        updateViewControllerTitle();
        richTextEditor()->focusWebView();
    }
    return false;
}

bool NewMessageViewController::shouldMoveKeyboardFocus(ui::TextField& field, bool forward) {
    // True leaves the move to the caller; this covers going backwards and fields other than the
    // subject. False means it was dealt with here, either by focusing the body or because the
    // subject wouldn't give up the keyboard, in which case the focus stays put.
    if (!forward || !subjectCell_ || &field != subjectCell_->textField())
        return true;
    // The body is the next place after the subject (as Return takes it there).
    if (field.isFirstResponder() && !field.resignFirstResponder())
        return false;
    updateViewControllerTitle();
    richTextEditor()->focusWebView();
    return false;
}

bool NewMessageViewController::onTabPressedForRichTextEditor(RichTextEditor&, bool forward) {
    // The body is the screen's last place: Tab keeps the keyboard there (the page would send it out
    // to no field, and what is typed next would be lost).
    if (forward)
        return true;
    // Going backwards leads to the subject. The result says whether the subject really took the
    // focus, and a hidden field isn't tried.
    ui::TextField* subject = subjectCell()->textField();
    return !subject->isHidden() && subject->becomeFirstResponder();
}

void NewMessageViewController::didEndEditing(ui::TextField& field) {
    if (subjectCell_ && &field == subjectCell_->textField())
        updateViewControllerTitle();
}

// ---- Layout ----

void NewMessageViewController::viewWillLayoutSubviews() {
    // Display mode changes reach the screen through here: the callbacks set a mode, call
    // setNeedsLayout(), and the next pass places the rows again.
    ui::ViewController::viewWillLayoutSubviews();
    layoutHeader();
}

void NewMessageViewController::layoutHeader() {
    viewControllerSubviewsLaidOut_ = true;
    const QRectF bounds = view()->bounds();
    richTextEditor()->setFrame(bounds);
    const double W = bounds.width();
    // Going through the getters creates all three token rows on the first pass, even those that
    // will be hidden behind a preview.
    for (TokenCell* cell : {toTokenFieldCell(), ccTokenCell(), bccTokenCell()})
        cell->tokenFieldView()->setHeightForResultsTable(bounds.height());
    // The row height follows the text size, which is why scaleDynamicType ends by requesting a
    // layout.
    const double h = FontDynamicType::defaultScaledRowHeight();
    const double hair = ui::Screen::mainScreen().hairline();
    const double x = xOffset();
    const double p = previewTextCellXOffset();
    // The bottom edge of what has been placed so far. Each visible block sets its frame at y and
    // then adds its own height, so the order of the blocks below is the order on screen. With h =
    // 44 and hair = 0.5, a To preview ends at 44.5, a Cc/Bcc preview at 89 and the subject at
    // 133.5.
    double y = 0;
    const auto show = [](ui::View* v, bool shown) { v->setHidden(!shown); };
    // Hiding and touch handling are separate settings on the cell, its inner view and the field,
    // so all of them are reset to make the row usable whatever state it was left in.
    const auto showField = [](TokenCell& cell) {
        cell.setHidden(false);
        cell.tokenFieldView()->setHidden(false);
        cell.tokenField()->setHidden(false);
        cell.tokenFieldView()->setUserInteractionEnabled(true);
    };

    if (toFieldDisplayMode_ == 1) {
        show(toTokenFieldCell(), false);
        // The getter must run before toPreviewLine_ and toPreviewCell_ are used, since it creates
        // both. The other branch and the Cc/Bcc block depend on the same order.
        show(toPreviewTextCell(), true);
        show(toPreviewLine_.get(), true);
        // Rebuilt on each pass while folded, so the line shows the recipients as they are now.
        toPreviewCell_->textField()->setText(previewTextForToField());
        toPreviewCell_->setFrame(QRectF(p, 0, W - 2 * p, h));
        toPreviewLine_->setFrame(QRectF(16, h, W - 32, hair));
        y = h + hair;
    } else {
        show(toPreviewTextCell(), false);
        show(toPreviewLine_.get(), false);
        showField(*toTokenFieldCell());
        // The height comes from the token field, which can span several lines: a field of 80
        // points gives a row of 81.
        toCell_->setFrame(QRectF(x, 0, W - 2 * x, toCell_->tokenField()->frame().height() + 1));
        y = toCell_->frame().height();
    }
    if (ccBccFieldDisplayMode_ == 1) {
        show(ccTokenCell(), false);
        show(bccTokenCell(), false);
        show(ccBccPreviewTextCell(), true);
        show(ccBccPreviewLine_.get(), true);
        ccBccPreviewCell_->setFrame(QRectF(p, y, W - 2 * p, h));
        ccBccPreviewCell_->textField()->setText(previewTextForCcAndBccField());
        ccBccPreviewLine_->setFrame(QRectF(16, y + h, W - 32, hair));
        y += h + hair;
    } else {
        show(ccBccPreviewTextCell(), false);
        show(ccBccPreviewLine_.get(), false);
        showField(*ccTokenCell());
        showField(*bccTokenCell());
        ccCell_->setFrame(QRectF(x, y, W - 2 * x, ccCell_->tokenField()->frame().height() + 1));
        y += ccCell_->frame().height();
        bccCell_->setFrame(QRectF(x, y, W - 2 * x, bccCell_->tokenField()->frame().height() + 1));
        y += bccCell_->frame().height();
    }
    if (!meetingStartTime_.isEmpty()) {
        meetingStartTimeCell()->setFrame(QRectF(0, y, W, h));
        meetingLine_->setFrame(QRectF(16, y + h, W - 32, hair));
        y += h + hair;
    }
    subjectCell()->setFrame(QRectF(p, y, W - 2 * p, h));
    subjectLine_->setFrame(QRectF(16, y + h, W - 32, hair));
    y += h + hair;
    if (Value1RowView* row = classificationView()) {
        row->setFrame(QRectF(0, y, W, h));
        y += h;
    }
    // Both callbacks are needed. The view is requested once and kept, but if the factory returns
    // null it is asked again on the next pass. A height of zero or less hides the view and takes
    // no space; a height of 60 moves y by 61.
    if (services_.attachments.view && services_.attachments.height) {
        if (!attachmentsView_) {
            attachmentsView_ = services_.attachments.view(*this);
            if (attachmentsView_)
                headerView()->addSubview(attachmentsView_);
        }
        const double height = attachmentsView_ ? services_.attachments.height(*this) : 0;
        if (attachmentsView_) {
            attachmentsView_->setHidden(height <= 0);
            if (height > 0) {
                attachmentsView_->setFrame(QRectF(16, y + 1, W - 32, height));
                y += 1 + height;
            }
        }
    }
    // An empty template ID and "0" both mean no restriction. An existing strip is then hidden, and
    // none is created just to be hidden.
    if (rightsManagementTemplateID_.isEmpty() || rightsManagementTemplateID_ == u"0") {
        if (irmIndicatorView_)
            irmIndicatorView_->setHidden(true);
    } else {
        if (irmIndicatorView()->superview() != headerView())
            headerView()->addSubview(irmIndicatorView_);
        irmIndicatorView_->setHidden(false);
        // A 6-point gap plus the 32-point strip make up the 38 added to y.
        irmIndicatorView_->setFrame(QRectF(16, y + 6, W - 32, 32));
        y += 38;
    }
    // Leaves 8 points under the last row and rounds outwards to whole points: y = 133.5 gives
    // 141.5, so a height of 142. The current x is carried over.
    headerView()->setFrame(QRectF(headerView_->frame().x(), 0, W, y + 8).toAlignedRect());
    // The frames above are written in left-to-right terms, so mirroring has to follow the last of
    // them; a setFrame after it would put a row back on the left-to-right side.
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        for (const auto& row : headerView_->subviews())
            ViewRTLSupport::makeRTL(*row);
    // Replaces the top inset alone. The bottom one belongs to the keyboard handlers, and
    // overwriting it here would let the keyboard cover the end of the body after a layout.
    const QMarginsF inset = richTextEditor()->contentInset();
    richTextEditor()->setContentInset(
        QMarginsF(inset.left(), headerView_->frame().height(), inset.right(), inset.bottom()));
    // The body in the rows' font, its text starting where the rows' labels start.
    richTextEditor()->setTextLook(subjectCell()->titleLabel()->font(),
                                  p + subjectCell()->titleLabelLeftMargin());
}

// ---- Keyboard and caret ----

void NewMessageViewController::keyboardWillShow(const QVariantMap& userInfo) {
    // Sets the bottom inset alone, to the keyboard's final height; the top inset is the header's
    // height and must survive.
    const QMarginsF inset = richTextEditor()->contentInset();
    richTextEditor()->setContentInset(
        QMarginsF(inset.left(), inset.top(), inset.right(), ui::Keyboard::frameEnd(userInfo).height()));
}

void NewMessageViewController::keyboardDidHide() {
    const QMarginsF inset = richTextEditor()->contentInset();
    richTextEditor()->setContentInset(QMarginsF(inset.left(), inset.top(), inset.right(), 0));
}

void NewMessageViewController::onKeyPressedForRichTextEditor(RichTextEditor&) {
    keepCaretInView();
}

void NewMessageViewController::keepCaretInView() {
    richTextEditor()->keepCaretInView();
}

// ---- Rotation and text size ----

void NewMessageViewController::viewWillTransitionToSize(const QSizeF& size) {
    ui::ViewController::viewWillTransitionToSize(size);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The block runs after this call has returned, so the bounds are read then and not while the
    // change is still being announced. It holds the screen weakly: if the screen is closed in the
    // meantime, nothing happens.
    fnd::DispatchQueue::main()->async([weak] {
        auto self = std::static_pointer_cast<NewMessageViewController>(weak.lock());
        if (!self)
            return;
        if (DeviceUtils::iPhone())
            self->restartGALSearchOnOrientationChange();
        for (TokenCell* cell : {self->toTokenFieldCell(), self->ccTokenCell(), self->bccTokenCell()}) {
            cell->tokenFieldView()->setHeightForResultsTable(self->view()->bounds().height());
            cell->tokenFieldView()->reloadResults();
            // Only the field that has the keyboard needs its input views reloaded.
            if (cell->tokenField()->isFirstResponder())
                cell->tokenField()->reloadInputViews();
        }
    });
}

void NewMessageViewController::restartGALSearchOnOrientationChange() {
    for (TokenCell* cell : {toTokenFieldCell(), ccTokenCell(), bccTokenCell()}) {
        // The token field's text can contain marker characters that nobody typed. Without removing
        // them, a field with no search text could look as if it had some.
        QString typed = cell->tokenField()->text();
        typed.remove(kRXTokenFieldNothingTyped)
            .remove(kRXTokenFieldTokenSelected)
            .remove(kRXTokenFieldRightToLeftMark);
        if (!typed.trimmed().isEmpty()) {
            // Stops at the first row with typed text, in the order To, Cc, Bcc, so at most one
            // search is restarted.
            cell->tokenFieldView()->restartSearchOnOrientationChange();
            return;
        }
    }
}

// Rows that may not exist are scaled only if they do, so a text size change doesn't create them.
// The subject and token rows go through their getters and are made if needed.
void NewMessageViewController::scaleDynamicType() {
    if (meetingCell_)
        meetingCell_->scaleDynamicType();
    if (toPreviewCell_)
        toPreviewCell_->scaleDynamicType();
    if (ccBccPreviewCell_)
        ccBccPreviewCell_->scaleDynamicType();
    subjectCell()->scaleDynamicType();
    if (classificationView_)
        classificationView_->scaleDynamicType();
    for (TokenCell* cell : {toTokenFieldCell(), ccTokenCell(), bccTokenCell()})
        cell->scaleDynamicType();
    richTextEditor()->scaleDynamicType();
    view()->setNeedsLayout();
}
