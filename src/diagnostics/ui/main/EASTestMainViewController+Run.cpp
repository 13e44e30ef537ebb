// The connectivity probes of the server rows, Diagnose and the run over the servers.
#include "activesync/setup/DiagnosticsServices.h"
#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/engine/EASTestAlerts.h"
#include "diagnostics/engine/EASTestResult.h"
#include "diagnostics/engine/EASTestStorageManager.h"
#include "diagnostics/ui/main/EASTestAddressProbe.h"
#include "diagnostics/ui/main/EASTestDriver.h"
#include "diagnostics/ui/main/EASTestMainViewController.h"
#include "diagnostics/ui/main/EASTestScreenPolicies.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/NavigationController.h"
#include "ui/toolkit/SettingsCells.h"

namespace {

bool isEmailAddress(const QString& text) {
    return text.contains(QLatin1Char('@'));
}

} // namespace

// ---- probes ----

void EASTestMainViewController::checkConnectivityAtRow(qsizetype row) {
    if (const std::optional<quint64> id = rows_.idAtIndex(row))
        probeRow(*id, {});
}

// Probes the row; `next` (if any) runs after its outcome was recorded.
void EASTestMainViewController::probeRow(quint64 id, std::function<void()> next) {
    const EASTestServerRows::Row* row = rows_.rowWithId(id);
    if (!row)
        return;
    std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
    // The generation the probe started in (a Reset since makes its outcome count for nothing).
    auto generation = std::make_shared<quint64>(rows_.generation());
    const QString probed = ServerTestAddresses::networkForm(row->address);
    // One outcome per probe, whichever path reports first.
    auto reported = std::make_shared<bool>(false);
    const auto outcome = [weakSelf, id, generation, reported, next, probed](bool answered,
                                                                            const QString& scheme) {
        fnd::dispatchMainAsyncSafe([weakSelf, id, generation, reported, next, answered, probed, scheme] {
            auto self = weakSelf.lock();
            if (!self || *reported)
                return;
            *reported = true;
            self->probeEnded(id, *generation, answered, probed, scheme);
            if (next)
                next();
        });
    };
    checkConnectivityOfServer(
        row->address,
        [weakSelf, id, generation] {
            if (auto self = weakSelf.lock())
                self->probeStarted(id, generation);
        },
        [outcome](const QString& scheme) { outcome(true, scheme); },
        [outcome] { outcome(false, QString()); });
}

void EASTestMainViewController::checkConnectivityOfServer(const QString& address,
                                                          std::function<void()> initialisation,
                                                          std::function<void(const QString&)> success,
                                                          std::function<void()> failure) {
    // The network sees the address's ASCII form (international names through IDNA).
    const QString trimmed = ServerTestAddresses::networkForm(address);
    if (trimmed.isEmpty() || trimmed.compare(QString::fromUtf16(kEmptyCellMarker), Qt::CaseInsensitive) == 0)
        return;
    EASTestAlerts::checkReachabilityOnViewController(
        this, [trimmed, probe = probe_, initialisation = std::move(initialisation),
               success = std::move(success), failure = std::move(failure)] {
            initialisation();
            if (isEmailAddress(trimmed))
                success(QString());
            else
                probe->probe(trimmed, failure, success);
        });
}

void EASTestMainViewController::probeStarted(quint64 id, const std::shared_ptr<quint64>& generation) {
    *generation = rows_.probeStarted(id);
    reloadRowWithId(id);
}

void EASTestMainViewController::probeEnded(quint64 id, quint64 generation, bool answered,
                                           const QString& probed, const QString& scheme) {
    if (!rows_.probeEnded(id, generation, answered, probed, scheme))
        return;
    changeDiagnosis();
    reloadRowWithId(id);
}

// ---- Diagnose ----

void EASTestMainViewController::onTriggeringAllServerTest() {
    if (isActiveTextFieldHasDuplicateEntry() || isActiveTextFieldHoldingInvalidAddress())
        return;
    if (auto active = activeTextField_.lock())
        active->resignFirstResponder();
    if (rows_.isEmpty()) {
        displayAlertBoxForError(EmptyServerList);
        changeDiagnosis();
        changeReset();
        return;
    }
    getLatestValuesFromUI();
    if (!isCredentialsQualified()) {
        displayAlertBoxForError(MissingCredentials);
        return;
    }
    std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
    handleUnattendedServersWithCompletionBlock([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->saveCredentials();
        self->persistServers();
        EASTestAlerts::checkReachabilityOnViewController(self.get(), [weakSelf] {
            auto strongSelf = weakSelf.lock();
            if (!strongSelf || strongSelf->rows_.isEmpty())
                return;
            const quint64 first = strongSelf->rows_.rows().front().id;
            strongSelf->rows_.setUnderTest(first);
            AppSingleton::sharedSingleton().setTestTriggered();
            strongSelf->runTestForServer(first, strongSelf->currentRepeatCount_);
        });
    });
}

