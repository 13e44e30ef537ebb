// The application's string table against the keys its sources ask for: a key that is an
// identifier ("RequestHelpFromSupportMailBodyTemplate", not English text that can stand for
// itself) must have an entry, whether the call names it or it reaches the call through a table, a
// table's field or a helper's parameter; and an entry's "%@" must fit what the call does with it.
// The reader of the sources is shown each kind of fault on a small fixture first.
#include "SourceKeys.h"
#include "platform/foundation/Bundle.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <gtest/gtest.h>

namespace string_table_keys_test {

using namespace Qt::StringLiterals;

namespace {

// "key: problem" for each asked key that has one.
QStringList problems(const QString& source, const QMap<QString, QString>& entries) {
    // Findings keep the order in which keysAsked returns the keys, and nothing is merged: a key
    // asked for twice with a problem each time appears twice. The fixture cases rely on this
    // order.
    QStringList found;
    for (const auto& asked : sourcekeys::keysAsked(source)) {
        // QMap::value gives a default-constructed string for an absent key, which could not be
        // told from an entry with empty text, so contains decides first and absence travels as
        // nullopt. The explicit optional is needed because a QString and nullopt have no common
        // type for the `?:`.
        const auto entry =
            entries.contains(asked.key) ? std::optional<QString>(entries.value(asked.key)) : std::nullopt;
        if (const QString problem = sourcekeys::problemOf(asked, entry); !problem.isEmpty())
            found << asked.key + u": "_s + problem;
    }
    return found;
}

QStringList keysOf(const QStringList& problems) {
    // Undoes the "key: problem" form by cutting at the first colon. The problem text may hold
    // colons, but a fixture key may not: "From: name" would come back as "From".
    QStringList keys;
    for (const QString& problem : problems)
        keys << problem.section(u':', 0, 0);
    return keys;
}

} // namespace

TEST(StringTableKeys, TheReaderFindsEachKindOfFaultAndPassesWhatIsRight) {
    // The expectations below depend on the placeholders in these texts: one "%@" in
    // InstallAppTitle, two in LogsSavedText, none in NoPlaceholder, and in WeekNumber a "%d",
    // which is a conversion but no "%@". Changing a text here can turn a fitting use into a fault.
    const QMap<QString, QString> entries{
        {u"EmailBodyDeviceModel"_s, u"Device Model: %@"_s},
        {u"InstallAppTitle"_s, u"%@ Not Installed"_s},
        {u"LogsSavedText"_s, u"The logs were saved as %@ in %@."_s},
        {u"WeekNumber"_s, u"W%d"_s},
        {u"NoPlaceholder"_s, u"Settings imported."_s},
        {u"FlagTitleKey"_s, u"Flag"_s},
    };
    // Each source is a raw string that is only read as text, never compiled, so undeclared names
    // in it do no harm; it must not contain a closing parenthesis directly followed by a quote,
    // which would end the literal. An indexed table yields all its elements, whatever the index:
    // of Accept, TentativelyAccept and Decline only the second is expected, since the other two
    // have no capital after a small letter and may stand for themselves.
    const struct {
        const char* label;
        const char16_t* source;
        QStringList expected; // keys with a problem
    } cases[] = {
        {"an identifier named by the call, without entry",
         uR"(void f() { label->setText(fnd::localized(u"RequestHelpTemplate")); })",
         {u"RequestHelpTemplate"_s}},
        {"English text as its own key, and identifiers with entries",
         uR"(void f() { a(fnd::localized(u"Request Help via Email")); b(fnd::localized(u"FlagTitleKey")); })",
         {}},
        {"both sides of a choice, through QString::fromUtf16",
         uR"(QString f(bool on) { return fnd::localized(QString::fromUtf16(on ? u"SwitchedOnKey" : u"Off")); })",
         {u"SwitchedOnKey"_s}},
        {"an array indexed by the call",
         uR"(QStringList titles(qint64 status) {
                static const char16_t* const words[] = {u"Accept", u"TentativelyAccept", u"Decline"};
                return {fnd::localized(QString::fromUtf16(words[status - 1]))};
            })",
         {u"TentativelyAccept"_s}},
        {"a range-for over a table, with a structured binding, and a variable looked up in a map",
         uR"(const char16_t* kLines[] = {u"EmailBodyDeviceModel", u"EmailBodyOSVersion"};
             const std::pair<const char16_t*, int> kPairs[] = {{u"PairTitleKey", 1}};
             const std::map<int, const char16_t*> kTitles = {{1, u"GeneralTitleKey"}};
             QString f(int row) {
                 QString text;
                 for (const auto* line : kLines)
                     text += fnd::format(fnd::localized(QString::fromUtf16(line)), row);
                 for (const auto& [key, count] : kPairs)
                     text += fnd::localized(QString::fromUtf16(key));
                 const auto found = kTitles.find(row);
                 return text + fnd::localized(found->second);
             })",
         {u"EmailBodyOSVersion"_s, u"PairTitleKey"_s, u"GeneralTitleKey"_s}},
        {"a field of a table's rows, by position and by designator; other fields are not keys",
         uR"(struct Spec {
                 const char16_t* image;
                 const char16_t* label = nullptr; // localised
                 const char16_t* identifier = nullptr;
                 bool mirrored() const;
             };
             const Spec kSpecs[] = {{u"ico_flag", u"FlagTitleKey", u"kFlagButtonIdentifier"},
                                    {u"ico_move", u"MoveTitleKey"},
                                    {.image = u"ico_share", .label = u"ShareTitleKey"}};
             void dress(Button& b, const Spec* spec) { b.setTitle(fnd::localized(QString::fromUtf16(spec->label))); })",
         {u"MoveTitleKey"_s, u"ShareTitleKey"_s}},
        {"an anonymous struct's table",
         uR"(void f() {
                 const struct { Item* item; const char16_t* label; } entries[] = {{a, u"ReplyTitleKey"}};
                 for (const auto& entry : entries) label(fnd::localized(entry.label));
             })",
         {u"ReplyTitleKey"_s}},
        {"a parameter of a lambda and of a function, filled by the file's calls",
         uR"(QString titled(int kind, const QString& key) { return fnd::localized(key); }
             void f() {
                 auto action = [&](const QString& title, int style) { add(fnd::localized(title), style); };
                 action(u"AttachTitleKey"_s, 1);
                 action(u"Attach Existing Photo"_s, 2);
                 titled(3, u"SortTitleKey");
             })",
         {u"SortTitleKey"_s, u"AttachTitleKey"_s}},
        {"placeholders that fit their use",
         uR"(void f() {
                 show(fnd::format(fnd::localized(u"InstallAppTitle"), name));
                 show(fnd::localized(u"InstallAppTitle").replace(u"%@"_s, name));
                 const QString saved = fnd::localized(QStringLiteral("LogsSavedText"));
                 show(fnd::format(saved, path, folder));
                 show(fnd::format(fnd::localized(u"WeekNumber"), week));
                 show(fnd::localized(u"NoPlaceholder"));
             })",
         {}},
        {"placeholders that do not",
         uR"(void f() {
                 show(fnd::format(fnd::localized(u"InstallAppTitle"), name, other));
                 show(fnd::localized(u"LogsSavedText").replace(u"%@"_s, path));
                 const QString format = fnd::localized(u"NoPlaceholder");
                 show(QString(format).replace(u"%@"_s, name));
                 label->setText(fnd::localized(u"EmailBodyDeviceModel"));
             })",
         {u"InstallAppTitle"_s, u"LogsSavedText"_s, u"NoPlaceholder"_s, u"EmailBodyDeviceModel"_s}},
        {"comments, declarations and preprocessor lines ask for nothing",
         uR"(// fnd::localized(u"CommentedKey")
             /* fnd::localized(u"BlockCommentKey") */
             #define TITLE fnd::localized(u"MacroKey")
             QString localized(const QString& key);
             inline QString localized(const char16_t* key) { return localized(QString::fromUtf16(key)); })",
         {}},
    };
    // The lists are compared in order, so a missing, extra or moved key fails. Keys follow the
    // place of the localized call, not of the call that passes the literal: SortTitleKey is
    // expected before AttachTitleKey because the body of `titled` comes first, although `action`
    // is called earlier. Only keys are compared; the wording of a problem shows up just in the
    // failure message.
    for (const auto& c : cases) {
        // All cases share one expectation, so without the label a failure would not tell which
        // fixture caused it.
        SCOPED_TRACE(c.label);
        const QStringList found = problems(QString::fromUtf16(c.source), entries);
        EXPECT_EQ(keysOf(found), c.expected) << found.join(u"\n"_s).toStdString();
    }
}

