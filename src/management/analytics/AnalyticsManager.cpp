/*
 * Turns calls into hits for one tracker and keeps the process-wide manager in a slot guarded by a
 * mutex. The constructor configures the client, obtains the tracker and then starts observing the
 * application's life cycle. Without a tracker, the sending methods return before building a hit.
 * Labelled, plain and life-cycle events all go through
 * sendAnalyticsEventWithCategoryActionLabelValue, while screen views and custom dimensions build
 * their own hits.
 */
#include "management/analytics/AnalyticsManager.h"

#include "logging/TvnLog.h"
#include "management/analytics/AnalyticsEventsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// The mutex and the slot are allocated once and not deleted, so both stay usable while other
// static objects are destroyed at exit.
std::mutex& instanceMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::shared_ptr<AnalyticsManager>& instanceSlot() {
    static auto* slot = new std::shared_ptr<AnalyticsManager>;
    return *slot;
}

// The application's life-cycle notifications the manager reports.
const QString kAppWillEnterForeground = u"UIApplicationWillEnterForegroundNotification"_s;
const QString kAppDidFinishLaunching = u"UIApplicationDidFinishLaunchingNotification"_s;

} // namespace

AnalyticsManager::AnalyticsManager(std::shared_ptr<AnalyticsClient> client, unsigned dispatchIntervalSeconds,
                                   const QString& clientId, const QString& gaTrackerId)
    : gaTrackerId_(gaTrackerId)
    , client_(std::move(client)) {
    // Returning here leaves tracker_ null, the same state as the default constructor, and
    // registers no observers.
    if (!client_)
        return;
    client_->setTrackUncaughtExceptions(false);
    client_->setDispatchInterval(dispatchIntervalSeconds);
    client_->setLoggingEnabled(false);
    tracker_ = client_->trackerWithTrackingId(gaTrackerId_);
    if (!tracker_)
        return;
    if (!clientId.isEmpty())
        tracker_->set(u"&cid"_s, clientId);
    tracker_->set(u"&aip"_s, u"1"_s);
    // Registration comes last so that even the first life-cycle event goes out with the fields set
    // above.
    registerForAppLifeCycleEvents();
}

AnalyticsManager::~AnalyticsManager() = default;

std::shared_ptr<AnalyticsManager> AnalyticsManager::globalInstance() {
    std::lock_guard lock(instanceMutex());
    // The copy is made under the lock, so the caller's manager stays alive even if another thread
    // replaces the slot.
    return instanceSlot();
}

void AnalyticsManager::setGlobalInstance(std::shared_ptr<AnalyticsManager> manager) {
    std::lock_guard lock(instanceMutex());
    // If the slot held the last reference, the old manager is destroyed here with the mutex held,
    // so a subclass destructor must not call globalInstance().
    instanceSlot() = std::move(manager);
}

void AnalyticsManager::sendAnalyticsEventWithCategoryActionLabelValue(const QString& category,
                                                                      const QString& action,
                                                                      const QString& label,
                                                                      std::optional<qint64> value) {
    if (!tracker_ || category.isEmpty() || action.isEmpty())
        return;
    QMap<QString, QString> hit{{u"t"_s, u"event"_s}, {u"ec"_s, category}, {u"ea"_s, action}};
    // Only a null label is left out; an empty but non-null one is sent as an empty "el".
    if (!label.isNull())
        hit.insert(u"el"_s, label);
    // This tests presence, not the number, so a value of 0 is sent as ev=0.
    if (value)
        hit.insert(u"ev"_s, QString::number(*value));
    tracker_->send(hit);
}

void AnalyticsManager::sendAnalyticsEventWithCategoryActionLabel(const QString& category,
                                                                 const QString& action,
                                                                 const QString& label) {
    sendAnalyticsEventWithCategoryActionLabelValue(category, action, label, 1);
}

void AnalyticsManager::sendPlainEvent(const QString& category, const QString& action) {
    // Calling the virtual method lets a subclass that overrides it receive plain events too.
    sendAnalyticsEventWithCategoryActionLabelValue(category, action, QString(), std::nullopt);
}

void AnalyticsManager::didEnterScreenWithName(const QString& name) {
    if (!tracker_ || name.isEmpty())
        return;
    tracker_->send({{u"t"_s, u"screenview"_s}, {u"cd"_s, name}});
}

void AnalyticsManager::setCustomDimensions(const QVariantMap& dimensions) {
    if (!tracker_ || dimensions.isEmpty())
        return;
    QMap<QString, QString> hit{{u"t"_s, u"event"_s},
                               {u"ec"_s, u"LibraryEventsCategory"_s},
                               {u"ea"_s, u"gaLibraryDidRegisterCustomDimensions"_s}};
    for (auto it = dimensions.cbegin(); it != dimensions.cend(); ++it) {
        bool isIndex = false;
        const int index = it.key().toInt(&isIndex);
        // Keys that are not positive integers are skipped: "3" gives "&cd3" on the tracker and
        // "cd3" in the hit, while "abc", "0" and "-2" give nothing.
        if (!isIndex || index <= 0)
            continue;
        const QString field = u"cd"_s + QString::number(index);
        tracker_->set(u"&"_s + field, it.value().toString());
        hit.insert(field, it.value().toString());
    }
    // The event is sent even when every key was skipped, then without dimensions.
    tracker_->send(hit);
}

void AnalyticsManager::sendAnalyticsEventWithCustomDimensions(
    const std::vector<AnalyticsCustomDimensionKeyValue>& items) {
    if (!tracker_ || items.empty())
        return;
    QMap<QString, QString> hit{{u"t"_s, u"screenview"_s}, {u"cd"_s, fnd::Bundle::mainBundle().displayName()}};
    // The screen name's key "cd" has no number, so an indexed entry cannot overwrite it. When two
    // items share an index, the later one wins.
    for (const auto& item : items)
        hit.insert(u"cd"_s + QString::number(item.customDimensionIndex), item.transmittedValue());
    tracker_->send(hit);
}

void AnalyticsManager::sendTekuMailSettingsCustomDimensions() {}

void AnalyticsManager::registerForAppLifeCycleEvents() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The lambdas capture this, and the tokens are members, so they last no longer than the
    // manager itself.
    willEnterForegroundObserver_ = center.addObserverForName(
        kAppWillEnterForeground, nullptr, nullptr, [this](const fnd::Notification&) {
            sendPlainEvent(u"AppLifeCycleEventsCategory"_s, u"AppWillEnterForeground"_s);
        });
    didFinishLaunchingObserver_ =
        center.addObserverForName(kAppDidFinishLaunching, nullptr, nullptr, [this](const fnd::Notification&) {
            sendPlainEvent(u"AppLifeCycleEventsCategory"_s, u"AppDidFinishLaunching"_s);
        });
}
