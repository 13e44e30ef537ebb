/*
 * Turns analytics hits into form-encoded lines, keeps them in a file and posts them in batches. A
 * tracker merges its own fields into each hit and passes the line to the client, which appends it
 * on a serial queue. The repeating timer and dispatchNow both end in dispatchOnQueue, which
 * removes lines from the file only once a batch is accepted. The file has no lock of its own:
 * every read and write of it must run on that queue, while mutex_ covers just the interval and the
 * timer.
 */
#include "telemetry/analytics/MeasurementProtocolClient.h"

#include "logging/TvnLog.h"
#include "net/http/HQHTTPRequest.h"
#include "net/http/HQRequestBounds.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using namespace Qt::StringLiterals;

namespace {

QString percentEncoded(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

} // namespace

// Holds the client weakly, so a tracker kept by its user does not keep the client alive; hits sent
// after the client is gone are dropped.
class MeasurementProtocolTracker : public AnalyticsTracker {
public:
    MeasurementProtocolTracker(std::weak_ptr<MeasurementProtocolClient> client, QString trackingId)
        : client_(std::move(client))
        , trackingId_(std::move(trackingId)) {}

    void set(const QString& field, const QString& value) override {
        // "&x" and "x" name the same field, so setting one replaces the value of the other.
        const QString name = field.startsWith(u'&') ? field.mid(1) : field;
        std::lock_guard lock(mutex_);
        for (auto& entry : fields_) {
            if (entry.first == name) {
                entry.second = value;
                return;
            }
        }
        fields_.emplace_back(name, value);
    }

