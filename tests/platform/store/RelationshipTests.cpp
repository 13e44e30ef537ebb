// Relationships: inverses kept in step, delete rules, willSave and prepareForDeletion, sub-entities.
#include "StoreTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/BatchDelete.h"
#include "platform/store/StoreError.h"
#include "storetest/Account.h"
#include "storetest/Conversation.h"
#include "storetest/Folder.h"
#include "storetest/Message.h"
#include "storetest/_Holder.h"
#include "storetest/_Lock.h"
#include "storetest/_MessageSearchResult.h"
#include "storetest/_Policy.h"
#include "storetest/_Tag.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

namespace relationship_tests {

using namespace store;
using storetest::StoreTest;

namespace {

// Finds the same row through another context. The id is taken at the time of the call, so call
// this after the save that gave the object its lasting key. The result is null when the object
// found is not a T, which the dynamic cast decides.
template <typename T>
std::shared_ptr<T> refetch(const ManagedObjectContextPtr& context, const ManagedObjectPtr& object) {
    return std::dynamic_pointer_cast<T>(context->objectWithID(object->objectID()));
}

// Collects one text attribute of the objects, sorted, so that sets can be compared whatever order
// their members come in. Base is deduced apart from T because a getter inherited from a base class
// has that base in its pointer type.
template <typename T, typename Base>
QStringList names(const std::vector<std::shared_ptr<T>>& objects, QString (Base::*get)() const) {
    QStringList out;
    for (const auto& o : objects)
        out << ((*o).*get)();
    out.sort();
    return out;
}

// Counts rows by querying the file itself, so the answer does not depend on what a context holds
// in memory. A failed query gives -1, which can't be taken for an empty table.
qint64 rowCount(const QString& path, const QString& table) {
    const auto rows = storetest::queryFile(path, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
    return rows && !rows->empty() ? rows->front().front().toLongLong() : -1;
}

// Strong pointers to the objects of one small account, so that tests can go on using them after a
// save or a delete.
struct Tree {
    std::shared_ptr<Account> account;
    std::shared_ptr<Folder> inbox, sent;
    std::vector<std::shared_ptr<Message>> messages;
};

// Builds an account with two folders and three messages, m0 to m2, all in the inbox. Nothing is
// saved: the caller adds what it needs and saves it in one go.
Tree makeTree(const ManagedObjectContextPtr& context) {
    Tree t;
    t.account = Account::insertInManagedObjectContext(context);
    t.account->setAccountId(QStringLiteral("acct"));
    t.inbox = Folder::insertInManagedObjectContext(context);
    t.inbox->setFolderId(QStringLiteral("inbox"));
    t.inbox->setAccount(t.account);
    t.sent = Folder::insertInManagedObjectContext(context);
    t.sent->setFolderId(QStringLiteral("sent"));
    // The inbox was linked from its own to-one side. This folder is linked from the account's
    // to-many side, so the tree uses both directions.
    t.account->addFoldersObject(t.sent);
    for (int i = 0; i < 3; ++i) {
        auto m = Message::insertInManagedObjectContext(context);
        m->setSubject(QStringLiteral("m%1").arg(i));
        m->setFolder(t.inbox);
        t.messages.push_back(m);
    }
    return t;
}

} // namespace

TEST_F(StoreTest, ToOneAndToManySidesStayInStepBeforeAndAfterSaving) {
    auto context = newContext();
    Tree t = makeTree(context);
    EXPECT_EQ(t.sent->account(), t.account); // set from the to-many side
    // Both folders must be there although just one of them was added through this set.
    EXPECT_EQ(names(t.account->folders(), &Folder::folderId),
              (QStringList{QStringLiteral("inbox"), QStringLiteral("sent")}));
    EXPECT_EQ(t.inbox->messagesSet().count(), 3);

    // Moving a message takes it out of its old folder.
    t.messages[0]->setFolder(t.sent);
    EXPECT_EQ(t.inbox->messagesSet().count(), 2);
    // Compares pointers, not rows: the set has to hold the very object that was moved.
    EXPECT_EQ(t.sent->messages(), (std::vector<std::shared_ptr<Message>>{t.messages[0]}));
    ASSERT_TRUE(context->save().ok());

    // A second context has none of the first one's objects, so what it shows has been through the
    // file.
    auto other = newContext();
    auto inbox = refetch<Folder>(other, t.inbox);
    auto sent = refetch<Folder>(other, t.sent);
    EXPECT_EQ(names(inbox->messages(), &Message::subject),
              (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    EXPECT_EQ(names(sent->messages(), &Message::subject), QStringList{QStringLiteral("m0")});
    EXPECT_EQ(inbox->account()->accountId(), QStringLiteral("acct"));
    // Pointer equality again: two folders that refer to one row must lead to one Account object
    // within a context.
    EXPECT_EQ(inbox->account(), sent->account());

    // A change in a saved context: the unread side learns of it when it is read.
    auto m1 = refetch<Message>(other, t.messages[1]);
    m1->setFolder(nullptr);
    // The inbox held m1 and m2 after the first save. With m1 taken out from the message's side,
    // its set must drop to m2 before anything is saved.
    EXPECT_EQ(inbox->messagesSet().count(), 1);
    ASSERT_TRUE(other->save().ok());
    // The temporary context lives to the end of the full expression, long enough for the folder to
    // be read through it.
    EXPECT_EQ(refetch<Folder>(newContext(), t.inbox)->messagesSet().count(), 1);
}

// New objects of two contexts made in turn: each save's temporary keys have gaps where the other
// context's are, and its links between new objects still reach the rows the save gave them.
TEST_F(StoreTest, LinksBetweenNewObjectsSurviveTemporaryKeysMadeInTurnWithAnotherContext) {
    auto first = newContext();
    auto second = newContext();
    // A fixed array of pairs keeps the order a, b in each turn, which is what makes the insertions
    // of the two contexts alternate.
    const std::pair<QString, ManagedObjectContextPtr> sides[] = {{QStringLiteral("a"), first},
                                                                 {QStringLiteral("b"), second}};
    std::map<QString, std::shared_ptr<Folder>> folders;
    for (const auto& [name, context] : sides) {
        auto folder = Folder::insertInManagedObjectContext(context);
        folder->setFolderId(name);
        folders[name] = folder;
    }
    for (int i = 0; i < 40; ++i) {
        for (const auto& [name, context] : sides) {
            auto m = Message::insertInManagedObjectContext(context);
            m->setSubject(name + QString::number(i));
            // Every fifth message into a folder made after it (a key made later, in another table).
            if (i % 5 == 4) {
                // Inserted after the message that will point to it, so the link can't rely on its
                // target having been made first. This happens for i = 4, 9, up to 39, eight times
                // in each context.
                auto later = Folder::insertInManagedObjectContext(context);
                later->setFolderId(name + QStringLiteral("-later") + QString::number(i));
                m->setFolder(later);
            } else {
                m->setFolder(folders[name]);
            }
        }
    }
    // Neither context is saved before both have made all their objects; a save in between would
    // break up the run of interleaved temporary keys.
    ASSERT_TRUE(first->save().ok());
    ASSERT_TRUE(second->save().ok());

    auto reader = newContext();
    for (const auto& [name, folder] : folders) {
        // Of 40 messages, the eight with i % 5 == 4 went to later folders, so 32 names are
        // expected in this one.
        QStringList expected;
        for (int i = 0; i < 40; ++i) {
            if (i % 5 != 4)
                expected << name + QString::number(i);
        }
        expected.sort();
        EXPECT_EQ(names(refetch<Folder>(reader, folder)->messages(), &Message::subject), expected)
            << name.toStdString();
    }
    auto request = FetchRequest::withEntityName(QStringLiteral("Message"));
    auto messages = reader->executeFetchRequest(request);
    ASSERT_TRUE(messages.ok());
    // Two contexts with 40 messages each. The count comes first, because the loop below would not
    // notice a lost row.
    ASSERT_EQ(messages->size(), 80u);
    for (const auto& o : *messages) {
        const auto m = std::static_pointer_cast<Message>(o);
        const QString subject = m->subject();
        // Asserted, not expected, because the folder is dereferenced a few lines below.
        ASSERT_TRUE(m->folder()) << subject.toStdString();
        // The subject tells where the message belongs: "a14" splits into "a" and 14, and as 14 % 5
        // is 4 its folder must be "a-later14". "b7" belongs to plain "b".
        const int i = subject.mid(1).toInt();
        const QString folderId =
            i % 5 == 4 ? subject.left(1) + QStringLiteral("-later") + QString::number(i) : subject.left(1);
        EXPECT_EQ(m->folder()->folderId(), folderId) << subject.toStdString();
    }
}

TEST_F(StoreTest, UnreadToManySidesCountUnsavedChangesWhenFirstRead) {
    auto setup = newContext();
    Tree t = makeTree(setup);
    ASSERT_TRUE(setup->save().ok());

    auto context = newContext();
    // Loading the folder does not read its messages, so its set too is first read after the
    // changes below.
    auto sentFolder = refetch<Folder>(context, t.sent);
    auto message = refetch<Message>(context, t.messages[2]);
    // A new object has no row yet, so a set built purely from the file would miss it.
    auto fresh = Message::insertInManagedObjectContext(context);
    fresh->setSubject(QStringLiteral("new"));
    fresh->setFolder(sentFolder);
    message->setFolder(sentFolder);
    // Inbox was never read here: reading it now sees the move away.
    auto inbox = refetch<Folder>(context, t.inbox);
    // The file still lists m0, m1 and m2 here. The set must be the stored members less the one
    // moved away without a save.
    EXPECT_EQ(names(inbox->messages(), &Message::subject),
              (QStringList{QStringLiteral("m0"), QStringLiteral("m1")}));
    // The other half of the same rule: the file has no members for this folder, and both come from
    // unsaved changes, one a saved message and one a new one.
    EXPECT_EQ(names(sentFolder->messages(), &Message::subject),
              (QStringList{QStringLiteral("m2"), QStringLiteral("new")}));
}

TEST_F(StoreTest, OneToOneRelationshipsMoveTheirPartner) {
    auto context = newContext();
    auto a = Account::insertInManagedObjectContext(context);
    a->setAccountId(QStringLiteral("a"));
    auto b = Account::insertInManagedObjectContext(context);
    b->setAccountId(QStringLiteral("b"));
    auto policy = _Policy::insertInManagedObjectContext(context);
    policy->setName(QStringLiteral("strict"));
    // Set from the account's side. The later move is made from the policy's side, so both setters
    // have to maintain the inverse.
    a->setPolicy(policy);
    EXPECT_EQ(policy->account(), a);
    ASSERT_TRUE(context->save().ok());

    policy->setAccount(b); // from the other side
    // A policy has one account, so giving it to b must also clear a's reference, though a was not
    // touched by the call.
    EXPECT_EQ(a->policy(), nullptr);
    EXPECT_EQ(b->policy(), policy);
    ASSERT_TRUE(context->save().ok());

    auto other = newContext();
    // Checks that the old owner's end is gone from the file as well; a link left there would come
    // back in a fresh context.
    EXPECT_EQ(refetch<Account>(other, a)->policy(), nullptr);
    EXPECT_EQ(refetch<Account>(other, b)->policy()->name(), QStringLiteral("strict"));
}

TEST_F(StoreTest, ManyToManyRelationshipsAreKeptFromBothSides) {
    auto context = newContext();
    Tree t = makeTree(context);
    auto work = _Tag::insertInManagedObjectContext(context);
    work->setName(QStringLiteral("work"));
    auto home = _Tag::insertInManagedObjectContext(context);
    home->setName(QStringLiteral("home"));
    t.messages[0]->addTagsObject(work);
    t.messages[0]->addTagsObject(home);
    // Linked from the tag's side, the other two from the message's. All of them must land in the
    // one join table: m0-work, m0-home and m1-work make three rows.
    work->addMessagesObject(t.messages[1]);
    EXPECT_EQ(work->messagesSet().count(), 2);
    EXPECT_EQ(t.messages[1]->tags(), (std::vector<std::shared_ptr<_Tag>>{work}));
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(rowCount(path_, QStringLiteral("_join_Message_tags")), 3);

    t.messages[0]->removeTagsObject(home);
    home->addMessagesObject(t.messages[2]);
    ASSERT_TRUE(context->save().ok());
    // One row went and one came, so the count stays at three and can't show which rows they are.
    // The names read back below do that.
    EXPECT_EQ(rowCount(path_, QStringLiteral("_join_Message_tags")), 3);

    auto other = newContext();
    EXPECT_EQ(names(refetch<_Tag>(other, work)->messages(), &Message::subject),
              (QStringList{QStringLiteral("m0"), QStringLiteral("m1")}));
    EXPECT_EQ(names(refetch<_Tag>(other, home)->messages(), &Message::subject),
              QStringList{QStringLiteral("m2")});
    EXPECT_EQ(names(refetch<Message>(other, t.messages[0])->tags(), &_Tag::name),
              QStringList{QStringLiteral("work")});

    // Deleting a message drops its join rows.
    other->deleteObject(refetch<Message>(other, t.messages[0]));
    ASSERT_TRUE(other->save().ok());
    // Left are m1-work and m2-home. The tag "work" itself stays, with one message.
    EXPECT_EQ(rowCount(path_, QStringLiteral("_join_Message_tags")), 2);
    EXPECT_EQ(refetch<_Tag>(newContext(), work)->messagesSet().count(), 1);
}

// Sets of a few members and of many (past the size from which a set indexes its keys): members
// added while new, removed before and after a save (a removal moves the last member into the
// removed one's place), and their new keys after the save, as the file and another context see them.
TEST_F(StoreTest, SetsOfFewAndManyMembersKeepThemThroughRemovalsAndSaves) {
    // Size 1 covers a set with a single member, and 15, 16 and 17 differ by one so that a change
    // of behaviour at a given size shows up next to its neighbours.
    for (const int size : {1, 3, 15, 16, 17, 40}) {
        SCOPED_TRACE(size);
        // The context is new in each round but the file is shared by all of them, so rows left
        // behind by one size would be counted by the next.
        auto context = newContext();
        Tree t = makeTree(context);
        auto tag = _Tag::insertInManagedObjectContext(context);
        tag->setName(QStringLiteral("tag%1").arg(size));
        std::vector<std::shared_ptr<Message>> added;
        for (int i = 0; i < size; ++i) {
            auto m = Message::insertInManagedObjectContext(context);
            // Padded to two digits because names() sorts as text while the expected list is built
            // in number order. Without the zero, "s10" would come before "s2".
            m->setSubject(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')));
            m->setFolder(t.sent);
            tag->addMessagesObject(m);
            tag->addMessagesObject(m); // a member added twice is there once
            added.push_back(m);
        }
        QStringList expected;
        for (int i = 0; i < size; ++i) {
            // Removes members 1, 4, 7 and so on: none of 1, one of 3, five of 16, thirteen of 40.
            // The gaps lie inside the set, so members that move into them must still be found
            // afterwards.
            if (i % 3 == 1)
                tag->removeMessagesObject(added[static_cast<size_t>(i)]);
            else
                expected << added[static_cast<size_t>(i)]->subject();
        }
        EXPECT_EQ(names(tag->messages(), &Message::subject), expected);
        ASSERT_TRUE(context->save().ok());
        // Compares with the file before any set is read back, so a pair added twice or removed
        // before the save would show as an extra row.
        EXPECT_EQ(rowCount(path_, QStringLiteral("_join_Message_tags")), expected.size());
        EXPECT_EQ(names(refetch<_Tag>(newContext(), tag)->messages(), &Message::subject), expected);

        // After the save the members hold their new keys: each is found, and removed, by them.
        for (const auto& m : added)
            EXPECT_EQ(tag->messagesSet().contains(m), expected.contains(m->subject()))
                << m->subject().toStdString();
        // Member 0 is a member at every size, since 0 % 3 is not 1. For size 1 this empties the
        // set.
        tag->removeMessagesObject(added.front());
        expected.removeAll(added.front()->subject());
        // Leaving the tag must not touch the folder, whose set still holds all the messages,
        // including the ones taken off the tag.
        EXPECT_EQ(t.sent->messagesSet().count(), size);
        ASSERT_TRUE(context->save().ok());
        EXPECT_EQ(names(refetch<_Tag>(newContext(), tag)->messages(), &Message::subject), expected);
        EXPECT_EQ(refetch<Folder>(newContext(), t.sent)->messagesSet().count(), size);
        // Clears the tag and its messages, and with them their join rows, so that the exact row
        // count at the next size starts from zero.
        context->deleteObject(tag);
        for (const auto& m : added)
            context->deleteObject(m);
        ASSERT_TRUE(context->save().ok());
    }
}

// The sets of a new object that it never used (a to-many kept by the inverse's column, the far side
// of a one-to-one, a join table) read as empty once it is saved, also while another context's save
// that filled them is not merged; the merge announces them and they are read again.
TEST_F(StoreTest, ANewObjectsUnusedSetsStayEmptyUntilAMergedSaveFillsThem) {
    using Make = std::function<ManagedObjectPtr(const ManagedObjectContextPtr&)>;
    using Relate = std::function<void(const ManagedObjectContextPtr&, const ManagedObjectPtr&)>;
    // One way of storing a relationship. The owner is made in the main context, and another
    // context later fills the owner's side under this key.
    struct Case {
        const char* kind;
        QString key;
        Make make;
        Relate relate; // in another context, to the owner as read there
    };
    const Case cases[] = {
        {"to-many by column", QStringLiteral("messages"),
         [](const ManagedObjectContextPtr& c) -> ManagedObjectPtr {
             auto folder = Folder::insertInManagedObjectContext(c);
             folder->setFolderId(QStringLiteral("inbox"));
             return folder;
         },
         [](const ManagedObjectContextPtr& c, const ManagedObjectPtr& owner) {
             Message::insertInManagedObjectContext(c)->setFolder(std::dynamic_pointer_cast<Folder>(owner));
         }},
        {"one-to-one", QStringLiteral("policy"),
         [](const ManagedObjectContextPtr& c) -> ManagedObjectPtr {
             auto account = Account::insertInManagedObjectContext(c);
             account->setAccountId(QStringLiteral("a"));
             return account;
         },
         [](const ManagedObjectContextPtr& c, const ManagedObjectPtr& owner) {
             _Policy::insertInManagedObjectContext(c)->setAccount(std::dynamic_pointer_cast<Account>(owner));
         }},
        {"join table", QStringLiteral("messages"),
         [](const ManagedObjectContextPtr& c) -> ManagedObjectPtr {
             return _Tag::insertInManagedObjectContext(c);
         },
         [](const ManagedObjectContextPtr& c, const ManagedObjectPtr& owner) {
             Message::insertInManagedObjectContext(c)->addTagsObject(std::dynamic_pointer_cast<_Tag>(owner));
         }},
    };
    // In each round the owner is saved without its relationship having been used, another context
    // fills it, and the owner's view is checked before and after the merge.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.kind);
        auto main = newContext();
        const auto owner = test.make(main);
        ASSERT_TRUE(main->save().ok());
        // Puts both kinds of relationship on one scale: the number of members for a to-many, 0 or
        // 1 for a to-one. It reads the owner afresh at each call.
        const auto members = [&] {
            return owner->entity().propertyNamed(test.key)->isToMany()
                       ? owner->countForKey(test.key)
                       : qint64(owner->objectForKey(test.key) != nullptr);
        };
        EXPECT_EQ(members(), 0);

        std::shared_ptr<const SaveChanges> saved;
        // No sender is given, so the observer hears the saves of all contexts and the handler
        // leaves out those of main. Filtering by sender isn't possible yet, as the worker is
        // created further down.
        auto saveToken = fnd::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromUtf16(kContextDidSaveNotification), nullptr, nullptr,
            [&](const fnd::Notification& n) {
                if (n.object != main.get())
                    saved = saveChanges(n);
            });
        auto worker = newContext();
        // The worker must link its own object for the owner; objects of two contexts can't be
        // related.
        test.relate(worker, worker->objectWithID(owner->objectID()));
        ASSERT_TRUE(worker->save().ok());
        // The observer refers to variables of this round, so it is let go once the one save it
        // waits for is done.
        saveToken.reset();
        // Without the captured changes there is nothing to merge, and the pointer is dereferenced
        // below.
        ASSERT_TRUE(saved);
        EXPECT_EQ(members(), 0); // not merged: the set as this context last knew it

        QStringList announced;
        // Observation starts after the foreign save and before the merge, so what is recorded
        // comes from the merge. The result is kept in a variable to keep the observation going
        // that long.
        auto observation =
            owner->observeValueForKey(test.key, [&](const QString& key, fnd::KeyValuePhase phase) {
                announced << key + (phase == fnd::KeyValuePhase::WillChange ? QStringLiteral(":will")
                                                                            : QStringLiteral(":did"));
            });
        main->mergeChanges(*saved);
        // The exact list asks for one pair of calls in the right order. A second announcement or a
        // missing "will" fails just as silence does.
        EXPECT_EQ(announced,
                  (QStringList{test.key + QStringLiteral(":will"), test.key + QStringLiteral(":did")}));
        EXPECT_EQ(members(), 1);
    }
}

// The ids of the objects, in the order committedValuesForKeys gives them (by key).
QVariantList idList(const std::vector<ManagedObjectPtr>& objects) {
    std::vector<ManagedObjectPtr> sorted = objects;
    // Lists of variants are compared by position, so both sides must be in key order. Keys are
    // read on each call: build the list for a new object after its save, not before.
    std::sort(sorted.begin(), sorted.end(), [](const ManagedObjectPtr& a, const ManagedObjectPtr& b) {
        return a->objectID().key() < b->objectID().key();
    });
    QVariantList ids;
    for (const auto& o : sorted)
        ids << QVariant::fromValue(o->objectID());
    return ids;
}

TEST_F(StoreTest, CommittedValuesOfSetKeptRelationshipsAreTheLastSavedMembers) {
    auto context = newContext();
    Tree t = makeTree(context);
    auto work = _Tag::insertInManagedObjectContext(context);
    work->setName(QStringLiteral("work"));
    auto policy = _Policy::insertInManagedObjectContext(context);
    t.account->setPolicy(policy);
    t.messages[0]->addTagsObject(work);
    t.messages[1]->addTagsObject(work);
    ASSERT_TRUE(context->save().ok());
    // Asks for one key. When the key is not in the answer, value() gives an invalid QVariant,
    // which differs from an empty list.
    const auto committed = [](const ManagedObjectPtr& o, const QString& key) {
        return o->committedValuesForKeys({key}).value(key);
    };
    const auto m = [&](int i) -> ManagedObjectPtr { return t.messages[static_cast<size_t>(i)]; };

    // Unsaved changes of every kind: a member moved away, one moved in, a new one, a deleted one, a join
    // row removed and one added, the far side of a one-to-one emptied.
    auto fresh = Message::insertInManagedObjectContext(context);
    // From here to the save, the live members and the saved ones differ for each relationship that
    // is changed.
    fresh->setFolder(t.inbox);
    t.messages[0]->setFolder(t.sent);
    context->deleteObject(t.messages[1]);
    t.messages[0]->removeTagsObject(work);
    t.messages[2]->addTagsObject(work);
    t.account->setPolicy(nullptr);

    struct Case {
        ManagedObjectPtr object;
        QString key;
        QVariant saved;
    };
    // Live, the inbox now holds m2 and the new message, and the tag holds m2. The committed values
    // must still give m0, m1, m2 and m0, m1. An unchanged set, the account's folders, is checked
    // along with them.
    const Case before[] = {
        {t.inbox, QStringLiteral("messages"), idList({m(0), m(1), m(2)})},
        {t.sent, QStringLiteral("messages"), QVariantList()},
        {t.account, QStringLiteral("folders"), idList({t.inbox, t.sent})},
        {work, QStringLiteral("messages"), idList({m(0), m(1)})},
        {t.messages[2], QStringLiteral("tags"), QVariantList()},
        {t.account, QStringLiteral("policy"), QVariant::fromValue(policy->objectID())},
        {policy, QStringLiteral("account"), QVariant::fromValue(t.account->objectID())},
    };
    for (const auto& c : before)
        EXPECT_EQ(committed(c.object, c.key), c.saved)
            << c.object->entity().name().toStdString() << "." << c.key.toStdString();
    // Asked for everything, the relationships are there too; a new object has no saved values.
    EXPECT_TRUE(t.inbox->committedValuesForKeys().contains(QStringLiteral("messages")));
    EXPECT_TRUE(fresh->committedValuesForKeys().isEmpty());

    // Read in a context that never saw the objects, the saved members come from the store.
    auto other = newContext();
    // This context has no unsaved changes, and it must not see those of the first: three messages
    // and two tagged ones are still what the file holds.
    EXPECT_EQ(committed(refetch<Folder>(other, t.inbox), QStringLiteral("messages")).toList().size(), 3);
    EXPECT_EQ(committed(refetch<_Tag>(other, work), QStringLiteral("messages")).toList().size(), 2);

    ASSERT_TRUE(context->save().ok());
    // The same questions after the save. The deleted m1 is gone from both sets it was in, and the
    // new message is listed under the key the save gave it. An emptied to-one gives an invalid
    // variant, where an empty to-many gives an empty list.
    const Case after[] = {
        {t.inbox, QStringLiteral("messages"), idList({m(2), fresh})},
        {t.sent, QStringLiteral("messages"), idList({m(0)})},
        {work, QStringLiteral("messages"), idList({m(2)})},
        {t.messages[2], QStringLiteral("tags"), idList({work})},
        {t.account, QStringLiteral("policy"), QVariant()},
        {policy, QStringLiteral("account"), QVariant()},
    };
    for (const auto& c : after)
        EXPECT_EQ(committed(c.object, c.key), c.saved)
            << c.object->entity().name().toStdString() << "." << c.key.toStdString();
}

TEST_F(StoreTest, ToOneWithoutInverseIsStoredAsIs) {
    auto context = newContext();
    Tree t = makeTree(context);
    // There is no other side to maintain here, so the link lives in the answering message alone
    // and has to be saved from there.
    t.messages[1]->setReplyTo(t.messages[0]);
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(refetch<Message>(newContext(), t.messages[1])->replyTo()->subject(), QStringLiteral("m0"));
}

TEST_F(StoreTest, CascadeDeletesTheTreeAndNullifyEmptiesTheOtherSide) {
    auto context = newContext();
    Tree t = makeTree(context);
    auto policy = _Policy::insertInManagedObjectContext(context);
    t.account->setPolicy(policy);
    ASSERT_TRUE(context->save().ok());

    // Nullify: a deleted message leaves its folder.
    context->deleteObject(t.messages[0]);
    EXPECT_TRUE(t.messages[0]->isDeleted());
    // Applies the delete rules without saving, so the inbox can be checked while the deletion is
    // still pending.
    context->processPendingChanges();
    EXPECT_EQ(t.inbox->messagesSet().count(), 2);
    ASSERT_TRUE(context->save().ok());
    // Once its row is gone the object is cut off from the context, though the test still holds a
    // pointer to it.
    EXPECT_EQ(t.messages[0]->managedObjectContext(), nullptr);
    EXPECT_EQ(rowCount(path_, QStringLiteral("Message")), 2);

    // Cascade: account -> folders -> messages, account -> policy.
    Account::deletionsPrepared = 0;
    auto other = newContext();
    // Nothing but the account is loaded by this test in the new context, so the cascade has to
    // find the folders, messages and policy through the store.
    other->deleteObject(refetch<Account>(other, t.account));
    ASSERT_TRUE(other->save().ok());
    EXPECT_EQ(Account::deletionsPrepared, 1);
    // Tables carry the entity names, so the class _Policy is stored in "Policy".
    for (const char* table : {"Account", "Folder", "Message", "Policy"})
        EXPECT_EQ(rowCount(path_, QString::fromLatin1(table)), 0) << table;
}

namespace {

// Two accounts: "acct" (policy, two folders, messages with tags, a conversation that also holds a
// message of the other account, a message answering another) and "keep" (a folder and a message
// sharing a tag). Built in the same order, it gets the same keys in every new store.
std::shared_ptr<Account> makeTwoAccounts(const ManagedObjectContextPtr& context) {
    // Saves nothing and returns the account to be deleted. The second account is reachable from
    // the first through the shared tag and the conversation, which is where a delete could go too
    // far.
    Tree t = makeTree(context);
    t.account->setPolicy(_Policy::insertInManagedObjectContext(context));
    auto shared = _Tag::insertInManagedObjectContext(context);
    shared->setName(QStringLiteral("shared"));
    auto own = _Tag::insertInManagedObjectContext(context);
    own->setName(QStringLiteral("own"));
    t.messages[0]->addTagsObject(shared);
    t.messages[1]->addTagsObject(own);
    // Both messages of this answer belong to the deleted account, so the reference goes together
    // with its row.
    t.messages[2]->setReplyTo(t.messages[0]);
    auto conversation = Conversation::insertInManagedObjectContext(context);
    conversation->setConversationId(QStringLiteral("c1"));
    conversation->setFolder(t.sent);
    // Also keeps the conversation alive: one without messages deletes itself when it is saved.
    t.messages[1]->setConversation(conversation);

    auto keep = Account::insertInManagedObjectContext(context);
    keep->setAccountId(QStringLiteral("keep"));
    auto folder = Folder::insertInManagedObjectContext(context);
    folder->setFolderId(QStringLiteral("keep-inbox"));
    folder->setAccount(keep);
    auto kept = Message::insertInManagedObjectContext(context);
    kept->setSubject(QStringLiteral("kept"));
    kept->setFolder(folder);
    kept->addTagsObject(shared);
    // The one link from a surviving row to a deleted one. The message has to stay, with its
    // conversation cleared.
    kept->setConversation(conversation);
    return t.account;
}

// Every row of every table of the file (the store's bookkeeping aside), by table.
std::map<QString, std::vector<QStringList>> everyRow(const QString& path) {
    std::map<QString, std::vector<QStringList>> rows;
    // Takes the table names from the file, so a table added to the model is compared without a
    // change here.
    const auto tables = storetest::queryFile(
        path,
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '_store_%'"));
    for (const auto& table : tables.value_or(std::vector<QStringList>{}))
        rows[table.at(0)] =
            storetest::queryFile(path, QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1, 2").arg(table.at(0)))
                .value_or(std::vector<QStringList>{{QStringLiteral("unreadable")}});
    return rows;
}

} // namespace

// A batch delete leaves the store as deleting the account object by object does: the account, its
// policy, folders, their messages and conversations gone, the join rows of the deleted messages gone,
// the other account's message out of the deleted conversation, the shared tag kept.
TEST_F(StoreTest, ABatchDeleteLeavesTheRowsAnObjectByObjectDeleteLeaves) {
    // The object by object delete needs a file of its own, since the two results are compared as
    // whole files, keys included.
    const QString objectPath = storetest::storePath(QStringLiteral("objects.sqlite"));
    auto objects = ManagedObjectContext::create();
    objects->setPersistentStoreCoordinator(storetest::openStore(objectPath));
    auto account = makeTwoAccounts(objects);
    ASSERT_TRUE(objects->save().ok());
    objects->deleteObject(account);
    ASSERT_TRUE(objects->save().ok());

    auto context = newContext();
    auto batched = makeTwoAccounts(context);
    ASSERT_TRUE(context->save().ok());
    Account::deletionsPrepared = 0;
    // Takes ids, not objects, and works on saved rows, so the graph has to be saved first.
    const auto deleted = deleteObjectGraphsInStore(*context, {batched->objectID()});
    ASSERT_TRUE(deleted.ok()) << deleted.error().localizedDescription().toStdString();
    EXPECT_EQ(*deleted, 8); // the account, its policy, two folders, three messages and the conversation
    EXPECT_EQ(Account::deletionsPrepared, 0); // no hook asked for

    const auto expected = everyRow(objectPath);
    // Two files that gave no tables at all would compare as equal, so the comparison counts only
    // if there are rows to compare.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(everyRow(path_), expected);
    EXPECT_EQ(rowCount(path_, QStringLiteral("Account")), 1);
    // Both tags are left, also the one whose sole message was deleted: tags are not owned by
    // messages.
    EXPECT_EQ(rowCount(path_, QStringLiteral("Tag")), 2);
    // The rows are already gone from the file, so the context must have nothing left to save.
    EXPECT_FALSE(context->hasChanges());
}

// What the other contexts and the deleting one hear: the deleting context's objects of deleted rows
// leave it with one objects-did-change notice, a surviving object that referred to a deleted one
// loses the reference, another context merges the did-save notice like any save's, and the hooks
// run once for the objects their predicates admit.
TEST_F(StoreTest, ABatchDeleteIsHeardOnceAndMergedByOtherContexts) {
    auto context = newContext();
    auto account = makeTwoAccounts(context);
    ASSERT_TRUE(context->save().ok());
    // Read before the delete, because the account can't be asked for its folders afterwards. The
    // pointers keep the objects alive for the checks.
    auto folders = account->folders();
    // Loads the surviving message into the deleting context, so there is an object in memory whose
    // reference has to be cleared, not just a column in the file. The lambda runs on the spot to
    // build the request.
    auto kept = context->fetch<Message>([] {
        auto request = FetchRequest::withEntityName(QStringLiteral("Message"));
        request.predicate = key(QStringLiteral("subject")) == QStringLiteral("kept");
        return request;
    }());
    ASSERT_TRUE(kept.ok() && kept->size() == 1);
    auto other = newContext();
    auto otherAccount = refetch<Account>(other, account);
    auto otherKept = refetch<Message>(other, kept->front());
    // Reads the conversation here as well, so the other context holds a reference that the merge
    // has to take away.
    ASSERT_TRUE(otherAccount && otherKept && otherKept->conversation());

    std::vector<std::shared_ptr<const ObjectChanges>> notices;
    // Bound to the deleting context: notices of the other context would spoil the count of one.
    auto token = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kObjectsDidChangeNotification), context.get(), nullptr,
        [&](const fnd::Notification& n) { notices.push_back(objectChanges(n)); });
    std::shared_ptr<const SaveChanges> saved;
    auto saveToken = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kContextDidSaveNotification), context.get(), nullptr,
        [&](const fnd::Notification& n) { saved = saveChanges(n); });

