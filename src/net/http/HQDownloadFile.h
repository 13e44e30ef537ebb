// A file a response body is written to (a download's temporary file, an inflated copy): created
// readable by its owner only (0600), every write and the close checked. A failure keeps errno and
// becomes an error of code HQFileManagementError naming what went wrong (a full disk said so).
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <memory>

class HQDownloadFile {
public:
    // Opens `path` for writing: emptied, or appended to when `append`. A regular file is made 0600
    // whether it is new or not.
    static fnd::Result<std::unique_ptr<HQDownloadFile>> open(const QString& path, bool append);
    ~HQDownloadFile();
    HQDownloadFile(const HQDownloadFile&) = delete;
    HQDownloadFile& operator=(const HQDownloadFile&) = delete;

    // Writes every byte (short writes and interrupted calls resumed).
    fnd::Status write(const char* data, qint64 length);
    // Closes the file; its error when the last writes could not be stored.
    fnd::Status close();
    const QString& path() const { return path_; }

    // The error of a failed file operation on `path`: ENOSPC and EDQUOT say that the disk is full.
    static fnd::Error errorForErrno(int errnoValue, const QString& path);

private:
    HQDownloadFile(int descriptor, QString path);
    int descriptor_ = -1;
    QString path_;
};
