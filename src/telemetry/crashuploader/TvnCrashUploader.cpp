#include "telemetry/crashuploader/TvnCrashUploader.h"

#include "logging/TvnLog.h"
#include "net/http/HQHTTPRequest.h"
#include "net/http/HQRequestBounds.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpReadStream.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

#define UPLOADER_LOG(level, format, ...)                                                                     \
    TVNLOG_logMessage(kTvnModuleCrashUploader, (level), kTvnLogKindLibrary, __FILE__, __func__, __LINE__,    \
                      (format)__VA_OPT__(, ) __VA_ARGS__)
#define UTILITY_LOG(level, format, ...)                                                                      \
    TVNLOG_logMessage(kTvnModuleCrashUploaderUtility, (level), kTvnLogKindLibrary, __FILE__, __func__,       \
                      __LINE__, (format)__VA_OPT__(, ) __VA_ARGS__)

const QByteArray kCrlf = "\r\n";

QString orNilText(const QString& text) {
    return text.isEmpty() ? u"(nil)"_s : text;
}

} // namespace

// ---- The utility: request, body, document, device texts ----

namespace TvnCrashUploaderHockeyUtility {

QString escapedText(const QString& text) {
    return text.toHtmlEscaped();
}

QString cdataSection(const QString& text) {
    QString body = text;
    body.replace(u"]]>"_s, u"]]]]><![CDATA[>"_s);
    return u"<![CDATA["_s + body + u"]]>"_s;
}

QString generateBoundaryString() {
    return u"Boundary-"_s + fnd::createUuidString();
}

QString getBundleVersionString() {
    const QString version = fnd::Bundle::mainBundle().buildNumber();
    if (version.isEmpty())
        UTILITY_LOG(TVNLOG_CRITICAL, u"Failed to get Bundle version String");
    return version;
}

QString getDevicePlatformString() {
    const QString model = fnd::Device::modelName();
    if (model.isEmpty())
        UTILITY_LOG(TVNLOG_CRITICAL, u"Failed to get model or platform string");
    return model;
}

QString getCurrentOSVersionString() {
    QString versionId;
    QFile osRelease(u"/etc/os-release"_s);
    if (osRelease.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : osRelease.readAll().split('\n')) {
            if (line.startsWith("VERSION_ID=")) {
                versionId = QString::fromUtf8(line.mid(11)).trimmed();
                if (versionId.size() >= 2 && versionId.startsWith(u'"') && versionId.endsWith(u'"'))
                    versionId = versionId.mid(1, versionId.size() - 2);
            }
        }
    }
    const QString kernel = fnd::Device::systemVersion();
    if (versionId.isEmpty() && kernel.isEmpty()) {
        UTILITY_LOG(TVNLOG_CRITICAL, u"Failed to get systemVersion String");
        return {};
    }
    if (versionId.isEmpty())
        return kernel;
    if (kernel.isEmpty()) {
        UTILITY_LOG(TVNLOG_ERROR, u"Failed to get OS Build String. Error : %lu",
                    static_cast<unsigned long>(ENOENT));
        return versionId;
    }
    return versionId + u" ("_s + kernel + u')';
}

QString getMIMETypeFileForPath(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty()) {
        UTILITY_LOG(TVNLOG_ERROR, u"Obtained a null UTType for the given file path.");
        return {};
    }
    const auto types = QMimeDatabase().mimeTypesForFileName(QFileInfo(path).fileName());
    if (types.isEmpty()) {
        UTILITY_LOG(TVNLOG_ERROR, u"Obtained a null UTType for the given file path.");
        return {};
    }
    return types.first().name();
}

QString getVersion(const QString& buildJobName, const QString& libraryVersion,
                   const QString& toolkitVersion) {
    return u"ZulBuildJobName:%1 ZulLibrary:%2 ZulToolkit:%3"_s.arg(
        orNilText(buildJobName), orNilText(libraryVersion), orNilText(toolkitVersion));
}

