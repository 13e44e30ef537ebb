// SHA-256 of files and data as 64 lower-case hexadecimal digits, with an asynchronous file form that
// reports to a delegate on the main thread.
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>
#include <mutex>
#include <optional>

class TKHash;

// The error of a URL that is not a file URL: domain "com.tovrin.mail.tkhasherror", code 1.
inline const QString kTKHashErrorDomain = QStringLiteral("com.tovrin.mail.tkhasherror");
enum TKHashErrorCode : qint64 {
    TKHashErrorInvalidParameter = 1,
};

// Told of the result of TKHash::beginSha256Calculation(), always on the main thread.
class TKHashDelegate {
public:
    virtual ~TKHashDelegate() = default;
    virtual void
    onSha256HashObtainedForFileUrlSha256HashObject(const fnd::Url& fileUrl, const QString& sha256,
                                                   const std::shared_ptr<TKHash>& hashObject) = 0;
    virtual void onSha256FailedForFileUrlErrorHashObject(const fnd::Url& fileUrl, const fnd::Error& error,
                                                         const std::shared_ptr<TKHash>& hashObject) = 0;
};

class TKHash : public std::enable_shared_from_this<TKHash> {
public:
    // The hex SHA-256 of the file a URL names. A scheme other than "file" (in any case) logs "Only
    // file scheme is supported" and gives the invalid-parameter error; file errors are those of
    // FileHash::sha256HashOfFileAtPath. A success stores an empty Error in `error`.
    static std::optional<QString> sha256HashForFileURL(const fnd::Url& url, fnd::Error* error = nullptr);
    // The hex SHA-256 of `data`; never fails, and stores an empty Error in `error`.
    static QString sha256HashForData(const QByteArray& data, fnd::Error* error = nullptr);

    // Keeps the URL and the delegate (weakly), with a serial work queue of its own labelled
    // "com.tovrin.mail.tkhash.dispatchqueue" followed by a new UUID.
    static std::shared_ptr<TKHash> create(const fnd::Url& fileUrl,
                                          const std::weak_ptr<TKHashDelegate>& delegate);

    // Returns at once; hashes fileUrl() anew on the object's queue (calls run one after another) and
    // tells the delegate on the main thread. Nothing is told when the object is released before the
    // hash is done, nor when the delegate is gone by then.
    void beginSha256Calculation();

    fnd::Url fileUrl() const;
    void setFileUrl(const fnd::Url& url);
    std::weak_ptr<TKHashDelegate> hashDelegate() const;
    void setHashDelegate(const std::weak_ptr<TKHashDelegate>& delegate);
    const fnd::DispatchQueuePtr& dispatchQueue() const { return dispatchQueue_; }

private:
    TKHash(const fnd::Url& fileUrl, const std::weak_ptr<TKHashDelegate>& delegate);

    mutable std::mutex mutex_;
    fnd::Url fileUrl_;
    std::weak_ptr<TKHashDelegate> hashDelegate_;
    const fnd::DispatchQueuePtr dispatchQueue_;
};
