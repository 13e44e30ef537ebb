// The message screen over a real store, opened from the list host with real taps: the header's
// content and details, the cleaned body in its page (nothing of the body runs), the read mark, the
// marks following the store, the scroll position across header changes, the tablet placeholder,
// the screenshots in the four looks, and senders, subjects and recipients with bidirectional
// controls shown isolated in the header.
#include "BidiCases.h"
#include "ComposedTabletPanes.h"
#include "MessageViewFixture.h"
#include "messagebody/HtmlSanitizer.h"
#include "messagebody/MessageLoader.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/webengine/ContentSchemes.h"
#include "platform/webengine/WebEngineView.h"
#include "store/Settings.h"
#include "store/StoreLog.h"
#include "store/TKUserManager.h"
#include "ui/documentpreview/DocumentOverlayStatusView.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/messageview/MessageBodyPage.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/DynamicTypeTruncatingLabel.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/WebViewUtils.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace message_view_screen_test {

using messageviewtest::MessageViewFixture;

class MessageViewScreen : public MessageViewFixture {
protected:
    // A message from Bob to many people, with a Cc, a sender on behalf of Bob and high importance.
    MessageItemPtr crowdedMessage(const QString& itemId) {
        auto m = htmlMessage(itemId, u"<p>Dear all,</p><p>the figures for the third quarter are attached. "
                                     u"<b>Sales</b> went up in every region.</p><p>Regards, Bob</p>"_s);
        m->setSubject(u"Quarterly figures for every region and team"_s);
        m->setFrom(address(u"bob@example.test"_s, u"Bob Builder"_s));
        m->setSender(address(u"assistant@example.test"_s, u"Ada Assistant"_s));
        const QStringList names = {u"Ann Archer"_s,   u"Ben Baker"_s,  u"Cleo Cook"_s,    u"Dan Driver"_s,
                                   u"Eve Engineer"_s, u"Fay Farmer"_s, u"Gus Gardener"_s, u"Hal Hunter"_s};
        for (const QString& name : names)
            m->addToRecipientsObject(address(name.section(u' ', 0, 0).toLower() + u"@example.test"_s, name));
        m->addCcRecipientsObject(address(u"carl@example.test"_s, u"Carl Cc"_s));
        m->setImportanceValue(2);
        m->setIsReadValue(false);
        return m;
    }
};

TEST_F(MessageViewScreen, OpeningShowsTheHeaderAndTheCleanedBodyAndMarksTheMessageRead) {
    auto m = htmlMessage(
        u"m1"_s, u"<html><head><title>Untouched</title></head><body><p>Hello "
                 u"there</p><script>document.title='pwned'</script>"
                 u"<img src=\"x\" onerror=\"document.title='pwned by handler'\">"
                 u"<a href=\"javascript:document.title='pwned by link'\">figures</a></body></html>"_s);
    m->setFrom(address(u"bob@example.test"_s, QString()));
    m->addToRecipientsObject(address(u"me@example.test"_s, u"Me Myself"_s));
    m->setSubject(QString());
    m->setIsReadValue(false);
    ASSERT_TRUE(context_->save());
    showList({m});
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    // A sender without a name shows the address; a message without a subject the placeholder.
    EXPECT_EQ(ButtonUtils::defaultTitle(*screen->senderNameButton()), u"bob@example.test"_s);
    EXPECT_EQ(screen->subjectTextView()->text(), fnd::localized(u"(No subject)"));
    EXPECT_TRUE(screen->bodyWebView()->plainText().contains(u"Hello there"_s));
    EXPECT_EQ(eval(*screen, u"document.title"_s), QString());
    EXPECT_EQ(eval(*screen, u"document.scripts.length"_s), u"0"_s);
    EXPECT_EQ(screen->bodyLoadType(), MessageViewController::MessageBodyLoadTypeEnvelope);
    // Marked read once the page was handed over, in the store and for the server's next sync.
    EXPECT_TRUE(testsupport::waitUntil([&] { return m->isReadValue(); }));
    const auto rows = query(u"SELECT isRead, isServerRead FROM MessageItem WHERE itemId = 'm1'"_s);
    ASSERT_TRUE(rows && rows->size() == 1) << "no stored row";
    EXPECT_EQ(rows->front().at(0), u"1"_s);
    EXPECT_NE(rows->front().at(1), u"1"_s);
}

