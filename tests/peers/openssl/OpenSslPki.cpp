#include "OpenSslPki.h"

#include "platform/foundation/UserDefaults.h"
#include "smime/SMIMECertsHandler.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace opensslpeer {

QString pkiDir() {
    static QTemporaryDir* folder = [] {
        auto* made = new QTemporaryDir();
        QProcess process;
        process.start(QStringLiteral("bash"), {QStringLiteral(VESQUOR_OPENSSL_PKI_SCRIPT), made->path()});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            std::fprintf(stderr, "make_pki.sh failed: %s\n", process.readAllStandardError().constData());
            std::abort();
        }
        return made;
    }();
    return folder->path();
}

QString path(const QString& name) {
    return pkiDir() + QLatin1Char('/') + name;
}

QByteArray read(const QString& name) {
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray der(const QString& name) {
    return openssl({QStringLiteral("x509"), QStringLiteral("-in"), name, QStringLiteral("-outform"),
                    QStringLiteral("DER")})
        .out;
}

Run openssl(const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.setWorkingDirectory(pkiDir());
    process.start(QStringLiteral("openssl"), arguments);
    Run run;
    if (!process.waitForStarted(30000))
        return run;
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void trustTestAnchors() {
    fnd::UserDefaults::standardUserDefaults().setObjectForKey(path(QStringLiteral("anchors")),
                                                              kSMimeTrustAnchorsFolderKey);
}

} // namespace opensslpeer
