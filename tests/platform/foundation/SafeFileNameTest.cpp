// Names from outside made safe file names: characters removed or replaced, names shortened to what
// the file system takes with their extension kept, the fallback; each result is created as a file.
#include "platform/foundation/SafeFileName.h"

#include "TestSupport.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace safe_file_name_test {

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

QString repeated(const QString& text, int count) {
    return text.repeated(count);
}

// What every safe name is: one file name the file system takes, in well-formed UTF-16, without the
// characters that hide or break a name.
void expectSafe(const QString& safe, const std::string& label) {
    // Non-fatal checks throughout, so one bad name reports every rule it breaks, each with the
    // label of its case.
    EXPECT_FALSE(safe.isEmpty()) << label;
    EXPECT_NE(safe, u"."_s) << label;
    EXPECT_NE(safe, u".."_s) << label;
    // The limit is on UTF-8 bytes, not on UTF-16 units: 85 CJK characters already make 255 bytes.
    EXPECT_LE(safe.toUtf8().size(), kMaxFileNameBytes) << label;
    // A lone surrogate has no UTF-8 form and comes back as U+FFFD, so the round trip changes the
    // string.
    EXPECT_EQ(QString::fromUtf8(safe.toUtf8()), safe) << label << ": not well-formed UTF-16";
    for (const QChar c : safe) {
        const char16_t u = c.unicode();
        // Control characters, DEL and the C1 range, then the line and paragraph separators.
        EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029) << label;
        // The marks, embeddings, overrides and isolates that steer text direction and can make a
        // name read differently from what it is.
        EXPECT_FALSE(u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
                     (u >= 0x2066 && u <= 0x2069))
            << label;
        EXPECT_FALSE(u == u'/' || u == u'\\') << label;
    }
}

} // namespace

TEST(SafeFileName, NamesFromOutsideBecomeOneFileNameTheFileSystemTakes) {
    // Too long to count as an extension. After "notes." it makes 246 bytes, which fit and stay
    // whole; after a longer stem it is cut like any other text.
    const QString extension240 = repeated(u"x"_s, 240);
    const QString cjk = u"\u6587"_s;       // 3 UTF-8 bytes
    const QString emoji = u"\U0001F600"_s; // 4 UTF-8 bytes, a surrogate pair
    struct Case {
        const char* label;
        QString name;
        QString safe;
    };
    // Shortening keeps whole characters within 255 bytes. With ".pdf", 251 bytes remain for the
    // CJK stem, so 83 characters (249 bytes) stay. "a" plus 62 emoji and ".txt" makes 253; one
    // more emoji would make 257. A 32-character extension leaves 222 for the stem, while the
    // 240-character one is cut to 154 after "n...n.". Controls go before anything is measured or
    // compared: that is why a ".." split by an override ends as the fallback, and why the long
    // name with an override keeps 241 letters.
    const std::vector<Case> cases = {
        // Plain names are left as they are.
        {"plain", u"report.pdf"_s, u"report.pdf"_s},
        {"accents and spaces", u"R\u00E9sum\u00E9 2024 (final).docx"_s,
         u"R\u00E9sum\u00E9 2024 (final).docx"_s},
        {"two extensions", u"logs.tar.gz"_s, u"logs.tar.gz"_s},
        {"hidden file", u".profile"_s, u".profile"_s},
        {"three dots", u"..."_s, u"..."_s},
        {"right to left letters", u"\u05D3\u05D5\u05D7.pdf"_s, u"\u05D3\u05D5\u05D7.pdf"_s},
        {"emoji", u"party \U0001F389.png"_s, u"party \U0001F389.png"_s},
        {"240-character extension that fits", u"notes."_s + extension240, u"notes."_s + extension240},
        {"exactly 255 bytes", repeated(u"a"_s, 251) + u".txt"_s, repeated(u"a"_s, 251) + u".txt"_s},
        // Controls and bidirectional controls are removed.
        {"right-to-left override", u"report.pdf\u202Etxt.exe"_s, u"report.pdftxt.exe"_s},
        {"every bidi control",
         u"a\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069\u200E\u200F\u061Cb.txt"_s, u"ab.txt"_s},
        {"newline", u"line\r\nbreak.txt"_s, u"linebreak.txt"_s},
        {"tab", u"tab\there.txt"_s, u"tabhere.txt"_s},
        {"NUL", u"nul\u0000name.txt"_s, u"nulname.txt"_s},
        {"DEL, C1 and line separator", u"a\u007F\u0085\u2028\u2029b"_s, u"ab"_s},
        {"lone surrogate", QString(QChar(0xD800)) + u"x.txt"_s, u"\uFFFDx.txt"_s},
        // Path separators are replaced.
        {"parent path", u"../x"_s, u".._x"_s},
        {"folders", u"../../etc/passwd"_s, u".._.._etc_passwd"_s},
        {"backslashes", u"C:\\Users\\a.txt"_s, u"C:_Users_a.txt"_s},
        {"folder then parent", u"dir/.."_s, u"dir_.."_s},
        // Nothing usable left: the fallback.
        {"empty", u""_s, u"file"_s},
        {"dot", u"."_s, u"file"_s},
        {"dot dot", u".."_s, u"file"_s},
        {"only NUL", QString(QChar(0)), u"file"_s},
        {"only controls", u"\u202E\n\t"_s, u"file"_s},
        {"dot dot hidden by a control", u".\u202E."_s, u"file"_s},
        // Over 255 bytes: shortened, the extension kept when it is an extension.
        {"300-byte CJK name", repeated(cjk, 100) + u".pdf"_s, repeated(cjk, 83) + u".pdf"_s},
        {"CJK without extension", repeated(cjk, 100), repeated(cjk, 85)},
        {"emoji at the cut", u"a"_s + repeated(emoji, 100) + u".txt"_s,
         u"a"_s + repeated(emoji, 62) + u".txt"_s},
        {"emoji without extension", repeated(emoji, 75), repeated(emoji, 63)},
        {"long name with a 240-character extension", repeated(u"n"_s, 100) + u"."_s + extension240,
         repeated(u"n"_s, 100) + u"."_s + repeated(u"x"_s, 154)},
        {"32-character extension kept", repeated(u"n"_s, 300) + u"."_s + repeated(u"e"_s, 32),
         repeated(u"n"_s, 222) + u"."_s + repeated(u"e"_s, 32)},
        {"override in a long name", u"report.pdf\u202E"_s + repeated(u"t"_s, 300) + u".exe"_s,
         u"report.pdf"_s + repeated(u"t"_s, 241) + u".exe"_s},
    };
    // Real files are needed because the file system has the last word on a name. The folder gets a
    // unique name and is deleted with its contents when the object goes out of scope.
    QTemporaryDir folder(Paths::join(testsupport::dataRoot(), u"names-XXXXXX"_s));
    ASSERT_TRUE(folder.isValid());
    for (const auto& c : cases) {
        const QString safe = safeFileName(c.name);
        EXPECT_EQ(safe, c.safe) << c.label;
        expectSafe(safe, c.label);
        // Cleaning twice must equal cleaning once, so callers may pass on a name that was already
        // made safe.
        EXPECT_EQ(safeFileName(safe), safe) << c.label << ": a safe name is left as it is";
        // The file system takes it as one name in the folder.
        QFile file(folder.filePath(safe));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << c.label << ": " << file.errorString().toStdString();
        file.close();
        // Several cases end as "file", so each removes its own before the next creates one.
        // Success also shows that the file exists under exactly this name.
        EXPECT_TRUE(file.remove()) << c.label;
    }
}

