// The header's views and content: sender, certificate mark, recipients (summary or rows), "Sent
// by:", subject, date, marks, the top bars and the prompts.
#include "contacts/ManagedObjectContact.h"
#include "logging/TvnLog.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageSecurityServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/OutsideText.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/WeakAction.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/messageview/MessageViewRules.h"
#include "ui/security/SMimeCertificateDetailsViewController.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DynamicTypePromptAction.h"
#include "ui/toolkit/DynamicTypeTruncatingLabel.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/StatusViews.h"
#include "util/StringMailUtils.h"
#include "util/StringUtils.h"

using namespace Qt::StringLiterals;

namespace {

// Reads up to the terminating zero, so the constant passed in must be zero-terminated UTF-16.
QString category(const char16_t* name) {
    return QString::fromUtf16(name);
}

// The two date formats of the header, per thread (the main thread), for the current locale: a
// locale change gives new formatters (the key names the locale).
fnd::DateFormatter& headerDateFormatter(bool advanced) {
    const QString locale = fnd::Locale::current().identifier();
    // The style is part of the key as well: without it the simple and the advanced formatter would
    // share one entry, and the date would come out in whichever style was made first.
    return fnd::DateFormatter::threadLocal(
        (advanced ? u"messageview.advanced."_s : u"messageview.simple."_s) + locale,
        [advanced](fnd::DateFormatter& f) {
            f.setDateStyle(advanced ? fnd::DateFormatter::Style::Full : fnd::DateFormatter::Style::Long);
            f.setTimeStyle(advanced ? fnd::DateFormatter::Style::Long : fnd::DateFormatter::Style::Short);
        });
}

// "Ann Lee" gives "Ann"; a single word is returned whole. After trimming, a space cannot be the
// first character, so the result is empty only for a blank name.
QString firstNameOf(const QString& displayName) {
    const QString trimmed = displayName.trimmed();
    const qsizetype space = trimmed.indexOf(u' ');
    return space > 0 ? trimmed.left(space) : trimmed;
}

void addSummaryGroup(DynamicTypeTruncatingLabel& label, const QList<EasRecipient>& recipients,
                     const QString& title) {
    // An empty group adds nothing, so its title does not stand alone in the summary.
    if (recipients.isEmpty())
        return;
    // Two lists in the same order and of the same length: entry i of both is the same recipient,
    // once in full and once as the first name.
    QStringList full;
    QStringList abridged;
    for (const auto& recipient : recipients) {
        full.append(fnd::isolatedOutsideText(recipient.displayName()));
        // The name is shortened first and isolated afterwards, so the cut falls in the bare name
        // and not in what the isolation adds.
        abridged.append(fnd::isolatedOutsideText(firstNameOf(recipient.displayName())));
    }
    label.addData(full, abridged, title);
}

} // namespace

// ---- Views ----

ui::View* MessageViewController::headerView() {
    // The member is set before makeHeaderViews runs, because that method dereferences it. A call
    // to headerView() from in there would also find it and not start a second build.
    if (!headerView_) {
        headerView_ = std::make_shared<ui::View>();
        headerView_->setBackgroundColor(Qt::white);
        headerView_->setAccessibilityIdentifier(u"kMessageHeaderViewIdentifier"_s);
        makeHeaderViews();
    }
    return headerView_.get();
}