// The body's page in the application's look, at the default and the largest text size: the body's
// text in its face and text colour, links in the accent, thin scroll bars beside the header's marks.
TEST_F(MessageViewScreen, TheBodysPageHasTheApplicationsFaceColoursAndThinScrollBars) {
    auto m = htmlMessage(u"look"_s, u"<p>The figures are in.</p><p><a href='https://example.test/'>"
                                    u"the figures</a></p>"_s +
                                        u"<p>More words below.</p>"_s.repeated(60));
    ASSERT_TRUE(context_->save());
    for (const uitest::Look& wanted : {uitest::kScreenLooks[0], uitest::kScreenLooks[3]}) {
        SCOPED_TRACE(wanted.name().toStdString());
        useLook(wanted);
        showList({m});
        MessageViewController* screen = open(0);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return screen->bodyWebView()->plainText().contains(u"The figures are in."_s); }, 20.0));
        const uitest::PageLook look = uitest::pageLook(*screen->bodyWebView(), u"p"_s);
        ASSERT_TRUE(look.answered);
        EXPECT_TRUE(look.applicationFace);
        EXPECT_EQ(look.textColour, u"rgb(51, 51, 51)"_s);
        EXPECT_EQ(look.linkColour, u"rgb(157, 83, 220)"_s);
        EXPECT_EQ(look.scrollBarWidth, 5);
        saveScreenshot(u"message_view_body_look_"_s + wanted.name());
    }
}

// A body that takes the cleaner several slices streams to the page as it is cleaned: the page's
// document ends byte for byte as the whole cleaned page (made with the insets it started with); a
// body that fails part way shows its text instead, and a message set while its body streams shows
// only the new message.
TEST_F(MessageViewScreen, ALongBodyStreamsToThePageAndEndsAsTheWholeCleanedPage) {
    const QString paragraphs =
        u"<p class=\"c\">Paragraph <b>bold</b> <a href=\"https://example.test/\">link</a></p>"_s.repeated(
            6000);
    const QString streamed =
        u"<html><head><style>p.c { color: #123456 }</style></head><body bgcolor=\"#abcdef\">"_s + paragraphs +
        u"</body></html>"_s;
    const QString failing = u"<html><body>"_s + paragraphs + u"<div>"_s.repeated(300) + u"</body></html>"_s;
    auto first = htmlMessage(u"streamed"_s, streamed);
    auto second = htmlMessage(u"failing"_s, failing);
    auto third = htmlMessage(u"long"_s, streamed);
    auto fourth = htmlMessage(u"short"_s, u"<p>Only the new one</p>"_s);
    ASSERT_TRUE(context_->save());
    showList({first, second, third, fourth});
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->bodyLoadType(), MessageViewController::MessageBodyLoadTypeEnvelope);
    const auto document = screen->bodyWebView()->streamedDocument();
    ASSERT_TRUE(document);
    const QByteArray written = document->written();
    const auto insets = QRegularExpression(u"<style>html \\{ overflow-anchor[^<]*</style>"_s)
                            .match(QString::fromUtf8(written));
    ASSERT_TRUE(insets.hasMatch());
    const auto cleaned = messagebody::HtmlSanitizer::sanitize(streamed);
    ASSERT_TRUE(cleaned);
    const messagebody::MessageLoader::DocumentAttributes attributes{
        {messagebody::MessageLoader::DocumentAttributeBodyBackgroundColor, cleaned->backgroundColor}};
    EXPECT_EQ(written, ui::outsideContentEnvelope(cleaned->innerHtml, false,
                                                  insets.captured() +
                                                      MessageBodyPage::headForMessagePage(
                                                          WebViewUtils::currentTextSizeAdjust(), attributes))
                           .toUtf8());

    // Failing part way: the text page, loaded whole.
    screen->setMessage(second);
    ASSERT_TRUE(waitForPage(*screen));
    EXPECT_EQ(screen->bodyLoadType(), MessageViewController::MessageBodyLoadTypeLegacy);
    EXPECT_TRUE(screen->bodyWebView()->plainText().contains(u"Paragraph bold link"_s));
    EXPECT_FALSE(screen->bodyWebView()->streamedDocument());

    // Another message while the long one streams.
    screen->setMessage(third);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto streaming = screen->bodyWebView()->streamedDocument();
        return streaming && streaming->written().contains("Paragraph");
    }));
    ASSERT_EQ(screen->bodyLoadType(), MessageViewController::MessageBodyLoadTypeNone);
    screen->setMessage(fourth);
    ASSERT_TRUE(waitForPage(*screen));
    for (int i = 0; i < 5; ++i)
        testsupport::drainMainQueue();
    EXPECT_EQ(screen->bodyLoadType(), MessageViewController::MessageBodyLoadTypeEnvelope);
    EXPECT_TRUE(screen->bodyWebView()->plainText().contains(u"Only the new one"_s));
    EXPECT_FALSE(screen->bodyWebView()->plainText().contains(u"Paragraph"_s));
    EXPECT_FALSE(screen->bodyWebView()->isLoading());
}

