#include "management/bridge/WrapperInterop.h"

#include "logging/framework/LogFramework.h"
#include "management/bridge/TvnZulDylibHelper.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/StringFormat.h"

#include <cstdlib>
#include <cstring>
#include <openssl/crypto.h>

namespace mgmt::detail {

QString takeString(char* text, bool secret) {
    if (!text)
        return {};
    QString value = QString::fromUtf8(text);
    if (secret)
        OPENSSL_cleanse(text, std::strlen(text));
    std::free(text);
    return value;
}

QByteArray takeBuffer(TvnWrapperBuffer& buffer) {
    QByteArray bytes;
    if (buffer.data) {
        bytes = QByteArray(reinterpret_cast<const char*>(buffer.data), static_cast<qsizetype>(buffer.length));
        OPENSSL_cleanse(buffer.data, buffer.length);
        std::free(buffer.data);
    }
    buffer.data = nullptr;
    buffer.length = 0;
    return bytes;
}

namespace {
std::optional<QVariant> takeJson(char* text, const char* operation) {
    if (!text)
        return std::nullopt;
    const QByteArray bytes(text);
    std::free(text);
    auto parsed = fnd::Json::parse(bytes);
    if (!parsed.ok()) {
        logfw::consoleLog(fnd::format(u"%s: the library's answer is not JSON: %@", operation,
                                      parsed.error().localizedDescription()));
        return std::nullopt;
    }
    return parsed.value();
}
} // namespace

std::optional<QVariantMap> takeJsonObject(char* text, const char* operation) {
    auto value = takeJson(text, operation);
    if (!value)
        return std::nullopt;
    if (value->typeId() != QMetaType::QVariantMap) {
        logfw::consoleLog(fnd::format(u"%s: the library's answer is no dictionary", operation));
        return std::nullopt;
    }
    return value->toMap();
}

std::optional<QVariantList> takeJsonArray(char* text, const char* operation) {
    auto value = takeJson(text, operation);
    if (!value)
        return std::nullopt;
    if (value->typeId() != QMetaType::QVariantList) {
        logfw::consoleLog(fnd::format(u"%s: the library's answer is no array", operation));
        return std::nullopt;
    }
    return value->toList();
}

std::optional<fnd::Error> takeError(TvnWrapperError& error) {
    const bool reported = error.code != 0 || error.message || error.domain;
    const QString domain = takeString(error.domain);
    const QString message = takeString(error.message);
    const long code = error.code;
    error = TvnWrapperError{};
    if (!reported)
        return std::nullopt;
    return fnd::Error::withDescription(
        domain.isEmpty() ? QString::fromUtf16(kZulErrorDomain) : domain, code,
        message.isEmpty() ? QStringLiteral("The management library reported a failure.") : message);
}

QByteArray jsonText(const QVariant& value) {
    auto text = fnd::Json::serialize(value);
    return text.ok() ? text.value() : QByteArray();
}

} // namespace mgmt::detail
