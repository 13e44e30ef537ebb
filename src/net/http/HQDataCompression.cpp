/*
 * Inflates and deflates data with zlib, in memory or from file to file, and turns zlib's status
 * codes into network request errors. A decompressor keeps its stream state between calls, so a
 * long input can be fed to uncompressBytes in consecutive chunks, as uncompressDataFromFile does.
 * Compression takes the whole input at once. Failures of the QFile calls are reported with
 * Z_ERRNO.
 */
#include "net/http/HQDataCompression.h"

#include "net/http/HQDownloadFile.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/StringFormat.h"

#include <QtCore/QFile>
#include <zlib.h>

struct HQDataDecompressor::State {
    z_stream stream{};
    bool initialised = false;
};

namespace {
fnd::Error compressionError(bool inflating, int status) {
    return fnd::Error::withDescription(QString::fromUtf16(NetworkRequestErrorDomain), HQCompressionError,
                                       fnd::format(inflating ? u"Decompression of data failed with code %hi"
                                                             : u"Compression of data failed with code %hi",
                                                   static_cast<short>(status)));
}
} // namespace

HQDataDecompressor::HQDataDecompressor()
    : state_(std::make_unique<State>()) {
    // 47 is 15 for the largest window, 32 KiB, plus 32, which has zlib detect a gzip or zlib
    // header by itself.
    state_->initialised = inflateInit2(&state_->stream, 47) == Z_OK;
}

HQDataDecompressor::~HQDataDecompressor() {
    if (state_->initialised)
        inflateEnd(&state_->stream);
}

fnd::Result<QByteArray> HQDataDecompressor::uncompressBytes(const char* bytes, qsizetype length,
                                                            qint64 outputLimit) {
    if (!state_->initialised)
        return compressionError(true, Z_STREAM_ERROR);
    QByteArray output;
    z_stream& zs = state_->stream;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    zs.avail_in = static_cast<uInt>(length);
    char buffer[16384];
    while (zs.avail_in > 0) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        const int status = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible, which is no damage while the buffer
        // has room. Z_NEED_DICT falls among the failures.
        if (status != Z_OK && status != Z_STREAM_END && !(status == Z_BUF_ERROR && zs.avail_out != 0))
            return compressionError(true, status);
        output.append(buffer, static_cast<qsizetype>(sizeof buffer - zs.avail_out));
        // The limit counts the output of one call, and a negative one means none. It is tested
        // after each buffer, so the result may exceed it: with a limit of 20,000, a second full
        // buffer brings 32,768 bytes and ends the loop.
        if (outputLimit >= 0 && output.size() > outputLimit)
            break;
        if (status == Z_STREAM_END) {
            // A concatenated member may follow.
            if (zs.avail_in > 0 && inflateReset(&zs) != Z_OK)
                return compressionError(true, Z_STREAM_ERROR);
            // A member that ends exactly with the input is not reset here. On the next call
            // inflate reports Z_STREAM_END again without taking input, and the reset above then
            // starts the new member.
            if (zs.avail_in == 0)
                break;
        } else if (zs.avail_out != 0 && zs.avail_in == 0) {
            break;
        }
    }
    return output;
}

fnd::Result<QByteArray> HQDataDecompressor::uncompressData(const QByteArray& data, qint64 outputLimit) {
    HQDataDecompressor decompressor;
    return decompressor.uncompressBytes(data.constData(), data.size(), outputLimit);
}

fnd::Status HQDataDecompressor::uncompressDataFromFile(const QString& source, const QString& destination) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return compressionError(true, Z_ERRNO);
    auto out = HQDownloadFile::open(destination, false);
    if (!out)
        return out.error();
    // One decompressor serves all chunks, since a chunk may end in the middle of a member.
    HQDataDecompressor decompressor;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(262144);
        if (chunk.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                return compressionError(true, Z_ERRNO);
            break;
        }
        auto inflated = decompressor.uncompressBytes(chunk.constData(), chunk.size());
        if (!inflated)
            return inflated.error();
        if (const fnd::Status written = (*out)->write(inflated->constData(), inflated->size()); !written)
            return written.error();
    }
    return (*out)->close();
}

fnd::Result<QByteArray> HQDataCompressor::compressData(const QByteArray& data) {
    z_stream zs{};
    // 31 is 15 for the 32 KiB window plus 16, which asks for a gzip header and trailer.
    int status = deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK)
        return compressionError(false, status);
    QByteArray output;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    char buffer[16384];
    // All input is given at the start, so each pass only needs an emptied buffer until
    // Z_STREAM_END: 40,000 bytes of output take passes of 16,384, 16,384 and 7,232.
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        status = deflate(&zs, Z_FINISH);
        if (status == Z_STREAM_ERROR) {
            deflateEnd(&zs);
            return compressionError(false, status);
        }
        output.append(buffer, static_cast<qsizetype>(sizeof buffer - zs.avail_out));
    } while (status != Z_STREAM_END);
    deflateEnd(&zs);
    return output;
}

fnd::Status HQDataCompressor::compressDataFromFile(const QString& source, const QString& destination) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return compressionError(false, Z_ERRNO);
    auto compressed = compressData(in.readAll());
    if (!compressed)
        return compressed.error();
    // Opened only after compression succeeded, since opening truncates the file: an earlier
    // failure leaves an existing destination as it was.
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(*compressed) != compressed->size())
        return compressionError(false, Z_ERRNO);
    return fnd::Status::success();
}
