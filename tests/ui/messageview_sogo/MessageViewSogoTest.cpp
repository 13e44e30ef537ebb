// The message screen against the real server (SOGo on loopback): mails sent to alice with python3's
// email and smtplib (S/MIME ones made with the openssl command line), synced by the account
// controller, listed by the list host and opened with real taps.
// - Bodies: the text python3's email package reads; nothing of a hostile body runs; nothing reaches
//   the loopback listener before "Show pictures", then exactly the body's pictures; inline parts
//   are downloaded only then, one ItemOperations fetch per part; a truncated body is downloaded
//   whole from the server with "Download complete message".
// - Actions: opening marks the message read and the client-change push sets \Seen over IMAP; flag,
//   mark unread, move and delete from the toolbar and menus show on the server; previous and next
//   step through the list ("3 of 10").
// - S/MIME: signed by a trusted, an untrusted and an expired certificate, a body changed after
//   signing, encrypted to alice and to someone else: each shown as what it is.
#include "LogCapture.h"
#include "LoopbackListener.h"
#include "MessageScreenDriver.h"
#include "OpenSslPki.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/ClientChangePushService.h"
#include "mail/BodyItem.h"
#include "mail/MailModelServices.h"
#include "mail/MessageSecurityServices.h"
#include "platform/store/Predicate.h"
#include "smime/SMimeCertsManager.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "ui/messagebody/InlinePictures.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/DynamicTypePromptAction.h"
#include "ui/toolkit/IndicatorButtons.h"
#include "ui/toolkit/StatusViews.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

namespace message_view_sogo_test {

using namespace Qt::StringLiterals;
using messageviewtest::MessageScreenDriver;

namespace {

const QString kMailsScript = QStringLiteral(VESQUOR_MESSAGE_VIEW_MAILS_SCRIPT);

QByteArray mailsTool(const QStringList& arguments) {
    return sogomail::pythonTool(kMailsScript, arguments);
}

QByteArray redPicture() {
    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    return png;
}

// The flags and mailbox of alice's message with exactly that subject, over IMAP; nothing when the
// server has no such message.
struct ServerState {
    QString mailbox;
    QStringList flags;
};
std::optional<ServerState> serverState(const QString& subject) {
    const QJsonArray found = QJsonDocument::fromJson(sogomail::mailboxTool({u"state"_s, subject})).array();
    for (const auto& entry : found) {
        const QJsonObject object = entry.toObject();
        if (object.value(u"subject"_s).toString() != subject)
            continue;
        ServerState state;
        state.mailbox = object.value(u"mailbox"_s).toString();
        for (const auto& flag : object.value(u"flags"_s).toArray())
            state.flags << flag.toString();
        return state;
    }
    return std::nullopt;
}

// How many attachment downloads the engine started since the capture began.
qsizetype downloadsStarted() {
    return qsizetype(
        testsupport::loggedLinesContaining(u"to download attachment with fileReference"_s).size());
}

} // namespace

class MessageViewSogo : public sogomail::InboxWithDownloadsTest, public MessageScreenDriver {
protected:
    MessageViewSogo()
        : InboxWithDownloadsTest(u"vqview-"_s) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(InboxWithDownloadsTest::SetUp());
        // Pictures wait for the user here, on Wi-Fi too.
        Settings::setAutoDownloadAttachmentsOnWifi(false);
        MessageItemAllowedInlineLoadList::removeAllMessageObjectIDs();
        stack()->registerForSaveMerges();
        context = stack()->managedObjectContext();
        account = TKExchangeAccount::findWithAccountId(accountId, context);
        ASSERT_TRUE(account);
        setUpScreens();
    }
    void TearDown() override {
        tearDownScreens();
        MailModelServices::setSMime(nullptr);
        MailModelServices::setRightsManagement(nullptr);
        if (!folderName.isEmpty()) {
            sogomail::mailboxTool({u"purge"_s, tag});
            mailsTool({u"rmdir"_s, folderName});
        }
        stack()->unregisterForSaveMerges();
        InboxWithDownloadsTest::TearDown();
    }
    MessageItemPtr stored(const QString& subject) {
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject) == subject;
        return StoreLog::fetchFirst<MessageItem>(context, request);
    }
    // Syncs the Inbox until every subject is stored; the messages in that order.
    std::vector<MessageItemPtr> syncUntilStored(const QStringList& subjects) {
        for (int round = 0; round < 15; ++round) {
            fnd::Error error;
            bool synced = false;
            testsupport::runOffMainThread(
                [&] { synced = setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error); });
            EXPECT_TRUE(synced) << error.description().toStdString();
            testsupport::drainMainQueue();
            std::vector<MessageItemPtr> found;
            for (const QString& subject : subjects)
                if (auto m = stored(subject))
                    found.push_back(m);
            if (found.size() == size_t(subjects.size()))
                return found;
        }
        ADD_FAILURE() << "the messages did not all arrive";
        return {};
    }
    // The client changes go to the server now, as the push service's tick sends them (off the main
    // thread, as there).
    void pushClientChanges() {
        testsupport::drainMainQueue();
        fnd::Error error;
        bool pushed = false;
        testsupport::runOffMainThread([&] {
            pushed = ClientChangePushService::sharedInstance().pushClientChangesToServerForAccountId(
                accountId, ManagedObjectContextUtils::createContext(), &error);
        });
        EXPECT_TRUE(pushed) << error.description().toStdString();
    }
    QStringList emailPackageText(const QString& subject) {
        QStringList paragraphs;
        for (const auto& p : QJsonDocument::fromJson(mailsTool({u"text"_s, subject})).array())
            paragraphs << p.toString();
        return paragraphs;
    }
    QString promptTitle(MessageViewController& screen) {
        return screen.showImagesButton()->isHidden() ? QString()
                                                     : ButtonUtils::defaultTitle(*screen.showImagesButton());
    }
    QStringList pictureWidths(MessageViewController& screen) {
        return eval(screen,
                    u"Array.from(document.images).map(function(i){return i.naturalWidth;}).join(',')"_s)
            .split(u',', Qt::SkipEmptyParts);
    }

    QString folderName;
    store::ManagedObjectContextPtr context;
    std::shared_ptr<TKExchangeAccount> account;
};

