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
    auto screen = std::make_shared<EASTestClientOSSelectionViewController>(
        std::make_shared<EASTestSettings>(settings),
        std::weak_ptr<EASTestClientOSSelectionViewControllerDelegate>());
    std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
    screen->onFinish = [weakSelf](const std::shared_ptr<EASTestSettings>& chosen) {
        if (auto self = weakSelf.lock())
            self->clientOSSelectionDidFinishWithSettings(*chosen);
    };
    return screen;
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
