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

bool HttpResponseHead::addLine(QStringView line) {
    if (line.isEmpty())
        return true;
    if (line.startsWith(u"HTTP/")) {
        fields.clear();
        statusLine = line.trimmed().toString();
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
    if ((line.front() == u' ' || line.front() == u'\t') && !fields.empty()) {
        fields.back().second += u' ' + line.trimmed().toString();
        return false;
    }
    const qsizetype colon = line.indexOf(u':');
    if (colon <= 0)
        return false;
    fields.emplace_back(line.left(colon).trimmed().toString(), line.mid(colon + 1).trimmed().toString());
    return false;
}

} // namespace net