TEST(SafeFileName, TheFallbackIsMadeSafeAndAnEmptyOneRefuses) {
    // The fallback goes through the same cleaning as a name. One that is itself unusable, like
    // "..", gives way to the built-in "file". An empty fallback asks for refusal instead: the
    // result is empty, and such a caller has to check for it. With a usable name the fallback
    // plays no part.
    EXPECT_EQ(safeFileName(u".."_s, u"attachment"_s), u"attachment"_s);
    EXPECT_EQ(safeFileName(u""_s, u"a/b\u202E.txt"_s), u"a_b.txt"_s);
    EXPECT_EQ(safeFileName(u"\n"_s, u".."_s), u"file"_s);
    EXPECT_EQ(safeFileName(u"."_s, QString()), QString());
    EXPECT_EQ(safeFileName(u"kept.txt"_s, QString()), u"kept.txt"_s);
}

TEST(SafeFileName, ExtensionsAreShortAndNeverTheWholeName) {
    // The text after the last dot counts, unless the dot opens the name or nothing follows it. The
    // limit lies between 32 characters, still an extension, and 33, which gives none; shortening
    // long names rests on the same bound.
    const std::pair<QString, QString> cases[] = {
        {u"report.pdf"_s, u"pdf"_s},
        {u"logs.tar.gz"_s, u"gz"_s},
        {u".profile"_s, u""_s},
        {u"trailing."_s, u""_s},
        {u"none"_s, u""_s},
        {u"a."_s + QString(32, u'e'), QString(32, u'e')},
        {u"a."_s + QString(33, u'e'), u""_s},
        {u"a."_s + QString(240, u'x'), u""_s},
    };
    // QString compares null and empty as equal, so either will do for "no extension".
    for (const auto& [name, extension] : cases)
        EXPECT_EQ(fileNameExtension(name), extension) << name.toStdString();
}

} // namespace safe_file_name_test
