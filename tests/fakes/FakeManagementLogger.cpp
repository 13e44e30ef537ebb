// A stand-in for the management library's logger, loaded by tests through dlopen exactly as the
// application loads the real library. It records what it is told.
#include "logging/TvnWrapperLogger.h"

#include <mutex>
#include <string>
#include <vector>

namespace {
// Guards gMessages and gSettings. Writers hold it for one append, and the accessors at the end
// hold it while they join a whole list.
std::mutex gMutex;
std::vector<std::string> gMessages;
int gLevel = 4;
int gEnabled = 1;
std::vector<std::string> gSettings;

int isEnabled(void*) { return gEnabled; }
int logLevel(void*) { return gLevel; }
// Keeps a message as module|level|text, so module "Sync", level 2 and text "done" give
// "Sync|2|done". A null module or message becomes empty text, and nothing is filtered by gLevel or
// gEnabled.
void logMessage(void*, const char* module, int level, const char*, const char*, unsigned, const char* message) {
    std::lock_guard lock(gMutex);
    gMessages.push_back(std::string(module ? module : "") + "|" + std::to_string(level) + "|" + (message ? message : ""));
}
void record(const char* name, int value) {
    std::lock_guard lock(gMutex);
    gSettings.push_back(std::string(name) + "=" + std::to_string(value));
}
void setEnabled(void*, int v) { record("enabled", v); gEnabled = v; }
void setLoggingMode(void*, int v) { record("mode", v); }
void setLogLevel(void*, int v) { record("level", v); gLevel = v; }
void setMaxLogFileCount(void*, int v) { record("count", v); }
void setMaxLogFileSizeInMB(void*, int v) { record("size", v); }
void setLoggerType(void*, int v) { record("type", v); }

// The entries are positional. Several setters share one signature, so two in the wrong order would
// still compile and record under each other's names.
const TvnWrapperLoggerInstance gInstance = {nullptr,        isEnabled,          logLevel,
                                            logMessage,     setEnabled,         setLoggingMode,
                                            setLogLevel,    setMaxLogFileCount, setMaxLogFileSizeInMB,
                                            setLoggerType};

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& s : list)
        out += s + "\n";
    return out;
}
} // namespace

extern "C" {
// C linkage keeps the name unmangled for a lookup by name, and default visibility exports it even
// from a library built with hidden symbols.
__attribute__((visibility("default"))) const TvnWrapperLoggerInstance* TvnWrapperGetLoggerInstance(void) {
    return &gInstance;
}

// Test accessors: every message and setting received so far, one per line.
__attribute__((visibility("default"))) const char* FakeManagementLoggerMessages(void) {
    // Static, so the returned pointer outlives the call. The next call rewrites the text, so copy
    // it first.
    static std::string text;
    std::lock_guard lock(gMutex);
    text = joined(gMessages);
    return text.c_str();
}
__attribute__((visibility("default"))) const char* FakeManagementLoggerSettings(void) {
    static std::string text;
    std::lock_guard lock(gMutex);
    text = joined(gSettings);
    return text.c_str();
}
}
