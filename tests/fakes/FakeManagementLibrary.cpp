// A stand-in for the management library, loaded by tests through dlopen exactly as the application
// loads the real one ("RezoraZovov.bundle/RezoraZovov.dylib" in the bundle folder). It answers from
// the JSON file named by $VESQUOR_FAKE_MANAGEMENT_DATA, read afresh on every call (no file: an empty
// object), and writes vault changes back to it:
//
//   "logger": false                      no logger object (the application keeps its own)
//   "policies": {"name": "value"}        a JSON null or a missing name: the library has no value
//   "managedUserInformation", "sharedIdentifierInfo", "versionInfo", "featureFlags": {...}
//   "launchedByTekuHome": true
//   "clientCertificates": {"label": "<PKCS#12, Base64>"}, "flipped": true
//   "vault": {"key": "<Base64>"}         the per-application vault
//   "vaultError": {"code": 9, "message": "..."}        every vault call fails with it
//   "sharedVaults": {"<group>/<name>": {...}}
//   "sharedVaultErrors": {"<group>/<name>": {"code": 4, "message": "..."}}
//   "rpbTicket": "..." | null, "rpbTicketErrorCode": 7
//   "logonResult": 1, "attributes": {...}, "ombrelConnectors": [...], "samlToken", "samlHostName",
//   "samlErrorCode"
//
// It also records the entry points called ("FakeManagementLibraryCalls") and what its logger object
// received ("FakeManagementLoggerMessages", "FakeManagementLoggerSettings"), keeps the application's
// callback table ("TvnWrapperRegisterAppCallbacks"; "registerCallbacksRefused": true refuses it) and
// calls it as the library would, each call on a thread of its own ("FakeManagementStateDidChange",
// "FakeManagementCrash", "FakeManagementLogoff", "FakeManagementResource" with its answer in
// "FakeManagementResourceAnswer"); the test waits for "FakeManagementPendingCalls" to be 0 and then
// "FakeManagementJoinCalls". "FakeManagementHasCallbacks" tells whether a table is registered.
#include "logging/TvnWrapperLogger.h"
#include "management/bridge/TvnWrapperApi.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::recursive_mutex gMutex;
std::vector<std::string> gCalls;

// ---- The data file ----

QString dataPath() {
    return qEnvironmentVariable("VESQUOR_FAKE_MANAGEMENT_DATA");
}

QJsonObject readData() {
    QFile file(dataPath());
    if (dataPath().isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeData(const QJsonObject& data) {
    QSaveFile file(dataPath());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(data).toJson());
        file.commit();
    }
}

QJsonObject called(const char* entryPoint) {
    std::lock_guard lock(gMutex);
    gCalls.emplace_back(entryPoint);
    return readData();
}

char* copy(const QByteArray& bytes) {
    char* out = static_cast<char*>(std::malloc(static_cast<size_t>(bytes.size()) + 1));
    std::memcpy(out, bytes.constData(), static_cast<size_t>(bytes.size()));
    out[bytes.size()] = '\0';
    return out;
}

