// Shared pieces of the EWS tests: account values pointing at the scripted peer, and a recorder of
// the callbacks of one EWS call.
#pragma once

#include "ScriptedPeer.h"
#include "TestSupport.h"
#include "ews/EWSEngine.h"
#include "ews/responses/EWSGetFolderResponse.h"
#include "ews/responses/EWSSubscribeResponse.h"
#include "ews_activesync_shared/ServerAccountInfo.h"

#include <memory>
#include <optional>

namespace ewstest {

// An account info for the scripted peer whose endpoint path is `path` (for example
// "/reply/200/ews/getfolder-success.xml").
inline ServerAccountInfo peerAccount(const QString& path, const QString& username = {},
                                     const QString& domain = {}, const QString& password = {}) {
    return ServerAccountInfo(QStringLiteral("127.0.0.1"), path, QStringLiteral("http"),
                             static_cast<quint64>(testsupport::ScriptedPeer::shared().port()), false,
                             username, domain, password);
}

template <typename Response> struct Outcome {
    int successes = 0;
    int failures = 0;
    std::shared_ptr<Response> response;
    std::optional<fnd::Error> error;

    int calls() const { return successes + failures; }
    bool waitForOne(double timeoutSeconds = 10.0) const {
        return testsupport::waitUntil([this] { return calls() > 0; }, timeoutSeconds) && calls() == 1;
    }
    template <typename Request> void attach(const std::shared_ptr<Request>& request) {
        request->setSuccessCallback([this](const auto&, const std::shared_ptr<Response>& r) {
            ++successes;
            response = r;
        });
        request->setFailureCallback([this](const auto&, const fnd::Error& e) {
            ++failures;
            error = e;
        });
    }
};

} // namespace ewstest
