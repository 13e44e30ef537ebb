// A file another program hands over by its path, to be attached to a mail. What is taken is decided
// by the descriptor the path opens as, never by the path: the path's last component is not followed
// (a link is refused), the descriptor must be a regular file (fstat: no folder, device, pipe or
// socket) on a file system that holds files (fstatfs: not proc, sysfs or another of the kernel's
// own, nor the devtmpfs of /dev), so that "/proc/self/environ", which fstat calls a regular file of
// no size, or a folder link into /proc, never carries the application's own state into a mail. A
// file larger than the bound (the account's provisioned MaxAttachmentSize, else
// kDefaultMaxBytes) is refused before anything is read, and the copy stops as soon as it has read
// more than the bound (a file that grows while it is read). The copy runs on any thread.
#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <memory>

class TKExchangeAccount;

namespace HandedOverFile {

// The bound where the account's policy sets none: 100 MB.
inline constexpr qint64 kDefaultMaxBytes = 100 * 1000 * 1000;

enum class Refusal {
    None,
    // Missing, unreadable, a link, or anything but a regular file: refused without a reason shown,
    // as before the bounds.
    NotAFile,
    // A regular file of the kernel's own file systems (proc, sysfs, devtmpfs and the like).
    SystemFile,
    // Larger than the bound (at the start, or once it grew while it was read).
    TooLarge,
    // The copy could not read or write.
    CopyFailed,
};

// An opened file that passed the checks (the descriptor, closed with the object) or its refusal.
class Opened {
public:
    Opened() = default;
    Opened(int descriptor, qint64 size);
    explicit Opened(Refusal refusal)
        : refusal_(refusal) {}
    ~Opened();
    Opened(Opened&& other) noexcept;
    Opened& operator=(Opened&& other) noexcept;
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    Refusal refusal() const { return refusal_; }
    int descriptor() const { return descriptor_; }
    // The size fstat gave when it was opened.
    qint64 size() const { return size_; }
    void setSize(qint64 size) { size_ = size; }

private:
    int descriptor_ = -1;
    qint64 size_ = 0;
    Refusal refusal_ = Refusal::NotAFile;
};

// Opens the file at `path` and checks it by its descriptor (see above).
Opened open(const QString& path, qint64 maxBytes);

struct Copied {
    Refusal refusal = Refusal::None;
    qint64 size = 0;
    // The hexadecimal SHA-256 of the bytes copied.
    QString sha256;
};
// Copies the opened file into `target` (created or emptied), reading at most maxBytes and one more
// byte; a refused copy removes `target`. Any thread.
Copied copy(const Opened& opened, const QString& target, qint64 maxBytes);

// The bound for the account: its policy's MaxAttachmentSize when above 0, else kDefaultMaxBytes.
qint64 maxBytesFor(const std::shared_ptr<TKExchangeAccount>& account);

// What the alert says of a refusal of the file `name` (empty for NotAFile: the alert's title alone).
QString reason(Refusal refusal, const QString& name, qint64 maxBytes);

} // namespace HandedOverFile
