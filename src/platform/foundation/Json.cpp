/*
 * Converts between JSON bytes and QVariant trees in both directions, with one short-lived object
 * per call. Reading is recursive descent over a cursor that moves forward through the caller's
 * bytes; the first problem stores a message and offset, and empty results then unwind to the top,
 * where the Error is made. Writing walks the tree depth first and appends to one buffer, keeping
 * the path to the current element so that a refusal can say where it happened. Both sides count
 * nesting the same way, the outermost container being level 1, so they share one depth limit.
 */
#include "platform/foundation/Json.h"

#include <QtCore/QStringList>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace fnd {

namespace {

Error readError(const QString& detail, qsizetype offset) {
    return Error::withDescription(
        QString::fromUtf16(kCocoaErrorDomain), kJsonReadCorruptError,
        QStringLiteral("The data couldn\u2019t be read because it isn\u2019t valid JSON: "
                       "%1 at offset %2.")
            .arg(detail)
            .arg(offset));
}

// These are the container types that JsonWriter::value() can write; a container type added there
// has to be added here too, or it is refused at the top level.
bool isContainer(const QVariant& value) {
    const int type = value.metaType().id();
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantList ||
           type == QMetaType::QStringList;
}

// --- Reading ----------------------------------------------------------------------------------

class Parser {
public:
    // Borrows the bytes without copying, so they must outlive the parser. The resulting tree holds
    // its own copies.
    explicit Parser(QByteArrayView data)
        : begin_(reinterpret_cast<const unsigned char*>(data.data()))
        , p_(begin_)
        , end_(begin_ + data.size()) {}

    Result<QVariant> run(const JsonReadOptions& options) {
        // Only the cursor skips the mark. Offsets are still counted from begin_, so in a file with
        // a mark the first character of the text is at offset 3.
        if (end_ - p_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF)
            p_ += 3;
        skipSpace();
        if (p_ == end_)
            return readError(QStringLiteral("no value"), offset());
        if (!options.allowFragments && *p_ != '{' && *p_ != '[')
            return readError(QStringLiteral("the top level is not an object or an array"), offset());
        // The root container is level 1. With a limit of 512, 512 nested arrays are read and the
        // 513th is refused, while a scalar inside the innermost one is still accepted.
        std::optional<QVariant> root = value(1);
        if (root) {
            skipSpace();
            if (p_ != end_)
                fail(QStringLiteral("unexpected content after the value"));
        }
        // Checked before root is dereferenced. An empty root always comes with a message, since
        // each failing path goes through fail(), and trailing content sets a message even though
        // root holds a value.
        if (!error_.isEmpty())
            return readError(error_, errorOffset_);
        return *std::move(root);
    }

private:
    qsizetype offset() const { return p_ - begin_; }

    // Keeps the first message and takes the offset from p_ at that moment, so callers move p_ back
    // beforehand when the error should point at the start of a token. The message must not be
    // empty, because run() detects failure by it. Returning nullopt lets a caller fail and return
    // in one statement.
    std::nullopt_t fail(const QString& message) {
        if (error_.isEmpty()) {
            error_ = message;
            errorOffset_ = offset();
        }
        return std::nullopt;
    }

    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }

    // Leaves p_ alone on a mismatch, so the error in value() points at the word's first letter.
    // What follows the word is not examined here: in "truex" the "true" is consumed and the "x" is
    // refused by whoever reads next.
    bool consumeWord(const char* word) {
        const auto length = static_cast<qsizetype>(std::strlen(word));
        if (end_ - p_ < length || std::memcmp(p_, word, static_cast<size_t>(length)) != 0)
            return false;
        p_ += length;
        return true;
    }

    // Picks the reader from the first byte, which must not be white space; callers skip that
    // beforehand. On success p_ stands just past the value. A literal that does not match leaves
    // the switch and gets the same error as an unknown character.
    std::optional<QVariant> value(int depth) {
        if (p_ == end_)
            return fail(QStringLiteral("unexpected end of the data"));
        switch (*p_) {
        case '{':
            return object(depth);
        case '[':
            return array(depth);
        case '"': {
            std::optional<QString> s = string();
            if (!s)
                return std::nullopt;
            return QVariant(*std::move(s));
        }
        case 't':
            if (consumeWord("true"))
                return QVariant(true);
            break;
        case 'f':
            if (consumeWord("false"))
                return QVariant(false);
            break;
        case 'n':
            if (consumeWord("null"))
                return QVariant();
            break;
        default:
            if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9'))
                return number();
            break;
        }
        return fail(
            QStringLiteral("unexpected character '%1'").arg(QLatin1Char(char(*p_ < 0x80 ? *p_ : '?'))));
    }

