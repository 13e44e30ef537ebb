#include "platform/net/HttpMessage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace net {

void HttpMessage::setHeaderFieldValue(const QString& name, const QString& value) {
    auto it = std::find_if(headers_.begin(), headers_.end(),
                           [&](const auto& field) { return sameFieldName(field.first, name); });
    if (value.isNull()) {
        if (it != headers_.end())
            headers_.erase(it);
        return;
    }
    if (it != headers_.end()) {
        it->second = value;
        return;
    }
    if (headers_.empty())
        headers_.reserve(8); // a usual request's fields without growing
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
    merged.reserve(fields.size());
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
    // Most bytes are printable ASCII: one comparison tells them.
    if (u > ' ' && u < 0x80)
        return false;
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

// The names received in most heads, spelt as servers usually send them, are not made afresh for
// every response: a name spelt exactly so is the one shared text (null for any other spelling, kept
// as sent). Only the known names of the line's length are compared, byte by byte.
const QString* knownFieldName(QByteArrayView name) {
    using namespace Qt::StringLiterals;
    struct Known {
        QLatin1StringView bytes;
        QString text;
    };
    static const Known kKnownNames[] = {
        {"Date"_L1, u"Date"_s},
        {"Vary"_L1, u"Vary"_s},
        {"ETag"_L1, u"ETag"_s},
        {"Server"_L1, u"Server"_s},
        {"Pragma"_L1, u"Pragma"_s},
        {"Expires"_L1, u"Expires"_s},
        {"Location"_L1, u"Location"_s},
        {"Connection"_L1, u"Connection"_s},
        {"Keep-Alive"_L1, u"Keep-Alive"_s},
        {"Set-Cookie"_L1, u"Set-Cookie"_s},
        {"Content-Type"_L1, u"Content-Type"_s},
        {"X-Powered-By"_L1, u"X-Powered-By"_s},
        {"Last-Modified"_L1, u"Last-Modified"_s},
        {"Accept-Ranges"_L1, u"Accept-Ranges"_s},
        {"Cache-Control"_L1, u"Cache-Control"_s},
        {"Content-Length"_L1, u"Content-Length"_s},
        {"WWW-Authenticate"_L1, u"WWW-Authenticate"_s},
        {"Content-Encoding"_L1, u"Content-Encoding"_s},
        {"Transfer-Encoding"_L1, u"Transfer-Encoding"_s},
        {"Proxy-Authenticate"_L1, u"Proxy-Authenticate"_s},
    };
    // The table is in order of length: its names of the line's length are one run of it, found by
    // the length at once (no known name is longer than kLongest).
    constexpr qsizetype kLongest = 63;
    struct Run {
        std::uint8_t begin = 0;
        std::uint8_t end = 0;
    };
    static const auto kRuns = [] {
        std::array<Run, kLongest + 1> runs{};
        for (std::size_t i = 0; i < std::size(kKnownNames); ++i) {
            const qsizetype length = kKnownNames[i].bytes.size();
            if (length > kLongest)
                continue;
            Run& run = runs[static_cast<std::size_t>(length)];
            if (run.begin == run.end)
                run.begin = static_cast<std::uint8_t>(i);
            run.end = static_cast<std::uint8_t>(i + 1);
        }
        return runs;
    }();
    const qsizetype size = name.size();
    if (size <= 0 || size > kLongest)
        return nullptr;
    const Run run = kRuns[static_cast<std::size_t>(size)];
    for (const Known* known = kKnownNames + run.begin; known != kKnownNames + run.end; ++known) {
        if (known->bytes.front() == name.front() &&
            std::memcmp(known->bytes.data(), name.data(), static_cast<size_t>(size)) == 0)
            return &known->text;
    }
    return nullptr;
}

// The same for the versions of the status line.
QString httpVersionText(QStringView version) {
    using namespace Qt::StringLiterals;
    static const QString kHttp11 = u"HTTP/1.1"_s;
    static const QString kHttp10 = u"HTTP/1.0"_s;
    if (version == kHttp11)
        return kHttp11;
    if (version == kHttp10)
        return kHttp10;
    return version.toString();
}
} // namespace

namespace {
// `text` written over with `latin1` where nobody else holds it (its memory then reused when large
// enough), else a text of its own.
void assignLatin1(QString& text, QByteArrayView latin1) {
    if (!text.isDetached()) {
        text = QString::fromLatin1(latin1);
        return;
    }
    // The last other holder let go on its own thread: its reads of the text come before the write.
    std::atomic_thread_fence(std::memory_order_acquire);
    text = QLatin1StringView(latin1);
}
} // namespace

