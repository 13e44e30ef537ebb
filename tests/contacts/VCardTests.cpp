// vCard: the reader's grammar and property rules, cards in the shapes real producers write (each
// fixture named for its producer), the 2.1 writer, python3's vobject as an independent reader and
// writer both ways, contacts made from cards, contact matching and vCard attachments.
#include "ContactsTestSupport.h"
#include "contacts/ContactImages.h"
#include "contacts/ContactMatching.h"
#include "contacts/ContactVCard.h"
#include "contacts/VCardGenerator.h"
#include "contacts/VCardParser.h"
#include "mail/FileAttachment.h"
#include "mail/FileManagerAttachments.h"
#include "management/analytics/AnalyticsManager.h"
#include "platform/foundation/CharsetConverter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimeZone>

namespace vcard_tests {

using namespace contactstest;
using namespace Qt::StringLiterals;

namespace {

// Parses text that must hold exactly one card. A refused or empty result is recorded as a failure
// and an empty parser is returned, so callers can dereference the result in the same expression
// without a null check.
std::shared_ptr<VCardParser> one(const QByteArray& text) {
    const auto cards = VCardParser::parseVCard(text);
    EXPECT_TRUE(cards);
    if (!cards)
        return std::make_shared<VCardParser>();
    EXPECT_EQ(cards->size(), 1);
    return cards->isEmpty() ? std::make_shared<VCardParser>() : cards->first();
}

// Wraps property lines in a card with CRLF line ends. A list entry that starts with a space or tab
// therefore becomes a folded continuation of the entry before it.
QByteArray card(const QStringList& lines, const QString& version = u"2.1"_s) {
    return (u"BEGIN:VCARD\r\nVERSION:"_s + version + u"\r\n"_s + lines.join(u"\r\n"_s) +
            u"\r\nEND:VCARD\r\n"_s)
        .toUtf8();
}

// Midnight UTC of the day, the form in which the reader gives a date without a time. Local
// midnight would differ by the zone offset of the machine.
fnd::Date utcDay(int y, int m, int d) {
    return fnd::Date::fromQDateTime(QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone::utc()));
}

QByteArray tinyPng() {
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
}

// A decodable JPEG of one plain colour, for tests whose code has to scale a real image.
QByteArray jpegOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return data;
}

} // namespace

using VCardTest = ContactsTest;

TEST(VCardReader, ReadsTheGrammarOfEveryVersion) {
    const auto basic = one("BEGIN:VCARD\r\nFN:Solo\r\nEND:VCARD\r\n");
    // A card without a VERSION line counts as version 2.
    EXPECT_EQ(basic->version, 2);
    EXPECT_EQ(basic->displayName(), u"Solo"_s);

    // Two cards in a row; trailing line breaks add none.
    const auto two = VCardParser::parseVCard(card({u"FN:One"_s}) + card({u"FN:Two"_s}) + "\r\n\r\n");
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2);
    EXPECT_EQ(two->at(1)->displayName(), u"Two"_s);
    // Text that does not start with a card is read successfully as zero cards; the valid card
    // after the garbage is not picked up.
    EXPECT_TRUE(VCardParser::parseVCard("garbage\r\nBEGIN:VCARD\r\nFN:x\r\nEND:VCARD\r\n")->isEmpty());

    // The group prefix "item1." is dropped, and property and type names match in lower case too.
    // An empty NOTE reads as null rather than as an empty string, and TITLE goes to jobTitle.
    const auto grouped = one(card({u"item1.tel;type=cell:+1 555"_s, u"NOTE:"_s, u"TITLE:Boss"_s}));
    EXPECT_EQ(grouped->stringField(u"mobilePhoneNumber"_s), u"+1 555"_s);
    EXPECT_TRUE(grouped->notes().isNull());
    EXPECT_EQ(grouped->stringField(u"jobTitle"_s), u"Boss"_s);

    // =0D=0A decodes to a line break inside the value, while the "=" at the end of the line is a
    // soft break that vanishes and joins "b" and "c".
    const auto qp = one(card({u"NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab=\r\nc"_s}));
    EXPECT_EQ(qp->notes(), u"a\r\nbc"_s);

    // 3.0 unescapes; 2.1 keeps backslashes except before ";".
    const auto v3 = one(card({u"NOTE:x\\ny\\, z\\; w"_s}, u"3.0"_s));
    EXPECT_EQ(v3->notes(), u"x\ny, z; w"_s);
    const auto v21 = one(card({u"NOTE:x\\ny\\; w"_s}));
    EXPECT_EQ(v21->notes(), u"x\\ny; w"_s);

    // N holds last, first, middle, prefix and suffix in that order. Empty parts read as null, so
    // they cannot be mistaken for names that were given.
    const auto n = one(card({u"N:Last;First;;;"_s}));
    EXPECT_EQ(n->lastName(), u"Last"_s);
    EXPECT_EQ(n->firstName(), u"First"_s);
    EXPECT_TRUE(n->stringField(u"middleName"_s).isNull());
    // The fourth part of N, "Dr.", fills the field "title"; the job title comes from the TITLE
    // property, so it stays null here.
    const auto prefix = one(card({u"N:L;F;M;Dr.;Jr."_s}));
    EXPECT_EQ(prefix->stringField(u"title"_s), u"Dr."_s);
    EXPECT_TRUE(prefix->stringField(u"jobTitle"_s).isNull());
}

