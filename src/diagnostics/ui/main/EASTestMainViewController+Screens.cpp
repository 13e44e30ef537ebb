// The screens the main screen opens and the probe of its rows.
#include "diagnostics/engine/ConnectivityProbe.h"
#include "diagnostics/ui/main/EASTestMainViewController.h"

void EASTestMainViewController::probeAddress(const QString& address, std::function<void()> failure,
                                             std::function<void()> success) {
    ConnectionCheck::validateStrictConnectivityWithFailureBlock(address, std::move(failure),
                                                                std::move(success));
}

std::shared_ptr<ui::ViewController>
EASTestMainViewController::makeClientOSSelectionScreen(const EASTestSettings&) {
    return nullptr;
}

std::shared_ptr<ui::ViewController> EASTestMainViewController::makeRepeatCountScreen() {
    return nullptr;
}

std::shared_ptr<ui::ViewController> EASTestMainViewController::makeReportScreen(std::function<void()>) {
    return nullptr;
}

std::shared_ptr<ui::ViewController> EASTestMainViewController::makePolicyFailureScreen(const ResultPtr&) {
    return nullptr;
}