TEST(StringTableKeys, CountsPlaceholdersAndTellsIdentifiersFromText) {
    // The two counts differ where a conversion is not an object: "%1$d of %2$d" has two
    // conversions and no object placeholder, while the positional "%2$@" counts as both. "%%" and
    // Qt's own "%1" count as neither.
    const struct {
        const char16_t* text;
        int objects;
        int conversions;
    } texts[] = {
        {u"Device Model: %@", 1, 1}, {u"%@ of %@", 2, 2},      {u"100%% done", 0, 0},
        {u"%1$d of %2$d", 0, 2},     {u"W%d, %ld more", 0, 2}, {u"%2$@ before %1$@", 2, 2},
        {u"\"%1\" cannot", 0, 0},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(sourcekeys::objectPlaceholders(QString::fromUtf16(t.text)), t.objects)
            << QString::fromUtf16(t.text).toStdString();
        EXPECT_EQ(sourcekeys::conversions(QString::fromUtf16(t.text)), t.conversions)
            << QString::fromUtf16(t.text).toStdString();
    }
    // An underscore does not disqualify a key, and a product-like word such as "FaceTime" counts
    // as an identifier through its "eT", so it needs an entry when a source asks for it.
    for (const char16_t* identifier : {u"RequestHelpFromSupportMailBodyTemplate", u"EmailBodyOSVersion",
                                       u"SecurityDisplay_CommonName", u"FaceTime"})
        EXPECT_TRUE(sourcekeys::looksLikeIdentifier(QString::fromUtf16(identifier)));
    // Each of these lacks one half of the rule: "Open In" has a blank, "Inbox" and the hyphenated
    // name have no capital after a small letter, "SIGNING" has no small letter at all.
    for (const char16_t* text : {u"Request Help via Email", u"Inbox", u"SIGNING", u"A-Z", u"Open In",
                                 u"dqp-12029-calendar-attachments"})
        EXPECT_FALSE(sourcekeys::looksLikeIdentifier(QString::fromUtf16(text)));
}

