// Another process holding a store file's write lock (python3's sqlite3) until the object goes: the
// saves made meanwhile fail as they do under another writer.
#pragma once

#include "TestSupport.h"

#include <QtCore/QProcess>
#include <gtest/gtest.h>

namespace testsupport {

class StoreWriteLock {
public:
    explicit StoreWriteLock(const QString& path) {
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"),
                        QStringLiteral("import sqlite3, sys\n"
                                       "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=10)\n"
                                       "c.execute('BEGIN EXCLUSIVE')\n"
                                       "print('locked', flush=True)\n"
                                       "sys.stdin.read()\n"),
                        path});
        EXPECT_TRUE(process_.waitForStarted(10000));
        EXPECT_TRUE(waitUntil(
            [&] {
                process_.waitForReadyRead(50);
                output_ += process_.readAllStandardOutput();
                return output_.contains("locked");
            },
            20));
    }
    ~StoreWriteLock() {
        process_.closeWriteChannel();
        process_.waitForFinished(10000);
    }
    StoreWriteLock(const StoreWriteLock&) = delete;
    StoreWriteLock& operator=(const StoreWriteLock&) = delete;

private:
    QProcess process_;
    QByteArray output_;
};

} // namespace testsupport
