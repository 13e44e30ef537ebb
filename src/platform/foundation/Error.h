// Error values and results.
//
// A failure is an `Error`: a domain string (mostly reverse-DNS), an integer code and a user-info map.
// Functions that can fail return `Result<T>` (a value or an Error); where an API returns a value and
// reports an error separately, it takes an `Error*` out-parameter that may be null.
#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <optional>
#include <utility>
#include <variant>

namespace fnd {

// Well-known user-info keys.
inline constexpr auto kLocalizedDescriptionKey = u"NSLocalizedDescription";
inline constexpr auto kLocalizedFailureReasonErrorKey = u"NSLocalizedFailureReason";
inline constexpr auto kLocalizedRecoverySuggestionErrorKey = u"NSLocalizedRecoverySuggestion";
inline constexpr auto kUnderlyingErrorKey = u"NSUnderlyingError";
inline constexpr auto kDetailedErrorsKey = u"NSDetailedErrors";
inline constexpr auto kFilePathErrorKey = u"NSFilePath";

// Domains of the platform layer itself.
inline constexpr auto kPosixErrorDomain = u"NSPOSIXErrorDomain";
inline constexpr auto kCocoaErrorDomain = u"NSCocoaErrorDomain";

class Error {
public:
    Error() = default;
    Error(QString domain, qint64 code, QVariantMap userInfo = {})
        : domain_(std::move(domain))
        , code_(code)
        , userInfo_(std::move(userInfo)) {}

    // An error whose user info holds only a localized description.
    static Error withDescription(QString domain, qint64 code, const QString& description);
    // An error for a failed POSIX call: domain kPosixErrorDomain, code errno, the path if given.
    static Error fromErrno(int errnoValue, const QString& path = {});

    const QString& domain() const { return domain_; }
    qint64 code() const { return code_; }
    const QVariantMap& userInfo() const { return userInfo_; }
    QVariantMap& userInfo() { return userInfo_; }

    // The localized description, or a generic text naming domain and code.
    QString localizedDescription() const;
    QString localizedFailureReason() const;
    std::optional<Error> underlyingError() const;

    // "Error Domain=<domain> Code=<code> \"<description>\" UserInfo={...}", for logs.
    QString description() const;

    bool operator==(const Error& other) const {
        return code_ == other.code_ && domain_ == other.domain_ && userInfo_ == other.userInfo_;
    }

private:
    QString domain_;
    qint64 code_ = 0;
    QVariantMap userInfo_;
};

// Writes `error` through an optional out-parameter.
inline void setError(Error* out, Error error) {
    if (out)
        *out = std::move(error);
}

// A value of type T, or the Error that prevented it.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value)
        : data_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error)
        : data_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    template <typename U> T valueOr(U&& fallback) const& {
        return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

    const Error& error() const { return std::get<1>(data_); }

private:
    std::variant<T, Error> data_;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error)
        : error_(std::move(error)) {}

    static Result success() { return {}; }

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

using Status = Result<void>;

} // namespace fnd

Q_DECLARE_METATYPE(fnd::Error)
