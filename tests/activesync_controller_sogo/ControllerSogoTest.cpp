// The account controller against the real ActiveSync server (SOGo on loopback), once for each
// protocol version the server offers, on an account made by the set-up controller whose engine is
// rebuilt from the stored account with that one version stored as supported: FolderSync into the
// folder rows; mail sync of the Inbox with mail delivered by SMTP, in background windows of 15 that
// loop on MoreAvailable; read and flag changes, deletes and moves both ways (the server side read
// and changed over IMAP by python3's imaplib); conversations filed; and the ping woken by new mail.
#include "LogCapture.h"
#include "PeerProcess.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoPeer.h"
#include "SqliteQuery.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/OutOfOfficeWrapper.h"
#include "activesync/commands/MeetingResponse.h"
#include "activesync/commands/SearchResponse.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/AsyncRequests.h"
#include "calendar/CalendarItem.h"
#include "contacts/ContactSideEntities.h"
#include "contacts/ManagedObjectContact.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/ManagedObjectDeletedMessage.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Codec.h"
#include "platform/store/Predicate.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace controller_sogo_test {

using namespace Qt::StringLiterals;

namespace {

// The script's path comes from a macro that the build has to define as a string literal, because
// QStringLiteral accepts nothing else. The same holds for the DAV script below.
const QString kMailboxScript = QStringLiteral(VESQUOR_CONTROLLER_MAILBOX_SCRIPT);
const QString kDavScript = QStringLiteral(VESQUOR_CONTROLLER_DAV_SCRIPT);

// The server's calendar and address book through its CalDAV and CardDAV.
QByteArray davTool(const QStringList& arguments) {
    // The script path and the caller's arguments follow the interpreter as separate list entries,
    // so titles with spaces or line breaks need no quoting.
    const auto result =
        testsupport::runProgram(QStringList{u"/usr/bin/python3"_s, kDavScript} + arguments, 60);
    // A missing result means that the program did not run, a non-zero exit code that the script
    // failed. ADD_FAILURE is used because an ASSERT_ macro cannot leave a function that returns a
    // value; the test is marked as failed and goes on with empty output.
    if (!result || result->exitCode != 0) {
        ADD_FAILURE() << "dav.py " << arguments.join(u' ').toStdString()
                      << " failed: " << (result ? result->errors.toStdString() : std::string("did not run"));
        return {};
    }
    return result->output;
}

// The summaries (events) or full names (cards) on the server holding `text`.
QStringList davNames(const QString& kind, const QString& text) {
    QStringList names;
    // Empty output parses to a null document whose array is empty, so a failed script gives an
    // empty list here. A caller expecting "no such name" would accept that list, but the failure
    // has already been recorded in davTool.
    for (const auto& value : QJsonDocument::fromJson(davTool({kind, text})).array()) {
        const auto object = value.toObject();
        // `kind` is both the command given to the script and the choice of JSON key: "events"
        // reads "summary", any other kind reads "fn".
        names.append(object[kind == u"events"_s ? u"summary"_s : u"fn"_s].toString());
    }
    // Sorting makes comparisons with a whole expected list independent of the order in which the
    // server lists its entries.
    names.sort();
    return names;
}

// One message as IMAP sees it.
struct ServerMessage {
    // The IMAP mailbox name, compared with "INBOX" to tell whether a message has left the Inbox.
    QString mailbox;
    QString subject;
    // IMAP flags with their leading backslash, such as \Seen and \Flagged.
    QStringList flags;
};

// Runs one command of the IMAP and SMTP helper script and returns what it prints. Failures are
// handled as in davTool: recorded against the test, with empty output returned, so that it can
// also be called from TearDown and inside polling conditions.
QByteArray mailboxTool(const QStringList& arguments) {
    const auto result =
        testsupport::runProgram(QStringList{u"/usr/bin/python3"_s, kMailboxScript} + arguments, 60);
    if (!result || result->exitCode != 0) {
        ADD_FAILURE() << "mailbox.py " << arguments.join(u' ').toStdString()
                      << " failed: " << (result ? result->errors.toStdString() : std::string("did not run"));
        return {};
    }
    return result->output;
}

// Each call runs the script again, so the result is a fresh snapshot of the server and can be
// polled. An empty vector means either that nothing carries the tag or that the script failed, in
// which case mailboxTool has recorded the failure.
std::vector<ServerMessage> serverState(const QString& tag) {
    std::vector<ServerMessage> messages;
    const auto document = QJsonDocument::fromJson(mailboxTool({u"state"_s, tag}));
    for (const auto& value : document.array()) {
        const auto object = value.toObject();
        // The flags start out empty and are filled from their own JSON array below.
        ServerMessage message{object[u"mailbox"_s].toString(), object[u"subject"_s].toString(), {}};
        for (const auto& flag : object[u"flags"_s].toArray())
            message.flags.append(flag.toString());
        messages.push_back(message);
    }
    return messages;
}

// Looks for the exact subject among the messages of the tag. The full comparison matters because
// the subjects are numbered: "tag 1" is also the beginning of "tag 10" to "tag 19". Returns
// nothing when the message is no longer on the server.
std::optional<ServerMessage> serverMessage(const QString& tag, const QString& subject) {
    for (const auto& message : serverState(tag)) {
        if (message.subject == subject)
            return message;
    }
    return std::nullopt;
}

// One stored message, read with python3's sqlite3 from the store file.
struct StoredMessage {
    // The server's id of the message. It is not stable: after a move to another folder has been
    // synced, the message has a different one.
    QString itemId;
    bool isRead = false;
    // The read state stored next to isRead. After one of our own read changes has been synced,
    // both are expected to be true.
    bool isServerRead = false;
    bool isFlagged = false;
    // True when the row's inverseConversation column is not NULL.
    bool inConversation = false;
    // Taken from the joined Folder row, so it is the folder's server id and not the store's
    // internal key.
    QString folderId;
};

} // namespace