// Every source file of the application against its English string table.
TEST(StringTableKeys, EveryKeyTheSourcesAskForHasAFittingEntry) {
    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    // Passed as the fallback of the lookup, to recognise a key without entry. U+FFFF is a Unicode
    // noncharacter, so no real text should equal it, and an entry whose text is the same as its
    // key still counts as an entry.
    const QString none = u"\uFFFF(no entry)"_s;
    QStringList found;
    int files = 0;
    int keys = 0;
    // The macro has to expand to a string literal for QStringLiteral, and to a path without a
    // trailing slash, because the report below skips one separator after it.
    QDirIterator it(QStringLiteral(VESQUOR_SOURCE_TREE), {u"*.cpp"_s, u"*.h"_s}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // ASSERT leaves the test at the first unreadable file, as a result with files left out
        // would mean little.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        // Each file is read on its own, so tables and helper calls are matched only within that
        // file, and the reported line is a line of it.
        for (const auto& asked : sourcekeys::keysAsked(QString::fromUtf8(file.readAll()))) {
            ++keys;
            // The language is fixed to English so that the result does not follow the settings of
            // the machine running the test.
            const QString text = bundle.localizedString(asked.key, none, QString(), u"en"_s);
            const auto entry = text == none ? std::nullopt : std::optional<QString>(text);
            // With a tree "/src/app", the path "/src/app/ui/A.cpp" is reported as "ui/A.cpp". Key,
            // origin and problem go into one arg call, which fills them in a single pass; chained
            // calls would replace a "%1" inside a key with the next argument.
            if (const QString problem = sourcekeys::problemOf(asked, entry); !problem.isEmpty())
                found << u"%1:%2: \"%3\" (%4): %5"_s
                             .arg(path.mid(QStringLiteral(VESQUOR_SOURCE_TREE).size() + 1))
                             .arg(asked.line)
                             .arg(asked.key, asked.via, problem);
        }
    }
    // These floors keep the test from passing on nothing: with a wrong directory or a reader that
    // finds no keys, the list of problems would be empty too. The second counts requests, not
    // distinct keys.
    EXPECT_GT(files, 500);
    EXPECT_GT(keys, 1000) << "the reader finds the keys";
    EXPECT_TRUE(found.isEmpty()) << found.join(u"\n"_s).toStdString();
}

} // namespace string_table_keys_test
