// Contexts: inserting, saving, ids, identity, values of every type, changes and notifications.
#include "StoreTestSupport.h"
#include "platform/store/StoreError.h"
#include "platform/store/detail/ContextCore.h"
#include "platform/store/detail/Values.h"
#include "storetest/Account.h"
#include "storetest/Conversation.h"
#include "storetest/Folder.h"
#include "storetest/Message.h"
#include "storetest/_Circle.h"
#include "storetest/_Holder.h"
#include "storetest/_Lock.h"
#include "storetest/_MessageSearchResult.h"
#include "storetest/_Policy.h"
#include "storetest/_Tag.h"

#include <functional>
#include <thread>

namespace context_tests {

using namespace store;
using storetest::StoreTest;

namespace {

// Sets the one attribute a save insists on, so tests that save start here. The object is not saved
// yet and its id is still temporary.
std::shared_ptr<Account> insertAccount(const ManagedObjectContextPtr& context, const QString& id) {
    auto account = Account::insertInManagedObjectContext(context);
    account->setAccountId(id);
    return account;
}

// The id is read at the time of the call, so after a save it is the permanent one, which another
// context can look up. The result is null when the context finds no object or the object is not a
// T.
template <typename T>
std::shared_ptr<T> refetch(const ManagedObjectContextPtr& context, const ManagedObjectPtr& object) {
    return std::dynamic_pointer_cast<T>(context->objectWithID(object->objectID()));
}

} // namespace

TEST_F(StoreTest, InsertSetsModelDefaultsThenRunsAwakeFromInsert) {
    auto context = newContext();
    auto account = Account::insertInManagedObjectContext(context);
    ASSERT_TRUE(account);
    // Nothing was set on the object by the test, so these values come from the insertion itself.
    // The quotation marks inside the greeting have to come through unchanged.
    EXPECT_EQ(account->retriesValue(), 3);
    EXPECT_EQ(account->enabled(), std::optional<bool>(true));
    EXPECT_EQ(account->greeting(), QStringLiteral("Hello \"you\""));
    EXPECT_EQ(account->displayName(), QStringLiteral("New account"));
    // An optional scalar without a default is nil, which is not 0.
    EXPECT_FALSE(account->port().has_value());
    // The plain getter reads nil as 0, so a caller that must tell nil from zero has to use port().
    EXPECT_EQ(account->portValue(), 0);
    EXPECT_TRUE(account->isInserted());
    EXPECT_TRUE(account->objectID().isTemporaryID());
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(context->insertedObjects().size(), 1u);
}

TEST_F(StoreTest, UnknownOrAbstractEntitiesAreNotInserted) {
    auto context = newContext();
    // Both refusals are a null pointer and leave nothing behind in the context: the save further
    // down succeeds with the circle alone.
    EXPECT_EQ(context->insertNewObject(QStringLiteral("Nothing")), nullptr);
    EXPECT_EQ(context->insertNewObject(QStringLiteral("Shape")), nullptr);
    auto circle = _Circle::insertInManagedObjectContext(context);
    ASSERT_TRUE(circle);
    circle->setLabel(QStringLiteral("round"));
    circle->setRadiusValue(2.5);
    ASSERT_TRUE(context->save().ok());
    auto again = refetch<_Circle>(newContext(), circle);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->label(), QStringLiteral("round"));
    EXPECT_EQ(again->radiusValue(), 2.5);
}

TEST_F(StoreTest, SaveMakesIdsPermanentAndTheirUrisRoundTrip) {
    auto context = newContext();
    auto account = insertAccount(context, QStringLiteral("a1"));
    // A copy, since the object's own id is replaced by the save below.
    const ManagedObjectID temporary = account->objectID();
    const auto temporaryBack =
        coordinator_->managedObjectIDForURIRepresentation(temporary.uriRepresentation());
    ASSERT_TRUE(temporaryBack);
    EXPECT_EQ(*temporaryBack, temporary);
    // The way back from text leads to the same object in memory, not to a second one, although it
    // has no row yet.
    EXPECT_EQ(context->objectWithID(*temporaryBack), account);

    ASSERT_TRUE(context->save().ok());
    const ManagedObjectID permanent = account->objectID();
    EXPECT_FALSE(permanent.isTemporaryID());
    EXPECT_NE(permanent, temporary);
    EXPECT_TRUE(permanent.uriRepresentation().startsWith(QStringLiteral("x-vesquor-store://") +
                                                         coordinator_->storeIdentifier() +
                                                         QStringLiteral("/Account/p")));
    const auto back = coordinator_->managedObjectIDForURIRepresentation(permanent.uriRepresentation());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, permanent);

    // A second context knows nothing of the first one's objects, so the account found here is read
    // from the store through the id made from text.
    auto other = newContext();
    auto loaded = std::dynamic_pointer_cast<Account>(other->objectWithID(*back));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->accountId(), QStringLiteral("a1"));
    EXPECT_EQ(other->objectWithID(*back), loaded); // one object per row in a context
    EXPECT_FALSE(loaded->hasChanges());
}

TEST_F(StoreTest, UrisThatNameNothingHereAreRefused) {
    const QString store = coordinator_->storeIdentifier();
    // The URIs differ from a good one in one respect or another: key 0 where the keys start at 1,
    // an entity the model lacks, another store's identifier, a path part too many, no store at
    // all, another scheme, and a null string. Each must give no id.
    for (const QString& uri :
         {QStringLiteral("x-vesquor-store://%1/Account/p0").arg(store),
          QStringLiteral("x-vesquor-store://%1/Nothing/p1").arg(store),
          QStringLiteral("x-vesquor-store://00000000-0000-4000-8000-000000000000/Account/p1"),
          QStringLiteral("x-vesquor-store://%1/Account/p1/extra").arg(store),
          QStringLiteral("x-vesquor-store:///Account/t00000000-1"),
          QStringLiteral("x-coredata://%1/Account/p1").arg(store), QString()})
        EXPECT_FALSE(coordinator_->managedObjectIDForURIRepresentation(uri)) << uri.toStdString();
}

