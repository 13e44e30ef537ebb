// The analytics client: hits in the Measurement Protocol (version 1) form encoding, queued on disk and
// posted in batches.
//
// - A tracker's hit is one line "v=1&tid=<id>&<tracker fields>&<hit fields>" (every value
//   percent-encoded) appended to the queue file (Library/"AnalyticsHits.queue"; at most
//   kMaxQueuedHits lines: the oldest go first).
// - Every dispatch interval (and on dispatchNow) the queued lines are posted to the batch endpoint,
//   at most kMaxHitsPerBatch per POST, lines separated by a line feed. A batch the service accepted
//   (2xx) leaves the queue; any other reply or a transport failure keeps it for the next dispatch.
// - The endpoint is the user default "AnalyticsBatchEndpoint" (by default the service's own batch
//   address). All file and network work runs on one serial queue.
#pragma once

#include "management/analytics/AnalyticsManager.h"
#include "platform/foundation/Dispatch.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <mutex>

class MeasurementProtocolClient : public AnalyticsClient,
                                  public std::enable_shared_from_this<MeasurementProtocolClient> {
public:
    static constexpr int kMaxHitsPerBatch = 20;
    static constexpr int kMaxQueuedHits = 2000;

    // `queueFilePath` empty: Library/"AnalyticsHits.queue".
    static std::shared_ptr<MeasurementProtocolClient> create(const QString& queueFilePath = {});
    ~MeasurementProtocolClient() override;

    // The user default of the endpoint and its default value.
    static QString endpointDefaultsKey();
    static QString defaultEndpoint();
    static QString endpoint();

    void setTrackUncaughtExceptions(bool track) override;
    void setDispatchInterval(double seconds) override;
    void setLoggingEnabled(bool enabled) override;
    std::shared_ptr<AnalyticsTracker> trackerWithTrackingId(const QString& trackingId) override;

    double dispatchInterval() const;
    QString queueFilePath() const { return queueFilePath_; }
    // Posts what is queued now and returns when done; the number of hits the service accepted.
    int dispatchNow();
    // Waits until hits sent so far are in the queue file.
    void flush();
    // The hits queued, one encoded line each.
    QStringList queuedHits();

    // One hit line for the tracking id, fields and hit (exposed for tests).
    static QString encodeHit(const QString& trackingId,
                             const std::vector<std::pair<QString, QString>>& fields,
                             const QMap<QString, QString>& hit);

private:
    explicit MeasurementProtocolClient(QString queueFilePath);
    friend class MeasurementProtocolTracker;
    void enqueue(const QString& line);
    int dispatchOnQueue();
    QStringList readQueue() const;
    void writeQueue(const QStringList& lines) const;

    QString queueFilePath_;
    fnd::DispatchQueuePtr queue_;
    mutable std::mutex mutex_;
    double dispatchInterval_ = 120;
    std::shared_ptr<fnd::Timer> timer_;
};