// Fixture whose parameter is the protocol version. A test first calls setUpAccount, then gets the
// folder ids it needs, and only then syncs, because syncInbox works on inboxId. GoogleTest builds
// a new fixture object for every test and parameter, so the fields start empty each time, and
// TearDown uses that to see how far a test came.
class ControllerSogo : public setuptestsupport::SetupTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Runs after a test that stopped early too, so each step first checks that its value was set.
    // Tests that deliver no mail leave `tag` empty and skip the mailbox purge. The ping is
    // cancelled before the base class takes down its part.
    void TearDown() override {
        if (!tag.isEmpty())
            mailboxTool({u"purge"_s, tag});
        if (!accountId.isEmpty())
            ASController::sharedInstance().cancelPingForAccountId(accountId);
        setuptestsupport::SetupTest::TearDown();
    }

    // The account made by the set-up, its engine rebuilt with only `version` stored as supported.
    void setUpAccount(const QString& version) {
        // The callback is handed the account so that the heartbeat interval can be set as part of
        // making it.
        accountId = setuptestsupport::makeSogoAccountAtVersion(
            version, [&](TKExchangeAccount& account) { account.setHeartBeatIntervalValue(60); });
        // A failed ASSERT_ only returns from this helper, not from the test that called it. The
        // tests therefore wrap the call in ASSERT_NO_FATAL_FAILURE, without which they would go on
        // with no account or engine.
        ASSERT_FALSE(accountId.isEmpty());
        engine = ASController::sharedInstance().engineInstanceForAccountId(accountId);
        ASSERT_TRUE(engine);
        // Proves that the version under test is the one in use. Without it a case named after one
        // version could pass while talking to the server at another.
        ASSERT_EQ(engine->easProtocolVersion(), version);
        // No ping while the sync cases run: each would hold one of the server's workers.
        TKUserManager::sharedInstance().setLoggedOnAccountId({});
    }

    // FolderSync from key "0" into the folder rows.
    void syncFolderListFromZero() {
        {
            // The context has its own scope and is saved before the sync starts: the sync below is
            // given only the account id, so the reset key has to reach it through the store.
            const auto context = ManagedObjectContextUtils::createContext();
            TKExchangeAccount::findWithAccountId(accountId, context)->setFolderSyncKey(u"0"_s);
            ASSERT_TRUE(context->save().ok());
        }
        // The error text is streamed into the assertion, so a failing sync shows its cause in the
        // test output.
        fnd::Error error;
        ASSERT_TRUE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error))
            << error.description().toStdString();
        // The Inbox id can be looked up only now, because it is read from the folder rows that the
        // sync fills.
        inboxId = folderIdOfType(FolderTypeInbox);
        ASSERT_FALSE(inboxId.isEmpty());
    }

    // The stored message with that subject, in `context`.
    std::shared_ptr<MessageItem> messageWithSubject(const QString& subject,
                                                    const store::ManagedObjectContextPtr& context) {
        // The caller supplies the context and keeps it while it uses the returned message. The
        // subject has to match exactly; tests find their own message this way because its subject
        // is their unique tag.
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject) == subject;
        return StoreLog::fetchFirst<MessageItem>(context, request);
    }

    // Looks the folder up in a context of its own and returns just the id, so no managed object
    // leaves the function. The result is empty when the account has no folder of that type. Where
    // several folders share a type, this gives one of them.
    QString folderIdOfType(qint32 type) {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto folder = Folder::getFolderForAccountId(accountId, type, context);
        return folder ? folder->folderId() : QString();
    }

    // Syncs the Inbox alone, so inboxId must have been set. A failure is recorded with EXPECT_ and
    // also returned, so a test may stop on it or poll again. Note that a failed sync inside a
    // polling loop still fails the test, even if a later round succeeds.
    bool syncInbox(bool* data = nullptr) {
        fnd::Error error;
        const bool ok = setuptestsupport::syncFolderContent(accountId, {inboxId}, data, &error);
        EXPECT_TRUE(ok) << error.description().toStdString();
        return ok;
    }

    // Reads the store file itself instead of asking a context, so it sees what has been saved and
    // nothing that is pending in memory. The map is keyed by subject: rows with the same subject
    // collapse into one entry, so a size of 20 means 20 different subjects.
    std::map<QString, StoredMessage> storedMessages() {
        std::map<QString, StoredMessage> messages;
        // The LEFT JOIN keeps messages that have no folder row. The LIKE pattern matches every
        // subject that begins with the tag, which also takes in longer forms such as "tag-ping 1".
        const auto rows = testsupport::querySqliteFile(
            storePath(),
            u"SELECT m.subject, m.itemId, m.isRead, m.isServerRead, m.isFlagged, "
            u"m.inverseConversation IS NOT NULL, f.folderId FROM MessageItem m LEFT JOIN Folder f ON "
            u"m.parentFolder = f._pk WHERE m.subject LIKE '"_s +
                tag + u"%'"_s);
        EXPECT_TRUE(rows);
        // A failed query has been recorded by the EXPECT_ above and then counts as no rows. The
        // columns arrive as text in the order of the SELECT: row[0] is the subject, row[1] the
        // item id, row[2] to row[5] are truth values written as "1", and row[6] is the folder id.
        for (const auto& row : rows.value_or(std::vector<QStringList>())) {
            messages[row[0]] = StoredMessage{row[1],           row[2] == u"1"_s, row[3] == u"1"_s,
                                             row[4] == u"1"_s, row[5] == u"1"_s, row[6]};
        }
        return messages;
    }

    // Counts the whole table, not only the rows of this test's tag. A failed query gives -1, which
    // can't be mistaken for the 0 that callers expect of an emptied table. COUNT(*) yields one row
    // even for an empty table, so reading the first cell needs no further check.
    qint64 countRows(const QString& table) {
        const auto rows = testsupport::querySqliteFile(storePath(), u"SELECT COUNT(*) FROM "_s + table);
        return rows ? rows->at(0).at(0).toLongLong() : -1;
    }

    // Runs `change` on the stored message with that subject in a fresh context and saves.
    void changeMessage(const QString& subject, const std::function<void(MessageItem&)>& change) {
        // Stands for a user's action in the app: the change is made on the managed object and
        // saved, but nothing is sent here. The next sync of the folder picks it up.
        const auto context = ManagedObjectContextUtils::createContext();
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject) == subject;
        const auto message = StoreLog::fetchFirst<MessageItem>(context, request);
        // The subject is printed because several messages are changed by the same helper.
        ASSERT_TRUE(message) << subject.toStdString();
        change(*message);
        ASSERT_TRUE(context->save().ok());
    }

    // Counts the replies by a line that the sync code writes to the log, so rewording that line
    // would bring the count to zero. Callers compare the counts before and after a sync, because
    // earlier syncs have already left such lines.
    int syncRepliesLogged() {
        return static_cast<int>(
            testsupport::loggedLinesContaining(u"Sync returned data - starting to process"_s).size());
    }

    // Set by setUpAccount; empty means that no account was made.
    QString accountId;
    // The server's id of the Inbox, filled by each test that syncs or searches mail.
    QString inboxId;
    // Unique to one test run and carried at the start of its mail subjects. It separates the run's
    // messages from others in the shared mailbox and tells TearDown what to purge.
    QString tag;
    // The engine for the version under test, kept so that a test can hand it to coreSyncFolders
    // directly.
    std::shared_ptr<ActiveSyncEngine> engine;
};

