// A picture pasted into the editor once it is saved: the protected attachment file (its path relative
// to the documents folder and its absolute path), the SHA-256 of the written bytes on a shared-device
// installation, its size, extension and MIME type. Set once, read only.
#pragma once

#include <QtCore/QString>
#include <optional>

class ImagePastedNotificationPayload {
public:
    ImagePastedNotificationPayload(QString relativeFilePath, QString absoluteFilePath,
                                   std::optional<QString> sha256, quint64 imageFileSize,
                                   QString fileExtension, QString mimeType)
        : relativeFilePath_(std::move(relativeFilePath))
        , absoluteFilePath_(std::move(absoluteFilePath))
        , sha256_(std::move(sha256))
        , imageFileSize_(imageFileSize)
        , fileExtension_(std::move(fileExtension))
        , mimeType_(std::move(mimeType)) {}

    const QString& relativeFilePath() const { return relativeFilePath_; }
    const QString& absoluteFilePath() const { return absoluteFilePath_; }
    const std::optional<QString>& sha256() const { return sha256_; }
    quint64 imageFileSize() const { return imageFileSize_; }
    const QString& fileExtension() const { return fileExtension_; }
    const QString& mimeType() const { return mimeType_; }

private:
    QString relativeFilePath_;
    QString absoluteFilePath_;
    std::optional<QString> sha256_;
    quint64 imageFileSize_ = 0;
    QString fileExtension_;
    QString mimeType_;
};
