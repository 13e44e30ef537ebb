/*
 * Stores, reads and removes secrets through libsecret, with direct D-Bus calls for the steps that
 * come before a store. open() only tests whether the session bus has the service or can start it;
 * the object it returns holds no state, so each operation asks the service anew. An operation
 * checks the service name and then the process-wide serviceSilent flag before it sends anything.
 * Blocking calls run under a Bound, whose watch thread cancels them when time is up and can set
 * that flag, after which later operations fail at once. A write readies the default collection,
 * stores, then removes the item's entries under other classes.
 */
#include "platform/security/SecretServiceKeychain.h"

#include "platform/foundation/Device.h"
#include "platform/security/KeychainChecks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <libsecret/secret.h>
#include <map>
#include <mutex>
#include <openssl/crypto.h>
#include <optional>
#include <thread>

namespace sec::detail {

namespace {

const char* const kSecretsBusName = "org.freedesktop.secrets";

// Set once a call to the service was not answered within its bound: the service is not asked again
// in this run (each call would wait out its bound again).
std::atomic<bool> serviceSilent{false};

// A cancellable that a watch cancels once `boundMs` passed, unless the call ended first. A bound
// that waits for the service's answer marks the service silent when it passes; one that waits for a
// person's answer to a prompt does not.
class Bound {
public:
    enum class Waits { ForTheService, ForAPerson };
    // Time counts from construction, so one Bound passed to several calls limits their sum and not
    // each call alone.
    explicit Bound(int boundMs, Waits waits = Waits::ForTheService)
        : boundMs_(boundMs)
        , cancellable_(g_cancellable_new())
        , started_(std::chrono::steady_clock::now())
        , waits_(waits)
        , watch_([this] {
            std::unique_lock lock(mutex_);
            // The predicate covers spurious wakes and an end signalled before the wait began;
            // false comes back only when the time ran out with done_ still unset.
            if (!ended_.wait_for(lock, std::chrono::milliseconds(boundMs_), [this] { return done_; })) {
                if (waits_ == Waits::ForTheService)
                    serviceSilent = true;
                // Cancelling makes the blocked GLib call on the other thread return with an error.
                // It happens with mutex_ held, so the destructor cannot get past its lock in the
                // middle of it.
                g_cancellable_cancel(cancellable_);
            }
        }) {}
    ~Bound() {
        {
            // Setting done_ under the mutex keeps the watch from reading it as false and then
            // sleeping through the notification. A call that ends early therefore does not wait
            // out the rest of the bound.
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        // The join must come before the unref below: until the thread has ended it may still
        // cancel the cancellable.
        watch_.join();
        // A call can end by its own timeout (what was left of the bound) before the watch wakes.
        if (waits_ == Waits::ForTheService && passed())
            serviceSilent = true;
        g_object_unref(cancellable_);
    }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    // Whether the bound passed: cancelled by the watch, or its time spent (a D-Bus call given what
    // was left of it as its own timeout may end by that timeout before the watch has woken).
    bool passed() const { return g_cancellable_is_cancelled(cancellable_) || spentMs() >= boundMs_; }
    int boundMs() const { return boundMs_; }
    // What is left of the bound, for a D-Bus call's own timeout (at least 1 ms).
    int leftMs() const { return int(std::max<qint64>(1, boundMs_ - spentMs())); }

private:
    // The steady clock keeps changes of the wall clock from stretching or cutting the bound. With
    // a bound of 5000 and 1200 ms spent, leftMs() gives 3800; at 5001 ms the difference is -1,
    // which GDBus takes as "use the default timeout", hence its floor of 1.
    qint64 spentMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     started_)
            .count();
    }

