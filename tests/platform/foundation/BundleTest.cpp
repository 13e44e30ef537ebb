/*
 * Tests what the main bundle says of itself and how it finds localized strings and resource files.
 * Most cases run in the fixture, which points VESQUOR_RESOURCES_DIR at prepared string tables or
 * at a folder the test fills, then choose a language through the gettext variables and look a key
 * up with text(). The same bundle answers throughout, so a changed variable has to take effect at
 * the next lookup. The environment and Qt's message handler belong to the whole process: the
 * fixture restores the one and WarningCollector the other, and these tests cannot share a process
 * with others running at the same time.
 */
#include "platform/foundation/Bundle.h"

#include "TestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace bundle_test {

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

// SetUp saves the values in this order and TearDown pairs them with the names by index, so both
// have to walk this one array.
const char* const kEnvironment[] = {"VESQUOR_RESOURCES_DIR", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Collects Qt warnings while it lives.
class WarningCollector {
public:
    // Collectors must not overlap: the inner one's destructor clears current_, after which the
    // outer one would record nothing more.
    WarningCollector()
        : previous_(qInstallMessageHandler(&WarningCollector::handle)) {
        current_ = this;
    }
    ~WarningCollector() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    const QStringList& warnings() const { return warnings_; }

private:
    // Qt takes a plain function, so this is static and reaches the collector through current_.
    // Nothing is passed on to the previous handler: while a collector lives, messages of other
    // types are dropped and warnings are only stored.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg && current_)
            current_->warnings_ << message;
    }
    static inline WarningCollector* current_ = nullptr;
    QtMessageHandler previous_;
    QStringList warnings_;
};

// Runs with the fixture tables of tests/data/strings and no language set; restores the environment.
class BundleTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kEnvironment) {
            // An unset variable is saved as nullopt, apart from one set to an empty value, so that
            // TearDown can unset it again instead of leaving it empty.
            saved_.emplace_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                : std::nullopt);
            qunsetenv(name);
        }
        // This has to follow the loop, which unsets this same variable along with the language
        // ones.
        qputenv("VESQUOR_RESOURCES_DIR", QFile::encodeName(testsupport::testDataPath(u"strings"_s)));
    }
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                qputenv(kEnvironment[i], *saved_[i]);
            else
                qunsetenv(kEnvironment[i]);
        }
    }
    // Looks a key up as application code would. Arguments left out are null strings: no fallback
    // value, the default table, and the languages of the environment instead of one fixed
    // localization.
    static QString text(const QString& key, const QString& value = {}, const QString& table = {},
                        const QString& localization = {}) {
        return Bundle::mainBundle().localizedString(key, value, table, localization);
    }

    std::vector<std::optional<QByteArray>> saved_;
};

} // namespace

// Needs no fixture, since nothing here depends on the language or the resources folder.
TEST(BundleIdentity, InfoDictionaryMatchesTheAccessors) {
    const Bundle& bundle = Bundle::mainBundle();
    EXPECT_EQ(bundle.bundleIdentifier(), u"com.tovrin.vesquor"_s);
    EXPECT_EQ(bundle.displayName(), u"Vesquor"_s);
    // Numbers joined by dots: "2" and "1.4.2" match, "1." and "1.4b" do not.
    EXPECT_TRUE(QRegularExpression(u"^\\d+(\\.\\d+)*$"_s).match(bundle.shortVersion()).hasMatch())
        << bundle.shortVersion().toStdString();
    EXPECT_FALSE(bundle.buildNumber().isEmpty());

    const QVariantMap expected{
        {u"CFBundleDisplayName"_s, bundle.displayName()},
        {u"CFBundleName"_s, bundle.displayName()},
        {u"CFBundleShortVersionString"_s, bundle.shortVersion()},
        {u"CFBundleVersion"_s, bundle.buildNumber()},
        {u"CFBundleIdentifier"_s, bundle.bundleIdentifier()},
    };
    // Comparing whole maps makes an additional key fail as well as a missing or differing one.
    EXPECT_EQ(bundle.infoDictionary(), expected);
    EXPECT_EQ(bundle.objectForInfoDictionaryKey(u"CFBundleVersion"_s).toString(), bundle.buildNumber());
    EXPECT_FALSE(bundle.objectForInfoDictionaryKey(u"CFBundleExecutable"_s).isValid());
}

