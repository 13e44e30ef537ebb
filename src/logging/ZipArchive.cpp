/*
 * Reads and writes zip archives through libzip and turns its failures into errors of one domain. A
 * reader loads the whole entry directory when it opens; in-memory reads, extraction to a file and
 * whole-archive extraction then all stream through readEntry, where the size and ratio limits are
 * enforced on the bytes produced. The running total lives in the reader, so it spans all reads
 * made through it. A writer only queues files: nothing is compressed until close, so the source
 * files must stay in place and unchanged until then.
 */
#include "logging/ZipArchive.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

namespace {

// Callers choose which path goes into the user info: the archive for faults in the zip, the target
// for faults in writing an extracted file.
fnd::Error zipError(qint64 code, const QString& text, const QString& path) {
    fnd::Error error = fnd::Error::withDescription(kZipArchiveErrorDomain, code, text);
    error.userInfo().insert(QString::fromUtf16(fnd::kFilePathErrorKey), path);
    return error;
}

// The classes hold the libzip handle as a void pointer, so their header does not need zip.h; this
// is the one place that casts it back.
zip_t* archiveOf(void* handle) {
    return static_cast<zip_t*>(handle);
}

// The whole of an empty archive: the end of its central directory.
const QByteArray kEmptyArchive = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');

// The file type sits in the top bits of a Unix mode: 0040755 masked with 0170000 gives 0040000, a
// folder, while 0100644 gives 0100000, a regular file.
constexpr quint32 kDirectoryMode = 040000;
constexpr quint32 kFileTypeMask = 0170000;
constexpr quint8 kOpsysNtfs = 10;
constexpr quint8 kOpsysVfat = 14;

quint32 unixModeOf(zip_uint8_t opsys, zip_uint32_t attributes, bool nameIsDirectory) {
    // Unix archivers keep the mode in the upper 16 bits of the attributes: 0x81A40000 shifted down
    // is 0x81A4, which is 0100644. When those bits are zero, only a trailing slash in the name can
    // mark a folder.
    if (opsys == ZIP_OPSYS_UNIX && (attributes >> 16) != 0)
        return attributes >> 16;
    // MS-DOS, NTFS, VFAT and the rest: the DOS directory attribute gives the folder bit.
    const bool directory =
        nameIsDirectory ||
        ((opsys == ZIP_OPSYS_DOS || opsys == kOpsysNtfs || opsys == kOpsysVfat || opsys != ZIP_OPSYS_UNIX) &&
         (attributes & 0x10) != 0);
    // There are no Unix permissions to take over here, so the usual defaults stand in: 0755 for a
    // folder, 0644 for a file.
    return directory ? (kDirectoryMode | 0755) : (0100000 | 0644);
}

// The error of a failed open or read of an entry.
fnd::Error readError(int zipCode, const ZipEntry& entry, const QString& path) {
    switch (zipCode) {
    case ZIP_ER_WRONGPASSWD:
        return zipError(ZipErrorWrongPassword, QStringLiteral("The password is wrong."), path);
    case ZIP_ER_NOPASSWD:
        return zipError(ZipErrorPasswordRequired, QStringLiteral("The entry needs a password."), path);
    case ZIP_ER_ENCRNOTSUPP:
        return zipError(ZipErrorEncryptionNotSupported,
                        QStringLiteral("The entry is encrypted in a way that cannot be read."), path);
    // A checksum failure therefore gives ZipErrorWrongPassword for a traditionally encrypted
    // entry, but ZipErrorDamaged for a plain or AES one.
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_INCONS:
        // The traditional method's check passes one wrong password in 256: what it then gives
        // does not decompress or fails its checksum.
        if (entry.encryptionMethod == ZIP_EM_TRAD_PKWARE)
            return zipError(ZipErrorWrongPassword, QStringLiteral("The password is wrong."), path);
        break;
    default:
        break;
    }
    return zipError(ZipErrorDamaged, QStringLiteral("The zip file is damaged."), path);
}

} // namespace

std::optional<qint64> freeSpaceAtPath(const QString& path) {
    QString probe = path;
    // The target folder may not exist yet, so this climbs to the nearest ancestor that does. The
    // root is its own parent, which is what the comparison catches to end the loop.
    while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            break;
        probe = parent;
    }
    struct statvfs info {};
    if (probe.isEmpty() || ::statvfs(QFile::encodeName(probe).constData(), &info) != 0)
        return std::nullopt;
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize: 1,000 blocks of
    // 4,096 bytes give 4,096,000. The factors are widened first so that the product is formed in
    // 64 bits.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

