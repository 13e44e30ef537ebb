// Fetches: every predicate form against the same rows, once as SQL over saved rows and once in
// memory over unsaved ones (both must give the expected set); sort orders against orders worked
// out independently; limits, offsets and counts with unsaved changes.
#include "StoreTestSupport.h"
#include "platform/store/StoreError.h"
#include "storetest/Account.h"
#include "storetest/Folder.h"
#include "storetest/Message.h"
#include "storetest/_Tag.h"

#include <functional>

namespace fetch_tests {

using namespace store;
using namespace Qt::StringLiterals;
using storetest::StoreTest;

namespace {

// A text that would end a quoted SQL literal and start a second statement if it were pasted into a
// query. It serves as a stored subject, as a comparison value and as an entry of the long list, so
// it has to come back unchanged in each role.
const QString kInjection = QStringLiteral("'; DROP TABLE Message; --");

// The objects that predicates compare against by identity instead of by value. They belong to the
// context that inserted or fetched them, so a set is used with predicates run in that same
// context.
struct Handles {
    ManagedObjectPtr inbox, sent, work, home, hello, world;
};

// One expected message, kept apart from the store's own classes. An empty optional means the
// attribute stays nil. A null subject also means nil, while an empty but non-null subject is a
// real text; the two are separate rows with separate expectations.
struct Row {
    QString subject;
    // The sizes present are all different, which lets a numeric predicate pick out single rows and
    // gives the several-key sort one possible order.
    std::optional<qint64> size;
    std::optional<double> score;
    bool read = false;
    std::optional<qint64> receivedMs;
    // The label of a folder, compared in insertRows; a null string leaves the message without a
    // folder.
    QString folder;
    QStringList tags;
};

// Ten rows, each there to tell similar predicates apart. "100% sure" and "100_ sure" differ just
// in the two SQL LIKE wildcards, so an unescaped % or _ would match both. "héllo again" has nil
// for size, score and date, which exercises comparisons with nil. Changing a row changes the
// expected lists in cases(), the literal count of 10 and the order expected by the several-key
// sort.
const std::vector<Row>& rows() {
    static const std::vector<Row> r = {
        {QStringLiteral("Hello"), 1, 1.0, true, 1000, QStringLiteral("inbox"), {QStringLiteral("work")}},
        {QStringLiteral("hello world"),
         2,
         1.5,
         false,
         2000,
         QStringLiteral("inbox"),
         {QStringLiteral("work"), QStringLiteral("home")}},
        {QStringLiteral("HÉLLO"), 10, 2.0, false, 3000, QStringLiteral("sent"), {}},
        {QStringLiteral("héllo again"),
         std::nullopt,
         std::nullopt,
         false,
         std::nullopt,
         QStringLiteral("sent"),
         {QStringLiteral("home")}},
        {QStringLiteral("Straße"), 5, 0.5, true, 5000, QStringLiteral("inbox"), {}},
        {QStringLiteral("100% sure"), 7, std::nullopt, false, 6000, QString(), {}},
        {QStringLiteral("100_ sure"), 8, std::nullopt, false, 7000, QString(), {}},
        {kInjection, 9, std::nullopt, false, 8000, QString(), {}},
        {QStringLiteral(""), 3, std::nullopt, false, 9000, QString(), {}},
        {QString(), 4, std::nullopt, false, 10000, QString(), {}},
    };
    return r;
}

// Inserts the rows (unsaved) and answers the objects the predicates refer to.
Handles insertRows(const ManagedObjectContextPtr& context) {
    auto account = Account::insertInManagedObjectContext(context);
    account->setAccountId(QStringLiteral("acct"));
    auto inbox = Folder::insertInManagedObjectContext(context);
    inbox->setFolderId(QStringLiteral("inbox"));
    // Just the inbox gets an account. A path such as folder.account is therefore nil in two ways:
    // for messages in "sent", where the second step is missing, and for messages without a folder,
    // where the first is.
    inbox->setAccount(account);
    auto sent = Folder::insertInManagedObjectContext(context);
    sent->setFolderId(QStringLiteral("sent"));
    auto work = _Tag::insertInManagedObjectContext(context);
    work->setName(QStringLiteral("work"));
    auto home = _Tag::insertInManagedObjectContext(context);
    // Stored with a capital H although the rows call this tag "home"; the row text is merely a
    // label that selects the object below. The difference makes the prefix test with "HO" depend
    // on case folding against "Home".
    home->setName(QStringLiteral("Home"));
    // The two messages do not exist yet; the loop fills them in when it meets their subjects.
    Handles h{inbox, sent, work, home, nullptr, nullptr};
    for (const Row& row : rows()) {
        auto m = Message::insertInManagedObjectContext(context);
        m->setSubject(row.subject);
        m->setSize(row.size);
        m->setScore(row.score);
        m->setIsReadValue(row.read);
        // Without a date the setter is not called, so the attribute keeps its nil for the "date
        // nil" case.
        if (row.receivedMs)
            m->setReceived(fnd::Date::fromMSecsSinceEpoch(*row.receivedMs));
        // A null folder label matches neither name, which leaves the relationship nil for the last
        // five rows.
        if (row.folder == u"inbox")
            m->setFolder(inbox);
        else if (row.folder == u"sent")
            m->setFolder(sent);
        for (const auto& t : row.tags)
            m->addTagsObject(t == u"work" ? work : home);
        // These comparisons are exact and case-sensitive, so "Hello" and "hello world" each select
        // a single row and neither handle is overwritten later.
        if (row.subject == u"Hello")
            h.hello = m;
        if (row.subject == u"hello world")
            h.world = m;
    }
    return h;
}

// Finds the same objects again in another context through their IDs. The predicate test calls it
// after the save, so that the saved pass compares with objects of the context it queries and not
// with those of the context that inserted them. All six handles must be set, since each one is
// dereferenced.
Handles refetchHandles(const ManagedObjectContextPtr& context, const Handles& h) {
    const auto get = [&](const ManagedObjectPtr& o) { return context->objectWithID(o->objectID()); };
    return {get(h.inbox), get(h.sent), get(h.work), get(h.home), get(h.hello), get(h.world)};
}

// Turns fetched messages into comparable text in result order. Qt's == treats a null and an empty
// string as equal, so nil is written as "<nil>"; otherwise swapping the nil row and the empty row
// would go unnoticed. The cast is unchecked, so the objects must be messages.
QStringList subjects(const std::vector<ManagedObjectPtr>& objects) {
    QStringList out;
    for (const auto& o : objects) {
        const QString s = std::static_pointer_cast<Message>(o)->subject();
        out << (s.isNull() ? QStringLiteral("<nil>") : s);
    }
    return out;
}

// Takes its list by value and sorts the copy. The predicate requests carry no sort descriptors, so
// their order is not part of what is tested. Duplicates survive sorting, so a row returned twice
// still fails the comparison.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// Builds the complement of a list from rows(), using the same "<nil>" marker as subjects(). With
// "Hello" excluded it gives the other nine subjects, the nil one and the empty one among them. The
// exclusion is case-sensitive, so "hello world" and "HÉLLO" stay unless they are named too.
QStringList allExcept(const QStringList& excluded) {
    QStringList out;
    for (const Row& row : rows()) {
        const QString s = row.subject.isNull() ? QStringLiteral("<nil>") : row.subject;
        if (!excluded.contains(s))
            out << s;
    }
    return out;
}

// The predicate is a function rather than a value because it is built twice, once with the saved
// context's handles and once with the pending one's. The order of the expected subjects does not
// matter, as both sides are sorted before they are compared.
struct Case {
    const char* name;
    std::function<Predicate(const Handles&)> predicate;
    QStringList expected;
};

// Both options together ignore case and accents: "hello" then equals "Hello" and "HÉLLO", while
// with case alone ignored the É would still differ.
const int cd = kCaseInsensitive | kDiacriticInsensitive;

// The table both evaluators are held to. Expected sets are written out by hand or as a complement
// of rows(), and are not taken from either evaluator, so an error shared by SQL and memory would
// still show.
std::vector<Case> cases() {
    const QString nil = QStringLiteral("<nil>");
    // The list ends up with 605 entries, of which 600 match no row. The case that uses it captures
    // it by value, because its function runs after cases() has returned. Its empty entry must
    // match the empty subject and not the nil one.
    QStringList many;
    for (int i = 0; i < 600; ++i)
        many << QStringLiteral("x%1").arg(i);
    // Texts a JSON list must escape (quotes, a backslash, control and separator characters, "<"),
    // beside ones it carries as they are; only the row values among them match.
    many << QStringLiteral("Hello") << kInjection << QStringLiteral("HÉLLO") << QStringLiteral("")
         << QStringLiteral("a \"quoted\" \\ back\nslash\t<b>\u2028\u0001 \U0001F600");
    // Nil follows object rules here, not SQL's three-valued logic. An ordinary comparison with nil
    // is false and its negation is true: for the nil score of "héllo again", score < 1 is false,
    // so !(score < 1) keeps the row. Plain SQL would yield NULL for both and drop it. The cases
    // named "keeps nil" hold the SQL side to this.
    return {
        {"equal",
         [](const Handles&) { return key(u"subject"_s) == QStringLiteral("Hello"); },
         {QStringLiteral("Hello")}},
        {"equal [c]",
         [](const Handles&) {
             // Folding applies to the whole text: "hello world" matches, and "Hello" does not
             // because equality is not a prefix test.
             return key(u"subject"_s).equals(QStringLiteral("HELLO WORLD"), kCaseInsensitive);
         },
         {QStringLiteral("hello world")}},
        {"equal [cd]",
         [](const Handles&) { return key(u"subject"_s).equals(QStringLiteral("hello"), cd); },
         {QStringLiteral("Hello"), QStringLiteral("HÉLLO")}},
        {"not equal keeps nil", [](const Handles&) { return key(u"subject"_s) != QStringLiteral("Hello"); },
         allExcept({QStringLiteral("Hello")})},
        {"nil", [](const Handles&) { return key(u"subject"_s).isNil(); }, {nil}},
        {"not nil", [](const Handles&) { return key(u"subject"_s).isNotNil(); }, allExcept({nil})},
        {"beginswith",
         [](const Handles&) { return key(u"subject"_s).beginsWith(QStringLiteral("hel")); },
         {QStringLiteral("hello world")}},
        {"beginswith [c]",
         [](const Handles&) { return key(u"subject"_s).beginsWith(QStringLiteral("HEL"), kCaseInsensitive); },
         {QStringLiteral("Hello"), QStringLiteral("hello world")}},
        {"beginswith [cd]",
         [](const Handles&) { return key(u"subject"_s).beginsWith(QStringLiteral("hel"), cd); },
         {QStringLiteral("Hello"), QStringLiteral("hello world"), QStringLiteral("HÉLLO"),
          QStringLiteral("héllo again")}},
        {"contains [cd]",
         [](const Handles&) { return key(u"subject"_s).contains(QStringLiteral("ELLO A"), cd); },
         {QStringLiteral("héllo again")}},
        {"contains [c] folds sharp s",
         [](const Handles&) {
             // Full case folding turns ß into ss, so "Straße" and "STRASSE" both become "strasse".
             // Folding one character to one character could not match them, as the texts differ in
             // length.
             return key(u"subject"_s).contains(QStringLiteral("STRASSE"), kCaseInsensitive);
         },
         {QStringLiteral("Straße")}},
        {"endswith",
         [](const Handles&) { return key(u"subject"_s).endsWith(QStringLiteral("sure")); },
         {QStringLiteral("100% sure"), QStringLiteral("100_ sure")}},
        {"endswith [c]",
         [](const Handles&) { return key(u"subject"_s).endsWith(QStringLiteral("WORLD"), kCaseInsensitive); },
         {QStringLiteral("hello world")}},
        {"like",
         [](const Handles&) { return key(u"subject"_s).like(QStringLiteral("h?llo*")); },
         {QStringLiteral("hello world"), QStringLiteral("héllo again")}},
        {"like takes % literally",
         [](const Handles&) { return key(u"subject"_s).like(QStringLiteral("100% *")); },
         {QStringLiteral("100% sure")}},
        {"like takes _ literally",
         [](const Handles&) { return key(u"subject"_s).like(QStringLiteral("100_*")); },
         {QStringLiteral("100_ sure")}},
        {"like escapes", [](const Handles&) { return key(u"subject"_s).like(QStringLiteral("\\*")); }, {}},
        {"contains % is no wildcard",
         [](const Handles&) { return key(u"subject"_s).contains(QStringLiteral("%")); },
         {QStringLiteral("100% sure")}},
        {"quotes are values", [](const Handles&) { return key(u"subject"_s) == kInjection; }, {kInjection}},
        {"greater",
         [](const Handles&) { return key(u"size"_s) > 5; },
         {QStringLiteral("HÉLLO"), QStringLiteral("100% sure"), QStringLiteral("100_ sure"), kInjection}},
        {"less or equal",
         [](const Handles&) { return key(u"size"_s) <= 2; },
         {QStringLiteral("Hello"), QStringLiteral("hello world")}},
        {"in",
         [](const Handles&) {
             // Size 1 is "Hello" and size 10 is "HÉLLO"; the nil size of "héllo again" is in no
             // list of numbers.
             return key(u"size"_s).in(QVariantList{1, 10});
         },
         {QStringLiteral("Hello"), QStringLiteral("HÉLLO")}},
        {"not in keeps nil",
         [](const Handles&) {
             // Eight rows remain, including "héllo again" with its nil size. In SQL, NULL NOT IN
             // (1, 10) is NULL and would lose that row.
             return key(u"size"_s).notIn(QVariantList{1, 10});
         },
         allExcept({QStringLiteral("Hello"), QStringLiteral("HÉLLO")})},
        {"not equal number keeps nil", [](const Handles&) { return key(u"size"_s) != 1; },
         allExcept({QStringLiteral("Hello")})},
        {"double against integer",
         [](const Handles&) { return key(u"score"_s) >= 1; },
         {QStringLiteral("Hello"), QStringLiteral("hello world"), QStringLiteral("HÉLLO")}},
        {"integer against double",
         [](const Handles&) { return key(u"size"_s) < 2.5; },
         {QStringLiteral("Hello"), QStringLiteral("hello world")}},
        {"boolean",
         [](const Handles&) { return key(u"isRead"_s) == true; },
         {QStringLiteral("Hello"), QStringLiteral("Straße")}},
        {"date",
         [](const Handles&) { return key(u"received"_s) < fnd::Date::fromMSecsSinceEpoch(3000); },
         {QStringLiteral("Hello"), QStringLiteral("hello world")}},
        {"date nil",
         [](const Handles&) { return key(u"received"_s).isNil(); },
         {QStringLiteral("héllo again")}},
        {"key path",
         [](const Handles&) { return key(u"folder.folderId"_s) == QStringLiteral("inbox"); },
         {QStringLiteral("Hello"), QStringLiteral("hello world"), QStringLiteral("Straße")}},
        {"two steps",
         [](const Handles&) { return key(u"folder.account.accountId"_s) == QStringLiteral("acct"); },
         {QStringLiteral("Hello"), QStringLiteral("hello world"), QStringLiteral("Straße")}},
        {"key path nil", [](const Handles&) { return key(u"folder.account"_s).isNil(); },
         allExcept({QStringLiteral("Hello"), QStringLiteral("hello world"), QStringLiteral("Straße")})},
        {"object",
         [](const Handles& h) { return key(u"folder"_s) == h.sent; },
         {QStringLiteral("HÉLLO"), QStringLiteral("héllo again")}},
        {"not object keeps nil", [](const Handles& h) { return key(u"folder"_s) != h.inbox; },
         allExcept({QStringLiteral("Hello"), QStringLiteral("hello world"), QStringLiteral("Straße")})},
        {"objects in",
         [](const Handles& h) {
             // Membership is by object, so the three inbox rows and the two sent rows match, and
             // the five rows without a folder do not.
             return key(u"folder"_s).in(std::vector<ManagedObjectPtr>{h.inbox, h.sent});
         },
         {QStringLiteral("Hello"), QStringLiteral("hello world"), QStringLiteral("Straße"),
          QStringLiteral("HÉLLO"), QStringLiteral("héllo again")}},
        {"self",
         [](const Handles& h) {
             // The path "self" stands for the fetched object itself, so this selects by identity
             // and not through an attribute or relationship.
             return key(u"self"_s).in(std::vector<ManagedObjectPtr>{h.hello, h.world});
         },
         {QStringLiteral("Hello"), QStringLiteral("hello world")}},
        {"any",
         [](const Handles&) { return anyKey(u"tags.name"_s) == QStringLiteral("work"); },
         {QStringLiteral("Hello"), QStringLiteral("hello world")}},
        {"any [c]",
         [](const Handles&) {
             // "HO" matches the stored name "Home" once case is ignored. "hello world" carries
             // both tags; in this case and in "any not nil", where both of its tags qualify, it
             // must still be returned once and not once per tag.
             return anyKey(u"tags.name"_s).beginsWith(QStringLiteral("HO"), kCaseInsensitive);
         },
         {QStringLiteral("hello world"), QStringLiteral("héllo again")}},
        {"any object",
         [](const Handles& h) { return anyKey(u"tags"_s) == h.home; },
         {QStringLiteral("hello world"), QStringLiteral("héllo again")}},
        {"any not nil",
         [](const Handles&) { return anyKey(u"tags"_s).isNotNil(); },
         {QStringLiteral("Hello"), QStringLiteral("hello world"), QStringLiteral("héllo again")}},
        {"not any", [](const Handles&) { return !(anyKey(u"tags.name"_s) == QStringLiteral("work")); },
         allExcept({QStringLiteral("Hello"), QStringLiteral("hello world")})},
        {"count", [](const Handles&) { return key(u"tags.@count"_s) > 1; }, {QStringLiteral("hello world")}},
        {"count zero", [](const Handles&) { return key(u"tags.@count"_s) == 0; },
         allExcept({QStringLiteral("Hello"), QStringLiteral("hello world"), QStringLiteral("héllo again")})},
        {"count through to-one",
         [](const Handles&) { return key(u"folder.messages.@count"_s) == 2; },
         {QStringLiteral("HÉLLO"), QStringLiteral("héllo again")}},
        {"compound",
         [](const Handles&) {
             // The first half admits sizes 10, 7, 8 and 9 and the two read rows, "Hello" and
             // "Straße". The second half then removes "100% sure", leaving five. Without the
             // parentheses && would bind tighter than ||, and "100% sure" would stay through its
             // size of 7.
             return (key(u"size"_s) > 5 || key(u"isRead"_s) == true) &&
                    !key(u"subject"_s).contains(QStringLiteral("%"));
         },
         {QStringLiteral("Hello"), QStringLiteral("Straße"), QStringLiteral("HÉLLO"),
          QStringLiteral("100_ sure"), kInjection}},
        {"not of nil comparison", [](const Handles&) { return !(key(u"score"_s) < 1); },
         allExcept({QStringLiteral("Straße")})},
        {"long in list",
         [many](const Handles&) { return key(u"subject"_s).in(many); },
         {QStringLiteral("Hello"), kInjection, QStringLiteral("HÉLLO"), QStringLiteral("")}},
        {"true", [](const Handles&) { return Predicate::truePredicate(); }, allExcept({})},
        {"false", [](const Handles&) { return Predicate::falsePredicate(); }, {}},
        {"empty or", [](const Handles&) { return Predicate::orPredicate({}); }, {}},
    };
}

} // namespace

class FetchPredicates : public StoreTest {};

// Runs each case in two contexts holding equal rows: one reads them from a saved store, the other
// has them as unsaved inserts over an empty store. Fetch and count must both agree with the
// expected set, which also makes the two evaluators agree with each other.
TEST_F(FetchPredicates, SqlOverSavedRowsAndMemoryOverUnsavedOnesAgree) {
    auto setup = newContext();
    const Handles savedHandles = insertRows(setup);
    ASSERT_TRUE(setup->save().ok());
    // A separate context, in which none of these objects was inserted, so that the results come
    // from the saved rows and not from setup's pending inserts.
    auto saved = newContext();
    const Handles handles = refetchHandles(saved, savedHandles);

    // The pending rows get a store file of their own. Over the first store the saved rows would be
    // found as well, and each match would appear twice. This context is not saved, so its matches
    // can come from memory alone.
    auto emptyStore = storetest::openStore(storetest::storePath(QStringLiteral("pending.sqlite")));
    auto pending = ManagedObjectContext::create();
    pending->setPersistentStoreCoordinator(emptyStore);
    const Handles pendingHandles = insertRows(pending);

    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (const bool unsaved : {false, true}) {
            const auto& context = unsaved ? pending : saved;
            auto request = FetchRequest::withEntityName(QStringLiteral("Message"));
            // The handles must come from the context being queried; the object cases would
            // otherwise compare with objects of another store.
            request.predicate = c.predicate(unsaved ? pendingHandles : handles);
            auto result = context->executeFetchRequest(request);
            // A failed request ends the whole test, since the result is dereferenced next; a wrong
            // set is merely recorded, and the remaining cases still run.
            ASSERT_TRUE(result.ok()) << result.error().description().toStdString();
            EXPECT_EQ(sorted(subjects(*result)), sorted(c.expected))
                << (unsaved ? "in memory: " : "SQL: ") << request.predicate->predicateFormat().toStdString();
            // Counting is checked separately from fetching, with the same request. A row counted
            // once per matching tag would show here as a number that is too large.
            auto count = context->countForFetchRequest(request);
            ASSERT_TRUE(count.ok());
            EXPECT_EQ(*count, c.expected.size());
        }
    }
    // Reads the file directly after all the predicates have run. The table still holding ten rows
    // shows that the quoted text was not executed and that the pending inserts did not reach this
    // file. The answer is compared as text because queryFile returns it that way.
    EXPECT_EQ(storetest::queryFile(path_, QStringLiteral("SELECT count(*) FROM Message"))->front().front(),
              QStringLiteral("10"));
}

