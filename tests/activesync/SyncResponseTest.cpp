// The Sync reply read from readable XML fixtures encoded by libwbxml2.
#include "activesync/commands/SyncResponse.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/exceptions/ASExceptions.h"
#include "activesync/wbxml/Tags.h"

#include <gtest/gtest.h>
#include <random>

namespace sync_response_test {

namespace {

// A fixture that can't be read or encoded is recorded with EXPECT, because ASSERT needs a function
// returning void. The caller then gets an empty byte array, which makes parse() throw
// ParserException, so look at the first failure reported and not at the exception after it.
QByteArray encodedFixture(const QString& name) {
    const QString xml = testsupport::readFixture(QStringLiteral("activesync/sync/") + name);
    EXPECT_FALSE(xml.isEmpty()) << name.toStdString();
    const auto wbxml = testsupport::xmlToWbxml(xml);
    EXPECT_TRUE(wbxml) << "libwbxml2 could not encode " << name.toStdString();
    return wbxml.value_or(QByteArray());
}

// The constructor just takes the bytes; the accessors have something to show after parse(). An
// exception from parse() is not caught here, so it ends the calling test as a failure. No version
// is passed, which leaves the session version at the constructor's default.
std::unique_ptr<SyncResponse> parsed(const QString& name) {
    auto response = std::make_unique<SyncResponse>(encodedFixture(name));
    response->parse();
    return response;
}

// Which slots of an item holder are filled, as "airSync email ...".
QString filledSlots(const SyncApplicationData& data) {
    // The names come out in the order of the checks below, not in the order of the reply: an item
    // that sends Email2 before Email still gives "email email2". The rights licence has no name
    // here, so tests look at rightsMgmtLic themselves.
    QStringList slots;
    if (data.airSync)
        slots << QStringLiteral("airSync");
    if (data.calendar)
        slots << QStringLiteral("calendar");
    if (data.contacts)
        slots << QStringLiteral("contacts");
    if (data.contacts2)
        slots << QStringLiteral("contacts2");
    if (data.docLib)
        slots << QStringLiteral("docLib");
    if (data.email)
        slots << QStringLiteral("email");
    if (data.email2)
        slots << QStringLiteral("email2");
    if (data.tasks)
        slots << QStringLiteral("tasks");
    return slots.join(u' ');
}

} // namespace

TEST(SyncResponse, ReadsCollectionsCommandsAndResponses) {
    const auto response = parsed(QStringLiteral("reply-full.xml"));
    // This is the status of the whole reply; each collection has a status of its own, checked
    // further down.
    EXPECT_EQ(response->status(), 1);
    EXPECT_EQ(response->limit(), 150);
    // ASSERT, not EXPECT, guards each size in this test, since indexing a shorter list afterwards
    // would be undefined behaviour.
    ASSERT_EQ(response->collections().size(), 3u);

    // inbox refers into an object that the response holds, so the response has to stay alive for
    // the rest of the test.
    const auto& inbox = *response->collections()[0];
    EXPECT_EQ(inbox.syncKey, QStringLiteral("sk-5-2"));
    EXPECT_EQ(inbox.collectionId, QStringLiteral("5"));
    EXPECT_EQ(inbox.status, 1); // the skipped Supported element's nested Status is not taken
    EXPECT_TRUE(inbox.moreAvailable);
    ASSERT_TRUE(inbox.commands);
    ASSERT_TRUE(inbox.responses);

    // Server changes, in reply order.
    const SyncCommands& commands = *inbox.commands;
    ASSERT_EQ(commands.addedCommands().size(), 2u);
    const SyncCommandAdd& add = commands.addedCommands()[0];
    EXPECT_EQ(add.serverId, QStringLiteral("5:1"));
    ASSERT_TRUE(add.applicationData);
    // Email, AirSyncBase, Calendar and Email2 elements each reach their own parser; page-0 elements
    // inside ApplicationData are skipped.
    EXPECT_EQ(filledSlots(*add.applicationData), QStringLiteral("airSync calendar email email2"));
    EXPECT_EQ(add.applicationData->calendar->subject, QStringLiteral("Stand-up"));
    // Checked by itself because filledSlots() would not show a licence that was filled by mistake.
    EXPECT_FALSE(add.applicationData->rightsMgmtLic);
    EXPECT_EQ(commands.addedCommands()[1].serverId, QStringLiteral("5:2"));
    // An Add may come without content. Its pointer is then null, so code walking the added
    // commands has to test it before use.
    EXPECT_FALSE(commands.addedCommands()[1].applicationData);

    ASSERT_EQ(commands.changedCommands().size(), 1u);
    const SyncCommandChange& change = commands.changedCommands()[0];
    EXPECT_EQ(change.classElement, QStringLiteral("Email"));
    EXPECT_EQ(change.serverId, QStringLiteral("5:3"));
    ASSERT_TRUE(change.applicationData);
    // The elements after the two licences are still read.
    EXPECT_EQ(filledSlots(*change.applicationData), QStringLiteral("email"));

    ASSERT_EQ(commands.deletedCommands().size(), 2u);
    EXPECT_EQ(commands.deletedCommands()[0].classElement, QStringLiteral("Email"));
    EXPECT_EQ(commands.deletedCommands()[0].serverId, QStringLiteral("5:9"));
    // isNull() is stricter than isEmpty(): a delete that names no class leaves a null string,
    // which callers can tell from a class sent as empty text.
    EXPECT_TRUE(commands.deletedCommands()[1].classElement.isNull());
    EXPECT_EQ(commands.deletedCommands()[1].serverId, QStringLiteral("5:11"));
    // Two deletes and two soft deletes make four entries, yet the merged list below has three ids.
    // The separate lists keep their duplicates; merging is what drops the repeated one.
    ASSERT_EQ(commands.softDeletedCommands().size(), 2u);
    EXPECT_EQ(commands.softDeletedCommands()[1].serverId, QStringLiteral("5:10"));
    // Deletes first, then soft deletes; 5:9 once, at the place of its Delete.
    EXPECT_EQ(inbox.allDeletedServerIds(),
              (QStringList{QStringLiteral("5:9"), QStringLiteral("5:11"), QStringLiteral("5:10")}));

    // Answers to client changes.
    const SyncResponses& responses = *inbox.responses;
    ASSERT_EQ(responses.addedResponse().size(), 1u);
    EXPECT_EQ(responses.addedResponse()[0].classElement, QStringLiteral("Email"));
    EXPECT_EQ(responses.addedResponse()[0].clientId, QStringLiteral("c-1"));
    EXPECT_EQ(responses.addedResponse()[0].serverId, QStringLiteral("5:20"));
    EXPECT_EQ(responses.addedResponse()[0].status, 1);
    ASSERT_EQ(responses.changedResponse().size(), 1u);
    // The same item, 5:3, is also in the server's own changes above. The two lists are
    // independent: one holds what the server changed, the other its answer to the client's change,
    // here with status 7, the client-server conflict in the StatusNames table.
    EXPECT_EQ(responses.changedResponse()[0].serverId, QStringLiteral("5:3"));
    EXPECT_EQ(responses.changedResponse()[0].status, 7);
    EXPECT_EQ(responses.changedResponse()[0].classElement, QStringLiteral("Calendar"));
    // The instance id is kept as the text that was sent and is not turned into a date, so it can
    // be compared with the string as it stands.
    EXPECT_EQ(responses.changedResponse()[0].instanceId, QStringLiteral("2024-03-05T14:00:00.000Z"));
    ASSERT_EQ(responses.deletedResponse().size(), 1u);
    EXPECT_EQ(responses.deletedResponse()[0].serverId, QStringLiteral("5:4"));
    // Each answer has its own status. This delete failed with 8, object not found, although the
    // collection and the reply both report 1.
    EXPECT_EQ(responses.deletedResponse()[0].status, 8);
    EXPECT_EQ(responses.deletedResponse()[0].instanceId, QStringLiteral("2024-03-06T14:00:00.000Z"));
    ASSERT_EQ(responses.fetchedResponse().size(), 1u);
    EXPECT_EQ(responses.fetchedResponse()[0].serverId, QStringLiteral("5:5"));
    EXPECT_EQ(responses.fetchedResponse()[0].status, 1);
    // Fetch answers carry content in the same holder type as Add and Change commands, so the same
    // slots and null checks apply.
    ASSERT_TRUE(responses.fetchedResponse()[0].applicationData);
    EXPECT_EQ(filledSlots(*responses.fetchedResponse()[0].applicationData), QStringLiteral("docLib"));

    // A collection without Commands or Responses.
    const auto sent = response->syncCollectionForFolderId(QStringLiteral("6"));
    // The lookup goes by collection id and not by position. Its result may be null, hence the
    // ASSERT before the first use.
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->syncKey, QStringLiteral("sk-6-1"));
    EXPECT_FALSE(sent->commands);
    EXPECT_FALSE(sent->responses);
    EXPECT_FALSE(sent->moreAvailable);
    // With commands null there is nothing to merge, and the method must return an empty list
    // instead of following the pointer.
    EXPECT_TRUE(sent->allDeletedServerIds().isEmpty());

