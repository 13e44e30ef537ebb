#include "platform/net/HttpMessage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {
// What QString::trimmed takes off the ends, for Latin-1 bytes (the no-break space and NEL included).
[[gnu::always_inline]] inline bool isLatin1Space(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Most bytes are printable ASCII: one comparison tells them.
    if (u > ' ' && u < 0x80)
        return false;
    return u == ' ' || (u >= '\t' && u <= '\r') || u == 0x85 || u == 0xA0;
}

[[gnu::always_inline]] inline QByteArrayView trimmedLatin1(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isLatin1Space(text[begin]))
        ++begin;
    while (end > begin && isLatin1Space(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// The names received in most heads, spelt as servers usually send them, are not made afresh every
// time a head's fields are made texts: a name spelt exactly so is the one shared text (null for any
// other spelling, made as sent). Only the known names of the name's length are compared.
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
    // The table is in order of length: its names of the name's length are one run of it, found by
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

QString fieldNameText(QByteArrayView name) {
    if (const QString* known = knownFieldName(name))
        return *known;
    return QString::fromLatin1(name);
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

// Where the first space of a status line's part is (-1: none): a walk over its first few units,
// without the call of a search made for long texts.
qsizetype firstSpace(QStringView text) {
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] == u' ')
            return at;
    }
    return -1;
}

// The status code of a status line's rest ("200 OK"): up to three digits before a space or the end;
// 0 when it is anything else.
int statusCodeOf(QStringView rest) {
    const qsizetype end = firstSpace(rest);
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

// Whether a name as received (Latin-1 bytes) and another of the same length, as received or as
// text, are the same name: unit by unit where both are ASCII, Qt's comparison of texts only for
// other letters.
template <typename Other> bool sameNameByUnits(QByteArrayView latin1, Other other) {
    for (qsizetype i = 0; i < latin1.size(); ++i) {
        const char16_t x = static_cast<unsigned char>(latin1[i]);
        char16_t y = 0;
        if constexpr (std::is_same_v<Other, QByteArrayView>)
            y = static_cast<unsigned char>(other[i]);
        else
            y = other[i].unicode();
        if (x == y)
            continue;
        if (x >= 0x80 || y >= 0x80) {
            if constexpr (std::is_same_v<Other, QByteArrayView>)
                return sameFieldName(QString::fromLatin1(latin1), QString::fromLatin1(other));
            else
                return sameFieldName(QString::fromLatin1(latin1), other);
        }
        const char16_t lower = x | 0x20;
        if (lower != (y | 0x20) || lower < u'a' || lower > u'z')
            return false;
    }
    return true;
}

// Two names as received that are the same name.
bool sameReceivedName(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && sameNameByUnits(a, b);
}
} // namespace

bool sameFieldNameSlowly(QByteArrayView latin1, QStringView name) {
#if defined(__SSE2__)
    // Most names are asked for as servers spell them: eight units at a time tell the same spelling
    // (the last eight overlapping the ones before), and only a name spelt otherwise is compared unit
    // by unit, case folded.
    const qsizetype size = latin1.size();
    if (size >= 8 && size == name.size()) {
        const auto sameEight = [&](qsizetype at) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(latin1.data() + at));
            const __m128i units = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
            const __m128i other = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name.utf16() + at));
            return _mm_movemask_epi8(_mm_cmpeq_epi16(units, other)) == 0xFFFF;
        };
        bool same = sameEight(size - 8);
        for (qsizetype at = 0; same && at + 8 < size; at += 8)
            same = sameEight(at);
        if (same)
            return true;
    }
#endif
    return sameNameByUnits(latin1, name);
}

std::vector<std::pair<QString, QString>> HttpResponseHead::fields() const {
    std::vector<std::pair<QString, QString>> result;
    result.reserve(fieldList().size());
    for (const Field& field : fieldList())
        result.emplace_back(fieldNameText(nameOf(field)), QString::fromLatin1(valueOf(field)));
    return result;
}

std::optional<QString> HttpResponseHead::value(QStringView name) const {
    if (const auto bytes = valueBytes(name))
        return QString::fromLatin1(*bytes);
    return std::nullopt;
}

std::optional<QByteArrayView> HttpResponseHead::valueBytes(QStringView name) const {
    for (const Field& field : fieldList()) {
        if (named(field, name))
            return valueOf(field);
    }
    return std::nullopt;
}

std::optional<QByteArrayView> HttpResponseHead::onlyValueBytes(QStringView name, bool* several) const {
    std::optional<QByteArrayView> found;
    *several = false;
    for (const Field& field : fieldList()) {
        if (!named(field, name))
            continue;
        if (found) {
            *several = true;
            return std::nullopt;
        }
        found = valueOf(field);
    }
    return found;
}

QStringList HttpResponseHead::values(QStringView name) const {
    QStringList result;
    for (const Field& field : fieldList()) {
        if (named(field, name))
            result.append(QString::fromLatin1(valueOf(field)));
    }
    return result;
}

