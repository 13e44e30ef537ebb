/*
 * Keeps one process-wide list of markings, read from policy on first use and cached until reset.
 * The lookups all go through emailClassifications, which takes the lock and hands out a copy, so
 * they work on their own list without holding the mutex.
 */
#include "mime/EmailClassificationsManager.h"

#include "management/bridge/ZulManager.h"
#include "platform/foundation/Json.h"

#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

EmailClassificationsManager& EmailClassificationsManager::sharedInstance() {
    // Never deleted, so the instance stays usable while other static objects are destroyed at
    // exit.
    static EmailClassificationsManager* const instance = new EmailClassificationsManager();
    return *instance;
}

bool EmailClassificationsManager::isEmailClassificationEnabled() {
    // The switch is asked first, so the list is not read while markings are off. The switch is
    // read anew on each call, but a changed list shows only after reset.
    return ZulManager::isEmailClassificationEnabled() && !sharedInstance().emailClassifications().isEmpty();
}

QList<EmailClassification> EmailClassificationsManager::emailClassifications() {
    const std::lock_guard lock(mutex_);
    if (!classifications_) {
        const auto fromPolicy = classificationsFromPolicyValue(ZulManager::emailClassificationMarkings());
        // An empty list from the policy is kept as it is: "[]" leaves no markings, which also
        // turns the feature off. Only a value that gives no list at all brings in the built-in
        // one.
        classifications_ = fromPolicy ? *fromPolicy : builtInClassifications();
    }
    return *classifications_;
}

std::optional<EmailClassification>
EmailClassificationsManager::classificationForHeader(const QString& header) {
    // The whole text has to match; surrounding blanks are not trimmed.
    for (const auto& classification : emailClassifications()) {
        if (classification.header.compare(header, Qt::CaseInsensitive) == 0)
            return classification;
    }
    return std::nullopt;
}

std::optional<EmailClassification> EmailClassificationsManager::defaultClassification() {
    const QList<EmailClassification> all = emailClassifications();
    const QString name = ZulManager::defaultClassificationName();
    for (const auto& classification : all) {
        // Unlike the header lookup, this comparison is case-sensitive. A name that matches nothing
        // falls through to the first marking.
        if (!name.isEmpty() && classification.name == name)
            return classification;
    }
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

std::optional<EmailClassification> EmailClassificationsManager::minimumClassificationForMeetingOrganizer() {
    const QList<EmailClassification> all = emailClassifications();
    if (all.isEmpty())
        return std::nullopt;
    // Depends on the order of the list: whichever marking the policy puts first is the minimum.
    return all.first();
}

std::optional<QList<EmailClassification>>
EmailClassificationsManager::classificationsFromPolicyValue(const QString& value) {
    if (value.trimmed().isEmpty())
        return std::nullopt;
    const auto parsed = fnd::Json::parse(value.toUtf8());
    if (!parsed || parsed->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<EmailClassification> classifications;
    for (const QVariant& entry : parsed->toList()) {
        // An entry that is not an object gives an empty map and is skipped like one with a missing
        // field, so an array of only such entries yields an empty list, not nullopt.
        const QVariantMap map = entry.toMap();
        const QString name = map.value(QStringLiteral("name")).toString();
        const QString header = map.value(QStringLiteral("header")).toString();
        if (!name.isEmpty() && !header.isEmpty())
            classifications.append({name, header});
    }
    return classifications;
}

// The order matters: the first entry is the minimum, and the default when the policy names none.
QList<EmailClassification> EmailClassificationsManager::builtInClassifications() {
    return {
        {QStringLiteral("UNOFFICIAL"), QStringLiteral("SEC=UNOFFICIAL")},
        {QStringLiteral("UNCLASSIFIED"), QStringLiteral("SEC=UNCLASSIFIED")},
        {QStringLiteral("UNCLASSIFIED: For Official Use Only"),
         QStringLiteral("SEC=UNCLASSIFIED, DLM=For-Official-Use-Only")},
        {QStringLiteral("UNCLASSIFIED: Sensitive"), QStringLiteral("SEC=UNCLASSIFIED, DLM=Sensitive")},
        {QStringLiteral("PROTECTED"), QStringLiteral("SEC=PROTECTED")},
    };
}

void EmailClassificationsManager::reset() {
    const std::lock_guard lock(mutex_);
    // Lists already handed out are copies and do not change.
    classifications_.reset();
}
