// The rights-management template refresh on the Settings command against the scripted stand-in
// server (libwbxml2 spells the Settings block RightsManagementInformation "ihsManagementInformation"): the
// reply's list replaces the account's templates (also an empty one), and the failures before and after
// sending.
#include "EasStub.h"
#include "SetupTestSupport.h"
#include "StubTestSupport.h"
#include "TestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/setup/RightsManagementTemplatesRequest.h"
#include "store/RightsManagementTemplate.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

namespace rights_templates_stub_test {

using namespace Qt::StringLiterals;

// libwbxml2 can pick its code tables from the public identifier in the document type, so this text
// goes in front of the XML reply before it is encoded.
const QString kDocType =
    u"<?xml version=\"1.0\"?><!DOCTYPE ActiveSync PUBLIC \"-//MICROSOFT//DTD ActiveSync//EN\" \"http://www.microsoft.com/\">"_s;

// Wraps the template elements in a Settings answer that reports success at both levels: Status 1
// for the command and Status 1 for the rights-management block. An empty argument gives a list
// element with no children, which is how an empty list is sent. If the encoder fails, the body
// stays empty and nothing stops here.
easstub::Reply settingsReply(const QString& templates) {
    easstub::Reply reply;
    reply.match = u"Settings"_s;
    reply.headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s);
    reply.body = testsupport::xmlToWbxml(kDocType +
                                         u"<Settings xmlns=\"Settings:\"><Status>1</Status>"
                                         u"<ihsManagementInformation><Status>1</Status><Get>"
                                         u"<RightsManagementTemplates xmlns=\"RightsManagement:\">"_s +
                                         templates +
                                         u"</RightsManagementTemplates></Get>"
                                         u"</ihsManagementInformation></Settings>"_s)
                     .value_or(QByteArray());
    return reply;
}

// The description is derived from the name, so the name Internal gives the text About Internal.
// Both arguments go into the XML as they are and must hold no markup characters.
QString templateXml(const QString& id, const QString& name) {
    return u"<RightsManagementTemplate><TemplateID>"_s + id + u"</TemplateID><TemplateName>"_s + name +
           u"</TemplateName><TemplateDescription>About "_s + name +
           u"</TemplateDescription></RightsManagementTemplate>"_s;
}

class RightsTemplates : public setuptestsupport::SetupTest {
protected:
    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        easstub::reset();
        ServerAccountInfo info(u"127.0.0.1"_s, u"/Microsoft-Server-ActiveSync"_s, u"http"_s,
                               static_cast<quint64>(easstub::port()), false, u"alice"_s, {}, u"secret"_s);
        engine =
            ActiveSyncEngine::create(info,
                                     std::make_shared<DeviceProperties>(u"Linuxbox"_s, u"Linuxbox"_s,
                                                                        u"Linux"_s, u"en"_s, u"STUB0002"_s),
                                     {}, {}, {}, false);
        // No OPTIONS exchange runs in this fixture, so the engine is told directly what one would
        // have told it: protocol version 14.1 and Settings as the one supported command.
        ASSERT_TRUE(engine->setServerCapabilitiesAndProtocolVersion(
            ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(u"14.1"_s,
                                                                                       u"Settings"_s)));
        const auto context = stack()->managedObjectContext();
        account = TKExchangeAccount::createAccountWithHostname(
            u"127.0.0.1"_s, u"http"_s, easstub::port(), u"alice"_s, QString(), QString(), false, context);
        ASSERT_TRUE(account);
        ASSERT_TRUE(context->save());
        // refresh() hands over only an account id, so the engine is registered under the id of the
        // account just saved.
        ASController::sharedInstance().registerEngineInstanceForAccountId(account->accountId(), engine);
    }

    // Runs one refresh; true on success.
    std::optional<bool> refresh(fnd::Error* failure) {
        // Empty until a callback runs, which gives the result three states: true from the success
        // callback, false from the failure callback, and nullopt when neither has run.
        std::optional<bool> outcome;
        fnd::Error error;
        const auto handle =
            RightsManagementTemplatesRequester::shared().requestAsyncRightsManagementTemplates(
                [&] { outcome = true; },
                [&](const fnd::Error& failed) {
                    *failure = failed;
                    outcome = false;
                },
                account->accountId(), &error);
        // No handle means the request was refused at once. The reason is then in the error passed
        // by address, not in a callback, and is copied to the caller.
        if (!handle) {
            *failure = error;
            return std::nullopt;
        }
        // The callbacks write to locals of this method by reference, so it waits for one of them
        // before it returns.
        testsupport::waitUntil([&] { return outcome.has_value(); }, 30);
        return outcome;
    }

    QStringList storedNames() {
        QStringList names;
        const auto rows = RightsManagementTemplate::findAllRightsManagementTemplatesInAccount(account);
        for (const auto& row : rows.value_or(std::vector<std::shared_ptr<RightsManagementTemplate>>{}))
            names << row->templateName();
        return names;
    }

    std::shared_ptr<ActiveSyncEngine> engine;
    std::shared_ptr<TKExchangeAccount> account;
};

// One account goes through three refreshes, each judged against what the one before left: two
// templates, then one with a new id, then none. After the second, Confidential and Internal must
// be gone, so the reply is taken as the whole list and is not merged.
TEST_F(RightsTemplates, TheReplysListReplacesTheAccountsTemplates) {
    fnd::Error failure;
    easstub::enqueue(
        settingsReply(templateXml(u"t-1"_s, u"Confidential"_s) + templateXml(u"t-2"_s, u"Internal"_s)));
    ASSERT_EQ(refresh(&failure), std::optional<bool>(true)) << failure.description().toStdString();
    EXPECT_EQ(storedNames(), (QStringList{u"Confidential"_s, u"Internal"_s}));
    const auto sent = easstub::requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(wbxmlToXmlOrEmpty(sent.back().body).contains(u"ihsManagementInformation"_s));

    easstub::enqueue(settingsReply(templateXml(u"t-3"_s, u"Partners"_s)));
    ASSERT_EQ(refresh(&failure), std::optional<bool>(true));
    EXPECT_EQ(storedNames(), QStringList{u"Partners"_s});

    easstub::enqueue(settingsReply(QString()));
    ASSERT_EQ(refresh(&failure), std::optional<bool>(true));
    EXPECT_TRUE(storedNames().isEmpty());
}

TEST_F(RightsTemplates, Failures) {
    fnd::Error failure;
    easstub::Reply serverError;
    serverError.match = u"Settings"_s;
    serverError.status = 500;
    easstub::enqueue(serverError);
    EXPECT_EQ(refresh(&failure), std::optional<bool>(false));
    EXPECT_FALSE(failure.domain().isEmpty());

    // An unknown account, and one locked down after an authentication failure, fail before sending.
    fnd::Error error;
    // Both callbacks are null because none is expected: the call returns no handle and reports
    // through the error argument.
    EXPECT_FALSE(RightsManagementTemplatesRequester::shared().requestAsyncRightsManagementTemplates(
        nullptr, nullptr, u"no-such-account"_s, &error));
    EXPECT_FALSE(error.domain().isEmpty());
    // Comes last because the state stays on the account: from here refresh() gets no handle, hence
    // nullopt, where the HTTP 500 above gave false through the failure callback.
    ASController::sharedInstance()
        .accountWithId(account->accountId())
        ->setAccountErrorState(AccountErrorStateAuthError);
    EXPECT_EQ(refresh(&failure), std::nullopt);
}

} // namespace rights_templates_stub_test