// A request that does not fit the model must come back as an error, not as an empty result, for
// fetching and counting alike. Rows are saved first so that the checks run against a store with
// content.
TEST_F(FetchPredicates, BadRequestsAreErrors) {
    auto context = newContext();
    insertRows(context);
    ASSERT_TRUE(context->save().ok());
    // Building these predicates succeeds, because key() is given a path and no entity. The
    // mismatch can be found when the request names the entity, which is why each predicate is
    // paired with one. The last pair has an unknown entity and a default predicate, so the entity
    // name itself has to be refused.
    const std::vector<std::pair<QString, Predicate>> bad = {
        {QStringLiteral("Message"), key(u"nothing"_s) == 1},
        {QStringLiteral("Message"), key(u"subject.length"_s) == 1},
        {QStringLiteral("Message"), key(u"tags.name"_s) == QStringLiteral("work")}, // to-many without ANY
        {QStringLiteral("Message"), key(u"size"_s) == QStringLiteral("1")},         // wrong type
        {QStringLiteral("Message"), key(u"subject"_s) == 1},
        {QStringLiteral("Message"), key(u"size"_s).beginsWith(QStringLiteral("1"))},
        {QStringLiteral("Message"), key(u"folder"_s) == QStringLiteral("inbox")},
        {QStringLiteral("Message"), key(u"folder"_s) < 1},
        {QStringLiteral("Account"), key(u"draftNote"_s) == QStringLiteral("x")}, // transient
        {QStringLiteral("Nothing"), Predicate()},
    };
    for (const auto& [entity, predicate] : bad) {
        auto request = FetchRequest::withEntityName(entity);
        request.predicate = predicate;
        auto result = context->executeFetchRequest(request);
        EXPECT_FALSE(result.ok()) << predicate.predicateFormat().toStdString();
        auto count = context->countForFetchRequest(request);
        // An assertion and not an expectation, because the next line reads the error, which exists
        // just for a failed count.
        ASSERT_FALSE(count.ok());
        EXPECT_EQ(count.error().code(), kCoreDataError);
    }
    // Sort keys are checked as predicates are. A relationship has no order of its own, and a path
    // through a to-many relationship gives several values for one message, so neither can place a
    // row. No predicate is set, which leaves the sort key as the one cause of failure.
    auto request = FetchRequest::withEntityName(QStringLiteral("Message"));
    request.sortDescriptors = {{QStringLiteral("folder"), true}};
    EXPECT_FALSE(context->executeFetchRequest(request).ok());
    request.sortDescriptors = {{QStringLiteral("tags.name"), true}};
    EXPECT_FALSE(context->executeFetchRequest(request).ok());
}

