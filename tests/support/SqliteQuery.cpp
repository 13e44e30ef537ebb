/*
 * Passes the path and the SQL to a python3 script as arguments and rebuilds the rows from the JSON
 * it prints.
 */
#include "SqliteQuery.h"

#include "LogCapture.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace testsupport {

std::optional<std::vector<QStringList>> querySqliteFile(const QString& path, const QString& sql) {
    // With mode=ro a missing file is an error; a plain connect would create an empty database.
    static const QString script =
        QStringLiteral("import json, sqlite3, sys\n"
                       "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                       "rows = db.execute(sys.argv[2]).fetchall()\n"
                       "print(json.dumps([[('NULL' if v is None else (v.hex() if isinstance(v, bytes) else "
                       "str(v))) for v in r] for r in rows]))\n");
    const auto out = runPython(script, {path, sql});
    if (!out)
        return std::nullopt;
    std::vector<QStringList> rows;
    for (const auto& row : QJsonDocument::fromJson(*out).array()) {
        QStringList values;
        // toString() gives empty text for a JSON number, hence str() in the script.
        for (const auto& v : row.toArray())
            values << v.toString();
        rows.push_back(values);
    }
    return rows;
}

} // namespace testsupport