// Builds the header's views once, with no message content and no frames. Views that depend on the
// message's state start hidden, and the methods that look at the message decide about them later.
// The members are null until this has run, which is why other methods call headerView() first.
void MessageViewController::makeHeaderViews() {
    ui::View& header = *headerView_;
    irmIndicatorView_ = std::make_shared<StatusIndicatorView>(fnd::localized(u"This mail is restricted."),
                                                              ui::Image::imageNamed(u"ico_s_irm"_s));
    irmIndicatorView_->setAccessibilityIdentifier(u"kIRMIndicatorViewIdentifier"_s);
    irmIndicatorView_->setHidden(true);
    header.addSubview(irmIndicatorView_);

    // Unlike the restriction mark above, this one has an action, which opens the encryption
    // certificate.
    sMimeEncryptionIndicatorView_ = std::make_shared<StatusIndicatorView>(
        fnd::localized(u"This message is encrypted"), ui::Image::imageNamed(u"ico_s_lock"_s),
        ui::weakAction(this, &MessageViewController::showEncryptionCertificateDetails));
    sMimeEncryptionIndicatorView_->setAccessibilityIdentifier(u"kSMimeEncryptionIndicatorViewIdentifier"_s);
    sMimeEncryptionIndicatorView_->setHidden(true);
    header.addSubview(sMimeEncryptionIndicatorView_);

    // The meeting block's place (its rows come with the event details).
    meetingSlot_ = std::make_shared<ui::View>();
    // initializeHeaderFields puts a block into this slot or takes it out, but does not change
    // whether the slot is hidden. The attachment slot below works the same way.
    meetingSlot_->setHidden(true);
    header.addSubview(meetingSlot_);

    senderImageView_ = std::make_shared<ui::ImageView>();
    // Takes the layout in force when the header is made; adjustVisibilityOfTokenFields applies the
    // layout after that.
    senderImageView_->setHidden(useSentMailLayout_);
    senderImageView_->setAccessibilityIdentifier(u"kMessageSenderImageIdentifier"_s);
    header.addSubview(senderImageView_);

    trustedCertificateImageView_ = std::make_shared<ui::ImageView>();
    // Centred, so the mark is drawn at its own size; updateFromButtonTextUsingCurrentMessage sizes
    // the view to the image.
    trustedCertificateImageView_->setContentMode(ui::ContentMode::Center);
    trustedCertificateImageView_->setHidden(true);
    trustedCertificateImageView_->setAccessibilityIdentifier(u"kTrustedCertificateImageIdentifier"_s);
    header.addSubview(trustedCertificateImageView_);

    // The title stays empty until updateFromButtonTextUsingCurrentMessage fills it in.
    senderNameButton_ = ButtonUtils::customButtonWithTitleAndBackgrounds<DynamicTypeButton>(
        QString(), ColorUtils::AppPrimaryActionColor(), Qt::white, Qt::white,
        ColorUtils::AppPrimaryActionColor(), FontUtils::helveticaNeueMediumBody(),
        ui::weakAction(this, &MessageViewController::onFromLabelTapped));
    senderNameButton_->setTypeCategory(category(DynamicTypeBody));
    senderNameButton_->titleLabel()->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    senderNameButton_->setAccessibilityIdentifier(u"kMessageFromButtonIdentifier"_s);
    header.addSubview(senderNameButton_);

    // This button and the expand button share one handler, which toggles the details. Both start
    // hidden, and setShowRecipientDetails swaps them only when the state really changes.
    collapseDetailsButton_ = ButtonUtils::collapseDetailsButtonWithTarget<DynamicTypeButton>(
        ui::weakAction(this, &MessageViewController::onPreviewTextLabelPressed));
    collapseDetailsButton_->setTypeCategory(category(DynamicTypeCaption3));
    collapseDetailsButton_->setHidden(true);
    collapseDetailsButton_->setAccessibilityIdentifier(u"kCollapseDetailsButtonIdentifier"_s);
    header.addSubview(collapseDetailsButton_);

    expandDetailsButton_ = ButtonUtils::expandDetailsButtonWithTarget<DynamicTypeButton>(
        ui::weakAction(this, &MessageViewController::onPreviewTextLabelPressed));
    expandDetailsButton_->setTypeCategory(category(DynamicTypeCaption3));
    expandDetailsButton_->setHidden(true);
    expandDetailsButton_->setAccessibilityIdentifier(u"kExpandDetailsButtonIdentifier"_s);
    header.addSubview(expandDetailsButton_);

    // One look for both one-line labels, the recipient summary and "Sent by:", so that they match
    // when the details are closed.
    const auto truncatingLabel = [] {
        auto label = std::make_shared<DynamicTypeTruncatingLabel>();
        label->setFont(FontUtils::helveticaNeueCaption3());
        label->setTypeCategory(category(DynamicTypeCaption3));
        label->label()->setTextColor(ColorUtils::messageViewPreviewTitleColor());
        label->label()->setLineBreakMode(ui::LineBreakMode::TruncateTail);
        return label;
    };
    recipientSummary_ = truncatingLabel();
    recipientSummary_->setAccessibilityIdentifier(u"kRecipientSummaryIdentifier"_s);
    sentByLabel_ = truncatingLabel();
    sentByLabel_->setAccessibilityIdentifier(u"kSentByLabelIdentifier"_s);

    // The four detail rows start shown only in the sent-mail layout. They report to this screen
    // through a weak delegate, as the screen owns them.
    const auto row = [this](const QString& identifier) {
        auto view = std::make_shared<RecipientsView>(weakAs<RecipientsViewDelegate>());
        view->setHidden(!useSentMailLayout_);
        view->setAccessibilityIdentifier(identifier);
        return view;
    };
    toFieldsView_ = row(u"kToFieldsViewIdentifier"_s);
    senderView_ = row(u"kSenderViewIdentifier"_s);
    ccFieldsView_ = row(u"kCcFieldsViewIdentifier"_s);
    bccFieldsView_ = row(u"kBccFieldsViewIdentifier"_s);
    header.addSubview(recipientSummary_);
    header.addSubview(toFieldsView_);
    header.addSubview(sentByLabel_);
    header.addSubview(senderView_);
    header.addSubview(ccFieldsView_);
    header.addSubview(bccFieldsView_);
    // Each row is told of the other three. This has to wait until all four exist, and a new row
    // must be added to every one of these lists.
    toFieldsView_->addSiblingRecipientViews({ccFieldsView_, bccFieldsView_, senderView_});
    ccFieldsView_->addSiblingRecipientViews({toFieldsView_, bccFieldsView_, senderView_});
    bccFieldsView_->addSiblingRecipientViews({toFieldsView_, ccFieldsView_, senderView_});
    senderView_->addSiblingRecipientViews({toFieldsView_, ccFieldsView_, bccFieldsView_});

    subjectTextView_ = MessageSubjectFieldTextView::textViewWithFont(
        FontUtils::helveticaNeueLightHeadline(), ColorUtils::messageViewSubjectColor(), false, false);
    // Without inset and padding the text begins at the view's own edge, so the view's frame alone
    // decides where the subject lines up.
    subjectTextView_->setTextContainerInset(ui::EdgeInsets());
    subjectTextView_->setLineFragmentPadding(0);
    subjectTextView_->setTypeCategory(category(DynamicTypeHeadline));
    subjectTextView_->setAccessibilityIdentifier(u"kMessageSubjectIdentifier"_s);
    header.addSubview(subjectTextView_);

    unreadIndicator_ = ImageViewUtils::unreadIndicator();
    unreadIndicator_->setHidden(true);
    unreadIndicator_->setAccessibilityIdentifier(u"kUnreadIndicatorIdentifier"_s);
    header.addSubview(unreadIndicator_);

    mailTimeStampLabel_ = std::make_shared<DynamicTypeLabel>();
    mailTimeStampLabel_->setFont(FontUtils::helveticaNeueCaption1());
    mailTimeStampLabel_->setTextColor(ColorUtils::messageViewTimeStampColor());
    mailTimeStampLabel_->setTypeCategory(category(DynamicTypeCaption1));
    // No limit on lines: the advanced date, with its full day and long time, can need more than
    // one on a narrow screen.
    mailTimeStampLabel_->setNumberOfLines(0);
    mailTimeStampLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    mailTimeStampLabel_->setAccessibilityIdentifier(u"kMailTimeStampIdentifier"_s);
    header.addSubview(mailTimeStampLabel_);

    // The picture and the labels depend on the message and are set in updatePriorityIndicator.
    mailPriorityIndicator_ = ImageViewUtils::mailSmallPriorityImageView();
    mailPriorityIndicator_->setContentMode(ui::ContentMode::ScaleAspectFit);
    mailPriorityIndicator_->setBackgroundColor(Qt::transparent);
    mailPriorityIndicator_->setHidden(true);
    header.addSubview(mailPriorityIndicator_);

    showImagesButton_ = ButtonUtils::customButtonWithTitle<DynamicTypeButton>(
        QString(), ColorUtils::messageViewShowPicturesButtonTextColor(), FontUtils::helveticaNeueCaption2(),
        ui::weakAction(this, &MessageViewController::onShowImagesButtonTapped));
    // The prompt may run over several lines, so the button's label wraps and is centred. Its title
    // is empty here.
    showImagesButton_->titleLabel()->setNumberOfLines(0);
    showImagesButton_->titleLabel()->setLineBreakMode(ui::LineBreakMode::WordWrap);
    showImagesButton_->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    showImagesButton_->setTypeCategory(category(DynamicTypeCaption2));
    showImagesButton_->setBackgroundColor(ColorUtils::messageViewShowPicturesButtonBackgroundColor());
    showImagesButton_->setHidden(true);
    showImagesButton_->setAccessibilityIdentifier(u"kShowImagesButtonIdentifier"_s);
    header.addSubview(showImagesButton_);

    sMimeErrorView_ = std::make_shared<DynamicTypePromptAction>();
    sMimeErrorView_->setFont(FontUtils::helveticaNeueCaption1());
    sMimeErrorView_->setTypeCategory(category(DynamicTypeCaption1));
    sMimeErrorView_->setBackgroundColor(Qt::transparent);
    sMimeErrorView_->setPromptText(fnd::localized(u"Unable to decrypt the content."));
    sMimeErrorView_->setActionText(fnd::localized(u"Try Again?"));
    // "Try Again?" runs the message's S/MIME processing once more.
    sMimeErrorView_->addTarget(ui::weakAction(this, &MessageViewController::processSMimeMessage));
    sMimeErrorView_->setHidden(true);
    sMimeErrorView_->setAccessibilityIdentifier(u"kSMimeErrorViewIdentifier"_s);
    header.addSubview(sMimeErrorView_);

    meetingRequestStatusBanner_ = std::make_shared<StatusIndicatorView>();
    meetingRequestStatusBanner_->setHidden(true);
    header.addSubview(meetingRequestStatusBanner_);

    // The attachment table's place (the table comes with the attachment screens).
    attachmentSlot_ = std::make_shared<ui::View>();
    attachmentSlot_->setHidden(true);
    header.addSubview(attachmentSlot_);
}

