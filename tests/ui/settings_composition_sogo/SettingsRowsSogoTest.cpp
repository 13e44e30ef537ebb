// The settings rows of the composed application (ApplicationComposition::compose(), as main does)
// for an account on the real server (SOGo on loopback), logged on. The settings screen is the one
// the menus' panes make, refreshed as the menus refresh it, and every row is tapped where it is
// painted: Auto Refresh pushes the folder selector in its auto-refresh mode, Personal Calendar,
// Disabled Features, Legal Notices and Privacy Policy push their screens, Send Feedback presents
// the feedback screen in a page sheet, Export Settings shows its sheet; each in the four looks,
// with screenshots. The export chosen in the sheet mails the settings file to alice's own address,
// read back over IMAP by python3's imaplib (the account's signature carries the case's tag). Show
// Pictures switched on empties the account's allowed senders in the store; Check Spelling is
// posted to the application. The Auto Refresh detail follows the application's background fetch
// when the screen appears and when the application returns to the foreground. The feature-flag
// service is played by the scripted client of the management tests (it switched the calendar
// attachments off, which Disabled Features lists). The privacy policy's page is asked for at its
// built-in address, which the web engine's resolver sends to an HTTPS peer on loopback: the page shows.
#include "FeatureFlagTestSupport.h"
#include "HttpsPagePeer.h"
#include "LinkedLibraries.h"
#include "PeerProcess.h"
#include "ScreenHarness.h"
#include "SheetDriving.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/services/SendMailService.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "app/shell/AppDelegate.h"
#include "contacts/IOSAddressBook.h"
#include "contacts/ManagedObjectContact.h"
#include "mail/AllowedInlineSender.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "management/features/FeatureManager.h"
#include "management/features/LaunchDarklyFeatureManager.h"
#include "management_screens/DisabledFeaturesViewController.h"
#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/foundation/BackgroundFetchScheduler.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/Predicate.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/calendar/PersonalCalendarOverlaySettingsViewController.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/RichTextEditor.h"
#include "ui/home/MailPanes.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/settings/SettingsExportImportManager.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/support/SupportScreens.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/StatusViews.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace settings_rows_sogo_test {

using namespace Qt::StringLiterals;
using R = SettingsRow;
using S = SettingsSection;

namespace {

const QString kCalendarAttachmentsFlag = u"dqp-12029-calendar-attachments"_s;

QByteArray settingsMailTool(const QStringList& arguments) {
    return sogomail::pythonTool(QStringLiteral(VESQUOR_SETTINGS_MAIL_SCRIPT), arguments);
}

// The privacy policy's page on loopback: the HTTPS page peer (a certificate of its own), started once
// per process. The screen asks for the built-in address; the web engine's resolver sends that host
// and port to the peer, and the engine accepts the peer's key (by the hash of its public key, the
// engine's own way of trusting one server). Both are the engine's start-up options, so they are set
// before the process's first web view. The peer is stopped when the process ends.
struct PolicyPage {
    testsupport::HttpsPagePeer peer;
    std::optional<fnd::Url> address;
};
const PolicyPage& policyPage() {
    static const std::unique_ptr<PolicyPage> page = [] {
        auto made = std::make_unique<PolicyPage>();
        const auto address = fnd::Url::fromString(PrivacyPolicyViewController().privacyPolicyUrlString());
        if (!address || !address->host())
            throw std::runtime_error("the built-in privacy policy address is no URL");
        made->address = address;
        // The hash of the certificate's public key (its SubjectPublicKeyInfo, DER), as the engine
        // takes it: openssl gives the key as PEM.
        QProcess publicKey;
        publicKey.start(u"openssl"_s, {u"x509"_s, u"-inform"_s, u"DER"_s, u"-noout"_s, u"-pubkey"_s});
        publicKey.write(made->peer.certificateDer());
        publicKey.closeWriteChannel();
        if (!publicKey.waitForFinished(30000) || publicKey.exitCode() != 0)
            throw std::runtime_error("openssl could not read the peer's public key");
        QByteArray base64;
        for (const QByteArray& line : publicKey.readAllStandardOutput().split('\n'))
            if (!line.startsWith("-----"))
                base64 += line.trimmed();
        const QByteArray keyHash =
            QCryptographicHash::hash(QByteArray::fromBase64(base64), QCryptographicHash::Sha256).toBase64();
        const QString peerPort = made->peer.url({}).section(u':', -1);
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        flags += " --host-resolver-rules=\"MAP " + address->host()->toUtf8() + ':' +
                 QByteArray::number(address->effectivePort().value_or(443)) +
                 " 127.0.0.1:" + peerPort.toUtf8() + "\" --ignore-certificate-errors-spki-list=" + keyHash;
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
        return made;
    }();
    return *page;
}

} // namespace

