/*
 * Runs one scripted HTTP server as a child process and talks to it over loopback. The first call
 * that needs the port starts the server, and later calls reuse that port. Queued replies travel as
 * JSON posted to a control path, and the recorded exchanges come back as a JSON array with hex
 * bodies. The functions that build replies only fill in a value, so the server learns nothing of
 * it until it is enqueued.
 */
#include "EasStub.h"

#include "PeerProcess.h"
#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "net/http/HQHTTPRequest.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace easstub {

namespace {

// Members are destroyed in reverse order, so the process goes before the temporary directory that
// holds its log and its files. Keep the directory declared first.
struct Server {
    std::unique_ptr<QTemporaryDir> directory;
    std::unique_ptr<testsupport::PeerProcess> process;
    int port = 0;
    std::string error;
};

// Started on first use; a stub that cannot start fails every test that asks for it.
Server& server() {
    static Server instance;
    static std::once_flag started;
    // The lambda catches PeerError, so a failed start still counts as done and is not tried again.
    // The text is saved in the instance, and each later call throws it anew.
    std::call_once(started, [] {
        instance.directory = std::make_unique<QTemporaryDir>();
        const QString log = instance.directory->filePath(u"eas_stub.log"_s);
        try {
            // It prints "PORT <n>" once it listens and serves until its standard input closes.
            instance.process = std::make_unique<testsupport::PeerProcess>(
                u"scripted ActiveSync server"_s,
                QStringList{u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_EAS_STUB_SCRIPT),
                            instance.directory->path()},
                log);
            instance.port = instance.process
                                ->waitUntilReady([&]() -> std::optional<QString> {
                                    // The log is reopened and read from its start at each check. A
                                    // missing file or one without a usable line gives nullopt,
                                    // which means not ready yet. From "PORT 40123", mid(5) leaves
                                    // "40123"; a port of 0 or a non-number is passed over.
                                    QFile file(log);
                                    if (!file.open(QIODevice::ReadOnly))
                                        return std::nullopt;
                                    while (!file.atEnd()) {
                                        const QByteArray line = file.readLine().trimmed();
                                        if (line.startsWith("PORT ") && line.mid(5).toInt() > 0)
                                            return QString::fromLatin1(line.mid(5));
                                    }
                                    return std::nullopt;
                                })
                                .toInt();
        } catch (const testsupport::PeerError& e) {
            instance.error = e.what();
        }
    });
    // The port leaves 0 only when the start ran to its end, so 0 marks a failed start.
    if (instance.port == 0)
        throw testsupport::PeerError(instance.error);
    return instance;
}

// Posts to one of the server's own control paths. A transport error or a status other than 200
// throws, so a reply that could not be queued ends the test there instead of showing up later as a
// puzzling mismatch.
QByteArray control(const QString& path, const QByteArray& body) {
    auto request = HQHTTPRequest::requestWithURL(fnd::Url::fromString(baseUrl() + path));
    request->setRequestMethod(u"POST"_s);
    request->setPostBody(body);
    request->changeSettings(
        [&](HQHTTPRequestSettings& settings) { settings.shouldAttemptPersistentConnection = false; });
    request->startSynchronous();
    if (request->error() || request->responseStatusCode() != 200)
        throw std::runtime_error("the scripted ActiveSync server refused a control request");
    return request->responseData().value_or(QByteArray());
}

} // namespace

