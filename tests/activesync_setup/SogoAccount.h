// An account on the real server for the tests that sync against it: made by the set-up over http,
// its stored versions narrowed to one protocol version and its engine rebuilt with them.
#pragma once

#include "SetupTestSupport.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/engine/EasErrors.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/Codec.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QDateTime>
#include <chrono>
#include <functional>
#include <iostream>
#include <thread>

namespace setuptestsupport {

// The server's sync keys are times in seconds: a change made on the server (over CalDAV, CardDAV
// or IMAP) in the second of the last Sync is never reported by a later one. A change waits for the
// clock's next second.
inline void waitForTheServersNextSecond() {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > now; }, 3));
}

// The two refusals the real server gives a Sync now and then while other devices of the account
// sync at the same moment or change what the Sync reads, each answered when the same Sync is made
// a moment later: WBXML status 13 for the whole request, and HTTP 501 when the Sync meets an event
// deleted under it (an exception of the server's own, which the engine reports as an invalid reply).
inline bool isPassingSyncRefusal(const fnd::Error& error) {
    const fnd::Error incomplete =
        ErrorEasErrors::activeSyncUnexpectedWbxmlStatusErrorWithExpectedStatusActualStatusCommandName(
            1, 13, QStringLiteral("Sync"));
    if (error.domain() == incomplete.domain() && error.code() == incomplete.code() &&
        error.description() == incomplete.description())
        return true;
    return ErrorEasErrors::isActiveSyncInvalidResponseError(error);
}

// The folders' sync through the controller, on the calling thread, as syncFolderContentForAccountId
// (whose arguments it takes): a passing refusal is met by the same Sync again a second later, at
// most three Syncs in all; any other failure ends it at once. `dataReceived` says whether any of
// them brought data.
inline bool syncFolderContent(const QString& accountId, const QStringList& folderIds,
                              bool* dataReceived = nullptr, fnd::Error* error = nullptr) {
    bool data = false;
    bool ok = false;
    fnd::Error failed;
    for (int attempt = 1;; ++attempt) {
        bool brought = false;
        failed = fnd::Error();
        ok = ASController::sharedInstance().syncFolderContentForAccountId(accountId, folderIds, &brought,
                                                                          &failed);
        data = data || brought;
        if (ok || attempt == 3 || !isPassingSyncRefusal(failed))
            break;
        std::cerr << "the server refused the Sync of " << folderIds.join(u',').toStdString() << " ("
                  << failed.description().toStdString() << "); Sync " << attempt + 1 << " of 3" << std::endl;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (dataReceived)
        *dataReceived = data;
    if (error)
        *error = failed;
    return ok;
}

// The account id, empty when the set-up failed (the failure is reported to the running test).
// `adjust` changes the stored account before its engine is made. `deviceId`, when given, is the
// device id the account speaks as (else the machine's own, which every account of the machine
// shares: the server keeps per-device state, such as the body type last asked for a folder).
inline QString makeSogoAccountAtVersion(const QString& version,
                                        const std::function<void(TKExchangeAccount&)>& adjust = {},
                                        const QString& deviceIdToUse = {}) {
    const QString address = QStringLiteral("http://127.0.0.1:") + QString::number(sogo::kHttpPort) +
                            QStringLiteral("/Microsoft-Server-ActiveSync");
    const QString zulUser = QStringLiteral("zul-") + fnd::createUuidString().left(8);
    if (!deviceIdToUse.isEmpty()) {
        fnd::Error stored;
        if (!SecureCredentialManager::setActiveSyncDeviceId(deviceIdToUse, zulUser, &stored)) {
            ADD_FAILURE() << "the device id could not be stored: " << stored.description().toStdString();
            return {};
        }
    }
    auto controller = AutoDiscoverProvisionController::createWithActiveSyncHostUrlString(
        address, {}, sogo::kUser, {}, sogo::kPassword, zulUser, true, QStringLiteral("3"),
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
