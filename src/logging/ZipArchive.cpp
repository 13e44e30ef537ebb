#include "logging/ZipArchive.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>

namespace {

fnd::Error zipError(qint64 code, const QString& text, const QString& path) {
    fnd::Error error = fnd::Error::withDescription(kZipArchiveErrorDomain, code, text);
    error.userInfo().insert(QString::fromUtf16(fnd::kFilePathErrorKey), path);
    return error;
}

zip_fileinfo fileInfoFor(fnd::Date modified) {
    zip_fileinfo info{};
    const QDateTime local = modified.toQDateTime().toLocalTime();
    info.tmz_date.tm_sec = static_cast<uInt>(local.time().second());
    info.tmz_date.tm_min = static_cast<uInt>(local.time().minute());
    info.tmz_date.tm_hour = static_cast<uInt>(local.time().hour());
    info.tmz_date.tm_mday = static_cast<uInt>(local.date().day());
    info.tmz_date.tm_mon = static_cast<uInt>(local.date().month() - 1);
    info.tmz_date.tm_year = static_cast<uInt>(local.date().year());
    return info;
}

} // namespace

ZipArchive::ZipArchive(void* handle, QString path)
    : handle_(handle)
    , path_(std::move(path)) {}

ZipArchive::~ZipArchive() {
    if (handle_)
        zipClose(static_cast<zipFile>(handle_), nullptr);
}

fnd::Result<std::unique_ptr<ZipArchive>> ZipArchive::createAtPath(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    zipFile handle = zipOpen64(native.constData(), APPEND_STATUS_CREATE);
    if (!handle)
        return zipError(1, QStringLiteral("Cannot create the zip file."), path);
    (void)fnd::FileManager::makePrivate(path);
    return std::unique_ptr<ZipArchive>(new ZipArchive(handle, path));
}

fnd::Status ZipArchive::addFile(const QString& sourcePath, const QString& entryName, fnd::Date modified) {
    if (!handle_)
        return zipError(2, QStringLiteral("The zip file is closed."), path_);
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return fnd::Error::fromErrno(ENOENT, sourcePath);
    auto* zip = static_cast<zipFile>(handle_);
    const zip_fileinfo info = fileInfoFor(modified);
    const QByteArray name = entryName.toUtf8();
    // Bit 11 of the general purpose flags marks the name as UTF-8.
    if (zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                nullptr, 0, 0, 1 << 11, 1) != ZIP_OK)
        return zipError(3, QStringLiteral("Cannot add an entry to the zip file."), path_);
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0) {
            zipCloseFileInZip(zip);
            return fnd::Error::fromErrno(EIO, sourcePath);
        }
        if (n == 0)
            break;
        if (zipWriteInFileInZip(zip, buffer.constData(), static_cast<unsigned>(n)) != ZIP_OK) {
            zipCloseFileInZip(zip);
            return zipError(4, QStringLiteral("Cannot write to the zip file."), path_);
        }
    }
    if (zipCloseFileInZip(zip) != ZIP_OK)
        return zipError(4, QStringLiteral("Cannot write to the zip file."), path_);
    return {};
}

fnd::Status ZipArchive::close() {
    if (!handle_)
        return {};
    const int result = zipClose(static_cast<zipFile>(handle_), nullptr);
    handle_ = nullptr;
    if (result != ZIP_OK)
        return zipError(5, QStringLiteral("Cannot close the zip file."), path_);
    return {};
}

bool ZipArchive::isSafeEntryName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return false; // a drive letter
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QStringLiteral(".."))
            return false;
    }
    return true;
}

fnd::Result<QStringList> ZipArchive::extractAll(const QString& zipPath, const QString& destination,
                                                qint64 maxTotalBytes) {
    const QByteArray native = QFile::encodeName(zipPath);
    unzFile zip = unzOpen64(native.constData());
    if (!zip)
        return zipError(10, QStringLiteral("Cannot open the zip file."), zipPath);
    struct Closer {
        unzFile z;
        ~Closer() { unzClose(z); }
    } closer{zip};

    QStringList written;
    qint64 total = 0;
    int status = unzGoToFirstFile(zip);
    if (status == UNZ_END_OF_LIST_OF_FILE)
        return written;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        char nameBuffer[4096];
        if (unzGetCurrentFileInfo64(zip, &info, nameBuffer, sizeof nameBuffer, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            return zipError(11, QStringLiteral("The zip file is damaged."), zipPath);
        const QByteArray rawName(
            nameBuffer, static_cast<qsizetype>(std::min<uLong>(info.size_filename, sizeof nameBuffer - 1)));
        const QString name =
            (info.flag & (1 << 11)) ? QString::fromUtf8(rawName) : QString::fromLatin1(rawName);
        if (!isSafeEntryName(name))
            return zipError(
                12, QStringLiteral("The zip file holds an entry outside its folder: %1").arg(name), zipPath);
        const QString target = fnd::Paths::join(destination, name);
        if (name.endsWith(QLatin1Char('/'))) {
            if (auto made = fnd::FileManager::createDirectory(target); !made)
                return made.error();
        } else {
            const QString parent = QFileInfo(target).path();
            if (auto made = fnd::FileManager::createDirectory(parent); !made)
                return made.error();
            if (unzOpenCurrentFile(zip) != UNZ_OK)
                return zipError(11, QStringLiteral("The zip file is damaged."), zipPath);
            // O_EXCL | O_NOFOLLOW: never write through a link or over something already there.
            fnd::FileDescriptor file(::open(QFile::encodeName(target).constData(),
                                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!file.valid()) {
                const int err = errno;
                unzCloseCurrentFile(zip);
                return fnd::Error::fromErrno(err, target);
            }
            for (;;) {
                const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
                if (n < 0) {
                    unzCloseCurrentFile(zip);
                    return zipError(11, QStringLiteral("The zip file is damaged."), zipPath);
                }
                if (n == 0)
                    break;
                total += n;
                if (total > maxTotalBytes) {
                    unzCloseCurrentFile(zip);
                    return zipError(13, QStringLiteral("The zip file expands beyond the allowed size."),
                                    zipPath);
                }
                if (::write(file.get(), buffer.constData(), static_cast<size_t>(n)) != n) {
                    const int err = errno;
                    unzCloseCurrentFile(zip);
                    return fnd::Error::fromErrno(err, target);
                }
            }
            if (file.close() != 0) {
                const int err = errno;
                unzCloseCurrentFile(zip);
                return fnd::Error::fromErrno(err, target);
            }
            if (unzCloseCurrentFile(zip) != UNZ_OK) // also checks the entry's CRC
                return zipError(11, QStringLiteral("The zip file is damaged."), zipPath);
            written << name;
        }
        status = unzGoToNextFile(zip);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE)
        return zipError(11, QStringLiteral("The zip file is damaged."), zipPath);
    return written;
}
