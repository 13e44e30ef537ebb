// The settings export and import against the real server (SOGo on loopback). Export: the store's
// settings (a sub-folder of the Inbox refreshed in the background, a user-defined conference, rows
// and account values) mailed through the outbox to alice's own address; the mail read back from her
// INBOX with python3's imaplib and email, its attachment's JSON equal to what the store holds. A
// sibling's handed-over export returns only to a URL built here. Import: settings files mailed to
// alice from her own address and from bob (python3's smtplib), synced, downloaded and opened from the
// message: the confirmation, the members applied and read back from the store (never accept-all,
// never S/MIME off), bob's file and a file with a value out of range refused with an alert, a
// sibling's file handed over on a named pasteboard whose archive decodes to the same object. After an
// applied import the shown settings screen reloads, the contact list hears of a new sort order and
// the attachment prefetch stops as the file says (a file may turn it off, never on).
#include "ScreenHarness.h"
#include "ServiceFakes.h"
#include "SettingsAreaServices.h"
#include "SetupTestSupport.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/AttachmentDownloadService.h"
#include "activesync/services/BackgroundMailServices.h"
#include "activesync/services/SendMailService.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/store/Predicate.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "store/Folder.h"
#include "store/ManagedObjectCustomMeeting.h"
#include "store/Settings.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "telemetry/notes/Pasteboard.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/security/AttachmentCertificateImport.h"
#include "ui/settings/SettingsExportImportManager.h"
#include "ui/settings/SettingsFile.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/StatusViews.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <gtest/gtest.h>

namespace settings_transfer_sogo_test {

using namespace Qt::StringLiterals;

namespace {

// The path comes from a macro set at compile time, so the built test runs the script it was
// configured with and needs no lookup while running.
const QString kScript = QStringLiteral(VESQUOR_SETTINGS_MAIL_SCRIPT);

// The first argument is the script's command: "send" mails a settings file, "exported" looks for
// the export that arrived, and "purge" cleans up in TearDown. The caller gets the output back as
// bytes. "exported" parses them as JSON, while the other two ignore them, so a send that fails
// shows up later as a message that never syncs.
QByteArray settingsTool(const QStringList& arguments) {
    return sogomail::pythonTool(kScript, arguments);
}

// A value as JSON reads it back (numbers as JSON numbers, nulls as nulls).
QVariant normalised(const QVariant& value) {
    // Both sides of a comparison go through this, because a map built in C++ holds ints, bools and
    // string lists, while one read from JSON holds the parser's own types. After the round trip
    // the 15 of "reminderMinutes" has the same type on either side. A failed parse gives an
    // invalid QVariant.
    return fnd::Json::parse(fnd::Json::serialize(value).valueOr(QByteArray())).valueOr(QVariant());
}

// Looks just at the topmost controller over `root` and gives null when that is something other
// than an alert, so the tests can wait for null to learn that an alert has closed. The result
// shares ownership, which keeps the alert alive for the caller while a tap dismisses it.
std::shared_ptr<ui::AlertController> shownAlert(ui::ViewController& root) {
    ui::ViewController* top = root.topmostViewController();
    return top ? std::dynamic_pointer_cast<ui::AlertController>(top->shared_from_this()) : nullptr;
}

// Finds the action by its exact title and taps the button drawn for it, so the alert's own
// handling runs as it would for a user. An ASSERT in here leaves just this helper, which is why
// callers wrap it in ASSERT_NO_FATAL_FAILURE. A title that isn't found is recorded as a non-fatal
// failure.
void tapAlertButton(ui::AlertController& alert, const QString& title) {
    for (const auto& action : alert.actions()) {
        if (action->title() == title) {
            ui::Button* button = alert.buttonForAction(*action);
            ASSERT_NE(button, nullptr);
            uitest::tap(*button);
            // Returns straight after the tap, so the loop doesn't go back to the actions once the
            // button's handler has run.
            return;
        }
    }
    ADD_FAILURE() << "no button " << title.toStdString();
}

} // namespace

// Gives the cases an empty root controller in a phone-sized window, on which the manager presents
// its alerts, and a running outbox. `tag` marks what a case leaves on the server: it is part of
// the subjects mailed by mailSettings and of the sub-folder's name, and TearDown purges by it.
class SettingsTransferSogo : public sogomail::InboxWithDownloadsTest {
protected:
    SettingsTransferSogo()
        : InboxWithDownloadsTest(u"vqsett-"_s) {}
    void SetUp() override {
        sogomail::InboxWithDownloadsTest::SetUp();
        // The window and root are built before the assertion at the end of SetUp. GoogleTest still
        // runs TearDown after a fatal failure in SetUp, and TearDown uses `root` without a null
        // check.
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // The service is a singleton that outlives a test, so each case starts with a new
        // instance. Processing has to be started here, as an export is sent through the outbox and
        // its completion would otherwise not come.
        SendMailService::resetSharedInstanceForTesting();
        SendMailService::sharedInstance()->setProtectedDataAvailable(true);
        SendMailService::sharedInstance()->startSendMailProcessing();
        context = StoreStack::sharedInstance()->managedObjectContext();
        // This object belongs to `context`. Changes saved through another context are picked up by
        // calling refreshObject on it, which the cases do before they compare its values.
        account = TKExchangeAccount::findWithAccountId(accountId, context);
        ASSERT_TRUE(account);
    }
    // Ends the overlay and dismisses what is presented before the root and window are released,
    // then delivers the events still posted while the base fixture's account and store are in
    // place. The mails are purged before the base is torn down, and just when there is a tag to
    // purge by.
    void TearDown() override {
        SettingsExportImportManager::sharedInstance()->endProgressAnimation();
        root->dismissViewControllerAnimated(false);
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        SendMailService::resetSharedInstanceForTesting();
        if (!tag.isEmpty())
            settingsTool({u"purge"_s, tag});
        sogomail::InboxWithDownloadsTest::TearDown();
    }
    void saveScreenshot(const QString& name) { uitest::saveScreenshot(*window, name); }