QString getXMLPayload(const QString& crashContent, const QString& processName, const QString& crashUuid,
                      const QString& installString, const QString& bundleId, const QString& userId,
                      const QString& libraryVersion, const QString& toolkitVersion,
                      const QString& buildJobName) {
    if (crashContent.isEmpty() || processName.isEmpty() || crashUuid.isEmpty() || installString.isEmpty() ||
        bundleId.isEmpty()) {
        UTILITY_LOG(TVNLOG_ERROR, u"Invalid parameter(s) passed to function");
        if (crashContent.isEmpty())
            UTILITY_LOG(TVNLOG_ERROR,
                        u"Cannot create XML payload without crash contents. Make sure its not empty");
        if (processName.isEmpty())
            UTILITY_LOG(TVNLOG_ERROR,
                        u"Cannot create XML payload without crashed Process name. Make sure its not empty");
        if (crashUuid.isEmpty())
            UTILITY_LOG(TVNLOG_ERROR,
                        u"Cannot create XML payload without crash UUID. Make sure its not empty");
        if (installString.isEmpty())
            UTILITY_LOG(TVNLOG_ERROR,
                        u"Cannot create XML payload without install string. Make sure its not empty");
        if (bundleId.isEmpty())
            UTILITY_LOG(TVNLOG_ERROR, u"Cannot create XML payload without BundleID. Make sure its not empty");
        return {};
    }
    const QString version = getBundleVersionString();
    const QString platform = getDevicePlatformString();
    const QString system = getCurrentOSVersionString();
    if (version.isEmpty() || platform.isEmpty() || system.isEmpty()) {
        UTILITY_LOG(TVNLOG_ERROR,
                    u"Cannot create xml payload for uploading crash information. Error in getting "
                    u"system information.");
        return {};
    }
    auto element = [](const QString& name, const QString& content) -> QString {
        return u'<' + name + u'>' + content + u"</"_s + name + u'>';
    };
    QString xml = u"<crashes><crash>"_s;
    xml += element(u"applicationname"_s, cdataSection(processName));
    xml += element(u"bundleidentifier"_s, escapedText(bundleId));
    xml += element(u"systemversion"_s, escapedText(system));
    xml += element(u"platform"_s, escapedText(platform));
    xml += element(u"senderversion"_s, escapedText(version));
    xml += element(u"version"_s, escapedText(version));
    xml += element(u"uuid"_s, escapedText(crashUuid));
    xml += element(u"log"_s, cdataSection(crashContent));
    xml += element(u"contact"_s, escapedText(crashUuid));
    xml += element(u"userid"_s, escapedText(userId));
    xml += element(u"installstring"_s, escapedText(installString));
    xml += element(u"description"_s, cdataSection(getVersion(buildJobName, libraryVersion, toolkitVersion)));
    xml += u"</crash></crashes>"_s;
    return xml;
}

