// The dial-in number parser: the country groups of real-format numbers of many countries checked
// against python3-phonenumbers (libphonenumber's metadata, an independent reader), the access code
// and the dial URLs, the rules that keep a number out, and hostile texts that finish.
#include "PeerProcess.h"
#include "TestSupport.h"
#include "meetings/parsers/GenericPhoneNumberParser.h"
#include "platform/foundation/Locale.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

namespace dial_in_number_parser_test {

using namespace Qt::StringLiterals;

namespace {
// Fixes the device's locale, on which the results depend: it puts the GB group first and gives the
// group names in English. The override outlives a single test, so TearDown takes it away again.
class DialInNumbers : public ::testing::Test {
protected:
    void SetUp() override { fnd::Locale::setCurrentForTesting(fnd::Locale(u"en_GB"_s)); }
    void TearDown() override { fnd::Locale::setCurrentForTesting(std::nullopt); }
};

// Group key -> labels of its numbers, in display order ("" for the "other" list).
std::vector<std::pair<QString, QStringList>> groups(const GenericPhoneNumberParser& parser) {
    std::vector<std::pair<QString, QStringList>> result;
    // Walks groups and numbers in the parser's own order and sets no stop flag, so the result is
    // complete. The key is passed on unchanged, since a null key is how the parser names the list
    // of numbers without a country; it is replaced by "(other)" only in the result.
    parser.enumeratePhoneNumberLocalesUsingBlock([&](const QString& key, const QString&, bool&) {
        QStringList labels;
        parser.enumeratePhoneNumbersInLocale(
            key, [&](const GenericPhoneNumber& number, bool&) { labels << number.label; });
        result.emplace_back(key.isNull() ? u"(other)"_s : key, labels);
    });
    return result;
}

QStringList keys(const GenericPhoneNumberParser& parser) {
    QStringList list;
    for (const auto& group : groups(parser))
        list << group.first;
    return list;
}
} // namespace

TEST_F(DialInNumbers, CountryGroupsAgreeWithLibphonenumber) {
    // The list deliberately includes countries that share a calling code: US, CA, JM, PR and BS
    // under +1, RU and KZ under +7. For these the calling code alone does not settle the group.
    const QStringList regions{u"US"_s, u"CA"_s, u"GB"_s, u"DE"_s, u"FR"_s, u"IT"_s, u"ES"_s, u"NL"_s,
                              u"BE"_s, u"CH"_s, u"AT"_s, u"SE"_s, u"NO"_s, u"DK"_s, u"FI"_s, u"PL"_s,
                              u"PT"_s, u"IE"_s, u"AU"_s, u"NZ"_s, u"JP"_s, u"CN"_s, u"IN"_s, u"BR"_s,
                              u"MX"_s, u"AR"_s, u"ZA"_s, u"SG"_s, u"HK"_s, u"KR"_s, u"IL"_s, u"AE"_s,
                              u"RU"_s, u"KZ"_s, u"JM"_s, u"PR"_s, u"BS"_s};
    // The script gets the regions as arguments and prints a JSON object whose "numbers" array has
    // one entry for each region.
    const auto result = testsupport::runProgram(
        QStringList{u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_PHONE_REGIONS_SCRIPT)} + regions);
    ASSERT_TRUE(result && result->exitCode == 0)
        << (result ? result->errors.toStdString() : "python3 did not run");
    const QJsonArray numbers = QJsonDocument::fromJson(result->output).object().value(u"numbers"_s).toArray();
    // Output that is not the expected JSON turns into an empty array. Without this check the loops
    // below would then run over nothing and test nothing.
    ASSERT_EQ(numbers.size(), regions.size());

    QString text = u"Join by phone:\n"_s;
    for (const QJsonValue& value : numbers)
        text += value[u"region"_s].toString() + u": "_s + value[u"number"_s].toString() + u"\n"_s;
    const auto parser = GenericPhoneNumberParser::parseTextBody(text);
    ASSERT_TRUE(parser);
    // Equal counts show that no number was lost, merged with another or found twice.
    EXPECT_EQ(parser->phoneNumberCount(), std::size_t(numbers.size()));
    EXPECT_EQ(parser->localeOrderArray().value(0), u"GB"_s) << "the device's own country first";