    std::optional<QVariant> object(int depth) {
        // Tested on entry, before recursing further, so that hostile or broken nesting cannot
        // exhaust the stack.
        if (depth > kJsonMaxDepth)
            return fail(QStringLiteral("nesting deeper than %1").arg(kJsonMaxDepth));
        ++p_; // '{'
        QVariantMap members;
        skipSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return QVariant(members);
        }
        for (;;) {
            // Reached again after each comma, where a name is required. That is what refuses
            // {"a":1,}, since the empty object was already handled above.
            skipSpace();
            if (p_ == end_ || *p_ != '"')
                return fail(QStringLiteral("expected a member name"));
            std::optional<QString> key = string();
            if (!key)
                return std::nullopt;
            skipSpace();
            if (p_ == end_ || *p_ != ':')
                return fail(QStringLiteral("expected ':' after a member name"));
            ++p_;
            skipSpace();
            std::optional<QVariant> member = value(depth + 1);
            if (!member)
                return std::nullopt;
            // Inserting under an existing key replaces its value, so {"a":1,"a":2} gives 2.
            members.insert(*key, *std::move(member));
            skipSpace();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ != end_ && *p_ == '}') {
                ++p_;
                return QVariant(members);
            }
            return fail(QStringLiteral("expected ',' or '}' in an object"));
        }
    }

    std::optional<QVariant> array(int depth) {
        if (depth > kJsonMaxDepth)
            return fail(QStringLiteral("nesting deeper than %1").arg(kJsonMaxDepth));
        ++p_; // '['
        QVariantList items;
        skipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return QVariant(items);
        }
        for (;;) {
            skipSpace();
            // After a comma a value must follow, so [1,] fails here on the ']' at offset 3. The
            // empty array never gets this far.
            std::optional<QVariant> item = value(depth + 1);
            if (!item)
                return std::nullopt;
            items.append(*std::move(item));
            skipSpace();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ != end_ && *p_ == ']') {
                ++p_;
                return QVariant(items);
            }
            return fail(QStringLiteral("expected ',' or ']' in an array"));
        }
    }

    // Checks the JSON grammar by hand first and converts only afterwards, because from_chars has
    // its own grammar and would, for instance, take "01" or stop quietly before a bad tail. The
    // caller guarantees that p_ is at a '-' or a digit.
    std::optional<QVariant> number() {
        const unsigned char* start = p_;
        // Moves p_ past a run of digits and returns how many there were; 0 means a required digit
        // is missing, as in "1." or "1e+".
        const auto digits = [&] {
            const unsigned char* from = p_;
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
            return p_ - from;
        };
        if (*p_ == '-')
            ++p_;
        if (p_ != end_ && *p_ == '0') {
            ++p_;
            if (p_ != end_ && *p_ >= '0' && *p_ <= '9')
                return fail(QStringLiteral("a number with a leading zero"));
        } else if (digits() == 0) {
            return fail(QStringLiteral("a malformed number"));
        }
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            integral = false;
            if (digits() == 0)
                return fail(QStringLiteral("a malformed number"));
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            integral = false;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (digits() == 0)
                return fail(QStringLiteral("a malformed number"));
        }
        const char* first = reinterpret_cast<const char*>(start);
        const char* last = reinterpret_cast<const char*>(p_);
        // An integer that does not fit qint64 falls through to the double below:
        // 9223372036854775807 stays exact, while 9223372036854775808 becomes a double.
        if (integral) {
            qint64 n = 0;
            if (std::from_chars(first, last, n).ec == std::errc())
                return QVariant(n);
        }
        double d = 0;
        if (std::from_chars(first, last, d).ec != std::errc()) {
            // The whole number has been consumed by now, so the cursor goes back to make the error
            // point at its first character.
            p_ = start;
            return fail(QStringLiteral("a number out of range"));
        }
        return QVariant(d);
    }

    // One UTF-16 code unit pair or unit from "\uXXXX" (p_ after the 'u'); -1 when malformed.
    int hex4() {
        if (end_ - p_ < 4)
            return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = *p_++;
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return -1;
            // Each digit shifts the earlier ones up by four bits: "20AC" goes 2, 32, 522, 8364,
            // which is 0x20AC.
            value = value * 16 + digit;
        }
        return value;
    }

    // Starts at the opening quote and ends past the closing one. Plain ASCII is appended directly;
    // escapes and multi-byte sequences go to helpers that append to out and move p_ themselves, or
    // record the error and return false.
    std::optional<QString> string() {
        ++p_; // '"'
        QString out;
        for (;;) {
            if (p_ == end_) {
                fail(QStringLiteral("unterminated string"));
                return std::nullopt;
            }
            const unsigned char c = *p_;
            if (c == '"') {
                ++p_;
                return out;
            }
            if (c < 0x20) {
                fail(QStringLiteral("a control character in a string"));
                return std::nullopt;
            }
            if (c == '\\') {
                if (!escape(out))
                    return std::nullopt;
                continue;
            }
            if (c < 0x80) {
                out.append(QLatin1Char(char(c)));
                ++p_;
                continue;
            }
            if (!utf8Sequence(out))
                return std::nullopt;
        }
    }

    bool escape(QString& out) {
        // Remembers the backslash, so that a bad escape is reported where it begins and not
        // wherever decoding stopped.
        const unsigned char* at = p_;
        ++p_; // '\'
        if (p_ == end_) {
            fail(QStringLiteral("unterminated string"));
            return false;
        }
        const unsigned char c = *p_++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out.append(QLatin1Char(char(c)));
            return true;
        case 'b':
            out.append(QChar(u'\b'));
            return true;
        case 'f':
            out.append(QChar(u'\f'));
            return true;
        case 'n':
            out.append(QChar(u'\n'));
            return true;
        case 'r':
            out.append(QChar(u'\r'));
            return true;
        case 't':
            out.append(QChar(u'\t'));
            return true;
        case 'u':
            break;
        default:
            p_ = at;
            fail(QStringLiteral("an invalid escape sequence"));
            return false;
        }
        const int unit = hex4();
        if (unit < 0) {
            p_ = at;
            fail(QStringLiteral("an invalid \\u escape"));
            return false;
        }
        // A low half is valid only after a high one, and that case consumes both halves together
        // below. One met here therefore has no partner.
        if (QChar::isLowSurrogate(char16_t(unit))) {
            p_ = at;
            fail(QStringLiteral("an unpaired surrogate escape"));
            return false;
        }
        if (QChar::isHighSurrogate(char16_t(unit))) {
            int low = -1;
            if (end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u') {
                p_ += 2;
                low = hex4();
            }
            if (low < 0 || !QChar::isLowSurrogate(char16_t(low))) {
                p_ = at;
                fail(QStringLiteral("an unpaired surrogate escape"));
                return false;
            }
            out.append(QChar(char16_t(unit)));
            out.append(QChar(char16_t(low)));
            return true;
        }
        out.append(QChar(char16_t(unit)));
        return true;
    }

    // A multi-byte UTF-8 sequence at p_, strictly (no overlong forms, surrogates or values past
    // U+10FFFF).
    bool utf8Sequence(QString& out) {
        const unsigned char lead = *p_;
        int length;
        char32_t cp;
        char32_t minimum;
        // The ranges leave out lead bytes that can never be valid: 80 to BF are continuation
        // bytes, C0 and C1 could only start overlong forms, and F5 upward would pass U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            minimum = 0x10000;
        } else {
            fail(QStringLiteral("invalid UTF-8"));
            return false;
        }
        if (end_ - p_ < length) {
            fail(QStringLiteral("invalid UTF-8"));
            return false;
        }
        for (int i = 1; i < length; ++i) {
            if ((p_[i] & 0xC0) != 0x80) {
                fail(QStringLiteral("invalid UTF-8"));
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro
            // sign.
            cp = (cp << 6) | (p_[i] & 0x3F);
        }
        // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below its minimum of
        // 0x800, ED A0 80 to the surrogate D800, and F4 90 80 80 to 0x110000.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            fail(QStringLiteral("invalid UTF-8"));
            return false;
        }
        // p_ moves only after every check has passed, so the errors above point at the lead byte.
        p_ += length;
        const char32_t units[] = {cp};
        out.append(QString::fromUcs4(units, 1));
        return true;
    }

    const unsigned char* begin_;
    const unsigned char* p_;
    const unsigned char* end_;
    QString error_;
    qsizetype errorOffset_ = 0;
};

