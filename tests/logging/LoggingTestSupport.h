// Reading what the logger wrote with independent tools: python3's csv and zipfile modules.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace loggingtest {

inline QByteArray runPython(const QString& script, const QStringList& args = {}) {
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Every row of a CSV file, as python3's csv module reads it.
inline std::vector<QStringList> readCsv(const QString& path) {
    const QByteArray json = runPython(QStringLiteral(
        "import csv, json, sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    print(json.dumps(list(csv.reader(f))))\n"), {path});
    std::vector<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(json).array()) {
        QStringList fields;
        for (const QJsonValue& field : row.toArray())
            fields << field.toString();
        rows.push_back(fields);
    }
    return rows;
}

// The entry names of a zip file as python3's zipfile lists them, after its CRC test; nothing when
// the archive is damaged.
inline std::optional<QStringList> zipEntries(const QString& path) {
    const QByteArray json = runPython(QStringLiteral(
        "import json, sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "bad = z.testzip()\n"
        "print(json.dumps(None if bad else sorted(z.namelist())))\n"), {path});
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isArray())
        return std::nullopt;
    QStringList names;
    for (const QJsonValue& v : doc.array())
        names << v.toString();
    return names;
}

} // namespace loggingtest
