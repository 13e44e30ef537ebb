// For the tests of reply bounds against a hostile server (docs/HTTP-BOUNDS.md): the bound settings
// of one test, taken away again at its end; the scripted peer's hostile replies with the error each
// must end with; and the process's peak resident memory, to show that a hostile reply never came to
// be held whole.
#pragma once

#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QFile>
#include <QtCore/QString>
#include <vector>

namespace testsupport {

// Sets bound settings (user defaults of the standard suite) for one test and removes them again.
class BoundSettings {
public:
    BoundSettings() = default;
    BoundSettings(const BoundSettings&) = delete;
    BoundSettings& operator=(const BoundSettings&) = delete;
    void set(const char16_t* key, double value) {
        fnd::UserDefaults::standardUserDefaults().setDoubleForKey(value, QString::fromUtf16(key));
        keys_.push_back(QString::fromUtf16(key));
    }
    ~BoundSettings() {
        for (const auto& key : keys_)
            fnd::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }

private:
    std::vector<QString> keys_;
};

// A hostile reply of the scripted peer (ScriptedPeer.h) and the error a bounded request ends it with.
struct HostileReply {
    const char* name;
    QString path;
    qint64 code;
    QString message;
};

// The scripted peer's hostile replies, for a request bounded at `replyLimitMB` (at least 1) and
// `seconds`, named `subject`: 1 GiB of zeros gzip-compressed to about 1 MB (past the size bound of
// 1 MB first, else past the inflation bound of 100), XML of twice the size bound with no length to
// refuse it by, and a byte every 200 ms forever.
inline std::vector<HostileReply> hostileReplies(const QString& subject, double replyLimitMB, double seconds) {
    const QString limit = QString::number(replyLimitMB, 'g', 10);
    const QString tooLarge =
        QStringLiteral("The server's reply is larger than the limit of %1 MB for %2.").arg(limit, subject);
    const QString inflated =
        QStringLiteral("The server's reply inflates to more than 100 times its size on the wire for %1.")
            .arg(subject);
    return {
        {"gzip bomb", QStringLiteral("/bomb/200/1024"), HQResponseTooLargeErrorType,
         replyLimitMB <= 1 ? tooLarge : inflated},
        {"oversized XML", QStringLiteral("/oversized/200/%1").arg(qint64(replyLimitMB * 2) + 1),
         HQResponseTooLargeErrorType, tooLarge},
        {"endless trickle", QStringLiteral("/trickle/200/200"), HQRequestTimedOutErrorType,
         QStringLiteral("The server took longer than the limit of %1 seconds for %2.")
             .arg(QString::number(seconds, 'g', 10), subject)},
    };
}

// The process's peak resident set since it started or since the last resetPeakResidentBytes()
// (VmHWM of /proc/self/status), in bytes; -1 when it cannot be read.
inline qint64 peakResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("VmHWM:"))
            continue;
        bool ok = false;
        const qint64 kib = line.mid(6).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kib * 1024 : -1;
    }
    return -1;
}

// Starts the peak resident set anew at the current resident set (writes 5 to
// /proc/self/clear_refs); false when the kernel refused.
inline bool resetPeakResidentBytes() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && refs.flush();
}

} // namespace testsupport