QByteArray getHTTPRequestBodyForHockeyUpload(const QString& boundary, const QString& payload,
                                             const QString& attachmentPath) {
    if (payload.isEmpty() || boundary.isEmpty()) {
        UTILITY_LOG(TVNLOG_ERROR, u"Invalid parameter(s) passed to function");
        if (payload.isEmpty())
            UTILITY_LOG(TVNLOG_ERROR,
                        u"Cannot create HTTP Request body without XML payload. Make sure its not empty");
        if (boundary.isEmpty())
            UTILITY_LOG(TVNLOG_ERROR,
                        u"Cannot create HTTP Request body without boundary string. Make sure its not empty");
        return {};
    }
    const QByteArray marker = "--" + boundary.toUtf8();
    QByteArray body;
    body += marker + kCrlf;
    body += "Content-Disposition: form-data; name=\"xml\"; filename=\"crash.xml\"" + kCrlf;
    body += "Content-Type: text/xml" + kCrlf;
    body += "Content-Transfer-Encoding: binary" + kCrlf + kCrlf;
    body += payload.toUtf8();
    body += kCrlf;
    if (!attachmentPath.isEmpty()) {
        QFile file(attachmentPath);
        if (!file.open(QIODevice::ReadOnly)) {
            UTILITY_LOG(
                TVNLOG_ERROR,
                u"Error in reading attachment contents : %@, cannot append attachment file details with "
                u"this http body",
                file.errorString());
        } else {
            const QByteArray contents = file.readAll();
            // The file name goes into a quoted header parameter: quotes and line breaks are dropped.
            QString name = QFileInfo(attachmentPath).fileName();
            name.remove(u'"').remove(u'\r').remove(u'\n');
            body += marker + kCrlf;
            body += "Content-Disposition: form-data; name=\"attachment0\"; filename=\"" + name.toUtf8() +
                    "\"" + kCrlf;
            if (const QString type = getMIMETypeFileForPath(attachmentPath); !type.isEmpty())
                body += "Content-Type: " + type.toUtf8() + kCrlf;
            body += "Content-Transfer-Encoding: binary" + kCrlf + kCrlf;
            body += contents + kCrlf;
        }
    }
    body += marker + "--" + kCrlf;
    return body;
}

std::optional<TvnCrashUploadRequest>
getMutableURLRequestForHockeyCrashUploading(const QString& appId, const QString& urlPrefix, double timeOut,
                                            const QString& boundary, const QString& userAgent) {
    if (appId.isEmpty())
        UTILITY_LOG(TVNLOG_ERROR, u"Null or empty app ID provided. Cannot form the URL Request");
    if (boundary.isEmpty())
        UTILITY_LOG(TVNLOG_ERROR, u"Null or empty boundary string provided. Cannot form the URL Request");
    if (userAgent.isEmpty())
        UTILITY_LOG(TVNLOG_ERROR, u"Null or empty User Agent string provided. Cannot form the URL Request");
    if (appId.isEmpty() || urlPrefix.isEmpty() || boundary.isEmpty() || userAgent.isEmpty())
        return std::nullopt;
    const QString text = urlPrefix + QString::fromLatin1(QUrl::toPercentEncoding(appId)) + u"/crashes"_s;
    const auto url = fnd::Url::fromString(text);
    if (!url || !url->host())
        return std::nullopt;
    TvnCrashUploadRequest request;
    request.url = text;
    request.timeOutInterval = timeOut;
    QString host = *url->host();
    if (const auto port = url->port())
        host += u':' + QString::number(*port);
    request.headers = {{u"Host"_s, host},
                       {u"Content-Type"_s, u"multipart/form-data; boundary="_s + boundary},
                       {u"Connection"_s, u"keep-alive"_s},
                       {u"Proxy-Connection"_s, u"keep-alive"_s},
                       {u"User-Agent"_s, userAgent}};
    return request;
}

} // namespace TvnCrashUploaderHockeyUtility

// ---- One upload ----

TvnCrashUploadOperation::TvnCrashUploadOperation(TvnCrashUploadRequest request, QString crashUuid)
    : request_(std::move(request))
    , crashUuid_(std::move(crashUuid)) {}

void TvnCrashUploadOperation::start() {
    // A cancelled operation is finished by the queue without running: it never sent anything.
    if (isCancelled())
        UPLOADER_LOG(TVNLOG_INFO, u"Operation was cancelled at start for crash with ID : %@", crashUuid_);
    fnd::Operation::start();
}