    Account::deletionsPrepared = 0;
    // A hook pairs an entity with a predicate. The first admits the account being deleted. The
    // second admits "keep", which is not part of this delete, so it must not add to the counter.
    const auto deleted = deleteObjectGraphsInStore(
        *context, {account->objectID()},
        {{QStringLiteral("Account"), Predicate::truePredicate()},
         {QStringLiteral("Account"), key(QStringLiteral("accountId")) == QStringLiteral("keep")}});
    token.reset();
    saveToken.reset();
    ASSERT_TRUE(deleted.ok()) << deleted.error().localizedDescription().toStdString();
    EXPECT_EQ(Account::deletionsPrepared, 1);

    // One notice for the whole graph, not one per object or per entity.
    ASSERT_EQ(notices.size(), 1u);
    ASSERT_TRUE(notices.front());
    // Searches by pointer, so the notice must carry the same objects the test already holds.
    const auto heard = [&](const ManagedObjectPtr& object) {
        const auto& list = notices.front()->deleted;
        return std::find(list.begin(), list.end(), object) != list.end();
    };
    EXPECT_TRUE(heard(account));
    for (const auto& folder : folders)
        EXPECT_TRUE(heard(folder));
    EXPECT_EQ(account->managedObjectContext(), nullptr);
    // The object still answers that it was deleted after it has lost its context, so holders of an
    // old pointer can tell.
    EXPECT_TRUE(account->isDeleted());
    for (const auto& folder : folders)
        EXPECT_EQ(folder->managedObjectContext(), nullptr);
    EXPECT_EQ(kept->front()->conversation(), nullptr);
    // The shared tag survives, so the surviving message keeps it; only the conversation is
    // cleared.
    EXPECT_EQ(kept->front()->tags().size(), 1u);

