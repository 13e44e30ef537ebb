// Shared by the push tests: the HTTPS stand-in of the listener service and the EWS endpoints
// (tests/peers/push/push_peer.py) reached by name through the HTTP wire's connect-to map, the token
// source, an account with an inbox in a fresh store, and a recorder of the subscription's reports.
#pragma once

#include "PeerProcess.h"
#include "SetupTestSupport.h"
#include "TestSupport.h"
#include "diagnostics/engine/AppSingleton.h"
#include "ews/EWSController.h"
#include "management/bridge/ZulManager.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpReadStream.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "push/DeviceTokenHandOver.h"
#include "push/PushRegistrationNotificationManager.h"
#include "store/Folder.h"
#include "store/ListenerServiceItem.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

namespace pushtest {

using namespace Qt::StringLiterals;

// The host names here are never looked up: PushPeer maps each one to a local port, so code under
// test uses ordinary https addresses on 443 while a single process answers for all of them.
// PushTest ties the pieces together by routing the names, clearing the peer, setting up the
// manager and creating the account. Tests then set a plan, call the manager, wait on PushReports
// and compare the recorded requests and the stored state. Peer, manager and defaults are shared by
// the whole process, which is why SetUp and TearDown both reset them.
inline const QString kListenerHost = u"listener.push.test"_s;
// The order counts: the first is the account's own EWS host, and policy tests expect the later
// ones to be tried in this sequence.
inline const QStringList kEwsHosts{u"ews1.push.test"_s, u"ews2.push.test"_s, u"ews3.push.test"_s};
inline const QString kDeviceId = u"VESQUORDEVICE0042"_s;
// Ties the account to its device id: makeAccount() sets it on the account and saves the device id
// under it.
inline const QString kZulUser = u"alice"_s;
inline const QString kAddress = u"Alice@Example.test"_s;
// The stand-in's registration reply (push_peer.py).
inline const QString kAuthToken = u"listener-token-7f3a$secret-part$9c1e"_s;
// An EWS id, not the ActiveSync folder id "5" that makeAccount() gives the same inbox.
inline const QString kInboxEwsId = u"AAMkAD-inbox-ews-id"_s;
// The token source's token as the listener receives it.
// The progress lines of a diagnostics run's push steps that succeed, in order.
inline const QStringList kPushProgressSubtitles{
    u"Validating Local Push Notifications Tenant ID"_s,
    u"Valid Local Push Notifications Tenant ID Successfully Retrieved."_s,
    u"Validating Push Subscription : Requesting APNS Token"_s,
    u"Validating Push Subscription : Received APNS Token"_s,
    u"Validating Push Subscription : Registering with Tovrin Listener Service"_s,
    u"Validating Push Subscription : Registered Successfully with Tovrin Listener Service"_s,
    u"Validating Push Subscription : Subscribing with EWS Service"_s,
    u"Validating Push Subscription : Subscribed Successfully with EWS Service"_s,
    u"Validating Push Subscription : Fetching Inbox Folder Id and Unread Count"_s,
    u"Validating Push Subscription : Fetched Inbox Folder Id and Unread Count"_s,
    u"Validating Push Subscription : Updating Subscription Id at Tovrin Listener Service"_s,
    u"Validating Push Subscription : Updated Subscription Id at Tovrin Listener Service"_s,
};

inline const QString kDeviceTokenHex = u"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"_s;

// Talks to its process through files in one temporary directory: plan.json goes in, while port,
// cert.pem and requests.jsonl come out. Changing a file name here means changing the script as
// well.
class PushPeer {
public:
    // The process starts on first use and serves the rest of the test process. A failed start is
    // remembered, not retried: port_ stays 0 and each later call throws the same error at once
    // instead of waiting for another start.
    static PushPeer& shared() {
        static auto* peer = new PushPeer;
        if (peer->port_ == 0)
            throw testsupport::PeerError(peer->error_.empty() ? "the push stand-in gave no port"
                                                              : peer->error_);
        return *peer;
    }

    int port() const { return port_; }

    // Trusts the stand-in's certificate and routes the listener and EWS host names to it.
    void route() const {
        net::HttpReadStream::setTrustedCertificatesFile(directory_.filePath(u"cert.pem"_s));
        QStringList entries;
        for (const QString& host : QStringList{kListenerHost} + kEwsHosts)
            entries << host + u":443:127.0.0.1:"_s + QString::number(port_);
        net::HttpReadStream::setConnectToMap(entries);
    }
    // Static, so that a teardown can undo the routing without going through shared(), which throws
    // when the peer did not start.
    static void unroute() {
        net::HttpReadStream::setTrustedCertificatesFile({});
        net::HttpReadStream::setConnectToMap({});
    }

