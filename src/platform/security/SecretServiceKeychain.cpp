#include "platform/security/SecretServiceKeychain.h"

#include "platform/foundation/Device.h"
#include "platform/security/KeychainChecks.h"

#include <algorithm>
#include <libsecret/secret.h>
#include <map>
#include <openssl/crypto.h>

namespace sec::detail {

namespace {

constexpr int kBusTimeoutMs = 5000;
const char* const kSecretsBusName = "org.freedesktop.secrets";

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
    Attributes()
        : table_(g_hash_table_new(g_str_hash, g_str_equal)) {}
    ~Attributes() { g_hash_table_unref(table_); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    Attributes& add(const char* name, const QString& value) {
        values_[name] = value.toUtf8();
        g_hash_table_replace(table_, const_cast<char*>(name), values_[name].data());
        return *this;
    }
    GHashTable* table() const { return table_; }

private:
    GHashTable* table_;
    std::map<std::string, QByteArray> values_;
};

fnd::Error fromGError(GError* error, const QString& what) {
    qint64 code = kErrSecNotAvailable;
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        code = kErrSecInteractionNotAllowed;
    const QString message = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown failure");
    if (error)
        g_error_free(error);
    return keychainError(code, what + QStringLiteral(": ") + message);
}

QString attribute(GHashTable* attributes, const char* name) {
    const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
    return value ? QString::fromUtf8(value) : QString();
}

// The attributes of the items matching `attributes`.
fnd::Result<std::vector<KeychainItemAttributes>> search(const Attributes& attributes) {
    GError* error = nullptr;
    GList* found =
        secret_password_searchv_sync(schema(), attributes.table(), SECRET_SEARCH_ALL, nullptr, &error);
    if (error)
        return fromGError(error, QStringLiteral("The Secret Service could not be searched"));
    std::vector<KeychainItemAttributes> result;
    for (GList* entry = found; entry; entry = entry->next) {
        auto* retrievable = static_cast<SecretRetrievable*>(entry->data);
        GHashTable* table = secret_retrievable_get_attributes(retrievable);
        KeychainItemAttributes item;
        item.service = attribute(table, "service");
        item.account = attribute(table, "account");
        item.accessibility =
            accessibilityFromName(attribute(table, "accessibility")).value_or(Accessibility::WhenUnlocked);
        item.creationDate = fnd::Date::fromMSecsSinceEpoch(
            static_cast<std::int64_t>(secret_retrievable_get_created(retrievable)) * 1000);
        item.modificationDate = fnd::Date::fromMSecsSinceEpoch(
            static_cast<std::int64_t>(secret_retrievable_get_modified(retrievable)) * 1000);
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

bool busNameCall(GDBusConnection* bus, const char* method, GVariant* parameters, GVariant** reply) {
    GError* error = nullptr;
    *reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", method, parameters, nullptr,
                                         G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &error);
    if (error)
        g_error_free(error);
    return *reply != nullptr;
}

} // namespace

fnd::Result<std::unique_ptr<Keychain>> SecretServiceKeychain::open() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus)
        return fromGError(error, QStringLiteral("No session bus"));
    bool present = false;
    GVariant* reply = nullptr;
    if (busNameCall(bus, "NameHasOwner", g_variant_new("(s)", kSecretsBusName), &reply)) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        present = owned;
        g_variant_unref(reply);
    }
    if (!present && busNameCall(bus, "ListActivatableNames", nullptr, &reply)) {
        GVariantIter* names = nullptr;
        const char* name = nullptr;
        g_variant_get(reply, "(as)", &names);
        while (g_variant_iter_loop(names, "&s", &name))
            present = present || g_strcmp0(name, kSecretsBusName) == 0;
        g_variant_iter_free(names);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    if (!present)
        return keychainError(kErrSecNotAvailable, QStringLiteral("The session bus offers no Secret Service"));
    return std::unique_ptr<Keychain>(new SecretServiceKeychain());
}

fnd::Status SecretServiceKeychain::setItem(const QString& service, const QString& account,
                                           const QByteArray& secret, Accessibility accessibility) {
    if (auto status = checkService(service); !status.ok())
        return status;
    if (auto status = checkAvailable(accessibility); !status.ok())
        return status;
    const QString className = accessibilityName(accessibility);
    Attributes attributes;
    attributes.add("service", service).add("account", account).add("accessibility", className);
    const QByteArray label = QStringLiteral("Vesquor %1 (%2)").arg(service, account).toUtf8();
    SecretValue* value = secret_value_new(secret.constData(), secret.size(), "application/octet-stream");
    GError* error = nullptr;
    const gboolean stored = secret_password_storev_binary_sync(
        schema(), attributes.table(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr, &error);
    secret_value_unref(value);
    if (!stored)
        return fromGError(error, QStringLiteral("The Secret Service did not store the item"));
    // An item of the same service and account under another class is the item's former self.
    Attributes sameItem;
    sameItem.add("service", service).add("account", account);
    auto items = search(sameItem);
    if (!items.ok())
        return items.error();
    for (const auto& item : items.value()) {
        if (item.accessibility == accessibility)
            continue;
        Attributes old;
        old.add("service", service)
            .add("account", account)
            .add("accessibility", accessibilityName(item.accessibility));
        error = nullptr;
        secret_password_clearv_sync(schema(), old.table(), nullptr, &error);
        if (error)
            return fromGError(error,
                              QStringLiteral("The Secret Service did not remove the item's former class"));
    }
    return {};
}

fnd::Result<QByteArray> SecretServiceKeychain::itemSecret(const QString& service, const QString& account) {
    if (auto status = checkService(service); !status.ok())
        return status.error();
    Attributes attributes;
    attributes.add("service", service).add("account", account);
    auto items = search(attributes);
    if (!items.ok())
        return items.error();
    if (items->empty())
        return notFound();
    if (auto status = checkAvailable(items->front().accessibility); !status.ok())
        return status.error();
    GError* error = nullptr;
    SecretValue* value = secret_password_lookupv_binary_sync(schema(), attributes.table(), nullptr, &error);
    if (error)
        return fromGError(error, QStringLiteral("The Secret Service did not give the item"));
    if (!value)
        return notFound();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    QByteArray secret(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return secret;
}

fnd::Status SecretServiceKeychain::deleteItem(const QString& service, const QString& account) {
    if (auto status = checkService(service); !status.ok())
        return status;
    Attributes attributes;
    attributes.add("service", service).add("account", account);
    GError* error = nullptr;
    const gboolean removed = secret_password_clearv_sync(schema(), attributes.table(), nullptr, &error);
    if (error)
        return fromGError(error, QStringLiteral("The Secret Service did not remove the item"));
    if (!removed)
        return notFound();
    return {};
}

fnd::Result<std::vector<KeychainItemAttributes>>
SecretServiceKeychain::itemsForService(const QString& service) {
    if (auto status = checkService(service); !status.ok())
        return status.error();
    Attributes attributes;
    attributes.add("service", service);
    return search(attributes);
}

} // namespace sec::detail
