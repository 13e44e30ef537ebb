/*
 * Exercises small helpers for casts, containers, index paths, null markers, numbers, meta-object
 * calls, stored settings and network status by comparing their results with fixed expected values.
 * The container, path, number and meta-object tests build their own inputs and share nothing but
 * the small class hierarchy and the recipient types at the top. The last three tests touch state
 * that outlives a single call: two write to the standard user defaults, and one forces a network
 * status that it has to clear again. Where a test loops over a table, the row is added to the
 * failure message or trace, so a failing case can be told from its neighbours.
 */
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "util/ArrayUtils.h"
#include "util/DictionaryCaseInsensitive.h"
#include "util/IndexPathUtils.h"
#include "util/InvocationUtils.h"
#include "util/NullNilValue.h"
#include "util/NumberUtils.h"
#include "util/ObjectUtils.h"
#include "util/ObjectiveC.h"
#include "util/ReachabilityUtils.h"
#include "util/SetUtils.h"
#include "util/UserDefaultsTKUtils.h"
#include "util/UserDefaultsUtils.h"

#include <QtCore/QEventLoop>
#include <QtCore/QStringListModel>
#include <QtCore/QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

namespace collections_test {

using namespace Qt::StringLiterals;

namespace {

// The virtual destructor makes the hierarchy polymorphic, so the real class of an object can be
// found at run time through an Animal pointer. Without a virtual function a dynamic_cast from
// Animal down to Dog would not compile.
struct Animal {
    virtual ~Animal() = default;
};
struct Dog : Animal {};
struct Puppy : Dog {};
struct Cat : Animal {};

// Offers the address as a plain data member, while SharedRecipient offers it as a member function
// behind a shared pointer. The address check has to accept both shapes.
struct Recipient {
    QString emailAddress;
};

class SharedRecipient {
public:
    explicit SharedRecipient(QString address)
        : address_(std::move(address)) {}
    QString emailAddress() const { return address_; }

private:
    QString address_;
};

} // namespace

// A cast succeeds for the class itself and for classes derived from it, and gives null otherwise.
// Puppy derives from Dog, so it passes as a Dog, while Cat is only a sibling.
TEST(CollectionsTest, SafeCastsAnswerOnlyForInstancesOfTheClassOrSubclasses) {
    Dog dog;
    Puppy puppy;
    Cat cat;
    // The array holds Animal pointers so that the static type says nothing about the object, and
    // the answer must come from the run-time class.
    Animal* animals[] = {&dog, &puppy, &cat};
    EXPECT_EQ(ObjectUtils::safeCast<Dog>(animals[0]), &dog);
    EXPECT_EQ(ObjectUtils::safeCast<Dog>(animals[1]), &puppy);
    EXPECT_EQ(ObjectUtils::safeCast<Dog>(animals[2]), nullptr);
    // The null needs a typed pointer, because a bare nullptr carries no source class for the
    // template to work from. A null input gives a null result.
    EXPECT_EQ(ObjectUtils::safeCast<Dog>(static_cast<Animal*>(nullptr)), nullptr);
    EXPECT_EQ(ObjectUtils::safeKindOfClass<Animal>(&cat), &cat);
    // Constness survives the cast: a pointer to const Animal comes back as a pointer to const Dog.
    const Animal* constant = &dog;
    const Dog* constDog = ObjectUtils::safeCast<Dog>(constant);
    EXPECT_EQ(constDog, &dog);

    // Shared pointers are cast too. The result points at the same object as the source, and a
    // class that does not fit gives an empty pointer.
    std::shared_ptr<Animal> shared = std::make_shared<Puppy>();
    EXPECT_EQ(ObjectUtils::safeCast<Dog>(shared).get(), shared.get());
    EXPECT_EQ(ObjectUtils::safeKindOfClass<Cat>(shared), nullptr);
}

TEST(CollectionsTest, ArraysFilterByClassInOrder) {
    auto dog = std::make_shared<Dog>();
    auto puppy = std::make_shared<Puppy>();
    auto cat = std::make_shared<Cat>();
    // The puppy stands before the dog, so a search for the first Dog must stop at the derived
    // object. The cat is listed twice to show that filtering keeps duplicates.
    const std::vector<std::shared_ptr<Animal>> animals = {cat, puppy, dog, cat};
    EXPECT_EQ(ArrayUtils::firstObjectKindOfClass<Dog>(animals), puppy);
    EXPECT_EQ(ArrayUtils::firstObjectKindOfClass<Puppy>(std::vector<std::shared_ptr<Animal>>{cat}), nullptr);
    // The filtered result is a QList of the narrower pointer type even though the input is a
    // std::vector. From cat, puppy, dog, cat it keeps puppy and dog in that order.
    EXPECT_EQ(ArrayUtils::objectsOfClass<Dog>(animals), (QList<std::shared_ptr<Dog>>{puppy, dog}));
    EXPECT_EQ(ArrayUtils::objectsOfClass<Cat>(animals), (QList<std::shared_ptr<Cat>>{cat, cat}));

    // Raw pointers work like shared ones. The list does not own the objects, which stay alive
    // through the shared pointers above.
    const QList<Animal*> raw = {cat.get(), dog.get()};
    EXPECT_EQ(ArrayUtils::firstObjectKindOfClass<Dog>(raw), dog.get());
    EXPECT_TRUE(ArrayUtils::objectsOfClass<Puppy>(raw).isEmpty());
}

TEST(CollectionsTest, CappedCopiesOfArrays) {
    const QList<int> list = {1, 2, 3};
    // A maximum of zero or less gives no array at all, which differs from an empty array. A
    // maximum of 1 keeps the first element, and 3 or 5 on a list of three returns the whole list.
    const std::pair<qsizetype, std::optional<QList<int>>> cases[] = {
        {0, std::nullopt}, {-1, std::nullopt}, {1, QList<int>{1}}, {3, list}, {5, list},
    };
    for (const auto& [maximum, expected] : cases)
        EXPECT_EQ(ArrayUtils::arrayFromArrayWithMaximumCount(list, maximum), expected) << maximum;
    // An empty source with a positive maximum is still a valid request, so the result is an empty
    // list and not a missing one.
    EXPECT_EQ(ArrayUtils::arrayFromArrayWithMaximumCount(QList<int>{}, 2), QList<int>{});
    // The copy has the container type of its source: a vector of two strings capped at 1 gives a
    // vector holding the first.
    EXPECT_EQ(ArrayUtils::arrayFromArrayWithMaximumCount(std::vector<QString>{u"a"_s, u"b"_s}, 1),
              (std::vector<QString>{u"a"_s}));
}

// Letter case is ignored whichever side it differs on: the lower-case query finds Subject and the
// upper-case query finds To. An empty list contains nothing.
TEST(CollectionsTest, CaseInsensitiveStringLookup) {
    const QStringList list = {u"To"_s, u"Subject"_s};
    EXPECT_TRUE(ArrayUtils::containsCaseInsensitiveString(list, u"subject"_s));
    EXPECT_TRUE(ArrayUtils::containsCaseInsensitiveString(list, u"TO"_s));
    EXPECT_FALSE(ArrayUtils::containsCaseInsensitiveString(list, u"cc"_s));
    EXPECT_FALSE(ArrayUtils::containsCaseInsensitiveString({}, u"cc"_s));
}

TEST(CollectionsTest, FirstInvalidEmailAddressChecksTheAddressSyntax) {
    const std::pair<const char16_t*, bool> addresses[] = {
        {u"a@b.c", true},   {u"first.last@example.com", true},
        {u"@b.c", true},    {u"x y@b.c", true},
        {u".@b.c", true},   {u"a@b.c.d", true},
        {u"a@.c", false},   {u"a@b.", false},
        {u"a@@b.c", false}, {u"a@b@c.d", false},
        {u"a@bc", false},   {u"a.b@c", false},
        {u"abc", false},    {u"", false},
    };
    // Each address is wrapped in a one-element list. A valid one gives no result, and an invalid
    // one is handed back as its own text.
    for (const auto& [address, valid] : addresses) {
        const QString text = QString::fromUtf16(address);
        const std::vector<Recipient> recipients = {{text}};
        EXPECT_EQ(ArrayUtils::firstInvalidEmailAddress(recipients),
                  valid ? std::nullopt : std::optional(text))
            << text.toStdString();
    }

    // Two of the three addresses are invalid, and the answer must be the earlier one in list
    // order. This part also covers recipients held by shared pointer whose address is read through
    // a function.
    const QList<std::shared_ptr<SharedRecipient>> recipients = {
        std::make_shared<SharedRecipient>(u"ok@example.com"_s), std::make_shared<SharedRecipient>(u"bad@"_s),
        std::make_shared<SharedRecipient>(u"worse"_s)};
    EXPECT_EQ(ArrayUtils::firstInvalidEmailAddress(recipients), u"bad@"_s);
    EXPECT_EQ(ArrayUtils::firstInvalidEmailAddress(QList<std::shared_ptr<SharedRecipient>>{}), std::nullopt);
}

TEST(CollectionsTest, MergeUniqueEntriesHoldsEachElementOnce) {
    // The merged order is not part of what is checked, so results are sorted before they are
    // compared. The list is taken by value, which lets the lambda sort its own copy.
    auto sorted = [](QList<int> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    EXPECT_EQ(sorted(ArrayUtils::mergeUniqueEntriesWithArray(QList<int>{1, 2}, QList<int>{2, 3})),
              (QList<int>{1, 2, 3}));
    // Duplicates inside the receiver also collapse once there is something to merge: 1, 1 with 2
    // gives 1, 2.
    EXPECT_EQ(sorted(ArrayUtils::mergeUniqueEntriesWithArray(QList<int>{1, 1}, QList<int>{2})),
              (QList<int>{1, 2}));
    // An empty argument gives the receiver itself, duplicates included.
    EXPECT_EQ(ArrayUtils::mergeUniqueEntriesWithArray(QList<int>{1, 1}, QList<int>{}), (QList<int>{1, 1}));

    // Shared pointers are compared by the object they point to. Both inputs hold a and b in
    // opposite order, so the merge has two entries, not four.
    auto a = std::make_shared<Dog>();
    auto b = std::make_shared<Dog>();
    const auto merged = ArrayUtils::mergeUniqueEntriesWithArray(std::vector<std::shared_ptr<Dog>>{a, b},
                                                                std::vector<std::shared_ptr<Dog>>{b, a});
    EXPECT_EQ(merged.size(), 2u);

    // Has equality but neither a hash nor an ordering, so the merge must also work for element
    // types that can only be compared with ==. The values 1, 2 merged with 2, 1, 3 leave three
    // elements.
    struct Plain {
        int value;
        bool operator==(const Plain&) const = default;
    };
    EXPECT_EQ(ArrayUtils::mergeUniqueEntriesWithArray(std::vector<Plain>{{1}, {2}},
                                                      std::vector<Plain>{{2}, {1}, {3}})
                  .size(),
              3u);
}

TEST(CollectionsTest, SetsSymmetricDifferenceAndClassFilters) {
    // Keeps what is in exactly one of the two sets: 2 is in both and drops out, leaving 1 and 3.
    // Equal sets therefore give an empty set, and an empty set gives the other one back.
    EXPECT_EQ(SetUtils::setFromDisjointUnionWithSet(QSet<int>{1, 2}, QSet<int>{2, 3}), (QSet<int>{1, 3}));
    EXPECT_EQ(SetUtils::setFromDisjointUnionWithSet(std::set<int>{1, 2}, std::set<int>{1, 2}),
              std::set<int>{});
    EXPECT_EQ(SetUtils::setFromDisjointUnionWithSet(QSet<QString>{}, QSet<QString>{u"a"_s}),
              QSet<QString>{u"a"_s});

    Dog dog;
    Puppy puppy;
    Cat cat;
    const QSet<Animal*> animals = {&dog, &puppy, &cat};
    // As with the arrays, derived objects count as their base class. Asking for Puppy does not
    // accept a plain Dog, while asking for Dog returns both the dog and the puppy.
    EXPECT_TRUE(SetUtils::containsObjectOfClass<Puppy>(animals));
    EXPECT_FALSE(SetUtils::containsObjectOfClass<Puppy>(QSet<Animal*>{&dog, &cat}));
    EXPECT_EQ(SetUtils::objectsWithKindOfClass<Dog>(animals), (QSet<Dog*>{&dog, &puppy}));

    auto sharedCat = std::make_shared<Cat>();
    auto sharedDog = std::make_shared<Dog>();
    const std::unordered_set<std::shared_ptr<Animal>> shared = {sharedCat, sharedDog};
    // The result keeps the kind of set that was passed in, with its elements retyped to the
    // requested class, here from Animal to Cat.
    EXPECT_EQ(SetUtils::objectsWithKindOfClass<Cat>(shared),
              (std::unordered_set<std::shared_ptr<Cat>>{sharedCat}));
    EXPECT_TRUE(SetUtils::containsObjectOfClass<Dog>(std::set<std::shared_ptr<Animal>>{sharedDog}));
}

TEST(CollectionsTest, CaseInsensitiveKeysInDictionaries) {
    const QMap<QString, QString> headers = {{u"Retry-After"_s, u"120"_s}, {u"Content-Type"_s, u"text/xml"_s}};
    // The stored key keeps its spelling and the query differs only in case. A key that is absent
    // gives no value, which callers can tell from a stored one.
    EXPECT_EQ(DictionaryCaseInsensitive::valueForCaseInsensitiveKey(headers, u"retry-after"_s), u"120"_s);
    EXPECT_EQ(DictionaryCaseInsensitive::valueForCaseInsensitiveKey(headers, u"Location"_s), std::nullopt);
    const QVariantMap variants = {{u"X-MS-PolicyKey"_s, 42}};
    EXPECT_EQ(DictionaryCaseInsensitive::valueForCaseInsensitiveKey(variants, u"x-ms-policykey"_s),
              QVariant(42));
    // Standard maps are accepted besides the Qt ones, and the value comes back in the map's own
    // value type.
    const std::map<QString, int> standard = {{u"A"_s, 1}};
    EXPECT_EQ(DictionaryCaseInsensitive::valueForCaseInsensitiveKey(standard, u"a"_s), 1);

    // Entries are walked in their own order; keys that are not text are skipped.
    const std::vector<std::pair<QVariant, QString>> received = {{QVariant(5), u"five"_s},
                                                                {QVariant(u"LOCATION"_s), u"first"_s},
                                                                {QVariant(u"Location"_s), u"second"_s}};
    // Lookup stops at the first match in sequence order, so LOCATION wins over the later Location.
    EXPECT_EQ(DictionaryCaseInsensitive::valueForCaseInsensitiveKey(received, u"location"_s), u"first"_s);
    // The number key 5 is not turned into text for the comparison, so a query for the text 5 finds
    // nothing.
    EXPECT_EQ(DictionaryCaseInsensitive::valueForCaseInsensitiveKey(received, u"5"_s), std::nullopt);

    // Of keys differing in case only, the last one met wins.
    const QMap<QString, int> mixed = {{u"B"_s, 1}, {u"a"_s, 2}, {u"b"_s, 3}};
    // QMap walks its keys in order, and upper-case B sorts before lower-case b. Both become b,
    // first with 1 and then with 3, so 3 remains. This is the opposite of the lookup above, where
    // the first match wins.
    EXPECT_EQ(DictionaryCaseInsensitive::dictionaryWithLowercaseKeys(mixed),
              (QMap<QString, int>{{u"a"_s, 2}, {u"b"_s, 3}}));

    // Gives QVariant keys the ordering that std::map requires. The type id is appended to the text
    // so that a number and a string that print alike remain different keys.
    struct VariantLess {
        bool operator()(const QVariant& a, const QVariant& b) const {
            return a.toString() + QString::number(a.metaType().id()) <
                   b.toString() + QString::number(b.metaType().id());
        }
    };
    const std::map<QVariant, int, VariantLess> withNumberKey = {{QVariant(7), 1}, {QVariant(u"Host"_s), 2}};
    const auto lowered = DictionaryCaseInsensitive::dictionaryWithLowercaseKeys(withNumberKey);
    // Only the text key survives, lowered to host with its value 2. The number key 7 is left out
    // of the result.
    ASSERT_EQ(lowered.size(), 1u);
    EXPECT_EQ(lowered.begin()->first, QVariant(u"host"_s));
    EXPECT_EQ(lowered.begin()->second, 2);
}

TEST(CollectionsTest, IndexPathOrderRangeAndAdjacentRows) {
    using fnd::IndexPath;
    // The expected direction is 1 when a comes after b, -1 when it comes before and 0 when they
    // are equal.
    struct Case {
        IndexPath a, b;
        int direction;
    };
    // The section decides first and the row only breaks ties. Section 1 row 0 therefore comes
    // after section 0 row 9, although its row is smaller.
    const Case cases[] = {
        {{0, 0}, {0, 0}, 0}, {{0, 1}, {0, 0}, 1},  {{0, 0}, {0, 1}, -1},
        {{1, 0}, {0, 9}, 1}, {{0, 9}, {1, 0}, -1},
    };
    // The three comparisons have to agree: greater exactly when the direction is 1, less exactly
    // when it is -1, and neither for equal paths.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.a.section << "." << c.a.row << " vs " << c.b.section << "." << c.b.row);
        EXPECT_EQ(IndexPathUtils::directionFromIndexPath(c.a, c.b), c.direction);
        EXPECT_EQ(IndexPathUtils::isGreaterThan(c.a, c.b), c.direction == 1);
        EXPECT_EQ(IndexPathUtils::isLessThan(c.a, c.b), c.direction == -1);
    }

    // The bounds lie in different sections, so rows cannot be tested on their own. Section 0 row 7
    // is inside although 7 exceeds the upper bound's row, and section 1 row 0 is inside although 0
    // is below the lower bound's row. Both bounds belong to the range.
    const IndexPath low{0, 2};
    const IndexPath high{1, 1};
    const std::pair<IndexPath, bool> inRange[] = {
        {{0, 2}, true},  {{1, 1}, true},  {{0, 7}, true},  {{1, 0}, true},
        {{0, 1}, false}, {{1, 2}, false}, {{2, 0}, false},
    };
    for (const auto& [path, expected] : inRange) {
        EXPECT_EQ(IndexPathUtils::inRangeForIndexPathIndexPath(path, low, high), expected)
            << path.section << "." << path.row;
        // The bounds may be given in either order with the same answer.
        EXPECT_EQ(IndexPathUtils::inRangeForIndexPathIndexPath(path, high, low), expected)
            << path.section << "." << path.row;
    }

    // The step changes the row and leaves the section alone: from row 1, a step of 5 gives row 6
    // in section 3. A step below row 0 gives no path and does not move into the section before.
    EXPECT_EQ(IndexPathUtils::indexPathForAdjacentRowInDirect({3, 0}, -1), std::nullopt);
    EXPECT_EQ(IndexPathUtils::indexPathForAdjacentRowInDirect({3, 1}, -1), (IndexPath{3, 0}));
    EXPECT_EQ(IndexPathUtils::indexPathForAdjacentRowInDirect({3, 1}, 5), (IndexPath{3, 6}));
    // Row 1 plus the largest qsizetype does not fit the type, so the overflow has to be caught
    // before adding and gives no path.
    EXPECT_EQ(IndexPathUtils::indexPathForAdjacentRowInDirect({3, 1}, std::numeric_limits<qsizetype>::max()),
              std::nullopt);
}

TEST(CollectionsTest, NullMarkersAndNumberEquality) {
    // A missing value becomes an invalid QVariant, which serves as the null marker. In the other
    // direction both an invalid variant and one holding nullptr become a missing value.
    EXPECT_FALSE(NullNilValue::objectForPointer(std::nullopt).isValid());
    EXPECT_EQ(NullNilValue::objectForPointer(QVariant(u"x"_s)), QVariant(u"x"_s));
    EXPECT_EQ(NullNilValue::pointerForObject(QVariant()), std::nullopt);
    EXPECT_EQ(NullNilValue::pointerForObject(QVariant::fromValue(nullptr)), std::nullopt);
    // Zero and a null QString are still values: the variant holding them is valid, so they must
    // not be mistaken for the null marker.
    EXPECT_EQ(NullNilValue::pointerForObject(QVariant(0)), QVariant(0));
    EXPECT_EQ(NullNilValue::pointerForObject(QVariant(QString())), QVariant(QString()));

    // Two missing numbers are equal, but a missing number never equals a present one, not even 0.
    // Values of different types compare by what they amount to, so 1 equals 1.0.
    EXPECT_TRUE(NumberUtils::isNumberEqualToNumber(std::optional<int>(1), std::optional<double>(1.0)));
    EXPECT_TRUE(NumberUtils::isNumberEqualToNumber(std::optional<int>(), std::optional<double>()));
    EXPECT_FALSE(NumberUtils::isNumberEqualToNumber(std::optional<int>(1), std::optional<int>()));
    EXPECT_FALSE(NumberUtils::isNumberEqualToNumber(std::optional<int>(), std::optional<int>(0)));
    // A double cannot hold 2 to the power 53 plus 1. Converting the integer to double first would
    // round it to 2 to the power 53 and make the two look equal.
    EXPECT_FALSE(NumberUtils::isNumberEqualToNumber(std::optional<qint64>((1LL << 53) + 1),
                                                    std::optional<double>(static_cast<double>(1LL << 53))));
    // Converting -1 to an unsigned 64-bit number gives the same bits as the other operand, so
    // signs have to be considered before the values are compared.
    EXPECT_FALSE(
        NumberUtils::isNumberEqualToNumber(std::optional<qint64>(-1), std::optional<quint64>(~0ULL)));
    // The double is the largest one below 2 to the power 64 and is 2047 less than the integer,
    // which is 2 to the power 64 minus 1.
    EXPECT_TRUE(NumberUtils::isNumberEqualToNumber(std::optional<quint64>(~0ULL),
                                                   std::optional<double>(0x1p64 - 2048)) == false);
    // Truncating 0.5 to an integer would give 0, so the fraction must take part in the comparison.
    EXPECT_FALSE(NumberUtils::isNumberEqualToNumber(std::optional<double>(0.5), std::optional<int>(0)));

    // The same rules hold for variants, with true counting as 1. The two kinds of null marker
    // equal each other but not 0, and text such as 1 is not read as a number.
    EXPECT_TRUE(NumberUtils::isNumberEqualToNumber(QVariant(1), QVariant(1.0)));
    EXPECT_TRUE(NumberUtils::isNumberEqualToNumber(QVariant(true), QVariant(1)));
    EXPECT_TRUE(NumberUtils::isNumberEqualToNumber(QVariant(), QVariant::fromValue(nullptr)));
    EXPECT_FALSE(NumberUtils::isNumberEqualToNumber(QVariant(), QVariant(0)));
    EXPECT_FALSE(NumberUtils::isNumberEqualToNumber(QVariant(u"1"_s), QVariant(1)));
    EXPECT_TRUE(NumberUtils::isNumberEqualToNumber(QVariant(qint64{7}), QVariant(7u)));
}

TEST(CollectionsTest, InvokeSelectorCallsOnlyMethodsWithoutArguments) {
    QTimer timer;
    timer.setInterval(1000);
    // The method is found by name through the meta-object. The result names the target and the
    // method called, and its return value is invalid because start returns nothing.
    const auto started = InvocationUtils::invokeSelectorTarget(u"start"_s, &timer);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->target, &timer);
    EXPECT_EQ(started->method.name(), QByteArray("start"));
    EXPECT_FALSE(started->returnValue.isValid());
    EXPECT_TRUE(timer.isActive());

