// The alphabet index and the sort keys built on it, checked against python3-icu's AlphabeticIndex for
// English, German, Danish, Japanese, Korean and both Chinese scripts; the corrections for names the
// index's titles do not cover; the Traditional Chinese stroke titles; merging contacts.
#include "ContactsTestSupport.h"
#include "contacts/ContactMerge.h"
#include "contacts/SharedIndexedCollation.h"
#include "platform/foundation/Locale.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace collation_tests {

using namespace contactstest;
using namespace Qt::StringLiterals;

namespace {

// Each tag goes to ICU's forLanguageTag and to SharedIndexedCollation, and is the key of its entry
// in the expected JSON, so one spelling has to suit all three.
const QStringList kLocales = {u"en"_s, u"de"_s, u"da"_s, u"ja"_s, u"ko"_s, u"zh-Hans"_s, u"zh-Hant"_s};
// Latin with and without diacritics, Greek, Cyrillic, kana, hangul and Han stand beside a leading
// digit and a symbol, so every locale also meets names that belong to none of its letters.
const QStringList kNames = {u"Anna"_s,   u"Ärger"_s,  u"Zoë"_s,  u"Ørsted"_s, u"Åse"_s,
                            u"Ωμέγα"_s,  u"Иван"_s,   u"山田"_s, u"やまだ"_s, u"ヤマダ"_s,
                            u"김민수"_s, u"王小明"_s, u"張三"_s, u"1st"_s,    u"#tag"_s};

// python3-icu's titles ("#" for the overflow) and the title of each name, per locale.
QJsonObject icuIndexes() {
    // The two JSON arguments arrive as sys.argv[1] and sys.argv[2]. Buckets that are not NORMAL
    // become "#": they are dropped from the titles and a single "#" is put last, while a name that
    // falls into one of them still reports "#".
    const QByteArray out =
        runPython(uR"PY(
import icu, json, sys
names = json.loads(sys.argv[2])
result = {}
for tag in json.loads(sys.argv[1]):
    locale = icu.Locale.forLanguageTag(tag)
    index = icu.AlphabeticIndex(locale)
    if locale.getLanguage() != 'en':
        index.addLabels(icu.Locale.getEnglish())
    immutable = index.buildImmutableIndex()
    def title(i):
        label, kind = immutable.getBucket(i)
        return label if kind == icu.UAlphabeticIndexLabelType.NORMAL else '#'
    titles = [title(i) for i in range(immutable.bucketCount) if title(i) != '#'] + ['#']
    result[tag] = {'titles': titles, 'sections': {n: title(immutable.getBucketIndex(n)) for n in names}}
print(json.dumps(result))
)PY"_s,
                  {QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(kLocales)).toJson()),
                   QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(kNames)).toJson())});
    // Output that is not valid JSON parses to a null document, whose object is empty; the size
    // check in the caller then stops the test.
    return QJsonDocument::fromJson(out).object();
}

} // namespace

TEST(Collation, TitlesAndSectionsAgreeWithIcu) {
    const QJsonObject expected = icuIndexes();
    ASSERT_EQ(expected.size(), kLocales.size());
    for (const QString& locale : kLocales) {
        const SharedIndexedCollation collation(locale);
        const QJsonObject theirs = expected[locale].toObject();
        EXPECT_EQ(collation.sectionTitles(), theirs[u"titles"_s].toVariant().toStringList())
            << locale.toStdString();
        const QJsonObject sections = theirs[u"sections"_s].toObject();
        for (const QString& name : kNames) {
            const int section = collation.sectionForString(name);
            // Stops before a negative section reaches at(), which requires an index inside the
            // list.
            ASSERT_GE(section, 0);
            EXPECT_EQ(collation.sectionTitles().at(section), sections[name].toString())
                << locale.toStdString() << " " << name.toStdString();
        }
    }
}

TEST(Collation, CorrectionsSendUncoveredScriptsToTheFallback) {
    // The variable changes first, then the locale is told, and the collation is built last, so
    // that the index and the process language agree.
    qputenv("LANGUAGE", "en");
    fnd::Locale::currentLocaleDidChange();
    const SharedIndexedCollation english(u"en"_s);
    // The object and a callable that yields its text are passed separately; here both give the
    // same string. The section number is turned into its title so that the checks read as letters.
    const auto corrected = [&english](const QString& name) {
        return english.sectionTitles().at(english.sectionForObject(name, [name] { return name; }));
    };
    EXPECT_EQ(corrected(u"Anna"_s), u"A"_s);
    EXPECT_EQ(corrected(u"Ärger"_s), u"A"_s);
    EXPECT_EQ(corrected(u"Иван"_s), u"#"_s); // ICU's English index puts Cyrillic after Z: "#"
    EXPECT_EQ(corrected(u"山田"_s), u"#"_s);
    // Empty text has no letter to sort by and lands in the fallback section.
    EXPECT_EQ(english.sectionForObject(u""_s, [] { return QString(); }), english.fallbackSection());

    qputenv("LANGUAGE", "ja");
    fnd::Locale::currentLocaleDidChange();
    const SharedIndexedCollation japanese(u"ja"_s);
    const auto wa = japanese.sectionTitles().indexOf(u"わ"_s);
    // indexOf gives -1 for a missing title, which would make the comparison below meaningless.
    ASSERT_GE(wa, 0);
    // "ン" sorts after "わ" and has no title of its own, so it is expected under "わ" and not under
    // "#".
    EXPECT_EQ(japanese.sectionForObject(u"ン"_s, [] { return u"ン"_s; }), wa);
    EXPECT_EQ(japanese.sectionTitles().at(japanese.sectionForObject(u"やまだ"_s, [] { return u"やまだ"_s; })),
              u"や"_s);
    // The environment belongs to the whole process, so the language is cleared and the locale told
    // again before later tests run.
    qunsetenv("LANGUAGE");
    fnd::Locale::currentLocaleDidChange();
}