// This accessor and those below build the whole header if it is not there yet, so they do not
// return null before the first display. The pointer is borrowed: the screen keeps ownership, and
// callers must not hold it longer than the screen lives.
StatusIndicatorView* MessageViewController::irmIndicatorView() {
    headerView();
    return irmIndicatorView_.get();
}
StatusIndicatorView* MessageViewController::sMimeEncryptionIndicatorView() {
    headerView();
    return sMimeEncryptionIndicatorView_.get();
}
StatusIndicatorView* MessageViewController::meetingRequestStatusBanner() {
    headerView();
    return meetingRequestStatusBanner_.get();
}
ui::ImageView* MessageViewController::senderImageView() {
    headerView();
    return senderImageView_.get();
}
ui::ImageView* MessageViewController::trustedCertificateImageView() {
    headerView();
    return trustedCertificateImageView_.get();
}
DynamicTypeButton* MessageViewController::senderNameButton() {
    headerView();
    return senderNameButton_.get();
}
DynamicTypeButton* MessageViewController::collapseDetailsButton() {
    headerView();
    return collapseDetailsButton_.get();
}
DynamicTypeButton* MessageViewController::expandDetailsButton() {
    headerView();
    return expandDetailsButton_.get();
}
DynamicTypeTruncatingLabel* MessageViewController::recipientSummary() {
    headerView();
    return recipientSummary_.get();
}
DynamicTypeTruncatingLabel* MessageViewController::sentByLabel() {
    headerView();
    return sentByLabel_.get();
}
RecipientsView* MessageViewController::toFieldsView() {
    headerView();
    return toFieldsView_.get();
}
RecipientsView* MessageViewController::ccFieldsView() {
    headerView();
    return ccFieldsView_.get();
}
RecipientsView* MessageViewController::bccFieldsView() {
    headerView();
    return bccFieldsView_.get();
}
RecipientsView* MessageViewController::senderView() {
    headerView();
    return senderView_.get();
}
MessageSubjectFieldTextView* MessageViewController::subjectTextView() {
    headerView();
    return subjectTextView_.get();
}
ui::ImageView* MessageViewController::unreadIndicator() {
    headerView();
    return unreadIndicator_.get();
}
DynamicTypeLabel* MessageViewController::mailTimeStampLabel() {
    headerView();
    return mailTimeStampLabel_.get();
}
ui::ImageView* MessageViewController::mailPriorityIndicator() {
    headerView();
    return mailPriorityIndicator_.get();
}
DynamicTypeButton* MessageViewController::showImagesButton() {
    headerView();
    return showImagesButton_.get();
}
DynamicTypePromptAction* MessageViewController::sMimeErrorView() {
    headerView();
    return sMimeErrorView_.get();
}

