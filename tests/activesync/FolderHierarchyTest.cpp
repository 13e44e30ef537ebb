// The FolderHierarchy commands: request bodies against libwbxml2, replies written as readable XML,
// encoded by libwbxml2 and read back.
#include "LogCapture.h"
#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/commands/FolderCreate.h"
#include "activesync/commands/FolderDelete.h"
#include "activesync/commands/FolderSyncRequest.h"
#include "activesync/commands/FolderSyncResponse.h"
#include "activesync/commands/FolderUpdate.h"
#include "activesync/exceptions/ASExceptions.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

#include <functional>
#include <gtest/gtest.h>

namespace folder_hierarchy_test {

namespace {

using namespace Qt::StringLiterals;

QString fixturePath(const QString& name) {
    return u"activesync/folderhierarchy/"_s + name;
}

QByteArray reply(const QString& name) {
    const QString xml = testsupport::readFixture(fixturePath(name));
    EXPECT_FALSE(xml.isEmpty()) << name.toStdString();
    const auto wbxml = testsupport::xmlToWbxml(xml);
    EXPECT_TRUE(wbxml) << name.toStdString();
    return wbxml.value_or(QByteArray());
}

void expectBody(const QByteArray& body, const QString& fixture) {
    const auto xml = testsupport::wbxmlToXml(body);
    ASSERT_TRUE(xml) << fixture.toStdString();
    EXPECT_EQ(*xml, testsupport::normaliseXml(testsupport::readFixture(fixturePath(fixture))))
        << fixture.toStdString();
}

template <typename Response> std::unique_ptr<Response> parsed(const QString& name) {
    auto response = std::make_unique<Response>(reply(name));
    response->parse();
    return response;
}

} // namespace

TEST(FolderHierarchyRequest, BodiesAsLibwbxml2ReadsThem) {
    expectBody(FolderSyncRequest().serializeRequest(), u"request-foldersync-initial.xml"_s);
    expectBody(FolderSyncRequest(QString()).serializeRequest(), u"request-foldersync-initial.xml"_s);
    expectBody(FolderSyncRequest(u"{6f4a1b2c-9d3e}7"_s).serializeRequest(), u"request-foldersync-key.xml"_s);
    expectBody(FolderCreateRequest(u"3"_s, u"5"_s, u"Projekte & Pl\u00e4ne"_s, 12).serializeRequest(),
               u"request-foldercreate.xml"_s);
    expectBody(FolderDeleteRequest(u"22"_s, u"4"_s).serializeRequest(), u"request-folderdelete.xml"_s);
    expectBody(FolderUpdateRequest(u"22"_s, u"5"_s, u"0"_s, u"Archive 2024"_s).serializeRequest(),
               u"request-folderupdate.xml"_s);
}

TEST(FolderHierarchyRequest, InitialFolderSyncBytes) {
    const QByteArray expected("\x03\x01\x6A\x00\x00\x07\x56\x52\x03\x30\x00\x01\x01", 13);
    EXPECT_EQ(FolderSyncRequest().serializeRequest(), expected);
    EXPECT_EQ(FolderSyncRequest(QString()).folderSyncKey(), u"0"_s);
    // Only a nil key stands for the first sync.
    EXPECT_EQ(FolderSyncRequest(u""_s).folderSyncKey(), u""_s);
}

TEST(FolderSyncReply, ChangesInReplyOrder) {
    const auto response = parsed<FolderSyncResponse>(u"reply-foldersync-changes.xml"_s);
    EXPECT_EQ(response->status(), 1);
    EXPECT_EQ(response->syncKey(), u"2"_s);
    EXPECT_EQ(response->changeCount(), 4);

    ASSERT_EQ(response->foldersAdded().size(), 2);
    const EasFolder& inbox = *response->foldersAdded()[0];
    EXPECT_EQ(inbox.serverId, u"5"_s);
    EXPECT_EQ(inbox.parentId, u"0"_s);
    EXPECT_EQ(inbox.displayName, u"Inbox"_s);
    EXPECT_EQ(inbox.type, 2);
    EXPECT_EQ(inbox.description(), u"DisplayName = Inbox serverId = 5 parentId = 0 type = 2"_s);
    const EasFolder& notes = *response->foldersAdded()[1];
    EXPECT_EQ(notes.serverId, u"31"_s); // the nested ServerId of an unknown element is not taken
    EXPECT_EQ(notes.parentId, u"5"_s);
    EXPECT_EQ(notes.displayName, u"Notizen"_s);
    EXPECT_EQ(notes.type, 0);

    ASSERT_EQ(response->foldersUpdated().size(), 1);
    EXPECT_EQ(response->foldersUpdated()[0]->serverId, u"12"_s);
    EXPECT_EQ(response->foldersUpdated()[0]->displayName, u"Calendar"_s);
    EXPECT_EQ(response->foldersUpdated()[0]->type, 8);

    ASSERT_EQ(response->foldersDeleted().size(), 1);
    EXPECT_EQ(response->foldersDeleted()[0]->serverId, u"22"_s);
}

TEST(FolderSyncReply, InvalidSyncKeyWithoutChanges) {
    const auto response = parsed<FolderSyncResponse>(u"reply-foldersync-invalid-key.xml"_s);
    EXPECT_EQ(response->status(), 9);
    EXPECT_TRUE(response->syncKey().isNull());
    EXPECT_EQ(response->changeCount(), 0);
    EXPECT_TRUE(response->foldersAdded().isEmpty());
    EXPECT_TRUE(response->foldersUpdated().isEmpty());
    EXPECT_TRUE(response->foldersDeleted().isEmpty());
}

TEST(FolderHierarchyReply, CreateDeleteAndUpdate) {
    const auto created = parsed<FolderCreateResponse>(u"reply-foldercreate.xml"_s);
    EXPECT_EQ(created->status(), 1);
    EXPECT_EQ(created->syncKey(), u"4"_s);
    EXPECT_EQ(created->serverId(), u"40"_s);

    const auto deleted = parsed<FolderDeleteResponse>(u"reply-folderdelete.xml"_s);
    EXPECT_EQ(deleted->status(), 4);
    EXPECT_EQ(deleted->syncKey(), u"5"_s);

    const auto updated = parsed<FolderUpdateResponse>(u"reply-folderupdate.xml"_s);
    EXPECT_EQ(updated->status(), 2);
    EXPECT_EQ(updated->syncKey(), u"6"_s);
}

TEST(FolderHierarchyReply, WrongRootOrCutReplyEndsInParserException) {
    struct Case {
        qint64 expectedRoot;
        QString otherReply;
        std::function<void(const QByteArray&)> parse;
    };
    const Case cases[] = {
        {astag::FolderFolderSync, u"reply-foldercreate.xml"_s,
         [](const QByteArray& d) { FolderSyncResponse(d).parse(); }},
        {astag::FolderFolderCreate, u"reply-folderdelete.xml"_s,
         [](const QByteArray& d) { FolderCreateResponse(d).parse(); }},
        {astag::FolderFolderDelete, u"reply-folderupdate.xml"_s,
         [](const QByteArray& d) { FolderDeleteResponse(d).parse(); }},
        {astag::FolderFolderUpdate, u"reply-foldersync-invalid-key.xml"_s,
         [](const QByteArray& d) { FolderUpdateResponse(d).parse(); }},
    };
    for (const Case& c : cases) {
        const QByteArray other = reply(c.otherReply);
        Parser peek(other);
        const qint64 otherRoot = peek.nextTag(0);
        EXPECT_THROW(c.parse(other), ParserException) << c.expectedRoot;
        const QString line = u"Parser - expected %1, read %2"_s.arg(c.expectedRoot).arg(otherRoot);
        EXPECT_EQ(testsupport::loggedLinesContaining(line).size(), 1u) << line.toStdString();
    }

    const QByteArray full = reply(u"reply-foldersync-changes.xml"_s);
    for (qsizetype length = 0; length < full.size(); ++length)
        EXPECT_THROW(FolderSyncResponse(full.left(length)).parse(), ParserException) << length;
}

TEST(FolderHierarchyReply, ValuesThatAreNoTextStayNil) {
    // A display name sent as opaque data is no text: the folder keeps a nil name and the reply goes on.
    Serializer s;
    s.startTag(astag::FolderFolderSync);
    s.startTag(astag::FolderChanges);
    s.startTag(astag::FolderAdd);
    s.serializeOpaqueDataWithTag(QByteArray("\xC3\x28", 2), astag::FolderDisplayName);
    s.serializeStringWithTag(u"7"_s, astag::FolderServerId);
    s.endTag();
    s.endTag();
    s.endTag();
    s.done();
    FolderSyncResponse response(s.getDataBuffer());
    response.parse();
    ASSERT_EQ(response.foldersAdded().size(), 1);
    EXPECT_TRUE(response.foldersAdded()[0]->displayName.isNull());
    EXPECT_EQ(response.foldersAdded()[0]->serverId, u"7"_s);
}

} // namespace folder_hierarchy_test
