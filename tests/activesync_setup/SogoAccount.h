// An account on the real server for the tests that sync against it: made by the set-up over http,
// its stored versions narrowed to one protocol version and its engine rebuilt with them.
#pragma once

#include "SetupTestSupport.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "platform/foundation/Codec.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QDateTime>
#include <functional>

namespace setuptestsupport {

// The server's sync keys are times in seconds: a change made on the server (over CalDAV, CardDAV
// or IMAP) in the second of the last Sync is never reported by a later one. A change waits for the
// clock's next second.
inline void waitForTheServersNextSecond() {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > now; }, 3));
}

// The account id, empty when the set-up failed (the failure is reported to the running test).
// `adjust` changes the stored account before its engine is made.
inline QString makeSogoAccountAtVersion(const QString& version,
                                        const std::function<void(TKExchangeAccount&)>& adjust = {}) {
    const QString address = QStringLiteral("http://127.0.0.1:") + QString::number(sogo::kHttpPort) +
                            QStringLiteral("/Microsoft-Server-ActiveSync");
    auto controller = AutoDiscoverProvisionController::createWithActiveSyncHostUrlString(
        address, {}, sogo::kUser, {}, sogo::kPassword,
        QStringLiteral("zul-") + fnd::createUuidString().left(8), true, QStringLiteral("3"),
        QStringLiteral("0"), false);
    StatusRecorder recorder(controller);
    controller->beginConfigValidation();
    if (!recorder.waitForEnd(120) || recorder.last() != 1u) {
        ADD_FAILURE() << "the set-up against the real server ended with " << describe(recorder.statuses());
        return {};
    }
    const QString accountId = controller->currentExchangeAccount()->accountId();
    const QString deviceId = controller->deviceProperties()->deviceId();
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    if (!account) {
        ADD_FAILURE() << "the set-up's account is not stored";
        return {};
    }
    account->setSupportedServerVersions(version);
    account->setEasVersion(version);
    if (adjust)
        adjust(*account);
    if (!context->save().ok()) {
        ADD_FAILURE() << "the account could not be saved";
        return {};
    }
    ASController::createControllerAndEngineForAccount(account, deviceId);
    return accountId;
}

} // namespace setuptestsupport