    // Calling codes shared by several countries go to the one the code is known for here.
    const QHash<QString, QString> sharedCodes{{u"KZ"_s, u"RU"_s}};
    // Turns the groups round into label -> group key. This works because a number with a country
    // is labelled with its E.164 form, the same form the script reports.
    QHash<QString, QString> groupOfLabel;
    for (const auto& group : groups(*parser)) {
        for (const QString& label : group.second)
            groupOfLabel.insert(label, group.first);
    }
    for (const QJsonValue& value : numbers) {
        const QString region = value[u"found_region"_s].toString();
        const QString e164 = value[u"e164"_s].toString();
        // Checked first, as looking up a missing label would give a null group and the failure
        // would read like a wrong country.
        ASSERT_TRUE(groupOfLabel.contains(e164)) << e164.toStdString() << " not found";
        EXPECT_EQ(groupOfLabel.value(e164), sharedCodes.value(region, region))
            << value[u"number"_s].toString().toStdString();
    }
}

TEST_F(DialInNumbers, AccessCodesAndDialUrls) {
    // The code is written twice, once after its label and once in running text, to see that
    // neither is taken for a phone number. Its dashes are dropped, so 123-456-789 becomes
    // 123456789.
    const auto parser = GenericPhoneNumberParser::parseTextBody(
        u"Access Code: 123-456-789\nUS toll free: +1 (800) 555-0100\nor enter 123-456-789 when asked"_s);
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->conferenceCode, u"123456789"_s);
    EXPECT_EQ(parser->promptSequence, u",,,123456789,,,#"_s);
    ASSERT_EQ(parser->phoneNumberCount(), 1U) << "the code's own digits are no number";
    const auto single = parser->singlePhoneNumber();
    ASSERT_TRUE(single);
    EXPECT_EQ(keys(*parser), QStringList{u"US"_s});
    EXPECT_EQ(single->url, u"tel://+18005550100,,,123456789,,,#"_s);

    struct Case {
        const char* name;
        QString text;
        QString url;       // of the first number; null: no number at all
        QString extension; // null: none
    };
    // The trunk zero in "(0)" is left out, so +44 (0)20 becomes +4420. A number with its own
    // extension keeps that apart from the URL, while a code found elsewhere in the text, as after
    // "PLN:", goes into the URL. A letter or star right before a number, or a full stop right
    // after it, keeps the number out.
    const Case cases[] = {
        {"(0) dropped from the label", u"Dial +44 (0)20 7946 0000 now"_s, u"tel://+442079460000"_s,
         QString()},
        {"an extension that carries the code", u"Call +49 69 1234 5678,,,123456# please"_s,
         u"tel://+496912345678"_s, u",,,123456#"_s},
        {"a letter before", u"Tel+44 20 7946 0000"_s, QString(), QString()},
        {"a full stop after", u"Call +44 20 7946 0000."_s, QString(), QString()},
        {"a star inside", u"Dial *44 20 7946 0000 now"_s, QString(), QString()},
        {"PLN code in one run", u"PLN: 987654321 and +33 1 23 45 67 89"_s,
         u"tel://+33123456789,,,987654321,,,#"_s, QString()},
    };
    for (const Case& c : cases) {
        const auto found = GenericPhoneNumberParser::parseTextBody(c.text);
        // A null URL stands for "no parser at all", so these cases end here and the code below can
        // rely on found.
        if (c.url.isNull()) {
            EXPECT_FALSE(found) << c.name
                                << (found ? found->singlePhoneNumber()
                                                .value_or(GenericPhoneNumber({}, {}, {}))
                                                .url.toStdString()
                                          : "");
            continue;
        }
        ASSERT_TRUE(found) << c.name;
        std::optional<GenericPhoneNumber> first;
        // Takes the first number of the first group; inner ends the walk through the numbers and
        // stop the one through the groups. The list without a country is offered even after a
        // stop, so a case with a number there as well would overwrite first.
        found->enumeratePhoneNumberLocalesUsingBlock([&](const QString& key, const QString&, bool& stop) {
            found->enumeratePhoneNumbersInLocale(key, [&](const GenericPhoneNumber& number, bool& inner) {
                first = number;
                inner = stop = true;
            });
        });
        ASSERT_TRUE(first) << c.name;
        EXPECT_EQ(first->url, c.url) << c.name;
        EXPECT_EQ(first->extension, c.extension) << c.name;
    }

    // The dial URL appends an extension only when it is not in the URL yet.
    EXPECT_EQ(GenericPhoneNumber::dialUrlWithPhoneNumber(u"tel://+496912345678"_s, u",,,123456#"_s)
                  ->absoluteString(),
              u"tel://+496912345678,,,123456#"_s);
    // "123" already occurs among the digits of +4969123456, and that is enough for the extension
    // to count as present: nothing is appended.
    EXPECT_EQ(GenericPhoneNumber::dialUrlWithPhoneNumber(u"tel://+4969123456"_s, u"123"_s)->absoluteString(),
              u"tel://+4969123456"_s);
    // "77" does not occur in the URL, so it is appended, with three pauses put in front because
    // the extension brings none of its own.
    EXPECT_EQ(GenericPhoneNumber::dialUrlWithPhoneNumber(u"tel://+4969"_s, u"77"_s)->absoluteString(),
              u"tel://+4969,,,77"_s);
}

