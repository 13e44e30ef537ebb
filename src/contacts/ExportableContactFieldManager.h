// Which contact fields may leave the application when contacts are copied into the device address
// book: the management policies "ExportableContactFields" (a preset: "All", "Name,Phone",
// "Name,Phone,Email" or "Custom") and "ExportableContactCustomFields" (the fields of "Custom",
// separated by ","), read when the manager is made. Field keys are lower-case field names
// ("firstname", "email1address", "hometelephonenumber").
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

class ExportableContactFieldManager {
public:
    // Reads both policies now.
    ExportableContactFieldManager();
    ExportableContactFieldManager(const QString& policy, const QString& customFields);

    QString contactFieldExportPolicy;
    QString customContactFieldExportPolicy;
    // Nothing for an unrecognised preset.
    std::optional<QStringList> exportableContactFields;
    QString accountId;

    static std::optional<QStringList> exportableFieldsForExportPolicy(const QString& policy,
                                                                      const QString& customFields);
    // Always under "All"; otherwise whether the lower-cased key is listed.
    bool isContactFieldExportable(const QString& key) const;
};
