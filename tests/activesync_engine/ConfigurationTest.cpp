// The engine's configuration: base URL, account query, Authorization value, command URLs, headers,
// re-configuration in place, and the device value types.
#include "TestSupport.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/DeviceProperties.h"
#include "platform/foundation/Codec.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace configuration_test {

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<const DeviceProperties> device(const QString& type = u"Linuxbox"_s) {
    return std::make_shared<DeviceProperties>(u"Linuxbox"_s, type, u"Linux"_s, u"en"_s, u"ABC123"_s);
}

std::shared_ptr<ActiveSyncEngine> engineFor(const QString& user, const QString& domain = {},
                                            const QString& policyKey = {}) {
    ServerAccountInfo info(u"mail.example.test"_s, {}, u"https"_s, 443, false, user, domain, u"pw"_s);
    return ActiveSyncEngine::create(info, device(), {}, {}, policyKey, false);
}

} // namespace

TEST(EngineConfiguration, BaseUrlLeavesOutDefaultPortsAndUnknownSchemes) {
    struct Case {
        QString scheme;
        quint64 port;
        QString path;
        QString expected;
    };
    const Case cases[] = {
        {u"https"_s, 443, {}, u"https://h/Microsoft-Server-ActiveSync"_s},
        {u"https"_s, 8443, {}, u"https://h:8443/Microsoft-Server-ActiveSync"_s},
        {u"http"_s, 80, u"/eas"_s, u"http://h/eas"_s},
        {u"http"_s, 443, {}, u"http://h:443/Microsoft-Server-ActiveSync"_s},
        {u"HTTPS"_s, 8443, {}, u"HTTPS://h/Microsoft-Server-ActiveSync"_s},
        {u"ftp"_s, 21, {}, u"ftp://h/Microsoft-Server-ActiveSync"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActiveSyncEngine::baseURLStringForTransportProtocol(c.scheme, u"h"_s, c.port, c.path),
                  c.expected)
            << c.scheme.toStdString() << " " << c.port;
}

TEST(EngineConfiguration, AuthorizationValueJoinsDomainAndUser) {
    EXPECT_EQ(ActiveSyncEngine::authorizationHeaderStringForUsername(u"alice"_s, {}, u"pw"_s),
              u"Basic "_s + QString::fromLatin1(QByteArray("alice:pw").toBase64()));
    EXPECT_EQ(ActiveSyncEngine::authorizationHeaderStringForUsername(u"alice"_s, u"EXAMPLE"_s, {}),
              u"Basic "_s + QString::fromLatin1(QByteArray("EXAMPLE\\alice:").toBase64()));
    EXPECT_FALSE(ActiveSyncEngine::authorizationHeaderStringForUsername({}, {}, u"pw"_s).has_value());
}

TEST(EngineConfiguration, QueryValuesArePercentEncoded) {
    EXPECT_EQ(ActiveSyncEngine::userStringForUsername(u"EX\\a b@c&Cmd=x"_s, *device()),
              u"User=EX%5Ca%20b%40c%26Cmd%3Dx&DeviceId=ABC123&DeviceType=Linuxbox"_s);
    EXPECT_EQ(ActiveSyncEngine::userStringForUsername({}, *device(u"Box&X=1"_s)),
              u"DeviceId=ABC123&DeviceType=Box%26X%3D1"_s);
}

TEST(EngineConfiguration, CommandUrlsPlaceParametersByCommand) {
    auto engine = engineFor(u"alice"_s);
    const QString base = u"https://mail.example.test/Microsoft-Server-ActiveSync"_s;
    const QString query = u"User=alice&DeviceId=ABC123&DeviceType=Linuxbox"_s;
    auto url = [&](const QString& command) {
        return engine->buildHttpPostRequestWithCommand(command)->url()->absoluteString();
    };
    EXPECT_EQ(url(u"Sync"_s), base + u"?Cmd=Sync&"_s + query);
    EXPECT_EQ(url(u"SmartForward&ItemId=5&CollectionId=7"_s),
              base + u"?Cmd=SmartForward&"_s + query + u"&ItemId=5&CollectionId=7"_s);
    EXPECT_EQ(url(u"GetAttachment&AttachmentName=a%2Fb"_s),
              base + u"?Cmd=GetAttachment&AttachmentName=a%2Fb&"_s + query);

    engine->setServerTransportProtocol(u"http"_s, u"other.test"_s, 8080, u"/eas"_s);
    EXPECT_EQ(url(u"Sync"_s), u"http://other.test:8080/eas?Cmd=Sync&"_s + query);
    EXPECT_EQ(engine->buildHttpOptionsRequestWithTimeoutSeconds(30)->url()->absoluteString(),
              u"http://other.test:8080/eas"_s);
}

TEST(EngineConfiguration, HeadersOfPingAndOtherCommands) {
    auto engine = engineFor(u"alice"_s, {}, {});
    EXPECT_EQ(engine->policyKey(), u"0"_s);
    const auto sync = engine->buildHttpPostRequestWithCommand(u"Sync"_s);
    const auto headers = sync->requestHeaders();
    EXPECT_EQ(headers.value(u"X-MS-PolicyKey"_s), u"0"_s);
    EXPECT_EQ(headers.value(u"MS-ASProtocolVersion"_s), u"2.5"_s);
    EXPECT_TRUE(headers.value(u"Authorization"_s).startsWith(u"Basic "_s));
    EXPECT_FALSE(headers.value(u"User-Agent"_s).isEmpty());
    EXPECT_EQ(sync->requestMethod(), u"POST"_s);
    EXPECT_TRUE(sync->settings().validatesSecureCertificate);

    const auto ping = engine->buildHttpPostRequestWithCommand(u"Ping"_s)->requestHeaders();
    EXPECT_EQ(ping.value(u"Connection"_s), u"close"_s);
    EXPECT_FALSE(ping.contains(u"X-MS-PolicyKey"_s));

    auto anonymous = engineFor({});
    EXPECT_FALSE(
        anonymous->buildHttpPostRequestWithCommand(u"Sync"_s)->requestHeaders().contains(u"Authorization"_s));
    EXPECT_FALSE(anonymous->buildHttpOptionsRequestWithTimeoutSeconds(30)->requestHeaders().contains(
        u"Authorization"_s));
    EXPECT_TRUE(anonymous->urlQueryString().startsWith(u"DeviceId="_s));
}

TEST(EngineConfiguration, ReconfiguringKeepsLockQueueCapabilitiesAndResetsVersion) {
    auto engine = engineFor(u"alice"_s, {}, u"123"_s);
    const auto queue = engine->pingCallbackDispatchQueue();
    ASSERT_TRUE(engine->setServerCapabilitiesAndProtocolVersion(
        ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(u"12.1,14.1"_s,
                                                                                   u"Sync"_s)));
    EXPECT_EQ(engine->easProtocolVersion(), u"14.1"_s);

    // A Ping callback in flight on the queue while the engine is re-configured.
    fnd::DispatchSemaphore entered, release;
    std::atomic<bool> ran{false};
    queue->async([&] {
        entered.signal();
        release.wait(5);
        ran = true;
    });
    ASSERT_TRUE(entered.wait(5));
    ServerAccountInfo other(u"other.test"_s, u"/eas"_s, u"http"_s, 80, true, u"bob"_s, {}, u"x"_s);
    engine->initWithAccountInfo(other, device(), u"Lotus-Domino"_s, u"8.5"_s, {}, true);
    release.signal();
    EXPECT_EQ(engine->pingCallbackDispatchQueue(), queue);
    queue->sync([] {});
    EXPECT_TRUE(ran);

    EXPECT_EQ(engine->easProtocolVersion(), u"2.5"_s);
    EXPECT_DOUBLE_EQ(engine->easProtocolVersionAsDouble(), 2.5);
    EXPECT_TRUE(engine->sessionCaps());
    EXPECT_EQ(engine->policyKey(), u"0"_s);
    EXPECT_EQ(engine->serverTypeAsEnum(), 1u);
    EXPECT_EQ(engine->baseUrlString(), u"http://other.test/eas"_s);
    EXPECT_TRUE(engine->urlQueryString().startsWith(u"User=bob&"_s));
    EXPECT_FALSE(engine->buildHttpPostRequestWithCommand(u"Sync"_s)->settings().validatesSecureCertificate);
}

TEST(EngineConfiguration, TestDelegateSuppliesUserAgentPerServerType) {
    struct Delegate : ActiveSyncEASTestDelegate {
        QString userAgentForServerType(quint64 type) override { return u"Diag/"_s + QString::number(type); }
    };
    auto engine = engineFor(u"alice"_s);
    engine->setServerTypeAsEnum(1, u"9.0"_s);
    EXPECT_TRUE(engine->userAgent().isEmpty());
    EXPECT_FALSE(
        engine->buildHttpPostRequestWithCommand(u"Sync"_s)->requestHeaders().contains(u"User-Agent"_s));
    auto delegate = std::make_shared<Delegate>();
    engine->setActiveSyncEASTestDelegate(delegate);
    engine->setServerTypeAsEnum(1, u"9.0"_s);
    EXPECT_EQ(engine->userAgent(), u"Diag/1"_s);
    EXPECT_EQ(engine->serverVersion(), u"9.0"_s);
}

TEST(EngineDevice, SafeIdentifierKeepsLettersAndDigitsUpTo32) {
    EXPECT_EQ(
        DeviceActiveSync::getActiveSyncSafeIdentifierForIdentifier(u"1b4e28ba-2fa1-11d2-883f-0016d3cca427"_s),
        u"1b4e28ba2fa111d2883f0016d3cca427"_s);
    EXPECT_EQ(DeviceActiveSync::getActiveSyncSafeIdentifierForIdentifier(QString(40, u'a') + u"-"_s),
              QString(32, u'a'));
    EXPECT_EQ(DeviceActiveSync::getActiveSyncSafeIdentifierForIdentifier(u"a-b c"_s), u"abc"_s);
    const QString id = DeviceActiveSync::generateActiveSyncDeviceId();
    EXPECT_EQ(id.size(), 32);
    EXPECT_EQ(id, DeviceActiveSync::generateActiveSyncDeviceId());
    EXPECT_FALSE(DeviceActiveSync::safeDeviceModel().contains(u' '));
}

// Two installations on one machine present two devices: sharing one would let each invalidate the
// other's sync state on the server.
TEST(EngineDevice, EachDataRootHasItsOwnDeviceId) {
    const QString first = DeviceActiveSync::generateActiveSyncDeviceId();
    const QByteArray previous = qgetenv("VESQUOR_DATA_ROOT");
    QTemporaryDir other;
    qputenv("VESQUOR_DATA_ROOT", other.path().toUtf8());
    const QString second = DeviceActiveSync::generateActiveSyncDeviceId();
    qputenv("VESQUOR_DATA_ROOT", previous);
    EXPECT_EQ(second.size(), 32);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, DeviceActiveSync::generateActiveSyncDeviceId());
}

} // namespace configuration_test