    // A second Commands element replaces the first.
    const auto twice = response->syncCollectionForFolderId(QStringLiteral("7"));
    ASSERT_TRUE(twice && twice->commands);
    // A null key and status 0 are what stays in the fields when no value was read for them.
    // Neither stops the collection from being returned, so a caller must not take 0 for success,
    // which is 1.
    EXPECT_TRUE(twice->syncKey.isNull());
    EXPECT_EQ(twice->status, 0);
    // An empty list of adds shows replacement: had the two Commands elements been merged, content
    // of the first would still be here next to the delete of 7:2.
    EXPECT_TRUE(twice->commands->addedCommands().empty());
    ASSERT_EQ(twice->commands->deletedCommands().size(), 1u);
    EXPECT_EQ(twice->commands->deletedCommands()[0].serverId, QStringLiteral("7:2"));

    // An id that the reply does not contain gives a null pointer, not an empty collection.
    EXPECT_FALSE(response->syncCollectionForFolderId(QStringLiteral("8")));
}

// The session's version reaches the items of commands and of Fetch responses: at 2.5 the Email
// page's body fills the AirSyncBase body, in later versions it is skipped.
TEST(SyncResponse, Protocol25MailBodiesInCommandsAndFetchResponses) {
    // One encoded reply serves both versions, so a difference in the results can come from the
    // version alone. It has a mail body in each of the two places where items occur, an Add
    // command and a Fetch answer.
    const auto wbxml = testsupport::xmlToWbxml(QStringLiteral(
        "<?xml version=\"1.0\"?><!DOCTYPE ActiveSync PUBLIC \"-//MICROSOFT//DTD ActiveSync//EN\" "
        "\"http://www.microsoft.com/\"><Sync xmlns=\"AirSync:\" xmlns:email=\"Email:\"><Collections>"
        "<Collection><SyncKey>2</SyncKey><CollectionId>inbox</CollectionId><Status>1</Status><Commands>"
        "<Add><ServerId>7</ServerId><ApplicationData><email:Body>added</email:Body></ApplicationData></Add>"
        "</Commands><Responses><Fetch><ServerId>3</ServerId><Status>1</Status><ApplicationData>"
        "<email:Body>fetched</email:Body><email:BodyTruncated>0</email:BodyTruncated></ApplicationData>"
        "</Fetch></Responses></Collection></Collections></Sync>"));
    ASSERT_TRUE(wbxml);
    for (const double version : {2.5, 12.0}) {
        // Both rounds run the same lines; the trace adds the version to a failure message so that
        // it can be told which one failed.
        SCOPED_TRACE(version);
        // The version goes in with the constructor, since the item parsers need it while parse()
        // is running.
        SyncResponse response(*wbxml, version);
        response.parse();
        const auto collection = response.syncCollectionForFolderId(QStringLiteral("inbox"));
        ASSERT_TRUE(collection && collection->commands && collection->responses);
        ASSERT_EQ(collection->commands->addedCommands().size(), 1u);
        ASSERT_EQ(collection->responses->fetchedResponse().size(), 1u);
        const auto& added = *collection->commands->addedCommands()[0].applicationData;
        const auto& fetched = *collection->responses->fetchedResponse()[0].applicationData;
        // 12.0 itself takes the else branch, so the loop covers 2.5 and the boundary value, which
        // already counts as a later version.
        if (version < 12.0) {
            ASSERT_TRUE(added.airSync && added.airSync->body && fetched.airSync && fetched.airSync->body);
            EXPECT_EQ(added.airSync->body->data, QStringLiteral("added"));
            EXPECT_EQ(fetched.airSync->body->data, QStringLiteral("fetched"));
            // The XML has no type for the body. At 2.5 the parser has to supply 1 itself, so that
            // readers of the AirSyncBase body need no special case for old servers.
            EXPECT_EQ(fetched.airSync->body->type, 1);
            // The value comes from the Email page's BodyTruncated, sent as 0 next to the body, and
            // ends up in the same AirSyncBase body object.
            EXPECT_EQ(fetched.airSync->body->truncated, false);
        } else {
            EXPECT_FALSE(added.airSync);
            EXPECT_FALSE(fetched.airSync);
            // The Email slot is filled even though its elements were skipped: meeting an Email
            // element is enough to create the parser. A filled slot therefore does not prove that
            // a field was read.
            EXPECT_TRUE(added.email && fetched.email);
        }
    }
}