// ---------------------------------------------------------------------------------------------
// Sorting

namespace {

// The words in insertion order (which decides between words that compare the same).
const QStringList kWords = {QStringLiteral("File 10"), QStringLiteral("file 2"),   QStringLiteral("File 1"),
                            QStringLiteral("äpple"),   QStringLiteral("Apple"),    QStringLiteral("apple"),
                            QStringLiteral("Zebra"),   QStringLiteral("zebra"),    QStringLiteral("éclair"),
                            QStringLiteral("Eclair"),  QStringLiteral("eclair"),   QStringLiteral("Ölfass"),
                            QStringLiteral("Olive"),   QStringLiteral("résumé"),   QStringLiteral("resume"),
                            QStringLiteral("Resume"),  QStringLiteral("item 007"), QStringLiteral("item 7"),
                            QStringLiteral("item 10"), QStringLiteral("Ärger"),    QStringLiteral("Aal"),
                            QStringLiteral("z"),       QStringLiteral("Z"),        QStringLiteral("ß"),
                            QStringLiteral("ss"),      QStringLiteral("SS"),       QStringLiteral("Ångström"),
                            QStringLiteral("Zürich"),  QStringLiteral("zurich")};

// Expected orders, worked out with PyICU 2.10 on ICU 72 (en_US collators: tertiary strength with
// numeric ordering for the standard compare, secondary strength for the case-insensitive one), with
// Python's unicodedata.normalize("NFD", word.casefold()) compared by code point for the
// case-insensitive compare (full case folding, canonically equivalent texts equal), and code points
// for the plain compare; a stable sort keeps the insertion order of words that compare the same.
const QStringList kLocalizedStandard = {
    QStringLiteral("Aal"),      QStringLiteral("Ångström"), QStringLiteral("apple"),
    QStringLiteral("Apple"),    QStringLiteral("äpple"),    QStringLiteral("Ärger"),
    QStringLiteral("eclair"),   QStringLiteral("Eclair"),   QStringLiteral("éclair"),
    QStringLiteral("File 1"),   QStringLiteral("file 2"),   QStringLiteral("File 10"),
    QStringLiteral("item 007"), QStringLiteral("item 7"),   QStringLiteral("item 10"),
    QStringLiteral("Ölfass"),   QStringLiteral("Olive"),    QStringLiteral("resume"),
    QStringLiteral("Resume"),   QStringLiteral("résumé"),   QStringLiteral("ss"),
    QStringLiteral("SS"),       QStringLiteral("ß"),        QStringLiteral("z"),
    QStringLiteral("Z"),        QStringLiteral("zebra"),    QStringLiteral("Zebra"),
    QStringLiteral("zurich"),   QStringLiteral("Zürich")};
// Digits are compared one by one here, so "File 10" precedes "file 2" and "item 10" precedes "item
// 7". Case does not count, so "Apple" stays ahead of "apple" as inserted, where the standard order
// puts "apple" first. Accents still count: "zurich" precedes "Zürich" although it was inserted
// later.
const QStringList kLocalizedCaseInsensitive = {
    QStringLiteral("Aal"),      QStringLiteral("Ångström"), QStringLiteral("Apple"),
    QStringLiteral("apple"),    QStringLiteral("äpple"),    QStringLiteral("Ärger"),
    QStringLiteral("Eclair"),   QStringLiteral("eclair"),   QStringLiteral("éclair"),
    QStringLiteral("File 1"),   QStringLiteral("File 10"),  QStringLiteral("file 2"),
    QStringLiteral("item 007"), QStringLiteral("item 10"),  QStringLiteral("item 7"),
    QStringLiteral("Ölfass"),   QStringLiteral("Olive"),    QStringLiteral("resume"),
    QStringLiteral("Resume"),   QStringLiteral("résumé"),   QStringLiteral("ss"),
    QStringLiteral("SS"),       QStringLiteral("ß"),        QStringLiteral("z"),
    QStringLiteral("Z"),        QStringLiteral("Zebra"),    QStringLiteral("zebra"),
    QStringLiteral("zurich"),   QStringLiteral("Zürich")};
// Accents are compared as separate marks after their base letter. "äpple" becomes a, U+0308, p and
// so follows "apple", whose second character is a plain p. "Ångström" follows "Ärger" because its
// ring is U+030A. "Ölfass" now comes after "Olive", unlike in the localized orders. ß folds to ss,
// so "ß", "ss" and "SS" tie and keep their insertion order.
const QStringList kFoldedOrder = {
    QStringLiteral("Aal"),      QStringLiteral("Apple"),   QStringLiteral("apple"),
    QStringLiteral("äpple"),    QStringLiteral("Ärger"),   QStringLiteral("Ångström"),
    QStringLiteral("Eclair"),   QStringLiteral("eclair"),  QStringLiteral("éclair"),
    QStringLiteral("File 1"),   QStringLiteral("File 10"), QStringLiteral("file 2"),
    QStringLiteral("item 007"), QStringLiteral("item 10"), QStringLiteral("item 7"),
    QStringLiteral("Olive"),    QStringLiteral("Ölfass"),  QStringLiteral("resume"),
    QStringLiteral("Resume"),   QStringLiteral("résumé"),  QStringLiteral("ß"),
    QStringLiteral("ss"),       QStringLiteral("SS"),      QStringLiteral("z"),
    QStringLiteral("Z"),        QStringLiteral("Zebra"),   QStringLiteral("zebra"),
    QStringLiteral("zurich"),   QStringLiteral("Zürich")};
// Capitals come before small letters, so "Zürich" precedes "apple". Words starting with an
// accented letter or ß follow "zurich", from Ä (U+00C4) to é (U+00E9), which relies on the
// accented letters being single code points. The words are all different, so nothing ties.
const QStringList kCodePoints = {
    QStringLiteral("Aal"),      QStringLiteral("Apple"),   QStringLiteral("Eclair"),
    QStringLiteral("File 1"),   QStringLiteral("File 10"), QStringLiteral("Olive"),
    QStringLiteral("Resume"),   QStringLiteral("SS"),      QStringLiteral("Z"),
    QStringLiteral("Zebra"),    QStringLiteral("Zürich"),  QStringLiteral("apple"),
    QStringLiteral("eclair"),   QStringLiteral("file 2"),  QStringLiteral("item 007"),
    QStringLiteral("item 10"),  QStringLiteral("item 7"),  QStringLiteral("resume"),
    QStringLiteral("résumé"),   QStringLiteral("ss"),      QStringLiteral("z"),
    QStringLiteral("zebra"),    QStringLiteral("zurich"),  QStringLiteral("Ärger"),
    QStringLiteral("Ångström"), QStringLiteral("Ölfass"),  QStringLiteral("ß"),
    QStringLiteral("äpple"),    QStringLiteral("éclair")};

// Inserts in the order of kWords, on which the expected lists depend wherever words compare the
// same. Reordering that list means working out the ties again.
void insertWords(const ManagedObjectContextPtr& context) {
    for (const auto& w : kWords) {
        auto m = Message::insertInManagedObjectContext(context);
        m->setSubject(w);
    }
}

} // namespace

