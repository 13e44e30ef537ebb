// The crash uploader: sends one crash report to the crash-collection service as an HTTPS POST of a
// multipart form (part "xml": a small XML document with the report; optionally a second part with a
// file) and tells its delegate, on the main queue, how the attempt ended.
//
// - The request goes to the base URL (the user default "CrashUploadBaseURL"; its path ends in
//   "/api/2/apps/") followed by the application's service identifier and "/crashes"; the time-out
//   is 60 s (the user default "CrashUploadTimeOutSeconds" may shorten it).
// - Every upload is an operation on one shared upload queue, which refuses a second operation for a
//   crash identifier that is already queued or running.
// - Values in the XML document are escaped; a "]]>" inside a CDATA section is split across two
//   sections, so the report text arrives whole.
// - Destroying an uploader cancels its own uploads, never those of other uploaders.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class HQHTTPRequest;

enum TVNHockeyCrashUploadResponse : quint64 {
    TVNHockeyUploadSuccess = 0,
    TVNHockeyUploadOperationCancelled = 1,
    TVNHockeyUploadFailedWithNetworkError = 2,
    TVNHockeyUploadFailedWithServerError = 3,
    TvnHockeyUploadFailedWithPermanentError = 4,
};

class TVNCrashUploader;

class TVNCrashUploaderLibProtocol {
public:
    virtual ~TVNCrashUploaderLibProtocol() = default;
    // Called on the main queue.
    virtual void hockeyCrashUploaderDidRecieveUploadResponseForCrashUUID(
        TVNCrashUploader* uploader, TVNHockeyCrashUploadResponse response, const QString& crashUuid) = 0;
};

struct TvnCrashRequestConfigurationObject {
    QString urlHostPrefix;
    QString hockeyAppID;
    QString crashUUID;
    QString installString;
    QString bundleID;
    QString crashContent;
    QString crashedProcessName;
    QString userID;
    QString userAgentString;
    QString attachmentFilePath;
    QString zulLibraryVersionInformation;
    QString zulToolkitVersionInformation;
    QString zulBuildJobName;
    double requestTimeOutInterval = 60;
};

// The request the uploader sends, before it is handed to HTTP.
struct TvnCrashUploadRequest {
    QString url;
    QString method = QStringLiteral("POST");
    std::vector<std::pair<QString, QString>> headers; // in sending order
    QByteArray body;
    double timeOutInterval = 60;
};

namespace TvnCrashUploaderHockeyUtility {
std::optional<TvnCrashUploadRequest>
getMutableURLRequestForHockeyCrashUploading(const QString& appId, const QString& urlPrefix, double timeOut,
                                            const QString& boundary, const QString& userAgent);
// Empty when the payload or boundary is empty.
QByteArray getHTTPRequestBodyForHockeyUpload(const QString& boundary, const QString& payload,
                                             const QString& attachmentPath);
// Empty when a required value or a device fact is missing.
QString getXMLPayload(const QString& crashContent, const QString& processName, const QString& crashUuid,
                      const QString& installString, const QString& bundleId, const QString& userId,
                      const QString& libraryVersion, const QString& toolkitVersion,
                      const QString& buildJobName);
QString getVersion(const QString& buildJobName, const QString& libraryVersion, const QString& toolkitVersion);
QString generateBoundaryString();
QString getMIMETypeFileForPath(const QString& path);
QString getBundleVersionString();
QString getDevicePlatformString();
// "<VERSION_ID of os-release> (<kernel release>)"; the kernel release alone without os-release.
QString getCurrentOSVersionString();
// Text for an XML element, and a CDATA section (split at "]]>").
QString escapedText(const QString& text);
QString cdataSection(const QString& text);
} // namespace TvnCrashUploaderHockeyUtility

class TvnCrashUploadOperation : public fnd::Operation {
public:
    enum CompletionStatus : quint64 { Completed = 0, CancelledBeforeStart = 1 };