void EASTestMainViewController::getLatestValuesFromUI() {
    testManager_->setUsername(usernameCell().textField()->text().trimmed());
    testManager_->setPassword(passwordCell().textField()->text());
    testManager_->setDomain(domainCell().textField()->text().trimmed());
    testManager_->setComputedUserAgent(userAgentCell().textField()->text());
}

bool EASTestMainViewController::saveCredentials() {
    EASTestStorageManager::savePasswordForUsernameAndDomain(testManager_->password(),
                                                            testManager_->username(), testManager_->domain());
    return true;
}

// The driver is main-thread data: the list is handed over here rather than from another queue.
void EASTestMainViewController::persistServers() {
    testManager_->setServers(servers());
}

void EASTestMainViewController::handleUnattendedServersWithCompletionBlock(std::function<void()> completion) {
    // A pending entry that names no row (deleted since) or an empty one is dropped unprobed.
    if (const std::optional<quint64> id = rows_.takeNextToProbe()) {
        std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
        probeRow(*id, [weakSelf, completion] {
            if (auto self = weakSelf.lock())
                self->handleUnattendedServersWithCompletionBlock(completion);
        });
        return;
    }
    completion();
}

void EASTestMainViewController::displayAlertBoxForError(AlertKind kind) {
    if (kind == MissingCredentials)
        showAlert(QStringLiteral("EASTestMissingCredentialsTitle"),
                  fnd::localized(u"EASTestMissingCredentials"));
    else
        showAlert(QStringLiteral("EASTestEmptyServerListTitle"), fnd::localized(u"EASTestEmptyServerList"));
}

void EASTestMainViewController::showAlert(const QString& titleKey, const QString& message) {
    EASTestAlerts::alertOnViewController(this, fnd::localized(titleKey), message, {});
}

// ---- the run ----

void EASTestMainViewController::runTestForServer(quint64 id, qint64 iterationsPending) {
    const EASTestServerRows::Row* row = rows_.rowWithId(id);
    if (!row) {
        testNextServerAfter(id);
        return;
    }
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(row->address,
                                                                  fnd::localized(u"EASTestDiagnosing"));
    // A row that already failed in this run is not tested again: the run goes on with the next row.
    if (rows_.hasFailed(id)) {
        testNextServerAfter(id);
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"Testing %@: run %ld of %ld", rows_.addressForTest(id),
            long(currentRepeatCount_ - iterationsPending + 1), long(currentRepeatCount_));
    testManager_->setCallerViewController(sharedAs<EASTestMainViewController>());
    std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
    testManager_->testServer(
        rows_.addressForTest(id),
        [weakSelf, id, iterationsPending](std::shared_ptr<EASTestResult> result) {
            fnd::dispatchMainAsyncSafe([weakSelf, id, iterationsPending, result] {
                auto self = weakSelf.lock();
                if (!self || !result)
                    return;
                result->appWarnings = self->testManager_->appWarnings();
                if (result->isTestSuccessful()) {
                    self->rows_.recordPassed(id, result);
                    if (iterationsPending - 1 > 0) {
                        self->runTestForServer(id, iterationsPending - 1);
                        return;
                    }
                } else {
                    self->rows_.recordFailed(id, result);
                }
                self->testNextServerAfter(id);
            });
        },
        [weakSelf](std::shared_ptr<EASTestResult> result) {
            EASProgressIndicator::dismissGlobalHud();
            fnd::dispatchMainAsyncSafe([weakSelf, result] {
                auto self = weakSelf.lock();
                if (!self || !result)
                    return;
                result->appWarnings = self->testManager_->appWarnings();
                if (ui::NavigationController* navigation = self->navigationController())
                    if (auto screen = self->makePolicyFailureScreen(result))
                        navigation->pushViewController(screen, true);
            });
        },
        !policies_->isClientCertAuthentication());
}

void EASTestMainViewController::testNextServerAfter(quint64 id) {
    if (const std::optional<quint64> next = rows_.nextAfter(id)) {
        rows_.setUnderTest(*next);
        runTestForServer(*next, currentRepeatCount_);
        return;
    }
    finishRun();
}

void EASTestMainViewController::finishRun() {
    rows_.setUnderTest(std::nullopt);
    std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
    auto report = makeReportScreen([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->rows_.clearResults();
        EASProgressIndicator::dismissGlobalHud();
        self->dismissViewControllerAnimated(true);
    });
    if (!report) {
        EASProgressIndicator::dismissGlobalHud();
        return;
    }
    auto navigation = std::make_shared<ui::NavigationController>(report);
    presentViewController(navigation, true, [] { EASProgressIndicator::dismissGlobalHud(); });
}
