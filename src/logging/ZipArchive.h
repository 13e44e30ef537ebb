// Zip archives on libzip: writing an archive file by file (the log bundle), extracting one whole, and
// reading one entry by entry (attachments), always streaming and within limits.
//
// Reading is safe against hostile archives:
// - extractAll refuses entries with absolute paths, ".." components, backslashes or NUL bytes, makes
//   only regular files and folders, and never writes through a link or over something already there;
// - every read is bounded (ZipLimits): the size of one entry, the total read from one archive, the
//   ratio of an entry's bytes to its compressed bytes (a bomb stops at it, whatever its header
//   claims), the number of entries, and the free space left on the target's file system. A cut
//   entry leaves no file behind.
// - a wrong password is told apart from an encryption method that cannot be read and from damaged
//   data (for the traditional method, whose password check passes one wrong password in 256, a
//   damaged result of an encrypted entry counts as a wrong password). AES entries are read.
//
// Names are handed over as their raw bytes with the archive's UTF-8 flag: the caller chooses the
// encoding of names without it.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <vector>

inline const QString kZipArchiveErrorDomain = QStringLiteral("com.tovrin.zip.error");

// Error codes of kZipArchiveErrorDomain.
enum ZipArchiveErrorCode : qint64 {
    ZipErrorCannotCreate = 1,
    ZipErrorClosed = 2,
    ZipErrorCannotAdd = 3,
    ZipErrorCannotWrite = 4,
    ZipErrorCannotClose = 5,
    ZipErrorCannotOpen = 10,
    ZipErrorDamaged = 11,
    ZipErrorUnsafeEntryName = 12,
    ZipErrorTotalSizeLimit = 13,
    ZipErrorWrongPassword = 20,
    ZipErrorEncryptionNotSupported = 21,
    ZipErrorPasswordRequired = 22,
    ZipErrorEntrySizeLimit = 23,
    ZipErrorCompressionRatioLimit = 24,
    ZipErrorEntryCountLimit = 25,
    ZipErrorNotEnoughFreeSpace = 26,
    ZipErrorNoSuchEntry = 27,
};

struct ZipLimits {
    qint64 maxEntrySize = qint64(512) << 20;
    qint64 maxTotalSize = qint64(1) << 30;
    // Bytes out per compressed byte, checked once an entry has given more than ratioGraceBytes.
    double maxCompressionRatio = 200.0;
    qint64 ratioGraceBytes = qint64(1) << 20;
    qint64 maxEntryCount = 65536;
    // What must stay free on the target's file system while writing.
    qint64 minFreeSpace = qint64(64) << 20;
};

struct ZipEntry {
    quint64 index = 0;
    QByteArray rawName;    // as stored
    bool utf8Name = false; // the archive marks the name as UTF-8 (or it is plain ASCII)
    quint32 unixMode = 0;  // from the entry's attributes; DOS and NTFS attributes mapped
    bool isDirectory = false;
    fnd::Date modified;
    qint64 uncompressedSize = 0; // as the header claims
    qint64 compressedSize = 0;
    bool encrypted = false;
    quint16 encryptionMethod = 0; // libzip's ZIP_EM_* value
};

class ZipReader {
public:
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens the archive and reads its directory: ZipErrorCannotOpen or ZipErrorDamaged, and
    // ZipErrorEntryCountLimit for more entries than the limits allow.
    static fnd::Result<std::unique_ptr<ZipReader>> open(const QString& path, const ZipLimits& limits = {});

    const QString& path() const { return path_; }
    const std::vector<ZipEntry>& entries() const { return entries_; }
    const ZipLimits& limits() const { return limits_; }
    // What reads from this archive have given so far (counted against maxTotalSize).
    qint64 totalRead() const { return totalRead_; }

    // Streams the entry's bytes to `sink` (which returns false to stop: ZipErrorCannotWrite). An
    // empty password for an encrypted entry: ZipErrorPasswordRequired.
    using Sink = std::function<bool(const char* data, qint64 size)>;
    fnd::Status readEntry(const ZipEntry& entry, const QString& password, const Sink& sink);
    // The entry's bytes in memory (within the limits).
    fnd::Result<QByteArray> dataForEntry(const ZipEntry& entry, const QString& password = {});
    // Writes the entry to `targetPath` through a temporary file beside it (owner-only, renamed into
    // place once whole); nothing is left at the target on failure. Checks the free space first
    // (the claimed size plus the reserve) and again as it writes.
    // `sha256`, when given, receives the SHA-256 (lower-case hex) of the bytes written.
    fnd::Status extractEntryToFile(const ZipEntry& entry, const QString& password, const QString& targetPath,
                                   QString* sha256 = nullptr);

private:
    ZipReader(void* handle, QString path, ZipLimits limits);
    void* handle_;
    QString path_;
    ZipLimits limits_;
    std::vector<ZipEntry> entries_;
    qint64 totalRead_ = 0;
};

class ZipArchive {
public:
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Creates (or replaces) the archive at `path` for writing; it is written whole by close().
    static fnd::Result<std::unique_ptr<ZipArchive>> createAtPath(const QString& path);

    // Adds the file at `sourcePath` under `entryName` (UTF-8, deflated, default level), dated
    // `modified`. The file is read when the archive is closed.
    fnd::Status addFile(const QString& sourcePath, const QString& entryName, fnd::Date modified);
    // Writes the archive (owner-only) and closes it.
    fnd::Status close();

    // Extracts every entry of the archive at `zipPath` below `destination` (which must exist);
    // returns the relative paths written. At most `maxTotalBytes` are written, within the other
    // default limits.
    static fnd::Result<QStringList> extractAll(const QString& zipPath, const QString& destination,
                                               qint64 maxTotalBytes = qint64(1) << 30);
    // Whether an entry name may be extracted: relative, no "..", no backslash, no NUL.
    static bool isSafeEntryName(const QString& name);

private:
    explicit ZipArchive(void* handle, QString path);
    void* handle_;
    QString path_;
};

// The free bytes for an unprivileged user on the file system holding `path` (or its nearest existing
// parent); nothing when it cannot be told.
std::optional<qint64> freeSpaceAtPath(const QString& path);
