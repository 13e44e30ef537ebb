// The SHA-256 of a file's bytes as lower-case hex (empty when it cannot be read), for tests that
// compare a downloaded or extracted file with what was sent.
#pragma once

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QString>

namespace testsupport {

inline QString sha256OfFile(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace testsupport
