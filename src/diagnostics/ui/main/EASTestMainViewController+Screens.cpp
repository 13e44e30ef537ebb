// The screens the main screen opens and the real probe of its rows.
#include "diagnostics/engine/ConnectivityProbe.h"
#include "diagnostics/ui/EASTestOptionScreens.h"
#include "diagnostics/ui/EASTestReportScreens.h"
#include "diagnostics/ui/main/EASTestAddressProbe.h"
#include "diagnostics/ui/main/EASTestMainViewController.h"

void ConnectivityAddressProbe::probe(const QString& address, std::function<void()> failure,
                                     std::function<void(const QString& scheme)> success) {
    ConnectionCheck::validateStrictConnectivityReportingScheme(address, std::move(failure),
                                                               std::move(success));
}

std::shared_ptr<ui::ViewController>
EASTestMainViewController::makeClientOSSelectionScreen(const EASTestSettings& settings) {
    return std::make_shared<EASTestClientOSSelectionViewController>(
        std::make_shared<EASTestSettings>(settings),
        weakAs<EASTestClientOSSelectionViewControllerDelegate>());
}

void EASTestMainViewController::clientOSSelectionViewControllerDidFinishWithSettings(
    EASTestClientOSSelectionViewController&, const std::shared_ptr<EASTestSettings>& settings) {
    if (settings)
        clientOSSelectionDidFinishWithSettings(*settings);
}

std::shared_ptr<ui::ViewController> EASTestMainViewController::makeRepeatCountScreen() {
    std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
    return std::make_shared<EASTestRepeatCountViewController>(currentRepeatCount_, [weakSelf](qint64 count) {
        if (auto self = weakSelf.lock())
            self->repeatCountChosen(count);
    });
}

std::shared_ptr<ui::ViewController>
EASTestMainViewController::makeReportScreen(std::function<void()> completion) {
    EASTestResultManager::ResultMap passed, failed;
    for (const auto& [row, result] : serverTestsPassed())
        passed[fnd::IndexPath{0, row}] = result;
    for (const auto& [row, result] : serverTestsFailed())
        failed[fnd::IndexPath{0, row}] = result;
    return std::make_shared<EASTestDiagnosticReportViewController>(servers(), std::move(passed),
                                                                   std::move(failed), std::move(completion));
}

std::shared_ptr<ui::ViewController>
EASTestMainViewController::makePolicyFailureScreen(const ResultPtr& result) {
    return std::make_shared<ZULErrorViewController>(result);
}