// ---- Reading ---------------------------------------------------------------------------------

ZipReader::ZipReader(void* handle, QString path, ZipLimits limits)
    : handle_(handle)
    , path_(std::move(path))
    , limits_(limits) {}

ZipReader::~ZipReader() {
    if (handle_)
        zip_discard(archiveOf(handle_));
}

fnd::Result<std::unique_ptr<ZipReader>> ZipReader::open(const QString& path, const ZipLimits& limits) {
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    // Only failures to get at the file itself count as "cannot open"; the rest, such as a file
    // that is not a zip, is reported as damaged.
    if (!zip)
        return code == ZIP_ER_OPEN || code == ZIP_ER_NOENT || code == ZIP_ER_READ
                   ? zipError(ZipErrorCannotOpen, QStringLiteral("Cannot open the zip file."), path)
                   : zipError(ZipErrorDamaged, QStringLiteral("The zip file is damaged."), path);
    // From here the reader owns the handle, so each early return below also discards it.
    std::unique_ptr<ZipReader> reader(new ZipReader(zip, path, limits));
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0)
        return zipError(ZipErrorDamaged, QStringLiteral("The zip file is damaged."), path);
    if (count > limits.maxEntryCount)
        return zipError(ZipErrorEntryCountLimit, QStringLiteral("The zip file holds too many entries."),
                        path);
    reader->entries_.reserve(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip, index, ZIP_FL_ENC_RAW, &stat) != 0 || !stat.name)
            return zipError(ZipErrorDamaged, QStringLiteral("The zip file is damaged."), path);
        ZipEntry entry;
        // The position in entries_ equals libzip's index, which lets readEntry check an index
        // against the vector's size.
        entry.index = index;
        entry.rawName = QByteArray(stat.name);
        // Read strictly, a name without the UTF-8 flag is converted from CP 437: it comes back
        // unchanged only when flagged (or plain ASCII, which reads the same either way).
        const char* strict = zip_get_name(zip, index, ZIP_FL_ENC_STRICT);
        // For example, the unflagged byte 0x82 comes back as the two UTF-8 bytes of "é", so the
        // comparison fails and the flag stays false.
        entry.utf8Name = strict && QByteArray(strict) == entry.rawName;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Without readable attributes the entry is treated as a DOS one, so the trailing slash
        // decides whether it is a folder.
        if (zip_file_get_external_attributes(zip, index, 0, &opsys, &attributes) != 0)
            opsys = ZIP_OPSYS_DOS;
        const bool nameIsDirectory = entry.rawName.endsWith('/');
        entry.unixMode = unixModeOf(opsys, attributes, nameIsDirectory);
        // Both signs are needed: a name ending in a slash may carry a mode without the folder bit,
        // and a folder's name may lack the slash.
        entry.isDirectory = nameIsDirectory || (entry.unixMode & kFileTypeMask) == kDirectoryMode;
        if (stat.valid & ZIP_STAT_MTIME)
            entry.modified = fnd::Date::fromTimeIntervalSince1970(double(stat.mtime));
        // Clamped before the conversion to signed: a claimed size above INT64_MAX would otherwise
        // turn negative and pass the size check in readEntry. A size libzip does not know stays 0,
        // and then only the count of bytes produced limits the entry.
        if (stat.valid & ZIP_STAT_SIZE)
            entry.uncompressedSize = qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(INT64_MAX)));
        if (stat.valid & ZIP_STAT_COMP_SIZE)
            entry.compressedSize = qint64(std::min<zip_uint64_t>(stat.comp_size, zip_uint64_t(INT64_MAX)));
        if (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) {
            entry.encryptionMethod = stat.encryption_method;
            entry.encrypted = stat.encryption_method != ZIP_EM_NONE;
        }
        reader->entries_.push_back(std::move(entry));
    }
    return reader;
}

