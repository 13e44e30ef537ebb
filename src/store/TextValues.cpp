/*
 * Both conversions scan once from the left and stop at the first character that does not fit, so
 * malformed text yields a value and never an error.
 */
#include "store/TextValues.h"

#include <limits>

namespace TextValues {

namespace {
qsizetype skipBlanks(const QString& text, qsizetype i) {
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}
} // namespace

qint64 integerValue(const QString& text) {
    qsizetype i = skipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    quint64 value = 0;
    // One more for negatives, so that "-9223372036854775808" is read exactly.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const quint64 digit = text.at(i).unicode() - u'0';
        // Tests before multiplying, so value stops at limit instead of wrapping, and further
        // digits leave it there.
        value = (value > (limit - digit) / 10) ? limit : value * 10 + digit;
    }
    return negative ? static_cast<qint64>(0 - value) : static_cast<qint64>(value);
}

bool boolValue(const QString& text) {
    qsizetype i = skipBlanks(text, 0);
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    // "007" is true by its 7; "000" runs to the end and is false.
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

} // namespace TextValues