void TvnCrashUploadOperation::main() {
    auto request = HQHTTPRequest::requestWithURL(fnd::Url::fromString(request_.url));
    {
        std::lock_guard lock(mutex_);
        // Cancelled between the start and here: as one cancelled before its start, nothing sent.
        if (isCancelled()) {
            UPLOADER_LOG(TVNLOG_INFO, u"Operation was cancelled at start for crash with ID : %@", crashUuid_);
            return;
        }
        ran_ = true;
        running_ = request;
    }
    request->setRequestMethod(request_.method);
    for (const auto& [name, value] : request_.headers)
        request->addRequestHeader(name, value);
    request->setPostBody(request_.body);
    const QString userAgent = [&] {
        for (const auto& [name, value] : request_.headers)
            if (name == u"User-Agent"_s)
                return value;
        return QString();
    }();
    request->changeSettings([&](HQHTTPRequestSettings& settings) {
        settings.timeOutSeconds = request_.timeOutInterval;
        settings.userAgentString = userAgent;
        settings.useCookiePersistence = false;
        settings.useSessionPersistence = false;
        settings.shouldAttemptPersistentConnection = false;
        settings.shouldRedirect = false;
        hq_bounds::applyBounds(settings, hq_bounds::Service::Telemetry, u"the crash upload"_s);
    });
    UPLOADER_LOG(TVNLOG_INFO, u"Now uploading crash information with ID : %@", crashUuid_);
    request->startSynchronous();
    UPLOADER_LOG(TVNLOG_INFO,
                 u"HockeyApp servers responded back after uploading crash information with ID : %@",
                 crashUuid_);
    std::lock_guard lock(mutex_);
    running_.reset();
    statusCode_ = request->error() ? 0 : request->responseStatusCode();
    data_ = request->responseData().value_or(QByteArray());
    error_ = request->error();
}

void TvnCrashUploadOperation::cancel() {
    fnd::Operation::cancel();
    std::shared_ptr<HQHTTPRequest> running;
    {
        std::lock_guard lock(mutex_);
        running = running_;
    }
    if (running)
        running->cancel();
}

quint64 TvnCrashUploadOperation::completionStatus() const {
    std::lock_guard lock(mutex_);
    return ran_ ? Completed : CancelledBeforeStart;
}

int TvnCrashUploadOperation::responseStatusCode() const {
    std::lock_guard lock(mutex_);
    return statusCode_;
}

QByteArray TvnCrashUploadOperation::serverResponseData() const {
    std::lock_guard lock(mutex_);
    return data_;
}

std::optional<fnd::Error> TvnCrashUploadOperation::uploadError() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// ---- The shared upload queue ----

TvnCrashNetworkingManager::TvnCrashNetworkingManager()
    : uploadQueue_(u"com.tovrin.TVNCrashUploaderMainQueue"_s) {}

TvnCrashNetworkingManager& TvnCrashNetworkingManager::sharedInstance() {
    static auto* manager = new TvnCrashNetworkingManager;
    return *manager;
}

bool TvnCrashNetworkingManager::canAddOperation(const std::shared_ptr<TvnCrashUploadOperation>& operation) {
    if (!operation)
        return false;
    for (const auto& queued : uploadQueue_.operations()) {
        const auto upload = std::dynamic_pointer_cast<TvnCrashUploadOperation>(queued);
        if (upload && !upload->isFinished() && upload->crashUUID() == operation->crashUUID())
            return false;
    }
    return true;
}

bool TvnCrashNetworkingManager::addOperation(const std::shared_ptr<TvnCrashUploadOperation>& operation) {
    std::lock_guard lock(mutex_);
    if (!canAddOperation(operation))
        return false;
    UPLOADER_LOG(TVNLOG_INFO, u"Crash with UUID : %@ , will be processed shortly", operation->crashUUID());
    return uploadQueue_.addOperation(operation);
}

void TvnCrashNetworkingManager::cancelAllOperations() {
    uploadQueue_.cancelAllOperations();
}

// ---- Mapping the reply ----