// Each row gives the lines of one card, the field to look at and the value it must hold. Numbers
// and addresses are sorted into fields by their type words, and repeated entries take the next
// slot of their kind.
TEST(VCardReader, FillsSlotsByTypeFlags) {
    struct Case {
        const char* label;
        QStringList lines;
        QString field;
        QString expected;
    };
    // A cell number goes to mobilePhoneNumber, and a number without a usable type falls back to
    // the same field, as the bare FAX row shows. Where slots run out the later entry is dropped:
    // of the home numbers 5, 6 and 7 the second slot keeps 6, and of four e-mail addresses the
    // third slot keeps c@x. FN has one slot and the last one wins.
    const std::vector<Case> cases = {
        {"work then cell keeps cell only", {u"TEL;WORK;CELL:1"_s}, u"mobilePhoneNumber"_s, u"1"_s},
        {"cell then work is neither", {u"TEL;CELL;WORK:1"_s}, u"mobilePhoneNumber"_s, u"1"_s},
        {"home fax", {u"TEL;TYPE=HOME,FAX:2"_s}, u"homeFaxNumber"_s, u"2"_s},
        {"fax alone is untyped", {u"TEL;FAX:3"_s}, u"mobilePhoneNumber"_s, u"3"_s},
        {"quoted type list", {u"TEL;TYPE=\"work,voice\":4"_s}, u"businessPhoneNumber"_s, u"4"_s},
        {"third home dropped",
         {u"TEL;HOME:5"_s, u"TEL;HOME:6"_s, u"TEL;HOME:7"_s},
         u"home2PhoneNumber"_s,
         u"6"_s},
        {"office from one part", {u"ADR;WORK:;;;Springfield;;;"_s}, u"officeLocation"_s, u"Springfield"_s},
        {"home and work is other", {u"ADR;HOME;WORK:;;1 Elm;Town;;;"_s}, u"otherAddressStreet"_s, u"1 Elm"_s},
        {"fourth e-mail dropped",
         {u"EMAIL:a@x"_s, u"EMAIL:b@x"_s, u"EMAIL:c@x"_s, u"EMAIL:d@x"_s},
         u"email3Address"_s,
         u"c@x"_s},
        {"later FN replaces", {u"FN:A"_s, u"FN:B"_s}, u"displayName"_s, u"B"_s},
    };
    // The checks are non-fatal and carry the label, so one failing row does not hide the rows
    // after it.
    for (const auto& test : cases) {
        const auto parsed = one(card(test.lines));
        EXPECT_EQ(parsed->stringField(test.field), test.expected) << test.label;
    }
    // Street and town together make a business address, in contrast to the Springfield row above,
    // where a WORK address with a single filled part becomes the office location.
    const auto work = one(card({u"ADR;WORK:;;1 Main;Town;;;"_s}));
    EXPECT_EQ(work->stringField(u"businessAddressStreet"_s), u"1 Main"_s);
    EXPECT_TRUE(work->stringField(u"businessAddressState"_s).isNull());
    // A later empty FN also replaces the earlier one, which leaves the name null.
    EXPECT_TRUE(one(card({u"FN:A"_s, u"FN:"_s}))->displayName().isNull());
    // A photo given by its address yields no picture; picture holds bytes carried in the card
    // itself.
    EXPECT_TRUE(one(card({u"PHOTO;VALUE=URL:http://example.test/a.png"_s}))->picture.isNull());
    // A note that is a whole HTML document gets type 2. A lone tag such as <b> is not enough, and
    // the note stays plain with type 1.
    const auto html = one(card({u"NOTE:<html><body>x</body></html>"_s}));
    EXPECT_EQ(html->notesType(), 2);
    EXPECT_EQ(one(card({u"NOTE:<b>x</b>"_s}))->notesType(), 1);
}

TEST(VCardReader, ReadsWhat3And4WritersEmit) {
    // Folded lines, ISO dates in every form, data: photos (each lost by a reader that does not unfold).
    const auto folded = one(card({u"NOTE:first part"_s, u"  and the rest"_s, u"BDAY:1980-04-15"_s,
                                  u"X-ANNIVERSARY:20010203T101500Z"_s},
                                 u"3.0"_s));
    // The continuation line starts with two spaces. The first marks the fold and is removed, the
    // second belongs to the text and keeps "part" and "and" apart.
    EXPECT_EQ(folded->notes(), u"first part and the rest"_s);
    EXPECT_EQ(folded->birthday, utcDay(1980, 4, 15));
    // A value with a time keeps it: 10:15 UTC survives here, where the birthday above, a bare
    // date, becomes midnight.
    EXPECT_EQ(folded->anniversary->toQDateTime(),
              QDateTime(QDate(2001, 2, 3), QTime(10, 15), QTimeZone::utc()));
    struct DateCase {
        const char* text;
        std::optional<fnd::Date> expected;
    };
    // Offsets are applied before the comparison: 02:00 at +0200 is 00:00 UTC on the same day. A
    // date without a year, "--0415", is placed in 1604, a leap year, so 29 February would fit as
    // well. Month 13 and plain words give no date at all.
    const std::vector<DateCase> dates = {
        {"19800415", utcDay(1980, 4, 15)},
        {"1980-04-15", utcDay(1980, 4, 15)},
        {"1980-04-15T00:00:00Z", utcDay(1980, 4, 15)},
        {"19800415T020000+0200", utcDay(1980, 4, 15)},
        {"--0415", utcDay(1604, 4, 15)},
        {"1980-13-01", std::nullopt},
        {"April", std::nullopt},
    };
    for (const auto& test : dates)
        EXPECT_EQ(VCardText::parseDate(QString::fromLatin1(test.text)), test.expected) << test.text;
    const QByteArray png = tinyPng();
    const auto photo =
        one(card({u"PHOTO:data:image/png;base64,"_s + QString::fromLatin1(png.toBase64())}, u"4.0"_s));
    EXPECT_EQ(photo->picture, png);
    // None of the characters after the comma belongs to the base64 alphabet, so nothing is decoded
    // and the picture is null rather than an empty array.
    EXPECT_TRUE(one(card({u"PHOTO:data:image/png;base64,@@@"_s}, u"4.0"_s))->picture.isNull());
}

