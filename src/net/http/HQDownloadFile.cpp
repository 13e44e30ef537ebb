/*
 * Owns one POSIX file descriptor from open to close and turns errno values into errors. The
 * factory opens the file and settles its permissions before an object exists. After that the
 * descriptor doubles as the state: -1 means closed, and write, close and the destructor test it
 * first.
 */
#include "net/http/HQDownloadFile.h"

#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/StringFormat.h"

#include <QtCore/QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

fnd::Error HQDownloadFile::errorForErrno(int errnoValue, const QString& path) {
    const QString description = errnoValue == ENOSPC || errnoValue == EDQUOT
                                    ? u"The disk is full: the download could not be saved."_s
                                    : fnd::format(u"The download could not be saved to '%@': %@", path,
                                                  QString::fromLocal8Bit(std::strerror(errnoValue)));
    return fnd::Error(QString::fromUtf16(NetworkRequestErrorDomain), HQFileManagementError,
                      {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), description},
                       {QString::fromUtf16(fnd::kFilePathErrorKey), path},
                       {QString::fromUtf16(fnd::kUnderlyingErrorKey),
                        QVariant::fromValue(fnd::Error::fromErrno(errnoValue, path))}});
}

fnd::Result<std::unique_ptr<HQDownloadFile>> HQDownloadFile::open(const QString& path, bool append) {
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    int descriptor = -1;
    do {
        descriptor = ::open(name.constData(), flags, 0600);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return errorForErrno(errno, path);
    // The 0600 given to ::open counts only for a file it creates, so an existing one is corrected
    // here: a mode of 0644 differs from 0600 and leads to fchmod. Devices and pipes fail S_ISREG
    // and keep their mode.
    struct stat info {};
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 07777) != 0600 &&
        ::fchmod(descriptor, 0600) != 0) {
        // Saved first, because ::close may overwrite errno.
        const int failure = errno;
        ::close(descriptor);
        return errorForErrno(failure, path);
    }
    return std::unique_ptr<HQDownloadFile>(new HQDownloadFile(descriptor, path));
}

HQDownloadFile::HQDownloadFile(int descriptor, QString path)
    : descriptor_(descriptor)
    , path_(std::move(path)) {}

HQDownloadFile::~HQDownloadFile() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

fnd::Status HQDownloadFile::write(const char* data, qint64 length) {
    if (descriptor_ < 0)
        return errorForErrno(EBADF, path_);
    // Of 10 bytes, a write that takes 6 leaves data 6 further on and length at 4 for the next
    // round.
    while (length > 0) {
        const ssize_t written = ::write(descriptor_, data, static_cast<size_t>(length));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errorForErrno(errno, path_);
        }
        // A call that stores nothing but reports no error could repeat without end, so it becomes
        // EIO.
        if (written == 0)
            return errorForErrno(EIO, path_);
        data += written;
        length -= written;
    }
    return fnd::Status::success();
}

fnd::Status HQDownloadFile::close() {
    if (descriptor_ < 0)
        return fnd::Status::success();
    // Cleared before ::close, so that neither the destructor nor a second call closes a number
    // that may already belong to another file.
    const int descriptor = descriptor_;
    descriptor_ = -1;
    // A file system that stores late (a network one) reports a write it could not keep here.
    if (::close(descriptor) != 0 && errno != EINTR)
        return errorForErrno(errno, path_);
    return fnd::Status::success();
}