    // How the next requests are answered (see push_peer.py); an empty plan for the defaults.
    void setPlan(const QJsonObject& plan) const {
        // The old plan is truncated, not merged, so a test has to give all its special answers in
        // one call. The file is closed when this returns, so a request made afterwards finds the
        // plan complete.
        QFile file(directory_.filePath(u"plan.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(plan).toJson());
    }
    // Call it before setPlan(), never after, since it puts the default plan back. A record file
    // that does not exist yet is no error.
    void clear() const {
        QFile::remove(directory_.filePath(u"requests.jsonl"_s));
        setPlan({});
    }

    // The recorded requests (waiting up to `timeout` for at least `atLeast` of them).
    std::vector<QJsonObject> records(std::size_t atLeast = 0, double timeout = 20) const {
        std::vector<QJsonObject> result;
        // Reads the whole file afresh on each poll, so the result is emptied first; otherwise
        // earlier lines would be counted again and reach atLeast too soon.
        auto read = [&] {
            result.clear();
            QFile file(directory_.filePath(u"requests.jsonl"_s));
            // Before the first request there is no file, which simply means no records.
            if (file.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : file.readAll().split('\n')) {
                    // The newline after the last record leaves an empty piece at the end of the
                    // split, which must not count as a request.
                    if (!line.isEmpty())
                        result.push_back(QJsonDocument::fromJson(line).object());
                }
            }
            return result.size() >= atLeast;
        };
        // A timeout is not reported: the caller gets whatever was recorded by then and has to
        // check the count itself. With atLeast 0 the file is read once, without waiting.
        if (atLeast > 0)
            testsupport::waitUntil(read, timeout);
        else
            read();
        return result;
    }
    // The kinds of the recorded requests, in order ("registration", "subscribe@ews2.push.test"...
    // with the host for the EWS ones).
    QStringList kinds() const {
        QStringList list;
        for (const QJsonObject& record : records()) {
            const QString kind = record.value(u"kind"_s).toString();
            list << ((kind == u"subscribe"_s || kind == u"getfolder"_s)
                         ? kind + u"@"_s + record.value(u"host"_s).toString()
                         : kind);
        }
        return list;
    }
    std::optional<QJsonObject> first(const QString& kind) const {
        for (const QJsonObject& record : records()) {
            if (record.value(u"kind"_s).toString() == kind)
                return record;
        }
        return std::nullopt;
    }

private:
    PushPeer() {
        try {
            // The script takes its arguments by position: the directory, the listener host, then
            // the EWS hosts.
            QStringList arguments{u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_PUSH_PEER_SCRIPT),
                                  directory_.path(), kListenerHost};
            arguments += kEwsHosts;
            process_ = std::make_unique<testsupport::PeerProcess>(u"push stand-in"_s, arguments,
                                                                  directory_.filePath(u"peer.log"_s));
            // The port file appears once the process is listening. Text that is no number turns
            // into 0, which shared() treats as a failed start.
            port_ =
                process_
                    ->waitUntilReady([&] { return testsupport::readTrimmed(directory_.filePath(u"port"_s)); })
                    .toInt();
        } catch (const testsupport::PeerError& e) {
            // Kept instead of thrown on: an exception leaving the constructor would undo the
            // static's initialisation, and each later shared() would start the process again.
            error_ = e.what();
        }
    }