TEST(VCardReader, DecodesBase64WhateverItsFoldingAndWhiteSpace) {
    // Photo bytes of every length modulo 3, folded as writers fold them; base64 text values too. What
    // a lenient reader skips (spaces, tabs, stray CR, "=" inside, letters outside the alphabet) is
    // skipped, as QByteArray::fromBase64 skips it.
    QByteArray bytes;
    // The step 37 is odd, so the low byte runs through all 256 values before it repeats. The 301
    // bytes thus contain NUL, line-break and high bytes.
    for (int i = 0; i < 301; ++i)
        bytes += static_cast<char>((i * 37 + 11) & 0xFF);
    struct Case {
        const char* name;
        QByteArray photo; // the bytes written
        QByteArray value; // the value as folded into the card
    };
    // Puts a line break and the lead before each piece, including the first, so the property line
    // itself ends at the colon and carries no data.
    const auto foldedAt = [](const QByteArray& base64, int width, const QByteArray& lead) {
        QByteArray out;
        for (qsizetype i = 0; i < base64.size(); i += width)
            out += "\r\n" + lead + base64.mid(i, width);
        return out;
    };
    std::vector<Case> cases;
    // The lengths modulo 3 are 1, 0, 2 and 1, which gives base64 ending in two, no, one and two
    // "=" signs.
    for (const qsizetype size : {qsizetype(301), qsizetype(300), qsizetype(299), qsizetype(1)}) {
        const QByteArray photo = bytes.left(size);
        const QByteArray base64 = photo.toBase64();
        cases.push_back({"76 wide, space", photo, foldedAt(base64, 76, " ")});
        cases.push_back({"odd width, tab", photo, foldedAt(base64, 13, "\t")});
        cases.push_back({"one line", photo, base64});
        // Of the three leading spaces the first is the fold mark. The other two stay in the value
        // and have to be skipped by the decoder.
        cases.push_back({"folded with spaces kept", photo, foldedAt(base64, 7, "   ")});
    }
    // The stray characters go in after 40, 43 and 63 characters of base64. The expected bytes come
    // from QByteArray::fromBase64 on the same text before folding, so the reader is held to Qt's
    // rules and not to the undamaged photo.
    const QByteArray base64 = bytes.toBase64();
    const QByteArray odd =
        base64.left(40) + " \t\r" + base64.mid(40, 3) + "=" + base64.mid(43, 20) + "*!" + base64.mid(63);
    cases.push_back({"stray white space, '=' and junk", QByteArray::fromBase64(odd), foldedAt(odd, 50, " ")});
    cases.push_back({"padding in the middle", QByteArray::fromBase64("QUI=QUJD"), "QUI=QUJD"});
    for (const Case& test : cases) {
        // Both spellings of the encoding, the long one and the 3.0 letter, have to decode alike.
        // The blank line after the value must neither end the card nor add to the photo.
        for (const QByteArray& encoding : {QByteArray("ENCODING=BASE64"), QByteArray("ENCODING=b")}) {
            const auto read = one("BEGIN:VCARD\r\nVERSION:3.0\r\nPHOTO;" + encoding +
                                  ";TYPE=JPEG:" + test.value + "\r\n\r\nEND:VCARD\r\n");
            EXPECT_EQ(read->picture, test.photo) << test.name << " " << encoding.constData();
        }
    }
    // Base64 applies to text properties too. The pieces are joined and the inner tab and space
    // skipped first, and then the decoded bytes are read as text.
    const auto text = one(card({u"NOTE;ENCODING=B:SGVs\r\n bG8g\r\n \td29y bGQ="_s}, u"3.0"_s));
    EXPECT_EQ(text->notes(), u"Hello world"_s);
}

// Input over the bounds is refused as a whole, with the limit in the error; input at the bounds is
// read. The sizes are made of tiny cards and of blank lines, which the reader skips.
TEST(VCardReader, InputSizeAndCardCountAreBounded) {
    // One such card is 30 bytes: 13 for BEGIN, 6 for FN and 11 for END, line ends included. The
    // sizes in the cases below follow from that.
    const QByteArray tiny = "BEGIN:VCARD\r\nFN:x\r\nEND:VCARD\r\n";
    const auto cards = [&tiny](int count) { return tiny.repeated(count); };
    // Fills up with line feeds to the exact size. The size must be at least that of the text,
    // since the difference becomes a byte count.
    const auto padded = [](const QByteArray& text, qsizetype size) {
        return QByteArray(text + QByteArray(size - text.size(), '\n'));
    };
    const QString tooMany = u"The vCard text holds more than 10000 cards"_s;
    const auto tooLarge = [](qsizetype size) {
        return u"The vCard text is %1 bytes long, more than the limit of 16777216"_s.arg(size);
    };
    struct Case {
        const char* name;
        QByteArray text;
        std::optional<qsizetype> cards; // nothing: refused
        std::optional<qint64> code;
        QString message;
    };
    // The limits are pinned before use because the expected messages spell out 16777216 and 10000;
    // a changed constant stops the test here instead of failing row by row.
    const qsizetype limit = VCardParser::kMaxInputBytes;
    ASSERT_EQ(limit, 16 * 1024 * 1024);
    ASSERT_EQ(VCardParser::kMaxCards, 10000);
    // The byte limit is checked before the card limit. 30 MB hold 1048576 cards and are refused
    // for their size, although they break both limits. 16777216 / 30 gives 559240 cards in
    // 16777200 bytes, 16 below the size limit, so that input is refused for its count. In the
    // garbage row reading ends at the garbage, so the card after it does not push the count to
    // 10001.
    const Case cases[] = {
        {"as many cards as the limit", cards(10000), 10000, std::nullopt, {}},
        {"one card over the limit", cards(10001), std::nullopt, VCardErrorTooManyCards, tooMany},
        {"garbage between cards does not count",
         cards(10000) + "garbage\r\n" + tiny,
         10000,
         std::nullopt,
         {}},
        {"exactly the size limit", padded(cards(2), limit), 2, std::nullopt, {}},
        {"one byte over the size limit", padded(cards(2), limit + 1), std::nullopt, VCardErrorTooLarge,
         tooLarge(limit + 1)},
        // About a million tiny cards: refused before any is read.
        {"30 MB of tiny cards", cards(30 * 1024 * 1024 / tiny.size()), std::nullopt, VCardErrorTooLarge,
         tooLarge(30 * 1024 * 1024 / tiny.size() * tiny.size())},
        {"16 MB of tiny cards", cards(limit / tiny.size()), std::nullopt, VCardErrorTooManyCards, tooMany},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = VCardParser::parseVCard(c.text, fnd::kWindowsCP1252StringEncoding);
        if (c.cards) {
            ASSERT_TRUE(read) << read.error().description().toStdString();
            EXPECT_EQ(read->size(), *c.cards);
            // Looking at the last card shows that reading went on to the end and did not just
            // count the cards.
            EXPECT_EQ(read->last()->displayName(), u"x"_s);
            // Accepted rows have no code to compare; going on would dereference the empty
            // optional.
            continue;
        }
        ASSERT_FALSE(read);
        // Domain, code and message are compared in full, so the limit and the actual size named in
        // the message belong to the contract.
        EXPECT_EQ(read.error().domain(), QString::fromUtf16(kVCardErrorDomain));
        EXPECT_EQ(read.error().code(), *c.code);
        EXPECT_EQ(read.error().localizedDescription(), c.message);
    }
    // The text form is bounded as well (by its UTF-8 bytes).
    const auto text = VCardParser::parseVCardString(QString::fromUtf8(cards(10001)));
    // 10001 cards are 300030 bytes, far below the size limit, so the count is what refuses them.
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().code(), VCardErrorTooManyCards);
}