// The parsers of an item share storage; each stays whole while anything holds it, after the
// reply, its other parsers and the item holder are gone. A copy of a holder holds its parsers too.
TEST(SyncResponse, ItemParsersOutliveTheReplyAndEachOther) {
    // The two items put their pages in a different order. The first goes from Email to
    // AirSyncBase, back to Email and on to Email2; the second starts with Email2. Storage shared
    // by an item's parsers must work whichever of them is met first.
    const auto wbxml = testsupport::xmlToWbxml(QStringLiteral(
        "<?xml version=\"1.0\"?><!DOCTYPE ActiveSync PUBLIC \"-//MICROSOFT//DTD ActiveSync//EN\" "
        "\"http://www.microsoft.com/\"><Sync xmlns=\"AirSync:\" xmlns:email=\"Email:\" "
        "xmlns:airsyncbase=\"AirSyncBase:\" xmlns:email2=\"Email2:\"><Collections><Collection>"
        "<SyncKey>2</SyncKey><CollectionId>inbox</CollectionId><Status>1</Status><Commands>"
        "<Add><ServerId>7:1</ServerId><ApplicationData><email:Subject>first</email:Subject>"
        "<airsyncbase:Body><airsyncbase:Type>1</airsyncbase:Type><airsyncbase:Data>one</airsyncbase:Data>"
        "</airsyncbase:Body><email:Flag/><email2:Sender>s1@example.com</email2:Sender></ApplicationData></"
        "Add>"
        "<Add><ServerId>7:2</ServerId><ApplicationData><email2:Sender>s2@example.com</email2:Sender>"
        "<email:Subject>second</email:Subject><airsyncbase:NativeBodyType>2</airsyncbase:NativeBodyType>"
        "</ApplicationData></Add></Commands></Collection></Collections></Sync>"));
    ASSERT_TRUE(wbxml);
    // These handles are declared outside the block below so that they outlive the response. Each
    // item gives up two of its parsers, and firstCopy takes the whole holder of the first item.
    std::shared_ptr<EmailParser> firstMail;
    std::shared_ptr<AirSyncBodyParser> firstBody;
    std::shared_ptr<Email2Parser> secondEmail2;
    std::shared_ptr<AirSyncParser> secondAirSync;
    SyncApplicationData firstCopy;
    {
        // The block sets the lifetime under test: at its closing brace the response, the
        // collection pointer and secondCopy are destroyed, and just the handles declared above
        // remain.
        SyncResponse response(*wbxml);
        response.parse();
        const auto collection = response.syncCollectionForFolderId(QStringLiteral("inbox"));
        ASSERT_TRUE(collection && collection->commands);
        const auto& adds = collection->commands->addedCommands();
        ASSERT_EQ(adds.size(), 2u);
        ASSERT_TRUE(adds[0].applicationData && adds[1].applicationData);
        EXPECT_EQ(filledSlots(*adds[0].applicationData), QStringLiteral("airSync email email2"));
        EXPECT_EQ(filledSlots(*adds[1].applicationData), QStringLiteral("airSync email email2"));
        firstMail = adds[0].applicationData->email;
        ASSERT_TRUE(adds[0].applicationData->airSync);
        // The body is a parser nested inside the AirSyncBase parser. It is kept without its
        // parent, so holding the inner object must be enough to keep the shared storage alive.
        firstBody = adds[0].applicationData->airSync->body;
        secondEmail2 = adds[1].applicationData->email2;
        secondAirSync = adds[1].applicationData->airSync;
        // Copying the holder copies its pointers, not the parsed fields, so the copy and the
        // original look at the same parser objects.
        firstCopy = *adds[0].applicationData;
        // A copy assigned back to its holder leaves the holder's parsers where they were (in its own
        // block, which must not come to own itself: a leak the leak checker reports).
        const SyncApplicationData secondCopy = *adds[1].applicationData;
        *adds[1].applicationData = secondCopy;
        // The raw addresses are compared, because equal field values would not show whether the
        // assignment had moved or duplicated the parser.
        EXPECT_EQ(adds[1].applicationData->email.get(), secondCopy.email.get());
    }
    // From here on the reply is gone, and each read goes through a handle saved in the block.
    ASSERT_TRUE(firstMail && firstBody && secondEmail2 && secondAirSync);
    EXPECT_EQ(firstMail->subject, QStringLiteral("first"));
    EXPECT_TRUE(firstMail->flag);
    EXPECT_EQ(firstBody->data, QStringLiteral("one"));
    EXPECT_EQ(secondEmail2->sender, QStringLiteral("s2@example.com"));
    EXPECT_EQ(secondAirSync->nativeBodyType, 2);
    // The handles are now dropped one at a time, with a read through another handle after each
    // step. Mail and body belong to the same item, so the body must not depend on the mail parser
    // still being held.
    firstMail.reset();
    EXPECT_EQ(firstBody->type, 1);
    secondEmail2.reset();
    // Null because the second item sent a NativeBodyType but no Body. The read also shows that the
    // AirSyncBase parser survives the release of its Email2 neighbour.
    EXPECT_FALSE(secondAirSync->body);
    // With this handle gone, firstCopy is the last owner of the first item's parsers, and the
    // checks below depend on the copied holder alone.
    firstBody.reset();
    ASSERT_TRUE(firstCopy.email && firstCopy.airSync && firstCopy.airSync->body && firstCopy.email2);
    EXPECT_EQ(firstCopy.email->subject, QStringLiteral("first"));
    EXPECT_EQ(firstCopy.airSync->body->data, QStringLiteral("one"));
    EXPECT_EQ(firstCopy.email2->sender, QStringLiteral("s1@example.com"));
}

