// The platform's keyed-archive format (a binary property list: "$archiver" "NSKeyedArchiver",
// "$version" 100000, "$top" with the root keys, "$objects" with every object, "$null" first),
// written and read on libplist.
//
// Values are QVariants: a null QVariant is nil, QString a string, QByteArray data, QVariantList an
// array, QVariantMap a dictionary (string keys), KeyedObjectPtr an object of a named class; qint64
// and bool fields are written inline as the keyed coder's integer and boolean encodings, numbers and
// booleans elsewhere as the platform's numbers.
//
// Reading takes data from other applications, so it is bounded: at most kMaxArchiveBytes of input,
// kMaxObjects objects and kMaxDepth levels of nesting; only the classes the caller allows (and the
// platform's array, string, data and number classes) are decoded; a reference cycle, a class not
// allowed or anything malformed gives an error naming what was refused.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QMetaType>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <memory>
#include <utility>
#include <vector>

struct KeyedObject {
    QString className;
    // The class and its ancestors, most derived first ("NSObject" is added when missing).
    QStringList classChain;
    // Field key -> value, in encoding order.
    std::vector<std::pair<QString, QVariant>> fields;

    QVariant value(const QString& key) const;
};
using KeyedObjectPtr = std::shared_ptr<KeyedObject>;
Q_DECLARE_METATYPE(KeyedObjectPtr)

namespace KeyedArchive {

inline constexpr qsizetype kMaxArchiveBytes = 16 * 1024 * 1024;
inline constexpr int kMaxObjects = 20000;
inline constexpr int kMaxDepth = 32;
inline constexpr auto kErrorDomain = u"com.tovrin.keyedArchive";

// The archive of `roots` (key -> value).
fnd::Result<QByteArray> archive(const std::vector<std::pair<QString, QVariant>>& roots);
// The value under `key` of the archive's "$top".
fnd::Result<QVariant> unarchive(const QByteArray& data, const QString& key,
                                const QSet<QString>& allowedClasses);

} // namespace KeyedArchive
