/*
 * Extracts the subscription id and watermark from a Subscribe reply through the base class's
 * shared parsing.
 */
#include "ews/responses/EWSSubscribeResponse.h"

namespace {
const QString kSubscribeMessage =
    QStringLiteral("//m:SubscribeResponse/m:ResponseMessages/m:SubscribeResponseMessage");
}

bool EWSSubscribeResponse::parse(fnd::Error* error) {
    // The reader also runs for an error reply, where absent elements leave both fields null.
    return parseResponseMessage(kSubscribeMessage, error, [this](const xml::Document& document) {
        waterMark_ = valueAt(document, kSubscribeMessage + QStringLiteral("/m:Watermark"));
        subscriptionId_ = valueAt(document, kSubscribeMessage + QStringLiteral("/m:SubscriptionId"));
    });
}
