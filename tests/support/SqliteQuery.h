// Reads an SQLite file with python3's sqlite3 module: an independent reader for store tests.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <vector>

namespace testsupport {

// Rows of an SQL query run on the file opened read-only; each value as text ("NULL" for NULL, data
// as hexadecimal). Nothing when python3 fails.
std::optional<std::vector<QStringList>> querySqliteFile(const QString& path, const QString& sql);

} // namespace testsupport