    // Reads the local store without syncing and matches the whole subject, so a message that has
    // not been synced yet gives null. The caller chooses the context the result belongs to.
    std::shared_ptr<MessageItem> storedMessage(const store::ManagedObjectContextPtr& reader,
                                               const QString& subject) {
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject) == subject;
        return StoreLog::fetchFirst<MessageItem>(reader, request);
    }
    // The settings attachment of the mail with that subject, synced and downloaded.
    std::shared_ptr<FileAttachment> syncedSettingsAttachment(const QString& subject) {
        // Delivery on the server runs independently of the test, so the first sync may come too
        // early. Up to ten syncs are made, stopping once the subject is found. A sync error is
        // recorded with its description but doesn't end the loop.
        std::shared_ptr<MessageItem> message;
        for (int round = 0; round < 10 && !message; ++round) {
            fnd::Error error;
            EXPECT_TRUE(setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error))
                << error.description().toStdString();
            message = storedMessage(context, subject);
        }
        // Null stands both for a mail that never arrived and for one without an attachment.
        // openFromMessage asserts on the result before using it.
        if (!message || message->fileAttachments().empty())
            return nullptr;
        const auto attachment = message->fileAttachments().front();
        // The download is queued and runs on its own, so the function waits for the operation to
        // finish. A null operation counts as finished, since there is nothing to wait for. The
        // refresh afterwards makes the context reread the attachment, so that getFileData sees the
        // downloaded content.
        const auto operation = services->attachmentDownloadService()->queueUserRequestForFileAttachment(
            attachment, {}, accountId);
        EXPECT_TRUE(testsupport::waitUntil([&] { return !operation || operation->isFinished(); }, 240));
        context->refreshObject(attachment, false);
        return attachment;
    }
    // Mails the settings object to alice from `sender` with the case's tag in the subject.
    QString mailSettings(const QVariantMap& settings, const QString& sender, const QString& what) {
        // The directory and the file in it are removed when this function returns. That is early
        // enough, because settingsTool hands back the script's output and so has finished with the
        // file by then.
        QTemporaryDir folder;
        const QString path = folder.filePath(u"settings.json"_s);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(SettingsFile::serialize(settings));
        // Closing flushes QFile's buffer. Without it the script could read an empty or shortened
        // file.
        file.close();
        // With "from bob" as `what` the subject is the tag, a space and "from bob". It is returned
        // because openFromMessage finds the mail by exactly this text, so each mail of a case
        // needs a different `what`.
        const QString subject = tag + u" "_s + what;
        settingsTool({u"send"_s, sender, subject, path});
        return subject;
    }
    // Takes the path of a user opening the attachment: sync, download, then hand the data and the
    // sender's address to the import. The address comes from the synced message and not from the
    // test, so the own-address check works on what the server delivered. It returns with an alert
    // showing, either the question or a refusal, and the caller tells which.
    void openFromMessage(const QString& subject) {
        const auto attachment = syncedSettingsAttachment(subject);
        ASSERT_TRUE(attachment);
        ASSERT_FALSE(attachment->getFileData().isEmpty());
        const auto message = attachment->inverseMessageItem();
        ASSERT_TRUE(message && message->from());
        // The settings import the application's composition gives the attachment screens.
        AttachmentCertificateImport handler(root, [](const QByteArray& data, const QString& sender,
                                                     const std::shared_ptr<ui::ViewController>& presenter,
                                                     const std::shared_ptr<TKExchangeAccount>& owner) {
            SettingsExportImportManager::sharedInstance()->importSettingsFromData(data, sender, presenter,
                                                                                  owner);
        });
        handler.handleTekuSettingsImportUsingAttachment(attachment, message->from()->emailAddress());
        ASSERT_TRUE(testsupport::waitUntil([this] { return shownAlert(*root) != nullptr; }, 10));
        // Waits until the alert has stopped moving, so that the caller's screenshot shows it in
        // place and its tap lands on the button.
        ASSERT_TRUE(testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; }));
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    store::ManagedObjectContextPtr context;
    std::shared_ptr<TKExchangeAccount> account;
};

