// The real ActiveSync server of these tests (SOGo on 127.0.0.1, see tests/peers/sogo/README.md).
#pragma once

#include <QtCore/QString>

namespace sogo {

extern const QString kUser;
extern const QString kPassword;
extern const QString kAddress;
// The server's second user (bob), for cases that need another mailbox.
extern const QString kSecondUser;
extern const QString kSecondPassword;
// nginx in front of the server: http://127.0.0.1:20080/Microsoft-Server-ActiveSync
extern const quint64 kHttpPort;
// The same over TLS: https://localhost:20443/Microsoft-Server-ActiveSync (also 127.0.0.1), with a
// self-signed certificate for both names.
extern const quint64 kHttpsPort;
extern const QString kCertificatePath;

} // namespace sogo
