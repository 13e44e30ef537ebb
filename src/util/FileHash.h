// Digests of files, streamed in chunks of 262,144 bytes so that a file of any size is digested in
// constant memory. Digests are returned as lower-case hexadecimal text, two digits per byte.
//
// Errors (no user information), domain "com.tovrin.filehasherrordomain":
//   1  the file cannot be opened (it does not exist, is unreadable, or is not a regular file or folder)
//   2  reading the file failed (also: a digest function failed)
//   3  no path was given
// Where an operation takes an `fnd::Error*`, a success stores an empty Error (no domain, code 0).
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <cstddef>
#include <functional>
#include <optional>

inline const QString kFileHashErrorDomain = QStringLiteral("com.tovrin.filehasherrordomain");
enum FileHashErrorCode : qint64 {
    FileHashErrorCannotOpen = 1,
    FileHashErrorReadFailed = 2,
    FileHashErrorNoPath = 3,
};

// The digest a file is streamed through. The functions keep the digest's running state between
// them, so one context serves one computation at a time. Each returns false on failure.
struct FileHashComputationContext {
    std::function<bool()> initialize;
    std::function<bool(const unsigned char* bytes, std::size_t length)> update;
    // Writes `digestLength` bytes to `digest`.
    std::function<bool(unsigned char* digest)> finalize;
    std::size_t digestLength = 0;
};

class FileHash {
public:
    static constexpr std::size_t kReadChunkSize = 262144;

    // A fresh SHA-256 context (digest length 32).
    static FileHashComputationContext sha256ComputationContext();

    // Streams the file at `path` through the context's digest: the hex digest, or nothing with
    // error 1 (cannot open) or 2 (read failed, logged as "Failed to read from stream"). An empty path
    // cannot be opened (1). A context missing a function or with digest length 0 gives error 2.
    static std::optional<QString> hashOfFileAtPathWithComputationContext(const QString& path,
                                                                         FileHashComputationContext& context,
                                                                         fnd::Error* error = nullptr);

    // The hex SHA-256 of the file at `path`. An empty (or null) path logs "nil file path passed to
    // sha256 hash routine" and gives error 3.
    static std::optional<QString> sha256HashOfFileAtPath(const QString& path, fnd::Error* error = nullptr);
};
