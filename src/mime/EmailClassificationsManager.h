// Classification markings of messages and events ("X-Protective-Marking"): the list the user chooses
// from, and whether markings are on at all.
//
// The markings come from the management policy "EmailClassificationMarkings", a JSON array of
// objects with a "name" (shown to the user) and a "header" (the marking text used in subjects and
// headers); entries without both are skipped. When the policy is unset or not such an array, the
// built-in list of the "gov.au" namespace is used. The list is read on first use.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <mutex>
#include <optional>

struct EmailClassification {
    QString name;
    QString header;

    bool operator==(const EmailClassification&) const = default;
};

class EmailClassificationsManager {
public:
    static EmailClassificationsManager& sharedInstance();

    // The policy "EmailClassification" is on (default off) and at least one marking is configured;
    // evaluated on every call.
    static bool isEmailClassificationEnabled();

    // The markings in their order.
    QList<EmailClassification> emailClassifications();
    // The first marking whose header equals the text ignoring case.
    std::optional<EmailClassification> classificationForHeader(const QString& header);
    // The marking named by the policy "defaultEmailClassification", else the first marking.
    std::optional<EmailClassification> defaultClassification();
    // The first marking.
    std::optional<EmailClassification> minimumClassificationForMeetingOrganizer();

    // The markings of a policy value; nothing when the value is not a JSON array.
    static std::optional<QList<EmailClassification>> classificationsFromPolicyValue(const QString& value);
    static QList<EmailClassification> builtInClassifications();

    // Forgets the list read so far (the next use reads the policy again).
    void reset();

private:
    EmailClassificationsManager() = default;

    std::mutex mutex_;
    std::optional<QList<EmailClassification>> classifications_;
};
