/*
 * Supplies the parser base's do-nothing parseElement(), its missing-reader exception and a string
 * read without line breaks.
 */
#include "activesync/elements/ElementParser.h"

#include "activesync/exceptions/ASExceptions.h"

#include <QtCore/QRegularExpression>

void ElementParser::parseElement(qint64) {}

void ElementParser::failWithoutReader() {
    throw ParserException(QStringLiteral("Element parser without a reader"));
}

QString ElementParser::getStringValueWithNewlinesRemoved() {
    QString text = getStringValue();
    if (text.isNull())
        return text;
    // Vertical tab, form feed, NEL and the Unicode line and paragraph separators go as well as CR
    // and LF; "a\r\nb" becomes "ab", without a space.
    static const QRegularExpression newlines(
        QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    text.remove(newlines);
    return text;
}
