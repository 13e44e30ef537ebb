/*
 * Keeps a schedule of local notifications and shows them through the desktop's notification
 * service. A request with a fire date waits in `pending`, which is mirrored in a property list,
 * until its main-queue timer fires; one without goes straight to presenting. Presenting may ask
 * the delegate, then queues the request, asks for the service's capabilities and sends the Notify
 * call, after which the entry lives in `delivered` until it is closed or replaced. Signals from
 * the service are matched to `delivered` by server id and become responses for the delegate. Bus
 * work stays on the main thread, while a mutex guards the lists that other threads may read or
 * change.
 */
#include "platform/notifications/UserNotificationCenter.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OutsideText.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/notifications/NotificationServiceConnection.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <atomic>
#include <deque>
#include <mutex>

using namespace Qt::StringLiterals;

namespace notify {

namespace {

// Code 1 means that the capabilities call failed, code 2 that the Notify call itself did.
const QString kErrorDomain = u"com.tovrin.notifications.error"_s;

// The freedesktop action key of a click on the notification itself.
const QString kServiceDefaultAction = u"default"_s;
// Used both as the capability that the service must announce and as the key of the reply action.
const QString kInlineReplyAction = u"inline-reply"_s;
// The reason NotificationClosed gives when the user dismissed the notification.
constexpr quint32 kClosedByUser = 2;

// Belongs to the process, not to a centre, and is atomic because it is set and read without the
// mutex.
std::atomic<qint64> gBadgeNumber{0};

// Works in one pass, so the ampersand that begins an entity is not escaped again: `A&B` becomes 7
// characters, not more.
QString escapeMarkup(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += u"&amp;"_s;
        else if (c == u'<')
            escaped += u"&lt;"_s;
        else if (c == u'>')
            escaped += u"&gt;"_s;
        else
            escaped += c;
    }
    return escaped;
}

// No sound or an empty name asks for silence explicitly, since a service may otherwise play one of
// its own. A default name maps to a themed sound, and other names are tried as a file first.
QVariantMap soundHints(const std::optional<QString>& sound) {
    if (!sound || sound->isEmpty())
        return {{u"suppress-sound"_s, true}};
    if (*sound == QString::fromUtf16(kDefaultSoundName) || *sound == u"default.caf"_s)
        return {{u"sound-name"_s, u"message-new-instant"_s}};
    // A stored tone is a file name of the bundle, never a path.
    const bool plainName = !sound->contains(u'/') && !sound->contains(u'\\') && !sound->contains(u".."_s);
    const QString file = plainName ? fnd::Bundle::mainBundle().pathForResource(*sound, {}) : QString();
    if (!file.isEmpty() && QFileInfo::exists(file))
        return {{u"sound-file"_s, file}};
    // Not a file of the bundle: the name without directory and last suffix is offered as a themed
    // sound, so `ping.alt.caf` gives `ping.alt`.
    return {{u"sound-name"_s, QFileInfo(*sound).completeBaseName()}};
}

// ---- The stored schedule ----

QVariantMap plistOf(const NotificationRequest& request) {
    // The keys must match those in requestOf. Sound and fire date are left out when unset, so that
    // reading back can tell no sound from an empty name.
    QVariantMap map{
        {u"identifier"_s, request.identifier},     {u"title"_s, request.content.title},
        {u"subtitle"_s, request.content.subtitle}, {u"body"_s, request.content.body},
        {u"userInfo"_s, request.content.userInfo}, {u"category"_s, request.content.categoryIdentifier}};
    if (request.content.sound)
        map.insert(u"sound"_s, *request.content.sound);
    if (request.fireDate)
        map.insert(u"fireDate"_s, static_cast<qint64>(request.fireDate->toUDate()));
    return map;
}

// Gives nothing for an entry without identifier or fire date, and so for a value that is no map:
// the schedule is keyed by the one, and arm() dereferences the other.
std::optional<NotificationRequest> requestOf(const QVariant& value) {
    const QVariantMap map = value.toMap();
    if (map.value(u"identifier"_s).toString().isEmpty() || !map.contains(u"fireDate"_s))
        return std::nullopt;
    NotificationRequest request;
    request.identifier = map.value(u"identifier"_s).toString();
    request.content.title = map.value(u"title"_s).toString();
    request.content.subtitle = map.value(u"subtitle"_s).toString();
    request.content.body = map.value(u"body"_s).toString();
    request.content.userInfo = map.value(u"userInfo"_s).toMap();
    request.content.categoryIdentifier = map.value(u"category"_s).toString();
    if (map.contains(u"sound"_s))
        request.content.sound = map.value(u"sound"_s).toString();
    request.fireDate = fnd::Date::fromMSecsSinceEpoch(map.value(u"fireDate"_s).toLongLong());
    return request;
}

} // namespace

