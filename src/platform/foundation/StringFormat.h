// printf-style formatting of text, with "%@" for objects, as the system's format strings use it.
//
//   fnd::format(u"Parser - expected %d, read %ld", 5, 7L)        -> "Parser - expected 5, read 7"
//   fnd::format(u"%@: %@", title, message)                          -> "Title: Message"
//
// Supported conversions: %@ (any argument, written as text), %d %i %u %x %X %o %c (integers, with
// the length modifiers h hh l ll q z t j accepted and ignored: arguments carry their own type),
// %f %F %e %E %g %G %a (floating point), %s (UTF-8 C string), %S (UTF-16 text), %p, %%; flags
// "-+ 0#", width and precision (also "*"), and positional arguments ("%2$@"). A missing argument is
// written as "(null)" for %@ and %s and as 0 for numbers; an unknown conversion is copied as it
// stands. Formatting never reads past the given arguments.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace fnd {

// One argument of a format call, captured without copying text.
class FormatArg {
public:
    enum class Type { Null, Signed, Unsigned, Double, Text, Utf8, Pointer, Variant };

    FormatArg() = default;
    FormatArg(std::nullptr_t) {}
    FormatArg(bool v)
        : type_(Type::Signed)
        , i_(v ? 1 : 0) {}
    FormatArg(char v)
        : type_(Type::Signed)
        , i_(v) {}
    FormatArg(signed char v)
        : type_(Type::Signed)
        , i_(v) {}
    FormatArg(unsigned char v)
        : type_(Type::Unsigned)
        , u_(v) {}
    FormatArg(short v)
        : type_(Type::Signed)
        , i_(v) {}
    FormatArg(unsigned short v)
        : type_(Type::Unsigned)
        , u_(v) {}
    FormatArg(int v)
        : type_(Type::Signed)
        , i_(v) {}
    FormatArg(unsigned v)
        : type_(Type::Unsigned)
        , u_(v) {}
    FormatArg(long v)
        : type_(Type::Signed)
        , i_(v) {}
    FormatArg(unsigned long v)
        : type_(Type::Unsigned)
        , u_(v) {}
    FormatArg(long long v)
        : type_(Type::Signed)
        , i_(v) {}
    FormatArg(unsigned long long v)
        : type_(Type::Unsigned)
        , u_(v) {}
    FormatArg(float v)
        : type_(Type::Double)
        , d_(v) {}
    FormatArg(double v)
        : type_(Type::Double)
        , d_(v) {}
    FormatArg(const QString& v)
        : type_(Type::Text)
        , text_(&v) {}
    FormatArg(const char* v)
        : type_(v ? Type::Utf8 : Type::Null)
        , utf8_(v ? v : "") {}
    FormatArg(const std::string& v)
        : type_(Type::Utf8)
        , utf8_(v) {}
    FormatArg(std::string_view v)
        : type_(Type::Utf8)
        , utf8_(v) {}
    FormatArg(const QByteArray& v)
        : type_(Type::Utf8)
        , utf8_(v.constData(), static_cast<size_t>(v.size())) {}
    FormatArg(const QVariant& v)
        : type_(v.isNull() && !v.isValid() ? Type::Null : Type::Variant)
        , variant_(&v) {}
    FormatArg(const Error& v)
        : type_(Type::Variant)
        , error_(&v) {}
    FormatArg(const Date& v)
        : type_(Type::Variant)
        , date_(&v) {}
    template <typename T>
    FormatArg(const std::optional<T>& v)
        : FormatArg(v ? FormatArg(*v) : FormatArg()) {}
    template <typename T, typename = std::enable_if_t<std::is_enum_v<T>>>
    FormatArg(T v)
        : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
    FormatArg(const void* v)
        : type_(v ? Type::Pointer : Type::Null)
        , u_(reinterpret_cast<std::uintptr_t>(v)) {}

    Type type() const { return type_; }
    std::int64_t toSigned() const;
    std::uint64_t toUnsigned() const;
    double toDouble() const;
    // The argument as %@ writes it.
    QString toText() const;
    // The same, appended to `out` (without a copy of the text for a QString argument).
    void appendText(QString& out) const;
    // The text of a Text argument (null for the other types).
    const QString* text() const { return type_ == Type::Text ? text_ : nullptr; }

private:
    Type type_ = Type::Null;
    std::int64_t i_ = 0;
    std::uint64_t u_ = 0;
    double d_ = 0;
    const QString* text_ = nullptr;
    std::string_view utf8_;
    const QVariant* variant_ = nullptr;
    const Error* error_ = nullptr;
    const Date* date_ = nullptr;
};

QString formatArgs(QStringView format, std::initializer_list<FormatArg> args);
// The same over an array of `count` arguments.
QString formatArgs(QStringView format, const FormatArg* args, std::size_t count);

template <typename... Args> QString format(QStringView format, const Args&... args) {
    return formatArgs(format, {FormatArg(args)...});
}

} // namespace fnd