// ---- Content ----

void MessageViewController::initializeHeaderFields() {
    // The code below uses the view members directly, so the header must exist by now.
    headerView();
    // Without a message only the navigation title is cleared; the header's views keep their last
    // content.
    if (!message_) {
        navigationItem().setTitle(QString());
        return;
    }
    updateFromButtonTextUsingCurrentMessage();
    // from_ must already belong to the current message: the contact is looked up by its address,
    // while the initials come from the message itself.
    setSenderPicture();
    // Hidden for every message first, so a banner from the previous one does not stay.
    meetingRequestStatusBanner_->setHidden(true);
    flaggedImage()->setHidden(!message_->isFlaggedValue());
    unreadIndicator_->setHidden(message_->isReadValue());
    // The subject is text from outside and is isolated before it is shown, like the sender's name
    // and the recipients.
    subjectTextView_->setText(fnd::isolatedOutsideText(MessageViewRules::subjectText(*message_)));
    loadRecipientsAndPreviewText();
    initializeShowImagesPrompt();
    // The simple format is used here; onPreviewTextLabelPressed sets the text again in the format
    // that fits the details. A message without a received date gets an empty label.
    const auto received = message_->dateTimeReceived();
    mailTimeStampLabel_->setText(received ? headerDateFormatter(false).stringFromDate(*received) : QString());
    // The attachment table and meeting block of the message, when their areas provide them.
    const double width = isViewLoaded() ? view()->bounds().width() : 0;
    // The tuples hold pointers to the members, so the assignment in the loop changes meetingBlock_
    // and attachmentTable_ themselves. Both must have the same type, since they form one
    // initializer list. A further slot needs only another tuple.
    for (auto [slot, factory, shown] :
         {std::tuple{meetingSlot_.get(), &services_.meetingBlock, &meetingBlock_},
          std::tuple{attachmentSlot_.get(), &services_.attachmentTable, &attachmentTable_}}) {
        // The previous message's view goes first; otherwise each new message would add one more
        // view to the slot.
        if (*shown)
            (*shown)->removeFromSuperview();
        *shown = *factory ? (*factory)(message_, width) : nullptr;
        if (*shown)
            slot->addSubview(*shown);
    }
}