class SettingsRowsSogo : public sogomail::InboxWithDownloadsTest {
protected:
    SettingsRowsSogo()
        : InboxWithDownloadsTest(u"vqrows-"_s) {}

    void SetUp() override {
        sogomail::InboxWithDownloadsTest::SetUp();
        if (HasFatalFailure())
            return;
        fnd::BackgroundFetchScheduler::shared().stop();
        TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
        // The feature-flag service switched the calendar attachments off after they were on.
        flags = LaunchDarklyFeatureManager::create(u"mob-key"_s, u"DEVICE-ID"_s, u"alice"_s, {}, 30, 3600, {},
                                                   {}, flagService);
        ASSERT_TRUE(flags);
        LaunchDarklyFeatureManager::setGlobalInstance(flags);
        ASSERT_TRUE(FeatureManager::dqp12029_CalendarAttachments());
        flagService->deliver({{kCalendarAttachmentsFlag, false}});
        ASSERT_EQ(FeatureManager::featureFlagsTurnedOffFromOn(), QStringList{kCalendarAttachmentsFlag});
        autoLoadInlineImages = Settings::autoLoadInlineImages();
        policyPage(); // before the first web view
        composition = ApplicationComposition::compose(processModelServices());
    }
    void TearDown() override {
        SettingsExportImportManager::sharedInstance()->endProgressAnimation();
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        if (window && window->rootViewController())
            window->rootViewController()->dismissViewControllerAnimated(false);
        window.reset();
        QCoreApplication::sendPostedEvents();
        composition.tearDown();
        look.reset();
        LaunchDarklyFeatureManager::setGlobalInstance(nullptr);
        fnd::BackgroundFetchScheduler::shared().stop();
        fnd::Device::setApplicationState(fnd::ApplicationState::Active);
        Settings::setAutoLoadInlineImages(autoLoadInlineImages);
        SendMailService::resetSharedInstanceForTesting();
        if (!tag.isEmpty())
            settingsMailTool({u"purge"_s, tag});
        TKUserManager::resetSharedInstanceForTesting();
        sogomail::InboxWithDownloadsTest::TearDown();
    }

    // The settings screen as the menus show it: the panes' navigation in the window, then the
    // refresh the menus send.
    void openSettings(const uitest::Look& wanted = uitest::kScreenLooks[0]) {
        look.emplace(wanted);
        window = std::make_shared<ui::Window>(QRectF(QPointF(), wanted.screenSize()));
        window->setRootViewController(composition.panes->settingsNavigationController());
        window->makeKeyAndVisible();
        composition.panes->updateSettings();
        window->layoutIfNeeded();
        ASSERT_NE(settings(), nullptr);
    }
    SettingsViewController* settings() {
        return dynamic_cast<SettingsViewController*>(composition.panes->settingsViewController().get());
    }
    ui::NavigationController& navigation() { return *settings()->navigationController(); }
    // The row scrolled to the middle of the table.
    void bringOnScreen(S section, R row) {
        const auto& rows = settings()->rows(section);
        const auto at = std::find(rows.begin(), rows.end(), row);
        ASSERT_NE(at, rows.end()) << SettingsRows::titleForRow(row).toStdString() << " is not shown";
        settings()->tableView()->scrollToRowAtIndexPath({qsizetype(section), qsizetype(at - rows.begin())},
                                                        ui::TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
    }
    // The row brought on screen and tapped where its title is painted.
    void tapRow(S section, R row) {
        ASSERT_NO_FATAL_FAILURE(bringOnScreen(section, row));
        ASSERT_TRUE(uitest::activate(*window, SettingsRows::titleForRow(row)));
    }
    // The screen a row pushed, once it shows.
    template <class Screen> Screen& pushed() {
        Screen* top = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            top = dynamic_cast<Screen*>(navigation().topViewController());
            return top && top->view()->window() && ui::Animation::runningCount() == 0;
        }));
        if (!top) // ends the case (the test library reports the exception)
            throw std::runtime_error("the row pushed no screen of the kind expected");
        window->layoutIfNeeded();
        return *top;
    }
    // Back to the settings screen with the painted back control.
    void back() {
        ASSERT_TRUE(uitest::activate(*window, u"NavigationBarBackButton"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return navigation().topViewController() == settings() && ui::Animation::runningCount() == 0;
        }));
        window->layoutIfNeeded();
    }
    QString autoRefreshDetail() { return settings()->cellForRow(R::AutoRefresh).detailTextLabel()->text(); }
    std::shared_ptr<TKExchangeAccount> storedAccount() {
        reader = ManagedObjectContextUtils::createContext();
        return TKExchangeAccount::findWithAccountId(accountId, reader);
    }
    void saveScreenshot(const QString& name) { uitest::saveScreenshot(*window, name); }

    std::shared_ptr<mgmttest::ScriptedClient> flagService = std::make_shared<mgmttest::ScriptedClient>();
    std::shared_ptr<LaunchDarklyFeatureManager> flags;
    ApplicationComposition composition;
    std::optional<uitest::LookSetUp> look;
    std::shared_ptr<ui::Window> window;
    store::ManagedObjectContextPtr reader;
    bool autoLoadInlineImages = false;
};