void HttpResponseHead::reuseStorageOf(HttpResponseHead&& old) {
    old.spareFieldsOfThisHead();
    if (spare_.fields.empty()) {
        spare_.fields.swap(old.spare_.fields);
        spare_.used = 0;
    } else {
        for (auto& field : old.spare_.fields)
            spare_.fields.push_back(std::move(field));
        old.spare_.fields.clear();
    }
    if (fields.empty())
        fields.swap(old.fields); // empty, with its room
    if (spare_.statusLine.isNull())
        spare_.statusLine = std::move(old.statusLine);
    old.statusCode = 0;
    old.statusLine = QString();
    old.httpVersion = QString();
    old.fields.clear();
    old.spare_ = Spare();
    old.spare_.used = 0;
}

void HttpResponseHead::clearKeepingStorage() {
    spareFieldsOfThisHead();
    if (spare_.statusLine.isNull())
        spare_.statusLine = std::move(statusLine);
    statusLine = QString();
    statusCode = 0;
    httpVersion = QString(); // one of the shared texts of the versions, or the status line's
}

void HttpResponseHead::spareFieldsOfThisHead() {
    if (spare_.used == spare_.fields.size()) {
        // Every spare text was taken (the usual case): the fields are the spare ones now, and the
        // emptied entries left are the room of the fields to come.
        spare_.fields.swap(fields);
        fields.clear();
    } else {
        // Only the spare texts left and the fields stay.
        spare_.fields.erase(spare_.fields.begin(),
                            spare_.fields.begin() + static_cast<std::ptrdiff_t>(spare_.used));
        for (auto& field : fields)
            spare_.fields.push_back(std::move(field));
        fields.clear();
    }
    spare_.used = 0;
}

namespace {
// The status code of a status line's rest ("200 OK"): up to three digits before a space or the end;
// 0 when it is anything else.
int statusCodeOf(QStringView rest) {
    const qsizetype end = rest.indexOf(u' ');
    const QStringView digits = end < 0 ? rest : rest.left(end);
    const auto digit = [&](qsizetype at) {
        const char16_t c = digits[at].unicode();
        return c >= u'0' && c <= u'9' ? c - u'0' : -1;
    };
    if (digits.size() == 3 && digit(0) >= 0 && digit(1) >= 0 && digit(2) >= 0)
        return digit(0) * 100 + digit(1) * 10 + digit(2);
    bool ok = false;
    const int code = digits.toInt(&ok);
    return ok ? code : 0;
}
} // namespace

bool HttpResponseHead::addLine(QByteArrayView line) {
    if (line.isEmpty())
        return true;
    if (line.size() >= 5 && std::memcmp(line.data(), "HTTP/", 5) == 0) {
        // The fields of an earlier head (an interim one, an authentication leg's) become spare
        // texts for this one.
        spareFieldsOfThisHead();
        fields.reserve(16); // a usual head's fields without growing
        if (statusLine.isNull())
            statusLine = std::move(spare_.statusLine);
        assignLatin1(statusLine, trimmedLatin1(line));
        const qsizetype space = statusLine.indexOf(u' ');
        httpVersion = space < 0 ? statusLine : httpVersionText(QStringView(statusLine).left(space));
        statusCode = space < 0 ? 0 : statusCodeOf(QStringView(statusLine).mid(space + 1));
        return false;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !fields.empty()) {
        fields.back().second += u' ' + QString::fromLatin1(trimmedLatin1(line));
        return false;
    }
    const auto* colonAt =
        static_cast<const char*>(std::memchr(line.data(), ':', static_cast<size_t>(line.size())));
    const qsizetype colon = colonAt ? colonAt - line.data() : -1;
    if (colon <= 0)
        return false;
    const QByteArrayView name = trimmedLatin1(line.first(colon));
    const QByteArrayView value = trimmedLatin1(line.sliced(colon + 1));
    if (spare_.used < spare_.fields.size()) {
        auto field = std::move(spare_.fields[spare_.used++]);
        if (const QString* known = knownFieldName(name))
            field.first = *known;
        else
            assignLatin1(field.first, name);
        assignLatin1(field.second, value);
        fields.push_back(std::move(field));
        return false;
    }
    const QString* known = knownFieldName(name);
    fields.emplace_back(known ? *known : QString::fromLatin1(name), QString::fromLatin1(value));
    return false;
}

} // namespace net