// --- Writing ----------------------------------------------------------------------------------

class JsonWriter {
public:
    explicit JsonWriter(const JsonWriteOptions& options)
        : options_(options) {}

    Result<QByteArray> run(const QVariant& root) {
        if (!options_.allowFragments && !isContainer(root))
            return writeError(QStringLiteral("the top level is not an object or an array"));
        // The path still leads to the refused element, because failing calls return without
        // removing their step. A NaN third in the list under "a" is reported at ["a"][2]. Both
        // texts go into one arg() call, so a "%1" inside a key is not taken for a placeholder.
        if (!value(root, 0))
            return writeError(
                QStringLiteral("%1 at %2")
                    .arg(problem_, path_.isEmpty() ? QStringLiteral("the root") : path_.join(QString())));
        return std::move(out_);
    }

private:
    static Error writeError(const QString& detail) {
        return Error::withDescription(
            QString::fromUtf16(kCocoaErrorDomain), kJsonWriteInvalidError,
            QStringLiteral("The value couldn\u2019t be written as JSON: %1.").arg(detail));
    }

    bool fail(const QString& problem) {
        problem_ = problem;
        return false;
    }

    // Does nothing in compact mode, so the callers need no test of their own. Members use their
    // container's level and the closing bracket one less.
    void newline(int level) {
        if (options_.prettyPrinted) {
            out_.append('\n');
            out_.append(QByteArray(level * 2, ' '));
        }
    }

