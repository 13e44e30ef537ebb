// The mail Sync collection, per protocol version, checked against libwbxml2, and the Sync document
// for several folders.
#include "activesync/commands/EmailSyncRequest.h"

#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/commands/SyncContentForFoldersRequest.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

#include <gtest/gtest.h>

namespace email_sync_request_test {

namespace {

QString decoded(const QByteArray& wbxml) {
    const auto xml = testsupport::wbxmlToXml(wbxml);
    EXPECT_TRUE(xml) << "libwbxml2 could not decode the request";
    return xml.value_or(QString());
}

QString fixture(const QString& name) {
    const QString text = testsupport::readFixture(QStringLiteral("activesync/sync/") + name);
    EXPECT_FALSE(text.isEmpty()) << name.toStdString();
    return testsupport::normaliseXml(text);
}

SyncRequestFolder inbox() {
    SyncRequestFolder folder;
    folder.serverId = QStringLiteral("5");
    folder.syncKey = QStringLiteral("1234567890");
    folder.filter = QStringLiteral("3");
    folder.itemCountWindowSize = 25;
    folder.type = 2;
    return folder;
}

SyncRequestFolder deletedItems() {
    SyncRequestFolder folder = inbox();
    folder.serverId = QStringLiteral("9");
    folder.itemCountWindowSize.reset();
    folder.type = SyncRequestFolder::kTypeDeletedItems;
    return folder;
}

// Two read marks, one unread mark, one flag, one cleared flag, one delete.
EmailSyncRequest requestWithEveryChange(SyncRequestFolder folder) {
    return EmailSyncRequest(
        std::move(folder), {QStringLiteral("5:1"), QStringLiteral("5:2")}, {QStringLiteral("5:3")},
        {FlagForFollowup(QStringLiteral("5:4"), QStringLiteral("2024-03-05T14:00:00.000Z"),
                         QStringLiteral("2024-03-05T14:00:00.000Z"))},
        {QStringLiteral("5:5")}, {QStringLiteral("5:6")});
}

} // namespace

TEST(EmailSyncRequest, EachProtocolVersionAsLibwbxml2ReadsIt) {
    struct Case {
        const char* fixture;
        double version;
        SyncRequestFolder folder;
        qint32 emailFormat;
        std::optional<qint64> truncationSize;
        bool sMime;
        bool irm;
    };
    const Case cases[] = {
        // Class, MIMESupport "2" for HTML, a MIMETruncation code, no flag changes.
        {"mail-2.5-html.xml", 2.5, inbox(), 0, 5000, false, true},
        // Deleted Items: no DeletesAsMoves; Class; the S/MIME pair; BodyPreference without Preview.
        {"mail-12.0-deleted-items-smime.xml", 12.0, deletedItems(), 1, 1024, true, false},
        // Plain text, no size, S/MIME and rights management off: FilterType and BodyPreference Type 1.
        {"mail-12.1-plain.xml", 12.1, inbox(), 1, std::nullopt, false, true},
        // Preview "255"; rights management not before 14.1.
        {"mail-14.0-html.xml", 14.0, inbox(), 0, std::nullopt, false, true},
        // Deleted Items at 14.1: DeletesAsMoves "0"; RightsManagementSupport.
        {"mail-14.1-deleted-items-irm.xml", 14.1, deletedItems(), 0, std::nullopt, false, true},
        {"mail-16.0-plain.xml", 16.0, inbox(), 1, 2048, false, false},
        // Everything on.
        {"mail-16.1-everything.xml", 16.1, inbox(), 0, 500, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        EmailSyncRequest request = requestWithEveryChange(c.folder);
        request.setEmailFormat(c.emailFormat);
        request.setTruncationSize(c.truncationSize);
        request.setSMimeEnabled(c.sMime);
        request.setIrmEnabled(c.irm);
        EXPECT_EQ(request.clientChangeCount(), 6u);
        EXPECT_EQ(decoded(request.serializeRequest(c.version)), fixture(QString::fromLatin1(c.fixture)));
    }
}

TEST(EmailSyncRequest, SyncKeyZeroWritesOnlyTheFolder) {
    SyncRequestFolder folder = inbox();
    folder.syncKey = QStringLiteral("0");
    for (double version : {2.5, 12.0, 14.1, 16.1}) {
        EmailSyncRequest request = requestWithEveryChange(folder);
        request.setSMimeEnabled(true);
        EXPECT_EQ(decoded(request.serializeRequest(version)), fixture(QStringLiteral("mail-initial.xml")))
            << version;
    }
}

TEST(EmailSyncRequest, FlagOnlyChangesBelow12WriteNoCommandsButStillCount) {
    EmailSyncRequest request(
        inbox(), {}, {}, {FlagForFollowup(QStringLiteral("5:4"), QStringLiteral("a"), QStringLiteral("b"))},
        {QStringLiteral("5:5")}, {});
    EXPECT_EQ(request.clientChangeCount(), 2u);
    EXPECT_FALSE(decoded(request.serializeRequest(2.5)).contains(QStringLiteral("<Commands>")));
    EXPECT_TRUE(decoded(request.serializeRequest(12.0)).contains(QStringLiteral("<Commands>")));

    // Nothing at all to send: no Commands at any version.
    EmailSyncRequest empty(inbox(), EmailFolderClientChanges());
    EXPECT_EQ(empty.clientChangeCount(), 0u);
    EXPECT_FALSE(decoded(empty.serializeRequest(16.1)).contains(QStringLiteral("<Commands>")));
}

TEST(EmailSyncRequest, ClearedFlagIsOneByteWithoutContent) {
    EmailSyncRequest request(inbox(), {}, {}, {}, {QStringLiteral("7")}, {});
    const QByteArray out = request.serializeRequest(14.0);
    // ApplicationData (content flag), switch to page 2, Flag (0x3A, no content flag), END of
    // ApplicationData.
    EXPECT_TRUE(out.contains(QByteArray::fromHex("5d00023a01")));
}

TEST(EmailSyncRequest, TakesTheListsOfAClientChangeSet) {
    const EmailFolderClientChanges changes(
        {QStringLiteral("r")}, {QStringLiteral("u")},
        {FlagForFollowup(QStringLiteral("f"), QStringLiteral("s"), QStringLiteral("e"))},
        {QStringLiteral("c")}, {QStringLiteral("d")});
    const EmailSyncRequest request(inbox(), changes);
    EXPECT_EQ(request.markedAsReadServerIds(), QStringList{QStringLiteral("r")});
    EXPECT_EQ(request.markedAsUnreadServerIds(), QStringList{QStringLiteral("u")});
    ASSERT_EQ(request.flaggedForFollowupItemIds().size(), 1);
    EXPECT_EQ(request.flaggedForFollowupItemIds().front().serverId(), QStringLiteral("f"));
    EXPECT_EQ(request.flagClearedItemIds(), QStringList{QStringLiteral("c")});
    EXPECT_EQ(request.deletedItemIds(), QStringList{QStringLiteral("d")});
    EXPECT_EQ(request.emailFormat(), 0);
    EXPECT_FALSE(request.truncationSize());
    EXPECT_FALSE(request.sMimeEnabled());
    EXPECT_FALSE(request.irmEnabled());
}

TEST(EmailSyncRequest, MimeTruncationCodesBelow12) {
    const std::pair<qint64, qint64> cases[] = {{0, 0},     {1, 1},      {4096, 1},   {4097, 2},
                                               {5120, 2},  {7168, 3},   {10240, 4},  {20000, 5},
                                               {51200, 6}, {102400, 7}, {102401, 8}, {-1, 0}};
    for (const auto& [bytes, code] : cases)
        EXPECT_EQ(EmailSyncRequest::mimeTruncationCodeForSize(bytes), code) << bytes;
}

TEST(EmailSyncRequest, TwoHundredChangesInOneRequest) {
    QStringList read, deleted;
    for (int i = 0; i < 150; ++i)
        read.append(QStringLiteral("5:%1").arg(i));
    for (int i = 0; i < 50; ++i)
        deleted.append(QStringLiteral("5:d%1").arg(i));
    const EmailSyncRequest request(inbox(), read, {}, {}, {}, deleted);
    EXPECT_EQ(request.clientChangeCount(), 200u);
    const QByteArray out = request.serializeRequest(16.1);
    EXPECT_LT(out.size(), 16384); // fits in the writer's first buffer
    const QString xml = decoded(out);
    EXPECT_EQ(xml.count(QStringLiteral("<Change>")), 150);
    EXPECT_EQ(xml.count(QStringLiteral("<Delete>")), 50);
}

TEST(FlagForFollowup, StartsAndIsDueAtTheCurrentHourInUtc) {
    // 2024-03-05 14:37:12.345 UTC
    const auto flag = FlagForFollowup::createForHourOf(QStringLiteral("5:4"),
                                                       fnd::Date::fromMSecsSinceEpoch(1709649432345LL));
    EXPECT_EQ(flag.serverId(), QStringLiteral("5:4"));
    EXPECT_EQ(flag.startDateInUtc(), QStringLiteral("2024-03-05T14:00:00.000Z"));
    EXPECT_EQ(flag.endDateInUtc(), QStringLiteral("2024-03-05T14:00:00.000Z"));

    const auto today = FlagForFollowup::createForToday(QStringLiteral("x"));
    EXPECT_TRUE(today.startDateInUtc().endsWith(QStringLiteral(":00:00.000Z")));
}

namespace {
// A calendar folder's collection as the calendar request would write it (only what this test
// needs: the folder).
class TestCollection : public SyncCollectionProtocol {
public:
    explicit TestCollection(SyncRequestFolder folder)
        : folder_(std::move(folder)) {}
    void serializeCollectionForVersion(Serializer& s, double) const override {
        s.startTag(astag::SyncCollection);
        s.serializeStringWithTag(folder_.syncKey, astag::SyncSyncKey);
        s.serializeStringWithTag(folder_.serverId, astag::SyncCollectionId);
        s.endTag();
    }
    const SyncRequestFolder& folder() const override { return folder_; }
    void setFolder(SyncRequestFolder folder) override { folder_ = std::move(folder); }

private:
    SyncRequestFolder folder_;
};
} // namespace

TEST(SyncContentForFoldersRequest, DefaultCalendarGoesLast) {
    SyncRequestFolder calendar;
    calendar.serverId = QStringLiteral("cal");
    calendar.syncKey = QStringLiteral("7");
    calendar.type = SyncRequestFolder::kTypeDefaultCalendar;
    SyncRequestFolder otherCalendar = calendar;
    otherCalendar.serverId = QStringLiteral("cal-2");
    SyncRequestFolder sent = inbox();
    sent.serverId = QStringLiteral("6");
    sent.syncKey = QStringLiteral("0");
    SyncRequestFolder first = inbox();
    first.syncKey = QStringLiteral("0");

    const SyncContentForFoldersRequest request(
        {std::make_shared<TestCollection>(calendar),
         std::make_shared<EmailSyncRequest>(first, EmailFolderClientChanges()),
         std::make_shared<TestCollection>(otherCalendar),
         std::make_shared<EmailSyncRequest>(sent, EmailFolderClientChanges())});
    EXPECT_EQ(decoded(request.serializeRequest(14.1)), fixture(QStringLiteral("folders-calendar-last.xml")));
}

} // namespace email_sync_request_test
