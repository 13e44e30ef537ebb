/*
 * Copies a document chunk by chunk into a uniquely named folder on a global queue, hashing the
 * same bytes it writes, then sets the results and reports on the main queue. The worker holds a
 * shared state block and only a weak reference to the object, so the object may go while the copy
 * runs. Two flags in that block, guarded by its mutex, settle who removes the folder: the worker
 * if the object went first, otherwise the destructor.
 */
#include "ui/documentpreview/CheckedDocumentCopy.h"

#include "platform/foundation/Codec.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SafeFileName.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

// Outlives the object while the worker still runs. The folder name is set before the worker starts
// and is not changed later; the two flags are read and written under the mutex.
struct CheckedDocumentCopy::State {
    std::mutex mutex;
    bool finished = false; // the worker is done with the folder
    bool released = false; // the owner is gone
    QString folder;
};

namespace {

void removeFolder(const QString& folder) {
    if (!folder.isEmpty())
        (void)fnd::FileManager::removeItem(folder);
}

struct Copied {
    QString path;
    QString sha256;
};

fnd::Result<Copied> copyAndHash(const QString& sourcePath, const QString& targetPath) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return fnd::Error::fromErrno(ENOENT, sourcePath);
    // O_EXCL makes the open fail if the name already exists, and O_NOFOLLOW refuses a symbolic
    // link, so the bytes go to a file created by this call.
    fnd::FileDescriptor target(::open(QFile::encodeName(targetPath).constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!target.valid())
        return fnd::Error::fromErrno(errno, targetPath);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0)
            return fnd::Error::fromErrno(EIO, sourcePath);
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
        // A write may take fewer bytes than asked. If 262144 were read and 100000 written, the
        // next round starts at offset 100000 with 162144 left. EINTR repeats the same round.
        for (qint64 done = 0; done < n;) {
            const ssize_t written = ::write(target.get(), buffer.constData() + done, size_t(n - done));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return fnd::Error::fromErrno(errno, targetPath);
            }
            done += written;
        }
    }
    // Some file systems report a failed write only at close, so success is not returned before
    // this check.
    if (target.close() != 0)
        return fnd::Error::fromErrno(errno, targetPath);
    return Copied{targetPath, QString::fromLatin1(hash.result().toHex())};
}

} // namespace

std::shared_ptr<CheckedDocumentCopy>
CheckedDocumentCopy::make(const QString& sourcePath, const QString& fileName, Completion completion) {
    std::shared_ptr<CheckedDocumentCopy> copy(new CheckedDocumentCopy());
    auto state = std::make_shared<State>();
    state->folder =
        fnd::Paths::join(fnd::Paths::join(fnd::Paths::temporaryDirectory(), QStringLiteral("Previews")),
                         fnd::createUuidString());
    copy->state_ = state;
    const QString name = fnd::safeFileName(fileName, QStringLiteral("document"));
    std::weak_ptr<CheckedDocumentCopy> weak = copy;
    fnd::DispatchQueue::global()->async([state, sourcePath, name, weak, completion = std::move(completion)] {
        fnd::Result<Copied> result = fnd::Error::fromErrno(ENOENT, sourcePath);
        if (auto made = fnd::FileManager::createDirectory(state->folder, true); !made)
            result = made.error();
        else
            result = copyAndHash(sourcePath, fnd::Paths::join(state->folder, name));
        {
            // Setting one flag and testing the other under one lock means that exactly one side
            // sees both set and removes the folder. Here the owner has already gone, so no
            // completion is sent.
            std::lock_guard lock(state->mutex);
            state->finished = true;
            if (state->released) {
                removeFolder(state->folder);
                return;
            }
        }
        fnd::DispatchQueue::main()->async([weak, result, completion] {
            // The object may also go between the worker's end and this block; its destructor then
            // saw the finished flag and removed the folder. After a failed copy the path and
            // digest stay empty.
            auto self = weak.lock();
            if (!self)
                return;
            if (result) {
                self->path_ = result->path;
                self->sha256_ = result->sha256;
                self->complete_ = true;
                completion({});
            } else {
                completion(result.error());
            }
        });
    });
    return copy;
}

CheckedDocumentCopy::~CheckedDocumentCopy() {
    if (!state_)
        return;
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    if (state_->finished)
        removeFolder(state_->folder);
}