    // This and the three constants below are set before the watch starts and do not change, so
    // both threads read them without the lock.
    const int boundMs_;
    GCancellable* const cancellable_;
    const std::chrono::steady_clock::time_point started_;
    const Waits waits_;
    std::mutex mutex_;
    std::condition_variable ended_;
    // Guarded by mutex_.
    bool done_ = false;
    // Must stay the last member: members are constructed in declaration order, and the thread uses
    // the mutex, the condition and done_ as soon as it starts.
    std::thread watch_;
};

// SECRET_SCHEMA_NONE makes the schema name part of every match, so changing the name would leave
// items already stored unfindable. The attribute names must equal those passed to
// Attributes::add(), and the null entry ends the list.
const SecretSchema* schema() {
    static const SecretSchema value = {"com.tovrin.vesquor.GenericPassword",
                                       SECRET_SCHEMA_NONE,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"accessibility", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       }};
    return &value;
}

// Attribute values kept alive for as long as the hash table that points at them.
class Attributes {
public:
    // The table is made without free functions and owns neither names nor values. Names must
    // therefore outlive it, as the string literals used here do.
    Attributes()
        : table_(g_hash_table_new(g_str_hash, g_str_equal)) {}
    ~Attributes() { g_hash_table_unref(table_); }
    // A copy would unref the same table twice and point into the other object's strings.
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    Attributes& add(const char* name, const QString& value) {
        // The bytes are kept in the map first, because the table stores only a pointer to them.
        // Map nodes do not move on insertion, so pointers added earlier stay valid while calls to
        // add() are chained.
        values_[name] = value.toUtf8();
        g_hash_table_replace(table_, const_cast<char*>(name), values_[name].data());
        return *this;
    }
    GHashTable* table() const { return table_; }

private:
    GHashTable* table_;
    std::map<std::string, QByteArray> values_;
};

// Takes over `error` and frees it, so callers must not touch it afterwards; null is accepted. A
// locked keyring becomes kErrSecInteractionNotAllowed, every other failure kErrSecNotAvailable.
fnd::Error fromGError(GError* error, const QString& what, const Bound& bound) {
    qint64 code = kErrSecNotAvailable;
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        code = kErrSecInteractionNotAllowed;
    // Once the bound has passed, the text is replaced, since GLib would only report a cancelled or
    // timed-out call; the code chosen above stays.
    QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown failure");
    if (bound.passed())
        message = QStringLiteral("it did not answer within %1 ms").arg(bound.boundMs());
    if (error)
        g_error_free(error);
    return keychainError(code, what + QStringLiteral(": ") + message);
}

// The looked-up value belongs to the table and is copied here; an absent attribute gives an empty
// string, not an error.
QString attribute(GHashTable* attributes, const char* name) {
    const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
    return value ? QString::fromUtf8(value) : QString();
}

// The attributes of the items matching `attributes`.
fnd::Result<std::vector<KeychainItemAttributes>> search(const Attributes& attributes) {
    const Bound bound(SecretServiceKeychain::kCallBoundMs);
    GError* error = nullptr;
    // SECRET_SEARCH_ALL asks for every match instead of the first. Neither unlocking nor loading
    // of secrets is requested, so the search raises no prompt and yields attributes only.
    GList* found = secret_password_searchv_sync(schema(), attributes.table(), SECRET_SEARCH_ALL,
                                                bound.cancellable(), &error);
    if (error)
        return fromGError(error, QStringLiteral("The Secret Service could not be searched"), bound);
    std::vector<KeychainItemAttributes> result;
    for (GList* entry = found; entry; entry = entry->next) {
        auto* retrievable = static_cast<SecretRetrievable*>(entry->data);
        GHashTable* table = secret_retrievable_get_attributes(retrievable);
        KeychainItemAttributes item;
        item.service = attribute(table, "service");
        item.account = attribute(table, "account");
        // A missing or unknown class name is read as WhenUnlocked, so such an item counts as one
        // that needs protected data instead of one that is always available.
        item.accessibility =
            accessibilityFromName(attribute(table, "accessibility")).value_or(Accessibility::WhenUnlocked);
        // The service counts whole seconds and Date takes milliseconds: 1000 becomes 1000000. The
        // cast makes the product a signed 64-bit one.
        item.creationDate = fnd::Date::fromMSecsSinceEpoch(
            static_cast<std::int64_t>(secret_retrievable_get_created(retrievable)) * 1000);
        item.modificationDate = fnd::Date::fromMSecsSinceEpoch(
            static_cast<std::int64_t>(secret_retrievable_get_modified(retrievable)) * 1000);
        // The table came as a new reference, and its strings have been copied into the item by
        // now.
        g_hash_table_unref(table);
        result.push_back(std::move(item));
    }
    g_list_free_full(found, g_object_unref);
    std::sort(result.begin(), result.end(),
              [](const KeychainItemAttributes& a, const KeychainItemAttributes& b) {
                  return a.account < b.account;
              });
    return result;
}

