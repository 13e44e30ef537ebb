// Display names, sort names and compound e-mail addresses of a contact.
#include "contacts/ContactsNameUtils.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/SharedIndexedCollation.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RegularExpression.h"
#include "store/Settings.h"
#include "util/LocaleUtils.h"
#include "util/StringUtils.h"

using namespace Qt::StringLiterals;

namespace {

QString trimmedText(const QString& text) {
    return text.isNull() ? QString() : text.trimmed();
}

// The expression with the given replacement applied to the whole text, case-insensitively.
QString replacedWith(const QString& text, const QString& pattern, const QString& replacement) {
    // Each thread keeps its own cache, so no lock is needed. The pattern alone can be the key
    // because the options are the same for each entry. A pattern that fails to compile is
    // remembered as nullopt and not tried again.
    static thread_local QHash<QString, std::optional<fnd::RegularExpression>> cache;
    auto it = cache.find(pattern);
    if (it == cache.end()) {
        fnd::RegularExpression::Options options;
        options.caseInsensitive = true;
        auto created = fnd::RegularExpression::create(pattern, options);
        it = cache.insert(pattern, created ? std::optional<fnd::RegularExpression>(std::move(*created))
                                           : std::nullopt);
    }
    // Text also comes back unchanged when the pattern finds no match; the compound e-mail readers
    // rely on that for bare addresses.
    if (!it.value())
        return text;
    return it.value()->stringByReplacingMatches(text, replacement);
}

// Group 1 is the quoted name and group 2 the text in angle brackets; the quotes and the brackets
// are both required, though what they enclose may be empty.
const QString kCompoundPattern = uR"re("(.*)"\s*<(.*)>)re"_s;
const QString kCompoundNamelessPattern = uR"re("(.*)"\s*<([^@]*[^>]*)>)re"_s;

} // namespace

// The text is looked up once and kept for the life of the process. hasDisplayName compares with it
// to tell the placeholder from a name.
QString ManagedObjectContact::noDisplayNameString() {
    static const QString placeholder =
        fnd::Bundle::mainBundle().localizedString(u"Name isn't available"_s, u""_s, QString());
    return placeholder;
}

// Falls through the joined names, nickname, middle name, company, e-mail, phone, IM address and
// alias until one gives text, and ends with the placeholder. A compoundEmail that isn't null, even
// an empty one, replaces the contact's own addresses in the e-mail step.
QString ManagedObjectContact::constructDisplayName(const QString& compoundEmail) const {
    // The join reads the first, middle and last names only; every other value is read when the
    // names give nothing (a list's faults hold these three).
    QString result = ContactsNameUtils(firstName(), middleName(), lastName(), QString()).join();
    const auto tryText = [&result](auto read) {
        if (result.isEmpty())
            result = trimmedText(read());
    };
    tryText([this] { return nickName(); });
    tryText([this] { return middleName(); });
    if (result.isEmpty()) {
        if (!companyName().trimmed().isEmpty()) {
            result = companyName().trimmed();
        } else if (!compoundEmail.isNull()) {
            result = trimmedText(getDisplayNameFromCompoundEmail(compoundEmail));
        } else {
            for (const QString& address : {email1Address(), email2Address(), email3Address()}) {
                if (result.isEmpty() && !address.isEmpty())
                    result = trimmedText(getDisplayNameFromCompoundEmail(address));
            }
        }
    }
    if (result.isEmpty()) {
        for (const QString& phone : {mobilePhoneNumber(), businessPhoneNumber(), homePhoneNumber()}) {
            if (!phone.isEmpty()) {
                result = phone.trimmed();
                break;
            }
        }
    }
    if (result.isEmpty()) {
        for (const QString& im : {iMAddress(), iMAddress2(), iMAddress3()}) {
            if (!im.isEmpty()) {
                result = trimmedText(getDisplayNameFromCompoundEmail(im));
                break;
            }
        }
    }
    tryText([this] { return alias(); });
    if (result.isEmpty())
        return noDisplayNameString().trimmed();
    // Line breaks are deleted, not turned into blanks: Ann, a line feed and Lee become AnnLee. The
    // trim comes last because a removal can leave blanks at the ends.
    result.remove(u'\n');
    result.remove(u'\r');
    result.remove(QChar(0x2028));
    result.remove(QChar(0x2029));
    result.remove(QChar(0x85));
    return result.trimmed();
}

