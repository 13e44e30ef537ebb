// The HTTPS peer of the web view tests (https_page_peer.py) with a fresh self-signed certificate
// for 127.0.0.1 made by openssl. Started per use; stopped when destroyed. Fails the test (throws)
// when it cannot start.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

namespace testsupport {

class HttpsPagePeer {
public:
    HttpsPagePeer();
    ~HttpsPagePeer();
    QString url(const QString& path) const;
    QByteArray certificateDer() const { return der_; }
    QStringList requestedPaths() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QByteArray der_;
};

} // namespace testsupport
