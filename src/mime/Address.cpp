#include "mime/Address.h"

#include "mime/EncoderUtil.h"

namespace {

// An atom character: ASCII letters, digits and !#$%&'*+-/=?^_`{|}~, and anything beyond ASCII.
bool isAtomCharacter(char16_t c) {
    if (c >= 0x80)
        return true;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    return QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(QChar(c));
}

// Atoms joined by single dots, none empty.
bool isDotAtom(QStringView text) {
    if (text.isEmpty())
        return false;
    bool afterDot = true;
    for (const QChar c : text) {
        if (c == u'.') {
            if (afterDot)
                return false;
            afterDot = true;
        } else if (isAtomCharacter(c.unicode())) {
            afterDot = false;
        } else {
            return false;
        }
    }
    return !afterDot;
}

// A quoted string: printable characters (and spaces and tabs) between double quotes, a quote or a
// backslash inside only after a backslash.
bool isQuotedString(QStringView text) {
    if (text.size() < 2 || text.front() != u'"' || text.back() != u'"')
        return false;
    const QStringView inside = text.sliced(1, text.size() - 2);
    for (qsizetype i = 0; i < inside.size(); ++i) {
        const char16_t c = inside[i].unicode();
        if (c == u'\\') {
            if (++i == inside.size())
                return false;
            const char16_t escaped = inside[i].unicode();
            if (escaped < 0x20 && escaped != u'\t')
                return false;
            continue;
        }
        if (c == u'"' || (c < 0x20 && c != u'\t') || c == 0x7F)
            return false;
    }
    return true;
}

// An address literal: printable ASCII but "[", "]" and "\" between brackets.
bool isAddressLiteral(QStringView text) {
    if (text.size() < 3 || text.front() != u'[' || text.back() != u']')
        return false;
    for (const QChar c : text.sliced(1, text.size() - 2)) {
        const char16_t unit = c.unicode();
        if (unit < 33 || unit > 126 || unit == u'[' || unit == u']' || unit == u'\\')
            return false;
    }
    return true;
}

} // namespace

bool Address::isSingleMailboxAddress(QStringView text) {
    text = text.trimmed();
    // The "@" that ends the local part: the last one (a quoted local part may hold others).
    const qsizetype at = text.lastIndexOf(u'@');
    if (at <= 0 || at + 1 >= text.size())
        return false;
    const QStringView local = text.first(at);
    const QStringView domain = text.sliced(at + 1);
    return (isDotAtom(local) || isQuotedString(local)) && (isDotAtom(domain) || isAddressLiteral(domain));
}

QString Address::toHeader() const {
    const QString address = emailAddress.trimmed();
    if (displayName.isNull())
        return address;
    return EncoderUtil::encodeAddressDisplayName(displayName) + QStringLiteral(" <") + address +
           QStringLiteral(">");
}
