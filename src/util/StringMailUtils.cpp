#include "util/StringMailUtils.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "util/StringUtils.h"

namespace StringMailUtils {

namespace {

QString localizedRe() {
    return fnd::localized(QStringLiteral("Re:"));
}
QString localizedFw() {
    return fnd::localized(QStringLiteral("Fw:"));
}
QString localizedFwd() {
    return fnd::localized(QStringLiteral("Fwd:"));
}

// `subject` without the first of `prefixes` it starts with (case-sensitive), else unchanged.
QString withoutFirstPrefix(const QString& subject, const QStringList& prefixes) {
    for (const QString& prefix : prefixes) {
        if (!prefix.isEmpty() && subject.startsWith(prefix))
            return subject.mid(prefix.size());
    }
    return subject;
}

// Whether the double quote at `index`, inside a quoted name, closes it: when no other double quote
// stands before the last character of the text, or when ">", optional white space and "," follow
// somewhere before the next double quote.
bool closesQuotedName(const QString& text, qsizetype index) {
    const qsizetype size = text.size();
    const qsizetype nextQuote = text.indexOf(u'"', index + 1);
    if (nextQuote < 0 || nextQuote >= size - 1)
        return true;
    for (qsizetype p = index + 1; p < nextQuote; ++p) {
        if (text.at(p) != u'>')
            continue;
        qsizetype q = p + 1;
        while (q < size && text.at(q).isSpace())
            ++q;
        if (q < size && text.at(q) == u',')
            return true;
    }
    return false;
}

// The characters with a meaning of their own in an address list's plain text.
bool startsAddressPart(QChar c) {
    switch (c.unicode()) {
    case u' ':
    case u'"':
    case u'(':
    case u'<':
    case u',':
    case u';':
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QString> subjectForNilInitialSubjectAndMessageType(int messageType) {
    switch (messageType) {
    case kMessageTypeReply:
    case kMessageTypeReplyAll:
        return localizedRe();
    case kMessageTypeForward:
        return localizedFw();
    default:
        return std::nullopt;
    }
}

QString stringForSubjectGivenMessageType(const QString& subject, int messageType) {
    const QString re = localizedRe();
    const QString fw = localizedFw();
    const QString fwd = localizedFwd();
    const QString reKey = QStringLiteral("Re:");
    const QString fwKey = QStringLiteral("Fw:");
    switch (messageType) {
    case kMessageTypeReply:
    case kMessageTypeReplyAll: {
        if (StringUtils::hasCaseInsensitivePrefix(subject, re) ||
            StringUtils::hasCaseInsensitivePrefix(subject, reKey))
            return subject;
        return fnd::format(u"%@ %@", re, withoutFirstPrefix(subject, {fwd, fw, fwKey}));
    }
    case kMessageTypeForward: {
        if (StringUtils::hasCaseInsensitivePrefix(subject, fwd) ||
            StringUtils::hasCaseInsensitivePrefix(subject, fw) ||
            StringUtils::hasCaseInsensitivePrefix(subject, fwKey))
            return subject;
        return fnd::format(u"%@ %@", fwd, withoutFirstPrefix(subject, {re, reKey}));
    }
    default:
        return subject;
    }
}

bool isValidEmailAddress(const QString& text) {
    const QList<fnd::Range> ats = StringUtils::matchesOfSubstring(text, QStringLiteral("@"));
    const QList<fnd::Range> dots = StringUtils::matchesOfSubstring(text, QStringLiteral("."));
    if (ats.isEmpty() || dots.isEmpty())
        return false;
    if (ats.constFirst().location != ats.constLast().location)
        return false;
    // Positions just after each "@" and ".".
    const qsizetype afterAt = ats.constFirst().location;
    const auto dotAfterAt = std::find_if(dots.cbegin(), dots.cend(),
                                         [&](const fnd::Range& dot) { return dot.location > afterAt; });
    if (dotAfterAt == dots.cend())
        return false;
    // At least one character between "@" and that ".".
    if (dotAfterAt->location - 1 <= afterAt)
        return false;
    // At least one character after the last ".".
    return dots.constLast().location < text.size();
}

QString previewTextStringWithMaxLength(const QString& text, qsizetype maxLength) {
    QString cut = text.left(std::max<qsizetype>(maxLength, 0));
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    const QString stripped =
        StringUtils::stringByStrippingTagsForBlockReplacementString(cut, QStringLiteral(" "));
    QString result;
    result.reserve(stripped.size());
    bool pendingSpace = false;
    for (QChar c : stripped) {
        if (c.isSpace()) {
            pendingSpace = !result.isEmpty();
            continue;
        }
        if (pendingSpace)
            result += u' ';
        pendingSpace = false;
        result += c;
    }
    return result;
}

QString previewTextForRecipients(const QStringList& names, qsizetype count) {
    return names.mid(0, std::clamp<qsizetype>(count, 0, names.size())).join(QStringLiteral(", "));
}

QList<EasRecipient> recipientsFromRfc822AddressString(const QString& text) {
    QList<EasRecipient> recipients;
    QString name;
    QString address;
    QString comment; // read to skip it; never used
    bool afterQuotedName = false;

    auto addRecipient = [&] {
        if (!address.isEmpty() || !name.isEmpty()) {
            EasRecipient recipient(name, address.isEmpty() ? name : address);
            // A name of nothing but spaces and tabs makes no recipient.
            if (!recipient.emailAddress().isEmpty())
                recipients.append(std::move(recipient));
        }
        name.clear();
        address.clear();
        comment.clear();
    };

    const QStringView view(text);
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c == u' ') {
            if (!afterQuotedName)
                name += c;
            ++i;
        } else if (c == u'"') {
            ++i;
            while (i < size) {
                const QChar q = text.at(i);
                if (q == u'\\') {
                    if (i + 1 < size)
                        name += text.at(i + 1);
                    i += 2;
                } else if (q == u'"') {
                    ++i;
                    if (closesQuotedName(text, i - 1)) {
                        afterQuotedName = true;
                        break;
                    }
                    name += q;
                } else {
                    // The run of plain characters up to the next escape or quote, at once.
                    qsizetype end = i + 1;
                    while (end < size && text.at(end) != u'\\' && text.at(end) != u'"')
                        ++end;
                    name += view.sliced(i, end - i);
                    i = end;
                }
            }
        } else if (c == u'(') {
            ++i;
            int depth = 1;
            while (i < size && depth > 0) {
                const QChar q = text.at(i);
                if (q == u'\\') {
                    if (i + 1 < size)
                        comment += text.at(i + 1);
                    i += 2;
                    continue;
                }
                if (q == u'(')
                    ++depth;
                else if (q == u')')
                    --depth;
                if (depth > 0)
                    comment += q;
                ++i;
            }
            afterQuotedName = false;
        } else if (c == u'<') {
            ++i;
            qsizetype end = text.indexOf(u'>', i);
            if (end < 0)
                end = size;
            address += view.sliced(i, end - i);
            i = end;
            if (i < size)
                ++i; // the ">"
            afterQuotedName = false;
        } else if (c == u',' || c == u';') {
            ++i;
            while (i < size && text.at(i) == u' ')
                ++i;
            addRecipient();
        } else {
            // The run of characters up to the next one with a meaning here, at once.
            qsizetype end = i + 1;
            while (end < size && !startsAddressPart(text.at(end)))
                ++end;
            name += view.sliced(i, end - i);
            i = end;
        }
    }
    crunch(name);
    addRecipient();
    return recipients;
}

std::optional<EasRecipient> firstAddressFromRfc822AddressString(const QString& text) {
    const QList<EasRecipient> recipients = recipientsFromRfc822AddressString(text);
    if (recipients.isEmpty())
        return std::nullopt;
    return recipients.constFirst();
}

void crunch(QString& text) {
    text.remove(QChar(u'\0'));
}

} // namespace StringMailUtils
