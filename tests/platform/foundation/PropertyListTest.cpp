/*
 * Checks XML property lists in both directions: exact output text, values that survive a write and
 * a read, input that must be refused, and files on disk. Values are QVariant trees, and the calls
 * under test return a result whose error may be read only once ok() is false, so the tests assert
 * ok() before they use either side. wrapPlist supplies the standard header and footer for expected
 * output and for input alike, so most cases spell out just the body. nested and nestedXml build
 * the same tree as a value and as text, which lets one depth limit be tested from both sides.
 * Refused input goes through expectReadError, which pins the error domain and code as well as the
 * failure.
 */
#include "platform/foundation/PropertyList.h"

#include "TestSupport.h"
#include "platform/foundation/Date.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPoint>
#include <QtCore/QUrl>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>

namespace property_list_test {

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

// The closing tag is appended directly after the body, so a body has to bring its own final
// newline to match the written layout. The layout test compares this header byte for byte with the
// writer's output, so a changed space or line break here fails that test even though the reader
// would still accept the text.
QByteArray wrapPlist(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "</plist>\n";
}

// Builds a chain of lists in which the innermost one is empty and counts as a level. The loop
// starts at 1 for that reason: nested(1) is [], and nested(3) wraps twice to give [[[]]]. A depth
// of 0 also gives [], unlike nestedXml(0), which holds no value at all.
QVariant nested(int depth) {
    QVariant value = QVariantList();
    for (int i = 1; i < depth; ++i)
        value = QVariantList{value};
    return value;
}

// Gives the text whose parsed value equals nested(depth) for depths from 1 up: a depth of 2 yields
// two opening tags followed by two closing ones. The text is built by repetition, not recursion,
// so a very large depth costs the test only memory.
QByteArray nestedXml(int depth) {
    return wrapPlist(QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth) + "\n");
}

// The ASSERT returns from this helper alone, so a document that is wrongly accepted is reported
// and the caller's loop goes on to the next one. The failure is reported at a line in here, which
// is why the document itself is streamed into the message.
void expectReadError(const QByteArray& xml) {
    const auto result = PropertyList::readFromData(xml);
    ASSERT_FALSE(result.ok()) << xml.toStdString();
    EXPECT_EQ(result.error().domain(), QString::fromUtf16(kCocoaErrorDomain));
    EXPECT_EQ(result.error().code(), kPropertyListReadCorruptError);
    EXPECT_FALSE(result.error().localizedDescription().isEmpty());
}

} // namespace

TEST(PropertyListWrite, ProducesThePlatformXmlLayout) {
    // The map is sorted by key, not by insertion, and the order compares code units, so "Upper"
    // comes before "alpha" although it is listed last. The date carries 999 extra milliseconds to
    // show that the fraction is dropped and not rounded up to second 21.
    const QVariantMap root{
        {u"zeta"_s, QVariantList{qint64(1), -2.5, true, false}},
        {u"alpha"_s, u"a < b & c > d"_s},
        {u"empty"_s, QVariantMap()},
        {u"none"_s, QVariantList()},
        {u"when"_s, QVariant::fromValue(Date::fromMSecsSinceEpoch(1700000000999))},
        {u"blob"_s, QByteArray(60, 'x')},
        {u"nothing"_s, QByteArray()},
        {u"Upper"_s, u""_s},
    };
    const auto data = PropertyList::dataFromPropertyList(root);
    ASSERT_TRUE(data.ok()) << data.error().description().toStdString();
    // Sixty bytes of 'x' encode to 20 groups of "eHh4". The first line takes 17 groups, or 68
    // characters, and the remaining 3 go on a second line. Data lines are indented like the data
    // tag itself, and empty data still gets an opening and a closing line, whereas empty
    // containers collapse to one tag.
    const QByteArray expected = wrapPlist("<dict>\n"
                                          "\t<key>Upper</key>\n"
                                          "\t<string></string>\n"
                                          "\t<key>alpha</key>\n"
                                          "\t<string>a &lt; b &amp; c &gt; d</string>\n"
                                          "\t<key>blob</key>\n"
                                          "\t<data>\n"
                                          "\t" +
                                          QByteArray("eHh4").repeated(17) +
                                          "\n"
                                          "\teHh4eHh4eHh4\n"
                                          "\t</data>\n"
                                          "\t<key>empty</key>\n"
                                          "\t<dict/>\n"
                                          "\t<key>none</key>\n"
                                          "\t<array/>\n"
                                          "\t<key>nothing</key>\n"
                                          "\t<data>\n"
                                          "\t</data>\n"
                                          "\t<key>when</key>\n"
                                          "\t<date>2023-11-14T22:13:20Z</date>\n"
                                          "\t<key>zeta</key>\n"
                                          "\t<array>\n"
                                          "\t\t<integer>1</integer>\n"
                                          "\t\t<real>-2.5</real>\n"
                                          "\t\t<true/>\n"
                                          "\t\t<false/>\n"
                                          "\t</array>\n"
                                          "</dict>\n");
    EXPECT_EQ(data->toStdString(), expected.toStdString());
}

