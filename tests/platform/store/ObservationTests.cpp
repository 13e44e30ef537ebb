// Announcements of changes, key paths, whole-relationship setters and the objects-did-change list.
#include "LogCapture.h"
#include "StoreTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "storetest/Account.h"
#include "storetest/Folder.h"
#include "storetest/Message.h"
#include "storetest/_Tag.h"

namespace observation_tests {

using namespace store;
using namespace Qt::StringLiterals;
using storetest::StoreTest;

// One list collects what all three observers hear, so the test checks the order of announcements
// across two objects as well as their number.
TEST_F(StoreTest, ChangesAreAnnouncedOnTheirKeysAndScalarKeys) {
    auto context = newContext();
    auto account = Account::insertInManagedObjectContext(context);
    auto folder = Folder::insertInManagedObjectContext(context);
    QStringList heard;
    const auto record = [&](const QString& key, fnd::KeyValuePhase phase) {
        // Each entry is the key plus its phase, so a change that is announced properly leaves a
        // will and did pair, such as portValue:will and portValue:did.
        heard << key + (phase == fnd::KeyValuePhase::WillChange ? u":will"_s : u":did"_s);
    };
    auto a = account->observeValueForKey(u"portValue", record);
    auto b = account->observeValueForKey(u"folders", record);
    auto c = folder->observeValueForKey(u"account", record);
    account->setPortValue(1);
    account->setPortValue(1);          // no change, no announcement
    account->setPrimitivePortValue(2); // primitive: silent, but a change all the same
    folder->setAccount(account);
    // Only the first setPortValue(1) shows up for portValue. The single setAccount call yields two
    // pairs: the inverse folders on the account opens and closes before account on the folder
    // begins.
    EXPECT_EQ(heard, (QStringList{u"portValue:will"_s, u"portValue:did"_s, u"folders:will"_s,
                                  u"folders:did"_s, u"account:will"_s, u"account:did"_s}));
    // The value written through the primitive setter is what the ordinary getter returns.
    EXPECT_EQ(account->portValue(), 2);
}

TEST_F(StoreTest, KeyPathsAndWholeRelationshipSetters) {
    auto context = newContext();
    auto account = Account::insertInManagedObjectContext(context);
    account->setAccountId(u"acct"_s);
    auto folder = Folder::insertInManagedObjectContext(context);
    folder->setFolderId(u"f"_s);
    folder->setAccount(account);
    std::vector<std::shared_ptr<Message>> messages;
    for (int i = 0; i < 3; ++i) {
        messages.push_back(Message::insertInManagedObjectContext(context));
        messages.back()->setSubject(u"m%1"_s.arg(i));
    }
    folder->setMessages({messages[0], messages[1]});
    EXPECT_EQ(messages[0]->valueForKeyPath(u"folder.account.accountId"), QVariant(u"acct"_s));
    EXPECT_EQ(folder->valueForKeyPath(u"messages.@count"), QVariant(qint64(2)));
    // The third message has no folder yet, so the path meets nil on its first step and the result
    // is an invalid QVariant, not an error.
    EXPECT_FALSE(messages[2]->valueForKeyPath(u"folder.account.accountId").isValid());
    // Replacing {0, 1} with {1, 2} makes message 0 leave, message 1 stay and message 2 join. The
    // next two checks read the to-one side, which has to follow without being set itself.
    folder->setMessages({messages[1], messages[2]});
    EXPECT_EQ(messages[0]->folder(), nullptr);
    EXPECT_EQ(messages[2]->folder(), folder);
    ASSERT_TRUE(context->save().ok());
    auto other = newContext();
    // The ID is read after the save, and a second context looks it up, so the count of 2 has to
    // come from what was stored.
    auto stored = std::static_pointer_cast<Folder>(other->objectWithID(folder->objectID()));
    EXPECT_EQ(stored->messagesSet().count(), 2);
    // Message 0 had its folder set and taken away again before the save. Saving makes the current
    // values the committed ones, so nothing counts as changed.
    auto changes = messages[0]->changedValues();
    EXPECT_TRUE(changes.isEmpty());
    messages[0]->setFolder(folder);
    changes = messages[0]->changedValues();
    // A changed to-one relationship is reported as the target's ManagedObjectID, not as the
    // object. The committed value below stays nil, because message 0 was saved without a folder.
    EXPECT_EQ(changes.value(u"folder"_s).value<ManagedObjectID>(), folder->objectID());
    EXPECT_FALSE(messages[0]->committedValuesForKeys({u"folder"_s}).value(u"folder"_s).isValid());
}

TEST_F(StoreTest, ProcessPendingChangesListsWhatChangedSinceLastTime) {
    auto context = newContext();
    auto account = Account::insertInManagedObjectContext(context);
    account->setAccountId(u"a"_s);
    // The account is saved before the observer is added, so its own insertion is not heard and its
    // later edit counts as an update.
    ASSERT_TRUE(context->save().ok());

    std::vector<std::shared_ptr<const ObjectChanges>> heard;
    // Passing the context as the sender limits the observer to this context's notifications.
    auto token = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kObjectsDidChangeNotification), context.get(), nullptr,
        [&](const fnd::Notification& n) { heard.push_back(objectChanges(n)); });
    auto fresh = Account::insertInManagedObjectContext(context);
    fresh->setAccountId(u"b"_s);
    account->setDisplayName(u"changed"_s);
    context->processPendingChanges();
    ASSERT_EQ(heard.size(), 1u);
    // The new account had an attribute set after it was inserted, yet it is listed under inserted
    // only: updated must hold exactly the older account.
    EXPECT_EQ(heard[0]->inserted, std::vector<ManagedObjectPtr>{fresh});
    EXPECT_EQ(heard[0]->updated, std::vector<ManagedObjectPtr>{account});
    context->processPendingChanges(); // nothing new: nothing posted
    EXPECT_EQ(heard.size(), 1u);

    // This object was never saved, but its insertion has been announced, and its deletion is
    // announced in turn.
    context->deleteObject(fresh);
    auto fetched =
        context->executeFetchRequest(FetchRequest::withEntityName(u"Account"_s)); // fetches process too
    ASSERT_TRUE(fetched.ok());
    // Only the saved account is found; the deleted one is not in the result.
    EXPECT_EQ(fetched->size(), 1u);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1]->deleted, std::vector<ManagedObjectPtr>{fresh});
}

