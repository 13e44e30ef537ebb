/*
 * Finds the proxies for a URL from the environment's settings, or from a replacement set by tests,
 * and runs PAC scripts in a child process. A lookup by URL alone tries the calling thread's last
 * answer, then a short list shared by all threads, and only then the overload that takes a
 * configuration, which works the answer out from its arguments. When a PAC URL is set, that answer
 * is one entry carrying the URL; running the script is a separate call. One mutex guards the
 * replacement and another the shared answers, and the two are never held together.
 */
#include "platform/net/ProxyResolver.h"

#include "platform/net/HttpMessage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Qt::StringLiterals;

namespace net {

namespace {
// Allocated once and never deleted, so code that still runs during static destruction finds it
// alive. Guards the replacement and its counter.
std::mutex& configMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::optional<SystemProxyConfiguration>& overrideConfiguration() {
    static auto* value = new std::optional<SystemProxyConfiguration>;
    return *value;
}
// Which replacement of the environment's settings is in place: 0 none, else a number of its own
// (each replacement a new one, never used again). Written under configMutex, read without it.
std::atomic<std::uint64_t>& overrideGeneration() {
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}
// Kept apart from the generation because that falls back to 0 when a replacement is removed. Set,
// clear, set gives generations 1, 0, 2, so an answer a thread kept under 1 cannot match the second
// replacement.
std::uint64_t& overrideCount() {
    static std::uint64_t count = 0;
    return count;
}

// The environment's settings as read: each setting's lower-case variable, and its upper-case one
// when the lower-case one is empty (HTTP_PROXY never: it is unsafe under CGI).
struct EnvironmentSettings {
    struct Variable {
        const char* lower;
        const char* upper;
    };
    // The order matters: configuration() picks the values by index, so a row moved here must be
    // moved there too.
    static constexpr std::array<Variable, 5> kVariables{{{"http_proxy", nullptr},
                                                         {"https_proxy", "HTTPS_PROXY"},
                                                         {"all_proxy", "ALL_PROXY"},
                                                         {"no_proxy", "NO_PROXY"},
                                                         {"auto_proxy", "AUTO_PROXY"}}};
    // Kept as raw bytes, so two readings can be compared without decoding them.
    std::array<QByteArray, kVariables.size()> values;

