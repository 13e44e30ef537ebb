// The engine pointed at the scripted stand-in server, with the network forced reachable.
#pragma once

#include "EasStub.h"
#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "platform/foundation/Reachability.h"

#include <gtest/gtest.h>

// The readable form libwbxml2 decodes a body to; empty when it cannot.
inline QString wbxmlToXmlOrEmpty(const QByteArray& body) {
    // An empty string lets a comparison with the expected XML fail normally instead of reading a
    // missing value.
    return testsupport::wbxmlToXml(body).value_or(QString());
}

// Base for the test suites here: each test starts with an emptied stub and a new engine, so no
// capabilities, version or queued reply carries over.
class StubEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This setting is static and outlives the test, so TearDown has to take it back, even
        // after a test has switched it to NotReachable.
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        easstub::reset();
        engine = makeEngine(QStringLiteral("alice"));
    }
    void TearDown() override { fnd::Reachability::setForcedStatusForTesting(std::nullopt); }

    // Static and open to any user name, so a test can make further engines beside the fixture's.
    // An empty name gives one that sends no Authorization header.
    static std::shared_ptr<ActiveSyncEngine> makeEngine(const QString& user) {
        ServerAccountInfo info(QStringLiteral("127.0.0.1"), QStringLiteral("/Microsoft-Server-ActiveSync"),
                               QStringLiteral("http"), static_cast<quint64>(easstub::port()), false, user, {},
                               QStringLiteral("secret"));
        auto device = std::make_shared<DeviceProperties>(QStringLiteral("Linuxbox"),
                                                         QStringLiteral("Linuxbox"), QStringLiteral("Linux"),
                                                         QStringLiteral("en"), QStringLiteral("STUB0001"));
        return ActiveSyncEngine::create(info, device, {}, {}, {}, false);
    }

    // The requests the server received for a command ("OPTIONS" for OPTIONS).
    static std::vector<easstub::Received> received(const QString& command) {
        std::vector<easstub::Received> result;
        for (auto& request : easstub::requests()) {
            const bool options = request.method == QStringLiteral("OPTIONS");
            // The trailing "&" makes the command match as a whole: "Folder" does not find
            // "Cmd=FolderSync&". It also means that Cmd must be followed by another parameter in
            // the path.
            if ((command == QStringLiteral("OPTIONS") && options) ||
                (!options && request.path.contains(QStringLiteral("Cmd=") + command + QStringLiteral("&"))))
                result.push_back(request);
        }
        return result;
    }

    // With only a match and a status, the reply has neither headers nor body; Reply fields not set
    // here keep their defaults.
    static easstub::Reply reply(const QString& match, int status, QMap<QString, QString> headers = {},
                                QByteArray body = {}) {
        easstub::Reply r;
        r.match = match;
        r.status = status;
        r.headers = std::move(headers);
        r.body = std::move(body);
        return r;
    }

    // Scripts the two lists the engine negotiates from: the versions, and the commands it may
    // send.
    static easstub::Reply options(const QString& versions, const QString& commands) {
        return reply(QStringLiteral("OPTIONS"), 200,
                     {{QStringLiteral("MS-ASProtocolVersions"), versions},
                      {QStringLiteral("MS-ASProtocolCommands"), commands}});
    }

    std::shared_ptr<ActiveSyncEngine> engine;
};