// The steps build on one another and can't be reordered freely: the folder ids come from the
// folder sync, the later changes are made to the twenty delivered messages, and the ping comes
// last because setUpAccount keeps pings off during the sync cases.
TEST_P(ControllerSogo, FolderSyncMailSyncChangesBothWaysAndPing) {
    const QString version = QString::fromLatin1(GetParam());
    ASSERT_NO_FATAL_FAILURE(setUpAccount(version));
    // `remove` changes its string in place, so it works on a copy of the constant version. "12.1"
    // gives a tag of "vq121-" followed by the first eight characters of a new UUID.
    tag = u"vq"_s + QString(version).remove(u'.') + u"-"_s + fnd::createUuidString().left(8);

    // FolderSync from key "0" into the folder rows.
    {
        // Sync key "0" is the protocol's request for a complete folder list, as for a device that
        // has never synced.
        const auto context = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        account->setFolderSyncKey(u"0"_s);
        ASSERT_TRUE(context->save().ok());
    }
    fnd::Error error;
    ASSERT_TRUE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error))
        << error.description().toStdString();
    inboxId = folderIdOfType(FolderTypeInbox);
    // The target of the move further down. The test that empties a folder looks up the same id in
    // order to leave this folder alone.
    const QString junkId = folderIdOfType(FolderTypeUserCreatedMail);
    ASSERT_FALSE(inboxId.isEmpty());
    ASSERT_FALSE(junkId.isEmpty());
    // Reads the key back from the file: anything but "0" shows that the key the server handed out
    // was saved, so the next folder sync can continue from it.
    const auto keyRows = testsupport::querySqliteFile(
        storePath(), u"SELECT folderSyncKey FROM ExchangeAccount WHERE accountId='"_s + accountId + u"'"_s);
    ASSERT_TRUE(keyRows);
    EXPECT_NE(keyRows->at(0).at(0), u"0"_s);

    // Catch up with the Inbox as it is.
    ASSERT_TRUE(syncInbox());

    // Twenty new messages come in background windows of 15: two replies at least, all stored, each
    // filed in a conversation.
    mailboxTool({u"deliver"_s, tag, u"20"_s});
    // All twenty have to be in the mailbox before the sync starts. If the sync ran during
    // delivery, it could find 15 or fewer and be finished with one reply.
    ASSERT_TRUE(testsupport::waitUntil([&] { return serverState(tag).size() == 20; }, 60));
    // Baseline for the count below, since the catch-up sync has already logged replies.
    const int repliesBefore = syncRepliesLogged();
    bool data = false;
    // Called directly rather than through syncInbox, because the background mode is what selects
    // the small window.
    const bool synced = ASController::sharedInstance().coreSyncFolders(
        {inboxId}, accountId, engine, PingManagementNone, SyncModeBackground, &data,
        fnd::Date::now().timeIntervalSince1970(), &error);
    // `data` is required only of a sync that succeeded; when it failed, the loop below fetches the
    // messages.
    EXPECT_TRUE(!synced || data);
    // With 20 messages and a window of 15, the first reply brings 15 and sets MoreAvailable, and a
    // second brings the other 5.
    EXPECT_GE(syncRepliesLogged() - repliesBefore, 2);
    // The shared server forgets its sync states when another run restarts it (its cache is
    // flushed; while it restarts its front answers 502): it then answers "invalid sync key", the
    // folder starts again from key 0 and a later sync brings the messages in.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // The store is checked before anything is sent, so no further request is made when the
            // first sync brought everything. Otherwise each round syncs once and checks again; a
            // failed sync just means another round.
            return storedMessages().size() == 20u ||
                   (ASController::sharedInstance().coreSyncFolders(
                        {inboxId}, accountId, engine, PingManagementNone, SyncModeBackground, &data,
                        fnd::Date::now().timeIntervalSince1970(), &error) &&
                    storedMessages().size() == 20u);
        },
        120));
    // A copy of the rows at this moment. It does not follow the store and is read again after each
    // batch of changes.
    auto stored = storedMessages();
    ASSERT_EQ(stored.size(), 20u);
    for (const auto& [subject, message] : stored) {
        EXPECT_TRUE(message.inConversation) << subject.toStdString();
        EXPECT_EQ(message.folderId, inboxId);
        EXPECT_FALSE(message.isRead);
    }
    // subject(7) is the tag, a space and "7". The return type is spelled out so that the lambda
    // yields a real QString even where Qt's string builder is enabled; there `+` gives an
    // expression that refers to its parts, some of them temporaries.
    const auto subject = [&](int n) -> QString { return tag + u" "_s + QString::number(n); };

    // Ours to the server: read, flag (from 12.0), delete, move to another folder.
    const bool flags = version != u"2.5"_s;
    // Messages 1, 2, 5 and 7 are changed on our side, and 3, 4 and 6 later on the server. Keeping
    // the two sets apart means that an effect seen on one side can only come from the other.
    changeMessage(subject(1), [](MessageItem& m) { m.markAsRead(true); });
    if (flags)
        changeMessage(subject(2), [](MessageItem& m) { m.markAsFlagged(true); });
    // The deletion is remembered as a ManagedObjectDeletedMessage row until a sync has told the
    // server.
    changeMessage(subject(5), [](MessageItem& m) { m.deleteMessage(); });
    {
        // Folder and message are fetched in one context, so a single save commits the move
        // together with its move request row.
        const auto context = ManagedObjectContextUtils::createContext();
        const auto junk = Folder::findExistingFolderWithId(junkId, accountId, context);
        ASSERT_TRUE(junk);
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject) == subject(7);
        const auto message = StoreLog::fetchFirst<MessageItem>(context, request);
        ASSERT_TRUE(message);
        message->moveToFolder(junk);
        ASSERT_TRUE(context->save().ok());
    }
    // Exactly one pending row of each kind: the changes above are queued but not yet sent. As
    // countRows takes the whole table, this also relies on nothing else being queued in the store.
    EXPECT_EQ(countRows(u"ManagedObjectDeletedMessage"_s), 1);
    EXPECT_EQ(countRows(u"ManagedObjectMoveRequest"_s), 1);
    // Taken before the sync because the server gives a moved message a new id; the two are
    // compared below.
    const QString movedFromId = storedMessages()[subject(7)].itemId;
    // This one sync has to send all the changes, and the two request tables must be empty after
    // it. A row left behind would be sent again.
    ASSERT_TRUE(syncInbox());
    EXPECT_EQ(countRows(u"ManagedObjectDeletedMessage"_s), 0);
    EXPECT_EQ(countRows(u"ManagedObjectMoveRequest"_s), 0);
    const auto read = serverMessage(tag, subject(1));
    ASSERT_TRUE(read);
    // Read over IMAP, so it checks what the server stored and not what our side believes it sent.
    EXPECT_TRUE(read->flags.contains(u"\\Seen"_s));
    if (flags) {
        const auto flagged = serverMessage(tag, subject(2));
        ASSERT_TRUE(flagged);
        EXPECT_TRUE(flagged->flags.contains(u"\\Flagged"_s));
    }
    const auto deleted = serverMessage(tag, subject(5));
    // Either outcome of a delete is accepted: the message is gone altogether, or it lies in some
    // mailbox other than the Inbox.
    EXPECT_TRUE(!deleted || deleted->mailbox != u"INBOX"_s);
    const auto moved = serverMessage(tag, subject(7));
    ASSERT_TRUE(moved);
    // Only leaving the Inbox is checked here, without relying on the server's name for the other
    // mailbox. The exact target is checked by folder id in our own store below.
    EXPECT_NE(moved->mailbox, u"INBOX"_s);
    stored = storedMessages();
    // isRead is our change and isServerRead shows that the server's state was recorded as matching
    // it.
    EXPECT_TRUE(stored[subject(1)].isRead && stored[subject(1)].isServerRead);
    // Uses count, because operator[] on the map would insert a blank entry for a missing subject.
    EXPECT_EQ(stored.count(subject(5)), 0u);
    EXPECT_EQ(stored[subject(7)].folderId, junkId);
    // The row must carry the id that the server assigned on the move. With the old id, later
    // changes to this message would name one that is no longer valid.
    EXPECT_NE(stored[subject(7)].itemId, movedFromId);

    // The server's to ours: read and flagged over IMAP, one deleted.
    mailboxTool({u"store"_s, subject(3), u"+\\Seen"_s});
    if (flags)
        mailboxTool({u"store"_s, subject(4), u"+\\Flagged"_s});
    mailboxTool({u"delete"_s, subject(6)});
    // Syncs in every round, because a change made over IMAP need not show in the first answer.
    // `stored` is replaced each time, so blank entries that operator[] adds for missing subjects
    // do not carry over. At 2.5 the flag is left out of the condition, as message 4 was not
    // flagged.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            syncInbox();
            stored = storedMessages();
            return stored[subject(3)].isRead && (!flags || stored[subject(4)].isFlagged) &&
                   !stored.count(subject(6));
        },
        60));

    // One message fetched again by ItemOperations: exactly one callback; the message itself from 12.0
    // (the server's answer at 2.5 is its own).
    std::atomic<int> fetched{0};
    // Counted apart from `fetched` so that the wait below ends on either outcome. Both are atomic
    // because the callbacks may run on another thread.
    std::atomic<int> fetchFailed{0};
    // The returned value says only whether the request was started; its result arrives through one
    // of the two callbacks. The success callback counts a reply only when there is a parser with
    // it.
    ASSERT_TRUE(ASController::sharedInstance().asyncFetchMailItemForAccountId(
        accountId, stored[subject(8)].itemId, inboxId, false, false, false, 1,
        [&](const auto&, const std::shared_ptr<Parser>& reply) { fetched += reply ? 1 : 0; },
        [&](const auto&, const fnd::Error&) { ++fetchFailed; }, &error))
        << error.description().toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return fetched + fetchFailed > 0; }, 30));
    // At 2.5 it is enough that one of the callbacks ran.
    if (version != u"2.5"_s) {
        EXPECT_EQ(fetched.load(), 1);
    }

    // The ping: woken by a new message, which the sync it starts brings in.
    TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
    // pingRequest() on this object is the test's view of the ping: non-null while one is
    // outstanding, null once it has ended or been cancelled.
    const auto account = ASController::sharedInstance().accountWithId(accountId);
    ASController::sharedInstance().asyncPingFoldersForAccountId(accountId);
    // The ping has to be waiting before the message is delivered. Otherwise the message could be
    // there already, and the test would not show that it wakes a waiting ping.
    ASSERT_TRUE(testsupport::waitUntil([&] { return account->pingRequest() != nullptr; }, 30));
    // The subject becomes "tag-ping 1", which still begins with the tag, so storedMessages finds
    // it.
    mailboxTool({u"deliver"_s, tag + u"-ping"_s, u"1"_s});
    // The test calls no sync of its own in this loop, so the message has to come in through the
    // sync that the ping starts.
    EXPECT_TRUE(testsupport::waitUntil([&] { return storedMessages().count(tag + u"-ping 1"_s) == 1; }, 150));
    // Confirms from the log that the ping reported a change, so that the message is not credited
    // to the ping merely because it arrived.
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"PING_CHANGE_OCCURED"_s).empty());
    // A new Ping follows the sync.
    EXPECT_TRUE(testsupport::waitUntil([&] { return account->pingRequest() != nullptr; }, 30));
    // Cancelled here, and waited for, so that cancelling itself is tested while the account is
    // still in use; TearDown cancels again for tests that stop earlier.
    ASController::sharedInstance().cancelPingForAccountId(accountId);
    EXPECT_TRUE(testsupport::waitUntil([&] { return account->pingRequest() == nullptr; }, 10));
}

