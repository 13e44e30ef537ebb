// fnd::UrlOpener on the desktop's own handlers (xdg-utils): a URL can be opened when
// "xdg-mime query default x-scheme-handler/<scheme>" names an application, and is opened through
// QDesktopServices (xdg-open when that declines).
//
// A "file:" URL is never handed on: a file that came from another application must not be opened by
// whatever handles its type, so file URLs and schemes that are not plain scheme names answer false.
#pragma once

#include "platform/foundation/Url.h"

namespace XdgUrlOpener {

// Installs the handlers in fnd::UrlOpener.
void install();
bool canOpenUrl(const fnd::Url& url);
bool openUrl(const fnd::Url& url);

} // namespace XdgUrlOpener
