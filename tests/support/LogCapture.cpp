/*
 * Runs short python3 scripts through runProgram and turns the JSON they print into Qt values, so
 * Python's own modules do the parsing and sorting. The log readers stack on this: loggedLines
 * flushes the logger, parses each file of the Diagnostics folder with readCsv and picks the
 * columns apart, and loggedLinesContaining filters its result. The functions that return a vector
 * give an empty one when python3 fails, the optional ones give nothing.
 */
#include "LogCapture.h"

#include "PeerProcess.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogFileManager.h"
#include "logging/TvnLogManager.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <algorithm>
#include <cstdio>

namespace testsupport {

std::optional<QByteArray> runPython(const QString& script, const QStringList& args) {
    // With -c the script's own arguments start at sys.argv[1].
    const auto result =
        runProgram(QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), script} + args);
    if (!result)
        return std::nullopt;
    // The script's error text goes to stderr here, because callers learn only that there is no
    // output.
    if (result->exitCode != 0) {
        std::fprintf(stderr, "python3 failed (%d): %s\n", result->exitCode, result->errors.constData());
        return std::nullopt;
    }
    return result->output;
}

std::vector<qsizetype> icuStandardOrder(const QStringList& texts, const QString& locale) {
    QJsonArray array;
    // A null text becomes JSON null and then None, while an empty one stays "". The sort key
    // starts with "is not None", and False sorts before True, so null texts come first.
    for (const QString& text : texts)
        array.append(text.isNull() ? QJsonValue() : QJsonValue(text));
    const auto json = runPython(
        QStringLiteral("import icu, json, sys\n"
                       "texts = json.loads(sys.argv[1])\n"
                       "c = icu.Collator.createInstance(icu.Locale(sys.argv[2]))\n"
                       "c.setStrength(icu.Collator.TERTIARY)\n"
                       "c.setAttribute(icu.UCollAttribute.NUMERIC_COLLATION, icu.UCollAttributeValue.ON)\n"
                       "print(json.dumps(sorted(range(len(texts)), key=lambda i: (texts[i] is not None, "
                       "c.getSortKey(texts[i] or ''), i))))\n"),
        {QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)), locale});
    std::vector<qsizetype> order;
    if (!json)
        return order;
    // Each number is an index into texts, not a rank: {"b10", null, "b2"} gives 1, 2, 0.
    for (const QJsonValue& place : QJsonDocument::fromJson(*json).array())
        order.push_back(place.toInteger());
    return order;
}

std::vector<QStringList> readCsv(const QString& path) {
    // newline='' leaves line breaks inside quoted fields to the csv module, so such a field stays
    // in one row.
    const auto json = runPython(QStringLiteral("import csv, json, sys\n"
                                               "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                               "    print(json.dumps(list(csv.reader(f))))\n"),
                                {path});
    std::vector<QStringList> rows;
    if (!json)
        return rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(*json).array()) {
        QStringList fields;
        for (const QJsonValue& field : row.toArray())
            fields << field.toString();
        rows.push_back(fields);
    }
    return rows;
}

std::optional<QStringList> zipEntries(const QString& path) {
    const auto json = runPython(QStringLiteral("import json, sys, zipfile\n"
                                               "z = zipfile.ZipFile(sys.argv[1])\n"
                                               "bad = z.testzip()\n"
                                               "print(json.dumps(None if bad else sorted(z.namelist())))\n"),
                                {path});
    if (!json)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*json);
    // A failed CRC test prints null, which is no array. An archive without entries prints [] and
    // gives an empty list instead.
    if (!doc.isArray())
        return std::nullopt;
    QStringList names;
    for (const QJsonValue& v : doc.array())
        names << v.toString();
    return names;
}

std::vector<LoggedLine> loggedLines() {
    TVNLOG_flush();
    const QDir folder(TvnLogFileManager::rootLogsDirectory() + QStringLiteral("/Diagnostics"));
    // Oldest first: the names carry their creation time.
    QStringList files = folder.entryList(QDir::Files, QDir::Name);
    std::vector<LoggedLine> lines;
    for (const QString& file : files) {
        auto rows = readCsv(folder.filePath(file));
        // Row 0 is the header. An unreadable file has no rows, so the loop doesn't run.
        for (size_t i = 1; i < rows.size(); ++i) {
            const QStringList& row = rows[i];
            // Column 4 is read below, so a shorter row can't be used.
            if (row.size() < 5)
                continue;
            LoggedLine line;
            line.module = row.at(1);
            const QString levelText = row.at(2);
            // The level is the number in the last parentheses: "Info (3)" leaves "3)" after the
            // bracket, then "3". Without a bracket it is 0.
            const qsizetype open = levelText.lastIndexOf(QLatin1Char('('));
            line.level = open >= 0 ? levelText.mid(open + 1).chopped(1).toInt() : 0;
            line.text = row.at(4);
            line.fields = row;
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<LoggedLine> loggedLinesContaining(const QString& fragment) {
    std::vector<LoggedLine> all = loggedLines();
    std::vector<LoggedLine> found;
    std::copy_if(all.begin(), all.end(), std::back_inserter(found),
                 [&](const LoggedLine& line) { return line.text.contains(fragment); });
    return found;
}

} // namespace testsupport
