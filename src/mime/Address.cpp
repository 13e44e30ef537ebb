#include "mime/Address.h"

#include "mime/EncoderUtil.h"

QString Address::toHeader() const {
    if (displayName.isNull())
        return emailAddress.isNull() ? QStringLiteral("") : emailAddress;
    return EncoderUtil::encodeAddressDisplayName(displayName) + QStringLiteral(" <") + emailAddress +
           QStringLiteral(">");
}
