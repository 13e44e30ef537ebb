// Environment variables changed by a test and put back when it ends.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace testsupport {

// Restores the environment variables it was given (their values, or their absence) when it goes.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::initializer_list<const char*> names) {
        for (const char* name : names)
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                      : std::nullopt);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

} // namespace testsupport