TEST_F(BundleTest, ParsesEveryFeatureOfTheFormat) {
    WarningCollector collector;
    const struct {
        QString key, expected;
    } cases[] = {
        {u"Diagnose"_s, u"Diagnose"_s},
        {u"Escapes"_s, u"Quote \" backslash \\ newline \n tab \t return \r end"_s},
        {u"Unicode"_s, u"caf\u00E9 \u00E9 and \U0001F600"_s},
        {u"Direct"_s, u"Grüße 😀"_s},
        {u"Multi\nline"_s, u"first\nsecond"_s},
        {u"Key = with; signs"_s, u"Value // not a comment /* nor this */"_s},
        {u"A"_s, u"1"_s},
        {u"B"_s, u"2"_s},
        {u"Empty"_s, u""_s},
        {u"Duplicate"_s, u"second"_s},
        {u"Other escapes"_s, u"q'/"_s},
        {u"Spaced"_s, u"value"_s},
        {u"Commented"_s, u"Commented"_s}, // only inside a comment: no entry
    };
    // A missing entry gives its key back, which is how "Commented" shows that it has no entry.
    // "Empty" shows the opposite: an entry with an empty value gives the empty string, not the
    // key. Of two entries with one key the later wins.
    for (const auto& c : cases)
        EXPECT_EQ(text(c.key).toStdString(), c.expected.toStdString()) << c.key.toStdString();
    // The duplicate key and the unusual escapes are accepted silently.
    EXPECT_TRUE(collector.warnings().isEmpty()) << collector.warnings().join(u'\n').toStdString();
}

