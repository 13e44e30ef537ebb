// The settings file ("TekuMail.tekusettings"): one pretty-printed JSON object with a header naming
// the application that wrote it ("TekuSettingHeader": "appname", "urlscheme"), the application's
// settings rows, the account's settings, the paths of the mail folders refreshed in the background
// and the account's user-defined conferences. Members with no stored value are left out.
//
// Reading checks every member before anything is applied: a member of the wrong type or out of
// range refuses the whole file with an error that names it, so a bad file changes nothing. What a
// file may carry is bounded: at most kMaxFileBytes in all, a signature of kMaxSignatureLength
// characters, kMaxConferences conferences (titles of kMaxConferenceTitleLength, details of
// kMaxConferenceDetailsLength characters), kMaxFolderPaths folder paths, and kMaxTextLength characters
// in any other text (sound and folder names, folder ids, the calendar view, the header's names).
// Planning is linear in what the file holds and what the account has.
//
// A file can be forged: the From of the mail that carries it is whatever its writer put there, and a
// server delivers such a mail. So an imported file never lowers a protection, whatever it says:
// accepting every server certificate is never turned on, S/MIME (its switch, signing, encryption) is
// never turned off, remote pictures are never turned on for every mail (nor the allowed senders
// forgotten), automatic attachment downloads are never turned on, and the account's contacts are never
// copied into the device's address book. Such a member can only raise or keep its protection; a value
// that would lower it is skipped and listed as skipped. Everything the import does is planned first
// (planImport): the confirmation lists each change and each skipped member, and the import applies
// exactly the plan. Main thread only (the account is the main context's).
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <memory>
#include <vector>

class TKExchangeAccount;

namespace SettingsFile {

inline constexpr auto kFileName = u"TekuMail.tekusettings";
inline constexpr auto kMimeType = u"text/plain";
inline constexpr auto kHeaderKey = u"TekuSettingHeader";
inline constexpr auto kOwnScheme = u"tvnmail";
// The error domain of refused files; codes below.
inline constexpr auto kErrorDomain = u"com.tovrin.settingsfile";
enum ErrorCode : qint64 {
    NotJson = 1,
    NoHeader = 2,
    BadMember = 3,
    NotFromAccount = 4,
    SaveFailed = 5,
    TooLarge = 6,
};

inline constexpr qsizetype kMaxFileBytes = 1024 * 1024;
inline constexpr qsizetype kMaxSignatureLength = 64 * 1024;
inline constexpr qsizetype kMaxConferences = 1000;
inline constexpr qsizetype kMaxConferenceTitleLength = 1024;
inline constexpr qsizetype kMaxConferenceDetailsLength = 16 * 1024;
inline constexpr qsizetype kMaxFolderPaths = 5000;
inline constexpr qsizetype kMaxTextLength = 1024;

// The settings object of the account (export).
QVariantMap settingsAsDictionary(const std::shared_ptr<TKExchangeAccount>& account);
QByteArray serialize(const QVariantMap& settings);
// The object of a file's bytes; an error when it has more than kMaxFileBytes (TooLarge) or is not a
// JSON object with a header object whose "urlscheme" and "appname" are texts of at most
// kMaxTextLength characters.
fnd::Result<QVariantMap> parse(const QByteArray& data);
QString urlScheme(const QVariantMap& settings);
QString appName(const QVariantMap& settings);
// Every member of this application's file checked for its type and range.
fnd::Status validate(const QVariantMap& settings);

// One change of an import as the user reads it: what it is ("Signature"), the value now and the value
// the file sets, each shown; a text from the file or the account is shown quoted on one line
// (“...”: control characters and line breaks gone, blanks collapsed, outside text isolated, cut to
// 60 characters); `from` is empty for an addition ("Conference added").
struct ImportChange {
    QString key;
    QString label;
    QString from;
    QString to;
};
struct ImportPlan {
    // What the import changes, in the order it applies it.
    std::vector<ImportChange> changes;
    // What the file asked for that would lower a protection: never applied.
    std::vector<ImportChange> skipped;
};
// The plan of a file for the account; an error for a file `validate` refuses. Members the file
// leaves out are read as an export writes them (an empty text, a switch off), as the import applies
// them.
fnd::Result<ImportPlan> planImport(const QVariantMap& settings,
                                   const std::shared_ptr<TKExchangeAccount>& account);
// The confirmation's list: a heading, one line per change ("• Signature: “Alice” → “Imported”"),
// then the skipped ones under a heading of their own. A value never holds a line break, so each
// change is one line (the confirmation shows them unwrapped).
QString describePlan(const ImportPlan& plan);
// The file without the members an import skipped (for the steps that follow the import).
QVariantMap withoutSkipped(QVariantMap settings, const QStringList& skipped);

struct ImportReport {
    // The members the file asked for that were not applied (see above), in the plan's order.
    QStringList notApplied;
    // The changes made.
    std::vector<ImportChange> applied;
};
// Applies a checked file to this application and the account and saves the account's context;
// refuses a file whose sender is not one of the account's own addresses, and any file `validate`
// refuses. A failed save rolls the account's changes back and is an error.
fnd::Result<ImportReport> importIntoAccount(const QVariantMap& settings,
                                            const std::shared_ptr<TKExchangeAccount>& account,
                                            const QString& senderAddress);

} // namespace SettingsFile
