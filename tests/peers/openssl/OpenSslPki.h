// The openssl command line as a peer of the S/MIME tests: the test certificates it makes once per
// process (make_pki.sh describes them) and runs of the command with input and output.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace opensslpeer {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The folder of the test certificates, made on first use (the test fails when openssl cannot).
QString pkiDir();
QString path(const QString& name);
QByteArray read(const QString& name);
// The DER form of a PEM certificate of the folder.
QByteArray der(const QString& name);
// openssl with the arguments (relative paths are taken in the folder) and the input on stdin.
Run openssl(const QStringList& arguments, const QByteArray& input = {});
// Issues (once per process and name) a leaf for the address from the test intermediate, for signing
// and encryption: <name>.pem, <name>.key, <name>.p12 (password "secret") in the folder.
void issueLeaf(const QString& name, const QString& emailAddress);
// Points the S/MIME validation's extra anchors at the test root and CRL (a user default, so once
// per test case).
void trustTestAnchors();

} // namespace opensslpeer
