// The libraries a build of the application links and uses: what the dynamic linker loads for the
// given programs, read from their ELF files as the system's tools read them (readelf's needed
// entries, ldd's paths and its list of unused dependencies). The build's own shared libraries (a
// test tree links them so) are followed to what they link in turn; a library that a program names
// but does not use (ldd -u: nothing of it is called) does not count. Each library is given by its
// name without the ".so" and version ("libQt6Core", "libstdc++"; the dynamic loader as "ld-linux").
#pragma once

#include "PeerProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <gtest/gtest.h>

namespace linkedlibs {

// "libQt6Core.so.6" -> "libQt6Core"; "ld-linux-x86-64.so.2" -> "ld-linux".
inline QString libraryName(const QString& soname) {
    if (soname.startsWith(u"ld-linux"))
        return QStringLiteral("ld-linux");
    const qsizetype so = soname.indexOf(u".so");
    return so < 0 ? soname : soname.left(so);
}

// The output of a tool run on the file, or a failure of the case.
inline QString toolOutput(const QStringList& arguments) {
    const auto run = testsupport::runProgram(arguments, 60, {u"LC_ALL=C"_qs});
    if (!run || (run->exitCode != 0 && run->output.isEmpty())) {
        ADD_FAILURE() << "could not run " << arguments.join(u' ').toStdString();
        return {};
    }
    return QString::fromLocal8Bit(run->output);
}

// The libraries the programs (paths) link and use, their names as above; the build's own shared
// libraries (files under `buildDir`) are followed, not listed.
inline QSet<QString> usedLibraries(const QStringList& programs, const QString& buildDir) {
    const QString root = QDir(buildDir).canonicalPath() + u'/';
    QSet<QString> used;
    QSet<QString> seen;
    QStringList pending = programs;
    while (!pending.isEmpty()) {
        const QString file = QFileInfo(pending.takeFirst()).canonicalFilePath();
        if (file.isEmpty() || seen.contains(file))
            continue;
        seen.insert(file);
        // Where each needed library is loaded from.
        QHash<QString, QString> paths;
        static const QRegularExpression resolved(QStringLiteral(R"(^\s*(\S+)\s+=>\s+(\S+))"));
        for (const QString& line : toolOutput({u"ldd"_qs, file}).split(u'\n'))
            if (const auto match = resolved.match(line); match.hasMatch())
                paths.insert(match.captured(1), QFileInfo(match.captured(2)).canonicalFilePath());
        QSet<QString> unused;
        for (const QString& line : toolOutput({u"ldd"_qs, u"-u"_qs, file}).split(u'\n'))
            if (line.startsWith(u'\t') || line.startsWith(u' '))
                unused.insert(QFileInfo(line.trimmed()).fileName());
        static const QRegularExpression needed(QStringLiteral(R"(\(NEEDED\).*\[(.+)\])"));
        for (const QString& line : toolOutput({u"readelf"_qs, u"-d"_qs, file}).split(u'\n')) {
            const auto match = needed.match(line);
            if (!match.hasMatch())
                continue;
            const QString soname = match.captured(1);
            const QString path = paths.value(soname);
            if (!path.isEmpty() && path.startsWith(root))
                pending << path;
            else if (!unused.contains(soname))
                used.insert(libraryName(soname));
        }
    }
    return used;
}

// Whether the text names the library as a word of its own ("libc" is not named by "libcurl").
inline bool names(const QString& text, const QString& library) {
    const QRegularExpression word(u"(?<![A-Za-z0-9_.+-])"_qs + QRegularExpression::escape(library) +
                                  u"(?![A-Za-z0-9_+-])"_qs);
    return word.match(text).hasMatch();
}

} // namespace linkedlibs