// The state behind the centre, held by shared_ptr so that timers and bus callbacks can hold it
// weakly or keep it alive. `mutex` guards the categories, the delegate, both lists and the
// generation. It is not recursive, so delegate calls and completions are made after it is
// released: they may call the centre again.
struct UserNotificationCenter::Impl : std::enable_shared_from_this<Impl> {
    // A request in the schedule. Its fire date must be set before it gets here, because arm() and
    // fire() read it unchecked.
    struct Pending {
        NotificationRequest request;
        fnd::DispatchWorkItem timer;
    };
    // A notification handed to the service. It is listed before the service answers, so that a
    // removal in between has something to mark; there is one entry for an identifier at a time.
    struct Delivered {
        DeliveredNotification notification;
        quint32 serverId = 0;     // 0 until the service answered
        bool closeWanted = false; // removed before the service answered
        // The reply signal carries only an id and the text, so the action it stands for is
        // remembered here; empty when no text action was offered.
        QString textActionIdentifier;
    };

    mutable std::mutex mutex;
    std::vector<NotificationCategory> categories;
    std::weak_ptr<UserNotificationCenterDelegate> delegate;
    std::vector<Pending> pending;
    std::vector<Delivered> delivered;
    std::deque<std::pair<NotificationRequest, ErrorCompletion>> toShow; // main thread only
    // Bumped by restartFromStore: answers and timers of before are ignored.
    quint64 generation = 0;
    std::atomic<bool> lastStoreFailed{false};
    detail::NotificationServiceConnection* connection = nullptr; // main thread only

    // Main thread only: the connection is a QObject and receives its signals on the thread that
    // makes it. It is made on first use, with its handlers set before the event loop can deliver a
    // signal, and they hold this object weakly.
    detail::NotificationServiceConnection& bus() {
        if (!connection) {
            connection = new detail::NotificationServiceConnection;
            std::weak_ptr<Impl> weak = weak_from_this();
            connection->onActionInvoked = [weak](quint32 id, const QString& key) {
                if (auto self = weak.lock())
                    self->actionInvoked(id, key, std::nullopt);
            };
            connection->onReplied = [weak](quint32 id, const QString& text) {
                if (auto self = weak.lock())
                    self->actionInvoked(id, kInlineReplyAction, text);
            };
            connection->onClosed = [weak](quint32 id, quint32 reason) {
                if (auto self = weak.lock())
                    self->closed(id, reason);
            };
        }
        return *connection;
    }

    static void onMain(fnd::Block block) { fnd::dispatchMainAsyncSafe(std::move(block)); }

    // ---- Schedule ----

    fnd::Status storeSchedule() {
        // The list is copied under the lock and written after it, so that file access does not
        // hold up other threads.
        QVariantList list;
        {
            std::lock_guard lock(mutex);
            for (const auto& entry : pending)
                list.append(plistOf(entry.request));
        }
        const QString path = scheduleFilePath();
        // Nothing to store and nothing stored: no file is made. If a file exists, the empty list
        // must be written over it, or the next start would bring the removed requests back.
        if (list.isEmpty() && !fnd::FileManager::fileExists(path))
            return {};
        const auto made = fnd::FileManager::createDirectory(QFileInfo(path).path());
        if (!made.ok())
            return made;
        return fnd::PropertyList::writeToFile(list, path);
    }

    // A schedule that cannot be stored stays armed in this process; the next change stores it again.
    void storeScheduleKeepingFailure() {
        const auto stored = storeSchedule();
        lastStoreFailed = !stored.ok();
    }