// ---- The About rows ----

// The Version row shows the build number (the count of commits in the source's history the build
// was made from, not a fixed number), and Legal Notices names every library the application and its
// proxy-script helper link and use, as the system's tools read them from the built programs. The
// build records the commit it counted; git counts that commit's history again here, so a commit made
// since the last build changes nothing. A number given to the build is shown as given.
TEST_F(SettingsRowsSogo, AboutRowsShowTheBuildNumberAndEveryLinkedLibrary) {
    ASSERT_NO_FATAL_FAILURE(openSettings());
    const auto record = testsupport::readTrimmed(QStringLiteral(VESQUOR_BUILD_NUMBER_RECORD));
    ASSERT_TRUE(record) << "the build wrote no record of its number at " VESQUOR_BUILD_NUMBER_RECORD;
    QString commits;
    if (record->startsWith(u"commit "_s)) {
        const QString commit = record->mid(7);
        const auto count = testsupport::runProgram(
            {u"git"_s, u"-C"_s, QStringLiteral(VESQUOR_SOURCE_ROOT), u"rev-list"_s, u"--count"_s, commit});
        ASSERT_TRUE(count && count->exitCode == 0) << "the build's commit " << commit.toStdString();
        commits = QString::fromLatin1(count->output).trimmed();
    } else {
        ASSERT_EQ(*record, u"given"_s) << "the build is a git checkout's or given its number";
        commits = QStringLiteral(VESQUOR_GIVEN_BUILD_NUMBER);
    }
    ASSERT_FALSE(commits.isEmpty());
    EXPECT_EQ(fnd::Bundle::mainBundle().buildNumber(), commits)
        << "the build's number is the count of the commit it was made from";
    ASSERT_NO_FATAL_FAILURE(bringOnScreen(S::About, R::Version));
    EXPECT_EQ(settings()->cellForRow(R::Version).detailTextLabel()->text(), commits);
    QString why;
    EXPECT_TRUE(uitest::findVisible(*window, commits, &why)) << why.toStdString();

    const QSet<QString> linked = linkedlibs::usedLibraries(
        {QStringLiteral(VESQUOR_APPLICATION_PATH), QStringLiteral(VESQUOR_PAC_HELPER_PATH)},
        QStringLiteral(VESQUOR_BUILD_ROOT));
    ASSERT_TRUE(linked.contains(u"libQt6Core"_s) && linked.contains(u"libpacparser"_s) &&
                linked.contains(u"libc"_s))
        << QStringList(linked.values()).join(u", "_s).toStdString();
    ASSERT_NO_FATAL_FAILURE(tapRow(S::About, R::LegalNotices));
    auto& legal = pushed<LegalNoticesViewController>();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return legal.licenseView()->plainText().contains(u"Vesquor legal notices"_s); }, 20));
    const QString page = legal.licenseView()->plainText();
    QStringList unnamed;
    for (const QString& library : linked)
        if (!linkedlibs::names(page, library))
            unnamed << library;
    unnamed.sort();
    EXPECT_TRUE(unnamed.isEmpty()) << "the notices name no " << unnamed.join(u", "_s).toStdString();
    saveScreenshot(u"settings-rows-legal-notices-libraries"_s);
}

