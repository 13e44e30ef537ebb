// For the tests of reply bounds (docs/HTTP-BOUNDS.md): the bound settings of one test, taken away
// again at its end, and the process's peak resident memory, to show that a hostile reply never
// came to be held whole.
#pragma once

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