TEST(VCardReader, DecodesEachValueByItsCharset) {
    // Three charsets in one card: =E7 is "ç" in ISO-8859-1, =80 is the euro sign in Windows-1252,
    // and TITLE holds raw UTF-8. No single decoding of the whole text gives all three. The literal
    // is split after \x9F because a hex escape takes in every hex digit that follows, and the "e"
    // of the word would become part of it.
    const auto cards = VCardParser::parseVCard(
        "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Fran=E7ois\r\n"
        "ORG;CHARSET=windows-1252;ENCODING=QUOTED-PRINTABLE:=80 "
        "S=E0rl\r\nTITLE;CHARSET=utf-8:Gr\xC3\xBC\xC3\x9F"
        "e\r\nEND:VCARD\r\n");
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 1);
    EXPECT_EQ(cards->at(0)->displayName(), u"François"_s);
    EXPECT_EQ(cards->at(0)->stringField(u"companyName"_s), u"€ Sàrl"_s);
    EXPECT_EQ(cards->at(0)->stringField(u"jobTitle"_s), u"Grüße"_s);
}

TEST(VCardReader, ReadsCardsInTheShapesRealProducersWrite) {
    // Outlook 2.1: soft line breaks, UTF-8, Windows-1252 and ISO-8859-1 values by their CHARSET.
    fnd::StringEncoding used = 99;
    // The encoding variable starts at 99, a value that no check below expects, so the comparison
    // shows that the reader really wrote to it.
    auto outlook = ContactVCard::readCardsFromFile(
        testsupport::testDataPath(u"contacts/outlook-21-quoted-printable-charsets.vcf"_s), &used);
    ASSERT_TRUE(outlook);
    ASSERT_EQ(outlook->size(), 1);
    const auto& o = *outlook->first();
    EXPECT_EQ(used, fnd::kUTF8StringEncoding);
    EXPECT_EQ(o.lastName(), u"Müller"_s);
    EXPECT_EQ(o.displayName(), u"Jürgen Müller"_s);
    EXPECT_EQ(o.stringField(u"companyName"_s), u"Café €uro GmbH"_s);
    EXPECT_EQ(o.stringField(u"department"_s), u"Vertrieb"_s);
    EXPECT_EQ(o.stringField(u"jobTitle"_s), u"Geschäftsführer"_s);
    // The note needs both steps in order: soft line breaks are removed, and =0D=0A becomes the
    // real line break between the first two lines.
    EXPECT_EQ(o.notes(),
              u"Erste Zeile\r\nZweite Zeile mit ß und einer langen Fortsetzung, die umbrochen wird"_s);
    EXPECT_EQ(o.stringField(u"businessPhoneNumber"_s), u"+49 89 1234"_s);
    EXPECT_EQ(o.stringField(u"mobilePhoneNumber"_s), u"+49 170 1234"_s);
    EXPECT_EQ(o.stringField(u"email1Address"_s), u"juergen@example.test"_s);
    // PREF is no type word: WORK;PREF is the business address.
    EXPECT_EQ(o.stringField(u"businessAddressCity"_s), u"München"_s);

    // A whole Windows-1252 file under a Western language.
    auto windows = ContactVCard::readCardsFromFile(
        testsupport::testDataPath(u"contacts/windows-address-book-21-cp1252.vcf"_s), &used);
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 1);
    EXPECT_EQ(used, fnd::kWindowsCP1252StringEncoding) << "the code page the values were read in";
    EXPECT_EQ(windows->first()->displayName(), u"Zoë Côté"_s);
    // The dash here and the euro sign in the note exist in Windows-1252 but not in ISO-8859-1, so
    // reading the file as Latin-1 would fail these two checks.
    EXPECT_EQ(windows->first()->stringField(u"companyName"_s), u"Société Générale – Paris"_s);
    EXPECT_EQ(windows->first()->notes(), u"Prix: 20 €"_s);

    // A whole Shift JIS file under Japanese.
    qputenv("LANGUAGE", "ja");
    // The locale has to be told of the changed variable; setting LANGUAGE alone would leave a
    // cached language in use.
    fnd::Locale::currentLocaleDidChange();
    auto japanese = ContactVCard::readCardsFromFile(
        testsupport::testDataPath(u"contacts/feature-phone-21-shift-jis.vcf"_s), &used);
    // The language is put back right after the read and before the assertions. A fatal assertion
    // returns from the test, and Japanese would stay set for the tests that follow in this
    // process.
    qunsetenv("LANGUAGE");
    fnd::Locale::currentLocaleDidChange();
    ASSERT_TRUE(japanese);
    ASSERT_EQ(japanese->size(), 1);
    EXPECT_EQ(japanese->first()->displayName(), u"山田 太郎"_s);
    EXPECT_EQ(japanese->first()->stringField(u"yomiLastName"_s), u"ヤマダ"_s);
    EXPECT_EQ(japanese->first()->stringField(u"mobilePhoneNumber"_s), u"090-1234-5678"_s);

    // iPhone 3.0: folded PHOTO, TYPE lists, escapes, extended BDAY.
    auto iphone =
        ContactVCard::readCardsFromFile(testsupport::testDataPath(u"contacts/iphone-30-folded-photo.vcf"_s));
    ASSERT_TRUE(iphone);
    const auto& i = *iphone->first();
    EXPECT_EQ(i.version, 3);
    // Compared byte for byte: one character lost at a fold would change the picture.
    EXPECT_EQ(i.picture, tinyPng());
    EXPECT_EQ(i.stringField(u"companyName"_s), u"Analytical Engines, Ltd."_s);
    // "Countess" comes from the prefix part of N, since "title" is the name prefix in this model.
    EXPECT_EQ(i.stringField(u"title"_s), u"Countess"_s);
    EXPECT_EQ(i.stringField(u"email2Address"_s), u"ada@work.example.test"_s);
    EXPECT_EQ(i.stringField(u"mobilePhoneNumber"_s), u"+44 7700 900000"_s);
    EXPECT_EQ(i.stringField(u"homeFaxNumber"_s), u"+44 20 7946 0000"_s);
    EXPECT_EQ(i.stringField(u"homeAddressStreet"_s), u"12 St James's Square"_s);
    EXPECT_EQ(i.notes(), u"First line\nSecond line, with comma; and semicolon"_s);
    EXPECT_EQ(i.birthday, utcDay(1815, 12, 10));

    // 4.0: data: photo, partial date, tel: URIs, LF line ends.
    auto modern = ContactVCard::readCardsFromFile(
        testsupport::testDataPath(u"contacts/modern-40-data-photo-partial-date.vcf"_s));
    ASSERT_TRUE(modern);
    const auto& m = *modern->first();
    EXPECT_EQ(m.version, 4);
    EXPECT_EQ(m.picture, tinyPng());
    // The birthday has no year in the card and gets 1604, as in the date table above; the
    // anniversary has its year and keeps it.
    EXPECT_EQ(m.birthday, utcDay(1604, 12, 9));
    EXPECT_EQ(m.anniversary, utcDay(1930, 6, 15));
    // The "tel:" scheme is removed and the rest, hyphens included, is kept as written.
    EXPECT_EQ(m.stringField(u"businessPhoneNumber"_s), u"+1-202-555-0100"_s);

    EXPECT_FALSE(ContactVCard::readCardsFromFile(u"/nonexistent/x.vcf"_s));
}