// ---- Every row in the four looks ----

class SettingsRowsInLooksSogo : public SettingsRowsSogo,
                                public ::testing::WithParamInterface<uitest::Look> {};

TEST_P(SettingsRowsInLooksSogo, EachRowOpensWhatItLeadsTo) {
    ASSERT_NO_FATAL_FAILURE(openSettings(GetParam()));
    const QString name = GetParam().name();

    // Auto Refresh: the account's folder selector in its auto-refresh mode, told whether background
    // refresh is on (the application's background fetch has not been started here).
    ASSERT_NO_FATAL_FAILURE(tapRow(S::General, R::AutoRefresh));
    auto& folders = pushed<FolderSelectorViewController>();
    EXPECT_EQ(folders.disposition(), FolderSelectorViewController::AutoRefresh);
    EXPECT_EQ(folders.exchangeAccount()->accountId(), accountId);
    EXPECT_EQ(folders.navigationItem().title(), u"Auto Refresh"_s);
    EXPECT_FALSE(folders.isAutoRefreshEnabled());
    EXPECT_EQ(folders.tableView()->numberOfRowsInSection(0), 0) << "only the explanation shows";
    const QString explanation =
        fnd::localized(GetParam().idiom == ui::UserInterfaceIdiom::Pad
                           ? u"Auto refresh header for background fetch off without line break"
                           : u"Auto refresh header for background fetch off");
    EXPECT_FALSE(explanation.startsWith(u"Auto refresh header"_s)) << "the explanation has its text";
    EXPECT_TRUE(uitest::findVisible(*window, explanation));
    EXPECT_EQ(autoRefreshDetail(), u"Off"_s);
    saveScreenshot(u"settings-rows-auto-refresh-"_s + name);
    ASSERT_NO_FATAL_FAILURE(back());

    // Personal Calendar: the overlay's settings, not switching the overlay on by themselves.
    ASSERT_NO_FATAL_FAILURE(tapRow(S::Calendar, R::PersonalCalendar));
    auto& overlay = pushed<PersonalCalendarOverlaySettingsViewController>();
    EXPECT_FALSE(overlay.switchOnPersonalCalendarOverlayWhenViewAppears());
    saveScreenshot(u"settings-rows-personal-calendar-"_s + name);
    ASSERT_NO_FATAL_FAILURE(back());

    // Disabled Features: what the flag service switched off, by its name.
    ASSERT_NO_FATAL_FAILURE(tapRow(S::Support, R::DisabledFeatures));
    auto& disabled = pushed<DisabledFeaturesViewController>();
    EXPECT_EQ(disabled.disabledFeatureKeys(), QStringList{kCalendarAttachmentsFlag});
    EXPECT_TRUE(uitest::findVisible(*window, u"Calendar Attachments"_s));
    saveScreenshot(u"settings-rows-disabled-features-"_s + name);
    ASSERT_NO_FATAL_FAILURE(back());

    // Legal Notices: the bundle's text as a page.
    ASSERT_NO_FATAL_FAILURE(tapRow(S::About, R::LegalNotices));
    auto& legal = pushed<LegalNoticesViewController>();
    EXPECT_EQ(legal.navigationItem().title(), u"Legal Notices"_s);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return legal.licenseView()->plainText().contains(u"Vesquor legal notices"_s); }, 20));
    ASSERT_TRUE(uitest::waitForPaintedText(*window, 80));
    saveScreenshot(u"settings-rows-legal-notices-"_s + name);
    ASSERT_NO_FATAL_FAILURE(back());

    // Privacy Policy: the maker's page over HTTPS at its built-in address, served on loopback.
    const qsizetype requestsBefore = policyPage().peer.requestedPaths().size();
    ASSERT_NO_FATAL_FAILURE(tapRow(S::About, R::PrivacyPolicy));
    auto& privacy = pushed<PrivacyPolicyViewController>();
    EXPECT_EQ(privacy.navigationItem().title(), u"Privacy Policy"_s);
    EXPECT_EQ(privacy.privacyPolicyUrlString(), policyPage().address->absoluteString());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return privacy.policyView()->plainText().contains(u"Privacy policy of the outside page"_s); },
        30))
        << "the page did not show";
    EXPECT_EQ(policyPage().peer.requestedPaths().mid(requestsBefore).value(0), policyPage().address->path());
    for (const auto& alert : ui::AlertView::visibleAlertViews())
        ADD_FAILURE() << "alert: " << alert->title().toStdString();
    EXPECT_EQ(privacy.loadingView()->superview(), nullptr) << "the spinner goes once the load ended";
    // The page's text, just under the navigation bar.
    ASSERT_TRUE(uitest::waitForPaintedText(*window, 44));
    saveScreenshot(u"settings-rows-privacy-policy-"_s + name);
    ASSERT_NO_FATAL_FAILURE(back());

    // Send Feedback: the feedback screen for the account in a navigation of its own, page sheet.
    ASSERT_NO_FATAL_FAILURE(tapRow(S::Support, R::SendFeedback));
    ui::NavigationController* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        sheet = dynamic_cast<ui::NavigationController*>(navigation().presentedViewController());
        return sheet && ui::Animation::runningCount() == 0;
    }));
    EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::PageSheet);
    auto* feedback = dynamic_cast<FeedbackViewController*>(sheet->topViewController());
    ASSERT_NE(feedback, nullptr);
    EXPECT_TRUE(feedback->feedbackTextView()->text().contains(feedback->feedbackTextDevicePart()));
    window->layoutIfNeeded();
    saveScreenshot(u"settings-rows-send-feedback-"_s + name);
    ASSERT_TRUE(uitest::activate(*window, u"FeedbackCancel"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation().presentedViewController() == nullptr; }));

    // Export Settings: the sheet with its one action.
    ASSERT_NO_FATAL_FAILURE(tapRow(S::Export, R::ExportSettings));
    CustomActionSheet* export_ = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        export_ = uitest::visibleSheet(*window);
        return export_ && export_->alpha() == 1.0 && ui::Animation::runningCount() == 0;
    }));
    EXPECT_EQ(export_->title(), fnd::localized(u"SettingsExportDescription"));
    EXPECT_NE(export_->title(), u"SettingsExportDescription"_s) << "the description has its text";
    EXPECT_EQ(uitest::sheetTitles(*export_), QStringList{u"Export"_s});
    window->layoutIfNeeded();
    saveScreenshot(u"settings-rows-export-settings-"_s + name);
    EXPECT_FALSE(SettingsExportImportManager::sharedInstance()->isBusy()) << "nothing before the choice";
}