    static EnvironmentSettings read() {
        EnvironmentSettings settings;
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            settings.values[i] = qgetenv(kVariables[i].lower);
            if (settings.values[i].isEmpty() && kVariables[i].upper)
                settings.values[i] = qgetenv(kVariables[i].upper);
        }
        return settings;
    }
    SystemProxyConfiguration configuration() const {
        auto text = [&](std::size_t i) { return QString::fromLocal8Bit(values[i]).trimmed(); };
        SystemProxyConfiguration configuration;
        configuration.httpProxy = text(0);
        configuration.httpsProxy = text(1);
        configuration.socksProxy = text(2);
        configuration.noProxy = text(3);
        configuration.autoConfigurationUrl = text(4);
        return configuration;
    }
    bool operator==(const EnvironmentSettings&) const = default;
};

std::optional<ProxyEntry> entryFromSetting(const QString& setting, const QString& type) {
    if (setting.isEmpty())
        return std::nullopt;
    QString text = setting;
    // Without a scheme in front, "host:3128" would read as a URL whose scheme is "host".
    if (!text.contains(u"://"_s))
        text = u"http://"_s + text;
    const auto url = fnd::Url::fromString(text);
    if (!url || !url->host() || url->host()->isEmpty())
        return std::nullopt;
    ProxyEntry entry;
    entry.type = type;
    entry.host = *url->host();
    entry.port = url->port().value_or(type == QString::fromUtf16(kProxyTypeSOCKS) ? 1080 : 80);
    return entry;
}

// Matches whole domain labels: with "example.com" in the list, "example.com" and "api.example.com"
// are bypassed, "notexample.com" is not, because the suffix is compared with a dot before it.
bool bypassed(const QString& host, const QString& noProxy) {
    const QString h = host.toLower();
    for (QString item : noProxy.split(u',', Qt::SkipEmptyParts)) {
        item = item.trimmed().toLower();
        if (item == u"*")
            return true;
        if (item.startsWith(u'.'))
            item.remove(0, 1);
        // An item of just "." is empty by now; unchecked, it would match an empty host or one
        // ending in a dot.
        if (!item.isEmpty() && (h == item || h.endsWith(u'.' + item)))
            return true;
    }
    return false;
}

// Looks in order at the variable, the application's directory and the path set at build time. Only
// the second is checked for being executable; a wrong path from the others shows up in runHelper
// as a failed spawn or a non-zero exit.
QString helperPath() {
    const QString fromEnv = qEnvironmentVariable("VESQUOR_PAC_HELPER");
    if (!fromEnv.isEmpty())
        return fromEnv;
    // applicationDirPath() needs an application object to work from.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + u"/vesquor-pac-helper"_s;
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
#ifdef VESQUOR_PAC_HELPER_BUILD_PATH
    return QString::fromUtf8(VESQUOR_PAC_HELPER_BUILD_PATH);
#else
    return {};
#endif
}

// Runs the helper with the script on its standard input; its standard output, or nothing.
std::optional<QByteArray> runHelper(const QByteArray& script, const QByteArray& url, const QByteArray& host,
                                    double timeoutSeconds) {
    const QByteArray path = helperPath().toLocal8Bit();
    if (path.isEmpty())
        return std::nullopt;
    int input[2];
    int output[2];
    // The helper gets only the two descriptors duplicated onto 0 and 1, since dup2 clears
    // close-on-exec on the copies. If it inherited the write end of its own input, it would never
    // see that input end.
    if (pipe2(input, O_CLOEXEC) != 0)
        return std::nullopt;
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(url.constData()),
                    const_cast<char*>(host.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The helper has its own copies of these ends. With output[1] still open here, reading would
    // never reach end of file and each run would last until the deadline.
    close(input[0]);
    close(output[1]);
    if (spawned != 0) {
        close(input[1]);
        close(output[0]);
        return std::nullopt;
    }
    // Both pipes are served by one loop, so neither may block: a long script could otherwise fill
    // its pipe while the helper waits for its output to be read, and the deadline would go
    // unchecked.
    fcntl(input[1], F_SETFL, O_NONBLOCK);
    fcntl(output[0], F_SETFL, O_NONBLOCK);
    // A zero or negative timeout still gives the helper 100 ms.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(std::max(timeoutSeconds, 0.1) * 1000));
    qsizetype written = 0;
    bool inputOpen = true;
    QByteArray result;
    bool finished = false;
    while (!finished) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        // poll ignores an entry whose descriptor is -1, so a finished input no longer wakes the
        // loop.
        pollfd fds[2] = {{output[0], POLLIN, 0}, {inputOpen ? input[1] : -1, POLLOUT, 0}};
        // The cast rounds down: with 0.4 ms left it gives 0, and poll would return at once, over
        // and over, until the deadline. The extra millisecond makes it wait.
        const int waitMs =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) +
            1;
        // After an interrupted poll both revents are still 0, so the round does nothing and the
        // clock is read again.
        if (poll(fds, 2, waitMs) < 0 && errno != EINTR)
            break;
        if (inputOpen && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n =
                write(input[1], script.constData() + written, static_cast<size_t>(script.size() - written));
            if (n > 0)
                written += n;
            if (n < 0 && errno != EAGAIN) {
                close(input[1]);
                inputOpen = false;
            }
            // Closing the pipe is what tells the helper that the script is complete. An empty
            // script gets here on its first write.
            if (inputOpen && written == script.size()) {
                close(input[1]);
                inputOpen = false;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t n = read(output[0], buffer, sizeof buffer);
            if (n > 0)
                result.append(buffer, n);
            else if (n == 0 || errno != EAGAIN)
                finished = true;
            // Leaves `finished` false, so an answer over 64 KiB is dropped and the helper killed,
            // just as on a timeout.
            if (result.size() > 65536)
                break;
        }
    }
    if (inputOpen)
        close(input[1]);
    close(output[0]);
    // Must come before waitpid, which would otherwise wait for a helper that is still running, and
    // after which the pid may belong to another process.
    if (!finished)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Output from a helper that then failed is discarded, even if it looks complete.
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return result;
}
} // namespace

void ProxyResolver::setSystemConfigurationForTesting(std::optional<SystemProxyConfiguration> configuration) {
    std::lock_guard lock(configMutex());
    overrideConfiguration() = std::move(configuration);
    // Stored after the configuration and under the same lock, so whoever holds the lock sees the
    // two agree. Setting equal settings again still takes a new number.
    overrideGeneration().store(overrideConfiguration() ? ++overrideCount() : 0, std::memory_order_release);
}