TEST(SyncResponse, StatusOnlyReply) {
    // A reply with a status and no collections is a valid one: parse() returns normally and the
    // error has to be read from status(). Here that is 3, an invalid sync key.
    const auto response = parsed(QStringLiteral("reply-status-only.xml"));
    EXPECT_EQ(response->status(), 3);
    EXPECT_EQ(response->limit(), 0);
    EXPECT_TRUE(response->collections().empty());
    EXPECT_FALSE(response->syncCollectionForFolderId(QStringLiteral("5")));

    // This builds a response from a bare status, without reply bytes and without a call to
    // parse(). It can be queried like a parsed one, and its collection list is empty.
    const auto made = SyncResponse::createWithStatus(12);
    EXPECT_EQ(made->status(), 12);
    EXPECT_TRUE(made->collections().empty());
}

TEST(SyncResponse, ReplyThatIsNotSyncFails) {
    // The response is constructed outside EXPECT_THROW on purpose: a wrong root must be noticed by
    // parse(), while construction has to succeed.
    SyncResponse response(encodedFixture(QStringLiteral("reply-wrong-root.xml")));
    EXPECT_THROW(response.parse(), ParserException);
    // Exactly one line: the mismatch is logged where it is found and not again while the exception
    // travels up to the caller.
    EXPECT_EQ(testsupport::loggedLinesContaining(QStringLiteral("Parser - expected 5, read 470")).size(), 1u);
}

