#include "app/openurl/HandedOverFile.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/OutsideText.h"
#include "store/ActiveSyncPolicies.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace HandedOverFile {

namespace {

// The kernel's own file systems (linux/magic.h), whose "files" are the state of the system or of a
// process: never a file a person hands over.
bool isSystemFileSystem(long type) {
    constexpr long kTypes[] = {
        0x9fa0,     // proc
        0x62656572, // sysfs
        0x64626720, // debugfs
        0x74726163, // tracefs
        0x73636673, // securityfs
        0x27e0eb,   // cgroup
        0x63677270, // cgroup2
        0x62656570, // configfs
        0xde5e81e4, // efivarfs
        0xcafe4a11, // bpf
        0x6165676c, // pstore
        0x65735543, // fusectl
        0x42494e4d, // binfmt_misc
        0x1cd1,     // devpts
        0x50495045, // pipefs
        0x534f434b, // sockfs
        0x6e736673, // nsfs
    };
    for (const long known : kTypes)
        if (type == known)
            return true;
    return false;
}

// Whether the descriptor's file lies on the file system mounted at /dev (devtmpfs, whose statfs type
// is tmpfs's, so it is told by its device).
bool isOnTheDeviceFileSystem(const struct stat& status) {
    struct stat devices = {};
    return ::stat("/dev", &devices) == 0 && devices.st_dev == status.st_dev;
}

} // namespace

Opened::Opened(int descriptor, qint64 size)
    : descriptor_(descriptor)
    , size_(size)
    , refusal_(Refusal::None) {}

Opened::~Opened() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

Opened::Opened(Opened&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1))
    , size_(other.size_)
    , refusal_(other.refusal_) {}

Opened& Opened::operator=(Opened&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        size_ = other.size_;
        refusal_ = other.refusal_;
    }
    return *this;
}

Opened open(const QString& path, qint64 maxBytes) {
    // Never blocks on a pipe's other end; the last component is not followed.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return Opened(Refusal::NotAFile);
    // Closed with it whatever the checks say.
    Opened opened(descriptor, 0);
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return Opened(Refusal::NotAFile);
    struct statfs fileSystem = {};
    if (::fstatfs(descriptor, &fileSystem) != 0 || isSystemFileSystem(long(fileSystem.f_type)) ||
        isOnTheDeviceFileSystem(status))
        return Opened(Refusal::SystemFile);
    if (status.st_size > maxBytes)
        return Opened(Refusal::TooLarge);
    // Reads block again (the file is regular).
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    opened.setSize(qint64(status.st_size));
    return opened;
}

Copied copy(const Opened& opened, const QString& target, qint64 maxBytes) {
    Copied copied;
    QFile out(target);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    bool ok = opened.refusal() == Refusal::None && out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    constexpr qint64 kChunk = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    while (ok) {
        // One byte past the bound is enough to know that the file passed it.
        const qint64 wanted = std::min(kChunk, maxBytes + 1 - copied.size);
        const ssize_t n = ::read(opened.descriptor(), buffer.get(), size_t(wanted));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        copied.size += n;
        if (copied.size > maxBytes) {
            copied.refusal = Refusal::TooLarge;
            break;
        }
        ok = out.write(buffer.get(), n) == n;
        hash.addData(QByteArrayView(buffer.get(), n));
    }
    out.close();
    if (ok && copied.refusal == Refusal::None && out.error() != QFileDevice::NoError)
        ok = false;
    if (!ok && copied.refusal == Refusal::None)
        copied.refusal = Refusal::CopyFailed;
    if (copied.refusal != Refusal::None) {
        (void)fnd::FileManager::removeItem(target);
        copied.size = 0;
        return copied;
    }
    copied.sha256 = QString::fromLatin1(hash.result().toHex());
    return copied;
}

qint64 maxBytesFor(const std::shared_ptr<TKExchangeAccount>& account) {
    const auto policies = account ? account->activeSyncPolicies() : nullptr;
    const auto maximum = policies ? policies->maxAttachmentSize() : std::nullopt;
    return maximum && *maximum > 0 ? qint64(*maximum) : kDefaultMaxBytes;
}

QString reason(Refusal refusal, const QString& name, qint64 maxBytes) {
    const QString shown = QChar(0x201C) + fnd::isolatedOutsideText(name) + QChar(0x201D);
    switch (refusal) {
    case Refusal::SystemFile:
        return fnd::localized(u"%1 belongs to the system, not to a disk: it cannot be attached."_s)
            .arg(shown);
    case Refusal::TooLarge:
        return fnd::localized(u"%1 is larger than the %2 an attachment may have."_s)
            .arg(shown, fnd::ByteCountFormatter::stringFromByteCount(maxBytes));
    case Refusal::CopyFailed:
        return fnd::localized(u"%1 could not be read."_s).arg(shown);
    case Refusal::None:
    case Refusal::NotAFile:
        break;
    }
    return {};
}

} // namespace HandedOverFile