TEST_F(StoreTest, CustomValueTransformersStoreTheirOwnBytes) {
    // Unknown bytes read back as nil instead of failing the fetch.
    registerValueTransformer(u"PropertyList"_s,
                             *valueTransformerNamed(QString::fromUtf16(kDefaultValueTransformerName)));
    auto context = newContext();
    auto account = Account::insertInManagedObjectContext(context);
    account->setAccountId(u"a"_s);
    account->setSettings(QVariantList{u"x"_s});
    ASSERT_TRUE(context->save().ok());
    // The bytes are written by a separate process straight into the database file, past the store.
    // The UPDATE needs no WHERE clause because the table holds a single row.
    ASSERT_TRUE(testsupport::runPython(
        u"import sqlite3,sys\ndb=sqlite3.connect(sys.argv[1])\ndb.execute(\"UPDATE Account SET settings = x'00ff'\")\ndb.commit()\n"_s,
        {path_}));
    // The first context still has the list it was given, so a new one is used to make the fetch
    // decode the stored bytes.
    auto other = newContext();
    auto fetched = other->fetch<Account>(FetchRequest::withEntityName(u"Account"_s));
    ASSERT_TRUE(fetched.ok());
    ASSERT_EQ(fetched->size(), 1u);
    EXPECT_FALSE(fetched->front()->settings().isValid());
    // The undecodable column costs only its own value; the rest of the row is read as usual.
    EXPECT_EQ(fetched->front()->accountId(), u"a"_s);
}

} // namespace observation_tests
