/*
 * Has a shell script make a folder of test certificates once per process, and runs the openssl
 * command inside it. The helpers all reach the folder through pkiDir(), so whichever is called
 * first creates it, and the names they take are relative to it. Failing to make the folder or
 * issue a leaf aborts the process, while read() and openssl() report failure in what they return.
 */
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
    // The static initialiser runs once even if threads race for it. The object is held by a
    // pointer and not deleted, so the folder stays usable even during static destruction.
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
    // Closing stdin marks the end of the input; a command that reads stdin to its end would
    // otherwise wait until the time limit.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    // A crash gives -1, the same value as a command that did not start.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void issueLeaf(const QString& name, const QString& emailAddress) {
    // The .p12 is the last file the script writes, so the key and certificate exist once it does.
    // A second call with the same name but another address changes nothing.
    if (QFile::exists(path(name + QStringLiteral(".p12"))))
        return;
    QProcess process;
    process.setWorkingDirectory(pkiDir());
    // The argument "issue" becomes $0, which makes the name $1 and the address $2. The SAN set in
    // front of "openssl ca" overrides the exported one for that command only.
    const QString script =
        QStringLiteral("set -e; export SAN=email:unused@example.com; openssl req -new -newkey rsa:2048 "
                       "-nodes -keyout \"$1.key\" -out \"$1.csr\" "
                       "-subj \"/CN=$1\" -config ca.cnf 2>/dev/null; "
                       "SAN=\"email:$2\" openssl ca -batch -config ca.cnf -extensions leaf -in \"$1.csr\" "
                       "-out \"$1.pem\" -notext 2>/dev/null; "
                       "openssl pkcs12 -export -inkey \"$1.key\" -in \"$1.pem\" -certfile chain.pem "
                       "-passout pass:secret -out \"$1.p12\"");
    process.start(QStringLiteral("bash"),
                  {QStringLiteral("-c"), script, QStringLiteral("issue"), name, emailAddress});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        std::fprintf(stderr, "issuing %s failed: %s\n", qPrintable(name),
                     process.readAllStandardError().constData());
        std::abort();
    }
}

void trustTestAnchors() {
    fnd::UserDefaults::standardUserDefaults().setObjectForKey(path(QStringLiteral("anchors")),
                                                              kSMimeTrustAnchorsFolderKey);
}

} // namespace opensslpeer