    // Unknown selectors and methods that need arguments call nothing.
    EXPECT_EQ(InvocationUtils::invokeSelectorTarget(u"noSuchMethod"_s, &timer), std::nullopt);
    EXPECT_EQ(InvocationUtils::invokeSelectorTarget(u"setInterval"_s, &timer), std::nullopt);
    // The interval is unchanged and the timer set running earlier stays active, so the failed
    // lookups had no effect on it.
    EXPECT_EQ(timer.interval(), 1000);
    EXPECT_EQ(InvocationUtils::invokeSelectorTarget(u"stop"_s, nullptr), std::nullopt);
    EXPECT_TRUE(timer.isActive());

    // The model's rowCount takes a parent index with a default value, and Qt's meta-object also
    // lists the form without it. That form can be called with no arguments and returns 2 for the
    // two strings.
    QStringListModel model(QStringList{u"a"_s, u"b"_s});
    const auto counted = InvocationUtils::invokeSelectorTarget(u"rowCount"_s, &model);
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->returnValue, QVariant(2));
}

TEST(CollectionsTest, PropertiesOfAProtocolAndTheirValues) {
    // A meta-object stands in for the protocol, and only properties declared by that very class
    // are listed. Inherited ones such as objectName appear when QObject itself is asked.
    const QStringList timerProperties = ObjectiveC::propertiesForProtocol(QTimer::staticMetaObject);
    EXPECT_TRUE(timerProperties.contains(u"interval"_s));
    EXPECT_TRUE(timerProperties.contains(u"singleShot"_s));
    EXPECT_FALSE(timerProperties.contains(u"objectName"_s)); // declared by the base class
    EXPECT_EQ(ObjectiveC::propertiesForProtocol(QObject::staticMetaObject), QStringList{u"objectName"_s});
    EXPECT_TRUE(ObjectiveC::propertiesForProtocol(QEventLoop::staticMetaObject).isEmpty());

    QTimer timer;
    timer.setInterval(250);
    timer.setSingleShot(true);
    // The object must be an instance of the class that declares the properties. The values come
    // back without their names, so the test looks for 250 and true anywhere in the list.
    const auto values = ObjectiveC::valuesForPropertiesInProtocolForObject(QTimer::staticMetaObject, &timer);
    ASSERT_TRUE(values);
    EXPECT_TRUE(values->contains(QVariant(250)));
    EXPECT_TRUE(values->contains(QVariant(true)));
    // indexOf gives the first position of a value. If a value were listed twice, its second copy
    // would report the earlier index and fail here.
    for (qsizetype i = 0; i < values->size(); ++i)
        EXPECT_EQ(values->indexOf(values->at(i)), i) << "duplicate value";

    // A plain QObject is not a QTimer, so asking it for timer properties gives no list, as does a
    // null object. Asked for QObject's own properties it yields just its name.
    QObject plain;
    plain.setObjectName(u"name"_s);
    EXPECT_EQ(ObjectiveC::valuesForPropertiesInProtocolForObject(QTimer::staticMetaObject, &plain),
              std::nullopt);
    EXPECT_EQ(ObjectiveC::valuesForPropertiesInProtocolForObject(QObject::staticMetaObject, &plain),
              QVariantList{QVariant(u"name"_s)});
    EXPECT_EQ(ObjectiveC::valuesForPropertiesInProtocolForObject(QObject::staticMetaObject, nullptr),
              std::nullopt);
}

