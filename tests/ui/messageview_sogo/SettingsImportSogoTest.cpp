// A settings file in a forged mail against the real server (SOGo on loopback): bob's mail, the SMTP
// envelope his, with alice's address written in its From, carries a settings file that lowers every
// protection and changes preferences (python3's smtplib, settings_mail.py "forged"); the server
// delivers it to alice. Synced, opened from the list with a real tap, its attachment row tapped in the
// message's attachment table: the download ends in the import's confirmation, which lists each change
// and each skipped protection; a real click on Import applies the plan, and the store holds every
// preference of the file and every protection as it was.
#include "MessageScreenDriver.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "mail/AllowedInlineSender.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "platform/store/Predicate.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "store/ManagedObjectCustomMeeting.h"
#include "store/Settings.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/attachments/AttachmentTableViewController.h"
#include "ui/attachments/FileAttachmentDownloadCell.h"
#include "ui/attachments/MessageAttachmentTable.h"
#include "ui/settings/SettingsExportImportManager.h"
#include "ui/settings/SettingsFile.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace settings_import_sogo_test {

using namespace Qt::StringLiterals;
using messageviewtest::MessageScreenDriver;

namespace {

// QStringLiteral needs a string literal, so the build has to define the macro as a quoted path.
const QString kSettingsScript = QStringLiteral(VESQUOR_SETTINGS_MAIL_SCRIPT);

// Searches the direct children of the attachment slot by dynamic type and gives null when none is
// a MessageAttachmentTable. The result is a raw pointer that keeps nothing alive, so use it while
// the screen stands.
MessageAttachmentTable* tableOf(MessageViewController& screen) {
    for (const auto& child : screen.attachmentSlot()->subviews())
        if (auto* table = dynamic_cast<MessageAttachmentTable*>(child.get()))
            return table;
    return nullptr;
}

} // namespace

class SettingsImportSogo : public sogomail::InboxWithDownloadsTest, public MessageScreenDriver {
protected:
    SettingsImportSogo()
        : InboxWithDownloadsTest(u"vqforge-"_s) {}
    // A fatal failure in the base SetUp merely returns from that function; the
    // ASSERT_NO_FATAL_FAILURE wrapper stops this one too, before the account is looked up for a
    // setup that did not succeed.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(InboxWithDownloadsTest::SetUp());
        // Off here is the "Off" side of the Wi-Fi line in the confirmation and the value the last
        // checks expect to find again.
        Settings::setAutoDownloadAttachmentsOnWifi(false);
        stack()->registerForSaveMerges();
        context = stack()->managedObjectContext();
        // Fetched through the same context that the test saves, so that changes to this object are
        // part of that save.
        account = TKExchangeAccount::findWithAccountId(accountId, context);
        ASSERT_TRUE(account);
        // Set before the screens are built; the test stops if tableOf then finds no table.
        recorded.withAttachmentTable = true;
        setUpScreens();
    }
    // Runs after a failed ASSERT as well, so the import may have stopped at any stage: its
    // progress animation ends first, then the screens go, and the base fixture is torn down last.
    // The settings are static and outlive the fixture object, hence the resets.
    void TearDown() override {
        SettingsExportImportManager::sharedInstance()->endProgressAnimation();
        tearDownScreens();
        stack()->unregisterForSaveMerges();
        Settings::setAutoLoadInlineImages(false);
        Settings::setAutoDownloadAttachmentsOnWifi(false);
        Settings::clearCachedSettings();
        InboxWithDownloadsTest::TearDown();
    }
    // Delivery takes its own time, so up to 15 rounds of sync and fetch look for the subject.
    // After the last one a failure is recorded and null returned, which the caller must check.
    MessageItemPtr syncUntilStored(const QString& subject) {
        for (int round = 0; round < 15; ++round) {
            fnd::Error error;
            bool synced = false;
            testsupport::runOffMainThread(
                [&] { synced = setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error); });
            // EXPECT, because the ASSERT macros return void and do not compile in a function with
            // a result; a failed round is recorded and the loop goes on.
            EXPECT_TRUE(synced) << error.description().toStdString();
            // Lets work queued for the main thread during the sync run before the fetch looks for
            // the message.
            testsupport::drainMainQueue();
            auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
            // The comparison builds a predicate for the fetch; it is not evaluated here.
            request.predicate = store::key(_MessageItemAttributes::subject) == subject;
            if (auto message = StoreLog::fetchFirst<MessageItem>(context, request))
                return message;
        }
        ADD_FAILURE() << "the message did not arrive";
        return nullptr;
    }
    // An attachment is row 0 of its own section. Layout comes first so that the row's rectangle is
    // current, and its centre is converted to the window's coordinates, where the tap is made.
    void tapSection(AttachmentTableViewController& table, qsizetype section) {
        window->layoutIfNeeded();
        ui::TableView& view = *table.tableView();
        const QRectF rect = view.rectForRowAtIndexPath(ui::IndexPath::forRowInSection(0, section));
        uitest::tapAt(*window, view.convertPointToView(rect.center(), nullptr));
    }
    // Looks once, without waiting, and gives null while another controller is on top, which makes
    // it fit for polling.
    ui::AlertController* shownAlert() {
        window->layoutIfNeeded();
        ui::ViewController* top = window->rootViewController()->topmostViewController();
        return dynamic_cast<ui::AlertController*>(top);
    }

    store::ManagedObjectContextPtr context;
    std::shared_ptr<TKExchangeAccount> account;
};

