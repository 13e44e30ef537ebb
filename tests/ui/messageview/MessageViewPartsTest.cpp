// The parts of the message screen on their own: the recipient rows (one column for siblings, hidden
// rows, wrapping and shortening, taps, right to left), the subject's select-all, the previous and
// next control over the list host (enabled arrows, stepping, "n of m", Arabic digits, no selection),
// and the screen's rules as tables (toolbar, pictures prompt, button title, priority, sent layout,
// signature mark).
#include "MessageViewFixture.h"
#include "ScopedEnvironment.h"
#include "mail/MessageItemSearchResult.h"
#include "mail/MessageSecurityServices.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/Button.h"
#include "ui/messageview/MessageViewRules.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/FontUtils.h"

using namespace Qt::StringLiterals;

namespace message_view_parts_test {

using messageviewtest::MessageViewFixture;

namespace {

// One recorder serves several rows, so the vector shows how many taps were reported and for whom,
// whichever row sent them.
struct TapRecorder : RecipientsViewDelegate {
    std::vector<EasRecipient> tapped;
    void onRecipientLabelTapped(const EasRecipient& recipient) override { tapped.push_back(recipient); }
};

QList<EasRecipient> people(const QStringList& names) {
    QList<EasRecipient> list;
    for (const QString& name : names)
        list.append(EasRecipient(name, name.section(u' ', 0, 0).toLower() + u"@example.test"_s));
    return list;
}

} // namespace

class MessageViewParts : public MessageViewFixture {};

TEST_F(MessageViewParts, RecipientRowsShareOneColumnWrapShortenAndReportTaps) {
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    auto recorder = std::make_shared<TapRecorder>();
    auto to = std::make_shared<RecipientsView>(recorder);
    auto cc = std::make_shared<RecipientsView>(recorder);
    auto bcc = std::make_shared<RecipientsView>(recorder);
    // Every row is given the full set of three, itself included. The rows have no common parent
    // layout that could align them, so this list is how they come to agree on the column.
    for (const auto& row : {to, cc, bcc}) {
        root->view()->addSubview(row);
        row->addSiblingRecipientViews({to, cc, bcc});
    }
    // Three short names and one that is wider than the row on its own. The long one is at index 3,
    // which is the button checked for shortening further down.
    to->setTitle(u"To:"_s, people({u"Ann Archer"_s, u"Ben Baker"_s, u"Cleo Cook"_s,
                                   u"Someone With A Very Long Name That Does Not Fit One Line"_s}));
    cc->setTitle(u"Cc:"_s, people({u"Carl"_s}));
    // This title is clearly the longest of the three, so it sets the column now, and hiding its
    // row later must make the column narrower. With a short title here the last column check could
    // not fail.
    bcc->setTitle(u"Blind copies:"_s, people({u"Bea"_s}));
    const double width = 240;
    double y = 0;
    for (const auto& row : {to, cc, bcc}) {
        // The row is shown before it is measured, because a hidden row takes no part in the shared
        // column.
        row->setRowHidden(false);
        // Just the width limits the row. The height passed in is 0, and the height that comes
        // back, with all wrapped lines, becomes the frame's height and moves the next row down.
        const QSizeF size = row->sizeThatFits(QSizeF(width, 0));
        row->setFrame(QRectF(16, y, size.width(), size.height()));
        y += size.height() + 8;
    }
    // Button frames are read below, so the pending layout has to run first.
    window->layoutIfNeeded();
    // The widest visible title sets the column of all rows.
    const double column = to->buttonAtIndex(0)->frame().x();
    EXPECT_EQ(cc->buttonAtIndex(0)->frame().x(), column);
    EXPECT_EQ(bcc->buttonAtIndex(0)->frame().x(), column);
    EXPECT_EQ(to->leftMarginContentOffset(), column);
    // A name that does not fit starts a line of its own at the column, cut to the row's width.
    DynamicTypeButton* longest = to->buttonAtIndex(3);
    // Starting at the column rather than at the row's left edge keeps wrapped lines clear of the
    // title.
    EXPECT_EQ(longest->frame().x(), column);
    EXPECT_GT(longest->frame().y(), to->buttonAtIndex(0)->frame().y());
    // Frames are relative to the row, so the limit is the row's width without its offset of 16.
    // The half point leaves room for fractional text widths.
    EXPECT_LE(longest->frame().right(), width + 0.5);
    // The long name has the common button height, which shows that it was cut to one line and not
    // wrapped inside its button.
    EXPECT_EQ(to->getRecipientButtonHeight(), longest->frame().height());

    // A hidden row does not widen the column.
    bcc->setRowHidden(true);
    to->layoutIfNeeded();
    // The hidden row is another view than the one read here, so this row is marked by hand. The
    // pass that follows then works out the column from the rows still showing.
    to->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_LT(to->leftMarginContentOffset(), column);
    // A hidden row also gives up its vertical space, so rows below it can close the gap.
    EXPECT_EQ(bcc->verticalHeightBetweenFields(), 0);

    // A row without recipients never shows.
    auto empty = std::make_shared<RecipientsView>(recorder);
    root->view()->addSubview(empty);
    empty->setTitle(u"Bcc:"_s, {});
    // Asking for the row to be shown is not enough: with an empty recipient list it stays hidden
    // whatever the caller requests.
    empty->setRowHidden(false);
    EXPECT_TRUE(empty->isHidden());

    // A tap reports its recipient, once.
    uitest::tap(*cc->buttonAtIndex(0));
    // This stops the test on a wrong count, since front() on an empty vector would be undefined. A
    // size of 2 would mean the tap was reported twice, for example through a sibling.
    ASSERT_EQ(recorder->tapped.size(), 1u);
    EXPECT_EQ(recorder->tapped.front().emailAddress(), u"carl@example.test"_s);
}

TEST_F(MessageViewParts, RightToLeftRowsAndTheSubjectsSelectAll) {
    // The look is chosen before any view is made, and the mirrored positions below depend on it.
    useLook({ui::UserInterfaceIdiom::Phone, true, false});
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    auto row = std::make_shared<RecipientsView>();
    root->view()->addSubview(row);
    row->setTitle(u"To:"_s, people({u"Ann"_s, u"Ben"_s}));
    row->setRowHidden(false);
    // The height is measured for the same width of 300 that the frame gets; otherwise the lines
    // could wrap differently from what was measured.
    row->setFrame(QRectF(0, 0, 300, row->sizeThatFits(QSizeF(300, 0)).height()));
    window->layoutIfNeeded();
    // Mirrored: the title at the right, the first name left of it.
    EXPECT_GT(row->titleLabel()->frame().x(), 200);
    EXPECT_LT(row->buttonAtIndex(0)->frame().right(), row->titleLabel()->frame().x());
    // The second name lies left of the first, so the reading order is mirrored too and not just
    // the side of the title.
    EXPECT_LT(row->buttonAtIndex(1)->frame().right(), row->buttonAtIndex(0)->frame().x());

    auto subject = MessageSubjectFieldTextView::textViewWithFont(FontUtils::helveticaNeueLightHeadline(),
                                                                 Qt::black, false, false);
    root->view()->addSubview(subject);
    subject->setText(u"Quarterly figures"_s);
    // The subject has 17 characters. Selecting 0+17 covers all of it, so select-all is no longer
    // offered, while 0+16 leaves one character out and offers it again. Copy needs a selection of
    // at least one character, so it is refused just for 0+0.
    const struct {
        qsizetype start, length;
        bool selectAll, copy;
    } cases[] = {{0, 0, true, false}, {3, 4, true, true}, {0, 17, false, true}, {0, 16, true, true}};
    for (const auto& c : cases) {
        subject->setSelectedRange(c.start, c.length);
        EXPECT_EQ(subject->canPerformAction(u"selectAll:"_s), c.selectAll) << c.start << "+" << c.length;
        EXPECT_EQ(subject->canPerformAction(u"copy:"_s), c.copy) << c.start << "+" << c.length;
        // Paste is refused for every selection, because the subject can be read and copied but not
        // edited.
        EXPECT_FALSE(subject->canPerformAction(u"paste:"_s));
    }
}

TEST_F(MessageViewParts, PreviousAndNextStepThroughTheList) {
    // Ten rows whose ids and bodies carry their index, so a page's text tells which row it came
    // from. Row i is titled i + 1: row 2 shows "3 of 10".
    std::vector<MessageItemPtr> messages;
    for (int i = 0; i < 10; ++i)
        messages.push_back(htmlMessage(u"step%1"_s.arg(i), u"<p>Message %1</p>"_s.arg(i)));
    ASSERT_TRUE(context_->save());
    showList(messages);
    MessageViewController* screen = open(2);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), u"3 of 10"_s);
    // The arrows belong to the list host's selector and not to the message screen. A press moves
    // the list's selection, and the screen follows it.
    UpDownControl& control = *host->selector()->upDownControl();
    EXPECT_TRUE(control.upButton()->isEnabled());
    EXPECT_TRUE(control.downButton()->isEnabled());
    EXPECT_EQ(navigation->navigationBar()->topItem(), &screen->navigationItem());

    // Stepping does not push a new screen: the same controller takes the next message. That is why
    // `screen` is still used after each step, and why the page has to be awaited again before its
    // text is read.
    uitest::tap(*control.downButton());
    ASSERT_TRUE(waitForPage(*screen));
    EXPECT_EQ(screen->message(), messages[3]);
    EXPECT_EQ(screen->title(), u"4 of 10"_s);
    // The list's own selection moved along. The next step starts from it, so the list and the
    // screen must not drift apart.
    EXPECT_EQ(host->tableView()->indexPathForSelectedRow()->row, 3);
    EXPECT_TRUE(screen->bodyWebView()->plainText().contains(u"Message 3"_s));

    // Up to the first row: up is disabled there; down to the last: down is.
    for (int i = 0; i < 3; ++i)
        uitest::tap(*control.upButton());
    // Three steps from row 3 lead to row 0. The title is checked without waiting for the page, as
    // it changes with the message and not with the loaded body.
    EXPECT_EQ(screen->title(), u"1 of 10"_s);
    EXPECT_FALSE(control.upButton()->isEnabled());
    EXPECT_TRUE(control.downButton()->isEnabled());
    uitest::tap(*control.upButton());
    EXPECT_EQ(screen->message(), messages[0]) << "nothing before the first row";
    // The selection jumps to row 8, the last but one, so a single press of the down handler
    // reaches row 9, where down has nowhere left to go.
    host->selectRowAtIndex(8);
    host->selector()->downPressed(control);
    EXPECT_EQ(screen->title(), u"10 of 10"_s);
    EXPECT_FALSE(control.downButton()->isEnabled());
    EXPECT_TRUE(control.upButton()->isEnabled());
    ASSERT_TRUE(waitForPage(*screen));
    ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
    saveScreenshot(u"message_view_previous_next"_s);

    // Without a selected row a press changes nothing.
    host->tableView()->deselectRowAtIndexPath(ui::IndexPath::forRowInSection(9, 0), false);
    // The handler is called directly, so it has to cope by itself with a list that has no selected
    // row: it must not step from the row last shown.
    host->selector()->upPressed(control);
    EXPECT_EQ(screen->message(), messages[9]);
    EXPECT_EQ(screen->title(), u"10 of 10"_s);
}