    ASSERT_TRUE(saved);
    // The same eight rows as in the count of the test above. The one updated row is the message
    // that lost its conversation.
    EXPECT_EQ(saved->deleted.size(), 8u);
    ASSERT_EQ(saved->updated.size(), 1u);
    EXPECT_EQ(saved->updated.front(), kept->front()->objectID());
    other->mergeChanges(*saved);
    EXPECT_EQ(otherAccount->managedObjectContext(), nullptr);
    EXPECT_EQ(otherKept->conversation(), nullptr);
}

// A batch delete that cannot be done whole changes nothing: a deny rule that still holds a row, a
// context with unsaved changes, an id of no saved row.
TEST_F(StoreTest, ABatchDeleteThatCannotBeDoneWholeChangesNothing) {
    auto context = newContext();
    // Three locks serve three purposes: this one has a holder and can't go, "free" has none and
    // can, and "gone" below supplies the id of a row that no longer exists.
    auto held = _Lock::insertInManagedObjectContext(context);
    _Holder::insertInManagedObjectContext(context)->setLock(held);
    auto free = _Lock::insertInManagedObjectContext(context);
    auto account = makeTwoAccounts(context);
    ASSERT_TRUE(context->save().ok());
    auto gone = _Lock::insertInManagedObjectContext(context);
    ASSERT_TRUE(context->save().ok());
    // Copied while the object is still saved, so it is a proper saved id whose row the next save
    // removes.
    const ManagedObjectID goneId = gone->objectID();
    context->deleteObject(gone);
    ASSERT_TRUE(context->save().ok());
    // Taken after all the set-up saves. Each refused delete is compared with this picture.
    const auto before = everyRow(path_);

    // One reason for refusal with the error code it must give. The arrange step runs after the
    // rollback and just before the delete.
    struct Case {
        const char* what;
        ManagedObjectID id;
        std::function<void()> arrange;
        qint64 code;
    };
    // The list is built before the loop, so the lock of the last case is inserted here and dropped
    // again by the first rollback. Its id was never saved, and no pending insert is left to cause
    // the refusal by another route.
    const std::vector<Case> cases = {
        {"a holder left", held->objectID(), [] {}, kValidationRelationshipDeniedDeleteError},
        {"unsaved changes", account->objectID(),
         [&] { free->setValueForKey(QStringLiteral("name"), QStringLiteral("x")); },
         kPersistentStoreSaveError},
        {"a deleted row", goneId, [] {}, kManagedObjectReferentialIntegrityError},
        {"a new object", _Lock::insertInManagedObjectContext(context)->objectID(), [] {}, kCoreDataError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left in the context. Without it the change made for "unsaved
        // changes" would still be pending and the next case would fail for that reason instead of
        // its own.
        context->rollback();
        c.arrange();
        const auto deleted = deleteObjectGraphsInStore(*context, {c.id});
        ASSERT_FALSE(deleted.ok());
        EXPECT_EQ(deleted.error().code(), c.code);
        // Compares whole tables, so a delete that got halfway before it was refused would show.
        EXPECT_EQ(everyRow(path_), before);
    }
    context->rollback();
    // The refusals must leave the objects in memory alone too: the account is still in its
    // context, and the lock still has its holder.
    EXPECT_EQ(account->managedObjectContext(), context);
    EXPECT_EQ(held->holders().size(), 1u);
    // After four refusals the same context can still do a batch delete. This lock has no holder,
    // so the deny rule lets it go, and it counts as one row.
    const auto deleted = deleteObjectGraphsInStore(*context, {free->objectID()});
    ASSERT_TRUE(deleted.ok());
    EXPECT_EQ(*deleted, 1);
}

TEST_F(StoreTest, DenyRuleStopsTheSaveUntilTheHoldersGoToo) {
    auto context = newContext();
    auto lock = _Lock::insertInManagedObjectContext(context);
    auto holder = _Holder::insertInManagedObjectContext(context);
    holder->setLock(lock);
    ASSERT_TRUE(context->save().ok());

    // Deletes the lock but not its holder. The rule is enforced when saving, so the error is
    // looked for there.
    context->deleteObject(lock);
    const auto status = context->save();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), kValidationRelationshipDeniedDeleteError);
    EXPECT_EQ(rowCount(path_, QStringLiteral("Lock")), 1);
    // The refused deletion stays pending. That is why deleting the holder below is enough for the
    // next save to remove both.
    EXPECT_TRUE(context->hasChanges());