void MessageViewController::updateFromButtonTextUsingCurrentMessage() {
    headerView();
    if (!message_)
        return;
    ButtonUtils::setDefaultTitle(*senderNameButton_,
                                 fnd::isolatedOutsideText(MessageViewRules::senderButtonTitle(*message_)));
    // The layout is passed in because it has a say in which mark is shown, if any.
    const auto mark = MessageViewRules::signatureMarkForMessage(*message_, useSentMailLayout_);
    // With None the view is hidden, so the alert picture that the code below then sets is not
    // seen.
    trustedCertificateImageView_->setHidden(mark == MessageViewRules::SignatureMark::None);
    const bool trusted = mark == MessageViewRules::SignatureMark::Trusted;
    trustedCertificateImageView_->setImage(
        ui::Image::imageNamed(trusted ? u"ico_s_check_green"_s : u"ico_s_alert"_s));
    QString label;
    if (mark == MessageViewRules::SignatureMark::Trusted) {
        label = fnd::localized(u"Signed by a trusted certificate");
    } else if (mark == MessageViewRules::SignatureMark::NotTrusted) {
        // The certificate's own error text is preferred, as it names the cause. The general
        // sentence stands in when there is no certificate information or no text.
        const auto info = SMimeMessageService::certificateInfo(*message_);
        const QString reason = info ? info->errorStringForSigningCertError() : QString();
        label = reason.isEmpty() ? fnd::localized(u"The signature is not trusted") : reason;
    }
    // Set in every case: for a message without a mark the label is empty, which clears the text
    // left by the previous message.
    trustedCertificateImageView_->setAccessibilityLabel(label);
    trustedCertificateImageView_->setToolTip(label);
    // Needs the image set above, because the frame takes its size. The origin goes back to (0, 0),
    // so the mark has to be positioned again afterwards.
    trustedCertificateImageView_->setFrame(QRectF(QPointF(), trustedCertificateImageView_->image().size()));
}