TEST_F(MessageViewScreen, TheHeaderCollapsesAndExpandsItsRecipients) {
    auto m = crowdedMessage(u"crowded"_s);
    ASSERT_TRUE(context_->save());
    showList({m});
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    // Collapsed: the summary shortens itself, the "Sent by:" label is under it, no rows.
    EXPECT_FALSE(screen->recipientSummary()->isHidden());
    EXPECT_FALSE(screen->sentByLabel()->isHidden());
    EXPECT_TRUE(screen->sentByLabel()->fullString().contains(u"Ada Assistant"_s));
    EXPECT_TRUE(screen->toFieldsView()->isHidden());
    EXPECT_FALSE(screen->expandDetailsButton()->isHidden());
    EXPECT_FALSE(screen->mailPriorityIndicator()->isHidden());
    EXPECT_EQ(screen->mailPriorityIndicator()->accessibilityLabel(), u"High priority"_s);
    const QString collapsedDate = screen->mailTimeStampLabel()->text();
    const double collapsedHeight = screen->headerHeight();
    ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
    saveScreenshot(u"message_view_recipients_collapsed"_s);

    uitest::tap(*screen->expandDetailsButton());
    window->layoutIfNeeded();
    EXPECT_TRUE(screen->showRecipientDetails());
    EXPECT_TRUE(screen->recipientSummary()->isHidden());
    EXPECT_FALSE(screen->toFieldsView()->isHidden());
    EXPECT_FALSE(screen->ccFieldsView()->isHidden());
    EXPECT_TRUE(screen->bccFieldsView()->isHidden()) << "no Bcc recipients, no Bcc row";
    EXPECT_FALSE(screen->senderView()->isHidden());
    EXPECT_EQ(screen->toFieldsView()->recipientsCount(), 8);
    EXPECT_GT(screen->headerHeight(), collapsedHeight);
    // Every row starts its names at one column.
    const double column = screen->toFieldsView()->buttonAtIndex(0)->frame().x();
    EXPECT_EQ(screen->ccFieldsView()->buttonAtIndex(0)->frame().x(), column);
    EXPECT_EQ(screen->senderView()->buttonAtIndex(0)->frame().x(), column);
    // The full date and the long time when expanded.
    EXPECT_NE(screen->mailTimeStampLabel()->text(), collapsedDate);
    EXPECT_GT(screen->mailTimeStampLabel()->text().size(), collapsedDate.size());
    ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
    saveScreenshot(u"message_view_recipients_expanded"_s);

    // A name tapped opens the contact screen for that address.
    uitest::tap(*screen->ccFieldsView()->buttonAtIndex(0));
    ASSERT_EQ(recorded.contactsShown.size(), 1u);
    EXPECT_EQ(recorded.contactsShown.front(), u"carl@example.test"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() != screen; }));
    navigation->popViewControllerAnimated(false);
    window->layoutIfNeeded();

    uitest::tap(*screen->collapseDetailsButton());
    window->layoutIfNeeded();
    EXPECT_FALSE(screen->showRecipientDetails());
    EXPECT_EQ(screen->mailTimeStampLabel()->text(), collapsedDate);
    EXPECT_EQ(screen->headerHeight(), collapsedHeight);
}

