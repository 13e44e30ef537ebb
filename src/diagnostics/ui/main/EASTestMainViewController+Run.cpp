// The connectivity probes of the server rows, Diagnose and the run over the servers.
#include "activesync/setup/DiagnosticsServices.h"
#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/engine/EASPolicies.h"
#include "diagnostics/engine/EASTestAlerts.h"
#include "diagnostics/engine/EASTestResult.h"
#include "diagnostics/engine/EASTestStorageManager.h"
#include "diagnostics/ui/main/EASTestDriver.h"
#include "diagnostics/ui/main/EASTestMainViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/NavigationController.h"
#include "ui/toolkit/SettingsCells.h"

namespace {

QString runLocalized(const char16_t* key) {
    return fnd::Bundle::mainBundle().localizedString(QString::fromUtf16(key), {});
}

bool isEmailAddress(const QString& text) {
    return text.contains(QLatin1Char('@'));
}

} // namespace

// ---- probes ----

void EASTestMainViewController::checkConnectivityAtRow(qsizetype row) {
    if (row < 0 || row >= serverCount())
        return;
    probeRow(rows_[size_t(row)].id, {});
}

// Probes the row; `next` (if any) runs after its outcome was recorded.
void EASTestMainViewController::probeRow(quint64 id, std::function<void()> next) {
    const ServerRow* row = rowWithId(id);
    if (!row)
        return;
    std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
    auto ticket = std::make_shared<ProbeTicket>(ProbeTicket{id, resetGeneration_});
    const QString probed = ServerTestAddresses::networkForm(row->address);
    // One outcome per probe, whichever path reports first.
    auto reported = std::make_shared<bool>(false);
    const auto outcome = [weakSelf, ticket, reported, next, probed](bool answered, const QString& scheme) {
        fnd::dispatchMainAsyncSafe([weakSelf, ticket, reported, next, answered, probed, scheme] {
            auto self = weakSelf.lock();
            if (!self || *reported)
                return;
            *reported = true;
            if (ticket->resetGeneration == self->resetGeneration_) {
                if (answered)
                    self->testAddresses_.probeSucceeded(ticket->rowId, probed, scheme);
                else
                    self->testAddresses_.forget(ticket->rowId);
            }
            self->releaseSemaphore(*ticket, answered);
            if (next)
                next();
        });
    };
    checkConnectivityOfServer(
        row->address,
        [weakSelf, id, ticket] {
            if (auto self = weakSelf.lock())
                self->acquireSemaphore(id, ticket);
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
        this, [trimmed, initialisation = std::move(initialisation), success = std::move(success),
               failure = std::move(failure)] {
            initialisation();
            if (isEmailAddress(trimmed))
                success(QString());
            else
                probeAddress(trimmed, failure, success);
        });
}

void EASTestMainViewController::acquireSemaphore(quint64 id, const std::shared_ptr<ProbeTicket>& ticket) {
    ticket->resetGeneration = resetGeneration_;
    ++semaphoreValue_;
    if (ServerRow* row = rowWithId(id))
        row->state = ProbeState::Running;
    reloadRowWithId(id);
}

void EASTestMainViewController::releaseSemaphore(const ProbeTicket& ticket, bool answered) {
    // A Reset since the probe started: the count was zeroed and the row is gone.
    if (ticket.resetGeneration != resetGeneration_)
        return;
    removeFromAuxiliaryLists(ticket.rowId);
    semaphoreValue_ = std::max(0, semaphoreValue_ - 1);
    if (ServerRow* row = rowWithId(ticket.rowId))
        row->state = answered ? ProbeState::Answered : ProbeState::Failed;
    changeDiagnosis();
    reloadRowWithId(ticket.rowId);
}

// ---- Diagnose ----

void EASTestMainViewController::onTriggeringAllServerTest() {
    if (isActiveTextFieldHasDuplicateEntry() || isActiveTextFieldHoldingInvalidAddress())
        return;
    if (auto active = activeTextField_.lock())
        active->resignFirstResponder();
    if (rows_.empty()) {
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
            if (!strongSelf || strongSelf->rows_.empty())
                return;
            strongSelf->currentServerUnderTest_ = strongSelf->rows_.front().id;
            AppSingleton::sharedSingleton().setTestTriggered();
            strongSelf->runTestForServer(strongSelf->rows_.front().id, strongSelf->currentRepeatCount_);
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
    while (!pending_.empty()) {
        const quint64 id = pending_.back();
        pending_.pop_back();
        const ServerRow* row = rowWithId(id);
        // A pending entry that names no row (deleted since) or an empty one is dropped unprobed.
        if (!row || row->address.trimmed().isEmpty())
            continue;
        std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
        probeRow(id, [weakSelf, completion] {
            if (auto self = weakSelf.lock())
                self->handleUnattendedServersWithCompletionBlock(completion);
        });
        return;
    }
    completion();
}

void EASTestMainViewController::displayAlertBoxForError(AlertKind kind) {
    if (kind == MissingCredentials)
        showAlert(QStringLiteral("Missing credentials"), runLocalized(u"Some credentials are not filled."));
    else
        showAlert(QStringLiteral("Empty Server list"), runLocalized(u"Please enter a server address."));
}

void EASTestMainViewController::showAlert(const QString& titleKey, const QString& message) {
    EASTestAlerts::alertOnViewController(this, fnd::Bundle::mainBundle().localizedString(titleKey, {}),
                                         message, {});
}

// ---- the run ----

void EASTestMainViewController::runTestForServer(quint64 id, qint64 iterationsPending) {
    const ServerRow* row = rowWithId(id);
    if (!row) {
        testNextServerAfter(id);
        return;
    }
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(row->address,
                                                                  QStringLiteral("Diagnosing..."));
    // A row that already failed in this run is not tested again: the run goes on with the next row.
    if (failed_.count(id)) {
        testNextServerAfter(id);
        return;
    }
    testManager_->setCallerViewController(sharedAs<EASTestMainViewController>());
    std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
    testManager_->testServer(
        testAddresses_.addressForTest(id, row->address),
        [weakSelf, id, iterationsPending](std::shared_ptr<EASTestResult> result) {
            fnd::dispatchMainAsyncSafe([weakSelf, id, iterationsPending, result] {
                auto self = weakSelf.lock();
                if (!self || !result)
                    return;
                result->appWarnings = self->testManager_->appWarnings();
                if (result->isTestSuccessful()) {
                    self->passed_[id] = result;
                    if (iterationsPending - 1 > 0) {
                        self->runTestForServer(id, iterationsPending - 1);
                        return;
                    }
                } else {
                    self->failed_[id] = result;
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
        !EASPolicies::isClientCertAuthentication());
}

void EASTestMainViewController::testNextServerAfter(quint64 id) {
    qsizetype next = indexOfRowId(id) + 1;
    if (next <= 0)
        next = serverCount();
    if (next < serverCount()) {
        currentServerUnderTest_ = rows_[size_t(next)].id;
        runTestForServer(rows_[size_t(next)].id, currentRepeatCount_);
        return;
    }
    finishRun();
}

void EASTestMainViewController::finishRun() {
    currentServerUnderTest_.reset();
    std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
    auto report = makeReportScreen([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->passed_.clear();
        self->failed_.clear();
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