TEST_F(BundleTest, LanguageComesFromTheEnvironmentInGettextOrder) {
    // A null pointer means the variable is unset. The codeset and modifier do not hinder a match:
    // "fr_FR.ISO-8859-1@euro" finds the French table. In "xx:fr" the first language has no table,
    // so the second is used, ahead of the German in LANG.
    const struct {
        const char *language, *lcAll, *lcMessages, *lang;
        QString greeting;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, u"Hello"_s},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", u"Hallo"_s},                    // UTF-16LE table
        {nullptr, nullptr, nullptr, "fr_FR.ISO-8859-1@euro", u"Bonjour, ça va"_s}, // UTF-16BE table
        {"xx:fr", nullptr, nullptr, "de_DE", u"Bonjour, ça va"_s},     // LANGUAGE first, in its order
        {nullptr, "de_DE", "fr_FR", "fr_FR", u"Hallo"_s},              // LC_ALL over the rest
        {nullptr, nullptr, "pt_BR.UTF-8", "de_DE", u"Olá (Brasil)"_s}, // region, as pt-BR
        {nullptr, nullptr, nullptr, "pt_PT", u"Olá"_s},                // bare language; UTF-8 with BOM
        {nullptr, nullptr, nullptr, "C.UTF-8", u"Hello"_s},            // no language: English
        {nullptr, nullptr, nullptr, "xx_YY", u"Hello (Base)"_s},       // unknown: Base, then en
    };
    for (const auto& c : cases) {
        const std::pair<const char*, const char*> variables[] = {
            {"LANGUAGE", c.language}, {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
        // Each row sets or unsets all four variables, so nothing carries over from the row before.
        for (const auto& [name, value] : variables) {
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
        EXPECT_EQ(text(u"Greeting"_s).toStdString(), c.greeting.toStdString())
            << "LANGUAGE=" << (c.language ? c.language : "") << " LC_ALL=" << (c.lcAll ? c.lcAll : "")
            << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "") << " LANG=" << (c.lang ? c.lang : "");
    }

    // The empty element between the colons is skipped, and de_AT keeps its region. LANG=C does not
    // switch LANGUAGE off here, although GNU gettext ignores LANGUAGE in the C locale.
    qputenv("LANGUAGE", "fr::de_AT");
    qputenv("LANG", "C");
    EXPECT_EQ(Bundle::preferredLanguages(), (QStringList{u"fr"_s, u"de_AT"_s}));
    // Only LANG=C is left, which names no language, so the list is English alone.
    qunsetenv("LANGUAGE");
    EXPECT_EQ(Bundle::preferredLanguages(), QStringList{u"en"_s});
}

TEST_F(BundleTest, MissingEntriesFallBackThroughLocalizationsThenToTheKey) {
    qputenv("LANG", "de_DE");
    EXPECT_EQ(text(u"OnlyEnglish"_s), u"English only"_s); // partial translation: English fills in
    EXPECT_EQ(text(u"OnlyInBase"_s), u"from Base"_s);
    EXPECT_EQ(text(u"No such key"_s), u"No such key"_s);
    // The caller's value comes before the key, but only once no localization has the entry.
    EXPECT_EQ(text(u"No such key"_s, u"fallback"_s), u"fallback"_s);
    EXPECT_EQ(text(QString(), u"value for empty key"_s), u"value for empty key"_s);
    EXPECT_EQ(text(u"Greeting"_s, {}, u"Errors"_s), u"Hello from the error table"_s);
    // A table that does not exist acts like a missing key: the answer is the key, not the
    // "Greeting" of the default table.
    EXPECT_EQ(text(u"Greeting"_s, {}, u"NoSuchTable"_s), u"Greeting"_s);

    // One localization only, whatever the environment says.
    EXPECT_EQ(text(u"Diagnose"_s, {}, {}, u"en"_s), u"Diagnose"_s);
    EXPECT_EQ(text(u"Diagnose"_s, {}, {}, u"de"_s), u"Diagnose (de)"_s);
    // Naming a localization turns the fallback off. LANG is still de_DE, and the same key gave
    // "English only" above, but now German alone is searched and the key comes back.
    EXPECT_EQ(text(u"OnlyEnglish"_s, {}, {}, u"de"_s), u"OnlyEnglish"_s);
}

// A table is taken whole or not at all. Most rows begin with a valid "Greeting", which must be
// lost together with the broken entry that follows it.
TEST_F(BundleTest, MalformedTableIsEmptyWithOneWarning) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UnterminatedString", "\"Greeting\" = \"x\";\n\"Key\" = \"never closed;\n"},
        {"MissingSemicolon", "\"Greeting\" = \"x\"\n\"Key\" = \"y\";\n"},
        {"MissingEquals", "\"Greeting\" = \"x\";\n\"Key\" \"y\";\n"},
        {"UnterminatedComment", "\"Greeting\" = \"x\";\n/* never closed\n"},
        {"BadUnicodeEscape", "\"Greeting\" = \"x\";\n\"Key\" = \"\\u12G4\";\n"},
        {"ShortUnicodeEscapeAtEnd", "\"Greeting\" = \"x\";\n\"Key\" = \"\\u12"},
        {"BackslashAtEnd", "\"Greeting\" = \"x\";\n\"Key\" = \"\\"},
        {"UnquotedValue", "\"Greeting\" = \"x\";\n\"Key\" = value;\n"},
        {"StrayText", "\"Greeting\" = \"x\";\nstray\n"},
        {"InvalidUtf8", "\"Greeting\" = \"x\";\n\"Key\" = \"\xC3\x28\";\n"},
        {"OddUtf16", QByteArray("\xFF\xFE\x22\x00\x47", 5)},
    };
    // A folder of its own, because the broken tables must not lie among the fixture tables the
    // other tests read. It is removed when the test ends.
    QTemporaryDir resources(Paths::join(testsupport::dataRoot(), u"res-XXXXXX"_s));
    ASSERT_TRUE(FileManager::createDirectory(Paths::join(resources.path(), u"en.lproj"_s)).ok());
    qputenv("VESQUOR_RESOURCES_DIR", QFile::encodeName(resources.path()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a table name of its own, so a table read for an earlier case cannot answer
        // for this one.
        const QString table = QString::fromLatin1(c.name);
        const QString file = Paths::join(resources.path(), u"en.lproj/"_s + table + u".strings"_s);
        ASSERT_TRUE(FileManager::writeData(file, c.bytes).ok());
        // Made inside the loop, so each case counts from zero and the collector is gone before the
        // next one is made.
        WarningCollector collector;
        EXPECT_EQ(text(u"Greeting"_s, {}, table), u"Greeting"_s);
        EXPECT_EQ(text(u"Key"_s, {}, table), u"Key"_s);
        // Two lookups, yet one warning: the second must not report the same table again.
        ASSERT_EQ(collector.warnings().size(), 1) << collector.warnings().join(u'\n').toStdString();
        // The warning has to name the full path, so that a reader can tell which localization's
        // table is broken.
        EXPECT_TRUE(collector.warnings().first().contains(file))
            << collector.warnings().first().toStdString();
    }

    // Empty and comment-only tables are fine.
    for (const QByteArray& content :
         {QByteArray(), QByteArray("/* nothing */ // here\n"), QByteArray("\xFF\xFE")}) {
        // Static, so the names go on from Quiet3 to Quiet4 when the test is repeated in one
        // process. The last of the three contents is a UTF-16 byte order mark with no text after
        // it.
        static int n = 0;
        const QString table = u"Quiet%1"_s.arg(++n);
        ASSERT_TRUE(FileManager::writeData(
                        Paths::join(resources.path(), u"en.lproj/"_s + table + u".strings"_s), content)
                        .ok());
        WarningCollector collector;
        EXPECT_EQ(text(u"Key"_s, {}, table), u"Key"_s);
        EXPECT_TRUE(collector.warnings().isEmpty()) << collector.warnings().join(u'\n').toStdString();
    }
}