    // Declared before process_, so it exists when the process is given its path and is destroyed
    // after it.
    QTemporaryDir directory_;
    std::unique_ptr<testsupport::PeerProcess> process_;
    // 0 stands for no usable port, and shared() tests just that.
    int port_ = 0;
    std::string error_;
};

// What the subscription's delegate heard, and on which thread.
struct PushReports : SubscribeToPushNotificationsOperationDelegate, TenantRetrievalEASTestDelegate {
    // Serves both failure lists; for a tenant failure userInfo stays empty.
    struct Failure {
        qint64 status = -1;
        QVariantMap userInfo;
        std::optional<fnd::Error> error;
    };
    // Both lists grow under one lock, so progressOnMain[i] tells the thread of progress[i].
    void pushNotificationOperationChangedToNewStatus(qint64 status) override {
        std::lock_guard lock(mutex);
        progress.push_back(status);
        progressOnMain.push_back(fnd::DispatchQueue::isMainThread());
    }
    void pushNotificationOperationDidFailWithStatus(qint64 status, const QVariantMap& info,
                                                    const std::optional<fnd::Error>& error) override {
        std::lock_guard lock(mutex);
        failures.push_back(Failure{status, info, error});
        // Holds the thread of the latest ending only; a second one overwrites it.
        endsOnMain = fnd::DispatchQueue::isMainThread();
    }
    void pushNotificationOperationDidFinishedSuccessfully() override {
        std::lock_guard lock(mutex);
        ++successes;
        endsOnMain = fnd::DispatchQueue::isMainThread();
    }
    void tenantIDRetrievalStarted() override {
        std::lock_guard lock(mutex);
        ++tenantStarts;
    }
    // Goes into a list of its own and does not count in endings(), so a wait on endings() does not
    // end because of a tenant failure alone.
    void tenatIdRetrievalFailedWithCompletionStatus(quint64 status, const fnd::Error& error) override {
        std::lock_guard lock(mutex);
        // The cast is needed: turning quint64 into qint64 inside braces is a narrowing conversion,
        // which doesn't compile.
        tenantFailures.push_back({qint64(status), {}, error});
    }
    // Successes and failures are added under the lock, as reports may arrive from another thread
    // while a test polls this.
    int endings() const {
        std::lock_guard lock(mutex);
        return successes + int(failures.size());
    }

    // Mutable so that the const endings() can lock it.
    mutable std::mutex mutex;
    std::vector<qint64> progress;
    std::vector<bool> progressOnMain;
    std::vector<Failure> failures;
    int successes = 0;
    bool endsOnMain = false;
    int tenantStarts = 0;
    std::vector<Failure> tenantFailures;
};

// A fresh store with one account (device id, password, inbox) whose EWS host is the first stand-in
// host, the listener host and tenant as the unmanaged settings, the stand-in routed and cleared,
// the token source answering a token, and the registration manager as at creation.
class PushTest : public setuptestsupport::SetupTest {
protected:
    // The order matters. The base class makes the store that makeAccount() needs, the manager is
    // reset before it gets its timeout and delegates, and the EWS controller is reset before
    // makeAccount() creates the account's engine in it.
    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        peer().route();
        peer().clear();
        auto& defaults = fnd::UserDefaults::standardUserDefaults();
        defaults.setStringForKey(kListenerHost,
                                 QStringView(mgmt::kDefaultPushListenerServiceHostNameKey).toString());
        defaults.setStringForKey(u"tenant-7"_s, QStringView(mgmt::kDefaultPushTenantIdKey).toString());
        setTokenSource(u"ok"_s);
        manager().resetForTesting();
        manager().setApnsRequestTimeoutForTesting(10);
        reports = std::make_shared<PushReports>();
        manager().setPushConfigDelegate(reports);
        manager().setTenantRetrievalEASTestDelegate(reports);
        notify::UserNotificationCenter::setApplicationIconBadgeNumber(0);
        EWSController::sharedInstance().resetForTesting();
        accountId = makeAccount(u"https://"_s + kEwsHosts.first());
        AppSingleton::sharedSingleton().resetForTesting();
        AppSingleton::sharedSingleton().setCurrentExchangeAccount(
            TKExchangeAccount::findWithAccountId(accountId, stack()->managedObjectContext()));
    }
    // Pending operations get up to 30 s to end while the routing and the store are still there.
    // Unrouting earlier would send their requests to names that don't resolve, and the base class
    // comes last because it set up the store.
    void TearDown() override {
        testsupport::waitUntil([&] { return !manager().hasPendingOperations(); }, 30);
        manager().resetForTesting();
        DeviceTokenHandOver::sharedInstance().stopTokenSource();
        DeviceTokenHandOver::sharedInstance().setRegistrar(nullptr);
        AppSingleton::sharedSingleton().resetForTesting();
        EWSController::sharedInstance().resetForTesting();
        PushPeer::unroute();
        setuptestsupport::SetupTest::TearDown();
    }

    static PushPeer& peer() { return PushPeer::shared(); }
    static PushRegistrationNotificationManager& manager() {
        return PushRegistrationNotificationManager::sharedInstance();
    }

