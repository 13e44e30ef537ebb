// Base64, UUID strings and SHA-256.
//
// - Base64 uses the standard alphabet with "=" padding. Decoding is strict by default: anything
//   outside the alphabet, misplaced padding or a length that is not a multiple of four gives
//   std::nullopt. Callers reading text that may carry line breaks or other noise ask to skip
//   characters outside the alphabet; the rest of the rules still apply.
// - UUID strings are random (version 4) UUIDs in upper case with hyphens,
//   "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
// - SHA-256 digests come raw (32 bytes) or as 64 lower-case hexadecimal digits. Files are digested
//   by FileHash (util/FileHash.h), in chunks.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <optional>

namespace fnd {

struct Base64EncodingOptions {
    // Characters per line, 0 for one unbroken line; MIME uses 76, PEM 64.
    int lineLength = 0;
    // Line ending placed between lines (never after the last one).
    QByteArray lineEnding = QByteArrayLiteral("\r\n");
};

// `data` in Base64. A lineLength that is not a positive multiple of 4 is rounded down to one (at
// least 4).
QByteArray base64Encode(QByteArrayView data, const Base64EncodingOptions& options = {});
// The same as text.
QString base64EncodeToString(QByteArrayView data, const Base64EncodingOptions& options = {});

// The bytes `text` encodes, or std::nullopt when it is not valid Base64. With
// `ignoreUnknownCharacters`, bytes outside the alphabet (line breaks, spaces, anything else except
// "=") are skipped before decoding. Empty text decodes to empty data.
std::optional<QByteArray> base64Decode(QByteArrayView text, bool ignoreUnknownCharacters = false);

// A new random UUID, "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX" in upper case.
QString createUuidString();

// SHA-256 of `data`: 32 raw bytes.
QByteArray sha256(QByteArrayView data);
// SHA-256 of `data` as 64 lower-case hexadecimal digits.
QString sha256Hex(QByteArrayView data);

} // namespace fnd
