// Handing a URL to whatever application on the device can open it (a maps application, the store
// page of the management application, a browser).
//
// This layer cannot open anything itself: the application layer installs handlers at start-up. Until
// it does (and after setHandlers with empty functions) no URL can be opened: canOpenUrl and openUrl
// answer false.
//
// Handlers run on the calling thread, outside any lock; callers ask from the main thread. Installing
// handlers is thread-safe.
#pragma once

#include "platform/foundation/Url.h"

#include <functional>

namespace fnd {

class UrlOpener {
public:
    // Whether some application can open the URL.
    using CanOpenHandler = std::function<bool(const Url&)>;
    // Opens the URL; true when it was handed over.
    using OpenHandler = std::function<bool(const Url&)>;

    // Installs the handlers; an empty function puts back the default (answers false).
    static void setHandlers(CanOpenHandler canOpen, OpenHandler open);
    static bool hasHandlers();

    static bool canOpenUrl(const Url& url);
    static bool openUrl(const Url& url);
};

} // namespace fnd
