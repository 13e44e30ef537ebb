// An object's value slots: each kind of value in its compact form gives back the QVariant it was
// made from (type and value), reads as that QVariant's conversions read, compares as the values do,
// and owns its text's or bytes' block once (a reference lost or given back twice shows under the
// sanitizers). Texts come in every form a QString takes: in a block of their own, cut from the
// front or the end of a block, without a block (literals, the empty text), and too far into their
// block for the compact form.
#include "StoreTestSupport.h"
#include "platform/store/detail/Slot.h"
#include "platform/store/detail/Values.h"

#include <QtCore/QVariantMap>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace slot_tests {

using store::detail::Slot;
using storetest::cutFromTheFront;

QString ownedText(int n) {
    return QStringLiteral("a text long enough to own its block, number %1").arg(n);
}

struct Case {
    const char* name;
    QVariant value;
    Slot::Kind kind;
};

std::vector<Case> cases() {
    QString hugeCut =
        cutFromTheFront(QString(9'000'000, QLatin1Char('x')) + QStringLiteral("tail"), 8'999'990);
    QString chopped = ownedText(7);
    chopped.chop(10);
    return {
        {"nil", QVariant(), Slot::Kind::Nil},
        {"zero", QVariant(qlonglong(0)), Slot::Kind::Integer},
        {"largest integer", QVariant(std::numeric_limits<qlonglong>::max()), Slot::Kind::Integer},
        {"smallest integer", QVariant(std::numeric_limits<qlonglong>::min()), Slot::Kind::Integer},
        {"double", QVariant(0.1), Slot::Kind::Double},
        {"negative double", QVariant(-1e300), Slot::Kind::Double},
        {"false", QVariant(false), Slot::Kind::Boolean},
        {"true", QVariant(true), Slot::Kind::Boolean},
        {"date", QVariant::fromValue(fnd::Date::fromMSecsSinceEpoch(1700000000123)), Slot::Kind::Date},
        {"date before 1970", QVariant::fromValue(fnd::Date::fromMSecsSinceEpoch(-86400001)),
         Slot::Kind::Date},
        {"text in its block", QVariant(ownedText(1)), Slot::Kind::Text},
        {"another text of the same length", QVariant(ownedText(9)), Slot::Kind::Text},
        {"text cut from the front", QVariant(cutFromTheFront(ownedText(2), 9)), Slot::Kind::Text},
        {"text cut at the end", QVariant(chopped), Slot::Kind::Text},
        {"literal text", QVariant(QStringLiteral("literal")), Slot::Kind::Text},
        {"empty text", QVariant(QString(QLatin1String(""))), Slot::Kind::Text},
        {"text far into its block", QVariant(hugeCut), Slot::Kind::Other},
        {"bytes", QVariant(QByteArray("\x00\x01\xff bytes long enough for a block", 34)), Slot::Kind::Bytes},
        {"other bytes of the same length",
         QVariant(QByteArray("\x00\x01\xfe bytes long enough for a block", 34)), Slot::Kind::Bytes},
        {"literal bytes", QVariant(QByteArray::fromRawData("raw", 3)), Slot::Kind::Bytes},
        {"empty bytes", QVariant(QByteArray("")), Slot::Kind::Bytes},
        // Not canonical for any attribute but a transformable one: held as they are.
        {"null text", QVariant(QString()), Slot::Kind::Other},
        {"int", QVariant(42), Slot::Kind::Other},
        {"map", QVariant(QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}), Slot::Kind::Other},
    };
}