    // The caller holds the mutex. The timer carries the identifier and not a pointer, because
    // entries move when the vector changes. A date already past, say 30 seconds ago, gives a delay
    // of 0 and fires as soon as the main queue gets to it.
    void arm(Pending& entry, quint64 armedGeneration) {
        const QString identifier = entry.request.identifier;
        const double delay = std::max(0.0, entry.request.fireDate->timeIntervalSinceNow());
        std::weak_ptr<Impl> weak = weak_from_this();
        entry.timer = fnd::DispatchQueue::main()->asyncAfter(delay, [weak, identifier, armedGeneration] {
            if (auto self = weak.lock())
                self->fire(identifier, armedGeneration);
        });
    }

    // Runs on the main queue when a timer ends. The request leaves the list and the stored file
    // before it is shown, so that a process ending in between does not show it again at its next
    // start.
    void fire(const QString& identifier, quint64 firedGeneration) {
        std::optional<NotificationRequest> request;
        {
            std::lock_guard lock(mutex);
            // The timer was armed before restartFromStore; the same identifier may now belong to a
            // freshly loaded entry with a timer of its own.
            if (firedGeneration != generation)
                return;
            auto it = std::find_if(pending.begin(), pending.end(),
                                   [&](const Pending& p) { return p.request.identifier == identifier; });
            // Cancelled or replaced after the timer's block had already been queued.
            if (it == pending.end())
                return;
            // A clock set back: not due yet.
            if (it->request.fireDate->timeIntervalSinceNow() > 0.5) {
                // A timer up to half a second early still counts as due: with 0.3 seconds left the
                // request is shown, with 20 left it is armed again for those 20.
                arm(*it, generation);
                return;
            }
            request = it->request;
            pending.erase(it);
        }
        storeScheduleKeepingFailure();
        present(std::move(*request), {});
    }