// fileAs follows the display name only while the two are equal, which must be tested before
// setDisplayName changes one of them. If both are Ann, both take the newly composed name; a fileAs
// of Boss stays Boss, and a null one stays null.
void ManagedObjectContact::updateDisplayName() {
    if (!fileAs().isNull()) {
        const bool wereEqual = displayName() == fileAs();
        setDisplayName(constructDisplayName(QString()));
        if (wereEqual)
            setFileAs(displayName());
    } else {
        setDisplayName(constructDisplayName(QString()));
    }
}

// Storing through this override keeps the pinyin search name in step with the display name; the
// base setter called directly wouldn't refresh it here.
void ManagedObjectContact::setDisplayName(const QString& value) {
    _ManagedObjectContact::setDisplayName(value);
    setPinyinSearchName(StringUtils::convertToPinyinSearchName(displayName()));
}

// The value is stored through the base class first, because constructDisplayName reads the fields
// back. Each call recomposes the name and so replaces a display name set earlier.
#define VESQUOR_RECOMPOSING_SETTER(Name, key)                                                                \
    void ManagedObjectContact::Name(const QString& value) {                                                  \
        _ManagedObjectContact::Name(value);                                                                  \
        updateDisplayName();                                                                                 \
    }
VESQUOR_RECOMPOSING_SETTER(setFirstName, firstName)
VESQUOR_RECOMPOSING_SETTER(setLastName, lastName)
VESQUOR_RECOMPOSING_SETTER(setNickName, nickName)
VESQUOR_RECOMPOSING_SETTER(setMiddleName, middleName)
VESQUOR_RECOMPOSING_SETTER(setCompanyName, companyName)
VESQUOR_RECOMPOSING_SETTER(setMobilePhoneNumber, mobilePhoneNumber)
VESQUOR_RECOMPOSING_SETTER(setBusinessPhoneNumber, businessPhoneNumber)
VESQUOR_RECOMPOSING_SETTER(setHomePhoneNumber, homePhoneNumber)
VESQUOR_RECOMPOSING_SETTER(setIMAddress, iMAddress)
VESQUOR_RECOMPOSING_SETTER(setIMAddress2, iMAddress2)
VESQUOR_RECOMPOSING_SETTER(setIMAddress3, iMAddress3)
VESQUOR_RECOMPOSING_SETTER(setEmail1Address, email1Address)
VESQUOR_RECOMPOSING_SETTER(setEmail2Address, email2Address)
VESQUOR_RECOMPOSING_SETTER(setEmail3Address, email3Address)
#undef VESQUOR_RECOMPOSING_SETTER

bool ManagedObjectContact::hasDisplayName() const {
    const QString placeholder = noDisplayNameString();
    const QString stored = displayName();
    // updateDisplayName stores the placeholder when a contact has no usable text, so a filled
    // field alone doesn't prove there is a name.
    if (!stored.isEmpty() && stored != placeholder)
        return true;
    const QString composed = constructDisplayName(QString());
    return !composed.isEmpty() && composed != placeholder;
}

// Takes the first usable text and cuts it at the first blank, so a first name of Mary Ann gives
// Mary. There is no placeholder here: with nothing usable the result is empty.
QString ManagedObjectContact::shortDisplayName() const {
    QString result;
    for (const QString& text : {firstName(), nickName(), lastName(), middleName(), companyName()}) {
        if (!trimmedText(text).isEmpty()) {
            result = text.trimmed();
            break;
        }
    }
    if (result.isEmpty()) {
        for (const QString& address : {email1Address(), email2Address(), email3Address()}) {
            if (address.isEmpty())
                continue;
            const QString name = getDisplayNameFromCompoundEmail(address);
            const QString beforeAt = name.section(u'@', 0, 0).trimmed();
            if (!beforeAt.isEmpty()) {
                result = beforeAt;
                break;
            }
        }
    }
    if (result.isEmpty())
        result = trimmedText(alias());
    const qsizetype space = result.indexOf(u' ');
    return space >= 0 ? result.left(space) : result;
}

QString ManagedObjectContact::autoSuggestDisplayName() const {
    return ContactsNameUtils(*this).autoSuggestDisplayName();
}

// Either pointer may be null to skip that output. The name comes from constructDisplayName, so
// this contact's own names, nickname or company win over the name inside the compound text; the
// overload that returns a string looks at the text alone.
void ManagedObjectContact::getDisplayNameFromCompoundEmail(const QString& compound, QString* emailAddress,
                                                           QString* name) const {
    if (emailAddress)
        *emailAddress = getEmailFromCompoundEmail(compound);
    if (name)
        *name = constructDisplayName(compound);
}