// A file is read once, in the one encoding it is in: a value labelled with its CHARSET is decoded by
// that label alone (never after the whole file was decoded in a code page, which read "Müller" as
// "MÃ¼ller"), a UTF-16 or UTF-32 file whole in its form; the encoding used is given and sent to
// analytics, 0 for a file that is not there.
TEST_F(VCardTest, EachFileIsReadInItsOwnEncodingAndThatEncodingIsReported) {
    // Stands in for the analytics sink and collects the labels of one action. The action is
    // compared by its exact spelling, so a changed string on the sending side leaves the list
    // empty and fails the last check.
    class Recorder : public AnalyticsManager {
    public:
        void sendAnalyticsEventWithCategoryActionLabelValue(const QString&, const QString& action,
                                                            const QString& label,
                                                            std::optional<qint64>) override {
            if (action == u"VCardtringEncodingGSCollectionEvent")
                labels << label;
        }
        QStringList labels;
    };
    const auto analytics = std::make_shared<Recorder>();
    AnalyticsManager::setGlobalInstance(analytics);
    // A shared_ptr built with a deleter runs it even when the pointer is null. The global instance
    // is thus cleared on every way out, a failed ASSERT included, and before the recorder itself
    // is released, since locals are destroyed in reverse order.
    const std::shared_ptr<void> reset(nullptr, [](void*) { AnalyticsManager::setGlobalInstance(nullptr); });

    // A single arg() call replaces both %1 places with the same charset name. The two single-byte
    // cases use this text because "Ł", which the Unicode text adds, exists in neither of their
    // charsets.
    const QString latin = u"FN;CHARSET=%1:Jürgen Müller\r\nORG;CHARSET=%1:Straßenbau"_s;
    const QString unicode = u"FN:Jürgen Müller-Łukasz\r\nORG:Straßenbau"_s;
    // Uses a non-fatal check and returns empty bytes on failure, because googletest's fatal
    // assertions work only in functions that return void.
    const auto encoded = [](const QString& text, const char* charset) {
        auto converter = fnd::CharsetConverter::create(QString::fromLatin1(charset));
        EXPECT_TRUE(converter) << charset;
        return converter ? converter->encode(text).valueOr(QByteArray()) : QByteArray();
    };
    const auto wrapped = [](const QString& lines) -> QString {
        return u"BEGIN:VCARD\r\nVERSION:2.1\r\n"_s + lines + u"\r\nEND:VCARD\r\n"_s;
    };
    // A file labelled ISO-8859-1 is reported as Windows-1252. The UTF-32 mark FF FE 00 00 begins
    // with the UTF-16 mark FF FE, so the longer one has to be recognised first. Its length 4 is
    // passed explicitly because the array would otherwise end at the first NUL and hold the UTF-16
    // mark. The big-endian case has no mark and must be recognised from its content.
    const struct Case {
        const char* name;
        QByteArray bytes;
        QString shownName;
        fnd::StringEncoding used;
    } cases[] = {
        {"Windows-1252", encoded(wrapped(latin.arg(u"Windows-1252"_s)), "windows-1252"), u"Jürgen Müller"_s,
         fnd::kWindowsCP1252StringEncoding},
        {"ISO-8859-1", encoded(wrapped(latin.arg(u"ISO-8859-1"_s)), "ISO-8859-1"), u"Jürgen Müller"_s,
         fnd::kWindowsCP1252StringEncoding},
        {"UTF-8", wrapped(unicode).toUtf8(), u"Jürgen Müller-Łukasz"_s, fnd::kUTF8StringEncoding},
        {"UTF-16 with its mark", QByteArray("\xFF\xFE") + encoded(wrapped(unicode), "UTF-16LE"),
         u"Jürgen Müller-Łukasz"_s, fnd::kUTF16LittleEndianStringEncoding},
        {"UTF-16 big-endian without a mark", encoded(wrapped(unicode), "UTF-16BE"), u"Jürgen Müller-Łukasz"_s,
         fnd::kUTF16BigEndianStringEncoding},
        {"UTF-32 with its mark", QByteArray("\xFF\xFE\x00\x00", 4) + encoded(wrapped(unicode), "UTF-32LE"),
         u"Jürgen Müller-Łukasz"_s, fnd::kUTF32LittleEndianStringEncoding},
    };
    QStringList expectedLabels;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round writes to the same path, so a result kept by file name from the round before
        // would show up as a wrong name or encoding.
        const QString path = fnd::Paths::dataRoot() + u"/card.vcf"_s;
        ASSERT_TRUE(fnd::FileManager::writeData(path, c.bytes));
        // Preset anew in each round, so that a value left from the previous case cannot pass for
        // the current one.
        fnd::StringEncoding used = 99;
        const auto cards = ContactVCard::readCardsFromFile(path, &used);
        ASSERT_TRUE(cards);
        ASSERT_EQ(cards->size(), 1);
        EXPECT_EQ(cards->first()->displayName(), c.shownName);
        EXPECT_EQ(cards->first()->stringField(u"companyName"_s), u"Straßenbau"_s);
        EXPECT_EQ(used, c.used);
        expectedLabels << fnd::localizedNameOfStringEncoding(c.used);
    }
    fnd::StringEncoding used = 99;
    EXPECT_FALSE(ContactVCard::readCardsFromFile(u"/nonexistent/x.vcf"_s, &used));
    // A failed read still writes to the output argument and replaces 99 with 0. It also reports to
    // analytics, which is why a label is expected for it.
    EXPECT_EQ(used, 0u);
    expectedLabels << u"Unknown String Encoding"_s;
    // Comparing whole lists checks the order and the number as well: seven reads, six of them from
    // the cases, give exactly seven labels.
    EXPECT_EQ(analytics->labels, expectedLabels);
}

