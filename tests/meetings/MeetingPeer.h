// The python3 HTTPS stand-in of the online-meeting service (tests/peers/meetings/meeting_peer.py):
// the vendor's service cannot be reached here, so this plays its REST interface and OAuth pages. It is
// started once per test process, its certificate trusted and its three host names routed to it
// through the HTTP wire's connect-to map; every request it received can be read back.
#pragma once

#include "PeerProcess.h"
#include "TestSupport.h"
#include "meetings/service/TovrinOnlineURLBuilder.h"
#include "platform/net/HttpReadStream.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace meetingpeer {

using namespace Qt::StringLiterals;

inline const QString kApiHost = u"api.meetings.test"_s;
inline const QString kGlobalHost = u"global.meetings.test"_s;
inline const QString kProfileHost = u"profiles.meetings.test"_s;
// The token the stand-in accepts from the start; it issues others at sign-in.
inline const QString kSeededToken = u"stand-in-token-0"_s;

class MeetingPeer {
public:
    static MeetingPeer& shared() {
        static auto* peer = new MeetingPeer;
        if (peer->port_ == 0)
            throw testsupport::PeerError(peer->error_.empty() ? "the meeting-service stand-in gave no port"
                                                              : peer->error_);
        return *peer;
    }

    int port() const { return port_; }

    // Trusts the stand-in's certificate, routes the three hosts to it and names them in the settings.
    void route() const {
        net::HttpReadStream::setTrustedCertificatesFile(directory_.filePath(u"cert.pem"_s));
        QStringList entries;
        for (const QString& host : {kApiHost, kGlobalHost, kProfileHost})
            entries << host + u":443:127.0.0.1:"_s + QString::number(port_);
        net::HttpReadStream::setConnectToMap(entries);
        TovrinOnlineURLBuilder::setApiHost(kApiHost);
        TovrinOnlineURLBuilder::setGlobalApiHost(kGlobalHost);
        TovrinOnlineURLBuilder::setProfileHost(kProfileHost);
    }
    // The stand-in's certificate (DER), for a web view that trusts it.
    QByteArray certificateDer() const {
        QFile file(directory_.filePath(u"cert.pem"_s));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QByteArray base64;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.startsWith("-----"))
                base64 += line.trimmed();
        }
        return QByteArray::fromBase64(base64);
    }
    // The web engine's resolver rules that send the three hosts to the stand-in (its own network
    // stack does not read the connect-to map): for QTWEBENGINE_CHROMIUM_FLAGS before the engine starts.
    QString webEngineHostRules() const {
        QStringList rules;
        for (const QString& host : {kApiHost, kGlobalHost, kProfileHost})
            rules << u"MAP "_s + host + u" 127.0.0.1:"_s + QString::number(port_);
        return rules.join(u", "_s);
    }
    static void unroute() {
        net::HttpReadStream::setTrustedCertificatesFile({});
        net::HttpReadStream::setConnectToMap({});
    }

    // How the next requests are answered (see meeting_peer.py); an empty plan for the defaults.
    void setPlan(const QJsonObject& plan) const {
        QFile file(directory_.filePath(u"plan.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(plan).toJson());
    }
    void clear() const {
        QFile::remove(directory_.filePath(u"requests.jsonl"_s));
        setPlan({});
    }

    // The recorded requests (waiting up to `timeout` for at least `atLeast` of them).
    std::vector<QJsonObject> records(std::size_t atLeast = 0, double timeout = 20) const {
        std::vector<QJsonObject> result;
        auto read = [&] {
            result.clear();
            QFile file(directory_.filePath(u"requests.jsonl"_s));
            if (file.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : file.readAll().split('\n')) {
                    if (!line.isEmpty())
                        result.push_back(QJsonDocument::fromJson(line).object());
                }
            }
            return result.size() >= atLeast;
        };
        if (atLeast > 0)
            testsupport::waitUntil(read, timeout);
        else
            read();
        return result;
    }
    QJsonObject last(const QString& kind) const {
        QJsonObject found;
        for (const QJsonObject& record : records()) {
            if (record.value(u"kind"_s).toString() == kind)
                found = record;
        }
        return found;
    }

private:
    MeetingPeer() {
        try {
            QStringList arguments{u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_MEETING_PEER_SCRIPT),
                                  directory_.path(),     kApiHost,
                                  kGlobalHost,           kProfileHost};
            process_ = std::make_unique<testsupport::PeerProcess>(u"meeting-service stand-in"_s, arguments,
                                                                  directory_.filePath(u"peer.log"_s));
            port_ =
                process_
                    ->waitUntilReady([&] { return testsupport::readTrimmed(directory_.filePath(u"port"_s)); })
                    .toInt();
        } catch (const testsupport::PeerError& e) {
            error_ = e.what();
        }
    }

    QTemporaryDir directory_;
    std::unique_ptr<testsupport::PeerProcess> process_;
    int port_ = 0;
    std::string error_;
};

} // namespace meetingpeer