QString ManagedObjectContact::initials() const {
    const QString text = u"%1 %2 %3"_s.arg(firstName(), middleName(), lastName());
    return StringUtils::initials(text).value_or(QString());
}

// Without a name the address takes both places, so the quoted part isn't left empty. Without an
// address the result is a null string.
QString ManagedObjectContact::compoundEmailWithDisplayName(const QString& name, const QString& email) {
    if (email.isEmpty())
        return QString();
    if (name.isEmpty())
        return u"\"%1\" <%2>"_s.arg(email, email);
    return u"\"%1\" <%2>"_s.arg(name, email);
}

// A quoted Ann before a bracketed a@b gives Ann. With nothing between the quotes the first pass
// gives empty text, so the second pattern supplies a@b. A bare a@b doesn't match and is itself the
// name.
QString ManagedObjectContact::getDisplayNameFromCompoundEmail(const QString& text) {
    if (text.isNull())
        return QString();
    QString name = replacedWith(text, kCompoundPattern, u"$1"_s).trimmed();
    if (name.isEmpty())
        name = replacedWith(text, kCompoundNamelessPattern, u"$2"_s).trimmed();
    return name;
}

QString ManagedObjectContact::getEmailFromCompoundEmail(const QString& text) {
    if (text.isNull())
        return QString();
    return replacedWith(text, kCompoundPattern, u"$2"_s);
}

// Needs no quotes, unlike the compound patterns, and drops blanks inside the brackets. Text that
// doesn't end in a bracketed part is returned unchanged.
QString ManagedObjectContact::simpleEmailFromEmailAddress(const QString& text) {
    if (text.isEmpty())
        return QString();
    return replacedWith(text, uR"re(.*<\s*([^>\s]*)\s*>\s*$)re"_s, u"$1"_s);
}

QStringList ManagedObjectContact::emailAddresses() const {
    QStringList list;
    for (const QString& address : {email1Address(), email2Address(), email3Address()}) {
        if (!address.isNull())
            list << getEmailFromCompoundEmail(address);
    }
    return list;
}

bool ManagedObjectContact::hasEmailAddresses() const {
    return !email1Address().isEmpty() || !email2Address().isEmpty() || !email3Address().isEmpty();
}

// Counts addresses that aren't null, which is also the length of emailAddresses; hasEmailAddresses
// asks for one that isn't empty.
int ManagedObjectContact::emailCount() const {
    return int(!email1Address().isNull()) + int(!email2Address().isNull()) + int(!email3Address().isNull());
}

// Gives 1 for a contact with a person's name, 2 for one with just a company and 0 for neither.
// Yomi names count too, but a middle name or nickname doesn't.
int ManagedObjectContact::sortType() const {
    if (!firstName().isEmpty() || !lastName().isEmpty() || !yomiFirstName().isEmpty() ||
        !yomiLastName().isEmpty())
        return 1;
    if (!companyName().isEmpty() || !yomiCompanyName().isEmpty())
        return 2;
    return 0;
}