    // Changes the list and the timers but not the file, which is left to the callers;
    // loadSchedule() has just read it and need not write. With `replaceAll` the old entries go
    // first, so an empty `requests` clears the schedule.
    void schedule(std::vector<NotificationRequest> requests, bool replaceAll) {
        {
            std::lock_guard lock(mutex);
            if (replaceAll) {
                for (auto& entry : pending)
                    entry.timer.cancel();
                pending.clear();
            }
            for (auto& request : requests) {
                auto it = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) {
                    return p.request.identifier == request.identifier;
                });
                // An identifier is scheduled once, and the last request wins, also within one
                // call: a, b, a leaves b and the second a.
                if (it != pending.end()) {
                    it->timer.cancel();
                    pending.erase(it);
                }
                pending.push_back(Pending{std::move(request), {}});
                // Armed once it is in the list, since the timer is stored in the entry itself.
                arm(pending.back(), generation);
            }
        }
    }

    // ---- Showing ----

    // Due now: asks the delegate while the application is active, then shows it.
    std::shared_ptr<UserNotificationCenterDelegate> currentDelegate() const {
        // Returns a strong pointer, which keeps the delegate alive through the call made on it
        // after the lock is released.
        std::lock_guard lock(mutex);
        return delegate.lock();
    }

    void present(NotificationRequest request, ErrorCompletion completion) {
        auto presenter = currentDelegate();
        if (presenter && fnd::Device::applicationState() == fnd::ApplicationState::Active) {
            // The request is copied for the delegate and for the answer, which may come long after
            // this method has returned.
            const DeliveredNotification candidate{request, fnd::Date::now()};
            std::weak_ptr<Impl> weak = weak_from_this();
            presenter->willPresentNotification(
                candidate, [weak, request, completion](unsigned options) mutable {
                    auto self = weak.lock();
                    if (!self)
                        return;
                    // The delegate may answer on another thread, and show() belongs to the main
                    // one. Without the alert option nothing is shown or listed as delivered, and
                    // the completion still reports success. Until the delegate answers, neither
                    // happens.
                    onMain([self, request = std::move(request), completion, options]() mutable {
                        if (options & PresentationOptionAlert)
                            self->show(std::move(request), std::move(completion));
                        else if (completion)
                            completion(std::nullopt);
                    });
                });
            return;
        }
        show(std::move(request), std::move(completion));
    }

    // Shown one at a time, in the order asked (main thread): each first asks the service's
    // capabilities, and the replies to calls made together need not come back in their order.
    void show(NotificationRequest request, ErrorCompletion completion) {
        // The front entry stays in the queue while its capabilities call is out. A length of 1
        // therefore means that nothing was waiting and the chain must be started; otherwise the
        // reply for the front goes on to the next.
        toShow.emplace_back(std::move(request), std::move(completion));
        if (toShow.size() == 1)
            showNext();
    }

    void showNext() {
        if (toShow.empty())
            return;
        auto self = shared_from_this();
        // Asked again for each notification, since the service may have been replaced. The
        // callback holds this object strongly until the answer. Without a bus it runs inside this
        // call, and showNext() then recurses until the queue is empty.
        bus().capabilities([self](std::optional<QStringList> capabilities, const QString& error) {
            auto [request, completion] = std::move(self->toShow.front());
            self->toShow.pop_front();
            if (!capabilities) {
                if (completion)
                    completion(fnd::Error(kErrorDomain, 1, {{u"NSLocalizedDescription"_s, error}}));
            } else {
                self->notify(std::move(request), *capabilities, std::move(completion));
            }
            // Continues after a failure as well, so that one unanswered call does not block the
            // requests behind it.
            self->showNext();
        });
    }

    // Builds the Notify call from the content, the category's actions and what the service can do,
    // enters the notification in `delivered`, then sends it.
    void notify(NotificationRequest request, const QStringList& capabilities, ErrorCompletion completion) {
        detail::NotifyCall call;
        call.appName = fnd::Bundle::mainBundle().displayName();
        const auto& content = request.content;
        // Title, subtitle and body carry outside text (a sender, a subject, an event's title): each
        // shown isolated, so that none reorders what the notification shows.
        call.summary = content.title.isEmpty() ? call.appName : fnd::isolatedOutsideText(content.title);
        QString body = fnd::isolatedOutsideText(content.subtitle);
        if (!content.body.isEmpty())
            body += (body.isEmpty() ? QString() : u"\n"_s) + fnd::isolatedOutsideText(content.body);
        // Escaped only for a service that reads markup; another would show the entities as they
        // are. The summary is plain text for both and is left alone.
        call.body = capabilities.contains(u"body-markup"_s) ? escapeMarkup(body) : body;
        // Actions are pairs of key and label; this pair makes the service report a click on the
        // notification itself.
        call.actions << kServiceDefaultAction << QString();
        QString textAction;
        for (const auto& category : categoriesCopy()) {
            // An empty category means no actions, even if a category with an empty identifier was
            // registered.
            if (category.identifier != content.categoryIdentifier || content.categoryIdentifier.isEmpty())
                continue;
            for (const auto& action : category.actions) {
                if (action.textInput) {
                    // Text needs the service's inline reply; without it the action cannot work.
                    if (!capabilities.contains(kInlineReplyAction) || !textAction.isEmpty())
                        continue;
                    // There is one reply key, so one text action can be told apart: the first is
                    // kept and later ones are skipped.
                    textAction = action.identifier;
                    call.actions << kInlineReplyAction << action.title;
                    if (!action.textInputPlaceholder.isEmpty())
                        call.hints.insert(u"x-kde-reply-placeholder-text"_s, action.textInputPlaceholder);
                } else {
                    // The identifier serves as the key, so actionInvoked() can pass it on to the
                    // delegate unchanged.
                    call.actions << action.identifier << action.title;
                }
            }
        }
        call.hints.insert(soundHints(content.sound));
        // The type matters: uchar goes over the bus as a byte, which is what this hint is defined
        // as.
        call.hints.insert(u"urgency"_s, QVariant::fromValue(uchar(1)));
        call.hints.insert(u"desktop-entry"_s, fnd::Bundle::mainBundle().bundleIdentifier());

        quint64 shownGeneration = 0;
        {
            std::lock_guard lock(mutex);
            // Read under the same lock that adds the entry, so the answer below can tell whether
            // that list is still in use.
            shownGeneration = generation;
            // The same identifier replaces the notification shown.
            auto it = std::find_if(delivered.begin(), delivered.end(), [&](const Delivered& d) {
                return d.notification.request.identifier == request.identifier;
            });
            if (it != delivered.end()) {
                // The service swaps the notification with this id in place instead of adding a
                // second one. With no earlier entry the id stays 0, which asks for a new one.
                call.replacesId = it->serverId;
                delivered.erase(it);
            }
            delivered.push_back(
                Delivered{DeliveredNotification{request, fnd::Date::now()}, 0, false, textAction});
        }
        std::weak_ptr<Impl> weak = weak_from_this();
        const QString identifier = request.identifier;
        bus().notify(call, [weak, identifier, shownGeneration, completion](std::optional<quint32> id,
                                                                           const QString& error) {
            auto self = weak.lock();
            if (!self)
                return;
            bool closeNow = false;
            {
                std::lock_guard lock(self->mutex);
                // Looked up again by identifier: the list may have changed while the call was out,
                // and an iterator kept from before would be invalid.
                auto it =
                    std::find_if(self->delivered.begin(), self->delivered.end(), [&](const Delivered& d) {
                        return d.notification.request.identifier == identifier;
                    });
                // After a restart the answer no longer touches the list, though the completion is
                // still told the result. A failed call drops the entry, since nothing was shown.
                if (shownGeneration == self->generation && it != self->delivered.end()) {
                    if (!id)
                        self->delivered.erase(it);
                    else if (it->closeWanted) {
                        // Removed by the application before its id was known; now that there is an
                        // id, it can be closed, after the lock is released.
                        closeNow = true;
                        self->delivered.erase(it);
                    } else
                        it->serverId = *id;
                }
            }
            if (closeNow)
                self->bus().closeNotification(*id);
            if (completion)
                completion(id ? std::nullopt
                              : std::optional<fnd::Error>(
                                    fnd::Error(kErrorDomain, 2, {{u"NSLocalizedDescription"_s, error}})));
        });
    }

    // A copy, so that the caller can go through the categories without holding the lock.
    std::vector<NotificationCategory> categoriesCopy() const {
        std::lock_guard lock(mutex);
        return categories;
    }

    // ---- Signals of the service ----

    void actionInvoked(quint32 id, const QString& key, std::optional<QString> text) {
        std::optional<NotificationResponse> response;
        {
            std::lock_guard lock(mutex);
            // The signal goes to every listener on the bus, so an id not in the list is ignored.
            // Entries still waiting for an answer have id 0 and must not match.
            auto it = std::find_if(delivered.begin(), delivered.end(),
                                   [&](const Delivered& d) { return d.serverId == id && id != 0; });
            if (it == delivered.end())
                return;
            NotificationResponse r;
            r.notification = it->notification;
            if (key == kServiceDefaultAction)
                r.actionIdentifier = QString::fromUtf16(kDefaultActionIdentifier);
            else if (key == kInlineReplyAction) {
                // A reply to a notification that offered no text action has no identifier to
                // report.
                if (it->textActionIdentifier.isEmpty())
                    return;
                r.actionIdentifier = it->textActionIdentifier;
                // Empty when the key arrived as a plain action signal, which brings no text.
                r.userText = text.value_or(QString());
            } else
                r.actionIdentifier = key;
            response = std::move(r);
        }
        // The entry stays in the list; it goes when the service reports the notification closed.
        respond(std::move(*response));
    }

    void closed(quint32 id, quint32 reason) {
        std::optional<NotificationResponse> response;
        {
            std::lock_guard lock(mutex);
            auto it = std::find_if(delivered.begin(), delivered.end(),
                                   [&](const Delivered& d) { return d.serverId == id && id != 0; });
            if (it == delivered.end())
                return;
            // Only a dismissal by the user can produce a response, and only for a category that
            // asked for it. One that expired or was closed for another reason is just taken off
            // the list.
            if (reason == kClosedByUser) {
                for (const auto& category : categories) {
                    if (category.identifier == it->notification.request.content.categoryIdentifier &&
                        category.customDismissAction && !category.identifier.isEmpty())
                        response = NotificationResponse{
                            it->notification, QString::fromUtf16(kDismissActionIdentifier), {}};
                }
            }
            delivered.erase(it);
        }
        if (response)
            respond(std::move(*response));
    }

    // With no delegate left the response is dropped, not kept for a later one.
    void respond(NotificationResponse response) {
        if (auto receiver = currentDelegate())
            receiver->didReceiveNotificationResponse(response, [] {});
    }

    // ---- Removing ----

    void close(const std::function<bool(const Delivered&)>& match) {
        // Ids are gathered under the lock and the bus calls made after it. Main thread only,
        // because of bus().
        std::vector<quint32> ids;
        {
            std::lock_guard lock(mutex);
            for (auto it = delivered.begin(); it != delivered.end();) {
                if (!match(*it)) {
                    ++it;
                    continue;
                }
                if (it->serverId == 0) {
                    // There is no id to close yet: the entry is marked, deliveredNotifications()
                    // leaves it out, and the answer to the Notify call finishes the job.
                    it->closeWanted = true;
                    ++it;
                    continue;
                }
                ids.push_back(it->serverId);
                // Erased before the service is asked to close it, so the closed signal that
                // follows finds no entry and produces no dismiss response.
                it = delivered.erase(it);
            }
        }
        for (const quint32 id : ids)
            bus().closeNotification(id);
    }

    // Entries that requestOf() rejects are skipped, and a missing or unreadable file gives an
    // empty schedule. The mutex must be free, as schedule() takes it.
    void loadSchedule() {
        std::vector<NotificationRequest> stored;
        const QString path = scheduleFilePath();
        if (fnd::FileManager::fileExists(path)) {
            const auto read = fnd::PropertyList::readFromFile(path);
            if (read.ok()) {
                for (const auto& value : read.value().toList()) {
                    if (auto request = requestOf(value))
                        stored.push_back(std::move(*request));
                }
            }
        }
        schedule(std::move(stored), true);
    }
};