// Covers two requests that are independent of the folder sync, so neither the folder list nor the
// Inbox is synced here. The sent message is looked for on the server and not in the store.
TEST_P(ControllerSogo, SendMailAndOutOfOffice) {
    const QString version = QString::fromLatin1(GetParam());
    ASSERT_NO_FATAL_FAILURE(setUpAccount(version));
    // The tag is the complete subject of the message sent below, so finding it over IMAP and
    // purging it afterwards both work by the tag.
    tag = u"vqsend"_s + QString(version).remove(u'.') + u"-"_s + fnd::createUuidString().left(8);
    auto& controller = ASController::sharedInstance();

    // A message to ourselves through SendMail (MIME below 14.0, WBXML from 14.0), found over IMAP.
    const QString mime =
        u"From: alice@example.test\r\nTo: alice@example.test\r\nSubject: "_s + tag +
        u"\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHello.\r\n"_s;
    // The message text above has CRLF line ends and an empty line between headers and body, as
    // MIME requires. Sender and recipient are the same account, so the delivered message can be
    // found in the mailbox that the helper script reads.
    auto request = std::make_shared<AsyncSendMailRequest>(mime, 0, QString(), QString(), QString(),
                                                          fnd::createUuidString(), QString(), false);
    std::atomic<int> successes{0};
    std::atomic<int> failures{0};
    request->setSuccessCallback([&](const auto&, const std::shared_ptr<Parser>&) { ++successes; });
    request->setFailureCallback([&](const auto&, const fnd::Error&) { ++failures; });
    fnd::Error error;
    ASSERT_TRUE(controller.asyncSendMailForAccountId(accountId, request, &error))
        << error.description().toStdString();
    // Waits for either callback, so that a refused message ends the wait at once instead of using
    // up the timeout.
    ASSERT_TRUE(testsupport::waitUntil([&] { return successes + failures > 0; }, 60));
    EXPECT_EQ(successes.load(), 1);
    // A successful SendMail means that the server took the message. Delivery to the mailbox is a
    // separate step, hence a second wait.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !serverState(tag).empty(); }, 60));

    // Out-of-office: read, then set what was read; each ends in exactly one callback. The server's
    // statuses are read by the caller; the stand-in covers the success path.
    std::atomic<int> oofReplies{0};
    std::shared_ptr<SettingsResponse> oofReply;
    ASSERT_TRUE(controller.requestAsyncOutOfOffice(
        [&](const auto&, const std::shared_ptr<SettingsResponse>& reply) {
            // The reply is stored before the counter goes up. The waiting thread reads oofReply
            // only after it has seen the counter change, so the order keeps it from reading a
            // half-written pointer.
            oofReply = reply;
            ++oofReplies;
        },
        [&](const auto&, const fnd::Error&) { ++oofReplies; }, accountId, &error))
        << error.description().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return oofReplies.load() == 1; }, 30));
    SettingsOofCore read;
    // Each level may be missing: no reply after a failure, no out-of-office part, or no settings
    // in it. `read` then keeps its default values and the set request below is tried with those.
    if (oofReply && oofReply->oof() && oofReply->oof()->get)
        read = *oofReply->oof()->get;
    // The settings go through the wrapper and back to the wire form, as they do when a user edits
    // them, with only the state replaced.
    OutOfOfficeWrapper model(read);
    model.state = 0;
    std::atomic<int> setReplies{0};
    ASSERT_TRUE(controller.setOutOfOfficeAsync(
        model.serializeToWireObject(), [&](const auto&, const auto&) { ++setReplies; },
        [&](const auto&, const fnd::Error&) { ++setReplies; }, accountId, &error))
        << error.description().toStdString();
    // Waits for one answer of either kind, as with the read above.
    EXPECT_TRUE(testsupport::waitUntil([&] { return setReplies.load() == 1; }, 30));
}