// A file over the bounds is an error naming the limit; one over the size limit is not read.
TEST_F(VCardTest, FilesOverTheBoundsAreRefused) {
    const QByteArray tiny = "BEGIN:VCARD\r\nFN:x\r\nEND:VCARD\r\n";
    const QString many = fnd::Paths::dataRoot() + u"/many.vcf"_s;
    // One card over the count limit comes to 300030 bytes, so the size check lets the file through
    // and the count check refuses it.
    ASSERT_TRUE(fnd::FileManager::writeData(many, tiny.repeated(VCardParser::kMaxCards + 1)));
    const auto tooMany = ContactVCard::readCardsFromFile(many);
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error().code(), VCardErrorTooManyCards);
    EXPECT_EQ(tooMany.error().localizedDescription(), u"The vCard text holds more than 10000 cards"_s);

    const QString large = fnd::Paths::dataRoot() + u"/large.vcf"_s;
    // The 30 bytes of the card come on top of a full limit of line feeds, 16777246 bytes in all.
    // With one card in the file, size is the sole reason to refuse it.
    ASSERT_TRUE(fnd::FileManager::writeData(large, tiny + QByteArray(VCardParser::kMaxInputBytes, '\n')));
    const auto tooLarge = ContactVCard::readCardsFromFile(large);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().code(), VCardErrorTooLarge);
    EXPECT_EQ(tooLarge.error().localizedDescription(),
              u"The vCard text is %1 bytes long, more than the limit of 16777216"_s.arg(
                  tiny.size() + VCardParser::kMaxInputBytes));
}

TEST_F(VCardTest, WritesVersion21Lines) {
    auto c = ManagedObjectContact::insertInManagedObjectContext(context_);
    c->setDisplayName(u"Solo; Name"_s);
    const QString text = VCardGenerator::vCardForContact(*c);
    const QStringList lines = text.split(u"\r\n"_s);
    // Five lines and the empty string that split() leaves after the final line break. A contact
    // with nothing but a display name therefore writes no N or other empty property.
    ASSERT_EQ(lines.size(), 6) << text.toStdString();
    EXPECT_EQ(lines[0], u"BEGIN:VCARD"_s);
    EXPECT_EQ(lines[1], u"VERSION:2.1"_s);
    // The semicolon is escaped with a backslash, which the reader undoes for 2.1 cards as well.
    EXPECT_EQ(lines[2], u"FN:Solo\\; Name"_s);
    EXPECT_TRUE(lines[3].startsWith(u"REV:"_s));
    EXPECT_EQ(lines[4], u"END:VCARD"_s);

    // Text outside ASCII adds both the charset and the encoding: "ë" is C3 AB in UTF-8. A line
    // break alone needs the encoding but no charset, and "\n" is written as the CRLF pair =0D=0A.
    EXPECT_EQ(VCardGenerator::simpleElement(u"FN"_s, u"Zoë"_s),
              u"FN;CHARSET=utf-8;ENCODING=QUOTED-PRINTABLE:Zo=C3=AB\r\n"_s);
    EXPECT_EQ(VCardGenerator::simpleElement(u"NOTE"_s, u"a\nb"_s),
              u"NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab\r\n"_s);
    // The first line takes 73 characters and the "=" of the soft break, 74 in all; the other 27
    // follow on the next line with the encoded line break and the word.
    const QString hundred(100, u'x');
    const QString encoded = VCardGenerator::quotedPrintableStringFromString(hundred + u"\nword"_s);
    EXPECT_EQ(encoded, QString(73, u'x') + u"=\r\n"_s + QString(27, u'x') + u"=0D=0Aword"_s);
    // 100 bytes make 136 base64 characters. The header takes 27 of the 74 columns and leaves 47
    // for data; the next line has a space and 73 more, and 16 remain for the third.
    const QString photo = VCardGenerator::photoElement(u"image/jpeg"_s, QByteArray(100, 'a'));
    const QStringList photoLines = photo.split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_GE(photoLines.size(), 3);
    EXPECT_EQ(photoLines[0].size(), 74);
    EXPECT_TRUE(photoLines[0].startsWith(u"PHOTO;ENCODING=B;TYPE=JPEG:"_s));
    EXPECT_EQ(photoLines[1].size(), 74);
    EXPECT_TRUE(photoLines[1].startsWith(u' '));
    // Without an image type no PHOTO line is written at all, even though there are bytes.
    EXPECT_TRUE(VCardGenerator::photoElement(QString(), QByteArray(10, 'a')).isEmpty());
    // Drops the contact that was inserted above and not saved.
    context_->rollback();
}

TEST_F(VCardTest, WritesBareAddressesAndAddressesWithoutCountry) {
    auto c = contact(u"Anna"_s, u"Smith"_s);
    c->setEmail1Address(u"anna@example.test"_s);
    c->setHomeAddressCity(u"Oxford"_s);
    c->setOfficeLocation(u"Room 4"_s);
    ASSERT_TRUE(context_->save());
    // This guards the premise: the stored address has a quoted name in front, so the bare EMAIL
    // line below shows that the writer takes the address out of it.
    ASSERT_TRUE(c->email1Address().startsWith(u"\""_s)); // stored compound
    const QString text = VCardGenerator::vCardForContact(*c);
    EXPECT_TRUE(text.contains(u"\r\nEMAIL:anna@example.test\r\n"_s)) << text.toStdString();
    // An ADR value has seven parts, with the street third and the city fourth. The empty ones keep
    // their semicolons, since a reader goes by position. The office location is written in the
    // street part of the WORK address.
    EXPECT_TRUE(text.contains(u"\r\nADR;TYPE=HOME:;;;Oxford;;;\r\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\r\nADR;TYPE=WORK:;;Room 4;;;;\r\n"_s)) << text.toStdString();
}