// Chunks reach the sink as they are decoded, before the checksum at the end of the entry has been
// verified. A caller must therefore discard what it received when this returns an error.
fnd::Status ZipReader::readEntry(const ZipEntry& entry, const QString& password, const Sink& sink) {
    zip_t* zip = archiveOf(handle_);
    if (entry.index >= entries_.size())
        return zipError(ZipErrorNoSuchEntry, QStringLiteral("The zip file has no such entry."), path_);
    if (entry.encrypted && password.isEmpty())
        return zipError(ZipErrorPasswordRequired, QStringLiteral("The entry needs a password."), path_);
    // Refuses early on the claimed size, before anything is decompressed; the loop below repeats
    // the check on real output because the claim may be too low.
    if (entry.uncompressedSize > limits_.maxEntrySize)
        return zipError(ZipErrorEntrySizeLimit, QStringLiteral("The entry is larger than allowed."), path_);
    // Clears any error left by an earlier call, so that the code read after a failed open belongs
    // to this one.
    zip_error_clear(zip);
    const QByteArray secret = password.toUtf8();
    zip_file_t* file = entry.encrypted ? zip_fopen_index_encrypted(zip, entry.index, 0, secret.constData())
                                       : zip_fopen_index(zip, entry.index, 0);
    if (!file)
        return readError(zip_error_code_zip(zip_get_error(zip)), entry, path_);
    // Closes the entry on every return below. The error is built before this destructor runs, so
    // the file's error state is still readable then.
    struct Closer {
        zip_file_t* f;
        ~Closer() { zip_fclose(f); }
    } closer{file};

    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qint64 produced = 0;
    // At least 1, so that an entry with a compressed size of 0 does not divide by zero.
    const double compressed = double(std::max<qint64>(1, entry.compressedSize));
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0)
            return readError(zip_error_code_zip(zip_file_get_error(file)), entry, path_);
        if (n == 0)
            break;
        produced += n;
        // Never reset, so reading an entry twice counts twice, and bytes from a read that later
        // fails count as well.
        totalRead_ += n;
        // Counted on what comes out, whatever the header claimed.
        if (produced > limits_.maxEntrySize)
            return zipError(ZipErrorEntrySizeLimit, QStringLiteral("The entry is larger than allowed."),
                            path_);
        if (totalRead_ > limits_.maxTotalSize)
            return zipError(ZipErrorTotalSizeLimit,
                            QStringLiteral("The zip file expands beyond the allowed size."), path_);
        // With the default limits, 10,000 compressed bytes may give up to 2,000,000. For 1,000
        // compressed bytes the ratio is passed at 200,000, but the read goes on until the output
        // exceeds the grace of 1,048,576 bytes. All three limits are tested before the chunk is
        // handed on, so the sink never sees the excess.
        if (produced > limits_.ratioGraceBytes && double(produced) / compressed > limits_.maxCompressionRatio)
            return zipError(ZipErrorCompressionRatioLimit,
                            QStringLiteral("The entry expands far beyond its compressed size."), path_);
        if (!sink(buffer.constData(), qint64(n)))
            return zipError(ZipErrorCannotWrite, QStringLiteral("Cannot write the entry."), path_);
    }
    return {};
}

fnd::Result<QByteArray> ZipReader::dataForEntry(const ZipEntry& entry, const QString& password) {
    QByteArray data;
    // The buffer grows with the bytes produced rather than being reserved from the header's claim.
    // On an error the partial data is dropped.
    const auto read = readEntry(entry, password, [&data](const char* bytes, qint64 size) {
        data.append(bytes, size);
        return true;
    });
    if (!read)
        return read.error();
    return data;
}