// Each case of the table as the sender's name, the subject and a recipient's name: the header shows
// each isolated, its controls removed (the sender's button, the subject, the collapsed summary, the
// recipient's button). The header of the override's message is photographed: "Invoicefdp.exe" reads
// in the order it was written, not "Invoiceexe.pdf".
TEST_F(MessageViewScreen, OutsideTextsInTheHeaderAreShownIsolated) {
    const auto cases = testsupport::bidiCases();
    std::vector<MessageItemPtr> messages;
    for (size_t i = 0; i < cases.size(); ++i) {
        auto m = htmlMessage(u"bidi-%1"_s.arg(i), u"<p>Hello</p>"_s);
        m->setDateTimeReceived(fnd::Date::now().addingTimeInterval(-60.0 * double(i)));
        m->setFrom(address(u"sender%1@example.test"_s.arg(i), cases[i].outside));
        m->setSubject(cases[i].outside);
        m->addToRecipientsObject(address(u"to%1@example.test"_s.arg(i), cases[i].outside));
        messages.push_back(m);
    }
    ASSERT_TRUE(context_->save());
    showList(messages);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        MessageViewController* screen = open(qsizetype(i));
        ASSERT_TRUE(screen);
        ASSERT_EQ(screen->subjectTextView()->text(), cases[i].shown) << "not the row of this case";
        EXPECT_EQ(ButtonUtils::defaultTitle(*screen->senderNameButton()), cases[i].shown);
        EXPECT_TRUE(screen->recipientSummary()->fullString().contains(cases[i].shown))
            << screen->recipientSummary()->fullString().toStdString();
        uitest::tap(*screen->expandDetailsButton());
        window->layoutIfNeeded();
        ASSERT_NE(screen->toFieldsView()->buttonAtIndex(0), nullptr);
        EXPECT_EQ(ButtonUtils::defaultTitle(*screen->toFieldsView()->buttonAtIndex(0)), cases[i].shown);
        if (i == 0) {
            ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
            saveScreenshot(u"message_view_header_right_to_left_override"_s);
        }
        uitest::tap(*screen->collapseDetailsButton());
        navigation->popViewControllerAnimated(false);
        window->layoutIfNeeded();
    }
}

