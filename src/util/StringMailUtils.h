// Text operations specific to mail: subjects of replies and forwards, the address syntax check, the
// RFC 822 address-list reader and the preview texts of recipient fields and messages.
//
// The receiver text is the first parameter. Nothing here reports errors. Every function may run on
// any thread. The measuring of recipient fields is with the UI toolkit
// (ui/toolkit/StringMailUtils+Measurement.h).
#pragma once

#include "util/EasRecipient.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace StringMailUtils {

// Message types of the subject operations; any other value is a new message.
inline constexpr int kMessageTypeReply = 1;
inline constexpr int kMessageTypeReplyAll = 2;
inline constexpr int kMessageTypeForward = 3;

// The subject of a reply or forward of a message without subject: the localized "Re:" (types 1 and
// 2) or "Fw:" (type 3); nothing for other types.
std::optional<QString> subjectForNilInitialSubjectAndMessageType(int messageType);
// The subject of a reply (types 1, 2: "Re: ..." unless it already starts with Re, a forward prefix
// being replaced) or a forward (type 3: "Fwd: ..." unless it already starts with Fwd or Fw, a reply
// prefix being replaced) of a message with `subject`; other types keep the subject. The prefixes
// are the localized "Re:", "Fw:" and "Fwd:".
QString stringForSubjectGivenMessageType(const QString& subject, int messageType);
// The loose syntax check of an address: exactly one "@", a "." after it with at least one character
// between them, and at least one character after the last ".". Nothing else is checked.
bool isValidEmailAddress(const QString& text);
// The preview of a draft or outgoing message: `text` cut to at most `maxLength` characters (never
// inside a surrogate pair), then HTML tags stripped and every run of white space and new lines
// collapsed into one space (none at either end). The cut comes first, so the result may be shorter.
QString previewTextStringWithMaxLength(const QString& text, qsizetype maxLength);
// The first `count` names separated by ", " (all of them when there are fewer); "" for 0.
QString previewTextForRecipients(const QStringList& names, qsizetype count);
// The recipients of an RFC 822 address list (a From, To or Cc value or a mailto target), in order:
// quoted names with backslash escapes, comments in parentheses (dropped), addresses in angle
// brackets, recipients separated by "," or ";". A bare word is both name and address. Unterminated
// quotes, comments and angle addresses run to the end of the text. Recipients without any
// character other than spaces and tabs are left out.
QList<EasRecipient> recipientsFromRfc822AddressString(const QString& text);
// The first of recipientsFromRfc822AddressString, or nothing.
std::optional<EasRecipient> firstAddressFromRfc822AddressString(const QString& text);
// Removes every U+0000 character from `text`.
void crunch(QString& text);

} // namespace StringMailUtils