// On true the caller owns *reply; on false it is null and there is nothing to release. The error
// text is dropped, so a caller that must tell silence from a plain failure has to ask the bound.
bool busNameCall(GDBusConnection* bus, const char* method, GVariant* parameters, GVariant** reply,
                 const Bound& bound) {
    GError* error = nullptr;
    *reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", method, parameters, nullptr,
                                         G_DBUS_CALL_FLAGS_NONE, bound.leftMs(), bound.cancellable(), &error);
    if (error)
        g_error_free(error);
    return *reply != nullptr;
}

const char* const kServicePath = "/org/freedesktop/secrets";
const char* const kServiceInterface = "org.freedesktop.Secret.Service";

// A call to the Secret Service over `bus`, within what is left of the bound; nothing (with `error`
// set) when it failed.
GVariant* serviceCall(GDBusConnection* bus, const char* path, const char* interface, const char* method,
                      GVariant* parameters, const char* replyType, const Bound& bound, GError** error) {
    // A reply of another type than `replyType` comes back as an error, so callers can unpack with
    // the matching format unchecked. The caller owns the reply; floating `parameters` are
    // consumed.
    return g_dbus_connection_call_sync(bus, kSecretsBusName, path, interface, method, parameters,
                                       G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, bound.leftMs(),
                                       bound.cancellable(), error);
}

// Shows the service's prompt at `promptPath` and waits for its answer within the bound: true when
// the person went on, false when the prompt was dismissed or not answered (`why` says which). The
// prompt is handled here rather than by libsecret, whose store waits for ever when a person cancels
// the making of a keyring (the dismissed prompt's empty result is not the collection it expects).
bool runPrompt(GDBusConnection* bus, const char* promptPath, QString* why) {
    const Bound bound(SecretServiceKeychain::kPromptBoundMs, Bound::Waits::ForAPerson);
    // Written by the signal handler through a pointer. The handler runs only inside the loop
    // below, on this thread, so no lock is needed.
    struct Answer {
        bool completed = false;
        bool dismissed = false;
    } answer;
    // GDBus delivers a signal on the context that was the thread's default at subscription. A
    // private one lets the loop below receive the answer without running the application's other
    // event sources.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // Subscribed before the prompt is shown, or a quick answer could arrive with nobody listening.
    // The object path limits it to this one prompt.
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, nullptr, "org.freedesktop.Secret.Prompt", "Completed", promptPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            auto* answered = static_cast<Answer*>(data);
            // Starts as TRUE so that an answer of an unexpected shape counts as dismissed and not
            // as consent.
            gboolean dismissed = TRUE;
            if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)")))
                g_variant_get(parameters, "(bv)", &dismissed, nullptr);
            answered->completed = true;
            answered->dismissed = dismissed;
        },
        &answer, nullptr);
    GError* error = nullptr;
    GVariant* shown = serviceCall(bus, promptPath, "org.freedesktop.Secret.Prompt", "Prompt",
                                  g_variant_new("(s)", ""), "()", bound, &error);
    if (shown)
        g_variant_unref(shown);
    // The iteration does not block; with nothing to do it sleeps 20 ms, so the bound is checked
    // again even if no signal ever comes. A failed Prompt call skips the loop.
    while (!error && !answer.completed && !bound.passed()) {
        if (!g_main_context_iteration(context, FALSE))
            g_usleep(20000);
    }
    // From here on the context is not iterated again, so the handler cannot write to `answer` any
    // more.
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (error) {
        *why = QString::fromUtf8(error->message);
        g_error_free(error);
        return false;
    }
    if (!answer.completed) {
        // Not answered within the bound: taken away.
        GError* ignored = nullptr;
        // The prompt's own bound is spent at this point, and a call made under it would be
        // cancelled at once; the dismissal gets one second of its own.
        const Bound dismissing(1000);
        if (GVariant* dismissed = serviceCall(bus, promptPath, "org.freedesktop.Secret.Prompt", "Dismiss",
                                              nullptr, "()", dismissing, &ignored))
            g_variant_unref(dismissed);
        if (ignored)
            g_error_free(ignored);
        *why = QStringLiteral("its prompt was not answered within %1 ms").arg(bound.boundMs());
        return false;
    }
    if (answer.dismissed) {
        *why = QStringLiteral("its prompt was dismissed");
        return false;
    }
    return true;
}