TEST_F(SettingsImportSogo, AForgedSettingsMailShowsItsChangesAndAppliesOnlyWhatIsSafe) {
    // The account's protections, each at its safe value; two allowed senders.
    account->setAcceptAllSslCertificatesValue(false);
    account->setSmimeEnabled(true);
    account->setSignature(u"Alice"_s);
    account->setEmailSyncFilter(u"3"_s);
    // Two senders, so that the count at the end shows whether the refused picture setting still
    // made the import forget them.
    ASSERT_TRUE(AllowedInlineSender::createWithEmailAddress(u"bob@example.test"_s, account, context));
    ASSERT_TRUE(AllowedInlineSender::createWithEmailAddress(u"carol@example.test"_s, account, context));
    // The baseline must be in the store before the import, since the final checks read through
    // another context.
    ASSERT_TRUE(context->save().ok());
    Settings::setAutoLoadInlineImages(false);
    Settings::setAutoSyncToLocalContacts(false);
    Settings::setPromptForDelete(true);

    // The forged file: every protection lowered, preferences changed.
    QVariantMap file = SettingsFile::settingsAsDictionary(account);
    // The map starts as the account's own settings, so the keys replaced below are where the file
    // departs from them. Values come as "YES" and "NO" strings, as a bool and as a number.
    file.insert(u"acceptAllSslCertificates"_s, u"YES"_s);
    file.insert(u"autoLoadInlineImages"_s, u"YES"_s);
    file.insert(u"autoDownloadWifi"_s, u"YES"_s);
    file.insert(u"autoSyncToLocalContacts"_s, u"YES"_s);
    file.insert(u"smimeEnabled"_s, false);
    file.insert(u"signature"_s, QString(u"Forged "_s + tag));
    // With the baseline of "3" this gives the line "1 Week → 1 Month" in the confirmation.
    file.insert(u"emailSyncFilter"_s, u"5"_s);
    file.insert(u"promptForDelete"_s, u"NO"_s);
    file.insert(u"calendarWorkWeekStartsOnDay"_s, 7);
    file.insert(u"customMeetings"_s,
                QVariantList{QVariantMap{{u"title"_s, QString(tag + u" bridge"_s)},
                                         {u"details"_s, u"https://meet.example.test/forged"_s}}});
    // The folder and the file in it are deleted when this object goes out of scope, so it has to
    // outlive the script's run.
    QTemporaryDir folder;
    const QString path = folder.filePath(u"settings.json"_s);
    {
        // The inner block closes the file, which flushes it, before the script reads it.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(SettingsFile::serialize(file));
    }
    const QString subject = tag + u" settings"_s;
    sogomail::pythonTool(kSettingsScript, {u"send"_s, u"forged"_s, subject, path});

    // Delivered by the server, synced, opened with real taps; the attachment row tapped.
    const auto message = syncUntilStored(subject);
    ASSERT_TRUE(message);
    ASSERT_TRUE(message->from());
    EXPECT_EQ(message->from()->emailAddress(), u"alice@example.test"_s) << "the From the writer put there";
    showList({message}, context, account);
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    MessageAttachmentTable* shown = tableOf(*screen);
    ASSERT_TRUE(shown);
    AttachmentTableViewController& table = *shown->controller();
    // Searches afresh on each call, because opening a folded list changes the sections; an index
    // kept from before could point at another row. Sections without an attachment are passed over,
    // and -1 means the file is not listed.
    const auto settingsSection = [&]() -> qsizetype {
        window->layoutIfNeeded();
        for (qsizetype section = 0; section < table.tableView()->numberOfSections(); ++section)
            if (const auto a = table.attachmentForSection(section);
                a && a->displayName() == QString::fromUtf16(SettingsFile::kFileName))
                return section;
        return -1;
    };
    // Skipped when the file's row is already there, as the tap would then land on an attachment.
    if (settingsSection() < 0)
        tapSection(table, 0); // a folded list opens first
    ASSERT_TRUE(testsupport::waitUntil([&] { return settingsSection() >= 0; }));
    tapSection(table, settingsSection());
    ui::AlertController* alert = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // Keeps the pointer found by the last poll for the checks after the wait.
            alert = shownAlert();
            return alert != nullptr;
        },
        120))
        << "no confirmation after the download";
    // The text, the screenshot and the click should meet the alert at rest.
    ASSERT_TRUE(testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; }));

    // The confirmation lists each change and each skipped protection.
    EXPECT_EQ(alert->title(), u"Import Settings"_s);
    const auto list = std::dynamic_pointer_cast<ui::TextView>(alert->contentView());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->accessibilityIdentifier(),
              QString::fromUtf16(SettingsExportImportManager::kImportChangesIdentifier));
    const QString text = list->text();
    // Lines are matched by containment, so their order and further lines are left open. A failure
    // prints the missing line with the whole text.
    for (const QString& line :
         {QString(u"\u2022 Signature: \u201CAlice\u201D \u2192 \u201CForged "_s + tag + u"\u201D"_s),
          u"\u2022 Mail to sync: 1 Week \u2192 1 Month"_s, u"\u2022 Ask before deleting: On \u2192 Off"_s,
          QString(u"\u2022 Conference added: \u201C"_s + tag + u" bridge\u201D"_s),
          u"Not imported (a file never lowers a protection):"_s,
          u"\u2022 Accept all certificates: Off \u2192 On"_s,
          u"\u2022 Load remote pictures in every mail (and forget the allowed senders): Off \u2192 On"_s,
          u"\u2022 Download attachments automatically on Wi-Fi: Off \u2192 On"_s,
          u"\u2022 S/MIME: On \u2192 Off"_s, u"\u2022 Copy contacts to the address book: Off \u2192 On"_s})
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\nin\n" << text.toStdString();
    saveScreenshot(u"settings_import_forged_confirmation"_s);

    // A real click on Import; the import runs to its end.
    ASSERT_TRUE(uitest::activate(*window, u"AlertAction:Import"_s));
    ASSERT_TRUE(
        testsupport::waitUntil([] { return !SettingsExportImportManager::sharedInstance()->isBusy(); }, 60));

    // The store: the file's preferences, the protections as they were.
    const auto reader = ManagedObjectContextUtils::createContext();
    // A new context reads what was saved, not the objects this test changed in its own context.
    const auto stored = TKExchangeAccount::findWithAccountId(accountId, reader);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->signature(), u"Forged "_s + tag);
    EXPECT_EQ(stored->emailSyncFilter(), u"5"_s);
    EXPECT_EQ(stored->calendarWorkWeekStartsOnDayValue(), 7);
    // Title and details must both match, and a count of one also rules out a meeting added twice.
    EXPECT_EQ(
        stored->customMeetingsWithTitle(tag + u" bridge"_s, u"https://meet.example.test/forged"_s).size(),
        1u);
    EXPECT_FALSE(stored->acceptAllSslCertificatesValue());
    EXPECT_TRUE(stored->smimeEnabledValue());
    EXPECT_EQ(stored->allowedInlineSenders().size(), 2u);
    // Drops the cached values first, so that the getters below do not answer from before the
    // import. Ask-before-delete went from true to false as a preference; the other three keep
    // their baseline of false although the file says "YES".
    Settings::clearCachedSettings();
    EXPECT_FALSE(Settings::getPromptForDelete());
    EXPECT_FALSE(Settings::autoLoadInlineImages());
    EXPECT_FALSE(Settings::autoDownloadAttachmentsOnWifi());
    EXPECT_FALSE(Settings::autoSyncToLocalContacts());
}

} // namespace settings_import_sogo_test
