// Helpers of the EWS tests: account values pointing at the scripted peer, and a recorder of
// the callbacks of one EWS call.
#pragma once

#include "LogCapture.h"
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

// Which of `fragments` were logged so far (one read of the log files for all of them).
inline std::vector<bool> logged(const std::vector<QString>& fragments) {
    const auto lines = testsupport::loggedLines();
    std::vector<bool> found;
    for (const QString& fragment : fragments) {
        found.push_back(std::any_of(lines.begin(), lines.end(), [&](const testsupport::LoggedLine& line) {
            return line.text.contains(fragment);
        }));
    }
    return found;
}

template <typename Response> struct Outcome {
    int successes = 0;
    int failures = 0;
    std::shared_ptr<Response> response;
    std::optional<fnd::Error> error;

    int calls() const { return successes + failures; }
    // Waits for the first callback, then lets everything the exchange still had queued for the main
    // thread run, so that a second callback would be seen; true when exactly one came.
    bool waitForOne(double timeoutSeconds = 10.0) const {
        if (!testsupport::waitUntil([this] { return calls() > 0; }, timeoutSeconds))
            return false;
        auto drained = std::make_shared<bool>(false);
        fnd::DispatchQueue::main()->async([drained] { *drained = true; });
        testsupport::waitUntil([drained] { return *drained; }, timeoutSeconds);
        return calls() == 1;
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