// Picks the picture in three steps: the thumbnail of the matching contact, then the sender's
// initials, then the default profile image. An address that cannot be parsed, or a missing
// account, skips the contact step.
void MessageViewController::setSenderPicture() {
    headerView();
    if (!message_)
        return;
    ui::Image picture;
    const std::optional<EasRecipient> address =
        from_ ? StringMailUtils::firstAddressFromRfc822AddressString(from_->emailAddress()) : std::nullopt;
    if (address && account_) {
        const auto contactsFolder =
            Folder::getFolderForAccountId(account_->accountId(), FolderTypeContacts, context_);
        // Without a contacts folder the lookup is still made, with an empty folder id.
        const auto contact = ManagedObjectContact::findContactForAccount(
            account_, contactsFolder ? contactsFolder->folderId() : QString(), address->emailAddress());
        // A contact without a thumbnail is no match for this purpose, so the picture stays null
        // and the initials get their turn.
        if (contact && !contact->thumbnailImage().isNull())
            picture = ui::Image(contact->thumbnailImage());
    }
    if (picture.isNull()) {
        // Both a missing and an empty result lead to the default image, so no blank picture is
        // drawn.
        const auto initials = StringUtils::initials(message_->displayName());
        picture = initials && !initials->isEmpty() ? ImageUtils::thumbNailImageForInitials(*initials, 48)
                                                   : ImageUtils::defaultProfileImage();
    }
    senderImageView_->setImage(picture);
    // Keeps the position and changes only the size, so a new picture does not jump before the next
    // layout.
    senderImageView_->setFrame(QRectF(senderImageView_->frame().topLeft(), picture.size()));
}

QList<EasRecipient> MessageViewController::loadRecipients(const MessageItem::Addresses& addresses) {
    return MessageViewRules::recipientsFromAddresses(addresses);
}

// The one test for "Sent by:". loadRecipientsAndPreviewText uses it for the text and
// adjustVisibilityOfTokenFields for the visibility, so the two agree.
bool MessageViewController::showSentByView() const {
    return message_ && message_->sender() != nullptr;
}

// Fills the detail rows and the summary labels from the same lists, so opening the details shows
// the same people. Without a message the lists are empty, which clears both.
void MessageViewController::loadRecipientsAndPreviewText() {
    headerView();
    // Rows and summary get their titles through this one function, so a title looks the same in
    // both places.
    const auto mark = [](const char16_t* key) {
        return StringRTLSupport::addLTRMarkIfNeeded(fnd::localized(key));
    };
    const QList<EasRecipient> to =
        loadRecipients(message_ ? message_->toRecipients() : MessageItem::Addresses{});
    const QList<EasRecipient> cc =
        loadRecipients(message_ ? message_->ccRecipients() : MessageItem::Addresses{});
    const QList<EasRecipient> bcc =
        loadRecipients(message_ ? message_->bccRecipients() : MessageItem::Addresses{});
    // addSummaryGroup adds to what the label holds, so the label must be emptied first or the
    // previous message's names would stay. The same goes for the recipient summary below.
    sentByLabel_->resetData();
    if (showSentByView()) {
        // showSentByView has just made sure that the sender is not null.
        const QList<EasRecipient> sender = loadRecipients({message_->sender()});
        senderView_->setTitle(mark(u"Sent by:"), sender);
        addSummaryGroup(*sentByLabel_, sender, mark(u"Sent by:"));
    } else {
        // Clears the row, so a sender from the previous message does not remain in it.
        senderView_->setTitle(mark(u"Sent by:"), {});
    }
    toFieldsView_->setTitle(mark(u"To:"), to);
    ccFieldsView_->setTitle(mark(u"Cc:"), cc);
    bccFieldsView_->setTitle(mark(u"Bcc:"), bcc);
    recipientSummary_->resetData();
    // The order of these calls is the order of the groups in the summary. With two To recipients,
    // no Cc and one Bcc, only the "To:" and "Bcc:" groups are added.
    addSummaryGroup(*recipientSummary_, to, mark(u"To:"));
    addSummaryGroup(*recipientSummary_, cc, mark(u"Cc:"));
    addSummaryGroup(*recipientSummary_, bcc, mark(u"Bcc:"));
}

