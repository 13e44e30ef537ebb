/*
 * Looks for street addresses in text and opens locations in maps applications. Both location
 * openers get a URL from URLUtils and pass it to viewLocationInMapsForURL, the one place that asks
 * whether it can be opened.
 */
#include "util/MapUtil.h"

#include "platform/foundation/DataDetector.h"
#include "platform/foundation/UrlOpener.h"
#include "util/URLUtils.h"

bool MapUtil::containsStreetAddressInLocationString(const QString& location) {
    const QString trimmed = location.trimmed();
    // Text made only of white space ends here and never reaches the detector.
    if (trimmed.isEmpty())
        return false;
    return !fnd::DataDetector::streetAddressRanges(trimmed).isEmpty();
}

void MapUtil::viewLocationInMapsForURL(const fnd::Url& url) {
    if (fnd::UrlOpener::canOpenUrl(url))
        fnd::UrlOpener::openUrl(url);
}

void MapUtil::viewLocationInAppleMaps(const QString& location) {
    if (const auto url = URLUtils::appleMapUrlForLocation(location))
        viewLocationInMapsForURL(*url);
}

void MapUtil::viewLocationInGoogleMaps(const QString& location) {
    if (const auto url = URLUtils::googleMapUrlForLocation(location))
        viewLocationInMapsForURL(*url);
}
