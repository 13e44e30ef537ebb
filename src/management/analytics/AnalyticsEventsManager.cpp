#include "management/analytics/AnalyticsEventsManager.h"

#include "logging/TvnLog.h"
#include "management/analytics/AnalyticsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

using namespace Qt::StringLiterals;

namespace {

const QString kCachedValueKey = u"customDimensionValue"_s;
const QString kCachedDateKey = u"lastUpdatedDate"_s;

QVariantMap cacheEntry(const QString& value, fnd::Date date) {
    return {{kCachedValueKey, value.isNull() ? u""_s : value}, {kCachedDateKey, QVariant::fromValue(date)}};
}

} // namespace

AnalyticsCustomDimensionKeyValue AnalyticsCustomDimensionKeyValue::withNameValueIndexTransmissionType(
    const QString& name, const QString& value, quint64 index, quint64 transmissionType) {
    AnalyticsCustomDimensionKeyValue item;
    item.name = name;
    item.value = value;
    item.customDimensionIndex = index;
    item.customDimensionTransmissionType = transmissionType;
    return item;
}

QString AnalyticsCustomDimensionKeyValue::transmittedValue() const {
    if (customDimensionTransmissionType == 1)
        return value.isEmpty() ? u"NO"_s : u"YES"_s;
    return value.isNull() ? u""_s : value;
}

QVariantMap analyticsItemsAsDictionary(const std::vector<AnalyticsCustomDimensionKeyValue>& items,
                                       fnd::Date now) {
    QVariantMap dictionary;
    for (const auto& item : items)
        dictionary.insert(item.name, cacheEntry(item.value, now));
    return dictionary;
}

QString AnalyticsCacheManager::analyticsCacheFile() {
    return fnd::Bundle::mainBundle().displayName() + u"_AnalyticsCacheFile.json"_s;
}

QString AnalyticsCacheManager::analyticsCacheFilePath() {
    const QString library = fnd::Paths::libraryDirectory();
    if (library.isEmpty())
        return {};
    return fnd::Paths::join(library, analyticsCacheFile());
}

std::optional<QVariantMap> AnalyticsCacheManager::readFromAnalyticsCacheFileDictionary() {
    const QString path = analyticsCacheFilePath();
    if (path.isEmpty()) {
        TVN_LOG_MODULE(kTvnModuleCrashReporter, TVNLOG_ERROR,
                       u"Error while reading custom dimensions dictionary from Analytics cache file.");
        return std::nullopt;
    }
    auto value = fnd::PropertyList::readFromFile(path);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

void AnalyticsCacheManager::writeAnalyticsCacheFileDictionaryToFile(const QVariantMap& dictionary) {
    const QString path = analyticsCacheFilePath();
    if (path.isEmpty()) {
        TVN_LOG_MODULE(kTvnModuleCrashReporter, TVNLOG_ERROR,
                       u"Error while writing custom dimensions dictionary in Analytics cache file.");
        return;
    }
    (void)fnd::FileManager::createDirectory(fnd::Paths::libraryDirectory());
    (void)fnd::PropertyList::writeToFile(dictionary, path);
}

std::optional<std::vector<AnalyticsCustomDimensionKeyValue>>
AnalyticsEventsManager::updateAnalyticsCustomDimesions(
    const std::vector<AnalyticsCustomDimensionKeyValue>& items, std::optional<fnd::Date> now) {
    if (items.empty())
        return std::nullopt;
    const fnd::Date date = now.value_or(fnd::Date::now());
    const auto cached = AnalyticsCacheManager::readFromAnalyticsCacheFileDictionary();
    if (!cached || cached->isEmpty()) {
        AnalyticsCacheManager::writeAnalyticsCacheFileDictionaryToFile(
            analyticsItemsAsDictionary(items, date));
        return items;
    }
    QVariantMap cache = *cached;
    std::vector<AnalyticsCustomDimensionKeyValue> taken;
    for (const auto& item : items) {
        const auto found = cache.constFind(item.name);
        if (found != cache.cend()) {
            const QVariantMap entry = found->toMap();
            const QString cachedValue = entry.value(kCachedValueKey).toString();
            const QVariant cachedDate = entry.value(kCachedDateKey);
            const bool dated = cachedDate.userType() == qMetaTypeId<fnd::Date>();
            const bool fresh =
                dated && date.timeIntervalSinceDate(cachedDate.value<fnd::Date>()) <= refreshTimeInterval_;
            const QString value = item.value.isNull() ? u""_s : item.value;
            if (cachedValue == value && fresh)
                continue;
        }
        cache.insert(item.name, cacheEntry(item.value, date));
        taken.push_back(item);
    }
    AnalyticsCacheManager::writeAnalyticsCacheFileDictionaryToFile(cache);
    return taken;
}

void AnalyticsEventsManager::processAndSendAnalyticsEventsForAnalyticsCustomDimesions(
    const std::vector<AnalyticsCustomDimensionKeyValue>& items) {
    processAndSendAnalyticsEventsForAnalyticsCustomDimesionsWithAnalyticsInstance(
        items, AnalyticsManager::globalInstance());
}

void AnalyticsEventsManager::processAndSendAnalyticsEventsForAnalyticsCustomDimesionsWithAnalyticsInstance(
    const std::vector<AnalyticsCustomDimensionKeyValue>& items,
    const std::shared_ptr<AnalyticsManager>& analytics, std::optional<fnd::Date> now) {
    if (items.empty()) {
        TVN_LOG(TVNLOG_INFO, u"Analytics Custom dimension list is empty.");
        return;
    }
    const auto update = updateAnalyticsCustomDimesions(items, now);
    if (!update || update->empty()) {
        TVN_LOG(TVNLOG_INFO, u"No Analytics custom dimension is updated.");
        return;
    }
    if (analytics)
        analytics->sendAnalyticsEventWithCustomDimensions(*update);
}
