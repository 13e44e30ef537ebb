// The mail lists over a stored folder: the message filters (read, flag, conversation by protocol
// version, VIP, search by qualifier), the conversation list's switch to messages while searching,
// stored search results kept apart from synced mail, and the attachment browser's exclusions and sorts.
#include "ListTestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/DeviceProperties.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedVIPContact.h"
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "mail/MessageItemSearchResult.h"
#include "mail/OutboxItem.h"
#include "store/ManagedObjectConversation.h"

namespace mail_list_tests {

using namespace Qt::StringLiterals;
using listtest::ListTest;

namespace {

struct Mail {
    const char* subject;
    bool read;
    bool flagged;
    const char* conversationId;
    const char* threadTopic;
    const char* from;
    const char* to;
    bool vip;
};

// Names each fetched object by a text that suits its kind, so that one comparison checks both
// content and order. Stored search results go through the message branch. An object of any other
// kind is left out, which shows up as a list that is too short.
QStringList subjectsOf(FetchResultsControllerAndDelegate& list) {
    QStringList out;
    for (const auto& o : list.fetchedObjects()) {
        if (auto m = std::dynamic_pointer_cast<MessageItem>(o))
            out << m->subject();
        else if (auto c = std::dynamic_pointer_cast<ManagedObjectConversation>(o))
            out << c->conversationId();
        else if (auto a = std::dynamic_pointer_cast<FileAttachment>(o))
            out << a->displayName();
    }
    return out;
}

// Gives the account an engine whose only detail of interest is its protocol version; the server
// and device values are fillers. Calling it again for the same account changes the version that
// lists work by, as the message filter test does when it goes from 14.1 to 12.1.
void registerProtocolVersion(const QString& accountId, double version) {
    auto engine = ActiveSyncEngine::create(
        ServerAccountInfo(u"h.test"_s, {}, u"https"_s, 443, false, {}, {}, {}),
        std::make_shared<DeviceProperties>(u"m"_s, u"t"_s, u"os"_s, u"en"_s, u"ID"_s), {}, {}, {}, false);
    engine->setEasProtocolVersionAsDouble(version);
    ASController::sharedInstance().registerEngineInstanceForAccountId(accountId, engine);
}

} // namespace

// Runs many filters over one small set of mail, then repeats the conversation filter under an
// older protocol version, and last reads the stored search results. The steps share the store but
// not the controllers, so no filter carries over from one to the next.
TEST_F(ListTest, MessageFiltersAndSearchesSelectTheFolderMail) {
    makeAccount();
    auto context = mainContext();
    auto vip = ManagedVIPContact::insertInManagedObjectContext(context);
    vip->setAccount(account_);
    vip->setContact(ManagedObjectContact::insertInManagedObjectContext(context));
    // The rows overlap on purpose. Alice is the sender of the first and the recipient of the
    // second, so a search for her tells the sender, recipient and subject qualifiers apart. The
    // two Budget mails differ in read state, flag and VIP, so each of those filters has to
    // separate them.
    const Mail mail[] = {
        {"Budget 2024", true, false, "C1", "Budget", "alice@example.com", "bob@example.com", true},
        {"Re: Budget 2024", false, true, "C1", "Budget", "bob@example.com", "alice@example.com", false},
        {"Lunch", false, false, "C2", "Lunch", "Carol <carol@example.com>", "team@example.com", false},
        {"Résumé attached", true, true, "C3", "Résumé", "dave@example.com", "hr@example.com", false},
    };
    for (int i = 0; i < 4; ++i) {
        const Mail& m = mail[i];
        auto item = MessageItem::insertInManagedObjectContext(context);
        item->setSubject(QString::fromUtf8(m.subject));
        item->setIsReadValue(m.read);
        item->setIsFlaggedValue(m.flagged);
        item->setConversationId(QString::fromUtf8(m.conversationId));
        item->setThreadTopic(QString::fromUtf8(m.threadTopic));
        item->setFromSearchString(QString::fromUtf8(m.from));
        item->setRecipientSearchString(QString::fromUtf8(m.to));
        // Later rows are newer, so a list that sorts newest first shows the table from bottom to
        // top: the fourth row, at 4000 ms, comes first.
        item->setDateTimeReceived(fnd::Date::fromMSecsSinceEpoch(1000 * (i + 1)));
        item->setParentFolder(inbox_);
        if (m.vip)
            item->setVipContact(vip);
    }
    // Mail elsewhere and a stored search result in the same folder stay out.
    auto other = MessageItem::insertInManagedObjectContext(context);
    // The subject also matches the "budget" search below, so this mail would turn up there if the
    // folder were not part of the predicate.
    other->setSubject(u"Budget elsewhere"_s);
    other->setParentFolder(drafts_);
    auto result = MessageItemSearchResult::insertInManagedObjectContext(context);
    result->setSubject(u"Budget (server result)"_s);
    // The search results list is selected by this value and not by the subject.
    result->setSearchUID(u"search-1"_s);
    result->setParentFolder(inbox_);
    ASSERT_TRUE(context->save().ok());
    registerProtocolVersion(account_->accountId(), 14.1);

    MessageFetchController list(u"messageFetchControllerCache"_s, account_, inbox_, nullptr, context);
    // A new list starts out marked although no filter has been set, so its first fetch builds a
    // predicate.
    EXPECT_TRUE(list.needNewPredicate());
    ASSERT_TRUE(list.performFetch().ok());
    EXPECT_EQ(subjectsOf(list),
              (QStringList{u"Résumé attached"_s, u"Lunch"_s, u"Re: Budget 2024"_s, u"Budget 2024"_s}));

    using Setter = std::function<void(MessageFetchController&)>;
    // Each case names the only filters set on its list. The " resume " case has a space at both
    // ends and no accents, yet must find "Résumé attached", so the text is trimmed as well as
    // compared loosely. The "subject only" case expects nothing, because "alice" occurs only in
    // sender and recipient fields.
    const struct {
        const char* name;
        Setter set;
        QStringList expected;
    } cases[] = {
        {"unread", [](auto& l) { l.setReadState(false); }, {u"Lunch"_s, u"Re: Budget 2024"_s}},
        {"read and flagged",
         [](auto& l) { l.setReadState(true), l.setFlaggedState(true); },
         {u"Résumé attached"_s}},
        {"conversation from 14.0",
         [](auto& l) { l.setConversationId(u"C1"_s); },
         {u"Re: Budget 2024"_s, u"Budget 2024"_s}},
        {"one VIP", [&](auto& l) { l.setVipContact(vip); }, {u"Budget 2024"_s}},
        {"any VIP", [](auto& l) { l.setAllVipContacts(true); }, {u"Budget 2024"_s}},
        // Search: case and accents do not matter; the qualifier picks the fields.
        {"subject, sender or recipients",
         [](auto& l) { l.setSearchString(u" resume "_s); },
         {u"Résumé attached"_s}},
        {"sender only",
         [](auto& l) { l.setSearchString(u"CAROL"_s), l.setSearchQualifier(1); },
         {u"Lunch"_s}},
        {"recipients only",
         [](auto& l) { l.setSearchString(u"alice"_s), l.setSearchQualifier(2); },
         {u"Re: Budget 2024"_s}},
        {"subject only", [](auto& l) { l.setSearchString(u"alice"_s), l.setSearchQualifier(3); }, {}},
        {"unread with subject",
         [](auto& l) { l.setReadState(false), l.setSearchString(u"budget"_s), l.setSearchQualifier(3); },
         {u"Re: Budget 2024"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case, since filters add up on a controller: the unread filter
        // left in place would hide the read mail that the VIP cases expect. All of them use the
        // same cache name, so a result wrongly reused from another case would show as a mismatch.
        MessageFetchController filtered(u"messageFetchControllerCache"_s, account_, inbox_, nullptr, context);
        c.set(filtered);
        ASSERT_TRUE(filtered.performFetch().ok());
        EXPECT_EQ(subjectsOf(filtered), c.expected);
    }

    // Below protocol 14.0 the thread topic stands in for the conversation id ("=" on threadTopic).
    registerProtocolVersion(account_->accountId(), 12.1);
    MessageFetchController older(u"messageFetchControllerCache"_s, account_, inbox_, nullptr, context);
    // The value is the fourth mail's thread topic, while its conversation id is "C3". Comparing
    // ids would find nothing, so a hit proves that the topic was used.
    older.setConversationId(u"Résumé"_s);
    ASSERT_TRUE(older.performFetch().ok());
    EXPECT_EQ(subjectsOf(older), QStringList{u"Résumé attached"_s});
    EXPECT_TRUE(older.fetchRequest().predicate->predicateFormat().contains(u"threadTopic"_s));

    // Search results: only those of the search, never in the folder's own list.
    MessageSearchResultFetchController results(u"serverMailSearchControllerCacheName"_s,
                                               account_->accountId(), nullptr, context);
    // On this controller the search string is the identifier of a search and not text to look for:
    // "search-1" equals the value stored on the result above.
    results.setSearchString(u"search-1"_s);
    ASSERT_TRUE(results.performFetch().ok());
    EXPECT_EQ(subjectsOf(results), QStringList{u"Budget (server result)"_s});
    // The same controller takes the new identifier on its next fetch. A search with no stored
    // results gives an empty list and not an error.
    results.setSearchString(u"search-2"_s);
    ASSERT_TRUE(results.performFetch().ok());
    EXPECT_TRUE(subjectsOf(results).isEmpty());
    EXPECT_EQ(results.serverIdForObject(result), result->longID());
    // The registry is shared by the whole process, so an engine left in it would still be there
    // for later tests.
    ASController::sharedInstance().removeAllAccountsForTesting();
}

// Checks when a setter asks for the predicate to be rebuilt. Setting a value that is already in
// place should normally leave the mark alone.
TEST_F(ListTest, MessageFilterSettersMarkThePredicateOnlyOnChange) {
    makeAccount();
    auto vip = ManagedVIPContact::insertInManagedObjectContext(mainContext());
    MessageFetchController list(QString(), account_, inbox_, nullptr, mainContext());
    ASSERT_TRUE(list.performFetch().ok());
    using Step = std::function<void(MessageFetchController&)>;
    // The steps build on each other and cannot be reordered: "same conversation" and "read again"
    // expect no mark only because the step before set that value. An empty conversation id counts
    // as none. A VIP is the exception, as setting the same one again still marks. Clearing
    // all-VIPs marks only while a single VIP is set, and qualifier 0 is the starting value.
    const struct {
        const char* name;
        Step step;
        bool marks;
    } steps[] = {
        {"empty conversation over none", [](auto& l) { l.setConversationId(u""_s); }, false},
        {"conversation over none", [](auto& l) { l.setConversationId(u"C1"_s); }, true},
        {"same conversation", [](auto& l) { l.setConversationId(u"C1"_s); }, false},
        {"read over none", [](auto& l) { l.setReadState(true); }, true},
        {"read again", [](auto& l) { l.setReadState(true); }, false},
        {"unread", [](auto& l) { l.setReadState(false); }, true},
        {"same folder", [&](auto& l) { l.setFolder(inbox_); }, false},
        {"other folder", [&](auto& l) { l.setFolder(drafts_); }, true},
        {"all VIPs none over none", [](auto& l) { l.setAllVipContacts(std::nullopt); }, false},
        {"VIP", [&](auto& l) { l.setVipContact(vip); }, true},
        {"the same VIP again", [&](auto& l) { l.setVipContact(vip); }, true},
        {"all VIPs none with a VIP set", [](auto& l) { l.setAllVipContacts(std::nullopt); }, true},
        {"all VIPs yes", [](auto& l) { l.setAllVipContacts(true); }, true},
        {"same qualifier", [](auto& l) { l.setSearchQualifier(0); }, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // Cleared before each step, because nothing fetches in between and a mark from an earlier
        // step would otherwise be taken for this one's.
        list.setNeedNewPredicate(false);
        s.step(list);
        EXPECT_EQ(list.needNewPredicate(), s.marks);
    }
    // VIP and all-VIPs exclude each other.
    list.setVipContact(vip);
    // The steps above left all-VIPs switched on, so it was setVipContact that turned it off.
    EXPECT_FALSE(list.allVipContacts());
    list.setAllVipContacts(true);
    EXPECT_FALSE(list.vipContact());
}

// Follows one controller through its filters, into a search and back. Since the controller is
// reused, each part has to take off the filters of the part before.
TEST_F(ListTest, ConversationListSwitchesToMessagesWhileSearching) {
    makeAccount();
    auto context = mainContext();
    auto vip = ManagedVIPContact::insertInManagedObjectContext(context);
    vip->setContact(ManagedObjectContact::insertInManagedObjectContext(context));
    // Makes a conversation with two messages. Message 0 is read and carries the newest date;
    // message 1 is unread, one millisecond older, and the only one that can be flagged. A flag
    // filter therefore has to look beyond the newest message.
    auto conversation = [&](const QString& id, qint64 newest, bool flagged, bool withVip) {
        auto c = ManagedObjectConversation::insertInManagedObjectContext(context);
        c->setConversationId(id);
        c->setFolder(inbox_);
        c->setNewestMessageDate(fnd::Date::fromMSecsSinceEpoch(newest));
        for (int i = 0; i < 2; ++i) {
            auto m = MessageItem::insertInManagedObjectContext(context);
            m->setSubject(u"%1 message %2"_s.arg(id).arg(i));
            m->setIsFlaggedValue(flagged && i == 1);
            m->setIsReadValue(i == 0);
            m->setDateTimeReceived(fnd::Date::fromMSecsSinceEpoch(newest - i));
            m->setParentFolder(inbox_);
            c->addMessagesObject(m);
        }
        // The VIP is attached to the conversation alone; its messages have none.
        if (withVip)
            c->addVipContactsObject(vip);
    };
    // One conversation is flagged without a VIP and the other has a VIP without a flag, so each
    // filter below selects exactly one of them.
    conversation(u"older"_s, 1000, true, false);
    conversation(u"newer"_s, 5000, false, true);
    ASSERT_TRUE(context->save().ok());

    ConversationFetchController list(u"conversationFetchControllerCache"_s, account_, inbox_, nullptr,
                                     context);
    ASSERT_TRUE(list.performFetch().ok());
    EXPECT_EQ(subjectsOf(list), (QStringList{u"newer"_s, u"older"_s}));
    // Any flag filter selects conversations holding a flagged message, even "unflagged".
    list.setFlaggedState(false);
    ASSERT_TRUE(list.performFetch().ok());
    EXPECT_EQ(subjectsOf(list), QStringList{u"older"_s});
    // Taken off before the VIP filter goes on, as no conversation here is both flagged and VIP.
    list.setFlaggedState(std::nullopt);
    list.setAllVipContacts(true);
    ASSERT_TRUE(list.performFetch().ok());
    EXPECT_EQ(subjectsOf(list), QStringList{u"newer"_s});
    list.setVipContact(vip);
    ASSERT_TRUE(list.performFetch().ok());
    EXPECT_EQ(subjectsOf(list), QStringList{u"newer"_s});
    // Cleared before the search, because none of the messages has a VIP contact and a VIP
    // condition on them would leave nothing to find.
    list.setVipContact(nullptr);

    // A search text: messages, newest first, with the message predicate.
    list.setSearchString(u"older"_s);
    // The setter itself has already changed the request; no fetch has run since the text was set.
    EXPECT_EQ(list.fetchRequest().entityName, MessageItem::entityName());
    EXPECT_EQ(list.fetchRequest().sortDescriptors.front().key, u"dateTimeReceived"_s);
    ASSERT_TRUE(list.performFetch().ok());
    // Both subjects contain "older". Message 0, received at 1000 ms, comes before message 1 at 999
    // ms.
    EXPECT_EQ(subjectsOf(list), (QStringList{u"older message 0"_s, u"older message 1"_s}));
    // A second text only marks the predicate.
    list.setNeedNewPredicate(false);
    list.setSearchString(u"message 1"_s);
    EXPECT_TRUE(list.needNewPredicate());
    EXPECT_EQ(list.fetchRequest().entityName, MessageItem::entityName());
    // Cleared: conversations again, by newest message.
    list.setSearchString(QString());
    EXPECT_EQ(list.fetchRequest().entityName, ManagedObjectConversation::entityName());
    EXPECT_EQ(list.fetchRequest().sortDescriptors.front().key, u"newestMessageDate"_s);
    ASSERT_TRUE(list.performFetch().ok());
    EXPECT_EQ(subjectsOf(list), (QStringList{u"newer"_s, u"older"_s}));
}

// Checks which attachments the browser leaves out by default, how the offline filter changes that,
// and when the sort has to be rebuilt.
TEST_F(ListTest, AttachmentListExclusionsAndSorts) {
    makeAccount();
    auto context = mainContext();
    // Set before the list is created, because the list takes its sort key and direction from the
    // account.
    account_->setFileAttachmentSortKey(u"displayName"_s);
    account_->setFileAttachmentsSortOrderAscendingValue(true);
    // Stores an attachment that may belong to a message. A null folder means no message at all, in
    // which case `outbox` has no effect. The outbox item refers to the message and not to the
    // attachment, so the list has to go through the message to know that it is waiting to be sent.
    auto attachment = [&](const QString& name, const FolderPtr& folder, bool offline, bool outbox = false) {
        auto a = FileAttachment::insertInManagedObjectContext(context);
        a->setDisplayName(name);
        a->setFileReference(name);
        a->setExchangeAccount(account_);
        a->setIsMarkedForOfflineValue(offline);
        if (folder) {
            auto m = MessageItem::insertInManagedObjectContext(context);
            m->setParentFolder(folder);
            a->setInverseMessageItem(m);
            if (outbox) {
                auto item = OutboxItem::insertInManagedObjectContext(context);
                item->setOutboxMessageItem(m);
            }
        }
        return a;
    };
    // A plain character comparison would put "report10" before "report9", since '1' sorts before
    // '9'. The expected order needs the digits to be compared as numbers.
    attachment(u"report10.pdf"_s, inbox_, false);
    attachment(u"report9.pdf"_s, inbox_, true);
    attachment(u"draft.doc"_s, drafts_, true);
    attachment(u"trash.doc"_s, deleted_, false);
    attachment(u"loose.txt"_s, nullptr, true);
    // Its message lies in the inbox, so only the outbox item can keep it out of the list.
    attachment(u"sending.zip"_s, inbox_, false, true);
    auto inlineOne = attachment(u"inline.png"_s, inbox_, false);
    inlineOne->setIsInlineValue(true);
    ASSERT_TRUE(context->save().ok());

    FileAttachmentFetchController list(u"fileAttachmentFetchControllerCache"_s, account_, nullptr, context);
    EXPECT_TRUE(list.ascending());
    // Two of the seven attachments remain. Besides those in the two excluded folders, the inline
    // one and the one being sent, "loose.txt" is missing too because it has no message.
    ASSERT_TRUE(list.performFetch().ok());
    // Outside Drafts and Deleted Items, not inline, not waiting in the outbox; names in Finder order.
    EXPECT_EQ(subjectsOf(list), (QStringList{u"report9.pdf"_s, u"report10.pdf"_s}));
    // Three attachments are marked offline, and "draft.doc" now appears although its folder was
    // excluded a moment ago. This filter replaces the folder rule and does not narrow it.
    list.setOfflineState(true);
    ASSERT_TRUE(list.performFetch().ok());
    // Marked offline, wherever their message is (or without one).
    EXPECT_EQ(subjectsOf(list), (QStringList{u"draft.doc"_s, u"loose.txt"_s, u"report9.pdf"_s}));
    // The offline filter is still on, so "report10.pdf", which matches the text as well, stays
    // out.
    list.setSearchString(u"REPORT"_s);
    // Qualifier 1 searches the attachment's own text here, whereas on the message list it selects
    // the sender.
    list.setSearchQualifier(1);
    ASSERT_TRUE(list.performFetch().ok());
    EXPECT_EQ(subjectsOf(list), QStringList{u"report9.pdf"_s});

    EXPECT_EQ(FileAttachmentFetchController::sortDescriptorsForKey(u"displayName"_s, false).size(), 2u);
    // Without a key the sort falls back to the received date, in the direction passed in.
    const auto byDate = FileAttachmentFetchController::sortDescriptorsForKey(QString(), true);
    ASSERT_EQ(byDate.size(), 3u);
    EXPECT_EQ(byDate[0].key, u"dateTimeReceived"_s);
    EXPECT_TRUE(byDate[0].ascending);
    list.setNeedNewSortDescriptor(false);
    // The list already has this key from the account, so nothing is marked; the direction below
    // differs from the account's and does mark.
    list.setSortKey(u"displayName"_s);
    EXPECT_FALSE(list.needNewSortDescriptor());
    list.setAscending(false);
    EXPECT_TRUE(list.needNewSortDescriptor());
}

} // namespace mail_list_tests