INSTANTIATE_TEST_SUITE_P(Looks, SettingsRowsInLooksSogo, ::testing::ValuesIn(uitest::kScreenLooks),
                         [](const ::testing::TestParamInfo<uitest::Look>& info) {
                             return info.param.name().replace(u'-', u'_').toStdString();
                         });

// ---- The export, the switches and the Auto Refresh detail ----

TEST_F(SettingsRowsSogo, TheExportChosenInItsSheetMailsTheSettingsFileToTheOwnAddress) {
    // The account's signature carries the tag, so that the mail is found by it at the server.
    {
        const auto main = StoreStack::sharedInstance()->managedObjectContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, main);
        ASSERT_TRUE(account);
        account->setSignature(u"Alice, "_s + tag);
        ASSERT_TRUE(main->save().ok());
    }
    // The outbox runs as the application's mail services start it after sign-on.
    SendMailService::resetSharedInstanceForTesting();
    SendMailService::sharedInstance()->setProtectedDataAvailable(true);
    SendMailService::sharedInstance()->startSendMailProcessing();
    ASSERT_NO_FATAL_FAILURE(openSettings());

    ASSERT_NO_FATAL_FAILURE(tapRow(S::Export, R::ExportSettings));
    ASSERT_TRUE(uitest::tapSheetRow(*window, u"Export"_s));
    ASSERT_TRUE(
        testsupport::waitUntil([] { return SettingsExportImportManager::sharedInstance()->statusView(); }));
    saveScreenshot(u"settings-rows-export-overlay"_s);
    ASSERT_TRUE(
        testsupport::waitUntil([] { return !SettingsExportImportManager::sharedInstance()->isBusy(); }, 240))
        << "the export did not end";

    QJsonObject mail;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            mail = QJsonDocument::fromJson(settingsMailTool({u"exported"_s, tag})).object();
            return !mail.isEmpty();
        },
        60))
        << "no settings mail reached alice's INBOX";
    EXPECT_EQ(mail.value(u"subject"_s).toString(), u"Exported Teku Mail Settings"_s);
    EXPECT_TRUE(mail.value(u"to"_s).toString().contains(sogo::kAddress))
        << mail.value(u"to"_s).toString().toStdString();
    EXPECT_EQ(mail.value(u"filename"_s).toString(), u"TekuMail.tekusettings"_s);
    EXPECT_EQ(mail.value(u"content_type"_s).toString(), u"text/plain"_s);
    const QJsonObject file = mail.value(u"settings"_s).toObject();
    EXPECT_EQ(file.value(u"signature"_s).toString(), u"Alice, "_s + tag);
    EXPECT_EQ(file.value(u"TekuSettingHeader"_s).toObject().value(u"urlscheme"_s).toString(), u"tvnmail"_s);
}

