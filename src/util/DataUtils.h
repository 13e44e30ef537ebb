// Helpers on data in memory: SHA-256 as text. Square images and thumbnails are with the UI toolkit
// (ui/toolkit/DataUtils+Images.h).
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace DataUtils {

// The 64-digit lower-case hex SHA-256 of `data`.
QString sha256AsString(const QByteArray& data);

} // namespace DataUtils
