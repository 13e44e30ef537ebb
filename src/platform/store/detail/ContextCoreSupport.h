// Helpers shared by the files of ContextCore: the store's errors, the key of the changes in a
// notification's user info, and SQL placeholders for key lists.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/store/StoreError.h"

#include <QtCore/QString>
#include <cstddef>

namespace store::detail {

// Keys bound in one "IN (...)" list.
inline constexpr int kKeysPerStatement = 500;
// Rounds of will-save hooks that may change objects again before a save gives up.
inline constexpr int kMaxWillSaveRounds = 100;

// The key of the ObjectChanges in the user info of the did-save and objects-did-change notifications.
inline const QString& changesKey() {
    static const QString key = QStringLiteral("changes");
    return key;
}

inline fnd::Error coreError(qint64 code, const QString& text) {
    return fnd::Error::withDescription(QString::fromUtf16(fnd::kCocoaErrorDomain), code, text);
}

// "?,?,...,?" with `n` placeholders.
inline QString placeholders(std::size_t n) {
    QString s;
    s.reserve(static_cast<qsizetype>(n * 2));
    for (std::size_t i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

} // namespace store::detail