TEST(SyncResponse, BrokenRepliesEndInParserException) {
    const QByteArray full = encodedFixture(QStringLiteral("reply-full.xml"));
    // This guards the loops below. An empty array from a failed fixture would let the first loop
    // run zero times and pass, and would make size() - 4 negative in the damage loop.
    ASSERT_GT(full.size(), 100);
    // Every cut short of the root element's END fails; nothing else may happen.
    for (qsizetype length = 0; length < full.size(); ++length) {
        // Constructor and parse() are both inside the statement, so either may throw. An exception
        // of another type, or none, counts as a failure, reported with the cut length.
        EXPECT_THROW(
            {
                SyncResponse response(full.left(length));
                response.parse();
            },
            ParserException)
            << length;
    }
    // A status that is not a number.
    const QString xml = testsupport::readFixture(QStringLiteral("activesync/sync/reply-status-only.xml"))
                            .replace(QStringLiteral(">3<"), QStringLiteral(">3x<"));
    // The text "3x" starts with a valid number. The test requires the whole text to be numeric, so
    // a conversion that stopped at the first bad character and returned 3 would fail.
    SyncResponse notANumber(testsupport::xmlToWbxml(xml).value_or(QByteArray()));
    EXPECT_THROW(notANumber.parse(), ParserException);

    // Random damage: either a reply or ParserException, never anything else.
    std::mt19937 random(20240305);
    // Counts the rounds that still gave a reply. If the damage made each round throw, the loop
    // would pass without testing the path where altered values are accepted.
    int parsedCount = 0;
    // The seed is fixed and the generator's sequence is laid down by the C++ standard, so each run
    // makes the same damage and a failing round can be repeated. The raw numbers are reduced with
    // % because the results of the library's distributions may differ between implementations.
    for (int round = 0; round < 3000; ++round) {
        // Each round starts from a fresh copy, so damage does not build up and a round has at most
        // four changed bytes.
        QByteArray damaged = full;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            // The first four bytes stay as they are. For a reply of 100 bytes the position is 4 +
            // random % 96, which is 4 to 99, so the last byte can be hit but nothing beyond it.
            const auto at = static_cast<qsizetype>(4 + random() % static_cast<quint32>(damaged.size() - 4));
            // The new byte may equal the old one and a position may come up twice, so a round can
            // change fewer bytes than planned, or none.
            damaged[at] = static_cast<char>(random() & 0xFF);
        }
        // Just ParserException is swallowed. An exception of another type leaves the test body and
        // fails the test, which is the point of the loop.
        try {
            SyncResponse response(damaged);
            response.parse();
            ++parsedCount;
        } catch (const ParserException&) {
        }
    }
    EXPECT_GT(parsedCount, 0);
}