// Request Help via Email: the application's compose screen over the settings, with the zipped logs
// attached, no recipient, and a body of text, not keys: the request's words and the seven lines that
// describe the device in English, each with its value (memory in the memory style: "1.5 GB").
TEST_F(SettingsRowsSogo, RequestHelpOpensComposeWithTheLogsAndTheDevicesDescription) {
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_NO_FATAL_FAILURE(tapRow(S::Support, R::RequestMailHelp));
    NewMessageViewController* compose = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto* sheet = dynamic_cast<ui::NavigationController*>(navigation().presentedViewController());
            compose = sheet ? dynamic_cast<NewMessageViewController*>(sheet->topViewController()) : nullptr;
            return compose && compose->richTextEditor() && compose->richTextEditor()->isPageLoaded() &&
                   ui::Animation::runningCount() == 0;
        },
        60))
        << "no compose screen";
    const auto message = compose->message();
    ASSERT_TRUE(message && message->itemBody());
    EXPECT_TRUE(message->toRecipients().empty());
    ASSERT_EQ(message->fileAttachments().size(), 1u);
    EXPECT_EQ((*message->fileAttachments().begin())->displayName(), u"TekuMail_Logs.zip"_s);

    const QString body = message->itemBody()->body();
    EXPECT_FALSE(body.contains(u"RequestHelpFromSupportMailBodyTemplate"_s)) << body.toStdString();
    EXPECT_FALSE(body.contains(u"%@"_s)) << body.toStdString();
    const QStringList lines = body.split(u'\n');
    const QString size = uR"([\d.,]+ (bytes|KB|MB|GB|TB))"_s;
    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    const QString device[] = {
        u"Device Model: .+"_s,
        u"OS Version: "_s + QRegularExpression::escape(fnd::Device::systemVersion()),
        u"App Version: "_s + QRegularExpression::escape(bundle.shortVersion()),
        u"App Build: "_s + QRegularExpression::escape(bundle.buildNumber()),
        u"Memory Used: "_s + size,
        u"Memory Free: "_s + size,
        u"Memory Total: "_s + size,
    };
    // The seven lines close the body, each ending with a line break.
    ASSERT_GE(lines.size(), 9) << body.toStdString();
    EXPECT_TRUE(lines.back().isEmpty()) << body.toStdString();
    for (qsizetype n = 0; n < 7; ++n)
        EXPECT_TRUE(
            QRegularExpression(u"^"_s + device[n] + u"$"_s).match(lines[lines.size() - 8 + n]).hasMatch())
            << lines[lines.size() - 8 + n].toStdString() << " is not " << device[n].toStdString();
    EXPECT_FALSE(lines.front().isEmpty()) << "the request's words come first";
    // What the screen shows is that text.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return compose->richTextEditor()->editorContentAsPlainText().contains(u"Memory Total: "_s);
    })) << compose->richTextEditor()->editorContentAsPlainText().toStdString();
    EXPECT_TRUE(compose->richTextEditor()->editorContentAsPlainText().contains(lines.front()));
    EXPECT_TRUE(uitest::waitForPaintedText(*window, 260, 30)) << "the body is drawn below the attachment";
    saveScreenshot(u"settings-rows-request-help"_s);
}

