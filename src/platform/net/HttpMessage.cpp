#include "platform/net/HttpMessage.h"

#include <algorithm>

namespace net {

namespace {
// Field names compared without regard to case; names of other lengths never match, so they are
// passed over before the comparison.
bool sameFieldName(QStringView a, QStringView b) {
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

void HttpMessage::setHeaderFieldValue(const QString& name, const QString& value) {
    auto it = std::find_if(headers_.begin(), headers_.end(),
                           [&](const auto& field) { return sameFieldName(field.first, name); });
    if (value.isNull()) {
        if (it != headers_.end())
            headers_.erase(it);
        return;
    }
    if (it != headers_.end())
        it->second = value;
    else
        headers_.emplace_back(name, value);
}

std::optional<QString> HttpMessage::headerFieldValue(const QString& name) const {
    for (const auto& [fieldName, fieldValue] : headers_) {
        if (sameFieldName(fieldName, name))
            return fieldValue;
    }
    return std::nullopt;
}

std::optional<QString> HttpResponseHead::value(QStringView name) const {
    for (const auto& [fieldName, fieldValue] : fields) {
        if (sameFieldName(fieldName, name))
            return fieldValue;
    }
    return std::nullopt;
}

QStringList HttpResponseHead::values(QStringView name) const {
    QStringList result;
    for (const auto& [fieldName, fieldValue] : fields) {
        if (sameFieldName(fieldName, name))
            result.append(fieldValue);
    }
    return result;
}

std::vector<std::pair<QString, QString>> HttpResponseHead::mergedFields() const {
    std::vector<std::pair<QString, QString>> merged;
    for (const auto& field : fields) {
        auto it = std::find_if(merged.begin(), merged.end(),
                               [&](const auto& seen) { return sameFieldName(seen.first, field.first); });
        if (it == merged.end())
            merged.push_back(field);
        else
            it->second += QStringLiteral(", ") + field.second;
    }
    return merged;
}

namespace {
// What QString::trimmed takes off the ends, for Latin-1 bytes (the no-break space and NEL included).
bool isLatin1Space(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == ' ' || (u >= '\t' && u <= '\r') || u == 0x85 || u == 0xA0;
}

QByteArrayView trimmedLatin1(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isLatin1Space(text[begin]))
        ++begin;
    while (end > begin && isLatin1Space(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}
} // namespace

bool HttpResponseHead::addLine(QByteArrayView line) {
    if (line.isEmpty())
        return true;
    if (line.startsWith("HTTP/")) {
        fields.clear();
        fields.reserve(16); // a usual head's fields without growing
        statusLine = QString::fromLatin1(trimmedLatin1(line));
        const qsizetype space = statusLine.indexOf(u' ');
        httpVersion = space < 0 ? statusLine : statusLine.left(space);
        statusCode = 0;
        if (space >= 0) {
            const QStringView rest = QStringView(statusLine).mid(space + 1);
            const qsizetype end = rest.indexOf(u' ');
            bool ok = false;
            const int code = (end < 0 ? rest : rest.left(end)).toInt(&ok);
            statusCode = ok ? code : 0;
        }
        return false;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !fields.empty()) {
        fields.back().second += u' ' + QString::fromLatin1(trimmedLatin1(line));
        return false;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    fields.emplace_back(QString::fromLatin1(trimmedLatin1(line.first(colon))),
                        QString::fromLatin1(trimmedLatin1(line.sliced(colon + 1))));
    return false;
}

} // namespace net
