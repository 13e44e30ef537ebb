/* The logger object of the management library, as its C entry point "TvnWrapperGetLoggerInstance"
 * hands it out: a context pointer with the logger-object operations as C functions. Every function
 * pointer may be null; a null operation is skipped (and a null isEnabled/logLevel reads as off/0). */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TvnWrapperLoggerInstance {
    void* context;
    int (*isEnabled)(void* context);
    int (*logLevel)(void* context);
    /* The message text is already expanded; all strings are UTF-8 and may be null. */
    void (*logMessage)(void* context, const char* module, int level, const char* file, const char* function,
                       unsigned line, const char* message);
    void (*setEnabled)(void* context, int enabled);
    void (*setLoggingMode)(void* context, int mode);
    void (*setLogLevel)(void* context, int level);
    void (*setMaxLogFileCount)(void* context, int count);
    void (*setMaxLogFileSizeInMB)(void* context, int sizeInMB);
    void (*setLoggerType)(void* context, int type);
} TvnWrapperLoggerInstance;

typedef const TvnWrapperLoggerInstance* (*TvnWrapperGetLoggerInstanceFunction)(void);

#ifdef __cplusplus
}
#endif