// Switches between summary and detail rows, and touches the views only when the value changes. It
// treats "Sent by:" like the other rows even when there is no such sender;
// adjustVisibilityOfTokenFields settles that and has to follow.
void MessageViewController::setShowRecipientDetails(bool value) {
    headerView();
    if (value != showRecipientDetails_) {
        recipientSummary_->setHidden(value);
        sentByLabel_->setHidden(value);
        toFieldsView_->setRowHidden(!value);
        senderView_->setRowHidden(!value);
        ccFieldsView_->setRowHidden(!value);
        bccFieldsView_->setRowHidden(!value);
        collapseDetailsButton_->setHidden(!value);
        expandDetailsButton_->setHidden(value);
    }
    showRecipientDetails_ = value;
}

// A change of layout closes the details. Hiding the sender's name and picture for the new layout
// is left to adjustVisibilityOfTokenFields.
void MessageViewController::setUseSentMailLayout(bool value) {
    const bool changed = value != useSentMailLayout_;
    useSentMailLayout_ = value;
    if (changed)
        setShowRecipientDetails(false);
}

// Sets each row and label outright from the current state, not only on a change, so it can be
// called at any time and repeated. It does not touch the collapse and expand buttons, which
// setShowRecipientDetails handles.
void MessageViewController::adjustVisibilityOfTokenFields() {
    headerView();
    if (showRecipientDetails_) {
        senderNameButton_->setHidden(false);
        toFieldsView_->setRowHidden(false);
        ccFieldsView_->setRowHidden(false);
        bccFieldsView_->setRowHidden(false);
        // The only detail row with a condition of its own: it is shown just for a message that has
        // a separate sender.
        senderView_->setRowHidden(!showSentByView());
        recipientSummary_->setHidden(true);
        sentByLabel_->setHidden(true);
    } else {
        toFieldsView_->setRowHidden(true);
        ccFieldsView_->setRowHidden(true);
        bccFieldsView_->setRowHidden(true);
        senderView_->setRowHidden(true);
        recipientSummary_->setHidden(false);
        sentByLabel_->setHidden(!showSentByView());
    }
    // The sent-mail layout shows the recipients in place of the sender.
    if (useSentMailLayout_) {
        // Must come after the branches above, since the details branch has just made the sender's
        // name visible again.
        senderNameButton_->setHidden(true);
        senderImageView_->setHidden(true);
    }
}

// Brings the header back to the closed state; if the details are closed already, it does nothing.
void MessageViewController::initAllViews() {
    if (showRecipientDetails_) {
        setShowRecipientDetails(false);
        adjustVisibilityOfTokenFields();
    }
}

void MessageViewController::onPreviewTextLabelPressed() {
    const bool was = showRecipientDetails_;
    // Opening passes through three states: the first call opens, initAllViews sees open details
    // and closes them again, and the last call opens them for good. When closing, the first call
    // does the work and the other two find nothing to change. Either way the state ends as the
    // opposite of `was`.
    setShowRecipientDetails(!was);
    initAllViews();
    setShowRecipientDetails(!was);
    const auto received = message_ ? message_->dateTimeReceived() : std::nullopt;
    // Reads showRecipientDetails_ after the toggle has settled, so open details get the full date
    // and closed ones the short form.
    mailTimeStampLabel_->setText(
        received ? headerDateFormatter(showRecipientDetails_).stringFromDate(*received) : QString());
    // Comes last, because the toggle has shown or hidden "Sent by:" without asking whether the
    // message has such a sender.
    adjustVisibilityOfTokenFields();
    view()->setNeedsLayout();
}

