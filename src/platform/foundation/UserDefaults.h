// User defaults: a persistent store of property-list values by key.
//
// Each suite is one XML property list, Library/Preferences/<suite>.plist under
// Paths::libraryDirectory(); the standard defaults use the suite "com.tovrin.vesquor". Every change
// is written through at once (atomically, mode 0600). Objects of the same suite in one process share
// their values, so a change through one is seen by the others at once; a change made by another
// process becomes visible after reload().
//
// Lookups fall back to the registration domain (registerDefaults): values kept in memory by this
// object only, never written, and hidden by any value set for the same key.
//
// A file that cannot be read or is not a property-list dictionary is never overwritten: it is moved
// aside as "<suite>.plist.corrupt" (or ".corrupt.1", ".corrupt.2", ... when that name is taken), a
// warning goes to stderr, and the suite starts empty. Should the move fail, the file stays and
// changes are kept in memory only (synchronize() answers false) until a reload finds a usable file.
//
// After each change that goes through an object, kUserDefaultsDidChangeNotification is posted on
// the default notification centre, on the changing thread, with that object as sender.
//
// All members are thread-safe.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <memory>
#include <mutex>
#include <optional>

namespace fnd {

inline constexpr auto kUserDefaultsDidChangeNotification = u"NSUserDefaultsDidChangeNotification";

class UserDefaults {
public:
    // The process-wide object for the standard suite.
    static UserDefaults& standardUserDefaults();
    // Flushes the standard defaults, re-reads them from their file and forgets their registered
    // defaults, as if a fresh object had taken their place.
    static void resetStandardUserDefaults();

    // The defaults of `suiteName` (a plain file name; "/" becomes "_"); empty means the standard suite.
    explicit UserDefaults(const QString& suiteName = {});
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The property-list file of this suite.
    QString filePath() const;

    // The stored value, else the registered default, else a null QVariant.
    QVariant objectForKey(const QString& key) const;
    // A string, or a number's text (booleans as "1"/"0"); std::nullopt for anything else.
    std::optional<QString> stringForKey(const QString& key) const;
    // A number (doubles truncated toward zero and clamped; true is 1), or the leading integer of a
    // string ("12" and "12px" give 12); 0 for anything else.
    qint64 integerForKey(const QString& key) const;
    // A non-zero number; a string "YES" or "true" (any case) or one whose leading integer is
    // non-zero ("1"); false for anything else.
    bool boolForKey(const QString& key) const;
    // A number, or the leading decimal number of a string ("2.5"); 0 for anything else.
    double doubleForKey(const QString& key) const;
    // The value when it has the asked type, else std::nullopt.
    std::optional<QByteArray> dataForKey(const QString& key) const;
    std::optional<QVariantList> arrayForKey(const QString& key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString& key) const;
    std::optional<Date> dateForKey(const QString& key) const;

    // Stores `value` (canonicalised as PropertyList::canonical does) and writes the file; a null
    // value removes the key. A value that is not a property list is refused: false, `error` set
    // (code kPropertyListWriteInvalidError) and nothing changed. A failed file write keeps the value
    // in memory, warns on stderr and is retried by later changes and synchronize().
    bool setObjectForKey(const QVariant& value, const QString& key, Error* error = nullptr);
    // Typed setters; a refused value (text XML cannot carry, a date beyond year 9999) is reported on
    // stderr and changes nothing.
    void setStringForKey(const QString& value, const QString& key);
    void setIntegerForKey(qint64 value, const QString& key);
    void setBoolForKey(bool value, const QString& key);
    void setDoubleForKey(double value, const QString& key);
    void setDataForKey(const QByteArray& value, const QString& key);
    void setDateForKey(Date value, const QString& key);
    void removeObjectForKey(const QString& key);

    // Adds `defaults` to the registration domain (a key given again replaces its default). Values
    // that are not property lists refuse the whole call: false and `error` set.
    bool registerDefaults(const QVariantMap& defaults, Error* error = nullptr);
    // Registered defaults overlaid with the stored values.
    QVariantMap dictionaryRepresentation() const;

    // Writes what a failed write left unwritten; true when the file holds every change.
    bool synchronize();
    // Replaces the values in memory with the file's (moving a bad file aside as described above);
    // changes a failed write left unwritten are dropped.
    void reload();

private:
    struct Store;
    static std::shared_ptr<Store> storeFor(const QString& path);
    void postChange();

    std::shared_ptr<Store> store_;
    mutable std::mutex registeredMutex_;
    QVariantMap registered_;
};

} // namespace fnd
