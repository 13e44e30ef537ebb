// Addresses in maps applications.
//
// Opening goes through fnd::UrlOpener, which the application layer provides; call the openers on
// the main thread.
#pragma once

#include "platform/foundation/Url.h"

#include <QtCore/QString>

class MapUtil {
public:
    // True when the street-address detector finds at least one address in the trimmed text; false for
    // empty text.
    static bool containsStreetAddressInLocationString(const QString& location);

    // Opens the URL when some application can open it; does nothing otherwise.
    static void viewLocationInMapsForURL(const fnd::Url& url);
    // viewLocationInMapsForURL with the platform maps URL (URLUtils::appleMapUrlForLocation) or that of
    // the separately installed maps application (URLUtils::googleMapUrlForLocation) for the address;
    // nothing when no URL can be built.
    static void viewLocationInAppleMaps(const QString& location);
    static void viewLocationInGoogleMaps(const QString& location);
};