TEST_F(SettingsRowsSogo, ShowPicturesOnForgetsTheAllowedSendersAndCheckSpellingIsPosted) {
    Settings::setAutoLoadInlineImages(false);
    const auto addSender = [&](const QString& address) {
        const auto main = StoreStack::sharedInstance()->managedObjectContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, main);
        ASSERT_TRUE(AllowedInlineSender::createWithEmailAddress(address, account, main));
        ASSERT_TRUE(main->save().ok());
    };
    const auto storedSenders = [&] { return storedAccount()->allowedInlineSenders().size(); };
    ASSERT_NO_FATAL_FAILURE(addSender(u"bob@example.test"_s));
    ASSERT_NO_FATAL_FAILURE(addSender(u"carol@example.test"_s));
    ASSERT_EQ(storedSenders(), 2u);
    ASSERT_NO_FATAL_FAILURE(openSettings());

    const struct {
        bool on;     // the switch's position after the tap
        size_t kept; // the senders left in the store
        const char* label;
    } taps[] = {
        {true, 0, "switched on: every sender's pictures load, none is kept"},
        {false, 1, "switched off: a sender allowed since is kept"},
    };
    for (const auto& tap : taps) {
        SCOPED_TRACE(tap.label);
        if (!tap.on)
            ASSERT_NO_FATAL_FAILURE(addSender(u"dave@example.test"_s));
        ASSERT_NO_FATAL_FAILURE(bringOnScreen(S::Mail, R::AutoLoadInlineImages));
        ASSERT_TRUE(uitest::activate(*window, u"settingsSwitch:Show Pictures"_s));
        EXPECT_EQ(Settings::autoLoadInlineImages(), tap.on);
        EXPECT_EQ(storedSenders(), tap.kept);
    }

    // Check Spelling: stored, and told to the application with the account and the position.
    std::vector<QVariantMap> told;
    const fnd::ObserverToken token = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(NotificationDispatcher::kSpellCheckSettingChanged), nullptr,
        fnd::DispatchQueue::main(),
        [&](const fnd::Notification& notice) { told.push_back(notice.userInfo); });
    const bool before = storedAccount()->isContinuousSpellCheckingEnabledValue();
    for (const bool expected : {!before, before}) {
        ASSERT_NO_FATAL_FAILURE(bringOnScreen(S::Mail, R::SpellChecking));
        const size_t count = told.size();
        ASSERT_TRUE(uitest::activate(*window, u"settingsSwitch:Check Spelling"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return told.size() == count + 1; }));
        EXPECT_EQ(
            told.back().value(QString::fromUtf16(NotificationDispatcher::kSpellCheckAccountIdKey)).toString(),
            accountId);
        EXPECT_EQ(told.back().value(QString::fromUtf16(NotificationDispatcher::kSpellCheckValueKey)).toBool(),
                  expected);
        EXPECT_EQ(storedAccount()->isContinuousSpellCheckingEnabledValue(), expected);
    }
}