// Makes the default keyring ready for a store: made when there is none, unlocked when it is locked,
// each through the service's prompt. Nothing when it is ready, else why not.
std::optional<QString> prepareDefaultCollection(const Bound& bound) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, bound.cancellable(), &error);
    if (!bus) {
        const QString why = error ? QString::fromUtf8(error->message) : QStringLiteral("no session bus");
        if (error)
            g_error_free(error);
        return why;
    }
    // The first failure is kept: later steps run only while this is empty, and the releases at the
    // end are reached either way.
    std::optional<QString> problem;
    // Frees the error it is given but leaves the caller's pointer as it was, which is why `error`
    // is set to null again before each further call: GLib expects it null on entry.
    const auto failed = [&](GError* callError) {
        problem = bound.passed() ? QStringLiteral("it did not answer within %1 ms").arg(bound.boundMs())
                                 : QString::fromUtf8(callError->message);
        g_error_free(callError);
    };
    QString collection;
    if (GVariant* alias = serviceCall(bus, kServicePath, kServiceInterface, "ReadAlias",
                                      g_variant_new("(s)", "default"), "(o)", bound, &error)) {
        // "&o" borrows the path from the reply, so it is copied before the reply is released.
        const gchar* path = nullptr;
        g_variant_get(alias, "(&o)", &path);
        collection = QString::fromUtf8(path);
        g_variant_unref(alias);
    } else {
        failed(error);
    }
    const char* prompt = nullptr;
    GVariant* prompted = nullptr;
    // The Secret Service has no null path; "/" stands for "no such object", here for a default
    // alias that points at no collection.
    if (!problem && collection == QStringLiteral("/")) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                              g_variant_new_string("Default keyring"));
        error = nullptr;
        // Giving the new collection the alias "default" is what lets the later store to
        // SECRET_COLLECTION_DEFAULT find it.
        prompted = serviceCall(bus, kServicePath, kServiceInterface, "CreateCollection",
                               g_variant_new("(a{sv}s)", &properties, "default"), "(oo)", bound, &error);
        if (prompted)
            g_variant_get(prompted, "(&o&o)", nullptr, &prompt);
        else
            failed(error);
    } else if (!problem) {
        error = nullptr;
        GVariant* locked = serviceCall(
            bus, collection.toUtf8().constData(), "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), "(v)", bound, &error);
        // Stays FALSE when the property cannot be read or is not a boolean; the collection is then
        // treated as ready and no unlock is asked for.
        gboolean isLocked = FALSE;
        if (locked) {
            GVariant* value = nullptr;
            g_variant_get(locked, "(v)", &value);
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
                isLocked = g_variant_get_boolean(value);
            g_variant_unref(value);
            g_variant_unref(locked);
        } else {
            // A service without the property: libsecret finds out itself.
            g_error_free(error);
        }
        if (isLocked) {
            // A named copy, because the array below holds a bare pointer into it during the call.
            const QByteArray path = collection.toUtf8();
            const gchar* paths[] = {path.constData(), nullptr};
            error = nullptr;
            prompted = serviceCall(bus, kServicePath, kServiceInterface, "Unlock",
                                   g_variant_new("(^ao)", paths), "(aoo)", bound, &error);
            if (prompted)
                g_variant_get(prompted, "(@ao&o)", nullptr, &prompt);
            else
                failed(error);
        }
    }
    // Both CreateCollection and Unlock return "/" when they finished without needing a prompt; any
    // other path is a prompt that must be shown before the work is done.
    if (!problem && prompt && g_strcmp0(prompt, "/") != 0) {
        QString why;
        if (!runPrompt(bus, prompt, &why))
            problem = why;
    }
    // Released only now, since `prompt` points into this reply.
    if (prompted)
        g_variant_unref(prompted);
    g_object_unref(bus);
    return problem;
}

