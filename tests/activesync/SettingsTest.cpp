// The Settings command: request bodies against libwbxml2 for each block, replies written as readable
// XML, encoded by libwbxml2 and read back.
#include "LogCapture.h"
#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/commands/SettingsRequest.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/elements/RightsMgmtParser.h"
#include "activesync/exceptions/ASExceptions.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

#include <QtCore/QDateTime>
#include <gtest/gtest.h>

namespace settings_test {

namespace {

using namespace Qt::StringLiterals;

QString fixturePath(const QString& name) {
    return u"activesync/settings/"_s + name;
}

// Takes the bare file name and adds the settings folder itself. A fixture that cannot be read or
// encoded gives an empty buffer after a recorded failure.
QByteArray reply(const QString& name) {
    const QString xml = testsupport::readFixture(fixturePath(name));
    EXPECT_FALSE(xml.isEmpty()) << name.toStdString();
    const auto wbxml = testsupport::xmlToWbxml(xml);
    EXPECT_TRUE(wbxml) << name.toStdString();
    return wbxml.value_or(QByteArray());
}

std::unique_ptr<SettingsResponse> parsed(const QString& name) {
    auto response = std::make_unique<SettingsResponse>(reply(name));
    response->parse();
    return response;
}

// The request is decoded back to XML, so layout in the fixture does not matter once it is
// normalised. A failed ASSERT leaves this helper but not the calling test, which goes on to its
// next check.
void expectBody(const SettingsRequest& request, const QString& fixture) {
    const auto xml = testsupport::wbxmlToXml(request.serializeRequest());
    ASSERT_TRUE(xml) << fixture.toStdString();
    EXPECT_EQ(*xml, testsupport::normaliseXml(testsupport::readFixture(fixturePath(fixture))))
        << fixture.toStdString();
}

// The text has to end in Z: Qt reads an ISO date without a zone as local time, and the result
// would then depend on the machine.
fnd::Date utc(const char* text) {
    return fnd::Date::fromMSecsSinceEpoch(
        QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toMSecsSinceEpoch());
}

// The enabled argument is an integer, not a bool, so that tests can hand over values such as 3 or
// 5. Passing QString() leaves a text null, which differs from passing an empty one.
std::shared_ptr<SettingsOofMessage> message(bool internal, bool externalKnown, bool externalUnknown,
                                            qint64 enabled, const QString& text, const QString& bodyType) {
    auto m = std::make_shared<SettingsOofMessage>();
    m->appliesToInternal = internal;
    m->appliesToExternalKnown = externalKnown;
    m->appliesToExternalUnknown = externalUnknown;
    m->enabled = enabled;
    m->replyMessage = text;
    m->bodyType = bodyType;
    return m;
}

} // namespace

TEST(SettingsRequestBody, NoBlockIsTheSettingsElementAlone) {
    const SettingsRequest request;
    // The length 7 is needed because the literal contains zero bytes; without it the array would
    // end after three. The last byte is 0x05 and not 0x45, so the element has no content and no
    // closing 0x01 follows.
    EXPECT_EQ(request.serializeRequest(), QByteArray("\x03\x01\x6A\x00\x00\x12\x05", 7));
    expectBody(request, u"request-empty.xml"_s);
}

TEST(SettingsRequestBody, OutOfOfficeGetByMessageFormat) {
    // Format 1 asks for HTML, while 0 and 2 lead to the same text request.
    const std::pair<qint32, QString> cases[] = {
        {0, u"request-oof-get-text.xml"_s},
        {2, u"request-oof-get-text.xml"_s},
        {1, u"request-oof-get-html.xml"_s},
    };
    for (const auto& [format, fixture] : cases) {
        SettingsRequest request;
        request.requestOutOfOfficeInformationWithMessageFormat(format);
        EXPECT_TRUE(request.requestOutOfOffice);
        // The format is kept as given: 2 stays 2 here, although the body written is the one for 0.
        EXPECT_EQ(request.oofMessageFormat, format);
        expectBody(request, fixture);
    }
}

TEST(SettingsRequestBody, OutOfOfficeSet) {
    SettingsRequest request;
    // This request carries both a get and a set, so the fixture also fixes how the two stand
    // together in one body.
    request.requestOutOfOfficeInformationWithMessageFormat(0);
    auto oof = std::make_shared<SettingsOofCore>();
    oof->oofState = 2;
    oof->startTime = utc("2024-07-01T08:00:00.000Z");
    oof->endTime = utc("2024-07-15T17:30:00.000Z");
    oof->addOofMessage(message(true, false, false, 1, u"Back on 15 July."_s, u"TEXT"_s));
    oof->addOofMessage(message(false, true, true, 0, u"<p>Zur\u00fcck am 15. Juli</p>"_s, u"HTML"_s));
    // Here enabled is neither 0 nor 1 and the text is empty but not null, two inputs the first
    // messages do not cover.
    oof->addOofMessage(message(false, false, true, 5, u""_s, u"TEXT"_s));
    request.outOfOffice = oof;
    expectBody(request, u"request-oof-get-and-set.xml"_s);

    // Without an end time no time is written; a message missing its texts gets "" and "TEXT".
    SettingsRequest setOnly;
    auto partial = std::make_shared<SettingsOofCore>();
    // A start time is set on purpose: it shows that one time alone is not enough for the body to
    // hold it.
    partial->startTime = utc("2024-07-01T08:00:00.000Z");
    partial->addOofMessage(std::make_shared<SettingsOofMessage>());
    setOnly.outOfOffice = partial;
    expectBody(setOnly, u"request-oof-set-without-end.xml"_s);
}

TEST(SettingsRequestBody, DeviceUserAndRightsManagementBlocks) {
    SettingsRequest request;
    // The arguments are matched by position, seven texts, two flags and a last text. Swapping two
    // of them still compiles, and the comparison with the fixture is what would show it.
    request.deviceInformation = std::make_shared<DeviceInformation>(
        u"Pixel 7"_s, u"356938035643809"_s, u"Work phone"_s, u"Linux 6.1"_s, u"English"_s, u"+4930123456"_s,
        u"Vesquor/1.0"_s, false, true, u"Carrier"_s);
    request.requestUserInformation = true;
    request.requestRightsManagementTemplates = true;
    expectBody(request, u"request-device-user-rights.xml"_s);

    SettingsRequest partial;
    auto info = std::make_shared<DeviceInformation>();
    info->setModel(u"Pixel 7"_s);
    // Setting an empty number differs from not calling the setter, as with the fields left out
    // here.
    info->setPhoneNumber(u""_s);
    info->setUserAgent(u"Vesquor/1.0"_s);
    partial.deviceInformation = info;
    partial.requestUserInformation = true;
    expectBody(partial, u"request-device-partial.xml"_s);
    // The empty phone number is an empty inline string, not an element without content.
    EXPECT_TRUE(partial.serializeRequest().contains(QByteArray("\x5C\x03\x00\x01", 4)));
}

TEST(SettingsReply, UserInformationWithAccountsAndDerivedAddresses) {
    const auto response = parsed(u"reply-user-information.xml"_s);
    EXPECT_EQ(response->status(), 1);
    // Blocks that the reply does not contain stay null, so callers test each accessor before use.
    EXPECT_FALSE(response->oof());
    EXPECT_FALSE(response->rightsManagementInformation());
    ASSERT_TRUE(response->userInformation() && response->userInformation()->get);
    const SettingsUserInfoGet& get = *response->userInformation()->get;

    ASSERT_TRUE(get.emailAddresses);
    EXPECT_EQ(get.emailAddresses->primarySmtpAddress, u"anna.berg@example.com"_s);
    EXPECT_EQ(get.emailAddresses->sMTPAddresses,
              (QStringList{u"anna.berg@example.com"_s, u"a.berg@example.com"_s}));

    ASSERT_EQ(get.accounts.size(), 2);
    const SetttingsUserAccount& first = *get.accounts[0];
    EXPECT_EQ(first.accountId, u"1"_s);
    EXPECT_EQ(first.accountName, u"Anna Berg"_s);
    EXPECT_EQ(first.userDisplayName, u"Berg, Anna"_s);
    EXPECT_FALSE(first.sendDisabled);
    const SetttingsUserAccount& second = *get.accounts[1];
    EXPECT_EQ(second.accountId, u"2"_s);
    EXPECT_TRUE(second.sendDisabled);
    ASSERT_TRUE(second.emailAddress);
    // An empty address element is kept here as an empty string. Dropping it is left to the derived
    // lists below.
    EXPECT_EQ(second.emailAddress->sMTPAddresses,
              (QStringList{u""_s, u"help@example.com"_s, u"a.berg@example.com"_s}));

    // The derived list takes in more than the user's own primary address, so it can have several
    // entries although emailAddresses holds one primary.
    EXPECT_EQ(get.primarySmtpAddresses(),
              (QStringList{u"anna.berg@example.com"_s, u"support@example.com"_s}));
    // The two lists above put together give anna.berg, a.berg, an empty one, help and a.berg
    // again. The result loses the empty entry and the repeated a.berg, keeps the order, and keeps
    // anna.berg although it is also a primary address.
    EXPECT_EQ(get.nonPrimarySmtpAddresses(),
              (QStringList{u"anna.berg@example.com"_s, u"a.berg@example.com"_s, u"help@example.com"_s}));
}

TEST(SettingsReply, OutOfOfficeKeepsItsOwnStatus) {
    const auto response = parsed(u"reply-oof.xml"_s);
    EXPECT_EQ(response->status(), 1);
    ASSERT_TRUE(response->oof());
    // The block reports 2 while the response stays at 1, so a caller has to check both to learn
    // whether the out-of-office part worked.
    EXPECT_EQ(response->oof()->status, 2);
    ASSERT_TRUE(response->oof()->get);
    const SettingsOofCore& get = *response->oof()->get;
    EXPECT_EQ(get.oofState, 1);
    EXPECT_EQ(get.startTime, utc("2024-07-01T08:00:00.000Z"));
    // A time that cannot be read leaves the field unset and does not end the parse; the messages
    // after it are still there.
    EXPECT_FALSE(get.endTime); // not in the ActiveSync date-time format
    ASSERT_EQ(get.oofMessages.size(), 3);

    const SettingsOofMessage& internal = *get.oofMessages[0];
    EXPECT_TRUE(internal.appliesToInternal);
    EXPECT_FALSE(internal.appliesToExternalKnown);
    EXPECT_EQ(internal.enabled, 1);
    EXPECT_EQ(internal.replyMessage, u"Back on 15 July."_s);
    EXPECT_EQ(internal.bodyType, u"TEXT"_s);

    const SettingsOofMessage& known = *get.oofMessages[1];
    EXPECT_TRUE(known.appliesToExternalKnown);
    EXPECT_EQ(known.enabled, 0);
    EXPECT_EQ(known.replyMessage, u""_s);
    // Qt compares a null string and an empty one as equal, so the line above would pass for both.
    // This check tells an empty reply text from one that was not sent.
    EXPECT_FALSE(known.replyMessage.isNull());
    EXPECT_EQ(known.bodyType, u"HTML"_s);

    const SettingsOofMessage& unknown = *get.oofMessages[2];
    EXPECT_TRUE(unknown.appliesToExternalUnknown);
    EXPECT_FALSE(unknown.appliesToInternal);
    EXPECT_EQ(unknown.enabled, 0);
    // Null text and null type mean that the message came without these elements, in contrast to
    // the empty text of the message before.
    EXPECT_TRUE(unknown.replyMessage.isNull());
    EXPECT_TRUE(unknown.bodyType.isNull());
}

TEST(SettingsReply, BlockStatusesLandInTheResponseStatus) {
    const auto response = parsed(u"reply-status-from-blocks.xml"_s);
    // Unlike the out-of-office block, these blocks have no status of their own to ask: what they
    // report replaces the status of the response.
    EXPECT_EQ(response->status(), 2);
    EXPECT_TRUE(response->devicePassword());
    EXPECT_TRUE(response->deviceInfo());
    ASSERT_TRUE(response->userInformation());
    // The block can be present without its data, so the inner pointer needs a check even when the
    // outer one is set.
    EXPECT_FALSE(response->userInformation()->get);
    EXPECT_FALSE(response->oof());
}

TEST(SettingsReply, RightsManagementBlockAndWhatFollowsIt) {
    const auto response = parsed(u"reply-rights-management.xml"_s);
    EXPECT_EQ(response->status(), 1);
    ASSERT_TRUE(response->rightsManagementInformation());
    ASSERT_TRUE(response->rightsManagementInformation()->get);
    const auto templates = response->rightsManagementInformation()->get->rightsMgmtTemplates;
    ASSERT_TRUE(templates);
    // Asserting the size first also guards the reads at 0 and 1 below.
    ASSERT_EQ(templates->rightsMngmtTemplate.size(), 2);
    EXPECT_EQ(templates->rightsMngmtTemplate.at(0)->templateName, u"Do Not Forward"_s);
    EXPECT_EQ(templates->rightsMngmtTemplate.at(1)->templateName, u"Confidential"_s);
    // The user information comes after the rights block in the reply. Finding it complete shows
    // that the rights parser stops at its own end tag and leaves the rest to the caller.
    ASSERT_TRUE(response->userInformation() && response->userInformation()->get &&
                response->userInformation()->get->emailAddresses);
    EXPECT_EQ(response->userInformation()->get->emailAddresses->userEmailAddress(),
              u"anna.berg@example.com"_s);
}

TEST(SettingsReply, WrongRootOrCutReplyEndsInParserException) {
    // A single empty element is enough for a wrong root, so the reply is built with the Serializer
    // instead of a fixture. The buffer is taken after done().
    Serializer s;
    s.startTag(astag::FolderFolderSync);
    s.endTag();
    s.done();
    SettingsResponse response(s.getDataBuffer());
    EXPECT_THROW(response.parse(), ParserException);
    // The expected root is page 0x12 with tag 5, the last two bytes of the empty request: 18 * 64
    // + 5 = 1157. FolderSync is 7 * 64 + 22 = 470.
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Parser - expected 1157, read 470"_s).size(), 1u);

    for (const QString& fixture :
         {u"reply-user-information.xml"_s, u"reply-oof.xml"_s, u"reply-rights-management.xml"_s}) {
        // Encoding is done once per fixture, outside the cut loop. The three replies make the cuts
        // fall inside different blocks.
        const QByteArray full = reply(fixture);
        for (qsizetype length = 0; length < full.size(); ++length)
            EXPECT_THROW(SettingsResponse(full.left(length)).parse(), ParserException)
                << fixture.toStdString() << " " << length;
    }
}

TEST(SettingsRecords, UserEmailAddressAndMessageCopy) {
    SettingsUserEmailAddress addresses;
    EXPECT_TRUE(addresses.userEmailAddress().isNull());
    addresses.addSMTPAdressToSMTPAdresses(u""_s);
    addresses.addSMTPAdressToSMTPAdresses(u"second@example.com"_s);
    // Without a primary address the first non-empty entry of the list is used, so the empty one
    // added before it is passed over.
    EXPECT_EQ(addresses.userEmailAddress(), u"second@example.com"_s);
    addresses.primarySmtpAddress = u""_s;
    // An empty primary address counts as missing and does not hide the list.
    EXPECT_EQ(addresses.userEmailAddress(), u"second@example.com"_s);
    addresses.primarySmtpAddress = u"primary@example.com"_s;
    EXPECT_EQ(addresses.userEmailAddress(), u"primary@example.com"_s);

    const auto original = message(false, true, false, 3, QString(), QString());
    const auto copy = SettingsOofMessage::createWithMessage(*original);
    // This compares pointers, so it asks for a second object and not for different content.
    EXPECT_NE(copy, original);
    EXPECT_TRUE(copy->appliesToExternalKnown);
    EXPECT_EQ(copy->enabled, 3);
    EXPECT_EQ(copy->replyMessage, u""_s);
    // The copy turns a null reply text into an empty one, and isNull() is needed to see it, as the
    // comparison above holds for both. The body type stays null, so a copy is not identical in
    // every field.
    EXPECT_FALSE(copy->replyMessage.isNull());
    EXPECT_TRUE(copy->bodyType.isNull());
}

} // namespace settings_test