    context->deleteObject(holder);
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(rowCount(path_, QStringLiteral("Lock")), 0);
    EXPECT_EQ(rowCount(path_, QStringLiteral("Holder")), 0);
}

TEST_F(StoreTest, WillSaveMayDeleteObjectsAndRunsUntilNothingChanges) {
    auto context = newContext();
    Tree t = makeTree(context);
    // Given no messages, so it meets the condition for deleting itself during its very first save.
    auto empty = Conversation::insertInManagedObjectContext(context);
    empty->setConversationId(QStringLiteral("empty"));
    auto busy = Conversation::insertInManagedObjectContext(context);
    busy->setConversationId(QStringLiteral("busy"));
    busy->addMessagesObject(t.messages[0]);
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(rowCount(path_, QStringLiteral("Conversation")), 1); // the empty one deleted itself

    // The last message leaves: the conversation is changed (its inverse) and goes at the next save.
    auto other = newContext();
    // Changes the message alone. The conversation is not loaded by the test and has to be reached
    // through the inverse.
    refetch<Message>(other, t.messages[0])->setConversation(nullptr);
    ASSERT_TRUE(other->save().ok());
    EXPECT_EQ(rowCount(path_, QStringLiteral("Conversation")), 0);
}

TEST_F(StoreTest, AWillSaveThatNeverSettlesFailsTheSave) {
    auto context = newContext();
    Tree t = makeTree(context);
    auto conversation = Conversation::insertInManagedObjectContext(context);
    conversation->addMessagesObject(t.messages[0]);
    // Static, so it affects every conversation saved from now on. It is cleared right after the
    // save, before any assertion that could end the test and leave it set for later ones.
    Conversation::restless = true;
    const auto status = context->save();
    Conversation::restless = false;
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), kPersistentStoreSaveError);
    // The save gives up before any row is written, not after a part of them.
    EXPECT_EQ(rowCount(path_, QStringLiteral("Conversation")), 0);
    // With the flag off, the same context saves what it still holds; the failure did not lose the
    // new objects.
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(rowCount(path_, QStringLiteral("Conversation")), 1);
}