char* jsonText(const QJsonValue& value) {
    if (value.isObject())
        return copy(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return copy(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return nullptr;
}

void fillBuffer(TvnWrapperBuffer* buffer, const QByteArray& bytes) {
    buffer->length = static_cast<size_t>(bytes.size());
    buffer->data =
        static_cast<unsigned char*>(std::malloc(bytes.isEmpty() ? 1 : static_cast<size_t>(bytes.size())));
    std::memcpy(buffer->data, bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Fills `error` from {"code", "message"}; true when the object says to fail.
bool failWith(const QJsonValue& spec, TvnWrapperError* error) {
    if (!spec.isObject())
        return false;
    if (error) {
        error->code = spec.toObject().value(QStringLiteral("code")).toInt(-1);
        error->message = copy(spec.toObject().value(QStringLiteral("message")).toString().toUtf8());
        error->domain = copy(QByteArrayLiteral("com.tovrin.fake.management"));
    }
    return true;
}

QString sharedVaultName(const char* vaultName, const char* accessGroup) {
    return QString::fromUtf8(accessGroup ? accessGroup : "") + QLatin1Char('/') +
           QString::fromUtf8(vaultName ? vaultName : "");
}

// ---- The logger object ----

std::vector<std::string> gMessages;
std::vector<std::string> gSettings;
int gLevel = 4;
int gEnabled = 1;

int isEnabled(void*) {
    return gEnabled;
}
int logLevel(void*) {
    return gLevel;
}
void logMessage(void*, const char* module, int level, const char*, const char*, unsigned,
                const char* message) {
    std::lock_guard lock(gMutex);
    gMessages.push_back(std::string(module ? module : "") + "|" + std::to_string(level) + "|" +
                        (message ? message : ""));
}
void record(const char* name, int value) {
    std::lock_guard lock(gMutex);
    gSettings.push_back(std::string(name) + "=" + std::to_string(value));
}
void setEnabled(void*, int v) {
    record("enabled", v);
    gEnabled = v;
}
void setLoggingMode(void*, int v) {
    record("mode", v);
}
void setLogLevel(void*, int v) {
    record("level", v);
    gLevel = v;
}
void setMaxLogFileCount(void*, int v) {
    record("count", v);
}
void setMaxLogFileSizeInMB(void*, int v) {
    record("size", v);
}
void setLoggerType(void*, int v) {
    record("type", v);
}

const TvnWrapperLoggerInstance gLogger = {nullptr,      isEnabled,          logLevel,
                                          logMessage,   setEnabled,         setLoggingMode,
                                          setLogLevel,  setMaxLogFileCount, setMaxLogFileSizeInMB,
                                          setLoggerType};

const char* joined(const std::vector<std::string>& list, std::string& out) {
    std::lock_guard lock(gMutex);
    out.clear();
    for (const auto& line : list)
        out += line + "\n";
    return out.c_str();
}

// ---- Shared vault objects ----

struct VaultProxy {
    std::string name;
    std::string group;
    QJsonObject data;
    bool loaded = false;
};

} // namespace

// ---- Test accessors ----

FAKE_EXPORT const char* FakeManagementLoggerMessages(void) {
    static std::string text;
    return joined(gMessages, text);
}
FAKE_EXPORT const char* FakeManagementLoggerSettings(void) {
    static std::string text;
    return joined(gSettings, text);
}
FAKE_EXPORT const char* FakeManagementLibraryCalls(void) {
    static std::string text;
    return joined(gCalls, text);
}

// ---- Entry points ----

FAKE_EXPORT const TvnWrapperLoggerInstance* TvnWrapperGetLoggerInstance(void) {
    const QJsonObject data = called("TvnWrapperGetLoggerInstance");
    return data.value(QStringLiteral("logger")).toBool(true) ? &gLogger : nullptr;
}

FAKE_EXPORT const char* TvnWrapperGetPolicyValue(const char* policyName, void*) {
    const QJsonObject data = called("TvnWrapperGetPolicyValue");
    const QJsonValue value =
        data.value(QStringLiteral("policies")).toObject().value(QString::fromUtf8(policyName));
    if (!value.isString())
        return nullptr;
    // Every text handed out stays valid for the life of the library (no thread-local storage: the
    // leak checker of this toolchain trips over dynamic TLS in libraries opened with dlopen).
    static std::set<std::string> held;
    std::lock_guard lock(gMutex);
    return held.insert(value.toString().toStdString()).first->c_str();
}

FAKE_EXPORT char* TvnManagedUserInformation(void) {
    return jsonText(called("TvnManagedUserInformation").value(QStringLiteral("managedUserInformation")));
}
FAKE_EXPORT char* TvnGetSharedIdentifierInfo(void) {
    return jsonText(called("TvnGetSharedIdentifierInfo").value(QStringLiteral("sharedIdentifierInfo")));
}
FAKE_EXPORT char* TvnGetZulVersionInfo(void) {
    return jsonText(called("TvnGetZulVersionInfo").value(QStringLiteral("versionInfo")));
}
FAKE_EXPORT int TvnIsAppLaunchedByTekuHome(void) {
    return called("TvnIsAppLaunchedByTekuHome").value(QStringLiteral("launchedByTekuHome")).toBool() ? 1 : 0;
}

FAKE_EXPORT int TvnWrapperGetClientCertificateForLabel(const char* label, int, TvnWrapperBuffer* identity,
                                                       int* flipped) {
    const QJsonObject data = called("TvnWrapperGetClientCertificateForLabel");
    if (flipped)
        *flipped = data.value(QStringLiteral("flipped")).toBool() ? 1 : 0;
    const QJsonValue value = data.value(QStringLiteral("clientCertificates"))
                                 .toObject()
                                 .value(QString::fromUtf8(label ? label : ""));
    if (!value.isString())
        return 0;
    fillBuffer(identity, QByteArray::fromBase64(value.toString().toLatin1()));
    return 1;
}

FAKE_EXPORT int TvnGetValueFromVault(const char* key, int, int, TvnWrapperBuffer* value,
                                     TvnWrapperError* error) {
    const QJsonObject data = called("TvnGetValueFromVault");
    if (failWith(data.value(QStringLiteral("vaultError")), error))
        return 0;
    const QJsonValue stored = data.value(QStringLiteral("vault")).toObject().value(QString::fromUtf8(key));
    if (!stored.isString())
        return 0;
    fillBuffer(value, QByteArray::fromBase64(stored.toString().toLatin1()));
    return 1;
}

FAKE_EXPORT int TvnSetValueInVault(const char* key, const unsigned char* value, size_t length, int, int,
                                   TvnWrapperError* error) {
    std::lock_guard lock(gMutex);
    QJsonObject data = called("TvnSetValueInVault");
    if (failWith(data.value(QStringLiteral("vaultError")), error))
        return 0;
    QJsonObject vault = data.value(QStringLiteral("vault")).toObject();
    vault.insert(
        QString::fromUtf8(key),
        QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(value), static_cast<qsizetype>(length)).toBase64()));
    data.insert(QStringLiteral("vault"), vault);
    writeData(data);
    return 1;
}

FAKE_EXPORT int TvnDeleteItemFromVault(const char* key, int, int, TvnWrapperError* error) {
    std::lock_guard lock(gMutex);
    QJsonObject data = called("TvnDeleteItemFromVault");
    if (failWith(data.value(QStringLiteral("vaultError")), error))
        return 0;
    QJsonObject vault = data.value(QStringLiteral("vault")).toObject();
    if (!vault.contains(QString::fromUtf8(key))) {
        failWith(QJsonObject{{QStringLiteral("code"), -25300},
                             {QStringLiteral("message"), QStringLiteral("no such item")}},
                 error);
        return 0;
    }
    vault.remove(QString::fromUtf8(key));
    data.insert(QStringLiteral("vault"), vault);
    writeData(data);
    return 1;
}

FAKE_EXPORT char* TvnGetVaultDictionaryFromSharedKeychain(const char* vaultName, const char* accessGroup,
                                                          TvnWrapperError* error) {
    const QJsonObject data = called("TvnGetVaultDictionaryFromSharedKeychain");
    const QString name = sharedVaultName(vaultName, accessGroup);
    if (failWith(data.value(QStringLiteral("sharedVaultErrors")).toObject().value(name), error))
        return nullptr;
    return jsonText(data.value(QStringLiteral("sharedVaults")).toObject().value(name));
}

FAKE_EXPORT int TvnSaveVaultDictionaryToSharedKeychain(const char* dictionaryJson, const char* vaultName,
                                                       const char* accessGroup, TvnWrapperError* error) {
    std::lock_guard lock(gMutex);
    QJsonObject data = called("TvnSaveVaultDictionaryToSharedKeychain");
    const QString name = sharedVaultName(vaultName, accessGroup);
    if (failWith(data.value(QStringLiteral("sharedVaultErrors")).toObject().value(name), error))
        return 0;
    QJsonObject vaults = data.value(QStringLiteral("sharedVaults")).toObject();
    vaults.insert(name, QJsonDocument::fromJson(QByteArray(dictionaryJson)).object());
    data.insert(QStringLiteral("sharedVaults"), vaults);
    writeData(data);
    return 1;
}

FAKE_EXPORT int TvnDeleteVaultFromSharedKeychain(const char* vaultName, const char* accessGroup,
                                                 TvnWrapperError*) {
    std::lock_guard lock(gMutex);
    QJsonObject data = called("TvnDeleteVaultFromSharedKeychain");
    QJsonObject vaults = data.value(QStringLiteral("sharedVaults")).toObject();
    vaults.remove(sharedVaultName(vaultName, accessGroup));
    data.insert(QStringLiteral("sharedVaults"), vaults);
    writeData(data);
    return 1;
}

FAKE_EXPORT char* TvnWrapperGetRPBTicket(int32_t* errorCode) {
    const QJsonObject data = called("TvnWrapperGetRPBTicket");
    if (errorCode)
        *errorCode = data.value(QStringLiteral("rpbTicketErrorCode")).toInt(0);
    const QJsonValue ticket = data.value(QStringLiteral("rpbTicket"));
    return ticket.isString() ? copy(ticket.toString().toUtf8()) : nullptr;
}

FAKE_EXPORT void TvnWrapperHandleRPBTicketExpiration(void) {
    called("TvnWrapperHandleRPBTicketExpiration");
}

FAKE_EXPORT unsigned TvnInitiateZULLogon(unsigned) {
    return static_cast<unsigned>(called("TvnInitiateZULLogon").value(QStringLiteral("logonResult")).toInt(0));
}

FAKE_EXPORT char* TvnQueryZULAttribute(const char* attribute, TvnWrapperError*) {
    const QJsonValue value = called("TvnQueryZULAttribute")
                                 .value(QStringLiteral("attributes"))
                                 .toObject()
                                 .value(QString::fromUtf8(attribute));
    return value.isString() ? copy(value.toString().toUtf8()) : nullptr;
}

FAKE_EXPORT char* TvnGetZulFeatureFlags(void) {
    return jsonText(called("TvnGetZulFeatureFlags").value(QStringLiteral("featureFlags")));
}

FAKE_EXPORT char* TvnWrapperGetOmbrelConnectors(TvnWrapperError*, double) {
    return jsonText(called("TvnWrapperGetOmbrelConnectors").value(QStringLiteral("ombrelConnectors")));
}

FAKE_EXPORT char* TvnWrapperGetSmalToken(char** hostName, int, int, double, int32_t* errorCode) {
    const QJsonObject data = called("TvnWrapperGetSmalToken");
    if (errorCode)
        *errorCode = data.value(QStringLiteral("samlErrorCode")).toInt(0);
    if (hostName && data.value(QStringLiteral("samlHostName")).isString())
        *hostName = copy(data.value(QStringLiteral("samlHostName")).toString().toUtf8());
    return data.value(QStringLiteral("samlToken")).isString()
               ? copy(data.value(QStringLiteral("samlToken")).toString().toUtf8())
               : nullptr;
}

FAKE_EXPORT int TvnIsZulWindow(void* window) {
    called("TvnIsZulWindow");
    return window != nullptr ? 1 : 0;
}

FAKE_EXPORT void* TvnTekuSharedKeyChainVaultGetInstance(const char* vaultName, const char* accessGroup) {
    called("TvnTekuSharedKeyChainVaultGetInstance");
    auto* proxy = new VaultProxy;
    proxy->name = vaultName ? vaultName : "";
    proxy->group = accessGroup ? accessGroup : "";
    return proxy;
}

FAKE_EXPORT void TvnTekuSharedKeyChainVaultRelease(void* proxy) {
    delete static_cast<VaultProxy*>(proxy);
}

FAKE_EXPORT char* TvnTekuSharedKeyChainVaultName(void* proxy) {
    return copy(QByteArray::fromStdString(static_cast<VaultProxy*>(proxy)->name));
}

FAKE_EXPORT char* TvnTekuSharedKeyChainVaultAccessGroup(void* proxy) {
    return copy(QByteArray::fromStdString(static_cast<VaultProxy*>(proxy)->group));
}

FAKE_EXPORT int TvnTekuSharedKeyChainVaultExists(void* proxy) {
    auto* vault = static_cast<VaultProxy*>(proxy);
    return readData()
                   .value(QStringLiteral("sharedVaults"))
                   .toObject()
                   .contains(sharedVaultName(vault->name.c_str(), vault->group.c_str()))
               ? 1
               : 0;
}

FAKE_EXPORT int TvnTekuSharedKeyChainVaultIsVaultDataLoaded(void* proxy) {
    return static_cast<VaultProxy*>(proxy)->loaded ? 1 : 0;
}

FAKE_EXPORT int TvnTekuSharedKeyChainVaultLoadData(void* proxy, TvnWrapperError*) {
    auto* vault = static_cast<VaultProxy*>(proxy);
    vault->data = readData()
                      .value(QStringLiteral("sharedVaults"))
                      .toObject()
                      .value(sharedVaultName(vault->name.c_str(), vault->group.c_str()))
                      .toObject();
    vault->loaded = true;
    return 1;
}

FAKE_EXPORT char* TvnTekuSharedKeyChainVaultVaultData(void* proxy) {
    return jsonText(static_cast<VaultProxy*>(proxy)->data);
}

FAKE_EXPORT void TvnTekuSharedKeyChainVaultSetVaultData(void* proxy, const char* dictionaryJson) {
    static_cast<VaultProxy*>(proxy)->data = QJsonDocument::fromJson(QByteArray(dictionaryJson)).object();
}

FAKE_EXPORT int TvnTekuSharedKeyChainVaultSynchronize(void* proxy, TvnWrapperError* error) {
    auto* vault = static_cast<VaultProxy*>(proxy);
    const QByteArray json = QJsonDocument(vault->data).toJson(QJsonDocument::Compact);
    return TvnSaveVaultDictionaryToSharedKeychain(json.constData(), vault->name.c_str(), vault->group.c_str(),
                                                  error);
}

FAKE_EXPORT int TvnTekuSharedKeyChainVaultUpdateItemAndSynchronize(void* proxy, const char* key,
                                                                   const char* valueJson,
                                                                   TvnWrapperError* error) {
    auto* vault = static_cast<VaultProxy*>(proxy);
    const QJsonArray wrapped = QJsonDocument::fromJson(QByteArray(valueJson)).array();
    vault->data.insert(QString::fromUtf8(key), wrapped.isEmpty() ? QJsonValue() : wrapped.at(0));
    return TvnTekuSharedKeyChainVaultSynchronize(proxy, error);
}

// ---- The application's callbacks ----

namespace {
const TvnWrapperAppCallbacks* gCallbacks = nullptr;
std::vector<std::thread> gCallThreads;
std::atomic<int> gPendingCalls{0};
std::string gResourceAnswer;
bool gResourceAnswered = false;

const TvnWrapperAppCallbacks* registered() {
    std::lock_guard lock(gMutex);
    return gCallbacks;
}

// Runs the call on a thread of the library's, as the real one does; the caller waits for
// FakeManagementPendingCalls() to reach 0 (its main loop turning meanwhile), then joins.
template <class Call> void onLibraryThread(Call call) {
    ++gPendingCalls;
    std::lock_guard lock(gMutex);
    gCallThreads.emplace_back([call] {
        call();
        --gPendingCalls;
    });
}
} // namespace

FAKE_EXPORT int TvnWrapperRegisterAppCallbacks(const TvnWrapperAppCallbacks* callbacks) {
    const QJsonObject data = called("TvnWrapperRegisterAppCallbacks");
    if (data.value(QStringLiteral("registerCallbacksRefused")).toBool())
        return 0;
    std::lock_guard lock(gMutex);
    gCallbacks = callbacks;
    return 1;
}

FAKE_EXPORT int FakeManagementHasCallbacks(void) {
    return registered() ? 1 : 0;
}

FAKE_EXPORT int FakeManagementPendingCalls(void) {
    return gPendingCalls.load();
}

FAKE_EXPORT void FakeManagementJoinCalls(void) {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(gMutex);
        threads.swap(gCallThreads);
    }
    for (auto& thread : threads)
        thread.join();
}