std::vector<std::pair<QString, QString>> HttpResponseHead::mergedFields() const {
    // Each name's first field, and the fields joined into it.
    std::vector<std::pair<const Field*, QString>> merged;
    merged.reserve(fieldList().size());
    for (const Field& field : fieldList()) {
        auto it = std::find_if(merged.begin(), merged.end(), [&](const auto& seen) {
            return sameReceivedName(nameOf(*seen.first), nameOf(field));
        });
        if (it == merged.end())
            merged.emplace_back(&field, QString::fromLatin1(valueOf(field)));
        else
            it->second += QStringLiteral(", ") + QString::fromLatin1(valueOf(field));
    }
    std::vector<std::pair<QString, QString>> result;
    result.reserve(merged.size());
    for (auto& [field, value] : merged)
        result.emplace_back(fieldNameText(nameOf(*field)), std::move(value));
    return result;
}

std::optional<QString> HttpResponseHead::mergedValue(QStringView name) const {
    std::optional<QString> result;
    for (const Field& field : fieldList()) {
        if (!named(field, name))
            continue;
        if (result)
            *result += QStringLiteral(", ") + QString::fromLatin1(valueOf(field));
        else
            result = QString::fromLatin1(valueOf(field));
    }
    return result;
}

void HttpResponseHead::startBytes() {
    clearFields();
    used_ = 0;
    if (bytes_.isDetached() && bytes_.size() > 0) {
        // The last other holder let go on its own thread: its reads of the bytes come before the
        // writes.
        std::atomic_thread_fence(std::memory_order_acquire);
        return;
    }
    bytes_ = QByteArray(512, Qt::Uninitialized); // a usual head's names and values without growing
}

void HttpResponseHead::clearFields() {
    if (Fields* list = index_.own())
        list->clear(); // its memory kept for the next head's fields
    else
        index_.reset(); // a copy's: left to it
}

HttpResponseHead::Fields& HttpResponseHead::makeOwnFields() {
    // None yet (room for a usual head's fields without growing), or a copy's too.
    return index_.makeOwn(16, index_.get());
}

void HttpResponseHead::appendBytes(QByteArrayView more) {
    if (more.isEmpty())
        return;
    if (used_ + more.size() > bytes_.size()) [[unlikely]]
        bytes_.resize(std::max(bytes_.size() * 2, used_ + more.size()));
    // Written where nobody else holds the array (data() makes it this head's own first).
    std::memcpy(bytes_.data() + used_, more.data(), static_cast<size_t>(more.size()));
    used_ += more.size();
}

void HttpResponseHead::reuseStorageOf(HttpResponseHead&& old) {
    if (fieldCount() == 0 && (!bytes_.isDetached() || bytes_.isEmpty()) && old.bytes_.isDetached()) {
        bytes_.swap(old.bytes_);
        used_ = 0;
    }
    if (const Fields* list = index_.get(); !list || list->capacity() == 0) {
        if (Fields* oldList = old.index_.own()) {
            oldList->clear();
            index_.swap(old.index_);
        }
    }
    if (spareStatusLine_.text.isNull())
        spareStatusLine_.text = std::move(old.statusLine);
    old.statusCode = 0;
    old.statusLine = QString();
    old.httpVersion = QString();
    old.bytes_ = QByteArray();
    old.used_ = 0;
    old.clearFields();
    old.spareStatusLine_.text = QString();
}

void HttpResponseHead::clearKeepingStorage() {
    if (spareStatusLine_.text.isNull())
        spareStatusLine_.text = std::move(statusLine);
    statusLine = QString();
    statusCode = 0;
    httpVersion = QString(); // one of the shared texts of the versions, or the status line's
    clearFields();
}

bool HttpResponseHead::addLine(QByteArrayView line) {
    if (line.isEmpty())
        return true;
    if (line.size() >= 5 && std::memcmp(line.data(), "HTTP/", 5) == 0) {
        // The fields of an earlier head (an interim one, an authentication leg's) go: this head's
        // are written over their bytes.
        startBytes();
        if (statusLine.isNull())
            statusLine = std::move(spareStatusLine_.text);
        assignLatin1(statusLine, trimmedLatin1(line));
        const qsizetype space = firstSpace(statusLine);
        httpVersion = space < 0 ? statusLine : httpVersionText(QStringView(statusLine).left(space));
        statusCode = space < 0 ? 0 : statusCodeOf(QStringView(statusLine).mid(space + 1));
        return false;
    }
    if ((line.front() == ' ' || line.front() == '\t') && fieldCount() > 0) {
        // A folded line continues the last field's value, which ends the bytes.
        const QByteArrayView more = trimmedLatin1(line);
        appendBytes(" ");
        appendBytes(more);
        ownFields().back().valueLength += 1 + more.size();
        return false;
    }
    const auto* colonAt =
        static_cast<const char*>(std::memchr(line.data(), ':', static_cast<size_t>(line.size())));
    const qsizetype colon = colonAt ? colonAt - line.data() : -1;
    if (colon <= 0)
        return false;
    const QByteArrayView name = trimmedLatin1(line.first(colon));
    const QByteArrayView value = trimmedLatin1(line.sliced(colon + 1));
    // The name, the colon and the value as they stand in the line: one copy.
    const QByteArrayView kept(name.data(), value.data() + value.size() - name.data());
    Field field;
    field.nameAt = used_;
    field.nameLength = name.size();
    field.valueAt = used_ + (value.data() - name.data());
    field.valueLength = value.size();
    appendBytes(kept);
    ownFields().push_back(field);
    return false;
}

} // namespace net