// Changes values in the store, exports them and reads the mail back by a route that shares no code
// with the app's own mail parsing. Comparing with a fresh settingsAsDictionary covers the members
// in general, and the separate checks pin down the ones whose form in the file differs from the
// store's.
TEST_F(SettingsTransferSogo, TheExportMailToTheOwnAddressCarriesWhatTheStoreHolds) {
    // A sub-folder of the Inbox refreshed in the background, a conference, rows and account values.
    sogomail::mailboxTool({u"create"_s, u"INBOX/"_s + tag});
    fnd::Error error;
    // The folder exists just on the server at this point. The folder sync brings it into the
    // store, and refreshing the account lets inverseFolder list it, so the search below depends on
    // both steps in this order.
    ASSERT_TRUE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error));
    context->refreshObject(account, false);
    std::shared_ptr<Folder> sub;
    for (const auto& folder : account->inverseFolder())
        if (folder->displayName() == tag)
            sub = folder;
    ASSERT_TRUE(sub) << "the sub-folder came with the folder sync";
    // This puts the folder among the auto-refreshed ones. The file names it by path, "Inbox/"
    // followed by the tag, which the check on folderPathsToAutoRefresh expects further down.
    sub->setIsUsingBackgroundSyncValue(true);
    ManagedObjectCustomMeeting::createWithAccount(account, tag + u" bridge"_s, u"Dial 555 0100, code 42#"_s);
    account->setSignature(u"Alice, "_s + tag);
    account->setCalendarWorkWeekStartsOnDayValue(2);
    // Saved before the export, so that the account, folder and conference changes are in the store
    // and not just pending in this context. The Settings values that follow are set through their
    // own interface.
    ASSERT_TRUE(context->save().ok());
    Settings::setPromptForDelete(true);
    // The swipe function is given a folder id here, but the file is expected to carry the function
    // as the string "2" and the folder by its display name, the tag.
    Settings::setMessagePreviewSwipeUpFunction(2, sub->folderId());

    // Empty means that the completion has not been called. The wait therefore ends on failure as
    // well as on success, and the value is checked afterwards.
    std::optional<bool> sent;
    SettingsExportImportManager::sharedInstance()->exportTekuMailSettingsForAccount(
        account, [&sent](bool success) { sent = success; });
    // The overlay is expected as soon as the export call returns, so it is checked before any
    // waiting could let the send finish and take it down.
    ASSERT_TRUE(SettingsExportImportManager::sharedInstance()->statusView()) << "the busy overlay shows";
    saveScreenshot(u"settings-export-overlay"_s);
    ASSERT_TRUE(testsupport::waitUntil([&sent] { return sent.has_value(); }, 240));
    EXPECT_TRUE(*sent);

    // The completion reports the send, and the mail may reach the INBOX later. Until the script
    // finds it, its output parses to an empty object and the wait polls again.
    QJsonObject mail;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            mail = QJsonDocument::fromJson(settingsTool({u"exported"_s, tag})).object();
            return !mail.isEmpty();
        },
        60));
    EXPECT_EQ(mail.value(u"subject"_s).toString(), u"Exported Teku Mail Settings"_s);
    EXPECT_TRUE(mail.value(u"to"_s).toString().contains(account->primarySMTPAddress()));
    EXPECT_EQ(mail.value(u"filename"_s).toString(), u"TekuMail.tekusettings"_s);
    EXPECT_EQ(mail.value(u"content_type"_s).toString(), u"text/plain"_s);
    const QVariantMap received = mail.value(u"settings"_s).toObject().toVariantMap();
    // Refreshed so that the expected dictionary is built from the stored values and not from what
    // the context held before the export.
    context->refreshObject(account, false);
    EXPECT_EQ(normalised(received), normalised(SettingsFile::settingsAsDictionary(account)));
    // Checks for membership, not equality, because other folders may be auto-refreshed too. The
    // path starts with "Inbox/" although the folder was created on the server under "INBOX/".
    EXPECT_TRUE(received.value(u"folderPathsToAutoRefresh"_s).toStringList().contains(u"Inbox/"_s + tag))
        << received.value(u"folderPathsToAutoRefresh"_s).toStringList().join(u", "_s).toStdString();
    EXPECT_EQ(received.value(u"customMeetings"_s).toList().value(0).toMap().value(u"title"_s).toString(),
              tag + u" bridge"_s);
    EXPECT_EQ(received.value(u"messagePreviewSwipeUpFunction"_s).toString(), u"2"_s);
    EXPECT_EQ(received.value(u"swipeUpFolderName"_s).toString(), tag);
    EXPECT_EQ(received.value(u"TekuSettingHeader"_s).toMap().value(u"urlscheme"_s).toString(), u"tvnmail"_s);
    sogomail::mailboxTool({u"drop"_s, u"INBOX/"_s + tag});
}

