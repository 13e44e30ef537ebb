// The real ActiveSync server of these tests (SOGo on 127.0.0.1, see tests/peers/sogo/README.md).
#pragma once

#include <QtCore/QFile>
#include <QtCore/QString>

namespace sogo {

extern const QString kUser;
extern const QString kPassword;
extern const QString kAddress;
// The server's second user (bob), for cases that need another mailbox.
extern const QString kSecondUser;
extern const QString kSecondPassword;
// nginx in front of the server: http://127.0.0.1:20080/Microsoft-Server-ActiveSync
inline constexpr quint64 kHttpPort = 20080;
// The same over TLS: https://localhost:20443/Microsoft-Server-ActiveSync (also 127.0.0.1), with a
// self-signed certificate for both names.
inline constexpr quint64 kHttpsPort = 20443;
extern const QString kCertificatePath;

// Whether whoever starts the server is to leave it running at the end: VESQUOR_SOGO_KEEP_RUNNING, or
// a file /run/sogo-peer.keep-running on a machine whose checkouts share the one server.
inline bool keptRunning() {
    return qEnvironmentVariableIsSet("VESQUOR_SOGO_KEEP_RUNNING") ||
           QFile::exists(QStringLiteral("/run/sogo-peer.keep-running"));
}

} // namespace sogo
