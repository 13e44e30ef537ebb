/*
 * Builds location rows from plain text, from a synced element or from another row. Each way first
 * inserts an empty row into the given context and then fills it, returning null if the insertion
 * fails. The result is not attached to an owner here; the caller does that, as with a meeting
 * exception's location.
 */
#include "calendar/MeetingLocation.h"

#include "activesync/elements/AirSyncParser.h"

std::shared_ptr<MeetingLocation>
MeetingLocation::createMeetingLocationFromLocationString(const QString& text,
                                                         const store::ManagedObjectContextPtr& context) {
    auto location = insertInManagedObjectContext(context);
    // The text is kept whole as the display name and is not split into street, city or other
    // address fields.
    if (location)
        location->setDisplayName(text);
    return location;
}

std::shared_ptr<MeetingLocation>
MeetingLocation::createFromParser(const AirSyncMeetingLocationParser& p,
                                  const store::ManagedObjectContextPtr& context) {
    auto l = insertInManagedObjectContext(context);
    if (!l)
        return nullptr;
    l->setDisplayName(p.displayName);
    l->setAnnotation(p.annotation);
    l->setStreet(p.street);
    l->setCity(p.city);
    l->setState(p.state);
    l->setCountry(p.country);
    l->setPostalCode(p.postalCode);
    l->setLocationUri(p.locationUri);
    l->setLatitude(p.latitude);
    l->setLongitude(p.longitude);
    l->setAccuracy(p.accuracy);
    l->setAltitude(p.altitude);
    l->setAltitudeAccuracy(p.altitudeAccuracy);
    return l;
}

std::shared_ptr<MeetingLocation>
MeetingLocation::copyInContext(const store::ManagedObjectContextPtr& context) const {
    // The copy is a separate row, so later changes to it leave this one untouched. A field added
    // to the entity must be added here as well, or copies will lack it.
    auto l = insertInManagedObjectContext(context);
    if (!l)
        return nullptr;
    l->setDisplayName(displayName());
    l->setAnnotation(annotation());
    l->setStreet(street());
    l->setCity(city());
    l->setState(state());
    l->setCountry(country());
    l->setPostalCode(postalCode());
    l->setLocationUri(locationUri());
    l->setLatitude(latitude());
    l->setLongitude(longitude());
    l->setAccuracy(accuracy());
    l->setAltitude(altitude());
    l->setAltitudeAccuracy(altitudeAccuracy());
    return l;
}