TEST_F(SettingsTransferSogo, AHandedOverExportIsConfirmedAndReturnsOnlyToAKnownSibling) {
    // The recorder is given "evil" as well, so that the third case shows the manager declining the
    // scheme and not a scheme that nobody handles.
    uitest::RecordingUrlOpener opener({u"tvnnotes"_s, u"evil"_s});
    const struct {
        QString returnUrl;
        QString expected; // empty: nothing opened
    } cases[] = {
        {u"tvnnotes"_s, u"tvnnotes://exportsettings?status=success"_s},
        {u"tvnnotes://elsewhere/steal?token=1"_s, u"tvnnotes://exportsettings?status=success"_s},
        {u"evil://exportsettings?status=success"_s, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.returnUrl.toStdString());
        // Cleared per case, because the check at the end compares the whole list and a URL from
        // the case before would spoil it.
        opener.opened.clear();
        // The message is built in a context of its own. The account is looked up again in it,
        // since the `account` member belongs to another context and objects of two contexts can't
        // be linked to each other.
        const auto worker = ManagedObjectContextUtils::createContext();
        const auto owner = TKExchangeAccount::findWithAccountId(accountId, worker);
        auto message = MessageItem::insertInManagedObjectContext(worker);
        message->setExchangeAccount(owner);
        message->setSubject(tag + u" notes settings"_s);
        // The header names the sibling and its scheme, as in the app's own export, while the rest
        // is a member this app doesn't interpret. The tag inside lets the file be told apart from
        // those of other runs.
        QVariantMap notes{{u"TekuSettingHeader"_s,
                           QVariantMap{{u"appname"_s, u"Notes"_s}, {u"urlscheme"_s, u"tvnnotes"_s}}},
                          {u"tag"_s, tag}};
        message->addFileAttachmentsObject(
            FileAttachment::createWithData(SettingsFile::serialize(notes), u"TekuNotes.tekusettings"_s,
                                           QString(), false, u"text/plain"_s, owner, std::nullopt, worker));
        ASSERT_TRUE(worker->save().ok());
        std::optional<fnd::Url> returnUrl = fnd::Url::fromString(c.returnUrl);
        SettingsExportImportManager::sharedInstance()->exportSettingsUsingPopulatedMessageItem(message,
                                                                                               returnUrl);
        // The confirmation is expected as soon as the call returns, so there is no wait before it.
        // Its text has to name the account's own address, where the settings will go.
        auto confirm = shownAlert(*root);
        ASSERT_TRUE(confirm) << "the send is confirmed first";
        EXPECT_TRUE(confirm->message().contains(account->primarySMTPAddress()));
        ASSERT_TRUE(testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; }));
        // One picture is enough for the three cases. Taking it in the last one keeps the same file
        // name from being written three times.
        if (c.expected.isEmpty())
            saveScreenshot(u"settings-export-confirm"_s);
        ASSERT_NO_FATAL_FAILURE(tapAlertButton(*confirm, u"Send"_s));
        // Waits for the manager to become idle instead of for a URL, since the third case never
        // opens one and such a wait would run out.
        ASSERT_TRUE(testsupport::waitUntil(
            [] { return !SettingsExportImportManager::sharedInstance()->isBusy(); }, 240));
        EXPECT_EQ(opener.opened, c.expected.isEmpty() ? QStringList() : QStringList{c.expected});
        EXPECT_EQ(shownAlert(*root), nullptr);
    }
}