// The map's keys are case-sensitive and hold the names as sent, hence a scan instead of a lookup:
// "x-ms-policykey" is found by "X-MS-PolicyKey". An absent header gives a null string, which also
// compares equal to an empty one.
QString Received::header(const QString& name) const {
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

int port() {
    return server().port;
}

QString baseUrl() {
    return u"http://127.0.0.1:"_s + QString::number(port());
}

void enqueue(const Reply& reply) {
    QJsonObject headers;
    for (auto it = reply.headers.cbegin(); it != reply.headers.cend(); ++it)
        headers.insert(it.key(), it.value());
    // The body goes as hex because a JSON string cannot carry arbitrary bytes. These fields are
    // always sent; those below are added only when the reply sets them.
    QJsonObject entry{{u"match"_s, reply.match}, {u"status"_s, reply.status},
                      {u"headers"_s, headers},   {u"body_hex"_s, QString::fromLatin1(reply.body.toHex())},
                      {u"delay"_s, reply.delay}, {u"close"_s, reply.close}};
    // Zero is a real request here, headers and then no body bytes, so the test is >= 0 and the
    // unset value is -1.
    if (reply.closeAfter >= 0)
        entry.insert(u"close_after"_s, reply.closeAfter);
    if (!reply.bodyFile.isEmpty())
        entry.insert(u"body_file"_s, reply.bodyFile);
    if (reply.gzipZeros > 0)
        entry.insert(u"gzip_zeros"_s, reply.gzipZeros);
    if (reply.trickle > 0)
        entry.insert(u"trickle"_s, reply.trickle);
    if (reply.gzipStream)
        entry.insert(u"gzip_stream"_s, true);
    if (reply.endless)
        entry.insert(u"endless"_s, true);
    if (reply.xmlMebibytes > 0)
        entry.insert(u"xml_mebibytes"_s, reply.xmlMebibytes);
    if (!reply.chunks.empty()) {
        QJsonArray chunks;
        for (int size : reply.chunks)
            chunks.append(size);
        entry.insert(u"chunks"_s, chunks);
    }
    control(u"/__enqueue"_s, QJsonDocument(entry).toJson(QJsonDocument::Compact));
}

std::vector<Received> requests() {
    auto request = HQHTTPRequest::requestWithURL(fnd::Url::fromString(baseUrl() + u"/__requests"_s));
    request->changeSettings(
        [&](HQHTTPRequestSettings& settings) { settings.shouldAttemptPersistentConnection = false; });
    request->startSynchronous();
    std::vector<Received> result;
    const auto array = QJsonDocument::fromJson(request->responseData().value_or(QByteArray())).array();
    for (const auto& value : array) {
        const auto object = value.toObject();
        Received received;
        received.method = object.value(u"method"_s).toString();
        received.path = object.value(u"path"_s).toString();
        const auto headers = object.value(u"headers"_s).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            received.headers.insert(it.key(), it.value().toString());
        received.body = QByteArray::fromHex(object.value(u"body_hex"_s).toString().toLatin1());
        received.bodyFile = object.value(u"body_file"_s).toString();
        // A body kept in a file leaves body_hex nothing to measure, so its length is taken from
        // the server's count; otherwise it is the size of the decoded bytes.
        received.bodyLength =
            received.bodyFile.isEmpty() ? received.body.size() : object.value(u"body_length"_s).toInteger();
        result.push_back(std::move(received));
    }
    return result;
}

void reset() {
    control(u"/__reset"_s, {});
}

// Throws when the encoder fails, so that a broken fixture is not served as an empty reply.
QByteArray wbxmlFixture(const QString& relativePath) {
    const auto wbxml = testsupport::xmlToWbxml(testsupport::readFixture(relativePath));
    if (!wbxml)
        throw std::runtime_error("xml2wbxml could not encode a fixture");
    return *wbxml;
}

Reply wbxmlReply(const QString& match, const QString& fixture) {
    Reply reply;
    reply.match = match;
    reply.headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s);
    reply.body = wbxmlFixture(fixture);
    return reply;
}

Reply gzipBomb(const QString& match, qint64 mebibytes) {
    Reply reply;
    reply.match = match;
    reply.headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s);
    // The server takes bytes: 16 becomes 16777216. The product is computed in 64 bits, so sizes of
    // 2048 MiB and more do not overflow.
    reply.gzipZeros = mebibytes * 1024 * 1024;
    reply.gzipStream = true;
    return reply;
}

Reply oversizedXml(const QString& match, qint64 mebibytes) {
    Reply reply;
    reply.match = match;
    reply.headers.insert(u"Content-Type"_s, u"text/xml"_s);
    // Unlike the gzip size, this one is passed on in MiB without conversion.
    reply.xmlMebibytes = mebibytes;
    return reply;
}

// The interval must be above 0: enqueue leaves out a trickle of 0, and the endless flag would then
// go out without it.
Reply endlessTrickle(const QString& match, double seconds) {
    Reply reply;
    reply.match = match;
    reply.headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s);
    reply.trickle = seconds;
    reply.endless = true;
    return reply;
}

} // namespace easstub
