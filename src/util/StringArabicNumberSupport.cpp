#include "util/StringArabicNumberSupport.h"

#include "util/NumberArabicSupport.h"

namespace StringArabicNumberSupport {

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A run of ASCII digits as the number it spells, in the Eastern Arabic form.
QString convertRun(QStringView run, const fnd::NumberFormatter& formatter) {
    qsizetype first = 0;
    while (first < run.size() - 1 && run[first] == u'0')
        ++first;
    const QStringView digits = run.mid(first);
    // Up to 18 digits fit a qint64; longer runs are written digit by digit, which is the same text
    // for a whole number without grouping and keeps every digit.
    if (digits.size() <= 18)
        return formatter.stringFromNumber(digits.toLongLong());
    QString converted;
    for (QChar digit : digits)
        converted += formatter.stringFromNumber(static_cast<qint64>(digit.unicode() - u'0'));
    return converted;
}

} // namespace

QString replaceIndoArabicNumeralsWithEasternArabicNumerals(const QString& text) {
    qsizetype position = 0;
    while (position < text.size() && !isAsciiDigit(text[position]))
        ++position;
    if (position == text.size())
        return text;

    const fnd::NumberFormatter& formatter = NumberArabicSupport::detail::easternArabicFormatter();
    QString result;
    result.reserve(text.size());
    qsizetype copiedUpTo = 0;
    while (position < text.size()) {
        if (!isAsciiDigit(text[position])) {
            ++position;
            continue;
        }
        qsizetype end = position;
        while (end < text.size() && isAsciiDigit(text[end]))
            ++end;
        result += QStringView(text).mid(copiedUpTo, position - copiedUpTo);
        result += convertRun(QStringView(text).mid(position, end - position), formatter);
        copiedUpTo = end;
        position = end;
    }
    result += QStringView(text).mid(copiedUpTo);
    return result;
}

QString replaceDigitsWithEasternArabicDigits(const QString& text) {
    QString result = text;
    for (QChar& c : result)
        if (isAsciiDigit(c))
            c = QChar(char16_t(0x0660 + (c.unicode() - u'0')));
    return result;
}

} // namespace StringArabicNumberSupport
