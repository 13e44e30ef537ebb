// The reply to a push Subscribe: the subscription id and the first watermark.
#pragma once

#include "ews/responses/EWSBaseResponse.h"

class EWSSubscribeResponse : public EWSBaseResponse {
public:
    using EWSBaseResponse::EWSBaseResponse;

    bool parse(fnd::Error* error) override;

    const QString& subscriptionId() const { return subscriptionId_; }
    const QString& waterMark() const { return waterMark_; }

private:
    QString subscriptionId_;
    QString waterMark_;
};