TEST_F(MessageViewParts, OneRowDisablesBothArrowsAndArabicShowsItsOwnDigits) {
    auto only = htmlMessage(u"only"_s, u"<p>Only</p>"_s);
    ASSERT_TRUE(context_->save());
    showList({only});
    ASSERT_TRUE(open(0));
    // The single row is the first and the last at once, so both end rules apply together.
    EXPECT_FALSE(host->selector()->upDownControl()->upButton()->isEnabled());
    EXPECT_FALSE(host->selector()->upDownControl()->downButton()->isEnabled());

    {
        // The title is the list's position title: in Arabic with Eastern Arabic digits.
        testsupport::ScopedEnvironment saved({"LANGUAGE"});
        qputenv("LANGUAGE", "ar");
        // Changing the variable is not enough, so the locale is told to read it again. The screen
        // is then popped and opened anew, which builds its title under the new language.
        fnd::Locale::currentLocaleDidChange();
        navigation->popViewControllerAnimated(false);
        MessageViewController* screen = open(0);
        // A failed open gives an empty string and so a mismatch, not an early return. Returning
        // here would skip the locale refresh after the block and leave Arabic set for later tests.
        // U+0661 is the Arabic-Indic digit one.
        EXPECT_EQ(screen ? screen->title() : QString(), u"\u0661 of \u0661"_s);
    }
    // This has to come after the block's end, where the saved LANGUAGE is put back; inside the
    // block it would read "ar" again.
    fnd::Locale::currentLocaleDidChange();
}

