// A structured location (entity "MeetingLocation"): the AirSyncBase location record of an item, an
// exception or a meeting request.
#pragma once

#include "store/_MeetingLocation.h"

class AirSyncMeetingLocationParser;

class MeetingLocation : public _MeetingLocation {
public:
    using _MeetingLocation::_MeetingLocation;

    // A new location whose display name is the text.
    static std::shared_ptr<MeetingLocation>
    createMeetingLocationFromLocationString(const QString& text,
                                            const store::ManagedObjectContextPtr& context);
    // A new location from a synced Location element.
    static std::shared_ptr<MeetingLocation> createFromParser(const AirSyncMeetingLocationParser& parser,
                                                             const store::ManagedObjectContextPtr& context);
    // A copy in another context.
    std::shared_ptr<MeetingLocation> copyInContext(const store::ManagedObjectContextPtr& context) const;
};

using MeetingLocationPtr = std::shared_ptr<MeetingLocation>;
