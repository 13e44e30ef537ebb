// The Provision command: the acknowledgement body against libwbxml2 for each protocol-version branch,
// and replies written as readable XML, encoded by libwbxml2 and read back.
#include "LogCapture.h"
#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/commands/DeviceInformation.h"
#include "activesync/commands/ProvisionParser.h"
#include "activesync/commands/ProvisionRequest.h"
#include "activesync/exceptions/ASExceptions.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

#include <gtest/gtest.h>

namespace provision_test {

namespace {

using namespace Qt::StringLiterals;

QString fixturePath(const QString& name) {
    return u"activesync/provision/"_s + name;
}

// A reply fixture encoded by libwbxml2.
QByteArray reply(const QString& name) {
    const QString xml = testsupport::readFixture(fixturePath(name));
    EXPECT_FALSE(xml.isEmpty()) << name.toStdString();
    const auto wbxml = testsupport::xmlToWbxml(xml);
    EXPECT_TRUE(wbxml) << name.toStdString();
    return wbxml.value_or(QByteArray());
}

std::unique_ptr<ProvisionParser> parsed(const QString& name) {
    auto parser = std::make_unique<ProvisionParser>(reply(name));
    parser->parse();
    return parser;
}

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

} // namespace

TEST(ProvisionRequest, AcknowledgementBodyPerProtocolVersion) {
    struct Case {
        double version;
        QString key;
        qint32 status;
        bool remoteWipe;
        QString fixture;
    };
    const Case cases[] = {
        {2.5, u"1307199584"_s, 1, false, u"request-acknowledge-2.5.xml"_s},
        {12.0, u"3942919513"_s, 1, false, u"request-acknowledge-14.1.xml"_s},
        {14.1, u"3942919513"_s, 1, false, u"request-acknowledge-14.1.xml"_s},
        {16.1, u"3942919513"_s, 1, false, u"request-acknowledge-14.1.xml"_s},
        {14.0, u"3942919513"_s, 2, true, u"request-acknowledge-remote-wipe.xml"_s},
    };
    for (const Case& c : cases) {
        const ProvisionAcknowledgeRequest request(c.key, c.status);
        const auto xml = testsupport::wbxmlToXml(request.serializeRequestRemoteWipe(c.version, c.remoteWipe));
        ASSERT_TRUE(xml) << c.version;
        EXPECT_EQ(*xml, testsupport::normaliseXml(testsupport::readFixture(fixturePath(c.fixture))))
            << c.version;
    }
}

TEST(ProvisionRequest, AcknowledgementBytes) {
    const ProvisionAcknowledgeRequest request(u"K"_s, 1);
    const QByteArray plain = request.serializeRequestRemoteWipe(14.1, false);
    const QByteArray expected =
        bytes({0x03, 0x01, 0x6A, 0x00, 0x00, 0x0E, 0x45, 0x46, 0x47, 0x48, 0x03}) +
        QByteArray("MS-EAS-Provisioning-WBXML") +
        bytes({0x00, 0x01, 0x49, 0x03, 'K', 0x00, 0x01, 0x4B, 0x03, 0x31, 0x00, 0x01, 0x01, 0x01});
    EXPECT_EQ(plain, expected + bytes({0x01}));
    EXPECT_EQ(request.serializeRequestRemoteWipe(14.1, true),
              expected + bytes({0x4C, 0x4B, 0x03, 0x31, 0x00, 0x01, 0x01}) + bytes({0x01}));
    EXPECT_EQ(request.tempPolicyKey(), u"K"_s);
    EXPECT_EQ(request.provisionStatus(), 1);

    const ProvisionRequest status(1, u"7"_s);
    EXPECT_EQ(status.provisionAutoResponseStatus(), 1);
    EXPECT_EQ(status.folderSyncKey(), u"7"_s);
}

TEST(ProvisionRequest, PolicyTypeByProtocolVersion) {
    const std::pair<double, QString> cases[] = {
        {2.5, u"MS-WAP-Provisioning-XML"_s},    {11.99, u"MS-WAP-Provisioning-XML"_s},
        {12.0, u"MS-EAS-Provisioning-WBXML"_s}, {12.1, u"MS-EAS-Provisioning-WBXML"_s},
        {14.1, u"MS-EAS-Provisioning-WBXML"_s}, {16.1, u"MS-EAS-Provisioning-WBXML"_s},
    };
    for (const auto& [version, type] : cases)
        EXPECT_EQ(ProvisionParser::getPolicyType(version), type) << version;
}

TEST(ProvisionReply, EasPolicyDocumentDeviceInformationAndRemoteWipe) {
    const auto parser = parsed(u"reply-eas-policy.xml"_s);
    EXPECT_EQ(parser->status(), 1);
    EXPECT_EQ(parser->remoteWipe(), u""_s);
    EXPECT_FALSE(parser->remoteWipe().isNull());

    ASSERT_TRUE(parser->policy());
    const Policy& policy = *parser->policy();
    EXPECT_EQ(policy.policyType(), u"MS-EAS-Provisioning-WBXML"_s);
    EXPECT_EQ(policy.status(), 1);
    EXPECT_EQ(policy.policyKey(), u"3942919513"_s);
    ASSERT_TRUE(policy.data());
    EXPECT_TRUE(policy.data()->xmlData().isNull());
    ASSERT_TRUE(policy.data()->policyEASProvisionDoc());
    const PolicyEASProvisionDoc& doc = *policy.data()->policyEASProvisionDoc();

    // Every field, in declared order, against the expected listing.
    EXPECT_EQ(doc.description(),
              testsupport::readFixture(fixturePath(u"reply-eas-policy-description.txt"_s)));
    // Values the listing cannot tell apart from nil or from each other.
    EXPECT_EQ(doc.allowBluetooth, true);                   // 2
    EXPECT_EQ(doc.requireEncryptionSMIMEAlgorithm, false); // 0, present
    EXPECT_EQ(doc.maxAttachmentSize, 0);                   // empty element
    EXPECT_EQ(doc.maxEmailBodyTruncationSize, -1);
    EXPECT_EQ(doc.requireStorageCardEncryption, false);
    EXPECT_EQ(doc.unapprovedInROMApplicationList(), (QStringList{u"Camera"_s, u"Browser"_s}));
    EXPECT_EQ(doc.approvedApplicationList(), QStringList{u"3C2B7A8F19"_s});

    ASSERT_TRUE(parser->deviceInfo());
    const DeviceInformation& info = *parser->deviceInfo();
    EXPECT_EQ(info.model(), u"Pixel 7"_s);
    EXPECT_EQ(info.IMEI(), u"356938035643809"_s);
    EXPECT_EQ(info.friendlyName(), u"Work phone"_s);
    EXPECT_EQ(info.OS(), u"Linux 6.1"_s);
    EXPECT_EQ(info.OSLanguage(), u"English"_s);
    EXPECT_EQ(info.phoneNumber(), u"+4930123456"_s);
    EXPECT_EQ(info.userAgent(), u"Vesquor/1.0"_s);
    EXPECT_TRUE(info.enableOutboundSMS());
    EXPECT_TRUE(info.enableOutboundSMSValid());
    EXPECT_EQ(info.mobileOperator(), u"Carrier"_s);
}

TEST(ProvisionReply, MissingPoliciesStayNil) {
    ProvisionParser parser(reply(u"reply-data-before-type.xml"_s));
    parser.parse();
    EXPECT_EQ(parser.status(), 0);
    EXPECT_TRUE(parser.remoteWipe().isNull());
    EXPECT_FALSE(parser.deviceInfo());
    ASSERT_TRUE(parser.policy() && parser.policy()->data() &&
                parser.policy()->data()->policyEASProvisionDoc());
    const PolicyEASProvisionDoc& doc = *parser.policy()->data()->policyEASProvisionDoc();
    // The later Data replaced the earlier one; an unknown policy type is kept and read as WBXML.
    EXPECT_EQ(parser.policy()->policyType(), u"MS-Future-Provisioning"_s);
    EXPECT_EQ(doc.allowWiFi, false);
    EXPECT_FALSE(doc.allowCamera);
    EXPECT_FALSE(doc.devicePasswordEnabled);
    EXPECT_FALSE(doc.maxAttachmentSize);
    EXPECT_TRUE(doc.unapprovedInROMApplicationList().isEmpty());
    EXPECT_TRUE(doc.approvedApplicationList().isEmpty());
}

TEST(ProvisionReply, XmlPolicyTypeInAnyCaseAndTheLastPolicyWins) {
    const auto parser = parsed(u"reply-xml-policy.xml"_s);
    EXPECT_TRUE(parser->remoteWipe().isNull());
    ASSERT_TRUE(parser->policy());
    EXPECT_EQ(parser->policy()->policyKey(), u"2001"_s);
    ASSERT_TRUE(parser->policy()->data());
    EXPECT_EQ(parser->policy()->data()->xmlData(), u"<wap-provisioningdoc/>"_s);
    EXPECT_FALSE(parser->policy()->data()->policyEASProvisionDoc());

    // The first policy alone: its type is in lower case and its Data is still text.
    Serializer s;
    s.startTag(astag::ProvisionProvision);
    s.startTag(astag::ProvisionPolicies);
    s.startTag(astag::ProvisionPolicy);
    s.serializeStringWithTag(u"ms-wap-provisioning-xml"_s, astag::ProvisionPolicyType);
    s.serializeStringWithTag(u"<doc/>"_s, astag::ProvisionData);
    s.endTag();
    s.endTag();
    s.endTag();
    s.done();
    ProvisionParser lower(s.getDataBuffer());
    lower.parse();
    ASSERT_TRUE(lower.policy() && lower.policy()->data());
    EXPECT_EQ(lower.policy()->data()->xmlData(), u"<doc/>"_s);
}

TEST(ProvisionReply, PolicyValuesByTheirReadingRules) {
    // Elements libwbxml2 has no name for (AccountOnlyRemoteWipe) and values it would not write
    // (opaque content) are written with our own writer.
    Serializer s;
    s.startTag(astag::ProvisionProvision);
    s.addEmptyTag(astag::ProvisionAccountOnlyRemoteWipe);
    s.startTag(astag::ProvisionPolicies);
    s.startTag(astag::ProvisionPolicy);
    s.startTag(astag::ProvisionData);
    s.startTag(astag::ProvisionEASProvisionDoc);
    s.serializeStringWithTag(u" +42abc"_s, astag::ProvisionMaxEmailBodyTruncationSize);
    s.serializeStringWithTag(u"99999999999"_s, astag::ProvisionMaxEmailHTMLBodyTruncationSize);
    s.addEmptyTag(astag::ProvisionAccountOnlyRemoteWipe);
    s.serializeStringWithTag(u"4294967296"_s, astag::ProvisionMaxAttachmentSize);
    s.startTag(astag::ProvisionApprovedApplicationList);
    s.serializeOpaqueDataWithTag(QByteArray("\xFF", 1), astag::ProvisionHash);
    s.serializeStringWithTag(u"AB"_s, astag::ProvisionHash);
    s.serializeStringWithTag(u"not a hash"_s, astag::ProvisionApplicationName);
    s.endTag();
    s.endTag();
    s.endTag();
    s.endTag();
    s.endTag();
    s.serializeOpaqueDataWithTag(QByteArray("\x01", 1), astag::ProvisionRemoteWipe);
    s.endTag();
    s.done();
    ProvisionParser parser(s.getDataBuffer());
    parser.parse();
    ASSERT_TRUE(parser.policy() && parser.policy()->data() &&
                parser.policy()->data()->policyEASProvisionDoc());
    const PolicyEASProvisionDoc& doc = *parser.policy()->data()->policyEASProvisionDoc();
    EXPECT_EQ(doc.maxEmailBodyTruncationSize, 42);
    EXPECT_EQ(doc.maxEmailHTMLBodyTruncationSize, 2147483647);
    EXPECT_EQ(doc.maxAttachmentSize, 4294967296LL);
    EXPECT_EQ(doc.approvedApplicationList(), QStringList{u"AB"_s});
    // A RemoteWipe element asks for the wipe whatever it holds.
    EXPECT_FALSE(parser.remoteWipe().isNull());
}

TEST(ProvisionReply, FailuresEndInParserException) {
    {
        ProvisionParser parser(reply(u"reply-negative-attachment-size.xml"_s));
        EXPECT_THROW(parser.parse(), ParserException);
    }
    {
        Serializer s;
        s.startTag(astag::FolderFolderSync);
        s.serializeIntWithTag(1, astag::FolderStatus);
        s.endTag();
        s.done();
        ProvisionParser parser(s.getDataBuffer());
        EXPECT_THROW(parser.parse(), ParserException);
        EXPECT_EQ(testsupport::loggedLinesContaining(u"Parser - expected 901, read 470"_s).size(), 1u);
    }
    {
        // Every cut of a complete reply fails cleanly.
        const QByteArray full = reply(u"reply-eas-policy.xml"_s);
        ASSERT_GT(full.size(), 100);
        for (qsizetype length = 0; length < full.size(); ++length) {
            EXPECT_THROW(
                {
                    ProvisionParser parser(full.left(length));
                    parser.parse();
                },
                ParserException)
                << length;
        }
    }
}

TEST(ProvisionReply, MadeFromValues) {
    auto data = std::make_shared<PolicyData>();
    data->setPolicyEASProvisionDoc(std::make_shared<PolicyEASProvisionDoc>());
    auto policy = std::make_shared<Policy>(u"MS-EAS-Provisioning-WBXML"_s, 1, u"final"_s, data);
    auto info = std::make_shared<DeviceInformation>();
    const ProvisionParser parser(info, 1, policy, QString());
    EXPECT_EQ(parser.status(), 1);
    EXPECT_EQ(parser.policy(), policy);
    EXPECT_EQ(parser.policy()->data(), data);
    EXPECT_EQ(parser.policy()->policyKey(), u"final"_s);
    EXPECT_EQ(parser.deviceInfo(), info);
    EXPECT_TRUE(parser.remoteWipe().isNull());
}

TEST(DeviceInformationRecord, OutboundSmsFlagAndDescription) {
    DeviceInformation info;
    EXPECT_FALSE(info.enableOutboundSMSValid());
    info.setEnableOutboundSMS(false);
    EXPECT_TRUE(info.enableOutboundSMSValid());
    EXPECT_FALSE(info.enableOutboundSMS());

    const DeviceInformation full(u"M"_s, u"I"_s, u"F"_s, u"O"_s, u"L"_s, u"P"_s, u"U"_s, true, false, u"C"_s);
    EXPECT_TRUE(full.enableOutboundSMS());
    EXPECT_FALSE(full.enableOutboundSMSValid());
    EXPECT_EQ(full.description(),
              u"Model = M\nIMEI = I\nfriendlyname = F\nOS=O\nosLanguage=L\nphoneNumber=P\n"
              u"useragent=U\nenableOutboundSMSValid=0\nmobileoperator=C"_s);
}

} // namespace provision_test