TEST_F(MessageViewScreen, TheMarksFollowTheStoreAndTheBodyStaysInPlaceWhenTheHeaderGrows) {
    QString paragraphs;
    for (int i = 0; i < 80; ++i)
        paragraphs += u"<p>Paragraph %1 of a long body.</p>"_s.arg(i);
    auto m = crowdedMessage(u"long"_s);
    m->itemBody()->setBody(paragraphs);
    ASSERT_TRUE(context_->save());
    showList({m});
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(testsupport::waitUntil([&] { return m->isReadValue(); }));
    EXPECT_TRUE(screen->unreadIndicator()->isHidden());
    EXPECT_TRUE(screen->flaggedImage()->isHidden());

    // A change saved by a worker reaches the marks through the main context.
    const auto worker = ManagedObjectContextUtils::createContext();
    const auto there = std::static_pointer_cast<MessageItem>(worker->objectWithID(m->objectID()));
    ASSERT_TRUE(there);
    there->setIsFlaggedValue(true);
    there->setIsReadValue(false);
    ASSERT_TRUE(worker->save());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen->flaggedImage()->isHidden(); }));
    EXPECT_FALSE(screen->unreadIndicator()->isHidden());

    // Scrolled into the body, expanding the details does not move the body on screen.
    ui::WebEngineView& web = *screen->bodyWebView();
    ASSERT_TRUE(testsupport::waitUntil([&] { return web.contentsSize().height() > 1500; }));
    web.setScrollPosition(QPointF(0, 600));
    ASSERT_TRUE(testsupport::waitUntil([&] { return std::abs(web.scrollPosition().y() - 600) < 1; }));
    const double before = screen->headerHeight();
    screen->onPreviewTextLabelPressed();
    window->layoutIfNeeded();
    const double grown = screen->headerHeight() - before;
    ASSERT_GT(grown, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return std::abs(web.scrollPosition().y() - (600 + grown)) < 1.5;
    })) << web.scrollPosition().y()
        << " after the header grew by " << grown;

    // At the header's top, a new text size keeps the header's top in view.
    web.setScrollPosition(QPointF(0, 0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return web.scrollPosition().y() < 0.5; }));
    {
        uitest::LookSetUp largest({ui::UserInterfaceIdiom::Phone, false, true});
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            return screen->subjectTextView()->font().pointSize() > 20;
        }));
        EXPECT_TRUE(testsupport::waitUntil([&] { return web.scrollPosition().y() < 0.5; }));
        EXPECT_EQ(web.topInset(), screen->headerHeight());
    }
}

// The body's first line starts below the header at the largest text size: from the page's first
// paint (its document ready, before its load has finished) on the next message, and after the text
// size changed under an open message (header and page refit at different times).
TEST_F(MessageViewScreen, TheBodyStartsBelowTheHeaderAtTheLargestTextSize) {
    // The top of the body's first text in the web view's points, from the page itself.
    const QString firstTop = u"String(document.body.firstElementChild.getBoundingClientRect().top)"_s;
    const auto firstLineTop = [&](MessageViewController& screen, const QString& script) {
        return eval(screen, script).toDouble() * screen.bodyWebView()->zoomScale();
    };
    const auto headerBottom = [&](MessageViewController& screen) {
        return screen.headerView()->frame().bottom();
    };
    auto first = crowdedMessage(u"largest-first"_s);
    auto next = crowdedMessage(u"largest-next"_s);
    auto changed = crowdedMessage(u"largest-changed"_s);
    ASSERT_TRUE(context_->save());

    {
        uitest::LookSetUp largest({ui::UserInterfaceIdiom::Phone, false, true});
        showList({first, next, changed});
        MessageViewController* screen = open(0);
        ASSERT_TRUE(screen);
        // The next message's page notes where its first line was when its document was ready.
        screen->bodyWebView()->setApplicationWorldScript(u"window.vqReadyTop = "_s + firstTop + u";"_s);
        uitest::tap(*screen->upDownSelector()->upDownControl()->downButton());
        ASSERT_TRUE(waitForPage(*screen));
        ASSERT_EQ(screen->message(), next);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !eval(*screen, u"window.vqReadyTop"_s).isEmpty(); }));
        EXPECT_GE(firstLineTop(*screen, u"window.vqReadyTop"_s), headerBottom(*screen) - 0.5)
            << "under the header at the first paint";
        EXPECT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            return firstLineTop(*screen, firstTop) >= headerBottom(*screen) - 0.5;
        })) << firstLineTop(*screen, firstTop)
            << " against the header's " << headerBottom(*screen);
        navigation->popViewControllerAnimated(false);
    }

    MessageViewController* screen = open(2);
    ASSERT_TRUE(screen);
    const double smallHeader = headerBottom(*screen);
    uitest::LookSetUp largest({ui::UserInterfaceIdiom::Phone, false, true});
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        return headerBottom(*screen) > smallHeader + 20;
    }));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        return firstLineTop(*screen, firstTop) >= headerBottom(*screen) - 0.5;
    })) << firstLineTop(*screen, firstTop)
        << " against the header's " << headerBottom(*screen);
    EXPECT_LT(screen->bodyWebView()->scrollPosition().y(), 0.5);
}

