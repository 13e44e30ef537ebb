/*
 * Expands a printf-style format string in one left-to-right pass, copying plain text and turning
 * each directive into text. formatArgs parses a directive into a Spec, fetches its argument as a
 * FormatArg and asks it for the integer, double or text that the conversion letter needs. Flagged,
 * sized or floating-point numbers go through snprintf with a rebuilt specification, plain decimals
 * take a shorter path, and text is cut and padded here. Objects held in a QVariant are written by
 * variantText, which recurses through lists and maps. Arguments only point at the caller's values,
 * so those must outlive the call.
 */
#include "platform/foundation/StringFormat.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QStringList>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace fnd {

namespace {

// Declared ahead because listText and mapText call it for their elements while it calls them for
// nested containers.
QString variantText(const QVariant& v);

// Writes the elements in order, so 1 and "a" give "(1, a)" and an empty list gives "()". Strings
// are not quoted or escaped.
QString listText(const QVariantList& list) {
    QStringList parts;
    parts.reserve(list.size());
    for (const QVariant& item : list)
        parts << variantText(item);
    return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// QMap iterates in key order, so equal maps give equal text: "{a = 1; b = 2;}". Each entry carries
// its own semicolon, the last one included.
QString mapText(const QVariantMap& map) {
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts << it.key() + QStringLiteral(" = ") + variantText(it.value()) + QStringLiteral(";");
    return QStringLiteral("{") + parts.join(QStringLiteral(" ")) + QStringLiteral("}");
}

// The zone suffix is fixed text, not read from the value, so the result relies on toQDateTime
// giving the time in UTC.
QString dateText(const Date& date) {
    return date.toQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

// Uses the fewest digits that read back as the same double, so 0.1 gives "0.1" and 5.0 gives "5".
QString doubleText(double d) {
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// Picks the text by the stored type. Types whose QVariant::toString would differ from the wanted
// form, or that need recursion, are handled first; integers and strings, among others, fall
// through to toString.
QString variantText(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QStringLiteral("(null)");
    switch (v.typeId()) {
    // toString would give "true" or "false" here.
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return doubleText(v.toDouble());
    case QMetaType::QVariantList:
        return listText(v.toList());
    case QMetaType::QVariantMap:
        return mapText(v.toMap());
    case QMetaType::QStringList:
        // A string list is widened to a list of variants so that it shares the layout of listText.
        return listText(QVariant(v.toStringList()).toList());
    case QMetaType::QByteArray:
        return QStringLiteral("<") + QString::fromLatin1(v.toByteArray().toHex()) + QStringLiteral(">");
    default:
        break;
    }
    // Date and Error are registered with Qt at run time and have no constant type id to use as a
    // case label, so their meta types are compared instead.
    if (v.canConvert<Date>() && v.metaType() == QMetaType::fromType<Date>())
        return dateText(v.value<Date>());
    if (v.metaType() == QMetaType::fromType<Error>())
        return v.value<Error>().description();
    return v.toString();
}

// `spec` is built by numericSpec from checked pieces: one conversion matching `value`'s type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string printfToString(const std::string& spec, auto value) {
    // Enough for ordinary numbers without a heap allocation; longer results take the second pass
    // below.
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    if (n < 0)
        return {};
    // snprintf returns the length without the terminating null. A result of exactly 128 characters
    // therefore did not fit, which is why the comparison is strict.
    if (static_cast<size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<size_t>(n));
    // One extra character leaves room for the null that snprintf writes, and the resize drops it
    // again: "%200lld" gives n = 200, a buffer of 201 and a string of 200.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(static_cast<size_t>(n));
    return big;
}
#pragma GCC diagnostic pop

// The parsed middle of one directive. A width or precision of -1 means that none was given, which
// differs from an explicit 0. leftAlign repeats the '-' in flags because pad looks only at
// leftAlign while printf looks only at flags.
struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    bool leftAlign = false;
};

// Applies precision and width to text that does not go through printf. Cutting comes before
// filling, so "abcdef" under "%5.3@" becomes "abc" and then "  abc". Lengths count UTF-16 units,
// and the fill is spaces even when the '0' flag is set.
QString pad(QString text, const Spec& spec) {
    if (spec.precision >= 0 && text.size() > spec.precision)
        text.truncate(spec.precision);
    if (spec.width > text.size()) {
        const QString fill(spec.width - text.size(), QLatin1Char(' '));
        text = spec.leftAlign ? text + fill : fill + text;
    }
    return text;
}

// Rebuilds the directive for snprintf from the parsed parts. The length modifier comes from the
// caller, not from the format string, so it matches the C++ type passed along: flags "-", width 8,
// precision 2 and 'f' give "%-8.2f", and a "%5d" becomes "%5lld".
std::string numericSpec(const Spec& spec, const char* length, char conversion) {
    std::string s = "%" + spec.flags;
    if (spec.width >= 0)
        s += std::to_string(spec.width);
    if (spec.precision >= 0)
        s += "." + std::to_string(spec.precision);
    s += length;
    s += conversion;
    return s;
}

} // namespace

std::int64_t FormatArg::toSigned() const {
    switch (type_) {
    case Type::Signed:
        return i_;
    case Type::Unsigned:
    case Type::Pointer:
        return static_cast<std::int64_t>(u_);
    case Type::Double:
        return static_cast<std::int64_t>(d_);
    case Type::Text:
        return text_->toLongLong();
    case Type::Utf8:
        return QByteArray(utf8_.data(), static_cast<qsizetype>(utf8_.size())).toLongLong();
    case Type::Variant:
        // Error and Date arguments also have type Variant but leave variant_ null, so the pointer
        // has to be tested.
        return variant_ ? variant_->toLongLong() : 0;
    case Type::Null:
        break;
    }
    return 0;
}

// Unsigned values and pointers are returned directly to keep their full 64-bit range; the rest go
// through toSigned, so a negative value wraps modulo 2^64.
std::uint64_t FormatArg::toUnsigned() const {
    if (type_ == Type::Unsigned || type_ == Type::Pointer)
        return u_;
    return static_cast<std::uint64_t>(toSigned());
}

double FormatArg::toDouble() const {
    switch (type_) {
    case Type::Double:
        return d_;
    case Type::Signed:
        return static_cast<double>(i_);
    case Type::Unsigned:
        return static_cast<double>(u_);
    case Type::Text:
        return text_->toDouble();
    case Type::Variant:
        return variant_ ? variant_->toDouble() : 0;
    default:
        return 0;
    }
}

QString FormatArg::toText() const {
    switch (type_) {
    case Type::Null:
        return QStringLiteral("(null)");
    case Type::Signed:
        return QString::number(i_);
    case Type::Unsigned:
        return QString::number(u_);
    case Type::Double:
        return doubleText(d_);
    case Type::Text:
        return *text_;
    case Type::Utf8:
        return QString::fromUtf8(utf8_.data(), static_cast<qsizetype>(utf8_.size()));
    case Type::Pointer:
        return QStringLiteral("0x") + QString::number(u_, 16);
    case Type::Variant:
        // For type Variant exactly one of error_, date_ and variant_ is set by the constructors.
        // The first two must be ruled out before variant_ is dereferenced.
        if (error_)
            return error_->description();
        if (date_)
            return dateText(*date_);
        return variantText(*variant_);
    }
    return {};
}

// Gives the same characters as toText; a Text argument is appended straight from the caller's
// string, without a temporary QString.
void FormatArg::appendText(QString& out) const {
    switch (type_) {
    case Type::Text:
        out += *text_;
        return;
    default:
        out += toText();
        return;
    }
}

namespace {
// A plain "%d" / "%u" (no flags, width or precision), written without printf.
template <typename Integer> void appendDecimal(QString& out, Integer value) {
    // The longest 64-bit values, such as -9223372036854775808, take 20 characters. to_chars writes
    // no terminating null, so the length comes from the returned pointer.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out += QLatin1String(digits, static_cast<qsizetype>(result.ptr - digits));
}

bool isPlain(const Spec& spec) {
    return spec.flags.empty() && spec.width < 0 && spec.precision < 0;
}
} // namespace

QString formatArgs(QStringView format, std::initializer_list<FormatArg> argList) {
    return formatArgs(format, argList.begin(), argList.size());
}

QString formatArgs(QStringView format, const FormatArg* args, std::size_t argCount) {
    // Stands in for an argument index past the end. Being of type Null, it reads as "(null)" in
    // text and as 0 in numbers.
    const FormatArg missing;
    // Index of the next sequential argument. A '*' advances it as well, while a directive with a
    // position leaves it alone.
    size_t nextArg = 0;
    auto argAt = [&](size_t index) -> const FormatArg& { return index < argCount ? args[index] : missing; };

    QString out;
    out.reserve(format.size() + 16 * static_cast<qsizetype>(argCount));
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            const qsizetype start = i;
            // Collects the whole run up to the next '%' so that it is appended in one piece.
            while (i < n && format[i] != QLatin1Char('%'))
                ++i;
            out += format.mid(start, i - start);
            continue;
        }
        // Remembered so that an incomplete or unknown directive can be copied out as it was
        // written.
        const qsizetype specStart = i++;
        if (i < n && format[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // Reads ASCII digits at i and reports whether there were any; value becomes 0 when there
        // were none. Limiting after each digit keeps the product within int: at most 100000 * 10 +
        // 9. The check against 128 is needed because isDigit also accepts digits of other scripts.
        auto readNumber = [&](int& value) {
            bool any = false;
            value = 0;
            while (i < n && format[i].isDigit() && format[i].unicode() < 128) {
                value = std::min(value * 10 + (format[i].unicode() - '0'), 100000);
                ++i;
                any = true;
            }
            return any;
        };
        // Positional argument "N$".
        std::optional<size_t> position;
        {
            // Digits after '%' may be a position or the flags and width, and only a following '$'
            // tells. In "%2$@" they select index 1; in "%05d" the scan goes back so that '0' is
            // read again as a flag and 5 as the width.
            const qsizetype save = i;
            int number = 0;
            if (readNumber(number) && i < n && format[i] == QLatin1Char('$') && number > 0) {
                position = static_cast<size_t>(number - 1);
                ++i;
            } else {
                i = save;
            }
        }
        Spec spec;
        while (i < n) {
            const char16_t f = format[i].unicode();
            if (f == '-' || f == '+' || f == ' ' || f == '0' || f == '#') {
                if (f == '-')
                    spec.leftAlign = true;
                spec.flags += static_cast<char>(f);
                ++i;
            } else if (f == '\'') {
                ++i; // grouping flag: accepted, not applied
            } else {
                break;
            }
        }
        if (i < n && format[i] == QLatin1Char('*')) {
            ++i;
            spec.width = static_cast<int>(argAt(nextArg++).toSigned());
            // A negative width argument means left alignment, as in C: -8 becomes width 8 with
            // '-'. Both leftAlign and flags are set, for pad and printf respectively.
            if (spec.width < 0) {
                spec.leftAlign = true;
                spec.flags += '-';
                spec.width = -spec.width;
            }
            spec.width = std::min(spec.width, 100000);
        } else {
            int w = 0;
            if (readNumber(w))
                spec.width = w;
        }
        if (i < n && format[i] == QLatin1Char('.')) {
            ++i;
            if (i < n && format[i] == QLatin1Char('*')) {
                ++i;
                // A negative precision argument becomes -1, which counts as no precision at all.
                spec.precision =
                    static_cast<int>(std::clamp<std::int64_t>(argAt(nextArg++).toSigned(), -1, 100000));
            } else {
                int p = 0;
                // The result is ignored on purpose: a '.' without digits means precision 0, so
                // "%.f" acts like "%.0f".
                readNumber(p);
                spec.precision = p;
            }
        }
        // Length modifiers are skipped because the FormatArg knows its own type: "%hhd" with 300
        // writes "300".
        while (i < n) {
            const char16_t l = format[i].unicode();
            if (l == 'h' || l == 'l' || l == 'q' || l == 'L' || l == 'z' || l == 't' || l == 'j')
                ++i;
            else
                break;
        }
        // The string ended before a conversion letter, so the tail is kept as text: "100%" stays
        // "100%".
        if (i >= n) {
            out += format.mid(specStart);
            break;
        }
        const char16_t conversion = format[i++].unicode();
        // Called only inside the cases that use a value, so an unknown conversion letter does not
        // use up an argument.
        auto takeArg = [&]() -> const FormatArg& { return argAt(position ? *position : nextArg++); };
        switch (conversion) {
        case '@':
            // Without flags or sizes there is nothing to pad, and the text can be appended without
            // a temporary.
            if (isPlain(spec))
                takeArg().appendText(out);
            else
                out += pad(takeArg().toText(), spec);
            break;
        case 's':
        case 'S': {
            const FormatArg& arg = takeArg();
            out += pad(arg.type() == FormatArg::Type::Null ? QStringLiteral("(null)") : arg.toText(), spec);
            break;
        }
        case 'd':
        case 'i':
            if (isPlain(spec)) {
                appendDecimal(out, static_cast<long long>(takeArg().toSigned()));
                break;
            }
            out += QString::fromStdString(
                printfToString(numericSpec(spec, "ll", 'd'), static_cast<long long>(takeArg().toSigned())));
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (conversion == 'u' && isPlain(spec)) {
                appendDecimal(out, static_cast<unsigned long long>(takeArg().toUnsigned()));
                break;
            }
            out += QString::fromStdString(
                printfToString(numericSpec(spec, "ll", static_cast<char>(conversion)),
                               static_cast<unsigned long long>(takeArg().toUnsigned())));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            out += QString::fromStdString(
                printfToString(numericSpec(spec, "", static_cast<char>(conversion)), takeArg().toDouble()));
            break;
        case 'c':
        case 'C': {
            const auto code = static_cast<char32_t>(takeArg().toUnsigned());
            // Going through UCS-4 lets a code above U+FFFF become a surrogate pair, which pad then
            // counts as two units.
            out += pad(QString::fromUcs4(&code, 1), spec);
            break;
        }
        case 'p':
            // Built by hand instead of with printf's own 'p', whose output is
            // implementation-defined; a null pointer gives "0x0".
            out += pad(QStringLiteral("0x") + QString::number(takeArg().toUnsigned(), 16), spec);
            break;
        default:
            // Unknown conversion: copy the directive unchanged.
            out += format.mid(specStart, i - specStart);
            break;
        }
    }
    return out;
}

} // namespace fnd