UserNotificationCenter::UserNotificationCenter()
    : impl_(std::make_shared<Impl>()) {}

UserNotificationCenter& UserNotificationCenter::current() {
    // Made on first use and not destroyed, so late callbacks still find it. Loading arms the
    // stored requests at once; those that fell due while the application was not running are shown
    // when the main queue runs.
    static UserNotificationCenter* center = [] {
        auto* made = new UserNotificationCenter;
        made->impl_->loadSchedule();
        return made;
    }();
    return *center;
}

QString UserNotificationCenter::scheduleFilePath() {
    return fnd::Paths::join(fnd::Paths::join(fnd::Paths::libraryDirectory(), u"Notifications"_s),
                            u"Scheduled.plist"_s);
}

// Granted means that a notification service answered the capabilities call; the options are not
// looked at. The user is asked nothing.
void UserNotificationCenter::requestAuthorization(
    unsigned, std::function<void(bool granted, std::optional<fnd::Error>)> completion) {
    auto impl = impl_;
    Impl::onMain([impl, completion = std::move(completion)]() mutable {
        impl->bus().capabilities([completion](std::optional<QStringList> capabilities, const QString& error) {
            if (!completion)
                return;
            if (capabilities)
                completion(true, std::nullopt);
            else
                completion(false, fnd::Error(kErrorDomain, 1, {{u"NSLocalizedDescription"_s, error}}));
        });
    });
}