TEST(SyncCollection, MoreAvailableForServerType) {
    // The values are separate bits so that a case can combine them: ChangeResponse |
    // DeleteResponse is 1 + 8 = 9. Content 0 and NoResponses are different cases: the first
    // creates an empty SyncResponses object, the second leaves the pointer null.
    enum Content {
        ChangeResponse = 1,
        AddResponse = 2,
        FetchResponse = 4,
        DeleteResponse = 8,
        AnyCommand = 16,
        NoResponses = 32
    };
    // The last two members are the expected results for the two server types, both asked of the
    // same collection.
    struct Case {
        const char* what;
        bool moreAvailable;
        int content;
        bool exchange;
        bool lotusNotes;
    };
    // For Exchange the flag is passed on as sent. For Lotus Notes it is turned off when there are
    // change responses and neither adds, fetches nor commands. Deletes make no difference: 1 and 1
    // | 8 give false, while 1 | 2, 1 | 4 and 1 | 16 give true, as do empty or absent responses.
    const Case cases[] = {
        {"no MoreAvailable", false, ChangeResponse, false, false},
        {"only change responses", true, ChangeResponse, true, false},
        {"change and delete responses", true, ChangeResponse | DeleteResponse, true, false},
        {"change and add responses", true, ChangeResponse | AddResponse, true, true},
        {"change and fetch responses", true, ChangeResponse | FetchResponse, true, true},
        {"change responses and a command", true, ChangeResponse | AnyCommand, true, true},
        {"empty Responses", true, 0, true, true},
        {"no Responses", true, NoResponses, true, true},
    };
    // Must match the number of branches in the switch below; a new kind of command needs both a
    // branch and a higher count.
    const int commandKinds = 4;
    for (const Case& c : cases) {
        // A case with AnyCommand runs four times, once for each kind of command, since any one of
        // them has to be enough. The other cases run once, and kind then has no effect.
        for (int kind = 0; kind < ((c.content & AnyCommand) ? commandKinds : 1); ++kind) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(kind));
            SyncCollection collection;
            collection.moreAvailable = c.moreAvailable;
            if (!(c.content & NoResponses)) {
                collection.responses = std::make_shared<SyncResponses>();
                // The entries are default-constructed: the outcome has to depend on which lists
                // are filled, not on what the entries contain.
                if (c.content & ChangeResponse)
                    collection.responses->addChangedResponseToChanges({});
                if (c.content & AddResponse)
                    collection.responses->addAddedResponseToAdds({});
                if (c.content & FetchResponse)
                    collection.responses->addFetchedResponsesToFetches({});
                if (c.content & DeleteResponse)
                    collection.responses->addDeletedResponseToDeletes({});
            }
            collection.commands = std::make_shared<SyncCommands>(); // an empty Commands counts as none
            if (c.content & AnyCommand) {
                switch (kind) {
                case 0:
                    collection.commands->addAddCommandToAdds({});
                    break;
                case 1:
                    collection.commands->addChangeCommandToChanges({});
                    break;
                case 2:
                    collection.commands->addDeleteCommandToDeletes({});
                    break;
                default:
                    collection.commands->addSoftDeleteCommandToSoftDeletes({});
                    break;
                }
            }
            EXPECT_EQ(collection.moreAvailableForServerType(SyncCollection::kServerTypeExchange), c.exchange);
            EXPECT_EQ(collection.moreAvailableForServerType(SyncCollection::kServerTypeLotusNotes),
                      c.lotusNotes);
        }
    }
}

