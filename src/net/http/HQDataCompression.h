// Gzip for request and response bodies: streaming inflation (gzip or zlib, the header decides) and
// compression of request bodies. Failures are errors of code 11 (HQCompressionError).
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>

class HQDataDecompressor {
public:
    HQDataDecompressor();
    ~HQDataDecompressor();
    HQDataDecompressor(const HQDataDecompressor&) = delete;
    HQDataDecompressor& operator=(const HQDataDecompressor&) = delete;

    // The inflated bytes of one more chunk (concatenated members included). With an `outputLimit`
    // (>= 0) it stops as soon as more than that many bytes came out: the caller sees the excess and
    // gives up (the inflater cannot go on from there).
    fnd::Result<QByteArray> uncompressBytes(const char* bytes, qsizetype length, qint64 outputLimit = -1);
    static fnd::Result<QByteArray> uncompressData(const QByteArray& data, qint64 outputLimit = -1);
    // Inflates `source` into `destination` (created 0600, every write checked; a file error is of
    // code HQFileManagementError). Nothing is removed on failure.
    static fnd::Status uncompressDataFromFile(const QString& source, const QString& destination);

private:
    struct State;
    std::unique_ptr<State> state_;
};

struct HQDataCompressor {
    static fnd::Result<QByteArray> compressData(const QByteArray& data);
    static fnd::Status compressDataFromFile(const QString& source, const QString& destination);
};
