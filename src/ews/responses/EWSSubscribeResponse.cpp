#include "ews/responses/EWSSubscribeResponse.h"

namespace {
const QString kMessage =
    QStringLiteral("//m:SubscribeResponse/m:ResponseMessages/m:SubscribeResponseMessage");
}

bool EWSSubscribeResponse::parse(fnd::Error* error) {
    return parseResponseMessage(kMessage, error, [this](const xml::Document& document) {
        waterMark_ = valueAt(document, kMessage + QStringLiteral("/m:Watermark"));
        subscriptionId_ = valueAt(document, kMessage + QStringLiteral("/m:SubscriptionId"));
    });
}
