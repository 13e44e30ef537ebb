// Predicates read from format text: each form the list controllers write, fetched over saved rows
// (so the tree the reader built is the one the store runs), values that look like predicate or SQL
// text staying plain values, and texts the reader must refuse.
#include "StoreTestSupport.h"
#include "platform/store/PredicateFormat.h"
#include "platform/store/StoreError.h"
#include "storetest/Account.h"
#include "storetest/Folder.h"
#include "storetest/Message.h"
#include "storetest/_Tag.h"

#include <functional>

namespace predicate_format_tests {

using namespace store;
using namespace Qt::StringLiterals;
using storetest::StoreTest;

namespace {

// Doubles as a saved subject and as a format argument. Spliced into a query as text, it would
// close the quoted value and add a condition true for every row. Held as a value, it equals just
// the one row that stores it.
const QString kHostile = u"x') OR 1=1 OR subject == ('"_s;

// Saved objects the cases put into their arguments. Both folders and the tag are kept as the base
// pointer type, so they go into a QVariant the same way.
struct Objects {
    ManagedObjectPtr inbox, sent, work;
};

// Saves five messages that differ in case, accent, read flag, size, folder and tag, so a wrong
// operator or option shows up as a wrong set of subjects.
Objects saveRows(const ManagedObjectContextPtr& context) {
    auto inbox = Folder::insertInManagedObjectContext(context);
    inbox->setFolderId(u"inbox"_s);
    inbox->setFolderTypeValue(2);
    auto sent = Folder::insertInManagedObjectContext(context);
    sent->setFolderId(u"sent"_s);
    sent->setFolderTypeValue(5);
    auto work = _Tag::insertInManagedObjectContext(context);
    work->setName(u"Work"_s);
    struct Row {
        QString subject;
        bool read;
        std::optional<qint64> size;
        ManagedObjectPtr folder;
        bool tagged;
    };
    // The fourth row has no subject, size or folder. It is the one match for "subject = nil", and
    // it must stay out of the comparisons on size and folder that the cases make.
    const std::vector<Row> rows = {
        {u"Héllo World"_s, true, 1, inbox, true}, {u"hello there"_s, false, 4, inbox, false},
        {u"Other"_s, false, 9, sent, true},       {QString(), true, std::nullopt, nullptr, false},
        {kHostile, false, 2, sent, false},
    };
    for (const auto& r : rows) {
        auto m = Message::insertInManagedObjectContext(context);
        m->setSubject(r.subject);
        m->setIsReadValue(r.read);
        m->setSize(r.size);
        // The downcast is unchecked, which holds because the rows above put nothing but the two
        // Folder objects in this field.
        if (r.folder)
            m->setFolder(std::static_pointer_cast<Folder>(r.folder));
        if (r.tagged)
            m->addTagsObject(std::static_pointer_cast<_Tag>(work));
    }
    EXPECT_TRUE(context->save().ok());
    return {inbox, sent, work};
}

// Runs the predicate through a real fetch and returns the subjects sorted, since the request asks
// for no order. A failed fetch is reported here and gives an empty list, so the caller's
// comparison may fail as well.
QStringList fetchSubjects(const ManagedObjectContextPtr& context, const Predicate& predicate) {
    auto request = FetchRequest::withEntityName(u"Message"_s);
    request.predicate = predicate;
    auto result = context->executeFetchRequest(request);
    EXPECT_TRUE(result.ok()) << (result ? QString() : result.error().localizedDescription()).toStdString();
    QStringList out;
    if (result) {
        for (const auto& o : *result) {
            const QString s = std::static_pointer_cast<Message>(o)->subject();
            // A null subject gets a visible name, so the row without one can't be mistaken for an
            // empty string in the expected lists.
            out << (s.isNull() ? u"<nil>"_s : s);
        }
    }
    out.sort();
    return out;
}

// The arguments come from a function because some of them are objects that exist only after
// saveRows has run. The function is called with those objects just before the format is read.
struct FormatCase {
    const char* format;
    std::function<QVariantList(const Objects&)> arguments;
    QStringList expected;
};

} // namespace

TEST_F(StoreTest, FormatTextBuildsThePredicatesTheListsWrite) {
    auto context = newContext();
    const Objects objects = saveRows(context);
    auto none = [](const Objects&) { return QVariantList(); };
    const QStringList all{u"<nil>"_s, u"Héllo World"_s, u"Other"_s, u"hello there"_s, kHostile};
    // Options matter one by one: with [cd] "HELLO" finds both greetings, with [c] alone the accent
    // in "Héllo" still counts and just "hello there" is left. In the case mixing && and ||, &&
    // binds tighter: unread messages in sent give "Other" and the hostile text, then size 1 adds
    // "Héllo World". Grouped the other way, that last row would be lost.
    const std::vector<FormatCase> cases = {
        {"subject BEGINSWITH[cd] %@",
         [](const Objects&) { return QVariantList{u"HELLO"_s}; },
         {u"Héllo World"_s, u"hello there"_s}},
        // A blank before the options, lower-case operators.
        {"subject contains [cd] %@",
         [](const Objects&) { return QVariantList{u"world"_s}; },
         {u"Héllo World"_s}},
        {"subject beginswith[c] %@",
         [](const Objects&) { return QVariantList{u"HELLO"_s}; },
         {u"hello there"_s}},
        {"%K == %@",
         [](const Objects&) {
             // Arguments are used up from left to right: %K takes "subject" as a key path, %@
             // takes "Other" as a value.
             return QVariantList{u"subject"_s, u"Other"_s};
         },
         {u"Other"_s}},
        {"subject = nil", none, {u"<nil>"_s}},
        {"subject != NULL AND isRead == YES", none, {u"Héllo World"_s}},
        {"(isRead = NO OR size > %d) AND NOT (size IN %@)",
         [](const Objects&) {
             // The first bracket admits the unread rows of sizes 4, 9 and 2. The row of size 1 is
             // read and too small, and the one without a size is read too. Taking out 9 and 2
             // leaves size 4, "hello there".
             return QVariantList{3, QVariantList{qlonglong(9), qlonglong(2)}};
         },
         {u"hello there"_s}},
        {"folder.folderType IN %@",
         [](const Objects&) { return QVariantList{QVariant(QVariantList{5})}; },
         {u"Other"_s, kHostile}},
        {"ANY tags.name ==[c] %@",
         [](const Objects&) { return QVariantList{u"work"_s}; },
         {u"Héllo World"_s, u"Other"_s}},
        {"ANY tags == %@",
         [](const Objects& o) { return QVariantList{QVariant::fromValue(o.work)}; },
         {u"Héllo World"_s, u"Other"_s}},
        // "AND" glued to a placeholder and a parenthesis, as the search builders write it.
        {"folder=%@AND(subject CONTAINS[cd] %@)",
         [](const Objects& o) {
             return QVariantList{objectValue(o.inbox), u"THERE"_s};
         },
         {u"hello there"_s}},
        {"folder == %@ && !(isRead == TRUE) || size < 2",
         [](const Objects& o) { return QVariantList{objectValue(o.sent)}; },
         {u"Héllo World"_s, u"Other"_s, kHostile}},
        {"TRUEPREDICATE", none, all},
        {"size == -1 OR subject == \"Other\"", none, {u"Other"_s}},
        // A value that reads like predicate (or SQL) text is compared as it stands.
        {"subject == %@", [](const Objects&) { return QVariantList{kHostile}; }, {kHostile}},
        {"subject CONTAINS %@", [](const Objects&) { return QVariantList{u"' OR '1'='1"_s}; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto predicate = predicateWithFormat(QString::fromUtf8(c.format), c.arguments(objects));
        // Must stop the test on a refused format, since the predicate is dereferenced below.
        ASSERT_TRUE(predicate.ok()) << predicate.error().localizedDescription().toStdString();
        QStringList expected = c.expected;
        // fetchSubjects sorts in the same way, so the cases may list their subjects in any order.
        expected.sort();
        EXPECT_EQ(fetchSubjects(context, *predicate), expected);
    }
}

TEST_F(StoreTest, FormatTextThatCannotBeReadIsAnError) {
    // Apart from the fault it shows, a case is kept well formed, so that the refusal can be traced
    // to one rule.
    const struct {
        const char* format;
        QVariantList arguments;
    } cases[] = {
        {"subject ==", {}},
        {"subject == %@", {}},               // fewer arguments
        {"subject == %@", {u"a"_s, u"b"_s}}, // more arguments
        {"subject == otherKey", {}},         // two key paths
        {"subject == %K", {u"size"_s}},      // a key on the right
        {"%K == 1", {7}},                    // %K takes text
        {"ALL tags.name == %@", {u"x"_s}},
        {"subject MATCHES %@", {u"x"_s}},
        {"(subject == %@", {u"x"_s}},
        {"subject == %@)", {u"x"_s}},
        {"size > %d", {u"12"_s}}, // %d takes a number
        {"subject IN %@", {u"not a list"_s}},
        {"subject ==[z] %@", {u"x"_s}},
        {"subject == \"open", {}},
        {"subject # 3", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto predicate = predicateWithFormat(QString::fromUtf8(c.format), c.arguments);
        ASSERT_FALSE(predicate.ok());
        // The code and domain are checked too, so a refusal for some unrelated reason does not
        // pass as a format error.
        EXPECT_EQ(predicate.error().code(), kPredicateFormatError);
        EXPECT_EQ(predicate.error().domain(), QString::fromUtf16(fnd::kCocoaErrorDomain));
    }
    // Nesting is bounded: no stack is spent on hostile depth.
    QString deep = QString(500, u'(') + u"size == 1"_s + QString(500, u')');
    EXPECT_FALSE(predicateWithFormat(deep).ok());
    // Negation nests without any parenthesis, so it has to count towards the bound by itself.
    QString nots = QString(500, u'!') + u"size == 1"_s;
    EXPECT_FALSE(predicateWithFormat(nots).ok());
    // The bound must leave room for ordinary text: 20 levels are read, 500 are refused.
    EXPECT_TRUE(predicateWithFormat(QString(20, u'(') + u"size == 1"_s + QString(20, u')')).ok());
}

} // namespace predicate_format_tests