// Needs no folder sync of its own: the folder rows read below were already made by the set-up.
// `tag` stays empty because no mail is delivered, so TearDown skips the mailbox purge.
TEST_P(ControllerSogo, RecipientsEmptyingAndCredentials) {
    const QString version = QString::fromLatin1(GetParam());
    ASSERT_NO_FATAL_FAILURE(setUpAccount(version));
    auto& controller = ASController::sharedInstance();
    fnd::Error error;

    // Availability from 14.0: the server answers with an empty body (no status), which ends in the
    // failure callback; below 14.0 the request is refused before anything is sent.
    std::atomic<int> answers{0};
    // One start time is used for both ends, so the requested span is exactly 3600 seconds, or one
    // hour.
    const auto start = fnd::Date::now();
    const auto handle = controller.requestAvailabilitySlotsFromServer(
        [&](const auto&, const auto&) { ++answers; }, [&](const auto&, const fnd::Error&) { ++answers; },
        accountId, {u"bob@example.test"_s}, start, start.addingTimeInterval(3600), &error);
    // Each version has a single dot, so comparing as numbers orders them correctly: 12.1 is below
    // 14.0 and 14.0 is not. The refusal shows in the call itself, as a missing handle and an error
    // code, and does not depend on a callback.
    if (version.toDouble() < 14.0) {
        EXPECT_FALSE(handle);
        EXPECT_EQ(error.code(), 10);
    } else {
        ASSERT_TRUE(handle) << error.description().toStdString();
        EXPECT_TRUE(testsupport::waitUntil([&] { return answers.load() == 1; }, 30));
    }

    // Emptying a folder ends in exactly one callback. Not the folder of its type that other cases and
    // binaries move their messages to (and look for them in, side by side with this one): the
    // server has a second one (Junk and Templates).
    inboxId = folderIdOfType(FolderTypeInbox);
    // This is the folder that the mail test moves its message to, found by the same lookup. It is
    // fetched only to be excluded in the query below.
    const QString sharedId = folderIdOfType(FolderTypeUserCreatedMail);
    QString emptiedId;
    {
        const auto context = ManagedObjectContextUtils::createContext();
        auto request = store::FetchRequest::withEntityName(Folder::entityName());
        // Same type and same account, but not the shared folder. The second condition follows the
        // relation from the folder to its account.
        request.predicate = store::key(_FolderAttributes::folderType) == qint32(FolderTypeUserCreatedMail) &&
                            store::key(u"exchangeAccount.accountId"_s) == accountId &&
                            store::key(_FolderAttributes::folderId) != sharedId;
        const auto other = StoreLog::fetchFirst<Folder>(context, request);
        // Stops the test if there is no second folder of the type. Going on would send a request
        // to empty a folder with an empty id.
        ASSERT_TRUE(other);
        emptiedId = other->folderId();
    }
    std::atomic<int> emptied{0};
    // The call must be accepted; after that a success and a failure count alike, since only the
    // single callback is tested.
    ASSERT_TRUE(controller.emptyFolderContentsForFolderId(
        emptiedId, accountId, false, [&](const auto&, const auto&) { ++emptied; },
        [&](const auto&, const fnd::Error&) { ++emptied; }, &error));
    EXPECT_TRUE(testsupport::waitUntil([&] { return emptied.load() == 1; }, 30));

    // The credential check: the right password passes, a wrong one fails; the account is unchanged.
    std::atomic<int> passed{0};
    std::atomic<int> failed{0};
    // Both checks are started before either is waited for, and they share the two counters. The
    // result must therefore be one of each: two passes would mean that the wrong password was
    // accepted, two failures that the right one was refused.
    ASSERT_TRUE(controller.checkDomainCredentials(
        sogo::kUser, {}, sogo::kPassword, accountId, [&](const auto&, const auto&) { ++passed; },
        [&](const auto&, const auto&) { ++failed; }, &error));
    ASSERT_TRUE(controller.checkDomainCredentials(
        sogo::kUser, {}, u"not-the-password"_s, accountId, [&](const auto&, const auto&) { ++passed; },
        [&](const auto&, const auto&) { ++failed; }, &error));
    ASSERT_TRUE(testsupport::waitUntil([&] { return passed + failed == 2; }, 30));
    EXPECT_EQ(passed.load(), 1);
    EXPECT_EQ(failed.load(), 1);
    // A wrong password given to the check must not be taken for a failed login of the stored
    // account, which would put it in an error state.
    EXPECT_EQ(controller.accountWithId(accountId)->accountErrorState(), AccountErrorStateNormal);
}