// The steps build on one another. The two refusals come first, while the store still has its old
// values, so the signature check after bob's mail can tell that nothing was applied. Then the same
// file is applied from alice, and last comes a sibling's file, which is handed over instead of
// applied.
TEST_F(SettingsTransferSogo, FilesMailedFromAliceAndBobAreImportedOrRefusedFromTheMessage) {
    uitest::RecordingUrlOpener opener({u"tvntasks"_s});
    // Starts from the opposite of what the file will ask: signing is on and the file says false,
    // accept-all is off and the file says "YES". Had they been equal, the later checks that both
    // stay unchanged would prove nothing.
    account->setSmimeEnabled(true);
    account->setSmimeSignMessages(true);
    account->setAcceptAllSslCertificatesValue(false);
    ASSERT_TRUE(context->save().ok());
    // A real export is the base, so the file is complete and has a valid header. The members
    // replaced below mix the forms a file may use, such as "YES" strings, booleans and numbers.
    QVariantMap file = SettingsFile::settingsAsDictionary(account);
    file.insert(u"promptForDelete"_s, u"YES"_s);
    file.insert(u"signature"_s, QString(u"Imported "_s + tag));
    file.insert(u"calendarWorkWeekStartsOnDay"_s, QVariant(7));
    file.insert(u"acceptAllSslCertificates"_s, u"YES"_s);
    file.insert(u"smimeSignMessages"_s, QVariant(false));
    QVariantMap room;
    room.insert(u"title"_s, QString(tag + u" room"_s));
    // A JSON null for the details. After the import the conference is looked up with an empty
    // string as its details and has to be found exactly once.
    room.insert(u"details"_s, QVariant::fromValue(nullptr));
    file.insert(u"customMeetings"_s, QVariantList{room});

    // From bob: refused before anything is asked or changed.
    openFromMessage(mailSettings(file, u"bob"_s, u"from bob"_s));
    auto alert = shownAlert(*root);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"Import Failed"_s);
    EXPECT_EQ(alert->message(), u"Settings can only be imported from a mail you sent yourself."_s);
    saveScreenshot(u"settings-import-refused"_s);
    ASSERT_NO_FATAL_FAILURE(tapAlertButton(*alert, u"Close"_s));
    ASSERT_TRUE(testsupport::waitUntil([this] { return shownAlert(*root) == nullptr; }));
    // Rereads the account, so that a signature written by the import in another context would be
    // noticed.
    context->refreshObject(account, false);
    EXPECT_NE(account->signature(), u"Imported "_s + tag);

    // From alice, with a work week starting on a Wednesday: refused, naming the member.
    QVariantMap outOfRange = file;
    // Just this member differs from the file that is later accepted: 4 is refused here and 7 is
    // applied there. The alert has to contain the member's name, so the user can find it in the
    // file.
    outOfRange.insert(u"calendarWorkWeekStartsOnDay"_s, QVariant(4));
    openFromMessage(mailSettings(outOfRange, u"alice"_s, u"out of range"_s));
    alert = shownAlert(*root);
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->message().contains(u"calendarWorkWeekStartsOnDay"_s))
        << alert->message().toStdString();
    ASSERT_NO_FATAL_FAILURE(tapAlertButton(*alert, u"Close"_s));
    ASSERT_TRUE(testsupport::waitUntil([this] { return shownAlert(*root) == nullptr; }));

    // The settings screen is shown meanwhile (in a window of its own), the contact list listens for
    // the name orders, and the attachment prefetch is on; the file turns it off and swaps the sort
    // order.
    auto settingsScreen =
        std::make_shared<SettingsViewController>(context, settingstest::accountSettingsScreens());
    // A separate window keeps the settings screen out of the hierarchy under `root`, where
    // shownAlert looks for the topmost controller. The case's own window is made key again
    // afterwards, because the alerts are shown and tapped there.
    const auto settingsWindow = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
    settingsWindow->setRootViewController(std::make_shared<AppNavigationController>(settingsScreen));
    settingsWindow->makeKeyAndVisible();
    window->makeKeyAndVisible();
    settingsScreen->updateSettings();
    // Set to off and reloaded before the import, so that the switch turning on later can come just
    // from the file's "YES" and the reload that follows it.
    Settings::setPromptForDelete(false);
    settingsScreen->forceReloadTableView();
    settingsWindow->layoutIfNeeded();
    // Fetches the cell anew on each call, as a reload may replace it. The cast relies on the
    // PromptForDelete row being a SwitchCell.
    const auto promptSwitch = [&] {
        return static_cast<SwitchCell&>(settingsScreen->cellForRow(SettingsRow::PromptForDelete))
            .enabledSwitch()
            ->isOn();
    };
    ASSERT_FALSE(promptSwitch());
    QList<bool> orderChanges;
    // The manager is a singleton and these callbacks capture locals by reference. They have to be
    // cleared before the case ends, which setImportFollowUps({}) does below.
    SettingsExportImportManager::sharedInstance()->setImportFollowUps(
        {[&] { settingsScreen->forceReloadTableView(); },
         [&](bool sortOrder) { orderChanges.append(sortOrder); }});
    // The stored preference and the running service are switched on separately, and the timer
    // check confirms that there is a prefetch for the import to stop.
    Settings::setAutoDownloadAttachmentsOnWifi(true);
    services->attachmentDownloadService()->setAutoDownloadOnWifi(true);
    ASSERT_TRUE(services->attachmentDownloadService()->isPrefetchTimerRunning());
    // The file asks for the reverse of the current sort order, whichever that is, and repeats the
    // current display order. If sorting is first-last now, the file says "NO". One change is
    // therefore expected, and the old value is kept for restoring.
    const bool sortFirstLast = Settings::isContactsSortOrderFirstLast();
    file.insert(u"autoDownloadWifi"_s, u"NO"_s);
    file.insert(u"contactsSortOrderUserPreference"_s, sortFirstLast ? u"NO"_s : u"YES"_s);
    file.insert(u"contactsDisplayOrderUserPreference"_s,
                Settings::isContactsDisplayOrderFirstLast() ? u"YES"_s : u"NO"_s);

    // From alice: the question, then the members in the store.
    openFromMessage(mailSettings(file, u"alice"_s, u"from alice"_s));
    alert = shownAlert(*root);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"Import Settings"_s);
    EXPECT_EQ(alert->message(),
              fnd::localized(u"ImportSettingsWarningMessage").replace(u"%@"_s, SettingsFile::appName(file)));
    saveScreenshot(u"settings-import-confirm"_s);
    ASSERT_NO_FATAL_FAILURE(tapAlertButton(*alert, u"Import"_s));
    // The import doesn't finish within the tap. The overlay is awaited first, which also makes
    // sure that the import has begun before the wait for the manager to be idle, as that wait
    // could otherwise end at once.
    ASSERT_TRUE(
        testsupport::waitUntil([] { return SettingsExportImportManager::sharedInstance()->statusView(); }));
    saveScreenshot(u"settings-import-overlay"_s);
    ASSERT_TRUE(
        testsupport::waitUntil([] { return !SettingsExportImportManager::sharedInstance()->isBusy(); }, 30));
    // A new context reads what was saved to the store, independent of the values that `context`
    // still holds.
    const auto reader = ManagedObjectContextUtils::createContext();
    const auto stored = TKExchangeAccount::findWithAccountId(accountId, reader);
    EXPECT_EQ(stored->signature(), u"Imported "_s + tag);
    EXPECT_EQ(stored->calendarWorkWeekStartsOnDayValue(), 7);
    EXPECT_FALSE(stored->acceptAllSslCertificatesValue()) << "accept-all is never imported";
    EXPECT_TRUE(stored->smimeSignMessagesValue()) << "S/MIME signing is never turned off by a file";
    EXPECT_EQ(stored->customMeetingsWithTitle(tag + u" room"_s, QString()).size(), 1u);
    // Drops the cached values, so that the next read shows what the import stored and not what was
    // last set in memory.
    Settings::clearCachedSettings();
    EXPECT_TRUE(Settings::getPromptForDelete());
    // What follows the import: the shown settings screen reloaded with the imported values, the
    // contact list told of the new sort order only, the prefetch stopped.
    EXPECT_TRUE(promptSwitch()) << "the settings screen shows the imported value";
    // The callback's flag says which order changed, not its new direction: true is expected
    // whether the sort order went from first-last or to it. A single entry means that the
    // unchanged display order caused no call.
    EXPECT_EQ(orderChanges, QList<bool>{true});
    EXPECT_EQ(Settings::isContactsSortOrderFirstLast(), !sortFirstLast);
    EXPECT_FALSE(services->attachmentDownloadService()->isPrefetchTimerRunning());
    EXPECT_FALSE(Settings::autoDownloadAttachmentsOnWifi());
    // Clears the callbacks while the objects they refer to are still alive. The lines after it put
    // back the sort order and switch the prefetch off, because these settings outlast the case.
    SettingsExportImportManager::sharedInstance()->setImportFollowUps({});
    Settings::setContactsSortOrderFirstLast(sortFirstLast);
    Settings::setAutoDownloadAttachmentsOnWifi(false);
    services->attachmentDownloadService()->setAutoDownloadOnWifi(false);
    settingsWindow->setRootViewController(nullptr);

    // A sibling's file: handed over on a pasteboard of its own, the archive decoding to the object.
    QVariantMap tasks{
        {u"TekuSettingHeader"_s, QVariantMap{{u"appname"_s, u"Tasks"_s}, {u"urlscheme"_s, u"tvntasks"_s}}},
        {u"showDueDates"_s, true},
        {u"defaultList"_s, tag},
        {u"reminderMinutes"_s, 15}};
    // The file passes the same own-address check and the same question. The scheme in its header,
    // "tvntasks" instead of this app's "tvnmail", is what makes it a file to hand over.
    openFromMessage(mailSettings(tasks, u"alice"_s, u"tasks"_s));
    alert = shownAlert(*root);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"Import Settings"_s);
    ASSERT_NO_FATAL_FAILURE(tapAlertButton(*alert, u"Import"_s));
    ASSERT_TRUE(testsupport::waitUntil([&opener] { return !opener.opened.isEmpty(); }));
    const auto url = fnd::Url::fromString(opener.opened.value(0));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), u"tvntasks"_s);
    EXPECT_EQ(url->host(), u"importsettings"_s);
    // The URL carries no settings itself, just the name of the pasteboard and of the item on it.
    // Both names are read from the query here, as the receiving app would do it.
    const QUrlQuery query(QUrl(opener.opened.value(0)));
    const auto pasteboard = Pasteboard::pasteboardWithName(query.queryItemValue(u"pasteboardname"_s));
    ASSERT_TRUE(pasteboard);
    // The general pasteboard is open to the user's own copying and pasting, so the settings have
    // to be on a named one.
    EXPECT_FALSE(pasteboard->isGeneral());
    const auto archive = pasteboard->dataForPasteboardType(query.queryItemValue(u"pasteboarditemname"_s));
    ASSERT_TRUE(archive);
    // An archive that can't be decoded gives an empty map here, which differs from `tasks` and so
    // fails the comparison.
    EXPECT_EQ(normalised(SettingsExportImportManager::unarchiveSettings(*archive).value_or(QVariantMap())),
              normalised(tasks));
}

} // namespace settings_transfer_sogo_test
