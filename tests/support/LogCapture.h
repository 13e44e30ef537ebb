// What the process has logged so far, read back from the CSV log files with python3's csv module
// (an independent reader), for tests that check log lines.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <vector>

namespace testsupport {

struct LoggedLine {
    QString module;
    int level = 0;
    QString text;
    QStringList fields; // every column of the row
};

// Flushes the logger and returns every data row of every log file of the Diagnostics folder, in the
// order written.
std::vector<LoggedLine> loggedLines();
// The lines whose text contains `fragment`.
std::vector<LoggedLine> loggedLinesContaining(const QString& fragment);

// Every row of a CSV file as python3's csv module reads it (the header included).
std::vector<QStringList> readCsv(const QString& path);
// The entry names of a zip file as python3's zipfile lists them after its CRC test; nothing when
// the archive is damaged or unreadable.
std::optional<QStringList> zipEntries(const QString& path);
// Runs python3 with the script and arguments; its standard output, or nothing when it failed.
std::optional<QByteArray> runPython(const QString& script, const QStringList& args = {});
// The places of `texts` in ICU's order of `locale` as PyICU sorts them with the collator of the
// store's localized standard compare (tertiary strength, numeric ordering): nil (a null text) first,
// texts that compare the same in their order in the list. Empty when python3 fails.
std::vector<qsizetype> icuStandardOrder(const QStringList& texts, const QString& locale);

} // namespace testsupport
