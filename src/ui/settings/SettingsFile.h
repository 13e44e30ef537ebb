// The settings file ("TekuMail.tekusettings"): one pretty-printed JSON object with a header naming
// the application that wrote it ("TekuSettingHeader": "appname", "urlscheme"), the application's
// settings rows, the account's settings, the paths of the mail folders refreshed in the background
// and the account's user-defined conferences. Members with no stored value are left out.
//
// Reading checks every member before anything is applied: a member of the wrong type or out of
// range refuses the whole file with an error that names it, so a bad file changes nothing. Two
// members are never applied from a file, whatever it says: accepting every server certificate is
// never turned on, and S/MIME (its switch, signing, encryption) is never turned off; those are
// listed in the report. Main thread only (the account is the main context's).
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <memory>

class TKExchangeAccount;

namespace SettingsFile {

inline constexpr auto kFileName = u"TekuMail.tekusettings";
inline constexpr auto kMimeType = u"text/plain";
inline constexpr auto kHeaderKey = u"TekuSettingHeader";
inline constexpr auto kOwnScheme = u"tvnmail";
// The error domain of refused files; codes below.
inline constexpr auto kErrorDomain = u"com.tovrin.settingsfile";
enum ErrorCode : qint64 { NotJson = 1, NoHeader = 2, BadMember = 3, NotFromAccount = 4, SaveFailed = 5 };

// The settings object of the account (export).
QVariantMap settingsAsDictionary(const std::shared_ptr<TKExchangeAccount>& account);
QByteArray serialize(const QVariantMap& settings);
// The object of a file's bytes; an error when it is not a JSON object with a header object whose
// "urlscheme" and "appname" are texts.
fnd::Result<QVariantMap> parse(const QByteArray& data);
QString urlScheme(const QVariantMap& settings);
QString appName(const QVariantMap& settings);
// Every member of this application's file checked for its type and range.
fnd::Status validate(const QVariantMap& settings);

struct ImportReport {
    // The members the file asked for that were not applied (see above).
    QStringList notApplied;
};
// Applies a checked file to this application and the account and saves the account's context;
// refuses a file whose sender is not one of the account's own addresses, and any file `validate`
// refuses. A failed save rolls the account's changes back and is an error.
fnd::Result<ImportReport> importIntoAccount(const QVariantMap& settings,
                                            const std::shared_ptr<TKExchangeAccount>& account,
                                            const QString& senderAddress);

} // namespace SettingsFile
