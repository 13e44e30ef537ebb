// Taking over what the management library hands back through its C entry points (see
// TvnWrapperApi.h for the ownership rules).
#pragma once

#include "management/bridge/TvnWrapperApi.h"
#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <optional>

namespace mgmt::detail {

// The text of a malloc'd string, freed; null for a null pointer. `secret` wipes it first.
QString takeString(char* text, bool secret = false);
// The bytes of a buffer, wiped and freed; the buffer is emptied.
QByteArray takeBuffer(TvnWrapperBuffer& buffer);
// The JSON object of a malloc'd text, freed; nullopt for a null pointer or text that is not one JSON
// object (reported on the console with `operation`).
std::optional<QVariantMap> takeJsonObject(char* text, const char* operation);
std::optional<QVariantList> takeJsonArray(char* text, const char* operation);
// The error the library reported (its domain, else the bridge's), freed; nullopt when it reported
// none.
std::optional<fnd::Error> takeError(TvnWrapperError& error);
// Runs `call` with an error slot for the library and hands what it reported to `error`; the call's
// result.
template <typename Call> auto withLibraryError(fnd::Error* error, Call&& call) {
    TvnWrapperError reported{};
    auto result = call(&reported);
    if (auto failure = takeError(reported))
        fnd::setError(error, *failure);
    return result;
}
// `value` as compact JSON text; empty for what JSON cannot carry.
QByteArray jsonText(const QVariant& value);

} // namespace mgmt::detail