    // Works on UTF-8 bytes, which is enough because the characters that need escaping are all
    // ASCII and no byte of a multi-byte sequence is.
    void string(const QString& text) {
        static constexpr char kHex[] = "0123456789abcdef";
        out_.append('"');
        for (const char c : text.toUtf8()) {
            switch (c) {
            case '"':
                out_.append("\\\"");
                break;
            case '\\':
                out_.append("\\\\");
                break;
            case '/':
                out_.append(options_.escapeSlashes ? "\\/" : "/");
                break;
            case '\b':
                out_.append("\\b");
                break;
            case '\f':
                out_.append("\\f");
                break;
            case '\n':
                out_.append("\\n");
                break;
            case '\r':
                out_.append("\\r");
                break;
            case '\t':
                out_.append("\\t");
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out_.append("\\u00");
                    out_.append(kHex[(c >> 4) & 0xF]);
                    out_.append(kHex[c & 0xF]);
                } else {
                    out_.append(c);
                }
            }
        }
        out_.append('"');
    }

    bool real(double d) {
        // JSON has no notation for infinity or NaN, and to_chars would write them as words.
        if (!std::isfinite(d))
            return fail(QStringLiteral("a number that is not finite"));
        char buffer[32];
        // Gives the shortest text that reads back as the same double, at most 24 characters, so
        // the buffer suffices. A whole number has no fraction, so 1.0 is written as 1 and parse()
        // returns it as a qint64.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
        out_.append(buffer, result.ptr - buffer);
        return true;
    }

    // Chooses by the variant's exact type and never converts an unlisted one to text, so a date is
    // refused instead of being written as a string. Here depth is the level of the enclosing
    // container, 0 at the root.
    bool value(const QVariant& v, int depth) {
        switch (v.metaType().id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            out_.append("null");
            return true;
        case QMetaType::QString:
            string(v.toString());
            return true;
        case QMetaType::Bool:
            out_.append(v.toBool() ? "true" : "false");
            return true;
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
            out_.append(QByteArray::number(v.toLongLong()));
            return true;
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            out_.append(QByteArray::number(v.toULongLong()));
            return true;
        case QMetaType::Double:
        case QMetaType::Float:
            return real(v.toDouble());
        case QMetaType::QStringList:
        case QMetaType::QVariantList:
            return array(v.toList(), depth + 1);
        case QMetaType::QVariantMap:
            return object(v.toMap(), depth + 1);
        default:
            return fail(QStringLiteral("a value of type %1").arg(QString::fromLatin1(v.metaType().name())));
        }
    }

    bool array(const QVariantList& items, int depth) {
        if (depth > kJsonMaxDepth)
            return fail(QStringLiteral("nesting deeper than %1").arg(kJsonMaxDepth));
        out_.append('[');
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i > 0)
                out_.append(',');
            newline(depth);
            path_.append(QStringLiteral("[%1]").arg(i));
            if (!value(items.at(i), depth))
                return false;
            path_.removeLast();
        }
        // An empty container skips both line breaks and stays "[]" even in pretty output.
        if (!items.isEmpty())
            newline(depth - 1);
        out_.append(']');
        return true;
    }

    bool object(const QVariantMap& members, int depth) {
        if (depth > kJsonMaxDepth)
            return fail(QStringLiteral("nesting deeper than %1").arg(kJsonMaxDepth));
        out_.append('{');
        for (auto it = members.cbegin(); it != members.cend(); ++it) {
            if (it != members.cbegin())
                out_.append(',');
            newline(depth);
            string(it.key());
            out_.append(options_.prettyPrinted ? " : " : ":");
            path_.append(QStringLiteral("[\"%1\"]").arg(it.key()));
            if (!value(it.value(), depth))
                return false;
            path_.removeLast();
        }
        if (!members.isEmpty())
            newline(depth - 1);
        out_.append('}');
        return true;
    }

    // Held by reference, so the options must outlive the writer; serialize() uses the writer
    // within a single expression.
    const JsonWriteOptions& options_;
    QByteArray out_;
    QStringList path_;
    QString problem_;
};

} // namespace

Result<QVariant> Json::parse(QByteArrayView data, const JsonReadOptions& options) {
    return Parser(data).run(options);
}

Result<QByteArray> Json::serialize(const QVariant& value, const JsonWriteOptions& options) {
    return JsonWriter(options).run(value);
}

} // namespace fnd
