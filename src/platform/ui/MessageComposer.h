// Text messages on the desktop: the device can send one when some application handles "sms:" URLs
// (a phone-link application, for instance); composing hands "sms:<recipient>" to that application
// through fnd::UrlOpener. The recipient's characters outside a URL's plain set are escaped, so a
// recipient cannot add a query or a path to the URL. Main thread only.
#pragma once

#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <optional>

namespace ui::MessageComposer {

// Whether an "sms:" URL can be opened.
bool canSendText();
// "sms:" and the escaped recipient; nothing for an empty recipient.
std::optional<fnd::Url> messageUrlForRecipient(const QString& recipient);
// Opens the composer for the recipient; false when nothing could take it.
bool composeMessageToRecipient(const QString& recipient);
// Every UTF-8 byte outside letters, digits and "+-._~@!$'()*,;=" as %XX.
QString escapeUrlTarget(const QString& text);

} // namespace ui::MessageComposer
