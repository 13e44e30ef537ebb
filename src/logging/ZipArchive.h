// A small zip archive class over minizip: write an archive file by file, or extract one.
//
// Extraction is safe against hostile archives: entries with absolute paths, ".." components,
// backslashes or NUL bytes are refused, only regular files and folders are made, and the total
// size written is bounded.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

inline const QString kZipArchiveErrorDomain = QStringLiteral("com.tovrin.zip.error");

class ZipArchive {
public:
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Creates (or replaces) the archive at `path` for writing.
    static fnd::Result<std::unique_ptr<ZipArchive>> createAtPath(const QString& path);

    // Adds the file at `sourcePath` under `entryName` (deflated, default level), dated `modified`.
    fnd::Status addFile(const QString& sourcePath, const QString& entryName, fnd::Date modified);
    // Writes the central directory and closes the file.
    fnd::Status close();

    // Extracts every entry of the archive at `zipPath` below `destination` (which must exist);
    // returns the relative paths written. At most `maxTotalBytes` are written.
    static fnd::Result<QStringList> extractAll(const QString& zipPath, const QString& destination,
                                               qint64 maxTotalBytes = qint64(1) << 30);
    // Whether an entry name may be extracted: relative, no "..", no backslash, no NUL.
    static bool isSafeEntryName(const QString& name);

private:
    explicit ZipArchive(void* handle, QString path);
    void* handle_;
    QString path_;
};