TEST(Slot, EveryKindGivesBackItsQVariantAndReadsAsItsConversions) {
    for (const Case& test : cases()) {
        SCOPED_TRACE(test.name);
        const Slot slot(test.value);
        EXPECT_EQ(slot.kind(), test.kind);
        EXPECT_EQ(slot.isNil(), !test.value.isValid());
        const QVariant back = slot.toVariant();
        EXPECT_EQ(back.metaType(), test.value.metaType());
        EXPECT_TRUE(store::detail::sameValue(back, test.value));
        EXPECT_EQ(back.isNull(), test.value.isNull());
        EXPECT_EQ(slot.toString(), test.value.toString());
        EXPECT_EQ(slot.toString().isNull(), test.value.toString().isNull());
        EXPECT_EQ(slot.toByteArray(), test.value.toByteArray());
        EXPECT_EQ(slot.toLongLong(), test.value.toLongLong());
        EXPECT_EQ(slot.toDouble(), test.value.toDouble());
        EXPECT_EQ(slot.toBool(), test.value.toBool());
        EXPECT_EQ(slot.toDate(),
                  test.value.isValid() ? std::optional(test.value.value<fnd::Date>()) : std::nullopt);
        // The same from a QVariant given up to the slot, and from the text or bytes themselves.
        QVariant given = test.value;
        const Slot moved(std::move(given));
        EXPECT_TRUE(moved == slot);
        if (test.kind == Slot::Kind::Text)
            EXPECT_EQ(Slot(test.value.toString()).toVariant(), test.value);
        if (test.kind == Slot::Kind::Bytes)
            EXPECT_EQ(Slot(test.value.toByteArray()).toVariant(), test.value);
    }
    EXPECT_TRUE(Slot(QString()).isNil());
    EXPECT_TRUE(Slot(QByteArray()).isNil());
}

TEST(Slot, EqualValuesAreEqualWhateverTheirFormAndOtherKindsNeverAre) {
    const auto all = cases();
    for (const Case& a : all) {
        for (const Case& b : all) {
            SCOPED_TRACE(std::string(a.name) + " / " + b.name);
            EXPECT_EQ(Slot(a.value) == Slot(b.value), store::detail::sameValue(a.value, b.value));
        }
    }
    // The same characters in a block of their own, cut from another block, without a block and
    // far into a large block.
    const QString word = QStringLiteral("tail");
    const Slot forms[] = {
        Slot(QString(word.data(), word.size())),
        Slot(cutFromTheFront(QStringLiteral("xxtail") + QString(), 2)), Slot(word),
        Slot(QVariant(cutFromTheFront(QString(9'000'000, QLatin1Char('x')) + word, 9'000'000)))};
    for (const Slot& a : forms) {
        for (const Slot& b : forms)
            EXPECT_TRUE(a == b);
    }
    // One, true, 1.0 and the date at 1 ms are values of different kinds.
    const Slot one = Slot::integer(1);
    EXPECT_FALSE(one == Slot::boolean(true));
    EXPECT_FALSE(one == Slot::real(1.0));
    EXPECT_FALSE(one == Slot::date(fnd::Date::fromMSecsSinceEpoch(1)));
    EXPECT_FALSE(Slot(QString(QLatin1String(""))) == Slot());
    EXPECT_FALSE(Slot(QByteArray("")) == Slot(QString(QLatin1String(""))));
}

TEST(Slot, CopiesMovesAndAssignmentsKeepOneReferenceEach) {
    for (const Case& test : cases()) {
        SCOPED_TRACE(test.name);
        std::vector<Slot> slots;
        slots.emplace_back(test.value);
        Slot copy(slots[0]);
        slots.push_back(copy);            // a copy of a copy
        slots.push_back(std::move(copy)); // the copy's reference moved on
        EXPECT_TRUE(copy.isNil());
        Slot assigned(QVariant(ownedText(3)));
        assigned = slots[0]; // gives its own text back
        slots.push_back(assigned);
        assigned = std::move(slots[1]);
        slots[1] = Slot::integer(5);
        Slot& self = assigned;
        assigned = self;
        for (size_t i = 0; i < slots.size(); ++i) {
            if (i != 1)
                EXPECT_TRUE(slots[i] == Slot(test.value)) << i;
        }
        EXPECT_EQ(assigned.toVariant(), Slot(test.value).toVariant());
        // The slot's text stays when the QString it was made from goes, and changing a text made
        // from the slot leaves the slot as it was.
        if (test.kind == Slot::Kind::Text && !test.value.toString().isEmpty()) {
            QString read = slots[0].toString();
            read[0] = QLatin1Char('#');
            EXPECT_EQ(slots[0].toString(), test.value.toString());
        }
    }
}

} // namespace slot_tests
