/*
 * Turns the JSON text of a push payload into a variant map, checking size, syntax, top-level type,
 * depth and "aps" in that order; the first failed check goes through refuse, which fills the
 * caller's error and returns nothing.
 */
#include "app/shell/RemoteNotificationPayload.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace Qt::StringLiterals;

namespace remote_notification_payload {

// Counts nested containers, with scalars as 0: {} is 1 and {"aps":{"alert":"x"}} is 2.
int depthOf(const QJsonValue& value) {
    int deepest = 0;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            deepest = std::max(deepest, depthOf(it.value()));
        return deepest + 1;
    }
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            deepest = std::max(deepest, depthOf(element));
        return deepest + 1;
    }
    return 0;
}

// Callers may pass no error object; the refusal is then told by the empty result alone. The code,
// 1 to 5, names the failed check.
std::optional<QVariantMap> refuse(fnd::Error* error, qint64 code, const QString& reason) {
    if (error)
        *error = fnd::Error(QString::fromUtf16(RemoteNotificationPayload::kErrorDomain), code,
                            {{u"NSLocalizedDescription"_s, reason}});
    return std::nullopt;
}

} // namespace remote_notification_payload

namespace RemoteNotificationPayload {

std::optional<QVariantMap> userInfoFromJson(const QByteArray& json, fnd::Error* error) {
    using remote_notification_payload::refuse;
    // Comes before parsing, so an oversized text costs no parse.
    if (json.size() > kMaxPayloadBytes)
        return refuse(error, 1,
                      u"The remote notification payload is larger than %1 bytes"_s.arg(kMaxPayloadBytes));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refuse(error, 2,
                      u"The remote notification payload is not JSON: %1"_s.arg(parseError.errorString()));
    if (!document.isObject())
        return refuse(error, 3, u"The remote notification payload is not a JSON object"_s);
    const QJsonObject object = document.object();
    if (remote_notification_payload::depthOf(object) > kMaxDepth)
        return refuse(error, 4, u"The remote notification payload is nested too deeply"_s);
    // The contains() test lets a missing "aps" pass; one that is present but null is refused.
    if (object.contains(u"aps"_s) && !object.value(u"aps"_s).isObject())
        return refuse(error, 5, u"The \"aps\" member of the remote notification payload is not an object"_s);
    return object.toVariantMap();
}

} // namespace RemoteNotificationPayload