TEST_F(StoreTest, SubEntitiesShareTheTableAndAreFetchedOnlyWhenAsked) {
    auto context = newContext();
    Tree t = makeTree(context);
    auto result = _MessageSearchResult::insertInManagedObjectContext(context);
    result->setSubject(QStringLiteral("found"));
    result->setSearchUID(QStringLiteral("s1"));
    result->setFolder(t.inbox); // inherited relationship
    ASSERT_TRUE(context->save().ok());
    // Three plain messages and the search result share one table, so the row count is four.
    EXPECT_EQ(rowCount(path_, QStringLiteral("Message")), 4);

    auto other = newContext();
    auto request = FetchRequest::withEntityName(QStringLiteral("Message"));
    auto all = other->fetch<Message>(request);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->size(), 4u);
    // The same request is used again with one setting changed, so the drop from four to three
    // comes from that setting alone.
    request.includesSubentities = false;
    auto plain = other->fetch<Message>(request);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->size(), 3u);
    auto results = other->fetch<_MessageSearchResult>(
        FetchRequest::withEntityName(QStringLiteral("MessageSearchResult")));
    ASSERT_TRUE(results.ok());
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ(results->front()->searchUID(), QStringLiteral("s1"));
    // The folder's relationship holds every kind of message, each as its own class.
    auto inbox = refetch<Folder>(other, t.inbox);
    // Counts by the actual class of each object. Had the relationship built plain messages for all
    // rows, the total would still be four but this count would be zero.
    int searchResults = 0;
    for (const auto& m : inbox->messages())
        searchResults += std::dynamic_pointer_cast<_MessageSearchResult>(m) != nullptr;
    EXPECT_EQ(searchResults, 1);
    EXPECT_EQ(inbox->messagesSet().count(), 4);
}

TEST_F(StoreTest, ObjectsOfAnotherContextCannotBeRelated) {
    auto a = newContext();
    auto b = newContext();
    auto folder = Folder::insertInManagedObjectContext(a);
    auto message = Message::insertInManagedObjectContext(b);
    message->setFolder(folder);
    // The setter returns nothing to check here, so the refusal shows in the relationship staying
    // empty.
    EXPECT_EQ(message->folder(), nullptr);
    // The keyed setter reports the refusal as false. The pair shows two reasons: a folder of
    // another context, and an object of the right context that is not a folder.
    EXPECT_FALSE(message->setObjectForKey(u"folder", folder));
    EXPECT_FALSE(message->setObjectForKey(u"folder", message)); // wrong entity
}

} // namespace relationship_tests
