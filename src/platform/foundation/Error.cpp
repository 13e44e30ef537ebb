/*
 * Builds Error values and turns their user-info map back into text or a nested Error. The two
 * factories store their text under the key that localizedDescription reads first, so a description
 * given at creation is the one shown later. description is the log form and calls itself for
 * errors held inside the map.
 */
#include "platform/foundation/Error.h"

#include <QtCore/QStringList>
#include <cstring>

namespace fnd {

Error Error::withDescription(QString domain, qint64 code, const QString& description) {
    QVariantMap info;
    info.insert(QString::fromUtf16(kLocalizedDescriptionKey), description);
    return Error(std::move(domain), code, std::move(info));
}

Error Error::fromErrno(int errnoValue, const QString& path) {
    QVariantMap info;
    info.insert(QString::fromUtf16(kLocalizedDescriptionKey),
                QString::fromLocal8Bit(std::strerror(errnoValue)));
    // An empty path adds no entry, so the map then holds the description alone.
    if (!path.isEmpty())
        info.insert(QString::fromUtf16(kFilePathErrorKey), path);
    return Error(QString::fromUtf16(kPosixErrorDomain), errnoValue, std::move(info));
}

QString Error::localizedDescription() const {
    const QVariant description = userInfo_.value(QString::fromUtf16(kLocalizedDescriptionKey));
    if (description.isValid() && !description.toString().isEmpty())
        return description.toString();
    // With domain NSPOSIXErrorDomain, code 2 and no stored description, the text ends in
    // "(NSPOSIXErrorDomain error 2.)".
    return QStringLiteral("The operation couldn\u2019t be completed. (%1 error %2.)").arg(domain_).arg(code_);
}

QString Error::localizedFailureReason() const {
    return userInfo_.value(QString::fromUtf16(kLocalizedFailureReasonErrorKey)).toString();
}

std::optional<Error> Error::underlyingError() const {
    const QVariant underlying = userInfo_.value(QString::fromUtf16(kUnderlyingErrorKey));
    // A missing key yields an invalid QVariant, which cannot convert, so it ends in nullopt.
    if (underlying.canConvert<Error>())
        return underlying.value<Error>();
    return std::nullopt;
}

QString Error::description() const {
    QStringList pairs;
    // QVariantMap iterates in key order, so equal errors print alike.
    for (auto it = userInfo_.cbegin(); it != userInfo_.cend(); ++it) {
        const QVariant& v = it.value();
        const QString text = v.canConvert<Error>() ? v.value<Error>().description() : v.toString();
        pairs << it.key() + QStringLiteral("=") + text;
    }
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\" UserInfo={%4}")
        .arg(domain_)
        .arg(code_)
        .arg(localizedDescription(), pairs.join(QStringLiteral(", ")));
}

} // namespace fnd