// Follows one event series and one card from the server, and one meeting and one contact from
// here, through add, change and delete. The Inbox plays no part, so inboxId and tag stay unset and
// the clean-up goes through the `Purge` object.
TEST_P(ControllerSogo, CalendarAndContactsSyncBothWays) {
    const QString version = QString::fromLatin1(GetParam());
    ASSERT_NO_FATAL_FAILURE(setUpAccount(version));
    const QString mark =
        u"vqpim"_s + QString(version).remove(u'.') + u"-"_s + fnd::createUuidString().left(8);
    // Removes the test's events and cards from the shared server when the test body ends. Being a
    // destructor, it also runs when an ASSERT_ returns early.
    struct Purge {
        QString mark;
        ~Purge() { davTool({u"purge"_s, mark}); }
    } purge{mark};
    auto& controller = ASController::sharedInstance();
    fnd::Error error;
    {
        const auto context = ManagedObjectContextUtils::createContext();
        // The reset has to be saved before the sync, which is given only the account id.
        TKExchangeAccount::findWithAccountId(accountId, context)->setFolderSyncKey(u"0"_s);
        ASSERT_TRUE(context->save().ok());
    }
    ASSERT_TRUE(controller.syncFolderListForAccountId(accountId, &error))
        << error.description().toStdString();
    const QString calendarId = folderIdOfType(FolderTypeCalendar);
    const QString contactsId = folderIdOfType(FolderTypeContacts);
    ASSERT_FALSE(calendarId.isEmpty());
    ASSERT_FALSE(contactsId.isEmpty());
    // Both folders go in one request. The error is local to each call, so a message from an
    // earlier failure can't appear with a later one.
    const auto sync = [&] {
        fnd::Error failed;
        const bool ok =
            setuptestsupport::syncFolderContent(accountId, {calendarId, contactsId}, nullptr, &failed);
        EXPECT_TRUE(ok) << failed.description().toStdString();
        return ok;
    };
    // Holds the context of the latest lookup, outside the two lambdas, so that it outlives the
    // object they return and the test can change that object and save. Each lookup replaces it, so
    // changes to one object must be saved before the next is fetched.
    store::ManagedObjectContextPtr context;
    const auto storedItem = [&](const QString& uid) -> CalendarItemPtr {
        context = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        // Finds a single meeting or the series itself by uid, not one of its occurrences. The uid
        // is the same on both sides, so it also works for a meeting that has no server id yet.
        return CalendarItem::findBaseOrNormalMeetingForUidAccount(uid, account);
    };
    const auto storedContact = [&](const QString& lastName) -> std::shared_ptr<ManagedObjectContact> {
        context = ManagedObjectContextUtils::createContext();
        const auto contacts = ManagedObjectContact::contactsForAccountId(accountId, context);
        // A failed fetch is treated as no contacts. The last name identifies a contact here
        // because the test puts its unique mark in it.
        for (const auto& contact : contacts.value_or(std::vector<std::shared_ptr<ManagedObjectContact>>()))
            if (contact->lastName() == lastName)
                return contact;
        return nullptr;
    };
    // Each change on the server waits for its next second (see waitForTheServersNextSecond).
    ASSERT_TRUE(sync());
    setuptestsupport::waitForTheServersNextSecond();

    // The server's: a daily series of three with 40 guests and notes of two lines through CalDAV, a
    // card through CardDAV.
    const QString seriesUid = mark + u"-series"_s;
    // The line break is there to show that the notes survive the sync as two lines; the comparison
    // below is with the full text.
    const QString notes = u"Notes of "_s + mark + u"\nSecond line."_s;
    davTool({u"put-event"_s, seriesUid, mark + u" series"_s, u"1"_s, u"3"_s, u"40"_s, notes});
    // The mark is the card's last name, which is what storedContact looks for, and "Server" the
    // first name that is checked and later changed.
    davTool({u"put-card"_s, mark + u"-card"_s, u"Server"_s, mark});
    // `&&` makes every round sync first and look up afterwards. Both entries have to be present
    // before the test goes on.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return sync() && storedItem(seriesUid) && storedContact(mark); }, 60));
    QString seriesId;
    {
        const auto series = storedItem(seriesUid);
        // Kept beyond this block because the series will be deleted at the end, and its
        // occurrences can then be looked up only by this id.
        seriesId = series->itemId();
        EXPECT_EQ(series->subject(), mark + u" series"_s);
        // The notes arrive at every version (at 2.5 on the Calendar page, later on AirSyncBase).
        ASSERT_TRUE(series->meetingNotes());
        EXPECT_EQ(series->meetingNotes()->bodyAsText(), notes);
        EXPECT_TRUE(series->recurrence());
        const auto occurrences =
            CalendarItem::findAllOccurrencesWithServerIdAccount(series->itemId(), series->exchangeAccount());
        EXPECT_EQ(occurrences.size(), 3u);
        // The guests are stored once, with the series; each occurrence reports them from there.
        EXPECT_GE(series->attendees().size(), 40u);
        for (const auto& occurrence : occurrences) {
            EXPECT_TRUE(occurrence->ownAttendees().empty());
            EXPECT_EQ(occurrence->attendees(), series->attendees());
        }
        // Comes after the last use of the series, because this lookup replaces the shared context.
        EXPECT_EQ(storedContact(mark)->firstName(), u"Server"_s);
    }

    // Ours: a meeting and a contact added here get their server ids and appear on the server.
    QString meetingUid;
    {
        // Account, folders, meeting and contact all belong to this one context, and the single
        // save at the end commits both new items.
        context = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        const auto calendar = Folder::findExistingFolderWithId(calendarId, accountId, context);
        auto meeting = CalendarItem::createMeetingAsOrganizerWithAccountParentFolder(account, calendar);
        ASSERT_TRUE(meeting);
        meeting->setSubject(mark + u" ours"_s);
        // 3 * 86400 seconds is three days from now, and the meeting lasts one hour.
        const auto start = fnd::Date::now().addingTimeInterval(3 * 86400);
        meeting->setStart(start);
        meeting->setEnd(start.addingTimeInterval(3600));
        // The uid exists as soon as the meeting is created, while the server's id comes only with
        // the sync. It is therefore the key by which the meeting is found again.
        meetingUid = meeting->uid();
        auto contact = ManagedObjectContact::insertInManagedObjectContext(context);
        contact->setFolder(Folder::findExistingFolderWithId(contactsId, accountId, context));
        contact->setExchangeAccount(account);
        contact->setFirstName(u"Ours"_s);
        contact->setLastName(mark + u"-ours"_s);
        // Marks the contact as not yet known to the server. The sync is expected to add it there
        // and set the value to true.
        contact->setServerContactExistsValue(false);
        ASSERT_TRUE(context->save().ok());
    }
    ASSERT_TRUE(sync());
    {
        const auto meeting = storedItem(meetingUid);
        ASSERT_TRUE(meeting);
        // After the add, the meeting has the id the server gave it, and the client id that stood
        // in for it until then is cleared.
        EXPECT_FALSE(meeting->itemId().isEmpty());
        EXPECT_TRUE(meeting->clientId().isEmpty());
        const auto contact = storedContact(mark + u"-ours"_s);
        ASSERT_TRUE(contact);
        EXPECT_TRUE(contact->serverContactExistsValue());
    }
    // The mark also matches the server's series, so this looks for one title among several. The
    // longer text for the cards matches our contact alone, so that list can be compared as a
    // whole.
    EXPECT_TRUE(davNames(u"events"_s, mark).contains(mark + u" ours"_s));
    EXPECT_EQ(davNames(u"cards"_s, mark + u"-ours"_s), QStringList{u"Ours "_s + mark + u"-ours"_s});

    // Our changes reach the server.
    {
        auto meeting = storedItem(meetingUid);
        meeting->setSubject(mark + u" ours changed"_s);
        // Changing the subject is not enough for the upload: a meeting is marked by this flag, a
        // contact by its client modification time. Both marks must be gone after the sync,
        // otherwise the same change would be sent again.
        meeting->setIsModifiedValue(true);
        // Saved before the contact is looked up, since that lookup replaces `context`.
        ASSERT_TRUE(context->save().ok());
        auto contact = storedContact(mark + u"-ours"_s);
        contact->setFirstName(u"Changed"_s);
        contact->setClientModifiedTime(fnd::Date::now());
        ASSERT_TRUE(context->save().ok());
    }
    ASSERT_TRUE(sync());
    EXPECT_TRUE(davNames(u"events"_s, mark).contains(mark + u" ours changed"_s))
        << davNames(u"events"_s, mark).join(u", "_s).toStdString();
    EXPECT_EQ(davNames(u"cards"_s, mark + u"-ours"_s), QStringList{u"Changed "_s + mark + u"-ours"_s});
    EXPECT_FALSE(storedItem(meetingUid)->isModifiedValue());
    EXPECT_FALSE(storedContact(mark + u"-ours"_s)->clientModifiedTime());

    // Our deletes reach the server.
    {
        auto meeting = storedItem(meetingUid);
        // The meeting is prepared for deletion but stays in the store until the sync has passed
        // the deletion on; the lookup by uid after the sync must find nothing.
        meeting->prepareForDeleteCommit();
        ASSERT_TRUE(context->save().ok());
        auto contact = storedContact(mark + u"-ours"_s);
        // The contact's row is removed straight away, so its server id is first copied into a
        // deleted-contact row. Without that row nothing would be left to tell the server which
        // card to delete. It has to be written while the contact can still be read.
        ManagedObjectDeletedContact::insertForContactServerId(contact->itemId(), contactsId,
                                                              contact->exchangeAccount());
        context->deleteObject(contact);
        ASSERT_TRUE(context->save().ok());
    }
    ASSERT_TRUE(sync());
    // Asks for this one title because the server's series, which has the same mark, is still
    // there.
    EXPECT_FALSE(davNames(u"events"_s, mark).contains(mark + u" ours changed"_s));
    EXPECT_TRUE(davNames(u"cards"_s, mark + u"-ours"_s).isEmpty());
    EXPECT_FALSE(storedItem(meetingUid));

    // The server's change and deletes reach us.
    setuptestsupport::waitForTheServersNextSecond();
    // The same uid replaces the existing series instead of adding another, and the card below is
    // likewise stored again under its own name.
    davTool({u"put-event"_s, seriesUid, mark + u" series moved"_s, u"2"_s, u"3"_s});
    davTool({u"put-card"_s, mark + u"-card"_s, u"Renamed"_s, mark});
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // A failed sync ends the round, since the stored items would still be the old ones.
            // Both changes must be seen in the same round.
            if (!sync())
                return false;
            const auto series = storedItem(seriesUid);
            const auto contact = storedContact(mark);
            return series && series->subject() == mark + u" series moved"_s && contact &&
                   contact->firstName() == u"Renamed"_s;
        },
        60));
    setuptestsupport::waitForTheServersNextSecond();
    davTool({u"delete-event"_s, seriesUid});
    davTool({u"delete-card"_s, mark + u"-card"_s});
    // Absence is checked only after a sync that succeeded, so a failed one is not taken for a
    // deletion.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return sync() && !storedItem(seriesUid) && !storedContact(mark); }, 60));
    // Deleting the series must take its occurrences with it. They are looked up by the id saved
    // earlier, because the series itself can no longer be asked for it.
    context = ManagedObjectContextUtils::createContext();
    EXPECT_TRUE(CalendarItem::findAllOccurrencesWithServerIdAccount(
                    seriesId, TKExchangeAccount::findWithAccountId(accountId, context))
                    .empty());
}

