/*
 * Runs a Python HTTPS server as a child process and talks to it through files in one temporary
 * directory. The constructor puts the key and certificate there, passes the directory to the
 * script and waits for the port file that url() depends on. The request log is read from the same
 * place.
 */
#include "HttpsPagePeer.h"

#include "TestSupport.h"

#include <QtCore/QFile>
#include <stdexcept>

namespace testsupport {

HttpsPagePeer::HttpsPagePeer() {
    const QString dir = dir_.path();
    QProcess openssl;
    // "-nodes" leaves the key without a passphrase, so nothing has to prompt for one.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                   QStringLiteral("-keyout"), dir + u"/key.pem", QStringLiteral("-out"), dir + u"/cert.pem"});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        throw std::runtime_error("openssl could not make the peer's certificate");
    QProcess toDer;
    toDer.start(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-in"), dir + u"/cert.pem",
                                            QStringLiteral("-outform"), QStringLiteral("DER")});
    toDer.waitForFinished(30000);
    der_ = toDer.readAllStandardOutput();
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VESQUOR_HTTPS_PAGE_PEER_SCRIPT), dir});
    // The port file doubles as the sign that the server is up, with 20 seconds allowed for it.
    const bool up = waitUntil([&] { return QFile::exists(dir + u"/port"); }, 20.0);
    QFile portFile(dir + u"/port");
    if (!up || !portFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("the HTTPS page peer did not start");
    port_ = QString::fromLatin1(portFile.readAll()).toInt();
}

HttpsPagePeer::~HttpsPagePeer() {
    // The child is stopped before the members go; `dir_`, declared first, is destroyed last, after
    // `process_`.
    process_.kill();
    process_.waitForFinished(5000);
}

QString HttpsPagePeer::url(const QString& path) const {
    // The path is inserted last, so an escape in it such as "/a%20b" is not taken for a
    // placeholder.
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(path);
}

QStringList HttpsPagePeer::requestedPaths() const {
    QFile log(dir_.path() + u"/requests.log");
    // A log that cannot be opened gives an empty list, the same as no requests.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace testsupport
