// Complete action sheets for a link, phone number, mail address or street address tapped or long
// pressed in a message or event body, and the question whether a reply takes the attachments along.
// They are returned unshown; the caller shows them in a view or a popover.
//
// - A web link: "Open" when the system can open it, "Copy" when the shown text is not empty, "Copy
//   Link" when the shown text differs from the link (one trailing "/" on either side ignored).
// - A phone link ("tel", or "tvntel", which is rewritten to "tel" when written in lower case): "Call"
//   when the system can open it, "Send Message" when text messages can be sent and a screen that
//   composes them is given, "FaceTime" and "FaceTime Audio" when the management policy allows them,
//   "Copy" when the shown text is not empty.
// - A mail link: always "Send Mail", then "Send Message", "FaceTime", "FaceTime Audio" as for a phone,
//   "Copy" and "Copy Link" (the address, when the shown text differs from it).
// - A street address: "Open in Maps" and "Open in Google Maps" when the system can open those, and
//   "Copy".
// A sheet with no row is not made (null). Main thread only.
#pragma once

#include "ui/toolkit/CustomActionSheet.h"

namespace CustomActionSheetFactory {

using ComposeDelegate = std::shared_ptr<CustomActionSheetMessageComposeProtocol>;

// The sheet for the link's scheme (http, https, tel, tvntel, mailto; any case) with the Cancel action
// added; null for other schemes or when the sheet has no row.
std::shared_ptr<CustomActionSheet> customActionSheetForURL(const fnd::Url& url, const QString& text,
                                                           const ComposeDelegate& delegate);
std::shared_ptr<CustomActionSheet> buildActionSheetForHttpWithUrl(const fnd::Url& url, const QString& text);
std::shared_ptr<CustomActionSheet> buildActionSheetForTelUrl(const fnd::Url& url, const QString& text,
                                                             const ComposeDelegate& delegate);
std::shared_ptr<CustomActionSheet> buildActionSheetForMailToUrl(const fnd::Url& url, const QString& text,
                                                                const ComposeDelegate& delegate);
// With the Cancel action.
std::shared_ptr<CustomActionSheet> customActionSheetForStreetAddress(const QString& address);
// Without the Cancel action.
std::shared_ptr<CustomActionSheet> actionSheetForMapLocation(const QString& address);
// Titled "Include attachments from original message?": "Include", "Don't Include" and "Cancel"; the
// sheet goes at once and the chosen handler runs at once.
std::shared_ptr<CustomActionSheet>
actionSheetForAttachments(std::function<void()> includeAttachmentsHandler,
                          std::function<void()> doNotIncludeAttachmentsHandler,
                          std::function<void()> cancelActionHandler);

} // namespace CustomActionSheetFactory