TEST(SyncCommands, AddTreatedAsChangeSharesItsContent) {
    SyncCommands commands;
    // The content holder is created here so that its address can be compared with the one in the
    // resulting change.
    SyncCommandAdd add{QStringLiteral("9:1"), std::make_shared<SyncApplicationData>()};
    commands.addAddCommandToAdds(add);
    // The add is passed in explicitly and is not taken out of the list of adds, which still has
    // one entry afterwards. Code that goes through both lists will meet the item twice.
    commands.treatAddCommandAsChangeAndAddToChanges(add, QStringLiteral("Calendar"));
    commands.treatAddCommandAsChangeAndAddToChanges(add, QString());
    ASSERT_EQ(commands.changedCommands().size(), 2u);
    EXPECT_EQ(commands.addedCommands().size(), 1u);
    EXPECT_EQ(commands.changedCommands()[0].classElement, QStringLiteral("Calendar"));
    EXPECT_EQ(commands.changedCommands()[0].serverId, QStringLiteral("9:1"));
    // Comparing shared pointers compares addresses. The change must hold the same content object
    // as the add, so an edit made through one is visible through the other.
    EXPECT_EQ(commands.changedCommands()[0].applicationData, add.applicationData);
    // The class is taken over as given: a null string stays null and is not replaced by a default.
    EXPECT_TRUE(commands.changedCommands()[1].classElement.isNull());
}