// Pairs a comparator with its order. The list is held by pointer, so it must outlive the table;
// the lists used are namespace constants.
struct SortCase {
    const char* name;
    SortComparator comparator;
    const QStringList* expected;
};

// The test parameter is an index into this table, so a new entry also needs a larger upper bound
// in the instantiation below. The names become part of test names and must stay unique and free of
// spaces and punctuation.
const SortCase kSortCases[] = {
    {"LocalizedStandard", SortComparator::LocalizedStandardCompare, &kLocalizedStandard},
    {"LocalizedCaseInsensitive", SortComparator::LocalizedCaseInsensitiveCompare, &kLocalizedCaseInsensitive},
    {"CaseInsensitive", SortComparator::CaseInsensitiveCompare, &kFoldedOrder},
    {"CodePoints", SortComparator::Compare, &kCodePoints},
};

class FetchSorting : public StoreTest, public ::testing::WithParamInterface<int> {};

// Sorts the same words once from a saved store and once as unsaved inserts. Both must give the
// full expected order, ties included, so the SQL side has to keep insertion order between equal
// words just as the in-memory sort does.
TEST_P(FetchSorting, SqlAndMemoryFollowTheComparator) {
    const SortCase& sortCase = kSortCases[GetParam()];
    auto setup = newContext();
    insertWords(setup);
    ASSERT_TRUE(setup->save().ok());
    // A store of its own again keeps the saved words out of the in-memory result.
    auto pendingStore = storetest::openStore(storetest::storePath(QStringLiteral("pending.sqlite")));
    auto pending = ManagedObjectContext::create();
    pending->setPersistentStoreCoordinator(pendingStore);
    insertWords(pending);

    for (const auto& context : {newContext(), pending}) {
        auto request = FetchRequest::withEntityName(QStringLiteral("Message"));
        request.sortDescriptors = {{QStringLiteral("subject"), true, sortCase.comparator}};
        auto result = context->executeFetchRequest(request);
        ASSERT_TRUE(result.ok());
        // Compared without sorting, as the order is the thing under test. The pointer comparison
        // tells which of the two contexts failed.
        EXPECT_EQ(subjects(*result), *sortCase.expected) << (context == pending ? "in memory" : "SQL");
    }
}