// Sync with Local Contacts switched on, its confirmation's OK: the application asks whether it may
// use the address book (access not decided yet). OK copies alice's contact into the address book's
// group (listed by khard from the group's folder); "Don't Allow" says that access is denied and puts
// the switch back off, copying nothing.
TEST_F(SettingsRowsSogo, SyncWithLocalContactsAsksForTheAddressBookFirst) {
    QTemporaryDir book;
    ASSERT_TRUE(book.isValid());
    const QString root = IOSAddressBook::rootPath();
    const int access = IOSAddressBook::authorizationStatus();
    const bool autoSync = Settings::autoSyncToLocalContacts();
    IOSAddressBook::setRootPath(book.path());
    const QString name = tag + u"-anna"_s;
    {
        const auto main = StoreStack::sharedInstance()->managedObjectContext();
        auto contact = ManagedObjectContact::createWithAccountId(accountId, u"contacts"_s, main);
        contact->setFirstName(name);
        contact->setLastName(u"Smith"_s);
        ASSERT_TRUE(main->save());
    }
    const auto khardNames = [&] {
        const auto run =
            testsupport::runKhard(book.filePath(u"teku-mail"_s), {u"list"_s, u"--parsable"_s}, book.path());
        return run ? QString::fromUtf8(run->output) : QString();
    };
    const QString question = u"\"Vesquor\" Would Like to Access Your Contacts"_s;
    const struct {
        const char* name;
        const char16_t* answer;
        bool granted;
    } answers[] = {
        {"Don't Allow", u"Don't Allow", false},
        {"OK", u"OK", true},
    };
    ASSERT_NO_FATAL_FAILURE(openSettings());
    for (const auto& one : answers) {
        SCOPED_TRACE(one.name);
        IOSAddressBook::setAuthorizationStatus(0);
        Settings::setAutoSyncToLocalContacts(false);
        settings()->tableView()->reloadData();
        ASSERT_NO_FATAL_FAILURE(bringOnScreen(S::Contacts, R::AutoSyncToLocalContacts));
        ASSERT_TRUE(uitest::activate(*window, u"settingsSwitch:Sync with Local Contacts"_s));
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return uitest::findVisible(*window, u"AlertAction:OK"_s); }));
        ASSERT_TRUE(uitest::activate(*window, u"AlertAction:OK"_s)) << "the confirmation's OK";
        // The question, over the settings screen.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto shown = ui::AlertView::visibleAlertViews();
            return !shown.empty() && shown.back()->title() == question && ui::Animation::runningCount() == 0;
        })) << "the application does not ask for the address book";
        window->layoutIfNeeded();
        saveScreenshot(u"settings-local-contacts-question-"_s + (one.granted ? u"ok"_s : u"dont-allow"_s));
        ASSERT_TRUE(uitest::activate(*window, u"AlertAction:"_s + QString::fromUtf16(one.answer)));
        if (one.granted) {
            QString listed;
            EXPECT_TRUE(testsupport::waitUntil(
                [&] {
                    listed = khardNames();
                    return listed.contains(name);
                },
                30))
                << listed.toStdString();
            EXPECT_TRUE(Settings::autoSyncToLocalContacts());
            EXPECT_EQ(IOSAddressBook::authorizationStatus(), 3);
        } else {
            // The denial is said; the switch and the setting go back off; nothing is copied.
            EXPECT_TRUE(testsupport::waitUntil([&] {
                const auto shown = ui::AlertView::visibleAlertViews();
                return !shown.empty() && shown.back()->title() != question;
            }));
            EXPECT_FALSE(Settings::autoSyncToLocalContacts());
            EXPECT_FALSE(khardNames().contains(name));
            for (const auto& alert : ui::AlertView::visibleAlertViews())
                alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        }
    }
    IOSAddressBook::setRootPath(root);
    IOSAddressBook::setAuthorizationStatus(access);
    Settings::setAutoSyncToLocalContacts(autoSync);
}

TEST_F(SettingsRowsSogo, AutoRefreshFollowsTheBackgroundFetchWhenShownAndBackInTheForeground) {
    ASSERT_NO_FATAL_FAILURE(openSettings());
    EXPECT_EQ(autoRefreshDetail(), u"Off"_s);

    // The application's background fetch starts (as after sign-on); the row follows once the
    // application comes back to the foreground.
    composition.delegate->registerForBackgroundFetch();
    ASSERT_TRUE(fnd::BackgroundFetchScheduler::shared().isRunning());
    fnd::Device::setApplicationState(fnd::ApplicationState::Background);
    fnd::Device::setApplicationState(fnd::ApplicationState::Active);
    ASSERT_TRUE(testsupport::waitUntil([&] { return autoRefreshDetail() == u"On"_s; }))
        << autoRefreshDetail().toStdString();

    // The folder selector now lists the folders: a tap turns a folder's background refresh on.
    ASSERT_NO_FATAL_FAILURE(tapRow(S::General, R::AutoRefresh));
    auto& folders = pushed<FolderSelectorViewController>();
    EXPECT_TRUE(folders.isAutoRefreshEnabled());
    EXPECT_TRUE(uitest::findVisible(*window, fnd::localized(u"Auto refresh header for background fetch on")));
    const auto sent = Folder::getFolderForAccountId(accountId, FolderTypeSentItems,
                                                    StoreStack::sharedInstance()->managedObjectContext());
    ASSERT_TRUE(sent);
    ASSERT_FALSE(sent->isUsingBackgroundSyncValue());
    ASSERT_TRUE(
        uitest::activate(*window, FolderSelectorViewController::accessibilityIdentifierForFolder(*sent)));
    const auto storedSent = Folder::getFolderForAccountId(accountId, FolderTypeSentItems,
                                                          ManagedObjectContextUtils::createContext());
    EXPECT_TRUE(storedSent && storedSent->isUsingBackgroundSyncValue()) << "stored at the tap";
    saveScreenshot(u"settings-rows-auto-refresh-on"_s);

    // Stopped while the selector shows: the settings screen says so as it appears again.
    fnd::BackgroundFetchScheduler::shared().stop();
    ASSERT_NO_FATAL_FAILURE(back());
    EXPECT_EQ(autoRefreshDetail(), u"Off"_s);
}

} // namespace settings_rows_sogo_test