// Stages, in order: check space, stream into a temporary file while hashing, close it, rename it
// over the target. A target that already exists keeps its old content until the rename.
fnd::Status ZipReader::extractEntryToFile(const ZipEntry& entry, const QString& password,
                                          const QString& targetPath, QString* sha256) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QString folder = QFileInfo(targetPath).path();
    const auto enoughSpace = [&](qint64 more) {
        const std::optional<qint64> free = freeSpaceAtPath(folder);
        // Free space that cannot be determined counts as enough. With the default reserve of 64
        // MiB and 100 MiB free, an entry of 36 MiB is accepted and one of 37 MiB is refused.
        return !free || *free - more >= limits_.minFreeSpace;
    };
    if (!enoughSpace(std::max<qint64>(0, entry.uncompressedSize)))
        return zipError(ZipErrorNotEnoughFreeSpace, QStringLiteral("There is not enough free space."),
                        targetPath);
    // The temporary file lies in the target's folder, hence on the same file system, which rename
    // requires. mkostemp overwrites the X characters in place, so from here on pattern holds the
    // real name used by unlink and rename.
    QByteArray pattern = QFile::encodeName(targetPath + QStringLiteral(".partial-XXXXXX"));
    fnd::FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.valid())
        return fnd::Error::fromErrno(errno, targetPath);
    const QString temporary = QFile::decodeName(pattern);
    qint64 sinceCheck = 0;
    int writeErrno = 0;
    bool spaceRanOut = false;
    const auto read = readEntry(entry, password, [&](const char* data, qint64 size) {
        hash.addData(QByteArrayView(data, size));
        sinceCheck += size;
        // Space is checked again every 8 MiB, which is 128 full chunks of 64 KiB, because the
        // claimed size may be too low and other programs use the disk too. What is already written
        // has lowered the free figure, so only the reserve is compared.
        if (sinceCheck >= (qint64(8) << 20)) {
            sinceCheck = 0;
            if (!enoughSpace(0)) {
                spaceRanOut = true;
                return false;
            }
        }
        // write may take fewer bytes than offered or be interrupted by a signal; the loop carries
        // on from the first byte not yet written.
        for (qint64 done = 0; done < size;) {
            const ssize_t n = ::write(fd.get(), data + done, size_t(size - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                writeErrno = errno;
                return false;
            }
            done += n;
        }
        return true;
    });
    // Closed before the rename because some file systems report a failed write only at this point.
    const int closed = fd.close();
    // The argument is evaluated before the call, so errno is captured before unlink can change it.
    const auto failWith = [&](fnd::Error error) -> fnd::Status {
        ::unlink(pattern.constData());
        return error;
    };
    // These two causes are tested before the read status: a sink that stops makes readEntry return
    // a general ZipErrorCannotWrite, which would hide the full disk or the errno.
    if (spaceRanOut)
        return failWith(zipError(ZipErrorNotEnoughFreeSpace,
                                 QStringLiteral("There is not enough free space."), targetPath));
    if (writeErrno != 0)
        return failWith(fnd::Error::fromErrno(writeErrno, targetPath));
    if (!read)
        return failWith(read.error());
    if (closed != 0)
        return failWith(fnd::Error::fromErrno(errno, targetPath));
    // The rename swaps the whole file in at once, so nobody opening the target sees a half-written
    // one.
    if (::rename(pattern.constData(), QFile::encodeName(targetPath).constData()) != 0)
        return failWith(fnd::Error::fromErrno(errno, targetPath));
    Q_UNUSED(temporary);
    // Set only on success; on failure the caller's string is left untouched.
    if (sha256)
        *sha256 = QString::fromLatin1(hash.result().toHex());
    return {};
}

// ---- Writing ---------------------------------------------------------------------------------

ZipArchive::ZipArchive(void* handle, QString path)
    : handle_(handle)
    , path_(std::move(path)) {}

ZipArchive::~ZipArchive() {
    // Destroying the writer without close drops the queued entries and leaves the emptied file
    // from createAtPath behind.
    if (handle_)
        zip_discard(archiveOf(handle_));
}