void UserNotificationCenter::setNotificationCategories(std::vector<NotificationCategory> categories) {
    std::lock_guard lock(impl_->mutex);
    // Actions are chosen when a notification is shown, so those on screen keep theirs; a dismissal
    // is judged by the list set here.
    impl_->categories = std::move(categories);
}

std::vector<NotificationCategory> UserNotificationCenter::notificationCategories() const {
    return impl_->categoriesCopy();
}

void UserNotificationCenter::setDelegate(const std::shared_ptr<UserNotificationCenterDelegate>& delegate) {
    std::lock_guard lock(impl_->mutex);
    // Held weakly: the caller has to keep the delegate alive.
    impl_->delegate = delegate;
}

void UserNotificationCenter::addNotificationRequest(NotificationRequest request, ErrorCompletion completion) {
    // Identifiers are keys here, so two requests without one must not replace each other, and an
    // entry stored without one would be skipped on loading.
    if (request.identifier.isEmpty())
        request.identifier = fnd::createUuidString();
    auto impl = impl_;
    Impl::onMain([impl, request = std::move(request), completion = std::move(completion)]() mutable {
        if (request.fireDate) {
            // A fire date in the past takes this path too and is shown with no delay. The
            // completion reports whether the schedule was stored, not whether the notification was
            // shown; if storing failed, the timer is armed all the same.
            impl->schedule({std::move(request)}, false);
            const auto stored = impl->storeSchedule();
            if (completion)
                completion(stored.ok() ? std::nullopt : std::optional<fnd::Error>(stored.error()));
            return;
        }
        impl->present(std::move(request), std::move(completion));
    });
}