// The range excludes its end, so 0 to 3 cover the four table entries.
INSTANTIATE_TEST_SUITE_P(Comparators, FetchSorting, ::testing::Range(0, 4),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(kSortCases[param.param].name);
                         });

// Sorts by a path through a relationship and then by an attribute. Nil ranks lowest, so under the
// descending folder key the messages without a folder come last.
TEST_F(StoreTest, SortingByKeyPathsAndSeveralKeysPutsNilFirst) {
    auto context = newContext();
    insertRows(context);
    // The saved pass has to come first: at its end it replaces the context with one holding
    // unsaved rows, which the second pass then queries.
    for (const bool save : {true, false}) {
        if (save) {
            ASSERT_TRUE(context->save().ok());
        }
        auto request = FetchRequest::withEntityName(QStringLiteral("Message"));
        // Leaves out "héllo again", the one row without a size. That is why "sent" contributes
        // just "HÉLLO".
        request.predicate = key(u"size"_s).isNotNil();
        // Folder descending gives sent, inbox, then none; size ascending orders each group. The
        // inbox gives sizes 1, 2 and 5, and the rows without a folder 3, 4, 7, 8 and 9, with the
        // empty subject at 3 and the nil one at 4.
        request.sortDescriptors = {{QStringLiteral("folder.folderId"), false},
                                   {QStringLiteral("size"), true}};
        // The saved pass queries through a new context so that the rows are read from the store,
        // not from the objects that were just saved.
        auto result =
            save ? newContext()->executeFetchRequest(request) : context->executeFetchRequest(request);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(
            subjects(*result),
            (QStringList{QStringLiteral("HÉLLO"), QStringLiteral("Hello"), QStringLiteral("hello world"),
                         QStringLiteral("Straße"), QStringLiteral(""), QStringLiteral("<nil>"),
                         QStringLiteral("100% sure"), QStringLiteral("100_ sure"), kInjection}));
        if (save) {
            // Make the same rows unsaved changes in a fresh store's context for the memory pass.
            context = ManagedObjectContext::create();
            context->setPersistentStoreCoordinator(
                storetest::openStore(storetest::storePath(QStringLiteral("memory.sqlite"))));
            insertRows(context);
        }
    }
}