TEST_F(BundleTest, ResourcesComeFromTheConfiguredFolderOrTheSourceTree) {
    QTemporaryDir resources(Paths::join(testsupport::dataRoot(), u"res-XXXXXX"_s));
    const QString root = resources.path();
    ASSERT_TRUE(FileManager::createDirectory(Paths::join(root, u"de.lproj"_s)).ok());
    ASSERT_TRUE(FileManager::createDirectory(Paths::join(root, u"Base.lproj"_s)).ok());
    ASSERT_TRUE(FileManager::createDirectory(Paths::join(root, u"Model.momd"_s)).ok());
    // The files overlap on purpose: the icon lies at the top level and in German, the flag in
    // German and Base, the XML file in Base alone. Each lookup below therefore settles one step of
    // the search order.
    for (const QString& file : {u"icon.png"_s, u"de.lproj/icon.png"_s, u"de.lproj/flag.png"_s,
                                u"Base.lproj/flag.png"_s, u"Base.lproj/Main.xml"_s, u"README"_s})
        ASSERT_TRUE(FileManager::writeData(Paths::join(root, file), "x").ok());
    qputenv("VESQUOR_RESOURCES_DIR", QFile::encodeName(root));
    qputenv("LANG", "de_DE");

    const Bundle& bundle = Bundle::mainBundle();
    EXPECT_EQ(bundle.resourcePath(), root);
    EXPECT_EQ(bundle.pathForResource(u"icon"_s, u"png"_s),
              Paths::join(root, u"icon.png"_s)); // top level first
    EXPECT_EQ(bundle.pathForResource(u"flag"_s, u"png"_s), Paths::join(root, u"de.lproj/flag.png"_s));
    EXPECT_EQ(bundle.pathForResource(u"Main"_s, u"xml"_s), Paths::join(root, u"Base.lproj/Main.xml"_s));
    // A folder is found as a resource just as a file is.
    EXPECT_EQ(bundle.pathForResource(u"Model"_s, u"momd"_s), Paths::join(root, u"Model.momd"_s));
    // Without an extension the name is taken as it stands, with no dot added.
    EXPECT_EQ(bundle.pathForResource(u"README"_s, {}), Paths::join(root, u"README"_s));
    EXPECT_EQ(bundle.pathForResource(u"missing"_s, u"png"_s), QString());
    qputenv("LANG", "fr_FR");
    // There is no French folder here, so Base answers; the German flag must not be offered to a
    // French user.
    EXPECT_EQ(bundle.pathForResource(u"flag"_s, u"png"_s), Paths::join(root, u"Base.lproj/flag.png"_s));

    // Without the variable the test binary, which has no Resources beside it, uses the repository's.
    qunsetenv("VESQUOR_RESOURCES_DIR");
    // Collects from the first lookup in the repository's tables on, so it also checks that the
    // English table parses without a complaint.
    WarningCollector collector;
    EXPECT_TRUE(QFileInfo(Paths::join(bundle.resourcePath(), u"en.lproj/Localizable.strings"_s)).isFile())
        << bundle.resourcePath().toStdString();
    EXPECT_EQ(text(u"Diagnose"_s, {}, {}, u"en"_s), u"Diagnose"_s);
    EXPECT_TRUE(collector.warnings().isEmpty());
}

} // namespace bundle_test
