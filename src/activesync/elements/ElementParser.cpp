#include "activesync/elements/ElementParser.h"

#include "activesync/exceptions/ASExceptions.h"

#include <QtCore/QRegularExpression>

void ElementParser::parseElement(qint64) {}

Parser& ElementParser::checkedReader() const {
    if (!reader_)
        throw ParserException(QStringLiteral("Element parser without a reader"));
    return *reader_;
}

qint64 ElementParser::nextTagReturnTag(qint64 tag, qint64* returnTag) {
    if (!returnTag)
        return 0;
    *returnTag = checkedReader().nextTag(tag);
    return *returnTag;
}

bool ElementParser::currentTagHasContent() const {
    return !checkedReader().noContent();
}

void ElementParser::skipTag() {
    checkedReader().skipTag();
}

QString ElementParser::getStringValue() {
    return checkedReader().getStringValue();
}

QString ElementParser::getStringValueWithNewlinesRemoved() {
    QString text = getStringValue();
    if (text.isNull())
        return text;
    static const QRegularExpression newlines(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    text.remove(newlines);
    return text;
}

qint64 ElementParser::getIntValue() {
    return checkedReader().getIntValue();
}

std::optional<qint64> ElementParser::getNumberValue() {
    return checkedReader().getNumberValue();
}

bool ElementParser::getBoolValue() {
    return checkedReader().getBoolValue();
}

std::optional<bool> ElementParser::getBoolNumberValue() {
    return checkedReader().getBoolNumberValue();
}

double ElementParser::getDoubleValue() {
    return checkedReader().getDoubleValue();
}

std::optional<double> ElementParser::getDoubleNumberValue() {
    return checkedReader().getDoubleNumberValue();
}

QByteArray ElementParser::getDataValueFromBytes() {
    return checkedReader().getDataValueFromBytes();
}

QByteArray ElementParser::getDataValueFromBase64String() {
    return checkedReader().getDataValueFromBase64String();
}

std::optional<fnd::Date> ElementParser::getDateValue() {
    return checkedReader().getDateValue();
}

std::optional<fnd::Date> ElementParser::getCalendarStyleDateValue() {
    return checkedReader().getCalendarStyleDateValue();
}

QString ElementParser::getUIdFromGlobalObjId() {
    return checkedReader().getUIdFromGlobalObjId();
}
