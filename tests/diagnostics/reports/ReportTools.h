// Runs report_tools.py (python3's html.parser, email and zipfile) on text or files the tool made and
// returns its JSON answer.
#pragma once

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace report_tools {

inline QJsonObject run(const QString& kind, const QString& path) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VESQUOR_REPORT_TOOLS_SCRIPT), kind, path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << "report_tools.py failed: " << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// html.parser's outline of an HTML text.
inline QJsonObject outline(const QString& html) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.html"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(html.toUtf8());
    file.close();
    return run(QStringLiteral("html"), path);
}

inline QJsonObject zipListing(const QByteArray& zip) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Logs.zip"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(zip);
    file.close();
    return run(QStringLiteral("zip"), path);
}

// The rows of an outline as "key|value" texts, for simple lookups.
inline QStringList rowTexts(const QJsonObject& outline) {
    QStringList rows;
    for (const auto& row : outline.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const auto& cell : row.toArray())
            cells << cell.toString();
        rows << cells.join(u'|');
    }
    return rows;
}

// The text of each <b> element of an outline, in order.
inline QStringList boldTexts(const QJsonObject& outline) {
    QStringList texts;
    for (const auto& text : outline.value(QStringLiteral("bold")).toArray())
        texts << text.toString();
    return texts;
}

// Every start tag of these kinds has its end tag.
inline void expectBalanced(const QJsonObject& outline,
                           const QStringList& tags = {QStringLiteral("table"), QStringLiteral("tr"),
                                                      QStringLiteral("td")}) {
    const QJsonObject starts = outline.value(QStringLiteral("starts")).toObject();
    const QJsonObject ends = outline.value(QStringLiteral("ends")).toObject();
    for (const QString& tag : tags)
        EXPECT_EQ(starts.value(tag).toInt(), ends.value(tag).toInt()) << tag.toStdString();
}

} // namespace report_tools