// Checks that paging is applied after unsaved changes are merged in. Each change moves a row
// across a page boundary, so applying limit and offset to the saved rows alone would give a
// different page.
TEST_F(StoreTest, LimitsOffsetsAndCountsSeeUnsavedChanges) {
    auto setup = newContext();
    // Position n holds the message with size n + 1, so index 2 is s3, index 4 is s5 and index 19
    // is s20.
    std::vector<ManagedObjectPtr> bySize;
    for (int size = 1; size <= 20; ++size) {
        auto m = Message::insertInManagedObjectContext(setup);
        m->setSubject(QStringLiteral("s%1").arg(size));
        m->setSizeValue(size);
        bySize.push_back(m);
    }
    ASSERT_TRUE(setup->save().ok());

    // The changes are made in a second context and stay unsaved; the file keeps sizes 1 to 20
    // throughout.
    auto context = newContext();
    context->deleteObject(context->objectWithID(bySize[2]->objectID())); // s3
    std::static_pointer_cast<Message>(context->objectWithID(bySize[4]->objectID()))
        ->setSizeValue(100); // s5 moves last
    std::static_pointer_cast<Message>(context->objectWithID(bySize[19]->objectID()))
        ->setSizeValue(0); // s20 moves first
    auto fresh = Message::insertInManagedObjectContext(context);
    fresh->setSubject(QStringLiteral("new"));
    // The same size as s2, so the page below also fixes a tie: the saved message is expected
    // before the newly inserted one.
    fresh->setSizeValue(2);

    auto request = FetchRequest::withEntityName(QStringLiteral("Message"));
    request.sortDescriptors = {{QStringLiteral("size"), true}};
    // The merged order starts s20 (0), s1 (1), s2 (2), new (2), s4 (4). Skipping one and taking
    // four gives s1, s2, new, s4. From the saved rows alone the page would be s2 to s5, with the
    // deleted s3 in it.
    request.fetchLimit = 4;
    request.fetchOffset = 1;
    auto page = context->executeFetchRequest(request);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(subjects(*page), (QStringList{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("new"),
                                            QStringLiteral("s4")}));

    // From the top, s5 now has 100 and s20 has dropped to 0, so s5 and s19 lead. The saved rows
    // alone would give s20 and s19.
    request.fetchLimit = 2;
    request.fetchOffset = 0;
    request.sortDescriptors = {{QStringLiteral("size"), false}};
    auto top = context->executeFetchRequest(request);
    ASSERT_TRUE(top.ok());
    EXPECT_EQ(subjects(*top), (QStringList{QStringLiteral("s5"), QStringLiteral("s19")}));

    auto count = FetchRequest::withEntityName(QStringLiteral("Message"));
    count.predicate = key(u"size"_s) >= 10;
    EXPECT_EQ(*context->countForFetchRequest(count), 11); // s10..s19 and s5, not s20
    // The same request now ignores the unsaved changes. The total happens to be 11 both times, but
    // from different rows: s20 counts again with its saved 20, and s5 no longer does with its
    // saved 5.
    count.includesPendingChanges = false;
    EXPECT_EQ(*context->countForFetchRequest(count), 11); // s10..s20 as saved
    auto all = FetchRequest::withEntityName(QStringLiteral("Message"));
    // Twenty saved rows, less the deleted s3, plus the new one, make 20 again.
    EXPECT_EQ(*context->countForFetchRequest(all), 20);
    all.includesPendingChanges = false;
    // Fetching without pending changes must also give the 20 saved rows, so the deletion takes
    // none away and the insert adds none.
    EXPECT_EQ(context->executeFetchRequest(all)->size(), 20u);
}

} // namespace fetch_tests