TEST(SyncResponse, StatusNames) {
    // The table repeats the texts literally, so changing a name in the implementation fails here.
    // The codes have gaps, and the loop at the end picks values from them.
    const std::pair<qint64, const char*> named[] = {
        {1, "SYNC_COMMAND_STATUS_SUCCESS"},
        {3, "SYNC_COMMAND_STATUS_INVALID_SYNC_KEY"},
        {4, "SYNC_COMMAND_STATUS_PROTOCOL_ERROR"},
        {5, "SYNC_COMMAND_STATUS_SERVER_ERROR"},
        {6, "SYNC_COMMAND_STATUS_CONVERSION_ERROR"},
        {7, "SYNC_COMMAND_STATUS_CLIENT_SERVER_CONFLICT"},
        {8, "SYNC_COMMAND_STATUS_OBJECT_NOT_FOUND"},
        {9, "SYNC_COMMAND_STATUS_SYNC_NOT_COMPLETED"},
        {12, "SYNC_COMMAND_STATUS_FOLDER_HIERARCHY_CHANGED"},
        {13, "SYNC_COMMAND_STATUS_INCOMPLETE_REQUEST"},
        {14, "SYNC_COMMAND_STATUS_INVALID_WAIT_OR_HEARTBEAT"},
        {15, "SYNC_COMMAND_STATUS_INVALID_SYNC_REQUEST"},
        {16, "SYNC_COMMAND_STATUS_RETRY"},
        {126, "USER_DISABLED_FOR_SYNC"},
        {127, "USERS_DISABLED_FOR_SYNC"},
        {128, "USER_ON_LEGACY_SERVER_CANT_SYNC"},
        {129, "DEVICE_QUARANTINED"},
        {130, "STATUS_ACCESS_DENIED"},
        {131, "USER_ACCOUNT_DISABLED"},
        {139, "NOT_PROVISIONABLE_PARTIAL"},
        {140, "NEEDS_PROVISIONING_WIPE"},
        {141, "NOT_PROVISIONABLE_LEGACY_DEVICE"},
        {142, "NEEDS_PROVISIONING"},
        {143, "NEEDS_PROVISIONING_REFRESH"},
        {144, "NEEDS_PROVISIONING_INVALID"},
        {177, "TOO_MANY_PARTNERSHIPS"},
    };
    for (const auto& [status, name] : named)
        EXPECT_EQ(SyncResponse::stringForSyncResponseStatus(status), QString::fromLatin1(name)) << status;
    // Values in the gaps, 0 and a negative number must give the fallback text instead of a
    // neighbour's name. The LL suffix on each literal gives the list a single element type, which
    // the braces need in a range-based for.
    for (qint64 status : {0LL, 2LL, 10LL, 11LL, 132LL, 135LL, 138LL, 176LL, -1LL})
        EXPECT_EQ(SyncResponse::stringForSyncResponseStatus(status), QStringLiteral("Unknown")) << status;
}

} // namespace sync_response_test
