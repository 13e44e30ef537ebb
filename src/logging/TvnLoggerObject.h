// What the logging entry point asks of the shared logger object. The application's own
// TvnLogManager answers it, and so does the management library's logger when the library is loaded.
#pragma once

#include "platform/foundation/StringFormat.h"

#include <QtCore/QString>
#include <initializer_list>

class TvnLoggerObject {
public:
    virtual ~TvnLoggerObject() = default;

    virtual bool isEnabled() const = 0;
    virtual int logLevel() const = 0;
    virtual void logMessageFromModule(const QString& module, int level, const char* file,
                                      const char* function, unsigned line, QStringView format,
                                      std::initializer_list<fnd::FormatArg> args) = 0;
    // The same for a format of static storage (a literal), which a logger may format later, on its
    // own thread; by default formatted now.
    virtual void logMessageWithLiteralFormat(const QString& module, int level, const char* file,
                                             const char* function, unsigned line, QStringView format,
                                             std::initializer_list<fnd::FormatArg> args) {
        logMessageFromModule(module, level, file, function, line, format, args);
    }

    virtual void setEnabled(bool enabled) = 0;
    virtual void setLoggingMode(int mode) = 0;
    virtual void setLogLevel(int level) = 0;
    virtual void setMaxLogFileCount(int count) = 0;
    virtual void setMaxLogFileSizeInMB(int sizeInMB) = 0;
    virtual void setLoggerType(int type) = 0;
};
