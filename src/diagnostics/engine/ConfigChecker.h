// The diagnostics tool's checks of the management policies that decide whether a managed device's
// traffic can reach the servers, run by the account set-up (installed as its ProvisionConfigChecker):
//
// - once per run (the first test after Diagnose, managed, not for an Android identity): the gateway
//   ticketing configuration (40, failing 46), the push listener address (42, failing 49) and the
//   push EWS host names (43, failing 50), then the set-up's own beginValidation;
// - in every test on a tunnelled device: the ActiveSync host's presence in the "Background Network
//   Services" policy (41, failing 47), then the set-up's beginHostValidation.
//
// Statuses are written on the main thread and every continuation of the set-up runs there, whatever
// thread a probe answered on. The controller is held weakly: a test that was given up is not
// continued.
#pragma once

#include "activesync/setup/DiagnosticsServices.h"

#include <QtCore/QStringList>
#include <functional>
#include <memory>

class EASTestConfigChecker : public ProvisionConfigChecker {
public:
    void beginConfigValidation(AutoDiscoverProvisionController& controller) override;
    void beginBGNValidationAfterAutoDiscovery(AutoDiscoverProvisionController& controller,
                                              bool afterAutoDiscovery) override;

    // NO for an Android identity or an unmanaged application; otherwise the run state's due flag,
    // cleared in the same step.
    static bool haveToTestZUL(const AutoDiscoverProvisionController& controller);
    // The device's OS string is empty or names no Android.
    static bool operatingSystem(const AutoDiscoverProvisionController& controller);
    static bool isAndroidUserAgent(const AutoDiscoverProvisionController& controller);

    // Validates the list from `index` on, one entry after the other ("##EMPTY_CELL##" ends it); an
    // e-mail address fails.
    static void validateforBGforServersFromList(const QStringList& list, int index, quint64 options,
                                                std::function<void()> success, std::function<void()> failure);
};
