/*
 * Hashes files and byte arrays with SHA-256, leaving the digest work to FileHash and DataUtils. An
 * asynchronous run goes from the object's serial queue through the static file function to the
 * main queue, where the delegate is told. The URL and the delegate are shared between those
 * threads and the setters, so a mutex guards both.
 */
#include "util/TKHash.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Codec.h"
#include "util/DataUtils.h"
#include "util/FileHash.h"

std::optional<QString> TKHash::sha256HashForFileURL(const fnd::Url& url, fnd::Error* error) {
    // A URL without a scheme compares as empty text and is refused too; "FILE" passes.
    if (url.scheme().value_or(QString()).toLower() != u"file") {
        TVN_LOG(TVNLOG_ERROR, u"Only file scheme is supported");
        fnd::setError(error, fnd::Error(kTKHashErrorDomain, TKHashErrorInvalidParameter));
        return std::nullopt;
    }
    return FileHash::sha256HashOfFileAtPath(url.path(), error);
}

QString TKHash::sha256HashForData(const QByteArray& data, fnd::Error* error) {
    fnd::setError(error, fnd::Error());
    return DataUtils::sha256AsString(data);
}

TKHash::TKHash(const fnd::Url& fileUrl, const std::weak_ptr<TKHashDelegate>& delegate)
    : fileUrl_(fileUrl)
    , hashDelegate_(delegate)
    , dispatchQueue_(fnd::DispatchQueue::createSerial(QStringLiteral("com.tovrin.mail.tkhash.dispatchqueue") +
                                                      fnd::createUuidString())) {}

std::shared_ptr<TKHash> TKHash::create(const fnd::Url& fileUrl,
                                       const std::weak_ptr<TKHashDelegate>& delegate) {
    // The constructor is private, out of reach of std::make_shared; beginSha256Calculation() needs
    // shared ownership for weak_from_this().
    return std::shared_ptr<TKHash>(new TKHash(fileUrl, delegate));
}

void TKHash::beginSha256Calculation() {
    std::weak_ptr<TKHash> weakSelf = weak_from_this();
    dispatchQueue_->async([weakSelf] {
        std::optional<fnd::Url> url;
        // The strong reference ends with this statement, so a long hash does not keep the object
        // alive. The URL is read when the task runs, so a setFileUrl() made while it is queued
        // still counts.
        if (auto self = weakSelf.lock())
            url = self->fileUrl();
        if (!url)
            return;
        fnd::Error error;
        const std::optional<QString> digest = sha256HashForFileURL(*url, &error);

        std::shared_ptr<TKHash> self = weakSelf.lock();
        if (!self)
            return;
        // The report keeps the object alive until it has been delivered.
        fnd::DispatchQueue::main()->async([self, url = *url, digest, error] {
            // Looked up at delivery: a delegate set during the hashing gets the result, with the
            // URL actually hashed, which may differ from fileUrl() by now.
            const std::shared_ptr<TKHashDelegate> delegate = self->hashDelegate().lock();
            if (!delegate)
                return;
            if (digest)
                delegate->onSha256HashObtainedForFileUrlSha256HashObject(url, *digest, self);
            else
                delegate->onSha256FailedForFileUrlErrorHashObject(url, error, self);
        });
    });
}

fnd::Url TKHash::fileUrl() const {
    // The returned copy is made before the lock is released.
    std::lock_guard lock(mutex_);
    return fileUrl_;
}

void TKHash::setFileUrl(const fnd::Url& url) {
    std::lock_guard lock(mutex_);
    fileUrl_ = url;
}

std::weak_ptr<TKHashDelegate> TKHash::hashDelegate() const {
    std::lock_guard lock(mutex_);
    return hashDelegate_;
}

void TKHash::setHashDelegate(const std::weak_ptr<TKHashDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    hashDelegate_ = delegate;
}