    TvnCrashUploadOperation(TvnCrashUploadRequest request, QString crashUuid);
    const QString& crashUUID() const { return crashUuid_; }
    // A cancelled operation logs that it was cancelled at its start and ends CancelledBeforeStart.
    void start() override;
    void cancel() override;

    quint64 completionStatus() const;
    int responseStatusCode() const;
    QByteArray serverResponseData() const;
    std::optional<fnd::Error> uploadError() const;

protected:
    void main() override;

private:
    TvnCrashUploadRequest request_;
    QString crashUuid_;
    mutable std::mutex mutex_;
    bool ran_ = false;
    std::shared_ptr<HQHTTPRequest> running_;
    int statusCode_ = 0;
    QByteArray data_;
    std::optional<fnd::Error> error_;
};

class TvnCrashNetworkingManager {
public:
    static TvnCrashNetworkingManager& sharedInstance();
    fnd::OperationQueue& uploadQueue() { return uploadQueue_; }
    bool canAddOperation(const std::shared_ptr<TvnCrashUploadOperation>& operation);
    // Adds when no operation of that crash identifier is queued or running (checked and added
    // under one lock); false otherwise.
    bool addOperation(const std::shared_ptr<TvnCrashUploadOperation>& operation);
    void cancelAllOperations();

private:
    TvnCrashNetworkingManager();
    std::mutex mutex_;
    fnd::OperationQueue uploadQueue_;
};

namespace TvnCrashUploaderNetworkResponseParser {
// The URL-loading error code of a request failure (-1001 timed out, -1003 no such host, -1004
// cannot connect, -1005 connection lost, -1009 not connected, -1011 bad server response, -999
// cancelled); 0 without error.
qint64 urlErrorCode(const std::optional<fnd::Error>& error);
TVNHockeyCrashUploadResponse processHockeyServerResponse(const QByteArray& data, int statusCode,
                                                         const std::optional<fnd::Error>& error,
                                                         const QString& crashUuid);
} // namespace TvnCrashUploaderNetworkResponseParser

class TVNCrashUploader : public std::enable_shared_from_this<TVNCrashUploader> {
public:
    TVNCrashUploader(const QString& bundleId, const QString& appInstanceUuid, const QString& userAgent,
                     std::weak_ptr<TVNCrashUploaderLibProtocol> delegate);
    ~TVNCrashUploader();

    // The user defaults of the service's base URL and time-out, and their defaults.
    static QString baseUrl();
    static double requestTimeOutInterval();

    const QString& bundleID() const { return bundleId_; }
    const QString& installString() const { return installString_; }
    const QString& userID() const { return userId_; }
    const QString& userAgentString() const { return userAgent_; }
    void setUserIdForHockeyUploadWithId(const QString& userId);

    // Queues one upload; false when a step failed (logged). The outcome arrives through the delegate.
    bool uploadCrashContent(const QString& crashContent, const QString& hockeyAppId, const QString& crashUuid,
                            const QString& processName, const QString& libraryVersion = {},
                            const QString& toolkitVersion = {}, const QString& buildJobName = {},
                            const QString& attachmentPath = {});

    static std::optional<TvnCrashRequestConfigurationObject>
    getConfigurationObject(const TVNCrashUploader* uploader, const QString& hockeyAppId,
                           const QString& crashUuid, const QString& crashContent, const QString& processName,
                           const QString& libraryVersion, const QString& toolkitVersion,
                           const QString& buildJobName, const QString& attachmentPath);
    static std::optional<TvnCrashUploadRequest>
    createHockeyUploadRequest(const TvnCrashRequestConfigurationObject& configuration);

private:
    void performCleanupForTearDown();

    QString bundleId_;
    QString installString_;
    QString userId_;
    QString userAgent_;
    std::weak_ptr<TVNCrashUploaderLibProtocol> delegate_;
    std::mutex mutex_;
    std::vector<std::weak_ptr<TvnCrashUploadOperation>> operations_;
};