TEST(PropertyListRoundTrip, EveryTypeComesBackEqual) {
    // Values picked because a plain writer or reader would change them. XML parsing turns a raw
    // carriage return into a line feed, so "\r" survives only when written as a character
    // reference. The lowest qint64 has a magnitude one above the highest, so it can't be parsed as
    // a positive number and then negated. 5e-324 is the smallest positive double and is lost if
    // too few digits are written. The last data value needs its explicit length because it starts
    // with a zero byte.
    const QVariantMap root{
        {u"strings"_s, QVariantList{u""_s, u"plain"_s, u"\u00E9t\u00E9 \u4E2D\u6587 \U0001F600"_s,
                                    u"tab\tline\nreturn\rcrlf\r\n"_s, u"  padded  "_s, u"]]> <![CDATA["_s}},
        {u"integers"_s, QVariantList{qint64(0), qint64(-1), std::numeric_limits<qint64>::max(),
                                     std::numeric_limits<qint64>::min()}},
        {u"reals"_s, QVariantList{0.1, -1e300, 5e-324, 3.0, 123456.789}},
        {u"flags"_s, QVariantList{true, false}},
        {u"dates"_s,
         QVariantList{QVariant::fromValue(Date::fromMSecsSinceEpoch(0)),
                      QVariant::fromValue(Date::fromMSecsSinceEpoch(-86400000)),
                      QVariant::fromValue(Date::distantPast()), QVariant::fromValue(Date::distantFuture())}},
        {u"data"_s, QVariantList{QByteArray(), QByteArray(1000, '\xFF'), QByteArray("\0\1\2", 3)}},
        {u"deep"_s, QVariantMap{{u"a"_s, QVariantMap{{u"b"_s, QVariantList{QVariantMap()}}}}}},
        {u"key with <markup> & \u00FCml\u00E4uts"_s, u"value"_s},
    };
    const auto data = PropertyList::dataFromPropertyList(root);
    ASSERT_TRUE(data.ok()) << data.error().description().toStdString();
    const auto back = PropertyList::readFromData(*data);
    ASSERT_TRUE(back.ok()) << back.error().description().toStdString();
    EXPECT_EQ(back->metaType().id(), QMetaType::QVariantMap);
    EXPECT_EQ(*back, QVariant(root));
    // Types, not just values, survive (QVariant equality converts between numeric types).
    const QVariantList integers = back->toMap().value(u"integers"_s).toList();
    const QVariantList reals = back->toMap().value(u"reals"_s).toList();
    // The highest qint64 has no exact double, so a detour through double would already have
    // damaged it.
    EXPECT_EQ(integers[2].metaType().id(), QMetaType::LongLong);
    // 3.0 is the telling element: nothing in its value marks it as a real, so the type has to come
    // from the element name.
    EXPECT_EQ(reals[3].metaType().id(), QMetaType::Double);
    EXPECT_EQ(back->toMap().value(u"dates"_s).toList()[0].metaType(), QMetaType::fromType<Date>());
}

