/*
 * Checks which links, phone numbers and street addresses are found in running text, and that each
 * result's range covers the right characters. A helper runs the detector and reduces its results
 * to small comparable items, which the tests match against tables or inspect one by one. The order
 * of the results counts too, since whole lists are compared. Phone numbers without a country code
 * depend on the current locale, so the fixture pins one around each test.
 */
#include "platform/foundation/DataDetector.h"

#include "TestSupport.h"
#include "platform/foundation/Locale.h"

#include <gtest/gtest.h>

namespace data_detector_test {

using namespace Qt::StringLiterals;
using fnd::DataDetector;
using fnd::TextCheckingResult;

namespace {

// The kinds are combined as bits of one mask, so the numeric value of a single kind can also be
// passed alone as the mask.
constexpr quint64 kAll = quint64(TextCheckingResult::Type::Link) |
                         quint64(TextCheckingResult::Type::PhoneNumber) |
                         quint64(TextCheckingResult::Type::Address);

// One item as the table writes it: its kind, the text it covers, and the link's address or the
// number as written.
struct Item {
    TextCheckingResult::Type type;
    QString covered;
    QString value;
    // The defaulted comparison covers all three fields and lets EXPECT_EQ compare whole vectors,
    // which must match in length and order.
    bool operator==(const Item&) const = default;
};

// GoogleTest finds this function by its name and argument type, and uses it to print readable
// items when a comparison fails. It has to stay in the same namespace as Item.
void PrintTo(const Item& item, std::ostream* os) {
    *os << quint64(item.type) << " '" << item.covered.toStdString() << "' " << item.value.toStdString();
}

// The covered text is cut out of the input with the reported range, so a wrong position or length
// shows up as wrong text. A link without a URL gets a visible marker instead of a null access, and
// an address is represented by its street alone.
std::vector<Item> itemsIn(const QString& text, quint64 types = kAll) {
    std::vector<Item> items;
    for (const auto& result : DataDetector::matchesInString(text, types)) {
        Item item{result.resultType, text.mid(result.range.location, result.range.length), {}};
        if (result.resultType == TextCheckingResult::Type::Link)
            item.value = result.url ? result.url->absoluteString() : u"(no url)"_s;
        else if (result.resultType == TextCheckingResult::Type::PhoneNumber)
            item.value = result.phoneNumber;
        else
            item.value = result.addressComponents.value(QString::fromUtf16(fnd::kTextCheckingStreetKey));
        items.push_back(item);
    }
    return items;
}

constexpr auto Link = TextCheckingResult::Type::Link;
constexpr auto Phone = TextCheckingResult::Type::PhoneNumber;
constexpr auto Address = TextCheckingResult::Type::Address;

} // namespace

// National numbers are read in the region of the current locale: the United States here.
class DataDetectorTest : public ::testing::Test {
protected:
    // The pinned locale is shared beyond this object, so TearDown has to release it or it would
    // carry over into later tests.
    void SetUp() override { fnd::Locale::setCurrentForTesting(fnd::Locale(u"en_US"_s)); }
    void TearDown() override { fnd::Locale::setCurrentForTesting(std::nullopt); }
};

TEST_F(DataDetectorTest, LinksPhoneNumbersAndAddressesInText) {
    const struct {
        QString text;
        std::vector<Item> items;
    } cases[] = {
        {u"See https://example.test/path?q=1."_s,
         {{Link, u"https://example.test/path?q=1"_s, u"https://example.test/path?q=1"_s}}},
        {u"(visit www.example.test/a_(b))"_s,
         {{Link, u"www.example.test/a_(b)"_s, u"http://www.example.test/a_(b)"_s}}},
        {u"Write to bob.smith+tag@mail.example.test, please"_s,
         {{Link, u"bob.smith+tag@mail.example.test"_s, u"mailto:bob.smith+tag@mail.example.test"_s}}},
        {u"ftp://files.example.test/x \"http://quoted.example.test\""_s,
         {{Link, u"ftp://files.example.test/x"_s, u"ftp://files.example.test/x"_s},
          {Link, u"http://quoted.example.test"_s, u"http://quoted.example.test"_s}}},
        {u"Call +1 650-253-0000 or (650) 253-0001 today"_s,
         {{Phone, u"+1 650-253-0000"_s, u"+1 650-253-0000"_s},
          {Phone, u"(650) 253-0001"_s, u"(650) 253-0001"_s}}},
        {u"Ring +44 20 7946 0958 from London"_s, {{Phone, u"+44 20 7946 0958"_s, u"+44 20 7946 0958"_s}}},
        // A number that does not exist in its region, and too few digits, are no phone numbers.
        {u"Call 555-01 or +1 000 000 0000"_s, {}},
        {u"Meet at 221B Baker Street, call +1 650 253 0000 or see https://maps.example.test/?q=221B"_s,
         {{Address, u"221B Baker Street"_s, u"221B Baker Street"_s},
          {Phone, u"+1 650 253 0000"_s, u"+1 650 253 0000"_s},
          {Link, u"https://maps.example.test/?q=221B"_s, u"https://maps.example.test/?q=221B"_s}}},
        // Digits inside a link belong to the link.
        {u"https://example.test/call/6502530000"_s,
         {{Link, u"https://example.test/call/6502530000"_s, u"https://example.test/call/6502530000"_s}}},
        // Not items: version numbers, dates, times, a short number, a bare word with a dot, an
        // address without a host, a mail address without a domain suffix.
        {u"Version 1.2.3 on 2024-05-01 at 10:30, code 12345, file.txt, http:// and bob@localhost"_s, {}},
        {u"javascript:alert(1) and data:text/html,x"_s, {}},
        {QString(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(itemsIn(c.text), c.items) << c.text.toStdString();
}

TEST_F(DataDetectorTest, OnlyTheKindsAskedForAreFound) {
    const QString text = u"www.example.test; +1 650 253 0000; 10 Downing St"_s;
    EXPECT_EQ(itemsIn(text, quint64(Link)).size(), 1U);
    // An ASSERT, because front() on an empty vector is undefined; the test must stop if nothing
    // was found.
    ASSERT_EQ(itemsIn(text, quint64(Phone)).size(), 1U);
    EXPECT_EQ(itemsIn(text, quint64(Phone)).front().type, Phone);
    ASSERT_EQ(itemsIn(text, quint64(Address)).size(), 1U);
    EXPECT_EQ(itemsIn(text, quint64(Address)).front().covered, u"10 Downing St"_s);
    EXPECT_TRUE(itemsIn(text, 0).empty());
}

TEST_F(DataDetectorTest, PositionsCountUtf16UnitsBeyondNonAsciiText) {
    // The number starts at unit 12 in UTF-16, because the emoji takes two units. Counting
    // characters would give 11 and counting UTF-8 bytes 16, and either would cut out the wrong
    // text.
    const auto items = itemsIn(u"Grüße 😀 an +49 30 901820, www.bücher.example"_s);
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].covered, u"+49 30 901820"_s);
    EXPECT_EQ(items[1].covered, u"www.bücher.example"_s);
    // Only the start is compared, which leaves open how the non-ASCII host is written in the URL.
    EXPECT_TRUE(items[1].value.startsWith(u"http://www."_s));
}

} // namespace data_detector_test