TEST_F(VCardTest, VobjectReadsOurCards) {
    auto c = contact(u"Jürgen"_s, u"Müller"_s);
    c->setCompanyName(u"Straße; & Co"_s);
    c->setDepartment(u"R&D"_s);
    // (vobject reads 2.1 text by the 3.0 rules, where a bare comma separates values: the note has none.)
    c->setNotes(u"First line\nSecond line that is long enough to need a soft line break in quoted-printable "
                u"text and then some"_s);
    c->setEmail1Address(u"juergen@example.test"_s);
    c->setMobilePhoneNumber(u"+49 170 1"_s);
    c->setHomeAddressStreet(u"Hauptstraße 5"_s);
    c->setHomeAddressCity(u"Köln"_s);
    c->setBirthday(utcDay(1980, 4, 15));
    // Larger than a thumbnail on purpose: the check at the end expects the card to carry the
    // contact's thumbnail and not this picture.
    c->setPicture(jpegOf(200, 150));
    ASSERT_TRUE(context_->save());
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ours.vcf"_s);
    ASSERT_TRUE(fnd::FileManager::writeData(path, VCardGenerator::vCardForContact(*c).toUtf8()));
    // newline='' keeps Python from turning CRLF into LF, so vobject sees the line ends as written.
    // allowQP lets it accept the quoted-printable values of 2.1. The photo comes back as hex
    // because JSON cannot carry raw bytes.
    const QByteArray out = runPython(uR"PY(
import json, sys, vobject
c = vobject.readOne(open(sys.argv[1], newline='').read(), allowQP=True)
print(json.dumps({
  'fn': c.fn.value, 'family': c.n.value.family, 'given': c.n.value.given,
  'org': c.org.value, 'note': c.note.value, 'email': c.email.value,
  'tel': c.tel.value, 'street': c.adr.value.street, 'city': c.adr.value.city,
  'bday': c.bday.value, 'photo': c.photo.value.hex()}))
)PY"_s,
                                     {path});
    // If the script printed no valid JSON, the object is empty and the comparisons below fail one
    // by one without a crash.
    const QJsonObject fields = QJsonDocument::fromJson(out).object();
    EXPECT_EQ(fields[u"fn"_s].toString(), u"Jürgen Müller"_s);
    EXPECT_EQ(fields[u"family"_s].toString(), u"Müller"_s);
    EXPECT_EQ(fields[u"given"_s].toString(), u"Jürgen"_s);
    // The semicolon inside the company name is escaped and the one between company and department
    // is not, so exactly two values must come out.
    EXPECT_EQ(fields[u"org"_s].toVariant().toStringList(), (QStringList{u"Straße; & Co"_s, u"R&D"_s}));
    // The contact holds "\n" but the writer emits CRLF, so the expected text is converted before
    // the comparison.
    EXPECT_EQ(fields[u"note"_s].toString().toStdString(),
              c->notes().replace(u"\n"_s, u"\r\n"_s).toStdString());
    EXPECT_EQ(fields[u"email"_s].toString(), u"juergen@example.test"_s);
    EXPECT_EQ(fields[u"tel"_s].toString(), u"+49 170 1"_s);
    EXPECT_EQ(fields[u"street"_s].toString(), u"Hauptstraße 5"_s);
    EXPECT_EQ(fields[u"city"_s].toString(), u"Köln"_s);
    EXPECT_EQ(fields[u"bday"_s].toString(), u"19800415"_s);
    EXPECT_EQ(QByteArray::fromHex(fields[u"photo"_s].toString().toLatin1()), c->thumbnail());
}

TEST_F(VCardTest, OurReaderReadsVobjectCards) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"theirs.vcf"_s);
    const QByteArray png =
        ContactImages::createThumbnailDataForImageDataWithSize(jpegOf(300, 300), 48).value();
    QFile pngFile(dir.filePath(u"photo.png"_s));
    ASSERT_TRUE(pngFile.open(QIODevice::WriteOnly));
    pngFile.write(png);
    pngFile.close();
    // The script writes the card to its first argument and reads the photo from its second. The
    // photo file has to be closed before this call, or buffered bytes might not be on disk yet.
    runPython(uR"PY(
import sys, vobject
c = vobject.vCard()
c.add('n').value = vobject.vcard.Name(family='Ōtsuka', given='Ren', additional='', prefix='Dr.', suffix='')
c.add('fn').value = 'Dr. Ren Ōtsuka'
c.add('org').value = ['Ōtsuka, Nakamura & Partners; Ltd', 'Tōkyō Office']
c.add('title').value = 'Partner'
note = c.add('note'); note.value = 'Line one\nLine two, with a comma; and a semicolon\\ and a backslash ' + 'long ' * 20
e = c.add('email'); e.value = 'ren@example.test'; e.type_param = ['INTERNET', 'WORK']
t = c.add('tel'); t.value = '+81 3 1234 5678'; t.type_paramlist = ['WORK', 'VOICE']
t2 = c.add('tel'); t2.value = '+81 90 1234 5678'; t2.type_param = 'CELL'
a = c.add('adr'); a.value = vobject.vcard.Address(street='1-2-3 Marunouchi', city='Chiyoda-ku', region='Tōkyō', code='100-0005', country='Japan'); a.type_param = 'HOME'
b = c.add('bday'); b.value = '1975-03-21'
p = c.add('photo'); p.value = open(sys.argv[2], 'rb').read(); p.encoding_param = 'b'; p.type_param = 'PNG'
open(sys.argv[1], 'w', newline='').write(c.serialize())
)PY"_s,
              {path, pngFile.fileName()});
    const QByteArray text = fnd::FileManager::readData(path).value();
    // Checks the premise that the text has folded lines; without them the test would say nothing
    // about unfolding.
    ASSERT_TRUE(text.contains("\r\n ")) << "vobject folds long lines";
    auto cards = ContactVCard::readCardsFromFile(path);
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 1);
    const auto& r = *cards->first();
    EXPECT_EQ(r.version, 3);
    EXPECT_EQ(r.displayName(), u"Dr. Ren Ōtsuka"_s);
    EXPECT_EQ(r.lastName(), u"Ōtsuka"_s);
    EXPECT_EQ(r.stringField(u"title"_s), u"Dr."_s);
    // The comma and the semicolon inside the first ORG value arrive escaped. They must neither
    // split the company name nor move the department.
    EXPECT_EQ(r.stringField(u"companyName"_s), u"Ōtsuka, Nakamura & Partners; Ltd"_s);
    EXPECT_EQ(r.stringField(u"department"_s), u"Tōkyō Office"_s);
    // The script's note ends in a space after the last "long", and the expected text does not: the
    // reader trims white space at the end of the note.
    EXPECT_EQ(r.notes(), u"Line one\nLine two, with a comma; and a semicolon\\ and a backslash "_s +
                             QString(u"long "_s).repeated(20).trimmed());
    // The type words INTERNET and WORK do not matter here; e-mail addresses fill their slots in
    // the order of the card.
    EXPECT_EQ(r.stringField(u"email1Address"_s), u"ren@example.test"_s);
    EXPECT_EQ(r.stringField(u"businessPhoneNumber"_s), u"+81 3 1234 5678"_s);
    EXPECT_EQ(r.stringField(u"mobilePhoneNumber"_s), u"+81 90 1234 5678"_s);
    EXPECT_EQ(r.stringField(u"homeAddressState"_s), u"Tōkyō"_s);
    EXPECT_EQ(r.stringField(u"homeAddressPostalCode"_s), u"100-0005"_s);
    EXPECT_EQ(r.birthday, utcDay(1975, 3, 21));
    EXPECT_EQ(r.picture, png);
}