TEST_F(MessageViewSogo, BodiesShowWhatTheEmailPackageReadsAndPicturesLoadOnlyWhenAsked) {
    testsupport::LoopbackListener listener;
    ASSERT_TRUE(listener.isListening());
    listener.serve(u"/pic.png"_s, "image/png", redPicture());
    listener.serve(u"/background.png"_s, "image/png", redPicture());
    mailsTool({u"send"_s, tag, listener.url({})});
    const QStringList kinds = {u"plain"_s,   u"html"_s, u"hostile"_s,
                               u"related"_s, u"long"_s, u"attachments"_s};
    QStringList subjects;
    for (const QString& kind : kinds)
        subjects << tag + u' ' + kind;
    auto messages = syncUntilStored(subjects);
    ASSERT_EQ(messages.size(), size_t(kinds.size()));
    showList(messages, context, account);

    // Plain and HTML text as the email package reads it.
    for (int row : {0, 1}) {
        SCOPED_TRACE(subjects[row].toStdString());
        MessageViewController* screen = open(row);
        ASSERT_TRUE(screen);
        const QString shown = screen->bodyWebView()->plainText().simplified();
        for (const QString& paragraph : emailPackageText(subjects[row]))
            EXPECT_TRUE(shown.contains(paragraph))
                << paragraph.toStdString() << " in " << shown.toStdString();
        navigation->popViewControllerAnimated(false);
    }

    // The hostile body: nothing runs, nothing is fetched until the prompt is tapped.
    MessageViewController* screen = open(2);
    ASSERT_TRUE(screen);
    const QString hostile = screen->bodyWebView()->plainText();
    for (const QString& paragraph : emailPackageText(subjects[2]))
        EXPECT_TRUE(hostile.simplified().contains(paragraph)) << paragraph.toStdString();
    for (const QString& effect : {u"script ran"_s, u"handler ran"_s, u"link ran"_s})
        EXPECT_FALSE(hostile.contains(effect)) << effect.toStdString();
    EXPECT_EQ(
        eval(*screen,
             u"document.scripts.length + document.body.querySelectorAll('iframe,form,meta,link').length"_s),
        u"0"_s);
    EXPECT_EQ(screen->remoteReferenceCount(), 2);
    EXPECT_EQ(promptTitle(*screen), u"Show pictures"_s);
    testsupport::drainMainQueue();
    EXPECT_TRUE(listener.requestedPaths().isEmpty()) << listener.requestedPaths().join(u", "_s).toStdString();
    ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
    saveScreenshot(u"message_view_sogo_hostile_before"_s);
    uitest::tap(*screen->showImagesButton());
    ASSERT_TRUE(waitForPage(*screen));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listener.requestedPaths().size() >= 2; }, 20));
    testsupport::drainMainQueue();
    QStringList fetched = listener.requestedPaths();
    fetched.sort();
    EXPECT_EQ(fetched, (QStringList{u"/background.png"_s, u"/pic.png"_s}));
    EXPECT_FALSE(screen->bodyWebView()->plainText().contains(u"ran"_s));
    // The page drawn whole: the remote picture decoded (the cleaned image without a source stays
    // empty) and the text painted.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return pictureWidths(*screen) == QStringList{u"0"_s, u"2"_s};
        },
        20));
    ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
    testsupport::drainMainQueue();
    saveScreenshot(u"message_view_sogo_hostile_after"_s);
    navigation->popViewControllerAnimated(false);

    // Inline parts: none is downloaded before the prompt, each once after it.
    const qsizetype downloadsBefore = downloadsStarted();
    screen = open(3);
    ASSERT_TRUE(screen);
    EXPECT_EQ(promptTitle(*screen), u"Show pictures"_s);
    EXPECT_EQ(pictureWidths(*screen), (QStringList{u"0"_s, u"0"_s}));
    testsupport::drainMainQueue();
    EXPECT_EQ(downloadsStarted(), downloadsBefore);
    uitest::tap(*screen->showImagesButton());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return pictureWidths(*screen) == QStringList{u"2"_s, u"2"_s};
        },
        60));
    EXPECT_EQ(downloadsStarted(), downloadsBefore + 2);
    // The downloads' saves reach the main context after the page has its pictures.
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return screen->message()->nonDownloadedInlineImageCount() == 0; }));
    EXPECT_EQ(promptTitle(*screen), u"Always show pictures from this sender"_s);
    ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
    saveScreenshot(u"message_view_sogo_inline_pictures"_s);
    navigation->popViewControllerAnimated(false);
    // Opened again: the pictures are on the device, shown at once, and nothing is asked.
    screen = open(3);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->showImagesButton()->isHidden());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return pictureWidths(*screen) == QStringList{u"2"_s, u"2"_s};
        },
        20));
    EXPECT_EQ(downloadsStarted(), downloadsBefore + 2);
    navigation->popViewControllerAnimated(false);

    // A body past the truncation size: its end comes with "Download complete message". This server
    // sends 14.1 bodies whole whatever TruncationSize a Sync asks (it cuts only 2.5 bodies, by the
    // folder options it stored), so the stored body is cut here as a truncating server sends it; the
    // complete message then comes from the server.
    const auto longBody = messages[4]->itemBody();
    ASSERT_TRUE(longBody && longBody->body().contains(u"The very last paragraph."_s));
    longBody->setBody(longBody->body().left(20 * 1024));
    longBody->setIsTruncatedValue(true);
    ASSERT_TRUE(context->save());
    screen = open(4);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->message()->itemBody()->isTruncatedValue());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen->loadMessageButton()->isHidden(); }));
    EXPECT_TRUE(
        ButtonUtils::defaultTitle(*screen->loadMessageButton()).startsWith(u"Download complete message"_s));
    EXPECT_FALSE(screen->bodyWebView()->plainText().contains(u"The very last paragraph."_s));
    ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
    saveScreenshot(u"message_view_sogo_truncated"_s);
    // The button sits under the page: scrolled to the end, as the reader gets there.
    screen->bodyWebView()->setScrollPosition(QPointF(0, 1e6));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        auto& button = *screen->loadMessageButton();
        return window->bounds().contains(button.convertPointToView(button.bounds().center(), nullptr));
    }));
    uitest::tap(*screen->loadMessageButton());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->bodyWebView()->plainText().contains(u"The very last paragraph."_s); }, 60));
    EXPECT_FALSE(screen->message()->itemBody()->isTruncatedValue());
    EXPECT_TRUE(screen->loadMessageButton()->isHidden());
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Updating message with item fetched from server"_s).size(),
              1u);
    const QStringList whole = emailPackageText(subjects[4]);
    ASSERT_FALSE(whole.isEmpty());
    EXPECT_TRUE(screen->bodyWebView()->plainText().simplified().contains(whole.back()));
    navigation->popViewControllerAnimated(false);

    // Attachments: the message keeps them, and forwarding asks about them.
    screen = open(5);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->message()->nonInlineAttachments().size(), 2u);
    tapItem(*screen->replyButton());
    auto sheet = waitForSheet(*screen);
    EXPECT_EQ(sheetRows(sheet), (QStringList{u"Reply"_s, u"Reply All"_s, u"Forward"_s}));
    ASSERT_TRUE(tapSheetRow(sheet, u"Forward"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->visibleActionSheet() != sheet; }));
    EXPECT_EQ(screen->visibleActionSheet()->title(), u"Include attachments from original message?"_s);
}

