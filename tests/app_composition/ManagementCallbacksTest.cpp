// The management library's calls into the application as it composes itself: the composition
// registers the delegate's callbacks with the (fake) library, loaded through dlopen as the real one
// is, and the library calls them from a thread of its own.
// - A state change wipes: the badge, the stored credentials, the store file with the attachment and
//   outbox folders, the crash reports.
// - A captured crash is stored with the library's version texts and handed to the upload service;
//   invalid information is logged and not stored.
// - A log-off of the active user switches user: the previous user's screens and file-sharing
//   exchange go, the start-up chain decides the new user (the library's, who has no account here:
//   the sign-on screen).
// - Resources for the activation screen are served by name; an unknown name gets none.
// Each case runs in a process of its own (the library stays loaded once it is).
#include "LogCapture.h"
#include "ManagementTestSupport.h"
#include "TestSupport.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "app/shell/AppDelegate.h"
#include "management/bridge/TvnWrapperApi.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "telemetry/crashreporter/CrashReportingService.h"
#include "ui/attachments/OmbrelManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace management_callbacks_test {

using namespace Qt::StringLiterals;

template <class Function> Function fakeEntry(const char* name) {
    void* library = TvnLogManager::GetLibraryHandle();
    EXPECT_TRUE(library) << "the management library is not loaded";
    return library ? reinterpret_cast<Function>(::dlsym(library, name)) : nullptr;
}

class ManagementCallbacks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(bundle.install());
        // The crash reports' uploads stay on loopback (nothing listens there).
        fnd::UserDefaults::standardUserDefaults().setStringForKey(u"http://127.0.0.1:9/"_s,
                                                                  u"CrashUploadBaseURL"_s);
        composition.emplace(ApplicationComposition::compose(processModelServices()));
    }
    void TearDown() override {
        if (composition)
            composition->tearDown();
        EXPECT_EQ(fakeEntry<int (*)()>("FakeManagementHasCallbacks")(), 0)
            << "the callbacks are taken back at the end";
        composition.reset();
        QCoreApplication::sendPostedEvents();
    }
    // The library's call from its own thread, waited for with the main loop turning (the
    // application answers some calls on the main thread), then what it queued there.
    void waitForTheLibrary() {
        ASSERT_TRUE(testsupport::waitUntil(
            [] { return fakeEntry<int (*)()>("FakeManagementPendingCalls")() == 0; }, 30));
        fakeEntry<void (*)()>("FakeManagementJoinCalls")();
        testsupport::drainMainQueue();
    }
    std::shared_ptr<TKExchangeAccount> makeAccount(const QString& user) {
        const auto context = StoreStack::sharedInstance()->managedObjectContext();
        auto account = TKExchangeAccount::createAccountWithHostname(
            u"127.0.0.1"_s, u"https"_s, 1, user, QString(), QString(), false, user, context);
        EXPECT_TRUE(account);
        account->setZulUserName(user);
        EXPECT_TRUE(context->save().ok());
        return account;
    }

    mgmttest::ManagementBundle bundle;
    std::optional<ApplicationComposition> composition;
};

TEST_F(ManagementCallbacks, TheCompositionRegistersTheDelegatesCallbacksWithTheLibrary) {
    EXPECT_TRUE(mgmttest::ManagementBundle::calls().contains(u"TvnWrapperRegisterAppCallbacks"_s));
    EXPECT_EQ(fakeEntry<int (*)()>("FakeManagementHasCallbacks")(), 1);
}

TEST_F(ManagementCallbacks, AStateChangeWipesTheApplicationsData) {
    makeAccount(u"alice"_s);
    const QString storePath = StoreStack::sharedInstance()->storePath();
    ASSERT_TRUE(QFileInfo::exists(storePath));
    notify::UserNotificationCenter::setApplicationIconBadgeNumber(7);
    const auto crashes = composition->delegate->crashReportingService();
    crashes->createCrashReportRecord(u"C-BEFORE"_s, u"text"_s, u"Vesquor"_s, {}, {}, {});
    crashes->drain();
    ASSERT_TRUE(crashes->storedReports().contains(u"C-BEFORE"_s));

    fakeEntry<void (*)(const char*)>("FakeManagementStateDidChange")("retired");
    ASSERT_NO_FATAL_FAILURE(waitForTheLibrary());

    EXPECT_FALSE(mgmttest::logged(u"Received zulStateDidChange callback from ZUL with new state--retired"_s)
                     .isEmpty());
    EXPECT_EQ(notify::UserNotificationCenter::applicationIconBadgeNumber(), 0);
    // The per-application vault is the library's own on a managed installation: removing every
    // credential is refused there, the failure is logged and the wipe goes on.
    EXPECT_FALSE(mgmttest::logged(u"Error while removing secure credentials - "_s, TVNLOG_ERROR).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(storePath)) << "the store file is still there";
    crashes->drain();
    EXPECT_TRUE(crashes->storedReports().isEmpty()) << "the crash reports are still there";
}