std::vector<NotificationRequest> UserNotificationCenter::pendingNotificationRequests() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<NotificationRequest> requests;
    for (const auto& entry : impl_->pending)
        requests.push_back(entry.request);
    return requests;
}

void UserNotificationCenter::setPendingNotificationRequests(std::vector<NotificationRequest> requests) {
    for (auto& request : requests) {
        if (request.identifier.isEmpty())
            request.identifier = fnd::createUuidString();
        // A request without a date becomes due now, as every entry of the schedule needs one.
        if (!request.fireDate)
            request.fireDate = fnd::Date::now();
    }
    // Runs on the calling thread; the mutex, not the main queue, keeps it apart from a timer that
    // fires meanwhile.
    impl_->schedule(std::move(requests), true);
    impl_->storeScheduleKeepingFailure();
}

void UserNotificationCenter::removePendingNotificationRequests(const QStringList& identifiers) {
    {
        std::lock_guard lock(impl_->mutex);
        auto& pending = impl_->pending;
        for (auto it = pending.begin(); it != pending.end();) {
            if (identifiers.contains(it->request.identifier)) {
                // If the timer's block is already on its way, fire() finds no entry and does
                // nothing.
                it->timer.cancel();
                it = pending.erase(it);
            } else
                ++it;
        }
    }
    impl_->storeScheduleKeepingFailure();
}

void UserNotificationCenter::removeAllPendingNotificationRequests() {
    impl_->schedule({}, true);
    impl_->storeScheduleKeepingFailure();
}

void UserNotificationCenter::getDeliveredNotifications(
    std::function<void(std::vector<DeliveredNotification>)> completion) {
    // Holds the bare `this`, which relies on the centre outliving the queued block.
    fnd::DispatchQueue::main()->async(
        [this, completion = std::move(completion)] { completion(deliveredNotifications()); });
}

std::vector<DeliveredNotification> UserNotificationCenter::deliveredNotifications() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<DeliveredNotification> list;
    for (const auto& entry : impl_->delivered) {
        // Leaves out those already removed by the application but not yet closed at the service.
        if (!entry.closeWanted)
            list.push_back(entry.notification);
    }
    return list;
}

void UserNotificationCenter::removeDeliveredNotifications(const QStringList& identifiers) {
    auto impl = impl_;
    // Moved to the main thread because closing uses the bus connection.
    Impl::onMain([impl, identifiers] {
        impl->close([&](const Impl::Delivered& d) {
            return identifiers.contains(d.notification.request.identifier);
        });
    });
}

void UserNotificationCenter::removeAllDeliveredNotifications() {
    auto impl = impl_;
    Impl::onMain([impl] { impl->close([](const Impl::Delivered&) { return true; }); });
}

qint64 UserNotificationCenter::applicationIconBadgeNumber() {
    return gBadgeNumber.load();
}

void UserNotificationCenter::setApplicationIconBadgeNumber(qint64 number) {
    // A negative number counts as 0, which hides the badge. The value is set before the main
    // thread is told, so reading it back at once gives the new number.
    number = std::max<qint64>(0, number);
    gBadgeNumber = number;
    Impl::onMain([number] {
        if (auto* application = QCoreApplication::instance())
            application->setProperty("applicationIconBadgeNumber", number);
        detail::NotificationServiceConnection::sendLauncherEntryUpdate(number);
    });
}

// Returns to the state of a fresh start with what is in the file. Notifications on screen are
// forgotten, not closed, and later signals about them match no entry.
void UserNotificationCenter::restartFromStore() {
    {
        std::lock_guard lock(impl_->mutex);
        // Raised under the lock that also clears the lists, so a timer block or an answer still
        // under way sees both changes or neither.
        ++impl_->generation;
        for (auto& entry : impl_->pending)
            entry.timer.cancel();
        impl_->pending.clear();
        impl_->delivered.clear();
        impl_->categories.clear();
        impl_->delegate.reset();
    }
    // Outside the block above, since loading takes the mutex again.
    impl_->loadSchedule();
}

} // namespace notify