fnd::Result<std::unique_ptr<ZipArchive>> ZipArchive::createAtPath(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // Made (owner-only) and emptied at once, so that a path that cannot be written fails here; the
    // archive written at close keeps the mode.
    fnd::FileDescriptor probe(::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!probe.valid())
        return zipError(ZipErrorCannotCreate, QStringLiteral("Cannot create the zip file."), path);
    (void)probe.close();
    (void)fnd::FileManager::makePrivate(path);
    int code = 0;
    // ZIP_TRUNCATE makes libzip start without entries, whatever the path held before.
    zip_t* zip = zip_open(native.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return zipError(ZipErrorCannotCreate, QStringLiteral("Cannot create the zip file."), path);
    return std::unique_ptr<ZipArchive>(new ZipArchive(zip, path));
}

fnd::Status ZipArchive::addFile(const QString& sourcePath, const QString& entryName, fnd::Date modified) {
    if (!handle_)
        return zipError(ZipErrorClosed, QStringLiteral("The zip file is closed."), path_);
    // A trial open: libzip reads the file only at close, where an unreadable source would fail the
    // whole archive instead of this one call.
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return fnd::Error::fromErrno(ENOENT, sourcePath);
    source.close();
    zip_t* zip = archiveOf(handle_);
    // Offset 0 and length -1 take the file from its start to its end.
    zip_source_t* data = zip_source_file_create(QFile::encodeName(sourcePath).constData(), 0, -1, nullptr);
    if (!data)
        return zipError(ZipErrorCannotAdd, QStringLiteral("Cannot add an entry to the zip file."), path_);
    const QByteArray name = entryName.toUtf8();
    // On success the archive takes ownership of the source; on failure it stays with the caller,
    // which is why only the branch below frees it. ZIP_FL_OVERWRITE makes a second file of the
    // same name replace the first.
    const zip_int64_t index = zip_file_add(zip, name.constData(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(data);
        return zipError(ZipErrorCannotAdd, QStringLiteral("Cannot add an entry to the zip file."), path_);
    }
    if (zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_mtime(zip, zip_uint64_t(index), time_t(modified.timeIntervalSince1970()), 0) != 0)
        return zipError(ZipErrorCannotAdd, QStringLiteral("Cannot add an entry to the zip file."), path_);
    return {};
}

// A second call finds no handle and succeeds without doing anything.
fnd::Status ZipArchive::close() {
    if (!handle_)
        return {};
    zip_t* zip = archiveOf(handle_);
    // Must be asked before zip_close, which frees the handle when it succeeds.
    const bool empty = zip_get_num_entries(zip, 0) == 0;
    if (zip_close(zip) != 0) {
        // A failed zip_close leaves the archive allocated, so it has to be discarded. Clearing
        // handle_ then keeps the destructor from discarding it again and makes addFile answer
        // ZipErrorClosed.
        zip_discard(zip);
        handle_ = nullptr;
        return zipError(ZipErrorCannotClose, QStringLiteral("Cannot close the zip file."), path_);
    }
    handle_ = nullptr;
    // libzip writes no file for an archive without entries: an empty archive is still one.
    if (empty && !fnd::FileManager::writeData(path_, kEmptyArchive))
        return zipError(ZipErrorCannotClose, QStringLiteral("Cannot close the zip file."), path_);
    (void)fnd::FileManager::makePrivate(path_);
    return {};
}

// A purely textual test that never touches the disk. "logs/a..b.txt" passes, since only a whole
// ".." component is refused, while "a/../b" is refused even though it would stay inside.
bool ZipArchive::isSafeEntryName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return false;
    // Refuses any colon in second place, so "C:x" fails, but so does a harmless "1:30.log".
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return false; // a drive letter
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QStringLiteral(".."))
            return false;
    }
    return true;
}

// Entries are handled in archive order and the first error ends the run; files and folders made
// before it stay on disk.
fnd::Result<QStringList> ZipArchive::extractAll(const QString& zipPath, const QString& destination,
                                                qint64 maxTotalBytes) {
    ZipLimits limits;
    limits.maxTotalSize = maxTotalBytes;
    auto opened = ZipReader::open(zipPath, limits);
    if (!opened)
        return opened.error();
    ZipReader& reader = **opened;
    QStringList written;
    for (const ZipEntry& entry : reader.entries()) {
        // Latin-1 maps every byte to one character, so an unflagged name always decodes. The check
        // below runs on this decoded form because it is the one joined to the destination.
        const QString name =
            entry.utf8Name ? QString::fromUtf8(entry.rawName) : QString::fromLatin1(entry.rawName);
        if (!isSafeEntryName(name))
            return zipError(ZipErrorUnsafeEntryName,
                            QStringLiteral("The zip file holds an entry outside its folder: %1").arg(name),
                            zipPath);
        const QString target = fnd::Paths::join(destination, name);
        if (entry.isDirectory) {
            if (auto made = fnd::FileManager::createDirectory(target); !made)
                return made.error();
            continue;
        }
        // An archive need not list the folders of its files, so the parent is made here as well.
        if (auto made = fnd::FileManager::createDirectory(QFileInfo(target).path()); !made)
            return made.error();
        // O_EXCL | O_NOFOLLOW: never write through a link or over something already there.
        fnd::FileDescriptor file(::open(QFile::encodeName(target).constData(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Because of O_EXCL, a second entry with the same name, or a file from an earlier
        // extraction, ends the run with EEXIST.
        if (!file.valid())
            return fnd::Error::fromErrno(errno, target);
        int writeErrno = 0;
        // No password is passed, so an encrypted entry ends the extraction with
        // ZipErrorPasswordRequired.
        const auto read = reader.readEntry(entry, QString(), [&](const char* data, qint64 size) {
            if (::write(file.get(), data, size_t(size)) != size) {
                writeErrno = errno;
                return false;
            }
            return true;
        });
        const int closed = file.close();
        if (writeErrno != 0 || !read || closed != 0) {
            // Saved now because the unlink below may change errno.
            const int err = writeErrno != 0 ? writeErrno : errno;
            (void)::unlink(QFile::encodeName(target).constData());
            if (writeErrno != 0 || (read && closed != 0))
                return fnd::Error::fromErrno(err, target);
            return read.error();
        }
        // Only files are listed; folder entries have already continued with the next entry above.
        written << name;
    }
    return written;
}