TEST_F(MessageViewScreen, TheFourLooks) {
    for (const auto& wanted : uitest::kScreenLooks) {
        SCOPED_TRACE(wanted.name().toStdString());
        useLook(wanted);
        auto m = crowdedMessage(u"look-"_s + wanted.name());
        ASSERT_TRUE(context_->save());
        if (wanted.idiom == ui::UserInterfaceIdiom::Pad) {
            // The tablet as the application composes it over this case's store: the menu column and
            // the mail list beside the message pane, the real ones.
            Settings::setOrganizeByThread(false);
            TKUserManager::sharedInstance().setLoggedOnAccountId(account_->accountId());
            auto composed = std::make_unique<uitest::ComposedTabletPanes>(context_);
            composed->showMail(*window);
            const auto screen = uitest::ComposedTabletPanes::shownScreen<MessageViewController>(*window);
            ASSERT_TRUE(screen);
            const auto list = uitest::ComposedTabletPanes::shownScreen<MessageFolderViewController>(*window);
            ASSERT_TRUE(list);
            // No message yet: the placeholder.
            ASSERT_TRUE(screen->tapAnyMessageView());
            EXPECT_FALSE(screen->tapAnyMessageView()->isHidden());
            EXPECT_TRUE(screen->bodyWebView()->isHidden());
            saveScreenshot(u"message_view_tablet_no_message"_s);
            // A tap on the message's row shows it in the pane.
            ui::TableView* table = list->tableView();
            ASSERT_TRUE(table);
            qsizetype row = -1;
            ASSERT_TRUE(testsupport::waitUntil([&] {
                window->layoutIfNeeded();
                for (qsizetype r = 0; table->numberOfSections() > 0 && r < table->numberOfRowsInSection(0);
                     ++r)
                    if (auto item = std::dynamic_pointer_cast<MessageItem>(list->objectAtIndexPath({0, r}));
                        item && item->itemId() == m->itemId())
                        row = r;
                return row >= 0;
            }));
            uitest::tapAt(*window,
                          table->convertRectToView(table->rectForRowAtIndexPath({0, row}), nullptr).center());
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return screen->message() && screen->message()->itemId() == m->itemId(); }));
            ASSERT_TRUE(waitForPage(*screen));
            EXPECT_TRUE(screen->tapAnyMessageView()->isHidden());
            ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 64));
            saveScreenshot(u"message_view_"_s + wanted.name());
            screen->setMessage(nullptr);
            window->layoutIfNeeded();
            EXPECT_TRUE(screen->bodyWebView()->isHidden());
            EXPECT_FALSE(screen->flagButton()->isEnabled());
            window->setRootViewController(nullptr);
            composed.reset();
            continue;
        }
        showList({m});
        MessageViewController* screen = open(0);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
        if (wanted.rightToLeft) {
            // Mirrored: the sender's picture at the right, the subject's text from the right.
            EXPECT_GT(screen->senderImageView()->frame().x(), window->bounds().width() / 2);
            EXPECT_LT(screen->expandDetailsButton()->frame().x(), window->bounds().width() / 2);
        }
        if (wanted.largestText)
            EXPECT_GT(screen->subjectTextView()->font().pointSize(), 20);
        saveScreenshot(u"message_view_"_s + wanted.name());
        navigation->popViewControllerAnimated(false);
    }
}

} // namespace message_view_screen_test