TEST_F(DialInNumbers, GroupsOrderAndTheOtherList) {
    const auto parser = GenericPhoneNumberParser::parseTextBody(
        u"US: +1 212 555 0100\nCanada: +1 416 555 0100\nFree: 0800 123 456\nUS again: +1 212 555 0100\n"
        u"UK: +44 20 7946 0000\n"_s);
    ASSERT_TRUE(parser);
    // GB is last in the text but first here, as the device's country. US and CA keep the order of
    // the text, and the numbers without a country come after all groups.
    EXPECT_EQ(keys(*parser), (QStringList{u"GB"_s, u"US"_s, u"CA"_s, u"(other)"_s}));
    // Five lines hold numbers, but the US one appears twice, which leaves four.
    EXPECT_EQ(parser->phoneNumberCount(), 4U) << "the same number twice is listed once";
    EXPECT_FALSE(parser->singlePhoneNumber());
    QStringList labels;
    parser->enumeratePhoneNumberLocalesUsingBlock([&](const QString&, const QString& label, bool& stop) {
        labels << label;
        stop = true; // the "other" list is still offered
    });
    EXPECT_EQ(labels, (QStringList{u"United Kingdom"_s, u"Other"_s}));

    const auto onlyOther = GenericPhoneNumberParser::parseTextBody(u"Free: 0800 123 456"_s);
    ASSERT_TRUE(onlyOther);
    labels.clear();
    // With no country group beside it, the list without a country comes with a null key and adds
    // no label text, so "null:" stands alone.
    onlyOther->enumeratePhoneNumberLocalesUsingBlock([&](const QString& key, const QString& label, bool&) {
        labels << (key.isNull() ? u"null:"_s : key) + label;
    });
    EXPECT_EQ(labels, QStringList{u"null:"_s});
    EXPECT_TRUE(onlyOther->singlePhoneNumber());

    // A text with a code but no number gives no parser, so a caller that gets one has something to
    // dial.
    EXPECT_FALSE(GenericPhoneNumberParser::parseTextBody(u"Access Code: 123-456-789 and nothing to dial"_s));
}

TEST_F(DialInNumbers, HostileTextsOfAMegabyteFinish) {
    // Bounded by the cut text and the expression's own limits; no assertion on time.
    const QString texts[] = {
        QString(u"1 "_s).repeated(524288),
        QString(u"+1 (800) 555-0100 "_s).repeated(58255),
        QString(u"- ( ) . "_s).repeated(131072),
        QString(u"Code: 1 1 "_s).repeated(104858),
    };
    for (const QString& text : texts) {
        // Built directly, because parseTextBody() returns nothing for a text without numbers and
        // would leave no count to check.
        GenericPhoneNumberParser parser;
        parser.parseMeetingText(text);
        // The second text repeats a single number, which is listed once however often it occurs;
        // the bound also admits finding none.
        EXPECT_LE(parser.phoneNumberCount(), 1U);
    }
}

} // namespace dial_in_number_parser_test