void MessageViewController::onFromLabelTapped() {
    if (!from_ || !message_)
        return;
    // The message's certificate information goes along, as it concerns the person the message is
    // from.
    showContactForEmailAddress(from_->emailAddress(), from_->displayName(),
                               SMimeMessageService::certificateInfo(*message_));
}

void MessageViewController::onRecipientLabelTapped(const EasRecipient& recipient) {
    // The message's certificate says nothing about a recipient, so none is passed.
    showContactForEmailAddress(recipient.emailAddress(), recipient.displayName(), nullptr);
}

void MessageViewController::showContactForEmailAddress(const QString& address, const QString& displayName,
                                                       const std::shared_ptr<CertificateInfo>& certificate) {
    if (!services_.contactScreen)
        return;
    // The contact screen gets two ways to close: one that also refreshes this header, for when the
    // contact's name or picture may have changed, and one that only goes back. Without an account
    // the id is empty.
    const auto screen = services_.contactScreen(
        address, displayName, certificate, account_ ? account_->accountId() : QString(),
        ui::weakAction(this, &MessageViewController::popContactViewControllerAndUpdateHeader),
        ui::weakAction(this, &MessageViewController::popContactViewController));
    // The service may decline by returning null; then nothing is pushed.
    if (!screen)
        return;
    if (auto* navigation = navigationController())
        navigation->pushViewController(screen, true);
}

void MessageViewController::popContactViewController() {
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void MessageViewController::popContactViewControllerAndUpdateHeader() {
    // Goes back first and then reads the contact again through setSenderPicture. A layout pass is
    // needed because a new picture can have another size.
    popContactViewController();
    initializeHeaderFields();
    view()->setNeedsLayout();
}

void MessageViewController::showEncryptionCertificateDetails() {
    if (!message_)
        return;
    const auto info = SMimeMessageService::certificateInfo(*message_);
    // The test for an empty list also guards front() below. When there are several encryption
    // certificates, only the first is shown.
    if (!info || info->encryptionCertificates.empty())
        return;
    auto details =
        std::make_shared<SMimeCertificateDetailsViewController>(info->encryptionCertificates.front());
    // On the phone the details are pushed onto the navigation stack; the tablet shows them in a
    // popover at the mark.
    if (!isPad()) {
        if (auto* navigation = navigationController())
            navigation->pushViewController(details, true);
        return;
    }
    // Dismissed before the member is replaced; otherwise the screen would lose its hold on a
    // popover that is still showing.
    if (certDetailsPopOverControlleriPad_ && certDetailsPopOverControlleriPad_->isPopoverVisible())
        certDetailsPopOverControlleriPad_->dismissPopoverAnimated(true);
    // Kept in a member so that the popover outlives this method while it is on screen.
    certDetailsPopOverControlleriPad_ = std::make_shared<ui::PopoverController>(details);
    certDetailsPopOverControlleriPad_->setDelegate(weakAs<ui::PopoverControllerDelegate>());
    ui::Button* button = sMimeEncryptionIndicatorView_->detailsButton();
    // A spot of 1 x 1 at the middle of the button's lower edge, in the button's own coordinates:
    // for a button of 30 x 20 it lies at (15, 20).
    const QRectF anchor(button->bounds().width() / 2, button->bounds().height(), 1, 1);
    certDetailsPopOverControlleriPad_->presentPopoverFromRect(anchor, *button, 15, true);
}

void MessageViewController::updatePriorityIndicator() {
    headerView();
    const bool shows = message_ && MessageViewRules::showsPriorityMark(*message_);
    mailPriorityIndicator_->setHidden(!shows);
    // The picture and labels of an earlier message may remain, but the view that carries them is
    // hidden.
    if (!shows)
        return;
    // Only 2 is named high; any other value that gets this far is named low. This relies on
    // showsPriorityMark turning away messages of normal importance.
    const auto importance = unsigned(message_->importanceValue());
    ImageViewUtils::setSmallImageForMailPriority(*mailPriorityIndicator_, importance);
    mailPriorityIndicator_->setAccessibilityIdentifier(importance == 2 ? u"kHighPriorityIdentifier"_s
                                                                       : u"kLowPriorityIdentifier"_s);
    mailPriorityIndicator_->setAccessibilityLabel(
        MessageViewRules::stringForImportanceValue(message_->importance()));
}