// Builds a first-last and a last-first key from a section title, the yomi names and the written
// names. updateDisplayName doesn't refresh them, so call this once the name fields are final.
void ManagedObjectContact::configureSortNames() {
    const SharedIndexedCollation& collation = SharedIndexedCollation::sharedCollation();
    const QStringList& titles = collation.sectionTitles();
    const auto sectionOf = [&collation](const QString& value) {
        return collation.sectionForObject(value, [value] { return value; });
    };
    const auto usable = [&titles](int index) { return index >= 0 && index < titles.size(); };
    const int type = sortType();
    int iFL = -1;
    int iLF = -1;
    if (type == 1) {
        const QString first = firstName();
        const QString last = lastName();
        // With Ann and Lee, the first-last key is sectioned by Ann and the last-first key by Lee;
        // a lone name serves both.
        if (!first.isEmpty() && !last.isEmpty()) {
            iFL = sectionOf(first);
            iLF = sectionOf(last);
        } else if (!first.isEmpty() || !last.isEmpty()) {
            iFL = iLF = sectionOf(first.isEmpty() ? last : first);
        }
        const QString yFirst = yomiFirstName();
        const QString yLast = yomiLastName();
        // Yomi names override the sections just found from the written names, so this must come
        // second.
        if (!yFirst.isEmpty() && !yLast.isEmpty()) {
            iFL = sectionOf(yFirst);
            iLF = sectionOf(yLast);
        } else if (!yFirst.isEmpty() || !yLast.isEmpty()) {
            iFL = iLF = sectionOf(yFirst.isEmpty() ? yLast : yFirst);
        }
    } else if (type == 2) {
        if (!companyName().isEmpty())
            iFL = iLF = sectionOf(companyName());
        if (!yomiCompanyName().isEmpty())
            iFL = iLF = sectionOf(yomiCompanyName());
    }
    // An index still at -1, meaning no section was chosen, ends up as #.
    const auto prefixOf = [&](int index) {
        if (!usable(index) || titles.at(index).isEmpty())
            return u"#"_s;
        return titles.at(index);
    };
    const QString pFL = prefixOf(iFL);
    const QString pLF = prefixOf(iLF);
    QString yF = yomiFirstName();
    QString yL = yomiLastName();
    QString yC = yomiCompanyName();
    // In Chinese, the section title stands in for a missing reading, unless the first or company
    // name already begins with it. For the last name it also goes before an existing reading: W
    // and Wang give W Wang. Only local copies change, not the stored yomi fields.
    if (LocaleUtils::isChinese()) {
        const int i1 = collation.sectionForString(type == 1 ? firstName() : companyName());
        const int i2 = collation.sectionForString(lastName());
        if (usable(i1) && titles.at(i1) != u"#") {
            const QString title = titles.at(i1);
            if (type == 1 && yF.isEmpty())
                yF = firstName().startsWith(title) ? u""_s : title;
            else if (yC.isEmpty())
                yC = companyName().startsWith(title) ? u""_s : title;
        }
        if (usable(i2) && titles.at(i2) != u"#") {
            const QString title = titles.at(i2);
            yL = yL.isEmpty() ? title : u"%1 %2"_s.arg(title, yL);
        }
    }
    // An empty part still adds its blank. Ann Lee in section A without yomi names gives A, three
    // blanks, then Ann Lee.
    const auto part = [](const QString& value) -> QString {
        return u" "_s + (value.isNull() ? u""_s : value);
    };
    QString keyFL;
    QString keyLF;
    if (type == 1) {
        keyFL = pFL + part(yF) + part(yL) + part(firstName()) + part(lastName());
        keyLF = pLF + part(yL) + part(yF) + part(lastName()) + part(firstName());
    } else if (type == 2) {
        keyFL = pFL + part(yC) + part(companyName());
        keyLF = pLF + part(yC) + part(companyName());
    } else {
        keyFL = keyLF = u"#"_s;
    }
    // A tab has a lower character code than #, so in plain code order the other groups come before
    // the # group.
    if (!keyFL.startsWith(u'#'))
        keyFL.prepend(u'\t');
    if (!keyLF.startsWith(u'#'))
        keyLF.prepend(u'\t');
    setGroupSortNameFirstLast(keyFL);
    setGroupSortNameLastFirst(keyLF);
}

// Prefixes are compared, so zh-Hant-HK counts as well as zh-TW, while zh-Hans doesn't. With no
// preferred language the answer is false.
bool ManagedObjectContact::isTraditionalChineseLanguage() {
    const QString language = LocaleUtils::preferredLanguage().value_or(QString());
    return language.startsWith(u"zh-Hant") || language.startsWith(u"zh-TW") || language.startsWith(u"zh-HK");
}

// Both keys are already stored, so a changed sort order applies on the next call without
// rebuilding them.
QString ManagedObjectContact::groupBy() const {
    return groupByInOrder(Settings::isContactsSortOrderFirstLast(), isTraditionalChineseLanguage());
}

// Outside the Traditional Chinese branch, which gets the whole key with its tab, a key of tab, A
// and the names gives A, and a key that starts with # gives #.
QString ManagedObjectContact::groupByInOrder(bool firstLast, bool traditionalChinese) const {
    const QString key = firstLast ? groupSortNameFirstLast() : groupSortNameLastFirst();
    if (key.isEmpty())
        return u"#"_s;
    if (traditionalChinese)
        return TraditionalChinese::groupStringForTraditionalChinese(key);
    if (key.startsWith(u'\t'))
        return key.mid(1, 1);
    return key.left(1);
}