namespace TvnCrashUploaderNetworkResponseParser {

qint64 urlErrorCode(const std::optional<fnd::Error>& error) {
    if (!error)
        return 0;
    if (error->domain() == QStringView(NetworkRequestErrorDomain)) {
        switch (error->code()) {
        case HQRequestTimedOutErrorType:
            return -1001;
        case HQRequestCancelledErrorType:
            return -999;
        case HQConnectionFailureErrorType:
            break;
        default:
            return -1;
        }
    }
    const fnd::Error underlying = error->underlyingError().value_or(*error);
    if (underlying.domain() == QStringView(net::kCFErrorDomainCFNetwork)) {
        if (underlying.code() == 303)
            return -1011;
        return underlying.code();
    }
    if (underlying.domain() == QStringView(fnd::kPosixErrorDomain)) {
        switch (underlying.code()) {
        case ECONNREFUSED:
        case EHOSTUNREACH:
        case ENETUNREACH:
            return -1004;
        case ENETDOWN:
            return -1009;
        case ETIMEDOUT:
            return -1001;
        case ECONNRESET:
        case EPIPE:
        case ENOTCONN:
            return -1005;
        default:
            return -1;
        }
    }
    return -1;
}

TVNHockeyCrashUploadResponse processHockeyServerResponse(const QByteArray& data, int statusCode,
                                                         const std::optional<fnd::Error>& error,
                                                         const QString& crashUuid) {
    UPLOADER_LOG(TVNLOG_INFO, u"Processing upload response for Crash with UUID : %@", crashUuid);
    if (!data.isEmpty())
        UPLOADER_LOG(TVNLOG_DETAIL, u"Hockey server returned : %@", QString::fromUtf8(data));
    const qint64 code = urlErrorCode(error);
    if (statusCode >= 200 && statusCode <= 299) {
        UPLOADER_LOG(
            TVNLOG_INFO,
            u"Successfully uploaded Crash information for crash with UUID : %@ , on HockeyApp Servers",
            crashUuid);
        return TVNHockeyUploadSuccess;
    }
    if (statusCode == 404) {
        UPLOADER_LOG(
            TVNLOG_INFO,
            u"Error while uploading crash info with crash UUID : %@, HockeyApp Server responded with Host / "
            u"Application not found error",
            crashUuid);
        return TvnHockeyUploadFailedWithPermanentError;
    }
    if (code == -1005 || code == -1009) {
        UPLOADER_LOG(
            TVNLOG_ERROR,
            u"Error while uploading crash info with crash UUID : %@, Device not connected to Internet",
            crashUuid);
        return TVNHockeyUploadFailedWithNetworkError;
    }
    if (code == -1004 || code == -1003 || code == -1006) {
        UPLOADER_LOG(
            TVNLOG_ERROR,
            u"Error while uploading crash info with crash UUID : %@, HockeyApp Server is not reachable by "
            u"the device",
            crashUuid);
        return TVNHockeyUploadFailedWithNetworkError;
    }
    if (code == -1001) {
        UPLOADER_LOG(TVNLOG_ERROR,
                     u"Error while uploading crash info with crash UUID : %@, Connection Timed out",
                     crashUuid);
        return TVNHockeyUploadFailedWithNetworkError;
    }
    if (code == -1011) {
        UPLOADER_LOG(
            TVNLOG_ERROR,
            u"Error while uploading crash info with crash UUID : %@, Server responded with Internal Server "
            u"error",
            crashUuid);
        return TVNHockeyUploadFailedWithServerError;
    }
    UPLOADER_LOG(
        TVNLOG_ERROR,
        u"Error while uploading crash info with crash UUID : %@, an unknown error occured while uploading "
        u"crash information to hockey server. Error : %@",
        crashUuid, error ? error->localizedDescription() : u"(null)"_s);
    return TVNHockeyUploadFailedWithServerError;
}

} // namespace TvnCrashUploaderNetworkResponseParser

// ---- The uploader ----

TVNCrashUploader::TVNCrashUploader(const QString& bundleId, const QString& appInstanceUuid,
                                   const QString& userAgent,
                                   std::weak_ptr<TVNCrashUploaderLibProtocol> delegate)
    : bundleId_(bundleId)
    , installString_(appInstanceUuid)
    , userId_(appInstanceUuid)
    , userAgent_(userAgent)
    , delegate_(std::move(delegate)) {
    UPLOADER_LOG(TVNLOG_INFO, u"Crash Uploader Initialized with bundle ID : %@", bundleId);
}