TEST(PropertyListRoundTrip, NonFiniteRealsSurvive) {
    // A bare list serves as the root here, so a dictionary isn't required at the top.
    const QVariantList reals{std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    const auto data = PropertyList::dataFromPropertyList(reals);
    ASSERT_TRUE(data.ok());
    EXPECT_TRUE(data->contains("<real>nan</real>"));
    EXPECT_TRUE(data->contains("<real>+infinity</real>"));
    const auto back = PropertyList::readFromData(*data);
    ASSERT_TRUE(back.ok());
    const QVariantList list = back->toList();
    ASSERT_EQ(list.size(), 3);
    // NaN compares unequal to itself, so an equality check would fail even after a perfect round
    // trip.
    EXPECT_TRUE(std::isnan(list[0].toDouble()));
    EXPECT_EQ(list[1].toDouble(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(list[2].toDouble(), -std::numeric_limits<double>::infinity());
}

TEST(PropertyListRoundTrip, DatesKeepWholeSecondsRoundedDown) {
    // Each row holds the input, the value expected after reading, and the text between the date
    // tags. Rounding goes towards the past, not towards zero: -500 ms becomes -1000 ms, the last
    // second of 1969, where truncation would give 0. The outer rows mark the range that four-digit
    // years can hold, from the start of year 0000 to the last millisecond of 9999. 2000 is a leap
    // year because it divides by 400.
    const struct {
        qint64 ms;
        qint64 expectedMs;
        const char* text;
    } cases[] = {
        {1500, 1000, "1970-01-01T00:00:01Z"},
        {-500, -1000, "1969-12-31T23:59:59Z"},
        {-62135596800000, -62135596800000, "0001-01-01T00:00:00Z"},
        {Date::distantPast().msecsSinceEpoch(), Date::distantPast().msecsSinceEpoch(),
         "0000-12-30T00:00:00Z"},
        {-62167219200000, -62167219200000, "0000-01-01T00:00:00Z"},
        {253402300799999, 253402300799000, "9999-12-31T23:59:59Z"},
        {951782400000, 951782400000, "2000-02-29T00:00:00Z"},
    };
    for (const auto& c : cases) {
        const auto data =
            PropertyList::dataFromPropertyList(QVariant::fromValue(Date::fromMSecsSinceEpoch(c.ms)));
        ASSERT_TRUE(data.ok());
        EXPECT_TRUE(data->contains(QByteArray(QByteArray("<date>") + c.text + "</date>")))
            << data->toStdString();
        const auto back = PropertyList::readFromData(*data);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back->value<Date>().msecsSinceEpoch(), c.expectedMs);
    }
}

TEST(PropertyListCanonical, OtherNumericTypesAndStringListsBecomeCanonical) {
    // Each number sits where a careless conversion shows. 4000000000 doesn't fit a signed 32-bit
    // integer and would wrap to -294967296, and the unsigned 64-bit value is the highest one that
    // qint64 can hold. 1.5 is exact in both float and double, so widening it leaves the value
    // alone.
    const QVariantMap input{
        {u"int"_s, int(-7)},
        {u"uint"_s, uint(4000000000u)},
        {u"ulonglong"_s, qulonglong(9223372036854775807ull)},
        {u"float"_s, 1.5f},
        {u"strings"_s, QStringList{u"a"_s, u"b"_s}},
    };
    const auto canonical = PropertyList::canonical(input);
    ASSERT_TRUE(canonical.ok());
    const QVariantMap map = canonical->toMap();
    EXPECT_EQ(map[u"int"_s].metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(map[u"int"_s].toLongLong(), -7);
    EXPECT_EQ(map[u"uint"_s].metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(map[u"uint"_s].toLongLong(), 4000000000LL);
    EXPECT_EQ(map[u"ulonglong"_s].toLongLong(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(map[u"float"_s].metaType().id(), QMetaType::Double);
    EXPECT_EQ(map[u"strings"_s].metaType().id(), QMetaType::QVariantList);

    const auto data = PropertyList::dataFromPropertyList(input);
    ASSERT_TRUE(data.ok());
    const auto back = PropertyList::readFromData(*data);
    ASSERT_TRUE(back.ok());
    // Writing the raw input and reading it back must give what canonical() gives, so callers need
    // not call canonical() before they write.
    EXPECT_EQ(*back, *canonical);
}

TEST(PropertyListWrite, RefusesWhatCannotBeWrittenAndSaysWhere) {
    // The place is the path from the root to the offending value: a quoted key for a dictionary
    // and an index for a list, so the invalid QVariant in the first row is found at ["a"][1]. An
    // offending key is named by its own path, control character included. A lone surrogate such as
    // U+D800 has no valid UTF-8 form, and XML excludes U+FFFE. The "big" number is one above the
    // highest qint64, and the two dates lie one millisecond outside the years 0000 to 9999.
    const struct {
        QVariant value;
        const char* place;
    } cases[] = {
        {QVariantMap{{u"a"_s, QVariantList{qint64(1), QVariant()}}}, "[\"a\"][1]"},
        {QVariantMap{{u"url"_s, QUrl(u"https://example.com"_s)}}, "[\"url\"]"},
        {QVariantList{QPoint(1, 2)}, "[0]"},
        {QVariantList{QDateTime::currentDateTimeUtc()}, "[0]"},
        {QVariantMap{{u"big"_s, qulonglong(9223372036854775808ull)}}, "[\"big\"]"},
        {QVariantMap{{u"ctl"_s, u"bell\u0007"_s}}, "[\"ctl\"]"},
        {QVariantMap{{u"esc\u001B"_s, u"x"_s}}, "[\"esc\u001B\"]"},
        {QVariantList{QString(QChar(0xD800))}, "[0]"},
        {QVariantList{QString(QChar(0xFFFE))}, "[0]"},
        {QVariantList{QVariant::fromValue(Date::fromMSecsSinceEpoch(-62167219200001))}, "[0]"}, // before 0000
        {QVariantList{QVariant::fromValue(Date::fromMSecsSinceEpoch(253402300800000))}, "[0]"}, // after 9999
        {QVariant(), "the root"},
    };
    for (const auto& c : cases) {
        const auto data = PropertyList::dataFromPropertyList(c.value);
        ASSERT_FALSE(data.ok()) << c.place;
        EXPECT_EQ(data.error().domain(), QString::fromUtf16(kCocoaErrorDomain));
        EXPECT_EQ(data.error().code(), kPropertyListWriteInvalidError);
        // Only the path is looked for, so the wording around it can change without breaking the
        // test.
        EXPECT_TRUE(data.error().localizedDescription().contains(QString::fromUtf8(c.place)))
            << data.error().localizedDescription().toStdString();
    }
}

TEST(PropertyListRead, AcceptsWhatOtherWritersProduce) {
    // This input departs from the writer's own layout in ways that still have one clear meaning:
    // no document type, comments and processing instructions between values, CDATA, signs and
    // spaces around integers. The base64 text is split over indented lines, so whitespace has to
    // be skipped before "Zm9v" and "YmFy" join to give "foobar".
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!-- written by hand -->\n"
                           "<plist version=\"1.0\"><dict>\n"
                           "  <key>data</key><data>\n  Zm9v\n  YmFy\n  </data>\n"
                           "  <key>cdata</key><string><![CDATA[<raw> & text]]></string>\n"
                           "  <key>entities</key><string>&lt;&amp;&gt;&#x263A;&#13;</string>\n"
                           "  <key>plus</key><integer>+42</integer>\n"
                           "  <key>spaced</key><integer> -7 </integer>\n"
                           "  <key>whole</key><real>3</real>\n"
                           "  <key>exp</key><real>1.5E3</real>\n"
                           "  <key>dup</key><string>first</string>\n"
                           "  <key>dup</key><string>last</string>\n"
                           "  <key>empty</key><string/>\n"
                           "  <?processing instruction?>\n"
                           "</dict></plist>\n";
    const auto result = PropertyList::readFromData(xml);
    ASSERT_TRUE(result.ok()) << result.error().description().toStdString();
    const QVariantMap map = result->toMap();
    EXPECT_EQ(map[u"data"_s], QVariant(QByteArray("foobar")));
    EXPECT_EQ(map[u"cdata"_s], QVariant(u"<raw> & text"_s));
    // The carriage return is kept because it arrives as a character reference, which line-end
    // normalisation doesn't touch.
    EXPECT_EQ(map[u"entities"_s], QVariant(u"<&>\u263A\r"_s));
    EXPECT_EQ(map[u"plus"_s].toLongLong(), 42);
    EXPECT_EQ(map[u"spaced"_s].toLongLong(), -7);
    // The text is just "3", yet the element name decides the type, so it must not turn into an
    // integer.
    EXPECT_EQ(map[u"whole"_s].metaType().id(), QMetaType::Double);
    EXPECT_EQ(map[u"exp"_s].toDouble(), 1500.0);
    // A repeated key isn't an error; the later value replaces the earlier one.
    EXPECT_EQ(map[u"dup"_s], QVariant(u"last"_s));
    // An empty element is an empty string, not an invalid QVariant, which the writer would refuse.
    EXPECT_EQ(map[u"empty"_s].metaType().id(), QMetaType::QString);
}

TEST(PropertyListRead, RefusesMalformedDocuments) {
    // Several values here would pass a lenient parser. C number functions accept hexadecimal forms
    // such as 0x10 and 0x1p3, and 1e99999 would overflow to infinity, which is allowed only when
    // spelled out. The integer 9223372036854775808 is one past the limit. 1900 divides by 100 but
    // not by 400, so it has no 29 February. "-001" fills the four places of a year without being
    // four digits. "Zg=" holds one byte and needs two padding signs.
    const QByteArray bodies[] = {
        // Structure
        "<dict><key>a</key></dict>\n",                    // key without value
        "<dict><key>a</key><key>b</key><true/></dict>\n", // two keys in a row
        "<dict><string>x</string></dict>\n",              // value without key
        "<array><key>a</key></array>\n",                  // key outside a dict
        "<key>a</key>\n",                                 // key as the root
        "<array>stray text</array>\n",                    // text among values
        "<string>a<b/>c</string>\n",                      // element inside text
        "<true>yes</true>\n",                             // text in a boolean
        "<set/>\n",                                       // unknown element
        "<string>a</string><string>b</string>\n",         // two root values
        "",                                               // no value
        // Values
        "<integer>12a</integer>\n",
        "<integer></integer>\n",
        "<integer>1.5</integer>\n",
        "<integer>9223372036854775808</integer>\n",
        "<integer>+-1</integer>\n",
        "<integer>0x10</integer>\n",
        "<real>abc</real>\n",
        "<real></real>\n",
        "<real>1.5.2</real>\n",
        "<real>+-1</real>\n",
        "<real>0x1p3</real>\n",
        "<real>1e99999</real>\n",
        "<date>2020-13-01T00:00:00Z</date>\n",
        "<date>2020-02-30T00:00:00Z</date>\n",
        "<date>1900-02-29T00:00:00Z</date>\n",
        "<date>2020-01-01T24:00:00Z</date>\n",
        "<date>20200-01-01T00:00:00Z</date>\n",
        "<date>-001-01-01T00:00:00Z</date>\n",
        "<date>2020-01-01 00:00:00</date>\n",
        "<date>2020-01-01T00:00:00+01:00</date>\n",
        "<date></date>\n",
        "<data>Zm9v!</data>\n",
        "<data>Zm9</data>\n",
        "<data>Zg=</data>\n",
    };
    // The wrapper is well-formed and accepted elsewhere, so a refusal here comes from the body.
    for (const QByteArray& body : bodies)
        expectReadError(wrapPlist(body));

    // These are complete documents, because what is wrong lies outside the value: in the root
    // element, the document type, or text and elements after the end.
    const QByteArray documents[] = {
        "",
        "not xml at all",
        "<?xml version=\"1.0\"?><dict/>",                               // root is not <plist>
        "<plist version=\"1.0\"><dict></plist>",                        // not well-formed
        "<plist version=\"1.0\"><dict/>",                               // truncated
        "<plist version=\"1.0\"><dict/></plist><plist/>",               // a second root
        "<plist version=\"1.0\"><dict/></plist>trailing",               // text after the root
        "<!DOCTYPE html><plist version=\"1.0\"><dict/></plist>",        // another document type
        "<plist version=\"1.0\"><string>&undeclared;</string></plist>", // unknown entity
    };
    for (const QByteArray& document : documents)
        expectReadError(document);
}

TEST(PropertyListRead, RefusesEntityDeclarationsWithoutExpandingThem) {
    // Each entity refers many times to the one before it, so the sizes multiply at each level and
    // a few hundred bytes of input would expand to megabytes.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE plist [\n"
        " <!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
        " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
        " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
        " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
        "]>\n"
        "<plist version=\"1.0\"><string>&d;&d;&d;&d;&d;&d;&d;&d;</string></plist>\n";
    expectReadError(laughs);

    // Here expansion would copy a local file into the string value, so the document must be
    // refused instead of being read with the reference filled in.
    const QByteArray external = "<?xml version=\"1.0\"?>\n"
                                "<!DOCTYPE plist [ <!ENTITY secret SYSTEM \"file:///etc/passwd\"> ]>\n"
                                "<plist version=\"1.0\"><string>&secret;</string></plist>\n";
    expectReadError(external);

    // The body is valid and uses no entity, so the refusal has to come from the declaration in the
    // document type. The location is on the loopback interface, which keeps the test off the
    // outside network.
    const QByteArray parameter =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE plist [ <!ENTITY % remote SYSTEM \"http://127.0.0.1:1/x.dtd\"> %remote; ]>\n"
        "<plist version=\"1.0\"><string>x</string></plist>\n";
    expectReadError(parameter);
}

TEST(PropertyListDepth, LimitIsTheSameForReadingAndWriting) {
    // The limit is inclusive and counts the root as the first level: exactly kPropertyListMaxDepth
    // nested arrays are read, and one more is refused.
    const auto deepest = PropertyList::readFromData(nestedXml(kPropertyListMaxDepth));
    ASSERT_TRUE(deepest.ok()) << deepest.error().description().toStdString();
    EXPECT_EQ(*deepest, nested(kPropertyListMaxDepth));
    expectReadError(nestedXml(kPropertyListMaxDepth + 1));

    // If the writer allowed more depth than the reader, it could produce files that can't be
    // loaded again, so both sides are held to the same boundary.
    EXPECT_TRUE(PropertyList::dataFromPropertyList(nested(kPropertyListMaxDepth)).ok());
    EXPECT_FALSE(PropertyList::dataFromPropertyList(nested(kPropertyListMaxDepth + 1)).ok());
    // Far deeper input is refused, not a stack overflow.
    expectReadError(nestedXml(100000));
}

TEST(PropertyListFile, WritesAtomicallyOwnerOnlyAndReadsBack) {
    const QString path = QDir(testsupport::dataRoot()).filePath(u"Sample.plist"_s);
    const QVariantMap value{{u"k"_s, QVariantList{u"v"_s, qint64(3)}}};
    ASSERT_TRUE(PropertyList::writeToFile(value, path).ok());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask strips the file type bits from the mode. The comparison is exact because a file
    // created with default permissions under a common umask of 022 would be 0644, readable by
    // other users.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto back = PropertyList::readFromFile(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, QVariant(value));

    // A refused value leaves the existing file as it was.
    ASSERT_FALSE(PropertyList::writeToFile(QVariantMap{{u"bad"_s, QPoint()}}, path).ok());
    // Reading the old value back shows that the refusal came before the existing contents were
    // replaced.
    EXPECT_EQ(*PropertyList::readFromFile(path), QVariant(value));

    const auto missing = PropertyList::readFromFile(path + u".missing"_s);
    ASSERT_FALSE(missing.ok());
    // A file that can't be opened reports the POSIX domain, not the Cocoa domain used for corrupt
    // contents, so a caller can tell an absent file from a damaged one.
    EXPECT_EQ(missing.error().domain(), QString::fromUtf16(kPosixErrorDomain));
}

} // namespace property_list_test
