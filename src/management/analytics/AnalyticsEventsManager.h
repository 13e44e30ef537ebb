// Custom dimensions sent only when they change or when their refresh interval has passed, with the
// cache file that remembers what was sent.
//
// The cache file is "<display name>_AnalyticsCacheFile.json" in the Library folder; despite its
// extension it is an XML property list of one dictionary: dimension name -> {"customDimensionValue"
// (string), "lastUpdatedDate" (date)}. Entries are only ever added or updated.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <memory>
#include <optional>
#include <vector>

class AnalyticsManager;

class AnalyticsCustomDimensionKeyValue {
public:
    QString name;  // the cache key
    QString value; // null when the value is missing
    quint64 customDimensionIndex = 0;
    // 1: "YES" for a non-empty value, "NO" for an empty one; anything else: the value itself.
    quint64 customDimensionTransmissionType = 0;

    static AnalyticsCustomDimensionKeyValue withNameValueIndexTransmissionType(const QString& name,
                                                                               const QString& value,
                                                                               quint64 index,
                                                                               quint64 transmissionType);
    // What goes on the wire by the transmission type.
    QString transmittedValue() const;
};

// NSArray(Utils) asDictionary: the cache dictionary of the items, every entry dated `now`.
QVariantMap analyticsItemsAsDictionary(const std::vector<AnalyticsCustomDimensionKeyValue>& items,
                                       fnd::Date now);

class AnalyticsCacheManager {
public:
    // "<display name>_AnalyticsCacheFile.json".
    static QString analyticsCacheFile();
    // The file's full path in the Library folder.
    static QString analyticsCacheFilePath();
    // The cached dictionary; nullopt when there is no readable file.
    static std::optional<QVariantMap> readFromAnalyticsCacheFileDictionary();
    static void writeAnalyticsCacheFileDictionaryToFile(const QVariantMap& dictionary);
};

class AnalyticsEventsManager {
public:
    explicit AnalyticsEventsManager(double refreshTimeInterval)
        : refreshTimeInterval_(refreshTimeInterval) {}

    double refreshTimeInterval() const { return refreshTimeInterval_; }

    // The items to send (in list order), with the cache file updated; nullopt for an empty list
    // (the file is left alone). `now` is the current date unless a test gives one.
    std::optional<std::vector<AnalyticsCustomDimensionKeyValue>>
    updateAnalyticsCustomDimesions(const std::vector<AnalyticsCustomDimensionKeyValue>& items,
                                   std::optional<fnd::Date> now = std::nullopt);
    // The update, sent through the global manager (or the one given).
    void processAndSendAnalyticsEventsForAnalyticsCustomDimesions(
        const std::vector<AnalyticsCustomDimensionKeyValue>& items);
    void processAndSendAnalyticsEventsForAnalyticsCustomDimesionsWithAnalyticsInstance(
        const std::vector<AnalyticsCustomDimensionKeyValue>& items,
        const std::shared_ptr<AnalyticsManager>& analytics, std::optional<fnd::Date> now = std::nullopt);

private:
    double refreshTimeInterval_;
};
