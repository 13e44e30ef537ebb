/*
 * Checks the text handling around mail: recipients, reply and forward subjects, address syntax,
 * previews and the splitting of address lists. EasRecipient trims its two parts and fills a
 * missing one from the other, and the address-list tests build on that when they expect an entry
 * without a name to show its address twice. One test changes environment variables to load German
 * prefixes and restores them itself, as there is no fixture here.
 */
#include "util/StringMailUtils.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

#include <gtest/gtest.h>
#include <optional>

// Readable recipients in failure messages (found by argument-dependent lookup).
static void PrintTo(const EasRecipient& r, std::ostream* os) {
    *os << "{\"" << r.displayName().toStdString() << "\", \"" << r.emailAddress().toStdString() << "\"}";
}

namespace string_mail_utils_test {

namespace {

// Reads up to the first zero unit, so cases with a NUL inside the text call fromUtf16 with an
// explicit length instead.
QString s(const char16_t* text) {
    return QString::fromUtf16(text);
}

TEST(EasRecipientTest, TrimsSpacesAndTabsAndFillsEmptyParts) {
    const EasRecipient both(s(u"  Bob\t"), s(u" bob@x.com "));
    EXPECT_EQ(both.displayName(), s(u"Bob"));
    EXPECT_EQ(both.emailAddress(), s(u"bob@x.com"));
    // An empty name takes the address, and a blank address takes the name. If both are blank, both
    // end up empty.
    EXPECT_EQ(EasRecipient(s(u""), s(u"bob@x.com")), EasRecipient(s(u"bob@x.com"), s(u"bob@x.com")));
    EXPECT_EQ(EasRecipient(s(u"Bob"), s(u" ")).emailAddress(), s(u"Bob"));
    const EasRecipient none(s(u" "), s(u"\t"));
    EXPECT_EQ(none.displayName(), s(u""));
    EXPECT_EQ(none.emailAddress(), s(u""));
    // Only spaces and tabs are trimmed.
    EXPECT_EQ(EasRecipient(s(u"Bob\n"), s(u"b@x")).displayName(), s(u"Bob\n"));
}

// Types 1 and 2 ask for the reply prefix and 3 for the forward prefix. For the other values tried,
// 0 and 4, the subject stays as it is.
struct SubjectCase {
    int type;
    QString subject;
    QString expected;
};

TEST(StringMailUtilsTest, SubjectOfReplyAndForward) {
    // A subject that already has the wanted prefix in any case is left alone. Otherwise the
    // opposite prefix is cut and the new one added: "Fw: Lunch" loses "Fw:", the remaining "
    // Lunch" keeps its space, and "Re: " in front gives two spaces.
    const SubjectCase cases[] = {
        {1, s(u"RE: Lunch"), s(u"RE: Lunch")},
        {1, s(u"Fw: Lunch"), s(u"Re:  Lunch")},
        {1, s(u"Fwd: Lunch"), s(u"Re:  Lunch")},
        {1, s(u"Lunch"), s(u"Re: Lunch")},
        {1, s(u""), s(u"Re: ")},
        {1, s(u"re:x"), s(u"re:x")},
        // Forward prefixes are cut only as written.
        {1, s(u"FW: Lunch"), s(u"Re: FW: Lunch")},
        {2, s(u"Fw: Lunch"), s(u"Re:  Lunch")},
        {3, s(u"Re: Lunch"), s(u"Fwd:  Lunch")},
        {3, s(u"FWD: Lunch"), s(u"FWD: Lunch")},
        {3, s(u"fw: Lunch"), s(u"fw: Lunch")},
        {3, s(u"Lunch"), s(u"Fwd: Lunch")},
        {0, s(u"Re: Lunch"), s(u"Re: Lunch")},
        {0, s(u"Lunch"), s(u"Lunch")},
        {4, s(u"Fw: x"), s(u"Fw: x")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringMailUtils::stringForSubjectGivenMessageType(c.subject, c.type), c.expected)
            << c.type << " " << c.subject.toStdString();

    // Without a subject the bare prefix is returned, with no space after it. Forwarding gives
    // "Fw:" here, while a given subject gets "Fwd:".
    EXPECT_EQ(StringMailUtils::subjectForNilInitialSubjectAndMessageType(1), s(u"Re:"));
    EXPECT_EQ(StringMailUtils::subjectForNilInitialSubjectAndMessageType(2), s(u"Re:"));
    EXPECT_EQ(StringMailUtils::subjectForNilInitialSubjectAndMessageType(3), s(u"Fw:"));
    EXPECT_EQ(StringMailUtils::subjectForNilInitialSubjectAndMessageType(0), std::nullopt);
}

// The prefixes come from the string tables: with German texts "AW:" and "WG:" take their place.
TEST(StringMailUtilsTest, SubjectPrefixesAreLocalized) {
    const QString resources = fnd::Paths::join(fnd::Paths::temporaryDirectory(), s(u"Resources"));
    // The files are written before the environment is touched, so a failing ASSERT, which leaves
    // the test at once, has nothing to restore.
    ASSERT_TRUE(fnd::FileManager::createDirectory(resources + s(u"/de.lproj")).ok());
    ASSERT_TRUE(fnd::FileManager::writeData(resources + s(u"/de.lproj/Localizable.strings"),
                                            QByteArrayLiteral("\"Re:\" = \"AW:\";\n\"Fw:\" = \"WG:\";\n"
                                                              "\"Fwd:\" = \"WG:\";\n"))
                    .ok());
    const QByteArray oldResources = qgetenv("VESQUOR_RESOURCES_DIR");
    const QByteArray oldLanguage = qgetenv("LANGUAGE");
    qputenv("VESQUOR_RESOURCES_DIR", resources.toUtf8());
    qputenv("LANGUAGE", "de");

    // The checks from here on use EXPECT, since an ASSERT would return early and skip the
    // restoring below.
    EXPECT_EQ(StringMailUtils::subjectForNilInitialSubjectAndMessageType(3), s(u"WG:"));
    EXPECT_EQ(StringMailUtils::stringForSubjectGivenMessageType(s(u"Mittag"), 1), s(u"AW: Mittag"));
    EXPECT_EQ(StringMailUtils::stringForSubjectGivenMessageType(s(u"aw: Mittag"), 1), s(u"aw: Mittag"));
    // The English prefix is still recognised beside the German one: it prevents a second reply
    // prefix here and is cut when forwarding below.
    EXPECT_EQ(StringMailUtils::stringForSubjectGivenMessageType(s(u"Re: Mittag"), 1), s(u"Re: Mittag"));
    EXPECT_EQ(StringMailUtils::stringForSubjectGivenMessageType(s(u"WG: Mittag"), 2), s(u"AW:  Mittag"));
    EXPECT_EQ(StringMailUtils::stringForSubjectGivenMessageType(s(u"AW: Mittag"), 3), s(u"WG:  Mittag"));
    EXPECT_EQ(StringMailUtils::stringForSubjectGivenMessageType(s(u"Re: Mittag"), 3), s(u"WG:  Mittag"));

    qputenv("VESQUOR_RESOURCES_DIR", oldResources);
    qputenv("LANGUAGE", oldLanguage);
    // qgetenv gives an empty array for an unset variable, so an empty saved value is followed by
    // unsetting it.
    if (oldResources.isEmpty())
        qunsetenv("VESQUOR_RESOURCES_DIR");
    if (oldLanguage.isEmpty())
        qunsetenv("LANGUAGE");
}

TEST(StringMailUtilsTest, AddressSyntax) {
    // The cases fit a loose rule: exactly one "@", and after it a dot that neither follows it
    // directly nor ends the text. An empty part before the "@", spaces and double dots are
    // therefore accepted.
    const std::pair<QString, bool> cases[] = {
        {s(u"a@b.c"), true},
        {s(u"a@.c"), false},
        {s(u"a@b."), false},
        {s(u"a@b@c.d"), false},
        {s(u"a@bc"), false},
        {s(u"@b.c"), true},
        {s(u"a.b@c"), false},
        {s(u"a.b@c.d"), true},
        {s(u""), false},
        {s(u"a b@c d.e"), true},
        {s(u"a@b..c"), true},
        {s(u"abc"), false},
        {s(u"first.last@mail.example.com"), true},
    };
    for (const auto& [address, valid] : cases)
        EXPECT_EQ(StringMailUtils::isValidEmailAddress(address), valid) << address.toStdString();
}

TEST(StringMailUtilsTest, PreviewText) {
    // The line breaks and spaces between the two elements shrink to a single space.
    EXPECT_EQ(StringMailUtils::previewTextStringWithMaxLength(s(u"<p>Hello</p>\n\n  <b>World</b>"), 100),
              s(u"Hello World"));
    // The cut comes before the stripping.
    EXPECT_EQ(StringMailUtils::previewTextStringWithMaxLength(s(u"<p>Hello World</p>"), 10), s(u"Hello W"));
    EXPECT_EQ(StringMailUtils::previewTextStringWithMaxLength(s(u"abc"), 0), s(u""));
    EXPECT_EQ(StringMailUtils::previewTextStringWithMaxLength(s(u"abc"), -1), s(u""));
    // A limit of 2 falls in the middle of the emoji's surrogate pair. The leftover half is
    // dropped, so the result is shorter than the limit.
    EXPECT_EQ(StringMailUtils::previewTextStringWithMaxLength(s(u"a\U0001F600b"), 2), s(u"a"));
    EXPECT_EQ(StringMailUtils::previewTextStringWithMaxLength(s(u" a <span>b</span>\t\r\n"), 50), s(u"a b"));
}

TEST(StringMailUtilsTest, PreviewOfRecipients) {
    const QStringList names{s(u"Ann"), s(u"Bob"), s(u"Cy")};
    // The number limits how many names are joined, not the length of the text. A value above the
    // size of the list simply takes all names.
    EXPECT_EQ(StringMailUtils::previewTextForRecipients(names, 2), s(u"Ann, Bob"));
    EXPECT_EQ(StringMailUtils::previewTextForRecipients(names, 3), s(u"Ann, Bob, Cy"));
    EXPECT_EQ(StringMailUtils::previewTextForRecipients(names, 1), s(u"Ann"));
    EXPECT_EQ(StringMailUtils::previewTextForRecipients(names, 0), s(u""));
    EXPECT_EQ(StringMailUtils::previewTextForRecipients(names, 7), s(u"Ann, Bob, Cy"));
    EXPECT_EQ(StringMailUtils::previewTextForRecipients({}, 1), s(u""));
}

struct RecipientsCase {
    QString list;
    QList<EasRecipient> expected;
};

TEST(StringMailUtilsTest, RecipientsOfAnAddressList) {
    // Commas and semicolons separate entries, except inside quotes or parentheses, and blank
    // entries are skipped. Text in parentheses is dropped, not used as a name. Parentheses nest
    // and can be escaped: in "(Work (main\)) x)" the depth goes to 2, the escaped one is ignored,
    // and the next two bring it back to 0 before the comma.
    const RecipientsCase cases[] = {
        {s(u"\"Smith, John\" <john@example.com>, bob@example.com"),
         {{s(u"Smith, John"), s(u"john@example.com")}, {s(u"bob@example.com"), s(u"bob@example.com")}}},
        {s(u"\"John \\\"JJ\\\" Smith\" <jj@x.com>"), {{s(u"John \"JJ\" Smith"), s(u"jj@x.com")}}},
        {s(u"john@x.com (John Smith)"), {{s(u"john@x.com"), s(u"john@x.com")}}},
        {s(u"<a@x.com> (Work (main\\)) x), b@y.com"),
         {{s(u"a@x.com"), s(u"a@x.com")}, {s(u"b@y.com"), s(u"b@y.com")}}},
        {s(u"Bob Smith <bob@x.com>; ann@y.com"),
         {{s(u"Bob Smith"), s(u"bob@x.com")}, {s(u"ann@y.com"), s(u"ann@y.com")}}},
        {s(u""), {}},
        {s(u"a@x.com,"), {{s(u"a@x.com"), s(u"a@x.com")}}},
        {s(u"a@x.com, "), {{s(u"a@x.com"), s(u"a@x.com")}}},
        {s(u", ,a@x.com"), {{s(u"a@x.com"), s(u"a@x.com")}}},
        // Nothing but a tab makes no recipient.
        {s(u"a@x.com,\t"), {{s(u"a@x.com"), s(u"a@x.com")}}},
        // Unterminated quote and angle address run to the end.
        {s(u"\"Unclosed <a@x.com>"), {{s(u"Unclosed <a@x.com>"), s(u"Unclosed <a@x.com>")}}},
        {s(u"Bob <bob@x.com"), {{s(u"Bob"), s(u"bob@x.com")}}},
        {s(u"\"abc\\"), {{s(u"abc"), s(u"abc")}}},
        {s(u"bob\""), {{s(u"bob"), s(u"bob")}}},
        // A quote inside a quoted name stays in it unless the name can end there.
        {s(u"\"A \"B\" C\" <a@x.com>, d@y.com"),
         {{s(u"A \"B\" C"), s(u"a@x.com")}, {s(u"d@y.com"), s(u"d@y.com")}}},
        {s(u"\"Doe, Jane\" <jane@x.com>, \"Roe, Rick\" <rick@x.com>"),
         {{s(u"Doe, Jane"), s(u"jane@x.com")}, {s(u"Roe, Rick"), s(u"rick@x.com")}}},
        // Spaces after a quoted name are dropped.
        {s(u"\"Ann\"   <ann@x.com>"), {{s(u"Ann"), s(u"ann@x.com")}}},
        // NUL characters of the last name are removed.
        {QString::fromUtf16(u"Bob\0 <bob@x.com>", 16), {{s(u"Bob"), s(u"bob@x.com")}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringMailUtils::recipientsFromRfc822AddressString(c.list), c.expected)
            << c.list.toStdString();

    EXPECT_EQ(StringMailUtils::firstAddressFromRfc822AddressString(s(u"")), std::nullopt);
    // An entry with no name of its own has its address in both parts.
    EXPECT_EQ(StringMailUtils::firstAddressFromRfc822AddressString(s(u"x@y.z, a@b.c")),
              EasRecipient(s(u"x@y.z"), s(u"x@y.z")));
}

TEST(StringMailUtilsTest, Crunch) {
    // The length of 4 is needed to get both NULs into the string; crunch then removes them in
    // place.
    QString text = QString::fromUtf16(u"a\0b\0", 4);
    StringMailUtils::crunch(text);
    EXPECT_EQ(text, s(u"ab"));
}

} // namespace

} // namespace string_mail_utils_test