    // The setting is a command line, with the mode as the script's last argument. The tests use
    // "ok" for a token, "error" for a refusal and "nothing" for a source that never answers.
    static void setTokenSource(const QString& mode) {
        fnd::UserDefaults::standardUserDefaults().setStringForKey(
            u"/usr/bin/python3 "_s + QStringLiteral(VESQUOR_TOKEN_SOURCE_SCRIPT) + u" "_s + mode,
            QString(kDeviceTokenSourceDefaultsKey));
    }

    // Returns a value, so its checks are EXPECT: gtest's ASSERT macros only work in functions
    // returning void. A failed step therefore shows as a failure, but the rest still runs.
    QString makeAccount(const QString& ewsHost) {
        const auto context = stack()->managedObjectContext();
        const auto account = TKExchangeAccount::createAccountWithHostname(
            u"eas.push.test"_s, u"https"_s, 443, u"alice"_s, u""_s, u"secret"_s, false, context);
        account->setZulUserName(kZulUser);
        account->setEwsHostName(ewsHost);
        account->setExchangeUsername(u"alice"_s);
        account->setPrimarySMTPAddress(kAddress);
        const auto inbox = Folder::insertInManagedObjectContext(context);
        inbox->setFolderId(u"5"_s);
        inbox->setFolderTypeValue(2);
        inbox->setDisplayName(u"Inbox"_s);
        inbox->setExchangeAccount(account);
        // Saved because stored() and storeToken() look the account up through contexts of their
        // own.
        EXPECT_TRUE(context->save().ok());
        fnd::Error error;
        EXPECT_TRUE(SecureCredentialManager::setActiveSyncDeviceId(kDeviceId, kZulUser, &error));
        EXPECT_TRUE(EWSController::sharedInstance().createControllerAndEngineForAccount(*account, &error));
        return account->accountId();
    }

    // A fresh worker context's view of the account's stored push state.
    struct Stored {
        QString token;
        std::optional<fnd::Date> expiry;
        QString inboxEwsId;
        bool pending = false;
        // Tells an account without a listener item from one whose item has an empty token; token
        // alone looks the same in both.
        bool hasItem = false;
    };
    // Uses a new context, so it sees what was saved and not the unsaved changes of another
    // context. Without the account, all fields keep their defaults.
    Stored stored() const {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        Stored s;
        if (!account)
            return s;
        s.pending = account->hasPendingReRegistrationValue();
        if (const auto inbox = account->inboxFolder())
            s.inboxEwsId = inbox->ewsFolderId();
        if (const auto item = account->inverseListenerServiceItem()) {
            s.hasItem = true;
            s.token = item->listenerServiceToken();
            s.expiry = item->listenerServiceTokenExpiry();
        }
        return s;
    }
    // Overwrites the token of an existing item or makes a new one. A failed ASSERT leaves only
    // this helper, not the calling test.
    void storeToken(const QString& token) {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto item = ListenerServiceItem::findOrCreateWithWithAccountId(accountId, context);
        ASSERT_TRUE(item);
        item->setListenerServiceToken(token);
        // A fixed time in seconds since 1970. It has to be present so that a test can see the
        // unsubscription remove it.
        item->setListenerServiceTokenExpiry(fnd::Date::fromTimeIntervalSince1970(1893456000));
        ASSERT_TRUE(context->save().ok());
    }
    void setPending(bool pending) {
        PushRegistrationNotificationManager::setPendingPushSubscriptionRegistration(pending, accountId);
    }

    // Subscribes with no token and waits until the subscription (and its queue) ended.
    void subscribeAndWait(double seconds = 30) {
        manager().performDevicePushSubscriptionWithAccountId(
            accountId, TKUserManager::sharedInstance().sessionId(), QString());
        // The limit applies to each wait, so the call may take up to twice as long. The first wait
        // gives the outcome, the second makes sure no operation still sends requests, and the
        // drain runs what the ending posted to the main queue.
        EXPECT_TRUE(testsupport::waitUntil([&] { return reports->endings() > 0; }, seconds));
        EXPECT_TRUE(testsupport::waitUntil([&] { return !manager().hasPendingOperations(); }, seconds));
        testsupport::drainMainQueue();
    }

    QString accountId;
    // A test that wants counts from zero puts a new object here and must hand it to the manager
    // again, or the manager keeps reporting to the old one.
    std::shared_ptr<PushReports> reports;
};

} // namespace pushtest