TVNCrashUploader::~TVNCrashUploader() {
    performCleanupForTearDown();
}

QString TVNCrashUploader::baseUrl() {
    const auto value = fnd::UserDefaults::standardUserDefaults().stringForKey(u"CrashUploadBaseURL"_s);
    return value && !value->isEmpty() ? *value : u"https://rink.hockeyapp.net/api/2/apps/"_s;
}

double TVNCrashUploader::requestTimeOutInterval() {
    const double value =
        fnd::UserDefaults::standardUserDefaults().doubleForKey(u"CrashUploadTimeOutSeconds"_s);
    return value > 0 && value < 60 ? value : 60.0;
}

void TVNCrashUploader::setUserIdForHockeyUploadWithId(const QString& userId) {
    const QString trimmed = userId.trimmed();
    if (!trimmed.isEmpty())
        userId_ = trimmed;
}

void TVNCrashUploader::performCleanupForTearDown() {
    std::vector<std::weak_ptr<TvnCrashUploadOperation>> operations;
    {
        std::lock_guard lock(mutex_);
        operations.swap(operations_);
    }
    for (const auto& weak : operations) {
        if (auto operation = weak.lock())
            operation->cancel();
    }
}

std::optional<TvnCrashRequestConfigurationObject> TVNCrashUploader::getConfigurationObject(
    const TVNCrashUploader* uploader, const QString& hockeyAppId, const QString& crashUuid,
    const QString& crashContent, const QString& processName, const QString& libraryVersion,
    const QString& toolkitVersion, const QString& buildJobName, const QString& attachmentPath) {
    if (!uploader || hockeyAppId.isEmpty() || crashUuid.isEmpty() || crashContent.isEmpty() ||
        processName.isEmpty()) {
        UPLOADER_LOG(
            TVNLOG_ERROR,
            u"Invalid parameter(s) passed to the function. Returning nil TvnCrashRequestConfigurationObject");
        return std::nullopt;
    }
    TvnCrashRequestConfigurationObject configuration;
    configuration.urlHostPrefix = baseUrl();
    configuration.hockeyAppID = hockeyAppId;
    configuration.crashUUID = crashUuid;
    configuration.installString = uploader->installString_;
    configuration.bundleID = uploader->bundleId_;
    configuration.crashContent = crashContent;
    configuration.crashedProcessName = processName;
    configuration.userID = uploader->userId_;
    configuration.userAgentString = uploader->userAgent_;
    configuration.attachmentFilePath = attachmentPath;
    configuration.zulLibraryVersionInformation = libraryVersion;
    configuration.zulToolkitVersionInformation = toolkitVersion;
    configuration.zulBuildJobName = buildJobName;
    configuration.requestTimeOutInterval = requestTimeOutInterval();
    return configuration;
}

std::optional<TvnCrashUploadRequest>
TVNCrashUploader::createHockeyUploadRequest(const TvnCrashRequestConfigurationObject& c) {
    namespace U = TvnCrashUploaderHockeyUtility;
    const QString boundary = U::generateBoundaryString();
    const QString payload = U::getXMLPayload(
        c.crashContent, c.crashedProcessName, c.crashUUID, c.installString, c.bundleID, c.userID,
        c.zulLibraryVersionInformation, c.zulToolkitVersionInformation, c.zulBuildJobName);
    QByteArray body;
    if (payload.isEmpty()) {
        UTILITY_LOG(TVNLOG_CRITICAL,
                    u"Http Request payload could not be constructed. HTTP Request cannot be constructed");
    } else {
        body = U::getHTTPRequestBodyForHockeyUpload(boundary, payload, c.attachmentFilePath);
        if (body.isEmpty())
            UTILITY_LOG(TVNLOG_CRITICAL,
                        u"Httpbody could not be constructed. HTTP Request cannot be constructed");
    }
    std::optional<TvnCrashUploadRequest> request;
    if (!body.isEmpty())
        request = U::getMutableURLRequestForHockeyCrashUploading(
            c.hockeyAppID, c.urlHostPrefix, c.requestTimeOutInterval, boundary, c.userAgentString);
    if (!request) {
        UTILITY_LOG(TVNLOG_CRITICAL, u"Request could not be configured due to faulty parameters. Will not be "
                                     u"uploading crash contents.");
        return std::nullopt;
    }
    request->body = body;
    return request;
}