TEST(CollectionsTest, StoredSettingsHaveDefaultsAndReachTheDisk) {
    // These defaults can be seen only while the settings are still unset, so nothing may have
    // stored them before this test.
    EXPECT_FALSE(UserDefaultsTKUtils::isPersonalCalendarOverlayEnabled());
    EXPECT_FALSE(UserDefaultsTKUtils::isEnablePersonalCalendarOverlayAlertShown());
    EXPECT_EQ(UserDefaultsTKUtils::personalCalendarThemeIdentifier(), 0);
    EXPECT_EQ(UserDefaultsTKUtils::migrateToAppStoreGuideEnabledDate(), std::nullopt);
    EXPECT_EQ(UserDefaultsTKUtils::lastMigrationGuideShownDate(), std::nullopt);

    // The two dates differ so that setters or getters sharing one key by mistake would show up
    // after the reload.
    const fnd::Date past = fnd::Date::fromTimeIntervalSince1970(1'500'000'000);
    const fnd::Date later = fnd::Date::fromTimeIntervalSince1970(1'600'000'000);
    UserDefaultsTKUtils::setLastMigrationGuideShownDate(past);
    UserDefaultsTKUtils::setMigrateToAppStoreGuideEnabledDate(later);
    UserDefaultsTKUtils::setPersonalCalendarOverlayEnabled(true);
    UserDefaultsTKUtils::setEnablePersonalCalendarOverlayAlertShown(true);
    UserDefaultsTKUtils::setPersonalCalendarThemeIdentifier(7);

    // What a fresh start reads from the file.
    fnd::UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(UserDefaultsTKUtils::lastMigrationGuideShownDate(), past);
    EXPECT_EQ(UserDefaultsTKUtils::migrateToAppStoreGuideEnabledDate(), later);
    EXPECT_TRUE(UserDefaultsTKUtils::isPersonalCalendarOverlayEnabled());
    EXPECT_TRUE(UserDefaultsTKUtils::isEnablePersonalCalendarOverlayAlertShown());
    EXPECT_EQ(UserDefaultsTKUtils::personalCalendarThemeIdentifier(), 7);
    // Reads the flag through its raw key, which pins the stored name. A changed name would lose
    // the settings that users already have.
    EXPECT_EQ(
        fnd::UserDefaults::standardUserDefaults().objectForKey(u"personalCalendarOverlayEnabledValue"_s),
        QVariant(true));

    // Setting no date removes the stored one, and the second reset checks that the removal also
    // reached the file.
    UserDefaultsTKUtils::setLastMigrationGuideShownDate(std::nullopt);
    fnd::UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(UserDefaultsTKUtils::lastMigrationGuideShownDate(), std::nullopt);
}

TEST(CollectionsTest, UserDefaultsShortcutsForwardToTheStandardDefaults) {
    // Compares addresses: the shortcut must return the very same object, not a copy, or writes
    // through one would be missed by the other.
    EXPECT_EQ(&UserDefaultsUtils::userDefaults(), &fnd::UserDefaults::standardUserDefaults());
    UserDefaultsUtils::setBoolForKey(true, u"flag"_s);
    EXPECT_TRUE(UserDefaultsUtils::boolForKey(u"flag"_s));
    UserDefaultsUtils::setObjectForKey(u"value"_s, u"key"_s);
    EXPECT_EQ(UserDefaultsUtils::objectForKey(u"key"_s), QVariant(u"value"_s));
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().stringForKey(u"key"_s), u"value"_s);
    UserDefaultsUtils::removeObjectForKey(u"key"_s);
    // A removed key reads as an invalid variant, the same null marker as above.
    EXPECT_FALSE(UserDefaultsUtils::objectForKey(u"key"_s).isValid());
}

TEST(CollectionsTest, WifiTestAsksTheLocalWifiReachability) {
    using Status = fnd::Reachability::Status;
    const std::pair<Status, bool> cases[] = {
        {Status::ReachableViaWiFi, true}, {Status::ReachableViaWWAN, false}, {Status::NotReachable, false}};
    // Only Wi-Fi counts. A mobile connection reaches the network but still answers false.
    for (const auto& [status, expected] : cases) {
        fnd::Reachability::setForcedStatusForTesting(status);
        EXPECT_EQ(ReachabilityUtils::isOnWifi(), expected) << static_cast<int>(status);
    }
    // The forced status would stay in place after the test, with NotReachable from the last row,
    // so it is cleared for whatever runs next.
    fnd::Reachability::setForcedStatusForTesting(std::nullopt);
}

} // namespace collections_test