TEST_F(VCardTest, ContactsFromCardsAndMatching) {
    // The name is taken from N, with the spaces around "Jane" trimmed, and the display name is
    // built from its parts as "Jane Doe". The different FN text shows that FN is not used when N
    // is there.
    const auto parsed = one(card({u"FN:Ignored Name"_s, u"N:Doe;  Jane  ;;;"_s,
                                  u"EMAIL: jane@example.test "_s, u"NOTE:<html><body>hi</body></html>"_s}));
    // The folder is named by its id, the one SetUp gave the contacts folder. The contact is still
    // unsaved when it comes back, hence the save below.
    auto c = ContactVCard::createWithVCard(*parsed, account_, u"contacts"_s);
    ASSERT_TRUE(c);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(c->displayName(), u"Jane Doe"_s);
    EXPECT_EQ(c->firstName(), u"Jane"_s);
    EXPECT_EQ(c->folder(), contacts_);
    // A contact made from a card is not yet known to the server, and the flag has to say so.
    EXPECT_FALSE(c->serverContactExistsValue());
    EXPECT_EQ(c->notesType(), 2);
    EXPECT_TRUE(c->picture().isNull());
    // The type is found from the bytes themselves; there is no name or header to go by. Empty data
    // has no type.
    EXPECT_EQ(ContactMatching::pictureType(tinyPng()), u"image/png"_s);
    EXPECT_TRUE(ContactMatching::pictureType(QByteArray()).isNull());

    // The address is compared as text, not as a pattern: "*" and "?" are no wildcards.
    auto wild = contact(u"Wild"_s, u"Card"_s);
    wild->setIMAddress(u"j?ne@example.test"_s);
    ASSERT_TRUE(context_->save());
    // Runs the predicate as a real fetch, so the store's own evaluation is tested. The predicate
    // is dereferenced without a check, so the address must not be empty: an empty one gives no
    // predicate, as checked below.
    const auto matches = [&](const QString& address) {
        auto request = store::FetchRequest::withEntityName(ManagedObjectContact::entityName());
        request.predicate = *ContactMatching::predicateToMatchSimpleEmail(address);
        return context_->fetch<ManagedObjectContact>(request).value();
    };
    EXPECT_EQ(matches(u"jane@example.test"_s).size(), 1u); // the compound email1 of Jane only
    EXPECT_EQ(matches(u"j?ne@EXAMPLE.test"_s).size(), 1u); // the instant-messaging address, ignoring case
    EXPECT_EQ(matches(u"*"_s).size(), 0u);
    // An empty address gives no predicate at all, since a comparison with nothing could match
    // contacts without an address.
    EXPECT_FALSE(ContactMatching::predicateToMatchSimpleEmail(u""_s));
    EXPECT_FALSE(ContactMatching::predicateToMatchOnSimpleEmail(QString(), QString(), QString()));
    const auto shared = ContactMatching::findContactsMatchingObject(*parsed, account_);
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->size(), 1u);
    // The very object made above is expected, as the fetch runs in the same context and yields the
    // registered instance.
    EXPECT_EQ(shared->front(), c);
}

TEST_F(VCardTest, AContactBecomesAVCardAttachment) {
    auto c = savedContact(u"Attach"_s, u"Ment"_s);
    auto first = ContactVCard::fileAttachmentInManagedObjectContext(*c, context_);
    auto second = ContactVCard::fileAttachmentInManagedObjectContext(*c, context_);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->displayName(), u"Attach Ment.vcf"_s);
    EXPECT_EQ(first->mimeType(), u"text/x-vcard"_s);
    // Two attachments of one contact share the display name but need separate files; with one
    // path, changing or deleting one would affect the other.
    EXPECT_NE(first->clientFilePath(), second->clientFilePath());
    EXPECT_TRUE(first->thumbNailImageData().isNull());
    // The attachment stores a relative path, which has to be resolved before the file can be read.
    const QString absolute = FileManagerAttachments::absolutePathForRelativePath(first->clientFilePath());
    const QByteArray bytes = fnd::FileManager::readData(absolute).value();
    // The recorded size must be the byte count on disk, not the number of characters, which is
    // smaller for text outside ASCII.
    EXPECT_EQ(first->clientSizeValue(), bytes.size());
    EXPECT_TRUE(bytes.startsWith("BEGIN:VCARD\r\nVERSION:2.1\r\n"));
}

} // namespace vcard_tests