TEST_P(ControllerSogo, AttachmentSearchAndCalendarFetch) {
    const QString version = QString::fromLatin1(GetParam());
    ASSERT_NO_FATAL_FAILURE(setUpAccount(version));
    // Used as the exact subject of the delivered mail, as the start of the event's uid and title,
    // and as the identifier of the mailbox search.
    tag = u"vqfind"_s + QString(version).remove(u'.') + u"-"_s + fnd::createUuidString().left(8);
    // Cleans up the calendar event; the mail with the same tag is purged by TearDown.
    struct Purge {
        QString mark;
        ~Purge() { davTool({u"purge"_s, mark}); }
    } purge{tag};
    auto& controller = ASController::sharedInstance();
    ASSERT_NO_FATAL_FAILURE(syncFolderListFromZero());
    ASSERT_TRUE(syncInbox());

    // An attachment delivered by SMTP is fetched (ItemOperations from 14.0, GetAttachment below).
    const QByteArray text = "the text of the note " + tag.toUtf8();
    // The attached text contains the tag, so the downloaded bytes can be matched to this very
    // delivery.
    mailboxTool({u"attach"_s, tag, QString::fromUtf8(text)});
    QString fileReference;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            if (!syncInbox())
                return false;
            const auto context = ManagedObjectContextUtils::createContext();
            const auto message = messageWithSubject(tag, context);
            if (!message)
                return false;
            // The mail has one attachment, so the loop ends with its reference. If the message is
            // stored but the reference is still empty, the wait goes on.
            for (const auto& attachment : message->fileAttachments())
                fileReference = attachment->fileReference();
            return !fileReference.isEmpty();
        },
        60));
    // Shared by the callbacks and the test. The callbacks hold it by shared_ptr, so it stays valid
    // even if one of them runs after the test body has ended. The mutex guards the bytes; the
    // counters are atomic and need no lock.
    struct Download {
        std::mutex mutex;
        QByteArray bytes;
        std::atomic<int> successes{0};
        std::atomic<int> failures{0};
    };
    auto download = std::make_shared<Download>();
    auto request = std::make_shared<AsyncGetAttachmentRequest>(
        fileReference, false,
        [download](const auto&, const QByteArray& data) {
            std::lock_guard lock(download->mutex);
            // Appended, because the data may be handed over in several pieces.
            download->bytes += data;
        },
        nullptr, [download](const auto&) { ++download->successes; },
        [download](const auto&, const fnd::Error&) { ++download->failures; });
    fnd::Error error;
    ASSERT_TRUE(controller.getAttachmentForAccountId(accountId, request, &error))
        << error.description().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return download->successes + download->failures > 0; }, 60));
    EXPECT_EQ(download->successes.load(), 1);
    {
        std::lock_guard lock(download->mutex);
        // Looks for the text within the data and prints only the first 200 bytes on failure, to
        // keep the output short.
        EXPECT_TRUE(download->bytes.contains(text)) << download->bytes.left(200).toStdString();
    }

    // The directory: bob is found.
    std::atomic<int> galAnswers{0};
    std::shared_ptr<GalResponse> gal;
    ASSERT_TRUE(controller.asyncSearchGalForAccountId(
        accountId, u"bob"_s, 0, 9, false,
        [&](const auto&, const std::shared_ptr<GalResponse>& reply) {
            // Stored before the counter goes up, so the waiting thread finds the reply in place.
            gal = reply;
            ++galAnswers;
        },
        [&](const auto&, const fnd::Error&) { ++galAnswers; }, &error))
        << error.description().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return galAnswers.load() > 0; }, 60));
    // Stays null when the search failed, so this is where a failure callback ends the test.
    ASSERT_TRUE(gal);
    QStringList addresses;
    // The reply holds results of a common base type; entries that are not directory hits are
    // skipped by the cast.
    for (const auto& hit : gal->storeResults())
        if (const auto entry = std::dynamic_pointer_cast<GalSearchResult>(hit))
            addresses.append(entry->emailAddress);
    EXPECT_TRUE(addresses.contains(u"bob@example.test"_s)) << addresses.join(u", "_s).toStdString();

    // The mailbox: exactly one callback; hits found are stored under the identifier.
    std::atomic<int> mailAnswers{0};
    // Remains -1 if the failure callback runs. The check of the stored hits below is then skipped,
    // as it is for a search that finds nothing.
    qint64 hits = -1;
    // The tag is passed twice: as the text to look for and as the identifier under which the hits
    // are stored in searchUID.
    ASSERT_TRUE(controller.asyncSearchMailForAccount(
        accountId, inboxId, {}, tag, tag, 0, 9,
        [&](const QString&, qint64 count, qint64) {
            hits = count;
            ++mailAnswers;
        },
        [&](const fnd::Error&) { ++mailAnswers; }, &error))
        << error.description().toStdString();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // The main queue is emptied in each round, so that work posted to it can run while
            // this thread is waiting.
            testsupport::drainMainQueue();
            return mailAnswers.load() > 0;
        },
        60));
    EXPECT_EQ(mailAnswers.load(), 1);
    if (hits > 0) {
        const auto rows = testsupport::querySqliteFile(
            storePath(), u"SELECT COUNT(*) FROM MessageItem WHERE searchUID='"_s + tag + u"'"_s);
        ASSERT_TRUE(rows);
        // The reported number must equal the rows stored under the identifier, so none of the hits
        // was lost or stored twice.
        EXPECT_EQ(rows->at(0).at(0).toLongLong(), hits);
    }

    // A calendar item fetched again takes the server's copy.
    const QString calendarId = folderIdOfType(FolderTypeCalendar);
    // Without the repeat count that the series was given, this is a single event.
    davTool({u"put-event"_s, tag + u"-event"_s, tag + u" event"_s, u"1"_s});
    QString serverId;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            fnd::Error failed;
            // The result is not checked: a failed sync leaves no server id, and the next round
            // tries again.
            setuptestsupport::syncFolderContent(accountId, {calendarId}, nullptr, &failed);
            const auto context = ManagedObjectContextUtils::createContext();
            const auto item = CalendarItem::findBaseOrNormalMeetingForUidAccount(
                tag + u"-event"_s, TKExchangeAccount::findWithAccountId(accountId, context));
            serverId = item ? item->itemId() : QString();
            return !serverId.isEmpty();
        },
        60));
    // Renamed after the event has been stored here, and with no calendar sync afterwards. The new
    // title can therefore reach the store only through the fetch below.
    davTool({u"put-event"_s, tag + u"-event"_s, tag + u" event renamed"_s, u"1"_s});
    std::atomic<int> fetched{0};
    std::atomic<int> fetchFailed{0};
    ASSERT_TRUE(controller.asyncFetchCalendarItemForAccount(
        accountId, serverId, calendarId, [&](const auto&, const auto&) { ++fetched; },
        [&](const auto&, const fnd::Error&) { ++fetchFailed; }, &error))
        << error.description().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return fetched + fetchFailed > 0; }, 60));
    EXPECT_EQ(fetched.load(), 1);
    const auto context = ManagedObjectContextUtils::createContext();
    // Read in a context made after the callback, to see what the fetch saved.
    const auto item = CalendarItem::findBaseOrNormalMeetingForUidAccount(
        tag + u"-event"_s, TKExchangeAccount::findWithAccountId(accountId, context));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->subject(), tag + u" event renamed"_s);
}

