// What every fuzz target does once before its first input.
#pragma once

#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

namespace fuzzsupport {

// The logger is started, then switched off: its lines are queued to another thread, which
// libFuzzer's per-run leak check would take for leaks. Nothing is written outside a private root.
inline void startQuietly() {
    if (qEnvironmentVariableIsEmpty("VESQUOR_DATA_ROOT")) {
        const QString root =
            QDir::temp().filePath(QStringLiteral("vesquor-fuzz-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(root);
        qputenv("VESQUOR_DATA_ROOT", root.toLocal8Bit());
    }
    TVN_LOG(TVNLOG_INFO, u"fuzzing starts");
    if (auto logger = TvnLogManager::sharedLogger())
        logger->setEnabled(false);
}

} // namespace fuzzsupport