// A replacement stands in for the environment as a whole; empty fields in it are not filled from
// the variables.
SystemProxyConfiguration ProxyResolver::systemConfiguration() {
    {
        std::lock_guard lock(configMutex());
        if (overrideConfiguration())
            return *overrideConfiguration();
    }
    return EnvironmentSettings::read().configuration();
}

namespace {
// The last answers of proxiesForUrl under the system settings, by the settings, the scheme's kind
// and the host: requests to one server ask again and again.
struct ResolvedProxies {
    // These three fields are all that proxiesForUrl's answer depends on. If it came to look at the
    // port or path too, they would have to be added here and to LastAnswer.
    SystemProxyConfiguration configuration;
    bool https = false;
    QString host;
    std::vector<ProxyEntry> entries;
};
// When full, the answer added first goes; being found again does not keep one longer.
constexpr std::size_t kResolvedProxies = 16;

std::mutex& resolvedMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::vector<ResolvedProxies>& resolved() {
    static auto* answers = new std::vector<ResolvedProxies>;
    return *answers;
}
} // namespace

namespace {
// The settings an answer was worked out under, as they were read: the replacement in place, else
// the environment's variables. Equal settings give equal answers.
struct SettingsRead {
    std::uint64_t generation = 0;
    EnvironmentSettings environment; // when no replacement is in place
    bool operator==(const SettingsRead&) const = default;
};

// The thread's last answer: a thread's requests mostly go to one server, and are answered from it
// without the settings' copy and comparison, nor the shared answers' lock.
struct LastAnswer {
    // False until the first answer, and again after one whose settings were replaced while it was
    // being worked out.
    bool valid = false;
    SettingsRead settings;
    bool https = false;
    QString host;
    std::vector<ProxyEntry> entries;
};
thread_local LastAnswer tLastAnswer;

// `use` of the answer for `url` under the system settings (worked out and kept when there is none).
template <typename Use> auto withResolvedProxies(const fnd::Url& url, Use use) {
    // The rest of the scheme is not kept, as only https or not decides which setting applies.
    const bool https = sameIgnoringCase(url.scheme().value_or(QString()), u"https");
    QString host = url.host().value_or(QString());
    LastAnswer& last = tLastAnswer;
    SettingsRead read;
    read.generation = overrideGeneration().load(std::memory_order_acquire);
    if (read.generation == 0)
        read.environment = EnvironmentSettings::read();
    // Under a replacement the number alone identifies the settings, and the environment is neither
    // read nor compared. `use` gets a reference into the thread's own storage, so it must copy
    // what it wants to keep.
    if (last.valid && last.https == https && last.settings.generation == read.generation &&
        (read.generation != 0 || last.settings.environment == read.environment) && last.host == host)
        return use(last.entries);
    // The settings read: the environment's, or the replacement's; one replaced meanwhile is read
    // again and its answer not kept as the thread's.
    bool keep = true;
    SystemProxyConfiguration configuration;
    if (read.generation == 0) {
        configuration = read.environment.configuration();
    } else {
        std::lock_guard lock(configMutex());
        // The replacement may have changed since the number was read without the lock, so it is
        // checked again before the configuration is copied.
        if (overrideGeneration().load(std::memory_order_relaxed) == read.generation &&
            overrideConfiguration())
            configuration = *overrideConfiguration();
        else
            keep = false;
    }
    if (!keep)
        configuration = ProxyResolver::systemConfiguration();
    std::vector<ProxyEntry> entries;
    {
        std::lock_guard lock(resolvedMutex());
        for (const ResolvedProxies& answer : resolved()) {
            if (answer.https == https && answer.host == host && answer.configuration == configuration) {
                entries = answer.entries;
                break;
            }
        }
    }
    // Empty can only mean not found, since proxiesForUrl gives at least one entry. The lock is not
    // held while working it out, so two threads may add the same answer; the first is found and
    // the other just takes up a place.
    if (entries.empty()) {
        entries = ProxyResolver::proxiesForUrl(url, configuration);
        std::lock_guard lock(resolvedMutex());
        auto& answers = resolved();
        if (answers.size() >= kResolvedProxies)
            answers.erase(answers.begin());
        // Stored even when `keep` is false: the key is the configuration actually used, not its
        // number.
        answers.push_back({std::move(configuration), https, host, entries});
    }
    last.valid = keep;
    last.settings = std::move(read);
    last.https = https;
    last.host = std::move(host);
    last.entries = std::move(entries);
    return use(last.entries);
}
} // namespace

