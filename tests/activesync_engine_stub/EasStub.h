// The scripted ActiveSync stand-in server (tests/peers/eas_stub/eas_stub.py) on 127.0.0.1: one per
// test process, started on first use and stopped when the process exits. Replies are queued before
// an exchange; the requests it received can be read back. A request body above 1 MiB is kept in a
// file of its own in the stand-in's folder (bodyFile), never held whole by either process.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <optional>
#include <vector>

namespace easstub {

struct Reply {
    QString match = QStringLiteral("*"); // "OPTIONS", a command name or "*"
    int status = 200;
    QMap<QString, QString> headers;
    QByteArray body;
    std::vector<int> chunks; // empty: sent whole with a Content-Length
    double delay = 0;
    bool close = false;     // close the connection without answering
    qint64 closeAfter = -1; // >= 0: send the headers (full length) and this many body bytes, then close
    QString bodyFile;       // non-empty: the body is this file's content, sent in pieces (not kept whole)
    qint64 gzipZeros = 0; // > 0: the body is this many zero bytes gzip-compressed ("Content-Encoding: gzip")
    double trickle = 0;   // > 0: the body is sent one byte at a time, this many seconds apart
    bool endless = false; // with trickle: the body is chunked and never ends
    bool gzipStream = false; // with gzipZeros: compressed as it is sent, chunked (nothing made beforehand)
    qint64 xmlMebibytes = 0; // > 0: the body is an XML document of about this many MiB, chunked
};

struct Received {
    QString method;
    QString path;
    QMap<QString, QString> headers; // names as sent
    QByteArray body;                // empty when the body went to bodyFile
    QString bodyFile;               // a body above 1 MiB: the file holding it (removed by reset)
    qint64 bodyLength = 0;
    QString header(const QString& name) const;
};

int port();
QString baseUrl();
void enqueue(const Reply& reply);
std::vector<Received> requests();
void reset();

// A WBXML reply made by libwbxml2 from a fixture under tests/data.
QByteArray wbxmlFixture(const QString& relativePath);
// A WBXML reply of the content type "application/vnd.ms-sync.wbxml".
Reply wbxmlReply(const QString& match, const QString& fixture);

// Replies of a hostile server, each made as it is sent: `mebibytes` MiB of zeros gzip-compressed
// (1024: about 1 MB on the wire), an XML body of `mebibytes` MiB with no length to refuse it by, and
// a body of one byte per `seconds` that never ends.
Reply gzipBomb(const QString& match, qint64 mebibytes);
Reply oversizedXml(const QString& match, qint64 mebibytes);
Reply endlessTrickle(const QString& match, double seconds);

} // namespace easstub