TEST_F(StoreTest, EveryAttributeTypeRoundTripsThroughTheFile) {
    auto context = newContext();
    auto account = insertAccount(context, QStringLiteral("types"));
    account->setPort(0); // zero, not nil
    // The lowest 16-bit value and, for the quota, the highest 64-bit one. The quota would come
    // back changed if it passed through a double on its way.
    account->setRetriesValue(-32768);
    account->setQuotaValue(std::numeric_limits<qint64>::max());
    // 0.1 has no exact binary form, so comparing with == after the load shows that no digits were
    // lost in either width.
    account->setRatioValue(0.1);
    account->setWeightValue(0.1f);
    account->setEnabledValue(false);
    const auto created = fnd::Date::fromMSecsSinceEpoch(1700000000123);
    // The last three digits are milliseconds and would be lost if dates were kept in whole
    // seconds.
    account->setCreated(created);
    // The length is passed because the first byte is NUL, and the constructor would otherwise stop
    // there.
    account->setAvatar(QByteArray("\x00\x01\xff", 3));
    account->setSettings(QVariantMap{{QStringLiteral("list"), QVariantList{1, QStringLiteral("two")}},
                                     {QStringLiteral("flag"), true}});
    // QStringLiteral("") is empty but not null, and QString() is null. The store has to keep the
    // two apart, so the checks below ask for isNull and isEmpty separately.
    account->setDisplayName(QStringLiteral("")); // empty text is a value, not nil
    account->setGreeting(QString());             // nil
    ASSERT_TRUE(context->save().ok());

    auto loaded = refetch<Account>(newContext(), account);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->port(), std::optional<qint32>(0));
    EXPECT_EQ(loaded->retriesValue(), -32768);
    EXPECT_EQ(loaded->quotaValue(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(loaded->ratioValue(), 0.1);
    EXPECT_EQ(loaded->weightValue(), 0.1f);
    EXPECT_EQ(loaded->enabled(), std::optional<bool>(false));
    EXPECT_EQ(loaded->created(), std::optional<fnd::Date>(created));
    EXPECT_EQ(loaded->avatar(), QByteArray("\x00\x01\xff", 3));
    // The settings are one value made of nested lists and maps, which have to come back with their
    // structure. The number 1 went in as an int and is compared here as a 64-bit integer.
    const QVariantMap settings = loaded->settings().toMap();
    EXPECT_EQ(settings.value(QStringLiteral("list")).toList(),
              (QVariantList{qint64(1), QStringLiteral("two")}));
    EXPECT_EQ(settings.value(QStringLiteral("flag")), QVariant(true));
    EXPECT_FALSE(loaded->displayName().isNull());
    EXPECT_TRUE(loaded->displayName().isEmpty());
    EXPECT_TRUE(loaded->greeting().isNull());

    // The file holds plain SQL values: dates in milliseconds, booleans 0/1, nil as NULL.
    const auto rows = storetest::queryFile(
        path_, QStringLiteral("SELECT created, enabled, greeting, port, _entity FROM Account"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    // One row in the order of the SELECT. The port's "0" next to the greeting's "NULL" shows that
    // zero and nil differ in the file too.
    EXPECT_EQ(rows->front(),
              (QStringList{QStringLiteral("1700000000123"), QStringLiteral("0"), QStringLiteral("NULL"),
                           QStringLiteral("0"), QStringLiteral("Account")}));
}

TEST_F(StoreTest, TextsRoundTripThroughTheFileWhateverTheirCharacters) {
    // Short texts, texts above the size kept per statement, characters outside the BMP, an embedded
    // NUL: each saved in one batch, read back, and read by an independent reader of the file.
    const QString texts[] = {
        QStringLiteral("plain"), QStringLiteral("h\u00e9llo \u65e5\u672c \U0001F600 done"),
        QString(QStringLiteral("nul\u0000inside")), QString(20000, QChar(0x00e9)) + QStringLiteral("end"),
        QString(9000, QLatin1Char('x'))};
    auto context = newContext();
    std::vector<std::shared_ptr<Account>> accounts;
    // The account ids are text0 to text4, after the index in the list, so the query below can pick
    // out single texts by id.
    for (size_t i = 0; i < std::size(texts); ++i) {
        accounts.push_back(insertAccount(context, QStringLiteral("text%1").arg(i)));
        accounts.back()->setDisplayName(texts[i]);
    }
    ASSERT_TRUE(context->save().ok());

    // One context reads all the texts, so each is fetched after others of quite different length,
    // and must not carry over anything from them.
    auto reader = newContext();
    for (size_t i = 0; i < std::size(texts); ++i) {
        auto loaded = refetch<Account>(reader, accounts[i]);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->displayName(), texts[i]) << i;
    }
    const auto rows = storetest::queryFile(
        path_, QStringLiteral("SELECT length(displayName), substr(displayName, 1, 14) FROM Account "
                              "WHERE accountId = 'text1' OR accountId = 'text3' ORDER BY accountId"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    // SQL counts characters, not UTF-16 units: the second text has 15, the emoji being one of
    // them, while the QString has 16 units. The first 14 characters end before the last "e" of
    // "done".
    EXPECT_EQ(rows->at(0),
              (QStringList{QStringLiteral("15"), QStringLiteral("h\u00e9llo \u65e5\u672c \U0001F600 don")}));
    // 20,000 accented letters and the three of "end" give 20003. The letters take two bytes each
    // in UTF-8, so a length in bytes would be about twice that.
    EXPECT_EQ(rows->at(1), (QStringList{QStringLiteral("20003"), QString(14, QChar(0x00e9))}));
}

TEST_F(StoreTest, ManyNewRowsOfOneSaveKeepEachItsOwnValues) {
    // New rows are written several to a statement: 75 of them (whole statements and rows left over),
    // each with values of its own in every kind of column (nil or not, long texts, a transformable
    // value, a relationship), read back row by row. The nil values fall on rows whose place in the
    // statement held a value in the rows written before them.
    constexpr int kRows = 75;
    auto context = newContext();
    std::vector<std::shared_ptr<Account>> accounts;
    for (int i = 0; i < kRows; ++i) {
        // The number is padded to two digits, giving row00 to row74.
        auto account = insertAccount(context, QStringLiteral("row%1").arg(i, 2, 10, QLatin1Char('0')));
        account->setPort(i);
        // Shifted by 33 bits so that the value needs more than 32: row 1 gets 8589934592. The
        // other two of each three rows leave the quota nil.
        if (i % 3 == 1)
            account->setQuotaValue(qint64(i) << 33);
        account->setEnabledValue(i % 3 == 0);
        account->setCreated(fnd::Date::fromMSecsSinceEpoch(1700000000000 + i));
        // Rows 7, 17 and so on up to 67 get 20,000 equal letters, the letter depending on the row:
        // 'h' for row 7, 'p' for row 67. A text bound to the wrong row is therefore noticed.
        account->setDisplayName(i % 10 == 7 ? QString(20000, QChar(u'a' + i % 26))
                                            : QStringLiteral("name %1").arg(i));
        if (i % 4 == 1)
            account->setSettings(QVariantMap{{QStringLiteral("row"), i}});
        // The conditions use different divisors so that the optional values fall in changing
        // combinations. Row 0 has no quota, long text, settings or policy; row 37 has all four, as
        // 37 leaves 1 by 3, 7 by 10, 1 by 4 and 2 by 5.
        if (i % 5 == 2) {
            auto policy = _Policy::insertInManagedObjectContext(context);
            policy->setName(QStringLiteral("policy %1").arg(i));
            account->setPolicy(policy);
        }
        accounts.push_back(account);
    }
    ASSERT_TRUE(context->save().ok());

    auto reader = newContext();
    // The expected values are worked out again from the row number with the same conditions as
    // above, so a change to one loop has to be made in the other.
    for (int i = 0; i < kRows; ++i) {
        SCOPED_TRACE(i);
        auto loaded = refetch<Account>(reader, accounts[static_cast<size_t>(i)]);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->accountId(), QStringLiteral("row%1").arg(i, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(loaded->port(), std::optional<qint32>(i));
        EXPECT_EQ(loaded->quota(), i % 3 == 1 ? std::optional<qint64>(qint64(i) << 33) : std::nullopt);
        EXPECT_EQ(loaded->enabledValue(), i % 3 == 0);
        EXPECT_EQ(loaded->created(), fnd::Date::fromMSecsSinceEpoch(1700000000000 + i));
        EXPECT_EQ(loaded->displayName(),
                  i % 10 == 7 ? QString(20000, QChar(u'a' + i % 26)) : QStringLiteral("name %1").arg(i));
        // The row number went in as an int. QVariant compares numbers of different integer types
        // by value, so the width it has after the load doesn't matter here.
        EXPECT_EQ(loaded->settings(),
                  i % 4 == 1 ? QVariant(QVariantMap{{QStringLiteral("row"), i}}) : QVariant());
        // A missing policy is turned into a null string, which differs from each name given above,
        // so a lost or surplus relationship fails the comparison.
        const auto policy = loaded->policy();
        EXPECT_EQ(policy ? policy->name() : QString(),
                  i % 5 == 2 ? QStringLiteral("policy %1").arg(i) : QString());
    }
    // 75 distinct keys between 1 and 75 leave no gap and no double. The policies saved in between
    // have not used up any of the accounts' keys.
    EXPECT_EQ(
        storetest::queryFile(path_, QStringLiteral("SELECT count(DISTINCT _pk), min(_pk), max(_pk) FROM "
                                                   "Account"))
            ->front(),
        (QStringList{QStringLiteral("75"), QStringLiteral("1"), QStringLiteral("75")}));
}

TEST_F(StoreTest, ValuesOfTheWrongTypeAreRefused) {
    auto context = newContext();
    auto account = insertAccount(context, QStringLiteral("a"));
    // Text is not parsed, even if it holds digits.
    EXPECT_FALSE(account->setValueForKey(u"port", QStringLiteral("12")));
    EXPECT_FALSE(account->setValueForKey(u"port", QVariant(qint64(1) << 40))); // beyond Integer32
    // An integer attribute takes a double just when nothing is lost: 2.5 is refused here, while
    // another test sets 3.0 and gets 3.
    EXPECT_FALSE(account->setValueForKey(u"retries", QVariant(2.5)));
    // A key the entity doesn't have is reported by the return value, like a bad value.
    EXPECT_FALSE(account->setValueForKey(u"nothing", QVariant(1)));
    EXPECT_TRUE(account->setValueForKey(u"port", QVariant(443)));
    EXPECT_EQ(account->portValue(), 443);
    // Set as an int and read back as a 64-bit integer, the form in which integer attributes are
    // given by key.
    EXPECT_EQ(account->valueForKey(u"port"), QVariant(qint64(443)));
}

// A value set by key is kept in its attribute's form, at the edges of the integer types' ranges and
// of a Float's precision too; a value outside the range is refused and the old one stays.
TEST_F(StoreTest, ValuesSetByKeyAreKeptInTheAttributesForm) {
    struct Case {
        const char16_t* key;
        QVariant set;
        QVariant kept; // invalid: refused
    };
    // The integer cases come in pairs around a limit: 32767 is kept and 32768 refused, 2147483647
    // is kept and 2147483648 refused. For the Float, 0.5 is exact and stays as it is, but 0.1 is
    // rounded to float and read back as about 0.10000000149. The Double keeps 0.1, and the integer
    // 0 becomes false for the Boolean.
    const Case cases[] = {
        {u"retries", QVariant(qlonglong(32767)), QVariant(qlonglong(32767))},
        {u"retries", QVariant(qlonglong(-32768)), QVariant(qlonglong(-32768))},
        {u"retries", QVariant(qlonglong(32768)), QVariant()},
        {u"retries", QVariant(qlonglong(-32769)), QVariant()},
        {u"port", QVariant(qlonglong(2147483647)), QVariant(qlonglong(2147483647))},
        {u"port", QVariant(qlonglong(2147483648)), QVariant()},
        {u"port", QVariant(-5), QVariant(qlonglong(-5))},
        {u"quota", QVariant(qlonglong(1) << 40), QVariant(qlonglong(1) << 40)},
        {u"weight", QVariant(0.5), QVariant(0.5)},
        {u"weight", QVariant(0.1), QVariant(static_cast<double>(0.1f))},
        {u"ratio", QVariant(0.1), QVariant(0.1)},
        {u"enabled", QVariant(qlonglong(0)), QVariant(false)},
    };
    auto context = newContext();
    for (const Case& test : cases) {
        const QString key = QString::fromUtf16(test.key);
        SCOPED_TRACE(key.toStdString() + " = " + test.set.toString().toStdString());
        // A new account for each case, so the value before is the model's default and not what an
        // earlier case left. For a refused 32768 that is 3, and 3 must still be there afterwards.
        auto account = insertAccount(context, QStringLiteral("a"));
        const QVariant before = account->valueForKey(key);
        EXPECT_EQ(account->setValueForKey(key, test.set), test.kept.isValid());
        const QVariant after = account->valueForKey(key);
        EXPECT_EQ(after, test.kept.isValid() ? test.kept : before);
        // Checked on its own because QVariant's == accepts an int and a 64-bit integer as equal,
        // which would hide a value kept in the wrong form.
        EXPECT_EQ(after.metaType(), (test.kept.isValid() ? test.kept : before).metaType());
        context->deleteObject(account);
    }
}

namespace {

// An attribute read through its generated accessor, in its canonical form (nil: invalid).
QVariant typedRead(const Account& account, const QString& key) {
    // The key has to name an attribute of the entity, since the result of the lookup is used at
    // once.
    const AttributeType type = account.entity().propertyNamed(key)->attributeType();
    // The getters give optionals of the attribute's C++ type. The canonical form makes them
    // comparable with a value read by key: a port of qint32 -7 becomes a 64-bit -7.
    const auto number = [type](const auto& value) {
        return value ? detail::canonicalValue(type, QVariant::fromValue(*value)).value() : QVariant();
    };
    // Asks for isNull, not isEmpty, so that an empty text or byte array stays a value.
    const auto orNil = [](const auto& value) { return value.isNull() ? QVariant() : QVariant(value); };
    if (key == u"port")
        return number(account.port());
    if (key == u"retries")
        return number(account.retries());
    if (key == u"quota")
        return number(account.quota());
    if (key == u"ratio")
        return number(account.ratio());
    if (key == u"weight")
        return number(account.weight());
    if (key == u"enabled")
        return number(account.enabled());
    if (key == u"created")
        return account.created() ? QVariant::fromValue(*account.created()) : QVariant();
    if (key == u"displayName")
        return orNil(account.displayName());
    if (key == u"avatar")
        return orNil(account.avatar());
    // Any key not named above ends here, so a test case for another attribute needs a branch of
    // its own, here and in typedWrite.
    return account.settings();
}

// The canonical value `value` (invalid: nil) set through the attribute's generated setter.
void typedWrite(Account& account, const QString& key, const QVariant& value) {
    // The argument carries just the target type; its value is not used. Going through double is
    // exact for 16-bit and 32-bit integers and for floats. The quota doesn't take this way, as a
    // double holds 53 bits exactly and would round 9223372036854775807.
    const auto number = [&value](auto type) {
        return value.isValid() ? std::optional(static_cast<decltype(type)>(value.toDouble())) : std::nullopt;
    };
    // For text and bytes an invalid variant needs no test: toString and toByteArray turn it into a
    // null value, which the setters take as nil.
    if (key == u"port")
        account.setPort(number(qint32()));
    else if (key == u"retries")
        account.setRetries(number(qint16()));
    else if (key == u"quota")
        account.setQuota(value.isValid() ? std::optional(value.toLongLong()) : std::nullopt);
    else if (key == u"ratio")
        account.setRatio(number(double()));
    else if (key == u"weight")
        account.setWeight(number(float()));
    else if (key == u"enabled")
        account.setEnabled(value.isValid() ? std::optional(value.toBool()) : std::nullopt);
    else if (key == u"created")
        account.setCreated(value.isValid() ? std::optional(value.value<fnd::Date>()) : std::nullopt);
    else if (key == u"displayName")
        account.setDisplayName(value.toString());
    else if (key == u"avatar")
        account.setAvatar(value.toByteArray());
    else
        account.setSettings(value);
}

} // namespace

// Every type of value, set by key in the attribute's own type or one that converts to it, and set
// through the generated setter, reads the same (value and type, by key and through the generated
// getter) unsaved, saved, committed, read from the file by another context whole and as a fault
// holding it, and is in the file as its SQL type. Texts and bytes come in each form they take in memory
// (their own block, cut from a block, literals), and the empty ones are values, not nil.
TEST_F(StoreTest, EveryValueReadsTheSameSetSavedAndFetched) {
    struct Case {
        const char16_t* key;
        QVariant set;
        QVariant kept;                   // invalid: nil
        std::optional<QVariant> fetched; // when the file gives another form (transformable values)
        const char* file;                // "typeof|value" of the column; null: not compared
    };
    const auto date = [](qint64 ms) { return QVariant::fromValue(fnd::Date::fromMSecsSinceEpoch(ms)); };
    // The first 13 characters, "cut from the ", are taken off. The case that uses the rest
    // compares it with a literal written out in full, so a text that starts inside its block must
    // be read from the right place.
    const QString cut = storetest::cutFromTheFront(QStringLiteral("cut from the front of a longer text"), 13);
    // Several cases set a type other than the attribute's: an unsigned 4000000000 and a double 3.0
    // both become 64-bit integers, and an int 2 becomes the double 2.0, which the file holds as
    // real. The first date is negative, so it lies before 1970. Bytes appear in the last column as
    // hex: "raw" is 726177.
    const Case cases[] = {
        {u"port", QVariant(-7), QVariant(qlonglong(-7)), {}, "integer|-7"},
        {u"port", QVariant(0), QVariant(qlonglong(0)), {}, "integer|0"},
        {u"retries", QVariant::fromValue(short(-32768)), QVariant(qlonglong(-32768)), {}, "integer|-32768"},
        {u"quota",
         QVariant(std::numeric_limits<qlonglong>::max()),
         QVariant(std::numeric_limits<qlonglong>::max()),
         {},
         "integer|9223372036854775807"},
        {u"quota",
         QVariant(std::numeric_limits<qlonglong>::min()),
         QVariant(std::numeric_limits<qlonglong>::min()),
         {},
         "integer|-9223372036854775808"},
        {u"quota", QVariant(4000000000u), QVariant(qlonglong(4000000000)), {}, "integer|4000000000"},
        {u"quota", QVariant(3.0), QVariant(qlonglong(3)), {}, "integer|3"},
        {u"ratio", QVariant(2), QVariant(2.0), {}, "real|2.0"},
        {u"ratio", QVariant(-1e300), QVariant(-1e300), {}, "real|-1e+300"},
        {u"ratio", QVariant(0.1f), QVariant(static_cast<double>(0.1f)), {}, "real|0.10000000149011612"},
        {u"weight", QVariant(0.1), QVariant(static_cast<double>(0.1f)), {}, "real|0.10000000149011612"},
        {u"enabled", QVariant(qlonglong(1)), QVariant(true), {}, "integer|1"},
        {u"enabled", QVariant(false), QVariant(false), {}, "integer|0"},
        {u"created", date(-86400001), date(-86400001), {}, "integer|-86400001"},
        {u"created", date(253402300799999), date(253402300799999), {}, "integer|253402300799999"},
        {u"displayName",
         QVariant(QString(QLatin1String(""))),
         QVariant(QString(QLatin1String(""))),
         {},
         "text|"},
        {u"displayName", QVariant(), QVariant(), {}, "null|NULL"},
        {u"displayName",
         QVariant(QStringLiteral("a literal")),
         QVariant(QStringLiteral("a literal")),
         {},
         "text|a literal"},
        {u"displayName",
         QVariant(cut),
         QVariant(QStringLiteral("front of a longer text")),
         {},
         "text|front of a longer text"},
        {u"displayName",
         QVariant(QStringLiteral("\U0001F600 h\u00e9")),
         QVariant(QStringLiteral("\U0001F600 h\u00e9")),
         {},
         "text|\U0001F600 h\u00e9"},
        {u"avatar",
         QVariant(QByteArray("\x00\x01\xff", 3)),
         QVariant(QByteArray("\x00\x01\xff", 3)),
         {},
         "blob|0001ff"},
        {u"avatar", QVariant(QByteArray("")), QVariant(QByteArray("")), {}, "blob|"},
        {u"avatar",
         QVariant(QByteArray::fromRawData("raw", 3)),
         QVariant(QByteArray("raw")),
         {},
         "blob|726177"},
        {u"avatar", QVariant(), QVariant(), {}, "null|NULL"},
        {u"settings", QVariant(42), QVariant(42), QVariant(qlonglong(42)), nullptr},
        {u"settings", QVariant(QStringLiteral("text")), QVariant(QStringLiteral("text")), {}, nullptr},
        {u"settings", QVariant(2.5), QVariant(2.5), {}, nullptr},
    };
    // Reads one attribute in three ways: by key, as a primitive value and through the generated
    // getter. The type is compared just for the first; expected is invalid for nil, and then the
    // type must be the invalid one too.
    const auto expectReads = [](const Account& account, const QString& key, const QVariant& expected) {
        const QVariant byKey = account.valueForKey(key);
        EXPECT_EQ(byKey.metaType(), expected.metaType());
        EXPECT_TRUE(detail::sameValue(byKey, expected)) << byKey.toString().toStdString();
        EXPECT_TRUE(detail::sameValue(account.primitiveValueForKey(key), expected));
        EXPECT_TRUE(detail::sameValue(typedRead(account, key), expected));
    };
    // Each case's value by key into a "case" row, through the generated setter into a "typed" one.
    constexpr size_t kCases = std::size(cases);
    // There are 27 cases, so rows 0 to 26 are case00 to case26 and rows 27 to 53 are typed00 to
    // typed26. Row 30 is typed03, the same case as row 3. The two digits make the order by name
    // the same as the order by number, which the sorted fetch below depends on.
    const auto rowName = [](size_t row) {
        return QStringLiteral("%1%2")
            .arg(row < kCases ? u"case" : u"typed")
            .arg(row % kCases, 2, 10, QLatin1Char('0'));
    };
    auto context = newContext();
    std::vector<std::shared_ptr<Account>> accounts;
    for (size_t row = 0; row < 2 * kCases; ++row) {
        const Case& test = cases[row % kCases];
        const QString key = QString::fromUtf16(test.key);
        SCOPED_TRACE(rowName(row).toStdString() + ": " + key.toStdString());
        auto account = insertAccount(context, rowName(row));
        // The setter by key gets the value in its original type and has to convert it. The
        // generated setter has a fixed parameter type, so it is given the converted value, and
        // both rows must then read the same.
        if (row < kCases)
            ASSERT_TRUE(account->setValueForKey(key, test.set));
        else
            typedWrite(*account, key, test.kept);
        // The first of the readings: nothing is saved yet. The same checks are made again after
        // the save, on this object and on two others read from the file.
        expectReads(*account, key, test.kept);
        accounts.push_back(std::move(account));
    }
    ASSERT_TRUE(context->save().ok());

    // Two contexts, because one would hand out the same object for both ways of reading, and a row
    // loaded whole would hide what a fault holds by itself.
    auto whole = newContext();
    auto faults = newContext();
    FetchRequest request = FetchRequest::withEntityName(Account::entityName());
    // Sorting by the account id puts result i at the place of accounts[i], so the loop below can
    // use one index for both.
    request.sortDescriptors = {SortDescriptor{QStringLiteral("accountId")}};
    // With batches of one, the first object is loaded in full and the others stay faults, which is
    // what the check of isFault below expects.
    request.fetchBatchSize = 1;
    // Several cases share an attribute, so each key is added once. Together they cover the
    // attributes read below, so none of those reads should have to load a row.
    for (const Case& test : cases) {
        const QString key = QString::fromUtf16(test.key);
        if (std::find(request.propertiesHeldByFaults.begin(), request.propertiesHeldByFaults.end(), key) ==
            request.propertiesHeldByFaults.end())
            request.propertiesHeldByFaults.push_back(key);
    }
    const auto held = faults->executeFetchRequest(request);
    ASSERT_TRUE(held.ok());
    ASSERT_EQ(held->size(), 2 * kCases);
    for (size_t i = 0; i < 2 * kCases; ++i) {
        const Case& test = cases[i % kCases];
        const QString key = QString::fromUtf16(test.key);
        SCOPED_TRACE(rowName(i).toStdString() + ": " + key.toStdString());
        const auto& account = *accounts[i];
        expectReads(account, key, test.kept);
        // After the save the committed value must have the same type as the current one, not the
        // type in which it was set.
        EXPECT_TRUE(account.committedValuesForKeys({key}).value(key).metaType() == test.kept.metaType());
        // Differs from the kept value in one case: the int 42 in the settings comes back from the
        // file as a 64-bit integer.
        const QVariant fetched = test.fetched.value_or(test.kept);
        expectReads(*refetch<Account>(whole, accounts[i]), key, fetched);
        auto fault = std::dynamic_pointer_cast<Account>((*held)[i]);
        ASSERT_TRUE(fault);
        // Taken before the reads and compared again after them, since reading a value the fault
        // doesn't hold would load the row and end its being a fault.
        const bool wasFault = fault->isFault();
        EXPECT_EQ(wasFault, i > 0);
        expectReads(*fault, key, fetched);
        EXPECT_EQ(fault->isFault(), wasFault) << "a held value is read without the row";
        if (test.file) {
            // The row is found by its name and the column by the case's key, used twice: once for
            // the storage type and once for the value. Joined with a bar they give texts such as
            // "integer|-7".
            const auto rows = storetest::queryFile(
                path_, QStringLiteral("SELECT typeof(%1), %1 FROM Account WHERE accountId = '%2'")
                           .arg(key, rowName(i)));
            ASSERT_TRUE(rows);
            ASSERT_EQ(rows->size(), 1u);
            EXPECT_EQ(rows->front().join(QLatin1Char('|')), QString::fromUtf8(test.file));
        }
    }

    // A change keeps the saved value as committed, in its type, and gives the new one as changed.
    auto& changed = *accounts[2];
    ASSERT_TRUE(changed.setValueForKey(u"retries", QVariant(12)));
    EXPECT_EQ(changed.changedValues(), (QVariantMap{{QStringLiteral("retries"), QVariant(qlonglong(12))}}));
    const QVariant committed =
        changed.committedValuesForKeys({QStringLiteral("retries")}).value(QStringLiteral("retries"));
    EXPECT_EQ(committed.metaType(), QMetaType::fromType<qlonglong>());
    EXPECT_EQ(committed.toLongLong(), -32768);
}

TEST_F(StoreTest, TransientAttributesLiveInMemoryOnly) {
    auto context = newContext();
    auto account = insertAccount(context, QStringLiteral("a"));
    account->setDraftNote(QStringLiteral("unsaved thought"));
    ASSERT_TRUE(context->save().ok());
    // The save leaves the note in the object that has it. Another context finds nil, and the table
    // has no column of that name, so the note exists nowhere but in this object.
    EXPECT_EQ(account->draftNote(), QStringLiteral("unsaved thought"));
    EXPECT_TRUE(refetch<Account>(newContext(), account)->draftNote().isNull());
    const auto columns = storetest::queryFile(
        path_, QStringLiteral("SELECT name FROM pragma_table_info('Account') WHERE name = 'draftNote'"));
    ASSERT_TRUE(columns);
    EXPECT_TRUE(columns->empty());
}

TEST_F(StoreTest, OverriddenAccessorsApplyThroughTheGeneratedBase) {
    auto context = newContext();
    auto account = Account::insertInManagedObjectContext(context);
    // The text is set through a pointer to the generated class and read through Account. The
    // spaces around it are gone, so the trimming works for code that knows just the generated
    // class too.
    std::shared_ptr<_Account> base = account;
    base->setAccountId(QStringLiteral("  spaced  "));
    EXPECT_EQ(account->accountId(), QStringLiteral("spaced"));
    // The plain value is derived from the optional one, so whoever observes portValue has to be
    // told when port changes.
    EXPECT_EQ(_Account::keyPathsForValuesAffectingValueForKey(QStringLiteral("portValue")),
              QStringList{QStringLiteral("port")});
    EXPECT_EQ(_AccountAttributes::accountId, QStringLiteral("accountId"));
    EXPECT_EQ(_AccountRelationships::folders, QStringLiteral("folders"));
    EXPECT_EQ(Account::entityName(), QStringLiteral("Account"));
    ASSERT_TRUE(Account::entityInManagedObjectContext(context));
    // The number is that of the test model, so adding an attribute to Account or removing one
    // changes it.
    EXPECT_EQ(Account::entityInManagedObjectContext(context)->attributeNames().size(), 13);
}

TEST_F(StoreTest, ChangedAndCommittedValuesFollowTheLastSave) {
    auto context = newContext();
    auto account = insertAccount(context, QStringLiteral("a"));
    account->setDisplayName(QStringLiteral("Before"));
    ASSERT_TRUE(context->save().ok());
    // The save clears the record of changes made since the insertion, and from here on "Before" is
    // the value to compare with.
    EXPECT_FALSE(account->hasChanges());
    EXPECT_TRUE(account->changedValues().isEmpty());

    account->setDisplayName(QStringLiteral("After"));
    account->setDisplayName(QStringLiteral("After")); // the same value again changes nothing more
    EXPECT_TRUE(account->isUpdated());
    EXPECT_EQ(account->changedValues(),
              (QVariantMap{{QStringLiteral("displayName"), QStringLiteral("After")}}));
    // The committed value is the one from the last save. It is still available while the attribute
    // already reads "After".
    EXPECT_EQ(account->committedValuesForKeys({QStringLiteral("displayName")}),
              (QVariantMap{{QStringLiteral("displayName"), QStringLiteral("Before")}}));
    EXPECT_EQ(context->updatedObjects().size(), 1u);
    // The second save moves the reference point: "After" is now the committed value, and the
    // object no longer counts as updated.
    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(account->isUpdated());
    EXPECT_EQ(
        account->committedValuesForKeys({QStringLiteral("displayName")}).value(QStringLiteral("displayName")),
        QVariant(QStringLiteral("After")));
}

TEST_F(StoreTest, SavesWriteOnlyTheirChangedColumnsSoEachColumnKeepsItsLastWriter) {
    auto setup = newContext();
    auto account = insertAccount(setup, QStringLiteral("a"));
    ASSERT_TRUE(setup->save().ok());

    auto first = newContext();
    auto second = newContext();
    // Both contexts take up the account before either of them saves, so neither is given the
    // other's change.
    auto a1 = refetch<Account>(first, account);
    auto a2 = refetch<Account>(second, account);
    a1->setDisplayName(QStringLiteral("from first"));
    a2->setPortValue(993);
    ASSERT_TRUE(first->save().ok());
    // The second save succeeds although the row has changed since. If it wrote the whole row, it
    // would put back the old display name; it writes the port alone, so the name from the first
    // context stays.
    ASSERT_TRUE(second->save().ok());

    auto check = refetch<Account>(newContext(), account);
    EXPECT_EQ(check->displayName(), QStringLiteral("from first"));
    EXPECT_EQ(check->portValue(), 993);
}

TEST_F(StoreTest, AFailedSaveWritesNothingAndKeepsTheChanges) {
    auto context = newContext();
    auto good = insertAccount(context, QStringLiteral("good"));
    auto bad = Account::insertInManagedObjectContext(context); // accountId is required
    // One invalid object is enough to stop the whole save, so the good account isn't written
    // either, and it keeps its temporary id.
    const auto status = context->save();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), kValidationMissingMandatoryPropertyError);
    // The error names the attribute that is missing, so a caller can point to it.
    EXPECT_EQ(status.error().userInfo().value(QString::fromUtf16(kValidationKeyErrorKey)),
              QVariant(QStringLiteral("accountId")));
    EXPECT_TRUE(good->objectID().isTemporaryID());
    EXPECT_TRUE(context->hasChanges());
    // Counted in the file itself, because the context would still show both accounts.
    EXPECT_EQ(storetest::queryFile(path_, QStringLiteral("SELECT count(*) FROM Account"))->front().front(),
              QStringLiteral("0"));

    // Both objects are still waiting in the context, so giving the missing id is all that is
    // needed: the same save then writes two rows.
    bad->setAccountId(QStringLiteral("fixed"));
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(storetest::queryFile(path_, QStringLiteral("SELECT count(*) FROM Account"))->front().front(),
              QStringLiteral("2"));
}

TEST_F(StoreTest, KeysAreNeverReusedAfterDeletion) {
    auto context = newContext();
    auto first = insertAccount(context, QStringLiteral("1"));
    ASSERT_TRUE(context->save().ok());
    // Copied before the deletion, to look the old row up again at the end.
    const ManagedObjectID oldId = first->objectID();
    context->deleteObject(first);
    ASSERT_TRUE(context->save().ok());
    auto second = insertAccount(context, QStringLiteral("2"));
    ASSERT_TRUE(context->save().ok());
    // The deleted row was the newest one. If the next key were the highest present plus one, the
    // second account would get the same key, and an id kept from before would suddenly name
    // another object.
    EXPECT_GT(second->objectID().key(), oldId.key());
    // Asked in a new context, so the answer comes from the store and not from an object still in
    // memory.
    EXPECT_EQ(newContext()->objectWithID(oldId), nullptr);
}

// An object reaches its context and its store's identifier through the context while it belongs to
// it; however it leaves the context, it keeps its id (with the store's identifier) and has no
// context from then on.
TEST_F(StoreTest, ObjectsLeavingTheirContextKeepTheirIds) {
    // The functions take the context pointer by reference for the sake of the second way. There
    // c.reset() lets go of the test's own pointer and so ends the context, whereas c->reset() in
    // the first way empties the context and leaves it alive.
    const std::vector<
        std::pair<const char*, std::function<void(ManagedObjectContextPtr&, const ManagedObjectPtr&)>>>
        ways = {
            {"reset", [](ManagedObjectContextPtr& c, const ManagedObjectPtr&) { c->reset(); }},
            {"context released", [](ManagedObjectContextPtr& c, const ManagedObjectPtr&) { c.reset(); }},
            {"deleted and saved",
             [](ManagedObjectContextPtr& c, const ManagedObjectPtr& o) {
                 c->deleteObject(o);
                 // An assertion that fails here leaves just this function; the loop that called it
                 // goes on.
                 ASSERT_TRUE(c->save().ok());
             }},
            {"another coordinator",
             [](ManagedObjectContextPtr& c, const ManagedObjectPtr&) {
                 // The other store has an identifier of its own. The account must keep the one of
                 // the store it was saved in.
                 c->setPersistentStoreCoordinator(
                     storetest::openStore(storetest::storePath(QStringLiteral("other.sqlite"))));
             }},
        };
    for (const auto& [what, leave] : ways) {
        SCOPED_TRACE(what);
        auto context = newContext();
        auto account = insertAccount(context, QString::fromLatin1(what));
        ASSERT_TRUE(context->save().ok());
        // Taken after the save, so it is the permanent id with the store's identifier in it.
        const ManagedObjectID id = account->objectID();
        EXPECT_EQ(id.persistentStoreIdentifier(), coordinator_->storeIdentifier());
        EXPECT_EQ(account->managedObjectContext(), context);
        // Read afresh: the fetched object's id and context are those of the one that read it.
        auto reader = newContext();
        // A second object for the same row, belonging to another context. It shows below that
        // leaving concerns just the one context.
        auto fetched = reader->objectWithID(id);
        ASSERT_TRUE(fetched);
        EXPECT_EQ(fetched->objectID(), id);
        EXPECT_EQ(fetched->managedObjectContext(), reader);

        leave(context, account);
        // For the released context this means that the object doesn't keep its context alive; it
        // gets a null pointer instead of one to something destroyed.
        EXPECT_EQ(account->managedObjectContext(), nullptr);
        EXPECT_EQ(account->objectID(), id);
        EXPECT_EQ(account->objectID().persistentStoreIdentifier(), coordinator_->storeIdentifier());
        // Holds even where the row was deleted in the meantime: the other context's object stays
        // with its context.
        EXPECT_EQ(fetched->managedObjectContext(), reader);
    }
}

// The identity map of a context that reads more rows than its first purge threshold: the entries of
// the objects the read holds stay (the same objects come back), none is looked at again while the
// read goes on, and once the objects are released the next read drops their entries.
TEST_F(StoreTest, ARegistryOfManyFetchedObjectsKeepsTheHeldOnesAndDropsTheGone) {
    constexpr int kRows = 5000; // above the first threshold (4,096 entries)
    {
        // The block ends the writer and its objects before the reading starts, so they can't
        // affect it. No pointer to the new messages is kept here, so the context itself has to
        // hold them until they are saved.
        auto writer = newContext();
        for (int i = 0; i < kRows; ++i)
            Message::insertInManagedObjectContext(writer)->setSubject(QString::number(i));
        ASSERT_TRUE(writer->save().ok());
    }
    auto context = newContext();
    // Looks into the context's own table, because its size also counts entries whose objects are
    // gone. The reference is good as long as the context lives.
    const auto& registry = detail::Access::core(*context).registry;
    auto request = FetchRequest::withEntityName(QStringLiteral("Message"));
    auto first = context->executeFetchRequest(request);
    ASSERT_TRUE(first.ok());
    ASSERT_EQ(first->size(), size_t(kRows));
    // No entry may be lost on the way past the threshold, since the result still holds all 5,000
    // objects.
    EXPECT_EQ(registry.size(), size_t(kRows));
    // Compares pointers: looking up an id must give the very object from the result, not a new one
    // for the same row.
    for (const auto& o : *first)
        ASSERT_EQ(context->objectWithID(o->objectID()), o);
    EXPECT_EQ(context->registeredObjects().size(), size_t(kRows));

    // One object kept, the others released: a read of one row drops the entries of the others.
    const ManagedObjectPtr kept = (*first)[7];
    // This releases the other 4,999 objects. Their entries are removed by the next read, which is
    // why the size is checked after it.
    first->clear();
    auto one = FetchRequest::withEntityName(QStringLiteral("Message"));
    one.predicate = key(QStringLiteral("subject")) == QStringLiteral("42");
    auto read = context->executeFetchRequest(one);
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read->size(), 1u);
    // Of the 5,000 entries two are left: that of the object kept above and that of the message
    // with subject 42, held by the new result.
    EXPECT_EQ(registry.size(), 2u);
    // The clearing must not touch an object that is still held. If its entry were dropped, this
    // lookup would make a second object for the same row.
    EXPECT_EQ(context->objectWithID(kept->objectID()), kept);
    EXPECT_EQ(context->registeredObjects().size(), 2u);
}

} // namespace context_tests