TEST_F(MessageViewParts, TheScreensRulesAsTables) {
    using MessageViewRules::ToolbarState;
    // Toolbar by folder and kind of message.
    auto search = MessageItemSearchResult::insertInManagedObjectContext(context_);
    // The search result sits in the same inbox and account as the plain inbox message, so the
    // different toolbar comes from its kind and not from its folder.
    search->setParentFolder(inbox_);
    search->setExchangeAccount(account_);
    search->addToRecipientsObject(address(u"a@example.test"_s, u"A"_s));
    auto processing = message(u"processing"_s);
    // With crypto progress at 1 this message should differ from the ordinary inbox row in the
    // fourth flag alone.
    processing->setCryptoProgressValue(1);
    // The flags follow the order of ToolbarState's fields. A null message stands for no selection,
    // and `throwAway` then changes just the fourth flag. The fifth flag is true in every row.
    const struct {
        const char* name;
        MessageItem* message;
        bool throwAway;
        ToolbarState state;
    } toolbars[] = {
        {"none", nullptr, false, {false, false, false, false, true}},
        {"none, thrown away", nullptr, true, {false, false, false, true, true}},
        {"inbox", message(u"in"_s).get(), false, {true, true, true, true, true}},
        {"drafts", message(u"d"_s, 0, drafts_).get(), false, {true, false, true, false, true}},
        {"outbox", message(u"o"_s, 0, outbox_).get(), false, {false, false, true, false, true}},
        {"search result", search.get(), false, {false, false, false, true, true}},
        {"S/MIME processing", processing.get(), false, {true, true, true, false, true}},
    };
    for (const auto& c : toolbars)
        EXPECT_EQ(MessageViewRules::toolbarStateForMessage(c.message, c.throwAway), c.state) << c.name;

    // The pictures prompt.
    InlinePictureFacts none;
    // Automatic download covers inline parts only. With these facts 3 parts and 1 remote picture
    // leave 1 pending, hence the singular title, and 3 parts alone leave 0 and no prompt.
    InlinePictureFacts wifi;
    wifi.autoDownloadAttachmentsOnWifi = wifi.onWifi = true;
    InlinePictureFacts allowedMessage;
    allowedMessage.messageAllowed = true;
    InlinePictureFacts allowedSender;
    allowedSender.senderAlwaysAllowed = true;
    InlinePictureFacts always;
    always.alwaysLoadInlineImages = true;
    // Mode 0 offers to show the pictures, mode 1 offers to always show them from this sender, and
    // mode 2 hides the button and has no title. An allowed message moves from mode 0 to 1 while
    // something is still pending, and to 2 once nothing is.
    const struct {
        const char* name;
        InlinePictureFacts facts;
        qint64 inlineParts;
        qsizetype remote;
        int mode;
        QString title;
    } prompts[] = {
        {"nothing to load", none, 0, 0, 2, QString()},
        {"one part", none, 1, 0, 0, u"Show picture"_s},
        {"two parts", none, 2, 0, 0, u"Show pictures"_s},
        {"a part and a remote picture", none, 1, 1, 0, u"Show pictures"_s},
        {"parts on Wi-Fi with automatic download", wifi, 3, 0, 2, QString()},
        {"remote pictures on Wi-Fi with automatic download", wifi, 3, 1, 0, u"Show picture"_s},
        {"allowed this run", allowedMessage, 2, 0, 1, u"Always show pictures from this sender"_s},
        {"allowed and all downloaded", allowedMessage, 0, 0, 2, QString()},
        {"sender always allowed", allowedSender, 2, 2, 2, QString()},
        {"setting always loads", always, 2, 2, 2, QString()},
    };
    for (const auto& c : prompts) {
        // The three rules are run as a chain, each fed by the one before: the count decides the
        // mode, and mode and count together decide the title. One part and one remote picture
        // count as 2, hence the plural.
        const qsizetype pending = MessageViewRules::pendingPictureCount(c.facts, c.inlineParts, c.remote);
        const int mode = MessageViewRules::showImagesPromptMode(c.facts, pending);
        EXPECT_EQ(mode, c.mode) << c.name;
        EXPECT_EQ(MessageViewRules::showImagesPromptTitle(mode, pending), c.title) << c.name;
    }
    EXPECT_TRUE(wifi.mayDownloadInlineParts());
    EXPECT_FALSE(wifi.mayFetchRemoteContent()) << "remote pictures only on the user's own choice";

    // The button under the body, the priority text, the sent-mail layout.
    EXPECT_EQ(MessageViewRules::loadCompleteMessageButtonTitle(false, 0), u"Download complete message"_s);
    EXPECT_EQ(MessageViewRules::loadCompleteMessageButtonTitle(false, 2'500'000),
              u"Download complete message\n2.5 MB"_s);
    EXPECT_EQ(MessageViewRules::loadCompleteMessageButtonTitle(true, 2'500'000), u"Re-fetch message"_s);
    EXPECT_EQ(MessageViewRules::stringForImportanceValue(2), u"High priority"_s);
    EXPECT_EQ(MessageViewRules::stringForImportanceValue(0), u"Low priority"_s);
    // Normal importance and a missing value both give no text, so just the two extremes are ever
    // labelled.
    EXPECT_EQ(MessageViewRules::stringForImportanceValue(1), QString());
    EXPECT_EQ(MessageViewRules::stringForImportanceValue(std::nullopt), QString());
    // The messages differ in nothing but their folder. The layout is used for the folders that
    // hold the user's own mail: drafts, sent and outbox.
    const struct {
        FolderPtr folder;
        bool sentLayout;
    } layouts[] = {{inbox_, false}, {drafts_, true}, {sent_, true},
                   {outbox_, true}, {trash_, false}, {archive_, false}};
    for (const auto& c : layouts)
        EXPECT_EQ(MessageViewRules::usesSentMailLayout(*message(u"l"_s, 0, c.folder)), c.sentLayout)
            << c.folder->folderId().toStdString();

    // The signature mark: trusted only when the signer checked out.
    installMessageSecurityServices();
    // Builds a message with a signature state and a certificate record. Trust and error are set
    // separately, and the record is stored in archived form, so the rule under test has to read it
    // back from the message.
    const auto signedWith = [&](bool trusted, bool withError) {
        auto m = message(u"s"_s);
        m->setMimeStateValue(11);
        CertificateInfo info;
        info.crypto = 2;
        if (withError)
            info.setError(fnd::Error::withDescription(u"SMimeErrorDomain"_s, 2, u"unable to get issuer"_s));
        if (trusted)
            info.setIsCertTrusted(true);
        // The archive is taken last, since it holds the record as it is at that moment; trust or
        // an error set afterwards would not reach the message.
        m->setCertificateInfo(info.archivedData());
        return m;
    };
    using Mark = MessageViewRules::SignatureMark;
    EXPECT_EQ(MessageViewRules::signatureMarkForMessage(*signedWith(true, false), false), Mark::Trusted);
    EXPECT_EQ(MessageViewRules::signatureMarkForMessage(*signedWith(false, true), false), Mark::NotTrusted);
    EXPECT_EQ(MessageViewRules::signatureMarkForMessage(*signedWith(true, false), true), Mark::None)
        << "the sent-mail layout shows no mark";
    EXPECT_EQ(MessageViewRules::signatureMarkForMessage(*message(u"plain"_s), false), Mark::None);
    // The services are global, so they are taken out again to keep them from reaching later tests.
    MailModelServices::setSMime(nullptr);
    MailModelServices::setRightsManagement(nullptr);
}

} // namespace message_view_parts_test