// The error of every call once the service was silent.
std::optional<fnd::Error> silence() {
    if (!serviceSilent)
        return std::nullopt;
    return keychainError(
        kErrSecNotAvailable,
        QStringLiteral("The Secret Service did not answer earlier in this run; it is not asked again"));
}

} // namespace

fnd::Result<std::unique_ptr<Keychain>> SecretServiceKeychain::open() {
    // GLib's connection waits for the bus's login exchange without a bound of its own.
    const Bound bound(kOpenBoundMs);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, bound.cancellable(), &error);
    if (!bus)
        return fromGError(error, QStringLiteral("No session bus"), bound);
    bool present = false;
    GVariant* reply = nullptr;
    if (busNameCall(bus, "NameHasOwner", g_variant_new("(s)", kSecretsBusName), &reply, bound)) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        present = owned;
        g_variant_unref(reply);
    }
    // A service that is not running but can be activated counts as present too, because the bus
    // starts it when it is first called.
    if (!present && busNameCall(bus, "ListActivatableNames", nullptr, &reply, bound)) {
        GVariantIter* names = nullptr;
        const char* name = nullptr;
        g_variant_get(reply, "(as)", &names);
        while (g_variant_iter_loop(names, "&s", &name))
            present = present || g_strcmp0(name, kSecretsBusName) == 0;
        g_variant_iter_free(names);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    // Tested before `present`: a question that timed out also leaves `present` false and would
    // otherwise be reported as a bus without the service.
    if (bound.passed())
        return keychainError(kErrSecNotAvailable,
                             QStringLiteral("The session bus did not answer within %1 ms").arg(kOpenBoundMs));
    if (!present)
        return keychainError(kErrSecNotAvailable, QStringLiteral("The session bus offers no Secret Service"));
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<Keychain>(new SecretServiceKeychain());
}

fnd::Status SecretServiceKeychain::setItem(const QString& service, const QString& account,
                                           const QByteArray& secret, Accessibility accessibility) {
    if (auto status = checkService(service); !status.ok())
        return status;
    if (const auto silent = silence())
        return *silent;
    if (auto status = checkAvailable(accessibility); !status.ok())
        return status;
    // Stored as text in an attribute; search() turns it back into the class.
    const QString className = accessibilityName(accessibility);
    Attributes attributes;
    attributes.add("service", service).add("account", account).add("accessibility", className);
    // The two-argument arg() fills both places in one pass, so a "%2" inside the service name is
    // not replaced by the account. Nothing here looks items up by label.
    const QByteArray label = QStringLiteral("Vesquor %1 (%2)").arg(service, account).toUtf8();
    // The length is passed explicitly, so zero bytes inside the secret are kept. The value is
    // reference-counted, and each way out below has to release it.
    SecretValue* value = secret_value_new(secret.constData(), secret.size(), "application/octet-stream");
    GError* error = nullptr;
    gboolean stored = FALSE;
    {
        if (const std::optional<QString> problem = prepareDefaultCollection(Bound(kCallBoundMs))) {
            secret_value_unref(value);
            return keychainError(kErrSecNotAvailable,
                                 QStringLiteral("The Secret Service did not store the item: ") + *problem);
        }
        const Bound bound(kPromptBoundMs);
        stored = secret_password_storev_binary_sync(schema(), attributes.table(), SECRET_COLLECTION_DEFAULT,
                                                    label.constData(), value, bound.cancellable(), &error);
        if (!stored) {
            secret_value_unref(value);
            // A prompt dismissed ends the call without an error.
            if (!error && !bound.passed())
                return keychainError(kErrSecNotAvailable,
                                     QStringLiteral("The Secret Service did not store the item: its prompt "
                                                    "was dismissed"));
            // Reached with an error set or with the bound passed; in the second case `error` may
            // be null, which fromGError() accepts.
            return fromGError(error, QStringLiteral("The Secret Service did not store the item"), bound);
        }
    }
    secret_value_unref(value);
    // An item of the same service and account under another class is the item's former self.
    Attributes sameItem;
    // The class is left out so that entries under every class are found. It is one of the
    // attributes that identify an item, so storing with a new class adds a second entry instead of
    // replacing the first.
    sameItem.add("service", service).add("account", account);
    auto items = search(sameItem);
    if (!items.ok())
        return items.error();
    for (const auto& item : items.value()) {
        // If the item was WhenUnlocked and is now set as AfterFirstUnlock, the search finds both;
        // the new entry is skipped here and the WhenUnlocked one is cleared. Storing first means a
        // failed store leaves the old secret in place, while an error below comes after the new
        // one was stored.
        if (item.accessibility == accessibility)
            continue;
        Attributes old;
        old.add("service", service)
            .add("account", account)
            .add("accessibility", accessibilityName(item.accessibility));
        error = nullptr;
        const Bound bound(kCallBoundMs);
        secret_password_clearv_sync(schema(), old.table(), bound.cancellable(), &error);
        if (error)
            return fromGError(
                error, QStringLiteral("The Secret Service did not remove the item's former class"), bound);
    }
    return {};
}

