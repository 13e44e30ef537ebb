// The device token hand-over: one waiting pair of callbacks, answered once by the token source named
// in the settings (python3 here: a token, a failure, no token, or no answer at all), and the clear
// error without a source.
#include "PushTestSupport.h"
#include "push/DeviceTokenHandOver.h"

namespace device_token_test {

using namespace pushtest;

class DeviceTokenHandOverTest : public ::testing::Test {
protected:
    void TearDown() override {
        handOver().stopTokenSource();
        handOver().setRegistrar(nullptr);
        // Whatever waits is answered and forgotten.
        handOver().didFailToRegisterForRemoteNotificationsWithError(fnd::Error(u"test"_s, 0));
    }
    static DeviceTokenHandOver& handOver() { return DeviceTokenHandOver::sharedInstance(); }
    static void setSource(const QString& command) {
        fnd::UserDefaults::standardUserDefaults().setStringForKey(command, kDeviceTokenSourceDefaultsKey);
    }

    struct Answers {
        QStringList tokens;
        std::vector<fnd::Error> errors;
        bool onMain = true;
        int count() const { return int(tokens.size() + errors.size()); }
    };
    std::shared_ptr<Answers> request() {
        auto answers = std::make_shared<Answers>();
        handOver().registerForRemoteNotificationsWithSuccessCallback(
            [answers](const QString& token) {
                answers->tokens << token;
                answers->onMain = answers->onMain && fnd::DispatchQueue::isMainThread();
            },
            [answers](const fnd::Error& error) {
                answers->errors.push_back(error);
                answers->onMain = answers->onMain && fnd::DispatchQueue::isMainThread();
            });
        return answers;
    }
};

TEST_F(DeviceTokenHandOverTest, TokenSourceAnswers) {
    const QString script = QStringLiteral(VESQUOR_TOKEN_SOURCE_SCRIPT);
    struct Case {
        QString mode;
        QString token; // expected token, or null for a failure
        QString domain;
        qint64 code;
    };
    const std::vector<Case> cases{
        {u"ok"_s, kDeviceTokenHex, {}, 0},
        {u"error"_s, QString(), kDeviceTokenSourceErrorDomain, 3},
        {u"empty"_s, QString(), kRemoteNotificationsErrorDomain, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        setSource(u"/usr/bin/python3 "_s + script + u" "_s + c.mode);
        const auto answers = request();
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers->count() > 0; }, 20));
        testsupport::drainMainQueue();
        EXPECT_EQ(answers->count(), 1);
        EXPECT_TRUE(answers->onMain);
        if (!c.token.isNull()) {
            EXPECT_EQ(answers->tokens, QStringList{c.token});
        } else {
            ASSERT_EQ(answers->errors.size(), 1u);
            EXPECT_EQ(answers->errors[0].domain(), c.domain);
            EXPECT_EQ(answers->errors[0].code(), c.code);
        }
    }
    // The failing source's message reaches the error.
    setSource(u"/usr/bin/python3 "_s + script + u" error"_s);
    const auto failed = request();
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed->count() > 0; }, 20));
    EXPECT_TRUE(failed->errors.at(0).localizedDescription().contains(u"no push service is reachable"_s));
}

TEST_F(DeviceTokenHandOverTest, WithoutASourceTheRequestFailsAtOnceSayingSo) {
    fnd::UserDefaults::standardUserDefaults().removeObjectForKey(kDeviceTokenSourceDefaultsKey);
    const auto answers = request();
    ASSERT_EQ(answers->errors.size(), 1u);
    EXPECT_EQ(answers->errors[0].code(), 1);
    EXPECT_TRUE(answers->errors[0].localizedDescription().contains(kDeviceTokenSourceDefaultsKey));
    // A program that does not exist.
    setSource(u"/nonexistent/token-source"_s);
    const auto missing = request();
    ASSERT_TRUE(testsupport::waitUntil([&] { return missing->count() > 0; }, 20));
    ASSERT_EQ(missing->errors.size(), 1u);
    EXPECT_EQ(missing->errors[0].code(), 2);
}

TEST_F(DeviceTokenHandOverTest, OnePairWaitsAndTheFirstAnswerTakesIt) {
    int asked = 0;
    handOver().setRegistrar([&] { ++asked; });
    // A missing block: no registration, nothing called back.
    handOver().registerForRemoteNotificationsWithSuccessCallback([](const QString&) { FAIL(); }, nullptr);
    EXPECT_EQ(asked, 0);
    handOver().didRegisterForRemoteNotificationsWithDeviceToken(QByteArray(32, '\x01'));

    // Two requests before the answer: only the second pair hears it.
    const auto first = request();
    const auto second = request();
    EXPECT_EQ(asked, 2);
    QByteArray token;
    for (int i = 0; i < 32; ++i)
        token.append(char(0xf0 + (i % 16)));
    handOver().didRegisterForRemoteNotificationsWithDeviceToken(token);
    EXPECT_EQ(first->count(), 0);
    ASSERT_EQ(second->tokens.size(), 1);
    EXPECT_EQ(second->tokens[0], QString::fromLatin1(token.toHex()));
    EXPECT_EQ(second->tokens[0].size(), 64);
    // A second delivery finds no pair.
    handOver().didRegisterForRemoteNotificationsWithDeviceToken(token);
    EXPECT_EQ(second->count(), 1);

    // No token: the missing-token error; a failure is passed on unchanged.
    const auto third = request();
    handOver().didRegisterForRemoteNotificationsWithDeviceToken(std::nullopt);
    ASSERT_EQ(third->errors.size(), 1u);
    EXPECT_EQ(third->errors[0], DeviceTokenHandOver::missingTokenError());
    const auto fourth = request();
    const fnd::Error refused(u"system"_s, 3010);
    handOver().didFailToRegisterForRemoteNotificationsWithError(refused);
    ASSERT_EQ(fourth->errors.size(), 1u);
    EXPECT_EQ(fourth->errors[0], refused);
}

} // namespace device_token_test