TEST_F(MessageViewSogo, ReadFlagMoveAndDeleteReachTheServerAndPreviousAndNextStep) {
    folderName = tag + u"-moved"_s;
    mailsTool({u"mkdir"_s, folderName});
    fnd::Error error;
    bool listed = false;
    testsupport::runOffMainThread(
        [&] { listed = ASController::sharedInstance().syncFolderListForAccountId(accountId, &error); });
    ASSERT_TRUE(listed) << error.description().toStdString();
    auto request = store::FetchRequest::withEntityName(Folder::entityName());
    request.predicate = store::key(_FolderAttributes::displayName) == folderName;
    const auto target = StoreLog::fetchFirst<Folder>(context, request);
    ASSERT_TRUE(target) << "the new folder did not sync";

    sogomail::mailboxTool({u"deliver"_s, tag, u"10"_s});
    QStringList subjects;
    for (int n = 1; n <= 10; ++n)
        subjects << u"%1 %2"_s.arg(tag).arg(n);
    auto messages = syncUntilStored(subjects);
    ASSERT_EQ(messages.size(), 10u);
    const QStringList touched = messages[2]->itemIds() + messages[3]->itemIds() + messages[4]->itemIds();
    const size_t readChangesBefore = testsupport::loggedLinesContaining(u"markAsReadServerIds=("_s).size();
    recorded.chosenFolder = target->folderId();
    showList(messages, context, account);

    // The third of ten, marked read here and, after the push, on the server.
    MessageViewController* screen = open(2);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), u"3 of 10"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return messages[2]->isReadValue(); }));
    pushClientChanges();
    auto state = serverState(subjects[2]);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->flags.contains(u"\\Seen"_s)) << state->flags.join(u' ').toStdString();

    // Next: the fourth, then flagged and marked unread from the Flag menu.
    uitest::tap(*host->selector()->upDownControl()->downButton());
    ASSERT_TRUE(waitForPage(*screen));
    EXPECT_EQ(screen->title(), u"4 of 10"_s);
    EXPECT_EQ(screen->message(), messages[3]);
    tapItem(*screen->flagButton());
    ASSERT_TRUE(tapSheetRow(waitForSheet(*screen), u"Flag"_s));
    pushClientChanges();
    state = serverState(subjects[3]);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->flags.contains(u"\\Flagged"_s)) << state->flags.join(u' ').toStdString();
    EXPECT_TRUE(state->flags.contains(u"\\Seen"_s));
    tapItem(*screen->flagButton());
    ASSERT_TRUE(tapSheetRow(waitForSheet(*screen), u"Mark As Unread"_s));
    pushClientChanges();
    state = serverState(subjects[3]);
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->flags.contains(u"\\Seen"_s)) << state->flags.join(u' ').toStdString();
    EXPECT_TRUE(state->flags.contains(u"\\Flagged"_s));

    // Moved to the new folder through the chooser: there on the server after the push.
    tapItem(*screen->moveMessageButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == host.get(); }));
    pushClientChanges();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const auto moved = serverState(subjects[3]);
            return moved && moved->mailbox == folderName;
        },
        30));

    // Deleted with the trash button: out of the Inbox on the server.
    screen = open(4);
    ASSERT_TRUE(screen);
    tapItem(*screen->trashButton());
    ASSERT_TRUE(tapSheetRow(waitForSheet(*screen), u"Delete Message"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == host.get(); }));
    pushClientChanges();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const auto deleted = serverState(subjects[4]);
            return !deleted || deleted->mailbox != u"INBOX"_s;
        },
        30));
    // The others stay as they were: unread here, no read change sent for them (only for the three
    // opened), unread in the Inbox there. (The test scripts that share alice's Inbox read mail with
    // BODY.PEEK, so nothing but this device sets \Seen on these.)
    const auto readChanges = testsupport::loggedLinesContaining(u"markAsReadServerIds=("_s);
    for (size_t n = readChangesBefore; n < readChanges.size(); ++n) {
        const QString& line = readChanges[n].text;
        const qsizetype from = line.indexOf(u"markAsReadServerIds=("_s) + 21;
        const QString ids = line.mid(from, line.indexOf(u')', from) - from);
        for (const QString& id : ids.split(u", "_s, Qt::SkipEmptyParts))
            EXPECT_TRUE(touched.contains(id)) << "a read change for " << id.toStdString();
    }
    for (int untouched : {0, 1, 5, 9}) {
        SCOPED_TRACE(subjects[untouched].toStdString());
        EXPECT_FALSE(messages[size_t(untouched)]->isReadValue());
        state = serverState(subjects[untouched]);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->mailbox, u"INBOX"_s);
        EXPECT_FALSE(state->flags.contains(u"\\Seen"_s)) << state->flags.join(u' ').toStdString();
    }
}