fnd::Result<QByteArray> SecretServiceKeychain::itemSecret(const QString& service, const QString& account) {
    if (auto status = checkService(service); !status.ok())
        return status.error();
    if (const auto silent = silence())
        return *silent;
    // The search comes first because the item's class is known only from its attributes.
    Attributes attributes;
    attributes.add("service", service).add("account", account);
    auto items = search(attributes);
    if (!items.ok())
        return items.error();
    if (items->empty())
        return notFound();
    // Checked before the lookup, so a secret that needs protected data is not even fetched while
    // that is unavailable.
    if (auto status = checkAvailable(items->front().accessibility); !status.ok())
        return status.error();
    GError* error = nullptr;
    const Bound bound(kPromptBoundMs);
    SecretValue* value =
        secret_password_lookupv_binary_sync(schema(), attributes.table(), bound.cancellable(), &error);
    if (error)
        return fromGError(error, QStringLiteral("The Secret Service did not give the item"), bound);
    // No error and no value means nothing matched; the item may have gone since the search.
    if (!value)
        return notFound();
    gsize length = 0;
    // The bytes belong to `value`, so they are copied into the array before it is released. The
    // length keeps embedded zero bytes.
    const gchar* bytes = secret_value_get(value, &length);
    QByteArray secret(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return secret;
}

fnd::Status SecretServiceKeychain::deleteItem(const QString& service, const QString& account) {
    if (auto status = checkService(service); !status.ok())
        return status;
    if (const auto silent = silence())
        return *silent;
    // Without the class among the attributes, the removal matches the item under whichever class
    // it was stored.
    Attributes attributes;
    attributes.add("service", service).add("account", account);
    GError* error = nullptr;
    const Bound bound(kCallBoundMs);
    const gboolean removed =
        secret_password_clearv_sync(schema(), attributes.table(), bound.cancellable(), &error);
    if (error)
        return fromGError(error, QStringLiteral("The Secret Service did not remove the item"), bound);
    // The call reports a match that does not exist as FALSE without an error, which becomes
    // kErrSecItemNotFound here.
    if (!removed)
        return notFound();
    return {};
}

fnd::Result<std::vector<KeychainItemAttributes>>
SecretServiceKeychain::itemsForService(const QString& service) {
    if (auto status = checkService(service); !status.ok())
        return status.error();
    if (const auto silent = silence())
        return *silent;
    // With the service as the only attribute, items of every account match; none at all gives an
    // empty list, not an error.
    Attributes attributes;
    attributes.add("service", service);
    return search(attributes);
}

} // namespace sec::detail