    void send(const QMap<QString, QString>& hit) override {
        auto client = client_.lock();
        if (!client)
            return;
        std::vector<std::pair<QString, QString>> fields;
        {
            // The fields are copied under the lock and encoded after it is released, so a
            // concurrent set() affects this hit entirely or not at all.
            std::lock_guard lock(mutex_);
            fields = fields_;
        }
        client->enqueue(MeasurementProtocolClient::encodeHit(trackingId_, fields, hit));
    }

private:
    std::weak_ptr<MeasurementProtocolClient> client_;
    QString trackingId_;
    std::mutex mutex_;
    std::vector<std::pair<QString, QString>> fields_;
};

std::shared_ptr<MeasurementProtocolClient> MeasurementProtocolClient::create(const QString& queueFilePath) {
    QString path = queueFilePath;
    if (path.isEmpty())
        path = fnd::Paths::join(fnd::Paths::libraryDirectory(), u"AnalyticsHits.queue"_s);
    // The constructor is private, and the object must belong to a shared_ptr from the start
    // because weak_from_this and shared_from_this are used on it.
    return std::shared_ptr<MeasurementProtocolClient>(new MeasurementProtocolClient(path));
}

MeasurementProtocolClient::MeasurementProtocolClient(QString queueFilePath)
    : queueFilePath_(std::move(queueFilePath))
    , queue_(fnd::DispatchQueue::createSerial(u"com.tovrin.mail.analyticsDispatchQueue"_s)) {}

MeasurementProtocolClient::~MeasurementProtocolClient() {
    if (timer_)
        timer_->invalidate();
}

QString MeasurementProtocolClient::endpointDefaultsKey() {
    return u"AnalyticsBatchEndpoint"_s;
}

QString MeasurementProtocolClient::defaultEndpoint() {
    return u"https://www.google-analytics.com/batch"_s;
}

QString MeasurementProtocolClient::endpoint() {
    const auto value = fnd::UserDefaults::standardUserDefaults().stringForKey(endpointDefaultsKey());
    return value && !value->isEmpty() ? *value : defaultEndpoint();
}

void MeasurementProtocolClient::setTrackUncaughtExceptions(bool) {}

void MeasurementProtocolClient::setLoggingEnabled(bool) {}

void MeasurementProtocolClient::setDispatchInterval(double seconds) {
    std::lock_guard lock(mutex_);
    dispatchInterval_ = seconds;
    // The old timer is stopped before a new one is made, so two never run side by side. An
    // interval of 0 or less leaves no timer, and hits then go out only through dispatchNow.
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    if (seconds <= 0)
        return;
    // A strong reference here would form a cycle, client to timer to client, and the destructor
    // would never run.
    std::weak_ptr<MeasurementProtocolClient> weak = weak_from_this();
    timer_ = fnd::Timer::scheduled(
        seconds, true,
        [weak](fnd::Timer&) {
            if (auto client = weak.lock())
                client->dispatchOnQueue();
        },
        queue_);
}

double MeasurementProtocolClient::dispatchInterval() const {
    std::lock_guard lock(mutex_);
    return dispatchInterval_;
}

std::shared_ptr<AnalyticsTracker>
MeasurementProtocolClient::trackerWithTrackingId(const QString& trackingId) {
    return std::make_shared<MeasurementProtocolTracker>(weak_from_this(), trackingId);
}

QString MeasurementProtocolClient::encodeHit(const QString& trackingId,
                                             const std::vector<std::pair<QString, QString>>& fields,
                                             const QMap<QString, QString>& hit) {
    QStringList pairs{u"v=1"_s, u"tid="_s + percentEncoded(trackingId)};
    for (const auto& [name, value] : fields) {
        // The hit's value wins over a tracker field of the same name, so no name is sent twice.
        // Fields a=1 and b=2 with a hit of b=3 give "v=1&tid=<id>&a=1&b=3".
        if (!hit.contains(name))
            pairs << percentEncoded(name) + u'=' + percentEncoded(value);
    }
    for (auto it = hit.cbegin(); it != hit.cend(); ++it)
        pairs << percentEncoded(it.key()) + u'=' + percentEncoded(it.value());
    // Percent-encoding has removed any "&", "=" or line feed from names and values, so a hit stays
    // on one line, which the queue file and the batch body both rely on.
    return pairs.join(u'&');
}

QStringList MeasurementProtocolClient::readQueue() const {
    QFile file(queueFilePath_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Each line is written with a line feed after it, so the split ends with an empty piece
        // that is no hit.
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

void MeasurementProtocolClient::writeQueue(const QStringList& lines) const {
    QByteArray data;
    for (const QString& line : lines)
        data += line.toUtf8() + '\n';
    if (const auto folder = QFileInfo(queueFilePath_).absolutePath(); !folder.isEmpty())
        (void)fnd::FileManager::createDirectory(folder);
    if (auto written = fnd::FileManager::writeData(queueFilePath_, data); !written.ok())
        TVN_LOG_MODULE(kTvnModuleCrashReporter, TVNLOG_ERROR, u"The analytics queue cannot be written: %@",
                       written.error().localizedDescription());
}

void MeasurementProtocolClient::enqueue(const QString& line) {
    // The strong reference keeps the client alive until the line is in the file.
    auto self = shared_from_this();
    queue_->async([self, line] {
        QStringList lines = self->readQueue();
        lines << line;
        while (lines.size() > kMaxQueuedHits)
            lines.removeFirst();
        self->writeQueue(lines);
    });
}

void MeasurementProtocolClient::flush() {
    // The queue is serial, so this empty block runs only after the hits enqueued before it are
    // written.
    queue_->sync([] {});
}

QStringList MeasurementProtocolClient::queuedHits() {
    QStringList lines;
    queue_->sync([&] { lines = readQueue(); });
    return lines;
}

int MeasurementProtocolClient::dispatchNow() {
    int sent = 0;
    queue_->sync([&] { sent = dispatchOnQueue(); });
    return sent;
}

int MeasurementProtocolClient::dispatchOnQueue() {
    // The queue is held through the whole loop, the blocking requests included. New hits wait
    // behind it, so the file cannot change between this read and the writes below.
    QStringList lines = readQueue();
    int sent = 0;
    while (!lines.isEmpty()) {
        const QStringList batch = lines.mid(0, kMaxHitsPerBatch);
        auto request = HQHTTPRequest::requestWithURL(fnd::Url::fromString(endpoint()));
        request->setRequestMethod(u"POST"_s);
        request->addRequestHeader(u"Content-Type"_s, u"application/x-www-form-urlencoded"_s);
        request->setPostBody(batch.join(u'\n').toUtf8());
        request->changeSettings([](HQHTTPRequestSettings& settings) {
            settings.useCookiePersistence = false;
            settings.shouldAttemptPersistentConnection = false;
            settings.timeOutSeconds = 30;
            hq_bounds::applyBounds(settings, hq_bounds::Service::Telemetry, u"analytics"_s);
        });
        request->startSynchronous();
        const int status = request->responseStatusCode();
        if (request->error() || status < 200 || status > 299) {
            TVN_LOG_MODULE(kTvnModuleCrashReporter, TVNLOG_WARNING,
                           u"Analytics dispatch failed with status %d; %d hits stay queued", status,
                           static_cast<int>(lines.size()));
            break;
        }
        lines = lines.mid(batch.size());
        sent += static_cast<int>(batch.size());
        // Saved after each accepted batch, so a later failure does not send it again. With 45 hits
        // the batches are 20, 20 and 5; if the second fails, 25 stay in the file and 20 is
        // returned.
        writeQueue(lines);
    }
    return sent;
}