INSTANTIATE_TEST_SUITE_P(Versions, ControllerSogo, ::testing::Values("2.5", "12.0", "12.1", "14.0", "14.1"),
                         [](const auto& param) {
                             // GoogleTest allows no dots in test names, so "12.1" becomes "V121".
                             std::string name = param.param;
                             std::erase(name, '.');
                             return "V" + name;
                         });

} // namespace controller_sogo_test

namespace controller_sogo_test {

// The meeting response is answered at the server's newest protocol version.
using ControllerSogoInvitation = ControllerSogo;

// The alias gives the same fixture a second suite name. GoogleTest instantiates by suite name, so
// this test runs only for the version listed below and not for those of ControllerSogo.
TEST_P(ControllerSogoInvitation, MeetingResponseToAnInvitationBobSends) {
    const QString version = QString::fromLatin1(GetParam());
    ASSERT_NO_FATAL_FAILURE(setUpAccount(version));
    tag = u"vqinvite"_s + QString(version).remove(u'.') + u"-"_s + fnd::createUuidString().left(8);
    struct Purge {
        QString mark;
        ~Purge() { davTool({u"purge"_s, mark}); }
    } purge{tag};
    auto& controller = ASController::sharedInstance();
    ASSERT_NO_FATAL_FAILURE(syncFolderListFromZero());
    ASSERT_TRUE(syncInbox());

    // The invitation's subject is the tag itself, so messageWithSubject finds the request mail by
    // it.
    davTool({u"invite"_s, tag + u"-uid"_s, tag, u"2"_s});
    QString requestId;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            if (!syncInbox())
                return false;
            const auto context = ManagedObjectContextUtils::createContext();
            const auto message = messageWithSubject(tag, context);
            // Empty until the request mail has arrived; the response below has to name the mail by
            // this id.
            requestId = message ? message->itemId() : QString();
            return !requestId.isEmpty();
        },
        60));

    std::atomic<int> answers{0};
    std::shared_ptr<MeetingResponseResponse> reply;
    fnd::Error error;
    // The 1 is the user response for "accepted" in the protocol's MeetingResponse command.
    ASSERT_TRUE(controller.asyncSendMeetingResponseForExchangeAccountId(
        accountId, 1, inboxId, requestId, QString(),
        [&](const auto&, const std::shared_ptr<Parser>& parsed) {
            // The cast gives null when the parser is of another type. That and a failure callback
            // both end at the check of `reply` below. The pointer is set before the counter goes
            // up, as the test reads it once the counter has changed.
            reply = std::dynamic_pointer_cast<MeetingResponseResponse>(parsed);
            ++answers;
        },
        [&](const auto&, const fnd::Error&) { ++answers; }, &error))
        << error.description().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return answers.load() > 0; }, 60));
    ASSERT_TRUE(reply);
    // One request was sent, so exactly one result must come back, and it must name that request.
    ASSERT_EQ(reply->results().size(), 1u);
    EXPECT_EQ(reply->results().front().status, 1);
    EXPECT_EQ(reply->results().front().requestId, requestId);
    // The accepted meeting is in alice's calendar on the server.
    EXPECT_TRUE(testsupport::waitUntil([&] { return davNames(u"events"_s, tag).contains(tag); }, 30))
        << davNames(u"events"_s, tag).join(u", "_s).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Newest, ControllerSogoInvitation, ::testing::Values("14.1"), [](const auto& param) {
    std::string name = param.param;
    std::erase(name, '.');
    return "V" + name;
});

} // namespace controller_sogo_test