FAKE_EXPORT void FakeManagementStateDidChange(const char* newState) {
    const TvnWrapperAppCallbacks* callbacks = registered();
    const std::string state = newState ? newState : "";
    const bool none = !newState;
    if (callbacks && callbacks->stateDidChange)
        onLibraryThread(
            [callbacks, state, none] { callbacks->stateDidChange(none ? nullptr : state.c_str()); });
}

// Null values are passed as they are; `withInfo` 0 passes no information at all.
FAKE_EXPORT void FakeManagementCrash(int withInfo, const char* uuid, const char* content,
                                     const char* process) {
    const TvnWrapperAppCallbacks* callbacks = registered();
    if (!callbacks || !callbacks->didGetCrashWithInfo)
        return;
    const auto keep = [](const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; };
    onLibraryThread([callbacks, withInfo, u = keep(uuid), c = keep(content), p = keep(process)] {
        const TvnWrapperCrashInfo info{u ? u->c_str() : nullptr, c ? c->c_str() : nullptr,
                                       p ? p->c_str() : nullptr};
        callbacks->didGetCrashWithInfo(withInfo ? &info : nullptr);
    });
}

FAKE_EXPORT void FakeManagementLogoff(void) {
    const TvnWrapperAppCallbacks* callbacks = registered();
    if (callbacks && callbacks->didLogoffActiveUser)
        onLibraryThread([callbacks] { callbacks->didLogoffActiveUser(); });
}

FAKE_EXPORT void FakeManagementResource(const char* name) {
    const TvnWrapperAppCallbacks* callbacks = registered();
    if (!callbacks || !callbacks->appSpecificResourceFile)
        return;
    {
        std::lock_guard lock(gMutex);
        gResourceAnswered = false;
    }
    onLibraryThread([callbacks, asked = std::string(name ? name : "")] {
        char* given = callbacks->appSpecificResourceFile(asked.c_str());
        std::lock_guard lock(gMutex);
        gResourceAnswered = given != nullptr;
        gResourceAnswer = given ? given : "";
        std::free(given);
    });
}

// The last answer (null: none), once FakeManagementPendingCalls() is 0.
FAKE_EXPORT const char* FakeManagementResourceAnswer(void) {
    std::lock_guard lock(gMutex);
    return gResourceAnswered ? gResourceAnswer.c_str() : nullptr;
}