bool TVNCrashUploader::uploadCrashContent(const QString& crashContent, const QString& hockeyAppId,
                                          const QString& crashUuid, const QString& processName,
                                          const QString& libraryVersion, const QString& toolkitVersion,
                                          const QString& buildJobName, const QString& attachmentPath) {
    if (crashContent.isEmpty() || hockeyAppId.isEmpty() || crashUuid.isEmpty() || processName.isEmpty()) {
        UPLOADER_LOG(TVNLOG_CRITICAL,
                     u"Invalid parameter(s) passed to the function. Cannot proceed with upload operation");
        return false;
    }
    UPLOADER_LOG(TVNLOG_INFO, u"Uploading crash information with crash ID : %@ to upload queue", crashUuid);
    const auto configuration =
        getConfigurationObject(this, hockeyAppId, crashUuid, crashContent, processName, libraryVersion,
                               toolkitVersion, buildJobName, attachmentPath);
    if (!configuration) {
        UPLOADER_LOG(
            TVNLOG_CRITICAL,
            u"Did not get a valid TvnCrashRequestConfigurationObject. Cannot proceed with upload operation");
        return false;
    }
    auto request = createHockeyUploadRequest(*configuration);
    if (!request) {
        UPLOADER_LOG(TVNLOG_CRITICAL,
                     u"Did not get a valid URL upload request. Cannot proceed with upload operation");
        return false;
    }
    auto operation = std::make_shared<TvnCrashUploadOperation>(std::move(*request), crashUuid);
    std::weak_ptr<TVNCrashUploader> weakSelf = weak_from_this();
    // The completion block runs while the operation is alive (the operation runs it).
    TvnCrashUploadOperation* rawOperation = operation.get();
    auto delegate = delegate_;
    operation->setCompletionBlock([weakSelf, rawOperation, delegate, crashUuid] {
        TvnCrashUploadOperation* finished = rawOperation;
        TVNHockeyCrashUploadResponse outcome = TvnHockeyUploadFailedWithPermanentError;
        if (!finished) {
            UPLOADER_LOG(TVNLOG_INFO,
                         u"Crash upload Operation with ID : %@ , has encounterend an unknown state.",
                         crashUuid);
        } else if (finished->completionStatus() == TvnCrashUploadOperation::Completed) {
            outcome = TvnCrashUploaderNetworkResponseParser::processHockeyServerResponse(
                finished->serverResponseData(), finished->responseStatusCode(), finished->uploadError(),
                crashUuid);
        } else {
            UPLOADER_LOG(TVNLOG_INFO, u"Crash upload Operation with ID : %@ , has been cancelled.",
                         crashUuid);
            outcome = TVNHockeyUploadOperationCancelled;
        }
        fnd::DispatchQueue::main()->async([weakSelf, delegate, outcome, crashUuid] {
            if (auto target = delegate.lock())
                target->hockeyCrashUploaderDidRecieveUploadResponseForCrashUUID(weakSelf.lock().get(),
                                                                                outcome, crashUuid);
        });
    });
    if (!TvnCrashNetworkingManager::sharedInstance().addOperation(operation))
        return true; // an upload of this crash is already under way; it alone reports
    std::lock_guard lock(mutex_);
    operations_.push_back(operation);
    return true;
}