TEST(Collation, TraditionalChineseStrokeTitles) {
    // A stroke title is reduced to its number, with or without the blank and with either character
    // for stroke; a letter passes through unchanged.
    EXPECT_EQ(TraditionalChinese::sectionTitleForTraditionalChinese(u"12 畫"_s), u"12"_s);
    EXPECT_EQ(TraditionalChinese::sectionTitleForTraditionalChinese(u"12劃"_s), u"12"_s);
    EXPECT_EQ(TraditionalChinese::sectionTitleForTraditionalChinese(u"A"_s), u"A"_s);
    EXPECT_TRUE(TraditionalChinese::sectionTitleCompareForTraditionalChinese(u"12"_s, u"12 畫"_s));
    EXPECT_TRUE(TraditionalChinese::sectionTitleCompareForTraditionalChinese(u"#"_s, u"#"_s));
    EXPECT_FALSE(TraditionalChinese::sectionTitleCompareForTraditionalChinese(u"#"_s, u"12 畫"_s));
    // The group is cut out of a sort key: the leading tab goes and the text ends at the first
    // blank, so the stroke character stays in "12畫". A key without a tab comes back as it is.
    EXPECT_EQ(TraditionalChinese::groupStringForTraditionalChinese(u"\t12畫 王"_s), u"12畫"_s);
    EXPECT_EQ(TraditionalChinese::groupStringForTraditionalChinese(u"\tA  Anna"_s), u"A"_s);
    EXPECT_EQ(TraditionalChinese::groupStringForTraditionalChinese(u"#"_s), u"#"_s);
}

using MergeTest = ContactsTest;

TEST_F(MergeTest, FillsFreeSlotsWithoutOverwriting) {
    auto receiver = contact(u"Anna"_s, u"Smith"_s);
    receiver->setEmail1Address(u"a@x.test"_s);
    receiver->setEmail2Address(u"b@x.test"_s);
    receiver->setEmail3Address(u"c@x.test"_s);
    receiver->setIMAddress(u"im@x.test"_s);
    receiver->setMobilePhoneNumber(u"1"_s);
    receiver->setYomiCompanyName(u"Akme"_s);
    receiver->setHomeAddressStreet(u"MAIN ST"_s);
    auto other = contact(u"Other"_s, u"Person"_s);
    // Differs from the receiver's third address only in case and outer blanks, so it counts as
    // known and takes no slot.
    other->setEmail1Address(u" C@X.test "_s);
    other->setEmail2Address(u"new@x.test"_s);
    other->setMobilePhoneNumber(u"2"_s);
    other->setCompanyName(u"Acme"_s);
    other->setJobTitle(u"Boss"_s);
    other->setBusinessAddressStreet(u"Main St"_s);
    other->setOtherAddressCity(u"Elsewhere"_s);
    other->setNotes(u"note"_s);
    other->setNotesType(1);
    ContactMerge::mergeInformationFromOtherContact(*receiver, *other);
    // All three e-mail slots and the first IM slot are full, so the new address moves on to the
    // second IM slot.
    EXPECT_EQ(receiver->iMAddress2(), u"new@x.test"_s);
    EXPECT_TRUE(receiver->iMAddress3().isNull());
    // The mobile slot keeps "1", so the other contact's mobile number goes to the home fax slot.
    EXPECT_EQ(receiver->homeFaxNumber(), u"2"_s);
    // The receiver's yomi company name is enough to keep "Acme" out, although its company name is
    // null.
    EXPECT_TRUE(receiver->companyName().isNull());
    EXPECT_EQ(receiver->jobTitle(), u"Boss"_s);
    EXPECT_TRUE(receiver->businessAddressStreet().isNull()); // the same street as home, ignoring case
    EXPECT_EQ(receiver->otherAddressCity(), u"Elsewhere"_s);
    EXPECT_EQ(receiver->notes(), u"note"_s);
    EXPECT_EQ(receiver->firstName(), u"Anna"_s);

    // Every phone slot taken: a new number is dropped. Merging into itself changes nothing.
    for (const QString& key : {u"businessPhoneNumber"_s, u"business2PhoneNumber"_s, u"companyMainPhone"_s,
                               u"businessFaxNumber"_s, u"carPhoneNumber"_s, u"homePhoneNumber"_s,
                               u"home2PhoneNumber"_s, u"pagerNumber"_s, u"radioPhoneNumber"_s})
        receiver->setStringField(key, key);
    // Mobile and home fax are already taken and the loop above fills the other nine slots. Each of
    // those holds its own field name, so an overwrite would show.
    other->setPagerNumber(u"99"_s);
    ContactMerge::mergeInformationFromOtherContact(*receiver, *other);
    for (const QString& key : {u"pagerNumber"_s, u"radioPhoneNumber"_s})
        EXPECT_EQ(receiver->stringField(key), key);
    const QString before = receiver->email3Address();
    ContactMerge::mergeInformationFromOtherContact(*receiver, *receiver);
    EXPECT_EQ(receiver->email3Address(), before);
    context_->rollback();
}

} // namespace collation_tests
