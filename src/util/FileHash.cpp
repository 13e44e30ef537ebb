/*
 * Streams a file through a digest given as three callbacks and turns the result into hex text.
 * sha256HashOfFileAtPath makes a fresh context and passes it to the general routine, which opens
 * and checks the file, then calls initialize once, update for each chunk read and finalize at the
 * end. A failure at any step ends the computation with an error code and no digest.
 */
#include "util/FileHash.h"

#include "logging/TvnLog.h"
#include "platform/foundation/FileDescriptor.h"

#include <QtCore/QFile>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

fnd::Error fileHashError(FileHashErrorCode code) {
    return fnd::Error(kFileHashErrorDomain, code);
}

struct MdContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

FileHashComputationContext FileHash::sha256ComputationContext() {
    // The three callbacks below share ownership of this state, which is freed when the last of
    // them is destroyed. A copied context still points to the same running digest, so two copies
    // cannot be used for separate files at once.
    auto state = std::shared_ptr<EVP_MD_CTX>(EVP_MD_CTX_new(), MdContextDeleter());
    FileHashComputationContext context;
    context.initialize = [state] {
        // The state is null when its allocation failed; testing it in each callback turns that
        // into an ordinary false result.
        return state && EVP_DigestInit_ex(state.get(), EVP_sha256(), nullptr) == 1;
    };
    context.update = [state](const unsigned char* bytes, std::size_t length) {
        return state && EVP_DigestUpdate(state.get(), bytes, length) == 1;
    };
    context.finalize = [state](unsigned char* digest) {
        unsigned int length = 0;
        return state && EVP_DigestFinal_ex(state.get(), digest, &length) == 1;
    };
    // Must match what finalize writes, because the caller sizes its buffer from it: 32 bytes here,
    // hence 64 hex digits.
    context.digestLength = 32;
    return context;
}

std::optional<QString> FileHash::hashOfFileAtPathWithComputationContext(const QString& path,
                                                                        FileHashComputationContext& context,
                                                                        fnd::Error* error) {
    const auto fail = [error](FileHashErrorCode code) -> std::optional<QString> {
        fnd::setError(error, fileHashError(code));
        return std::nullopt;
    };

    if (path.isEmpty())
        return fail(FileHashErrorCannotOpen);
    // Non-blocking, so that opening a FIFO cannot hang; only regular files (and folders, whose
    // reading fails) are read.
    const QByteArray nativePath = QFile::encodeName(path);
    fnd::FileDescriptor file(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    // The order matters: status is only read once fstat has filled it. Asking the open descriptor
    // rather than the path means the file checked is the one that is read.
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 ||
        !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)))
        return fail(FileHashErrorCannotOpen);

    // The callbacks are tested before initialize runs, since calling an empty std::function
    // throws.
    if (!context.initialize || !context.update || !context.finalize || context.digestLength == 0 ||
        !context.initialize())
        return fail(FileHashErrorReadFailed);

    std::vector<unsigned char> buffer(kReadChunkSize);
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        // A signal can interrupt a read before it delivers any data; the read is then repeated
        // instead of failing the whole file.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            TVN_LOG(TVNLOG_ERROR, u"Failed to read from stream");
            return fail(FileHashErrorReadFailed);
        }
        if (count == 0)
            break;
        // Only the bytes just read are digested, as the rest of the buffer may hold an earlier
        // chunk. With full reads, a file of 300,000 bytes gives updates of 262,144 and 37,856
        // bytes, then a count of 0 ends the loop.
        if (!context.update(buffer.data(), static_cast<std::size_t>(count)))
            return fail(FileHashErrorReadFailed);
    }

    std::vector<unsigned char> digest(context.digestLength);
    if (!context.finalize(digest.data()))
        return fail(FileHashErrorReadFailed);
    const QByteArray raw(reinterpret_cast<const char*>(digest.data()), static_cast<qsizetype>(digest.size()));
    fnd::setError(error, fnd::Error());
    return QString::fromLatin1(raw.toHex());
}

std::optional<QString> FileHash::sha256HashOfFileAtPath(const QString& path, fnd::Error* error) {
    // Caught here so that a missing path reports error 3; the general routine would report it as
    // error 1.
    if (path.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"nil file path passed to sha256 hash routine");
        fnd::setError(error, fileHashError(FileHashErrorNoPath));
        return std::nullopt;
    }
    FileHashComputationContext context = sha256ComputationContext();
    return hashOfFileAtPathWithComputationContext(path, context, error);
}