std::optional<std::vector<ProxyEntry>> ProxyResolver::proxiesForUrl(const fnd::Url& url) {
    return withResolvedProxies(url, [](const std::vector<ProxyEntry>& entries) {
        return std::optional<std::vector<ProxyEntry>>(entries);
    });
}

std::optional<ProxyEntry> ProxyResolver::firstProxyForUrl(const fnd::Url& url) {
    return withResolvedProxies(url, [](const std::vector<ProxyEntry>& entries) {
        return entries.empty() ? std::optional<ProxyEntry>() : std::optional<ProxyEntry>(entries.front());
    });
}

// A PAC URL that parses outranks everything else, the no-proxy list included, and is the only
// entry. One that does not parse is passed over for the manual settings.
std::vector<ProxyEntry> ProxyResolver::proxiesForUrl(const fnd::Url& url,
                                                     const SystemProxyConfiguration& configuration) {
    std::vector<ProxyEntry> entries;
    const QString host = url.host().value_or(QString());
    if (!configuration.autoConfigurationUrl.isEmpty()) {
        if (auto pac = fnd::Url::fromString(configuration.autoConfigurationUrl)) {
            ProxyEntry entry;
            entry.type = QString::fromUtf16(kProxyTypeAutoConfigurationURL);
            entry.autoConfigurationUrl = pac;
            entries.push_back(entry);
            return entries;
        }
    }
    if (!bypassed(host, configuration.noProxy)) {
        const bool https = sameIgnoringCase(url.scheme().value_or(QString()), u"https");
        const QString setting = https ? configuration.httpsProxy : configuration.httpProxy;
        // SOCKS is tried only when the scheme's own setting is empty or has no usable host.
        if (auto entry =
                entryFromSetting(setting, QString::fromUtf16(https ? kProxyTypeHTTPS : kProxyTypeHTTP)))
            entries.push_back(*entry);
        else if (auto socks = entryFromSetting(configuration.socksProxy, QString::fromUtf16(kProxyTypeSOCKS)))
            entries.push_back(*socks);
    }
    // Ends the list with a direct connection: httpProxy "p:3128" gives p:3128, then direct, for an
    // http URL, and a bypassed host gives direct alone.
    entries.push_back(ProxyEntry{});
    return entries;
}

// Skips parts it cannot use and keeps the others in order: "SOCKS5 b; FOO c:1; DIRECT" gives SOCKS
// b on port 1080, then direct.
std::vector<ProxyEntry> ProxyResolver::entriesFromPacResult(const QString& result) {
    std::vector<ProxyEntry> entries;
    for (const QString& part : result.split(u';', Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString keyword = words.first().toUpper();
        if (keyword == u"DIRECT") {
            entries.push_back(ProxyEntry{});
            continue;
        }
        if (words.size() < 2)
            continue;
        QString type;
        if (keyword == u"PROXY" || keyword == u"HTTP")
            type = QString::fromUtf16(kProxyTypeHTTP);
        else if (keyword == u"HTTPS")
            type = QString::fromUtf16(kProxyTypeHTTPS);
        else if (keyword.startsWith(u"SOCKS"_s))
            type = QString::fromUtf16(kProxyTypeSOCKS);
        else
            continue;
        if (auto entry = entryFromSetting(words.at(1), type))
            entries.push_back(*entry);
    }
    return entries;
}

// Blocks the calling thread and starts a new helper on each call; nothing is kept between calls.
std::optional<std::vector<ProxyEntry>>
ProxyResolver::proxiesForUrlWithPacScript(const QString& script, const fnd::Url& url, double timeoutSeconds) {
    const auto output = runHelper(script.toUtf8(), url.absoluteString().toUtf8(),
                                  url.host().value_or(QString()).toUtf8(), timeoutSeconds);
    if (!output)
        return std::nullopt;
    const QString answer = QString::fromUtf8(*output).trimmed();
    if (answer.isEmpty())
        return std::nullopt;
    auto entries = entriesFromPacResult(answer);
    // An answer with no usable part counts as a failure, so a returned list is never empty.
    if (entries.empty())
        return std::nullopt;
    return entries;
}

} // namespace net
