// vesquor-pac-helper: evaluates a proxy auto-configuration script in a process of its own.
//   vesquor-pac-helper <url> <host>   (the script on standard input)
// Prints the script's answer for the URL and exits 0; exits 1 when the script cannot be run.
// The caller kills it when it takes too long; the CPU limit below ends an endless script anyway.
#include <pacparser.h>
#include <sys/resource.h>

// GCC names AddressSanitizer builds with a macro, clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
#define PAC_HELPER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAC_HELPER_ASAN 1
#endif
#endif

#ifdef PAC_HELPER_ASAN
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
#ifdef PAC_HELPER_ASAN
    // The library keeps a few allocations until exit; they are not ours to report.
    __lsan_disable();
#endif
    rlimit cpu{10, 10};
    setrlimit(RLIMIT_CPU, &cpu);

    std::string script;
    char buffer[16384];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        script.append(buffer, n);
        if (script.size() > 8 * 1024 * 1024)
            return 1;
    }
    pacparser_set_error_printer([](const char*, va_list) { return 0; });
    if (!pacparser_init())
        return 1;
    if (!pacparser_parse_pac_string(script.c_str())) {
        pacparser_cleanup();
        return 1;
    }
    char* result = pacparser_find_proxy(argv[1], argv[2]);
    if (!result) {
        pacparser_cleanup();
        return 1;
    }
    std::printf("%s\n", result);
    std::fflush(stdout);
    pacparser_cleanup();
    return 0;
}
