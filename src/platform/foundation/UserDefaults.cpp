/*
 * Answers typed lookups from a map held in memory and writes the whole map back to its property
 * list when a value changes. A Store per path holds the map, its mutex and two flags about the
 * file, and storeFor hands the same live Store to each object of a suite. Reads go through
 * objectForKey and then convert by the exact type found; writes go through setObjectForKey, which
 * canonicalises first, or removeObjectForKey. Registered defaults sit in the object under a second
 * mutex, and an object's two mutexes are never held together.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

namespace fnd {

namespace {

const QString kStandardSuite = QStringLiteral("com.tovrin.vesquor");

// The integer a string starts with, after white space and an optional sign; saturates on overflow.
qint64 leadingInteger(const QString& text) {
    const QByteArray latin = text.trimmed().toLatin1();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-'))
        negative = *begin++ == '-';
    qint64 value = 0;
    for (; begin != end && *begin >= '0' && *begin <= '9'; ++begin) {
        const int digit = *begin - '0';
        // Tests before multiplying, since signed overflow is undefined. After 922337203685477580 a
        // digit 7 passes and gives exactly the maximum, while 8 saturates; with a minus sign that
        // saturated result is the minimum, which is the right value for those digits.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The decimal number a string starts with, after white space and an optional "+"; 0 when none.
double leadingDouble(const QString& text) {
    const QByteArray latin = text.trimmed().toLatin1();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    // std::from_chars takes a leading minus but rejects a plus, so the plus is stepped over here.
    if (begin != end && *begin == '+')
        ++begin;
    // A digit or a point must follow the sign; otherwise from_chars would also accept words such
    // as "inf" and "nan", which count as no number here.
    const char* digits = begin != end && *begin == '-' ? begin + 1 : begin;
    if (digits == end || !((*digits >= '0' && *digits <= '9') || *digits == '.'))
        return 0;
    double value = 0;
    // Text after the number is ignored, so "2.5px" gives 2.5. A number outside the range of double
    // is reported as an error and gives 0.
    if (std::from_chars(begin, end, value).ec != std::errc())
        return 0;
    return value;
}

// Casting NaN or an out-of-range double to an integer is undefined behaviour, so those cases are
// settled before the cast. The cast itself drops the fraction: 2.9 gives 2 and -2.9 gives -2.
qint64 truncateToInteger(double value) {
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or beyond it clamps.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

// Compares the exact type id, so a null QVariant, a string or a plain int does not count as a
// number.
bool isNumber(const QVariant& value) {
    const int type = value.metaType().id();
    return type == QMetaType::LongLong || type == QMetaType::Double || type == QMetaType::Bool;
}

void warn(const QString& message) {
    qWarning("UserDefaults: %s", qUtf8Printable(message));
}

// Moves a bad file out of the way under a name that is not taken yet; false when it cannot.
bool moveAside(const QString& path, const QString& reason) {
    QString target = path + QStringLiteral(".corrupt");
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".corrupt.%1").arg(n);
    if (!QFile::rename(path, target)) {
        warn(QStringLiteral("cannot use %1 (%2) nor move it aside; starting empty and leaving it as it is")
                 .arg(path, reason));
        return false;
    }
    warn(QStringLiteral("cannot use %1 (%2); moved it to %3 and starting empty").arg(path, reason, target));
    return true;
}

} // namespace

// The state shared by all objects of one suite. It is held through shared_ptr by those objects and
// only weakly by the registry, so it goes away with the last of them.
struct UserDefaults::Store {
    explicit Store(QString filePath)
        : path(std::move(filePath)) {}

    const QString path;
    std::mutex mutex;
    QVariantMap values;
    bool unwritten = false; // the file misses changes (a write failed)
    bool blocked = false;   // a bad file could not be moved aside: never write over it

    // Under `mutex`.
    void load() {
        values.clear();
        unwritten = false;
        blocked = false;
        // A missing file is the normal first run: the suite is empty, and the first change creates
        // the file.
        if (!QFileInfo::exists(path))
            return;
        Result<QVariant> content = PropertyList::readFromFile(path);
        if (content && content->metaType().id() == QMetaType::QVariantMap) {
            values = content->toMap();
            return;
        }
        // Reached when the file exists but cannot be read or its root has another type. If the
        // rename works the path is free and saving is allowed; if not, blocked keeps save from
        // replacing the file.
        blocked = !moveAside(path, content ? QStringLiteral("the root is not a dictionary")
                                           : content.error().localizedDescription());
    }

    // Under `mutex`.
    bool save() {
        // Marking the change as unwritten makes synchronize answer false and later changes try
        // again; only load clears blocked.
        if (blocked) {
            unwritten = true;
            return false;
        }
        const QString folder = QFileInfo(path).absolutePath();
        Status status = FileManager::fileExists(folder) ? Status() : FileManager::createDirectory(folder);
        if (status)
            status = PropertyList::writeToFile(values, path);
        // Set from the outcome of each attempt, so one successful write also settles earlier
        // failures: the whole map is written, not just the last change.
        unwritten = !status.ok();
        if (unwritten)
            warn(QStringLiteral("cannot write %1: %2").arg(path, status.error().description()));
        return status.ok();
    }
};

std::shared_ptr<UserDefaults::Store> UserDefaults::storeFor(const QString& path) {
    static std::mutex registryMutex;
    static std::map<QString, std::weak_ptr<Store>> registry;
    // Held through the load as well, so a second caller for the same path waits and then gets the
    // filled Store instead of creating a rival one.
    std::lock_guard lock(registryMutex);
    // Drops entries whose Store is gone, so the registry does not grow with every path ever
    // opened.
    std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
    if (auto existing = registry[path].lock())
        return existing;
    auto store = std::make_shared<Store>(path);
    {
        std::lock_guard storeLock(store->mutex);
        store->load();
    }
    registry[path] = store;
    return store;
}

UserDefaults& UserDefaults::standardUserDefaults() {
    static UserDefaults standard;
    return standard;
}

void UserDefaults::resetStandardUserDefaults() {
    UserDefaults& standard = standardUserDefaults();
    // Flushing must come before reload, which discards changes a failed write left only in memory.
    standard.synchronize();
    standard.reload();
    std::lock_guard lock(standard.registeredMutex_);
    standard.registered_.clear();
}

UserDefaults::UserDefaults(const QString& suiteName) {
    // An empty name leads to the same path as the standard suite, so such an object shares stored
    // values with standardUserDefaults but has registered defaults of its own. Replacing the slash
    // keeps the name a single path component: "a/b" is stored in "a_b.plist".
    QString name = suiteName.isEmpty() ? kStandardSuite : suiteName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folder = Paths::join(Paths::libraryDirectory(), QStringLiteral("Preferences"));
    store_ = storeFor(Paths::join(folder, name + QStringLiteral(".plist")));
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::filePath() const {
    return store_->path;
}

// The stored value wins, and the registered one is looked up only after the store's lock is
// released. The typed getters start here, so registered defaults pass through the same conversions
// as stored values.
QVariant UserDefaults::objectForKey(const QString& key) const {
    {
        std::lock_guard lock(store_->mutex);
        const auto it = store_->values.constFind(key);
        if (it != store_->values.cend())
            return it.value();
    }
    std::lock_guard lock(registeredMutex_);
    return registered_.value(key);
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        // Uses the fewest digits that read back as the same double, so 0.1 gives "0.1" and not a
        // long expansion.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return std::nullopt;
    }
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return truncateToInteger(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString:
        return leadingInteger(value.toString());
    default:
        return 0;
    }
}

bool UserDefaults::boolForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(u"yes", Qt::CaseInsensitive) == 0 || text.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        return leadingInteger(text) != 0;
    }
    // Tested as a double, because a conversion to integer would lose small fractions: 0.25 is
    // non-zero and so true.
    if (value.metaType().id() == QMetaType::Double)
        return value.toDouble() != 0.0;
    return isNumber(value) && value.toLongLong() != 0;
}

double UserDefaults::doubleForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.metaType().id() == QMetaType::QString)
        return leadingDouble(value.toString());
    return isNumber(value) ? value.toDouble() : 0.0;
}

std::optional<QByteArray> UserDefaults::dataForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

std::optional<QVariantList> UserDefaults::arrayForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.metaType().id() != QMetaType::QVariantList)
        return std::nullopt;
    return value.toList();
}

std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

std::optional<Date> UserDefaults::dateForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    // Date is not one of Qt's built-in types and has no fixed id to compare with, so the whole
    // metatype is compared.
    if (value.metaType() != QMetaType::fromType<Date>())
        return std::nullopt;
    return value.value<Date>();
}

// Validates outside the lock, then compares, stores and saves under it, and notifies after it.
// True means the value was accepted; the file write may still have failed, which synchronize
// reports.
bool UserDefaults::setObjectForKey(const QVariant& value, const QString& key, Error* error) {
    if (!value.isValid()) {
        removeObjectForKey(key);
        return true;
    }
    // Checked together with its key, which must be writable too.
    Result<QVariant> entry = PropertyList::canonical(QVariantMap{{key, value}});
    if (!entry) {
        setError(error, entry.error());
        return false;
    }
    const QVariant canonical = entry->toMap().value(key);
    {
        std::lock_guard lock(store_->mutex);
        const auto it = store_->values.constFind(key);
        // The types are compared too because QVariant treats numbers of different types as equal:
        // replacing the integer 1 with the double 1.0 must count as a change.
        const bool same =
            it != store_->values.cend() && it->metaType() == canonical.metaType() && *it == canonical;
        // Setting an equal value writes nothing and posts nothing, unless an earlier write is
        // still pending; then it serves as a retry.
        if (same && !store_->unwritten)
            return true;
        store_->values.insert(key, canonical);
        store_->save();
    }
    // Posted after the lock is released, since an observer that reads these defaults on this
    // thread would otherwise block on the mutex already held.
    postChange();
    return true;
}

void UserDefaults::setStringForKey(const QString& value, const QString& key) {
    Error error;
    if (!setObjectForKey(value, key, &error))
        warn(QStringLiteral("not storing \"%1\": %2").arg(key, error.localizedDescription()));
}

void UserDefaults::setIntegerForKey(qint64 value, const QString& key) {
    setObjectForKey(value, key);
}

void UserDefaults::setBoolForKey(bool value, const QString& key) {
    setObjectForKey(value, key);
}

void UserDefaults::setDoubleForKey(double value, const QString& key) {
    setObjectForKey(value, key);
}

void UserDefaults::setDataForKey(const QByteArray& value, const QString& key) {
    setObjectForKey(value, key);
}

void UserDefaults::setDateForKey(Date value, const QString& key) {
    Error error;
    if (!setObjectForKey(QVariant::fromValue(value), key, &error))
        warn(QStringLiteral("not storing \"%1\": %2").arg(key, error.localizedDescription()));
}

void UserDefaults::removeObjectForKey(const QString& key) {
    {
        std::lock_guard lock(store_->mutex);
        // Removing an absent key does nothing unless a failed write is pending, in which case the
        // save is tried again. After a removal, lookups fall back to the registered default for
        // the key, if there is one.
        if (store_->values.remove(key) == 0 && !store_->unwritten)
            return;
        store_->save();
    }
    postChange();
}

bool UserDefaults::registerDefaults(const QVariantMap& defaults, Error* error) {
    Result<QVariant> canonical = PropertyList::canonical(defaults);
    if (!canonical) {
        setError(error, canonical.error());
        return false;
    }
    // The whole map has passed by now, so a refused call leaves no part of it registered. Keys
    // from earlier calls that are not named here keep their defaults.
    const QVariantMap values = canonical->toMap();
    std::lock_guard lock(registeredMutex_);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        registered_.insert(it.key(), it.value());
    return true;
}

QVariantMap UserDefaults::dictionaryRepresentation() const {
    QVariantMap result;
    {
        std::lock_guard lock(registeredMutex_);
        result = registered_;
    }
    std::lock_guard lock(store_->mutex);
    // Inserting the stored values second lets them replace registered ones under the same key. The
    // two locks are taken in turn, so the result is a copy but not a single snapshot of both maps.
    for (auto it = store_->values.cbegin(); it != store_->values.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(store_->mutex);
    // With nothing pending this answers true without touching the disk; it does not pick up
    // changes made to the file by others.
    return !store_->unwritten || store_->save();
}

void UserDefaults::reload() {
    std::lock_guard lock(store_->mutex);
    store_->load();
}

void UserDefaults::postChange() {
    NotificationCenter::defaultCenter().post(QString::fromUtf16(kUserDefaultsDidChangeNotification), this);
}

} // namespace fnd