TEST_F(ManagementCallbacks, ACapturedCrashIsStoredAndHandedToTheUploadOrRefusedWhenIncomplete) {
    makeAccount(u"alice"_s);
    bundle.setData(QJsonObject{{u"versionInfo"_s, QJsonObject{{u"ZULLibraryVersion"_s, u"4.2"_s},
                                                              {u"ZULLibraryBuildNumber"_s, u"17"_s},
                                                              {u"ZULToolkitVersion"_s, u"1.0"_s},
                                                              {u"ZULToolkitBuildNumber"_s, QString()},
                                                              {u"ZulBuildJobName"_s, u"nightly"_s}}}});
    const struct {
        const char* name;
        int withInfo;
        const char* uuid;
        const char* content;
        const char* process;
        bool stored;
    } cases[] = {
        {"complete", 1, "C-COMPLETE", "Incident Identifier: C-COMPLETE", "Vesquor", true},
        {"no content", 1, "C-EMPTY", "", "Vesquor", false},
        {"no process name", 1, "C-NOPROCESS", "text", nullptr, false},
        {"no information", 0, nullptr, nullptr, nullptr, false},
    };
    const auto crashes = composition->delegate->crashReportingService();
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        const auto refusals = mgmttest::logged(u"are not valid."_s, TVNLOG_ERROR).size();
        fakeEntry<void (*)(int, const char*, const char*, const char*)>("FakeManagementCrash")(
            one.withInfo, one.uuid, one.content, one.process);
        ASSERT_NO_FATAL_FAILURE(waitForTheLibrary());
        crashes->drain();
        const QVariantMap stored = crashes->storedReports();
        if (one.stored) {
            EXPECT_TRUE(stored.contains(QString::fromUtf8(one.uuid)))
                << QStringList(stored.keys()).join(u' ').toStdString();
            EXPECT_FALSE(mgmttest::logged(u"Storing crash report with UUID "_s + QString::fromUtf8(one.uuid))
                             .isEmpty());
        } else {
            EXPECT_EQ(mgmttest::logged(u"are not valid."_s, TVNLOG_ERROR).size(), refusals + 1);
            if (one.uuid)
                EXPECT_FALSE(stored.contains(QString::fromUtf8(one.uuid)));
        }
    }
    // Handed on: the upload service started over the stored report.
    EXPECT_TRUE(testsupport::waitUntil([&] { return crashes->isTimerPending(); }, 10));
}

TEST_F(ManagementCallbacks, ALogOffSwitchesToTheLibrarysUser) {
    const auto previous = makeAccount(u"alice"_s);
    TKUserManager::sharedInstance().setLoggedOnUsername(u"alice"_s);
    TKUserManager::sharedInstance().setLoggedOnAccountId(previous->accountId());
    // bob is logged on now, and has no account on this device yet.
    bundle.setData(QJsonObject{{u"managedUserInformation"_s, QJsonObject{{u"Username"_s, u"bob"_s}}}});
    auto window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
    const auto aliceScreen = std::make_shared<ui::ViewController>();
    window->setRootViewController(aliceScreen);
    window->makeKeyAndVisible();
    composition->delegate->setWindow(window);
    const auto exchange = std::make_shared<OmbrelManager>(std::weak_ptr<OmbrelManagerProtocol>());
    OmbrelManager::setActiveInstance(exchange);

    fakeEntry<void (*)()>("FakeManagementLogoff")();
    ASSERT_NO_FATAL_FAILURE(waitForTheLibrary());

    EXPECT_FALSE(mgmttest::logged(u"Explicity logoff call received from TekuHome."_s).isEmpty());
    EXPECT_FALSE(mgmttest::logged(u"Application transitioned from current accountID- "_s +
                                  previous->accountId() + u" to accountID-"_s)
                     .isEmpty());
    EXPECT_EQ(TKUserManager::sharedInstance().loggedOnUsername(), u"bob"_s);
    EXPECT_TRUE(TKUserManager::sharedInstance().loggedOnAccountId().isEmpty());
    EXPECT_EQ(OmbrelManager::activeInstance(), nullptr) << "the previous user's file-sharing exchange stays";
    const auto shown = composition->delegate->window();
    ASSERT_TRUE(shown);
    EXPECT_NE(shown->rootViewController(), aliceScreen) << "the previous user's screen stays";
}

TEST_F(ManagementCallbacks, ActivationScreenResourcesAreServedByName) {
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
    ui::Screen::mainScreen().setBounds(QSizeF(375, 667));
    ui::Screen::mainScreen().setScale(2.0);
    const struct {
        const char* name;
        const char* answer;
    } cases[] = {
        {"ZulAppNameImage", "img_tekumail_zul_activationscreen"},
        {"ZulAppBGImage", "zulAppActivationBgImage_750_1334"},
        {"ZulAppOtherImage", nullptr},
        {"", nullptr},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        fakeEntry<void (*)(const char*)>("FakeManagementResource")(one.name);
        ASSERT_NO_FATAL_FAILURE(waitForTheLibrary());
        const char* answer = fakeEntry<const char* (*)()>("FakeManagementResourceAnswer")();
        if (one.answer) {
            ASSERT_TRUE(answer);
            EXPECT_STREQ(answer, one.answer);
        } else {
            EXPECT_EQ(answer, nullptr);
        }
    }
    ui::Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
    ui::Screen::mainScreen().setBounds(std::nullopt);
    ui::Screen::mainScreen().setScale(std::nullopt);
}

} // namespace management_callbacks_test