// The account with S/MIME on: its syncs ask for S/MIME mails whole.
class MessageViewSogoSMime : public MessageViewSogo {
protected:
    void adjustAccount(TKExchangeAccount& a) override { a.setSmimeEnabledValue(true); }
};

TEST_F(MessageViewSogoSMime, SMimeMessagesAreShownAsWhatTheyAre) {
    opensslpeer::issueLeaf(u"vq-alice"_s, sogo::kAddress);
    opensslpeer::issueLeaf(u"vq-bob"_s, u"bob@example.test"_s);
    opensslpeer::trustTestAnchors();
    installMessageSecurityServices();
    SMimeCertsManager::sharedInstance().clearCache();
    const QByteArray container = opensslpeer::read(u"vq-alice.p12"_s);
    SMimeCertsManager::setCertData(container, SMimeOperationSigning, sogo::kAddress, u"secret"_s,
                                   u"vq-alice.p12"_s);
    SMimeCertsManager::setCertData(container, SMimeOperationEncryption, sogo::kAddress, u"secret"_s,
                                   u"vq-alice.p12"_s);
    mailsTool({u"smime"_s, tag, opensslpeer::pkiDir()});
    struct Case {
        QString kind;
        bool mark;
        bool trusted;
        bool encryptedBar;
        bool errorPrompt;
    };
    const std::vector<Case> cases = {
        {u"trusted"_s, true, true, false, false},    {u"untrusted"_s, true, false, false, false},
        {u"expired"_s, true, false, false, false},   {u"tampered"_s, true, false, false, false},
        {u"encrypted"_s, false, false, true, false}, {u"other"_s, false, false, false, true},
    };
    QStringList subjects;
    for (const auto& c : cases)
        subjects << tag + u" smime "_s + c.kind;
    auto messages = syncUntilStored(subjects);
    ASSERT_EQ(messages.size(), cases.size());
    showList(messages, context, account);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.kind.toStdString());
        MessageViewController* screen = open(qsizetype(i));
        ASSERT_TRUE(screen);
        // The processing of the message's S/MIME body ends, then its page is drawn again.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return !screen->message()->needsSMimeProcessing() &&
                       !screen->message()->isSMimeProcessingInProgress() && !screen->sMimeLoadingView();
            },
            60));
        ASSERT_TRUE(waitForPage(*screen));
        window->layoutIfNeeded();
        ui::ImageView& mark = *screen->trustedCertificateImageView();
        EXPECT_EQ(!mark.isHidden(), c.mark);
        if (c.mark && c.trusted)
            EXPECT_EQ(mark.accessibilityLabel(), u"Signed by a trusted certificate"_s);
        if (c.mark && !c.trusted)
            EXPECT_NE(mark.accessibilityLabel(), u"Signed by a trusted certificate"_s)
                << "never shown as trusted: " << mark.accessibilityLabel().toStdString();
        EXPECT_EQ(!screen->sMimeEncryptionIndicatorView()->isHidden(), c.encryptedBar);
        EXPECT_EQ(!screen->sMimeErrorView()->isHidden(), c.errorPrompt);
        if (!c.errorPrompt)
            EXPECT_TRUE(screen->bodyWebView()->plainText().contains(u"S/MIME message"_s))
                << screen->bodyWebView()->plainText().toStdString();
        // A message that cannot be read shows the error prompt in place of a page.
        if (!c.errorPrompt)
            ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
        saveScreenshot(u"message_view_sogo_smime_"_s + c.kind);
        navigation->popViewControllerAnimated(false);
    }
    SMimeCertsManager::deleteAllCertsFromAppVaultforSMimeOperation(SMimeOperationSigning);
    SMimeCertsManager::deleteAllCertsFromAppVaultforSMimeOperation(SMimeOperationEncryption);
}

} // namespace message_view_sogo_test
