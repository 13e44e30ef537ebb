// The compose screen's rules that need no window: the first subject of each compose type, the
// subject's alignment, where the cursor starts, the signature block that opens the body, the
// collapsed recipient rows' texts and the screen's combined encryption state.
#pragma once

#include "platform/foundation/Url.h"
#include "ui/compose/ComposeType.h"
#include "ui/toolkit/RXTokenField.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <optional>

class MessageItem;
class TKExchangeAccount;

namespace ComposeRules {

// Where the cursor starts: the To field or the body.
enum FocusTarget : unsigned { FocusToField = 0, FocusBody = 1 };

// The compose type a screen writes: a message opened for editing is written as a new message.
ComposeType screenComposeType(ComposeType type);
// A reply or a reply to all.
bool isReply(ComposeType type);
// The number of the type where stored values and the mail model hold one (a draft's
// draftMessageType, MessageItem's ComposeMessageType, the subject prefixes): 0 a new or edited
// message, 1 a reply, 2 a reply to all, 3 a forward. Stored numbers, so fixed.
int composeTypeNumber(ComposeType type);

// The subject a screen of the type starts with, from the message's subject (nothing: none stored).
QString initialSubject(const std::optional<QString>& subject, ComposeType composeType);
// The first character of the text is written right to left (Hebrew, Arabic, Syriac, Thaana and their
// presentation forms).
bool startsRightToLeft(const QString& text);

unsigned focusTargetForMessageType(ComposeType composeType, const MessageItem& message);
// A new message: the body, when it has an HTML body or a recipient; else the To field.
unsigned focusTargetForComposeWithMessage(const MessageItem& message);

// The block that opens the body: two empty lines, then the account's signature (escaped, a div per
// line) when it appends one that is not blank.
QString htmlComposeSignatureForAccount(const TKExchangeAccount* account);

// The collapsed row of names: as many as fit beside the label and "and %i more...", the rest
// counted; "%i recipients" when not even the first fits; empty for none. Eastern Arabic digits in
// an Arabic locale.
QString previewTextForRecipients(const QStringList& names, const QFont& font, const QString& labelText,
                                 double fieldWidth);
QString previewTextForRecipientsWithCount(const QStringList& names, qsizetype count);

// A return URL handed over with a message may bring back only an application of the family
// (SiblingApplications: notes, tasks, the browser) whose scheme an application on the desktop
// handles: never another application's scheme, a web, file, script, data, mail or telephone link,
// nor one of this application's own schemes.
bool isReturnUrlAllowed(const fnd::Url& url);

// 1 when a row is settling, else 3 when one lacks a certificate, else 2 when one has tokens, else 0.
unsigned combinedEncryptionState(unsigned to, unsigned cc, unsigned bcc);

} // namespace ComposeRules
