// The set-up's status vocabulary and the maps that end a failed attempt with one status: names and
// failure flags, the observers and the failure analytics of the setter, the autodiscovery, HTTP
// request class and ActiveSync status maps, and host validation's refusals before any request.
#include "SetupTestSupport.h"
#include "activesync/autodiscovery/AutoDiscoveryErrors.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/net/HttpReadStream.h"
#include "platform/security/Keychain.h"

namespace status_and_failure_maps_test {

using namespace Qt::StringLiterals;
using setuptestsupport::SetupTest;

namespace {

// Checks the set-up's status numbers in two ways: by calling the static name, flag and error maps
// directly, and by driving controllers to a status. This helper makes the controllers for a server
// address, while requestError and durationBoundError build the errors fed to the maps. Cases on
// SetupTest get its analytics and a secure store to damage; the plain TEST cases call static
// functions. Where statuses are recorded, the StatusRecorder is attached before the call under
// test, so its list starts with the first status that call sets.
AutoDiscoverProvisionControllerPtr serverAddressController(const QString& address,
                                                           bool useCredentials = true) {
    return AutoDiscoverProvisionController::createWithActiveSyncHostUrlString(
        address, {}, u"alice"_s, {}, u"secret"_s, u"zul-alice"_s, useCredentials, u"3"_s, u"4"_s, false);
}

// The underlying error travels in the info map under its own key, and without one the key is
// absent. Both shapes matter: in the network library map, code 1 alone gives 13, and code 1 over a
// TLS error 1 gives 16.
fnd::Error requestError(qint64 code, std::optional<fnd::Error> underlying = std::nullopt) {
    QVariantMap info;
    if (underlying)
        info.insert(QString::fromUtf16(fnd::kUnderlyingErrorKey), QVariant::fromValue(*underlying));
    return fnd::Error(QString::fromUtf16(NetworkRequestErrorDomain), code, info);
}

// The error of a request past its time limit (a time-out that names its bound).
fnd::Error durationBoundError() {
    // The code is the same 2 as an ordinary time-out; the limit kind entry alone turns status 14
    // into 71.
    fnd::Error error = requestError(2);
    error.userInfo().insert(QString::fromUtf16(kHQLimitKindKey), u"duration"_s);
    return error;
}

} // namespace

TEST(ProvisionStatus, NamesAndFailureFlags) {
    EXPECT_EQ(AutoDiscoverProvisionController::stringForProvisionStatus(0), u"ProvisionStatusIdle"_s);
    EXPECT_EQ(AutoDiscoverProvisionController::stringForProvisionStatus(19),
              u"ProvisionStatusFailedAuthError"_s);
    EXPECT_EQ(AutoDiscoverProvisionController::stringForProvisionStatus(67),
              u"ProvisionStatusEmailDisambiguationRequired"_s);
    // The numbers between 33 and 67 have no name, and a gap must answer "Unknown" rather than a
    // neighbour's name.
    for (quint64 status = 34; status <= 66; ++status)
        EXPECT_EQ(AutoDiscoverProvisionController::stringForProvisionStatus(status), u"Unknown"_s) << status;
    EXPECT_EQ(AutoDiscoverProvisionController::stringForProvisionStatus(68),
              u"ProvisionStatusFailedServerNotSpeakingTls"_s);
    EXPECT_EQ(AutoDiscoverProvisionController::stringForProvisionStatus(69),
              u"ProvisionStatusFailedRedirectNotConfirmed"_s);
    EXPECT_EQ(AutoDiscoverProvisionController::stringForProvisionStatus(70),
              u"ProvisionStatusFailedReplyTooLarge"_s);
    EXPECT_EQ(AutoDiscoverProvisionController::stringForProvisionStatus(71),
              u"ProvisionStatusFailedTimeLimitExceeded"_s);
    EXPECT_EQ(AutoDiscoverProvisionController::stringForProvisionStatus(72),
              u"ProvisionStatusFailedStoreUnavailable"_s);
    // 67 has a name but is no failure, so it is absent here, as is 21, on which the setter's test
    // below relies.
    const std::vector<quint64> failures = {3,  4,  12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 24, 25,
                                           26, 27, 28, 29, 30, 31, 32, 33, 68, 69, 70, 71, 72};
    // The loop runs past 72, the last named status, so 73 to 80 must answer false too. A status
    // newly flagged as a failure breaks this test until it joins the list.
    for (quint64 status = 0; status <= 80; ++status) {
        const bool expected = std::find(failures.begin(), failures.end(), status) != failures.end();
        EXPECT_EQ(AutoDiscoverProvisionController::isFailureProvisionStatus(status), expected) << status;
    }
}

TEST_F(SetupTest, EverySetterCallIsObservedAndFailuresAreCounted) {
    auto controller = serverAddressController(u"mail.example.test"_s);
    setuptestsupport::StatusRecorder recorder(controller);
    controller->setProvisionStatus(6);
    // Setting the same value again still reaches the observers: 6 is recorded twice.
    controller->setProvisionStatus(6);
    controller->setProvisionStatus(21);
    controller->setProvisionStatus(19);
    EXPECT_EQ(recorder.statuses(), (std::vector<quint64>{6, 6, 21, 19}));
    // 21 is not a failure; 19 with credentials is.
    const auto events = analytics->events();
    // Asserted rather than expected, because events[0] is read next and must exist.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].category, u"AccountConfiguration"_s);
    EXPECT_EQ(events[0].action, u"AccountConfigurationFailureUsingServerAddressEvent"_s);
    EXPECT_EQ(events[0].label, u"ProvisionStatusFailedAuthError"_s);

    // Without credentials a 401 is expected and counts as nothing; other failures still do.
    auto anonymous = serverAddressController(u"mail.example.test"_s, false);
    // The 19 adds no event and the 30 adds one, so the total goes from 1 to 2; the 19 of the
    // controller made from an e-mail address below brings it to 3.
    anonymous->setProvisionStatus(19);
    anonymous->setProvisionStatus(30);
    // From an e-mail address, every failure counts, with its own action.
    auto byAddress = AutoDiscoverProvisionController::createWithEmailAddress(
        u"a@example.test"_s, {}, {}, false, {}, {}, {}, {}, {}, false);
    byAddress->setProvisionStatus(19);
    const auto all = analytics->events();
    // The fixture's events pile up over the three controllers: all[0] is the first one's, all[1]
    // the anonymous 30 and all[2] the e-mail address's 19.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].label, u"ProvisionStatusFailedInvalidHostName"_s);
    EXPECT_EQ(all[2].action, u"AccountConfigurationFailureUsingEmailAddressEvent"_s);
}

TEST(ProvisionFailureMaps, AutoDiscoveryErrors) {
    const QString domain = QString::fromUtf16(kAutoDiscoveryErrorDomain);
    struct Case {
        // Optional because the map also takes a failure that came without an error, which ends as
        // 4.
        std::optional<fnd::Error> error;
        quint64 status;
    };
    // A code means something only within its domain: 2 gives 3 as an autodiscovery error, 14 as a
    // request error and 4 as an XML error.
    const Case cases[] = {
        {fnd::Error(domain, 2), 3},
        {fnd::Error(domain, 0), 4},
        {fnd::Error(domain, 11), 4},
        {requestError(1), 13},
        // A connection failure with an untrusted certificate stays 13 during autodiscovery.
        {requestError(1, fnd::Error(QString::fromUtf16(TovrinExpandedNetworkErrorDomain), 1)), 13},
        {requestError(2), 14},
        // A reply past its bound ends autodiscovery with the bound's own status.
        {requestError(12), 70},
        {durationBoundError(), 71},
        {requestError(3), 3},
        {requestError(4), 4},
        {fnd::Error(u"VesquorXmlErrorDomain"_s, 2), 4},
        {std::nullopt, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoDiscoverProvisionController::provisionStatusForAutoDiscoveryError(c.error), c.status)
            << (c.error ? c.error->description().toStdString() : "none");
}

TEST(ProvisionFailureMaps, NetworkLibraryErrors) {
    const auto tls = [](qint64 code) {
        return fnd::Error(QString::fromUtf16(TovrinExpandedNetworkErrorDomain), code);
    };
    // The same domain reports an unknown host with two codes, -1003 and 2, and both must end as
    // 30.
    const fnd::Error hostNotFound(QString::fromUtf16(net::kCFErrorDomainCFNetwork), -1003);
    const fnd::Error platformHostNotFound(QString::fromUtf16(net::kCFErrorDomainCFNetwork), 2);
    // 111 is Linux's "connection refused". It gets no status of its own and ends as 13, like a
    // connection failure with no underlying error.
    const fnd::Error refused(QString::fromUtf16(fnd::kPosixErrorDomain), 111);
    struct Case {
        fnd::Error error;
        quint64 status;
    };
    // For request error 1 the underlying error decides, with 13 as the fallback. The results
    // differ from the autodiscovery map's: TLS error 1 gives 16 here and 13 there, and request
    // errors 3 and 4 both give 15 here but 3 and 4 there. The two maps therefore can't be merged.
    const Case cases[] = {
        {requestError(2), 14},
        {requestError(1, tls(1)), 16},
        {requestError(1, tls(2)), 17},
        {requestError(1, tls(3)), 68},
        {requestError(1, hostNotFound), 30},
        {requestError(1, platformHostNotFound), 30},
        {requestError(1, refused), 13},
        {requestError(1), 13},
        {requestError(3), 15},
        {requestError(4), 15},
        // A reply past its size or inflation bound, a request past its time limit (not its idle
        // time-out, which stays 14).
        {requestError(12), 70},
        {durationBoundError(), 71},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoDiscoverProvisionController::provisionStatusForNetworkLibraryError(c.error), c.status)
            << c.error.description().toStdString();
}

TEST_F(SetupTest, ActiveSyncStatusMap) {
    // Neighbouring codes don't form ranges: 129 gives 28 between 128 and 130, which give 15, and
    // 141 gives 29 amid 140 to 144, which otherwise give 15.
    const std::vector<std::pair<qint64, quint64>> cases = {
        {126, 27}, {127, 27}, {129, 28}, {131, 26}, {140, 15}, {142, 15}, {143, 15},
        {144, 15}, {141, 29}, {168, 33}, {177, 25}, {128, 15}, {2, 15},   {130, 15}};
    for (const auto& [wbxml, expected] : cases) {
        // A new controller for each pair, so that a status left by the pair before, such as the 15
        // shared by 142 and 143, can't pass for this one's.
        auto controller = serverAddressController(u"mail.example.test"_s);
        controller->moveToErrorStatusForWbxmlStatus(wbxml);
        EXPECT_EQ(controller->provisionStatus(), expected) << wbxml;
    }
}

TEST_F(SetupTest, HostValidationRefusesAddressesBeforeAnyRequest) {
    // An upper-case scheme, a blank address and a bare host with a port are refused just like a
    // foreign scheme.
    for (const QString& address : {u"ftp://files.example.test"_s, u"HTTPS://mail.example.test"_s, u"  "_s,
                                   u"mail.example.test:443"_s}) {
        auto controller = serverAddressController(address);
        setuptestsupport::StatusRecorder recorder(controller);
        controller->beginValidation();
        // The list holds 30 and nothing else, so no progress status was set before the refusal;
        // the missing engine shows that nothing was there to send a request.
        EXPECT_EQ(recorder.statuses(), (std::vector<quint64>{30})) << address.toStdString();
        EXPECT_FALSE(controller->activeSyncEngine());
    }
    // A server address never starts autodiscovery.
    auto controller = serverAddressController(u"ftp://x.test"_s);
    setuptestsupport::StatusRecorder recorder(controller);
    controller->beginConfigValidation();
    EXPECT_EQ(recorder.statuses(), (std::vector<quint64>{30}));
}

TEST_F(SetupTest, WithoutADeviceIdTheAttemptEndsWith31) {
    // A secure store that can be neither read nor written (its file damaged).
    ASSERT_TRUE(SecureCredentialManager::setActiveSyncDeviceId(u"ABC"_s, u"someone-else"_s, nullptr));
    const QString store = fnd::Paths::join(sec::Keychain::defaultFileKeychainFolder(), u"keychain.db"_s);
    // Replaces the whole file with four bytes, so the id saved just above can't be read back.
    ASSERT_TRUE(fnd::FileManager::writeData(store, "VQKC"));
    // This address passes the host check, otherwise the attempt would end with 30 and never show
    // the device id's failure.
    auto controller = serverAddressController(u"http://127.0.0.1:9/Microsoft-Server-ActiveSync"_s);
    setuptestsupport::StatusRecorder recorder(controller);
    controller->beginValidation();
    EXPECT_EQ(recorder.statuses(), (std::vector<quint64>{31}));
    EXPECT_FALSE(controller->activeSyncEngine());
}

} // namespace status_and_failure_maps_test
