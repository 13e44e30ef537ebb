// Typed settings in the standard user defaults: the store-migration guide and the device-calendar
// overlay of the calendar.
//
// Keys: "MigrateToAppStoreGuideEnabledDate" and "LastMigrationGuideShownDateKey" (dates),
// "enablePersonalCalendarOverlayAlertShown" and "personalCalendarOverlayEnabledValue" (booleans),
// "personalCalendarThemeIdentifier" (integer). A missing boolean reads as false, a missing integer as
// 0 and a missing date as nothing. Every setter stores its value and then forces the defaults to disk;
// callers set from the main thread.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QtGlobal>
#include <optional>

namespace UserDefaultsTKUtils {

inline constexpr auto kMigrateToAppStoreGuideEnabledDateKey = u"MigrateToAppStoreGuideEnabledDate";
inline constexpr auto kLastMigrationGuideShownDateKey = u"LastMigrationGuideShownDateKey";
inline constexpr auto kEnablePersonalCalendarOverlayAlertShownKey =
    u"enablePersonalCalendarOverlayAlertShown";
inline constexpr auto kPersonalCalendarOverlayEnabledValueKey = u"personalCalendarOverlayEnabledValue";
inline constexpr auto kPersonalCalendarThemeIdentifierKey = u"personalCalendarThemeIdentifier";

// When the guide to the store distribution was enabled. Setting nothing removes the date.
std::optional<fnd::Date> migrateToAppStoreGuideEnabledDate();
void setMigrateToAppStoreGuideEnabledDate(std::optional<fnd::Date> date);

// When that guide was last shown. Setting nothing removes the date.
std::optional<fnd::Date> lastMigrationGuideShownDate();
void setLastMigrationGuideShownDate(std::optional<fnd::Date> date);

// Whether the user was told that the device-calendar overlay exists.
bool isEnablePersonalCalendarOverlayAlertShown();
void setEnablePersonalCalendarOverlayAlertShown(bool shown);

// Whether the device-calendar overlay is on.
bool isPersonalCalendarOverlayEnabled();
void setPersonalCalendarOverlayEnabled(bool enabled);

// The colour theme of the overlay.
qint64 personalCalendarThemeIdentifier();
void setPersonalCalendarThemeIdentifier(qint64 identifier);

} // namespace UserDefaultsTKUtils
