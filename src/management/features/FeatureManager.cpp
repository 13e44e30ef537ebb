/*
 * Answers whether a feature is on, either from constants of this build or from the remote flag
 * manager, and finds switches by name through one table. Remote switches share one helper that
 * asks for the global manager on every call. The lists of flags turned off narrow step by step:
 * user-facing keys, those applicable here, those turned off, and those whose change is not yet
 * handled. The only state kept is the build-target override.
 */
#include "management/features/FeatureManager.h"

#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "management/features/LaunchDarklyFeatureManager.h"

#include <array>
#include <atomic>

namespace {

constexpr int kBuildTarget = mgmt::BuildTargetEnterprise;
// Any negative value means no override, so a forced target has to be 0 or more. Atomic because it
// can be set while other threads read it.
std::atomic<int> gBuildTargetOverride{-1};

QString key(const char16_t* text) {
    return QString::fromUtf16(text);
}

// The default counts only once a manager exists, as it is handed on to that manager. Without one
// the answer is false: the calendar attachments switch, whose default is true, reads false until
// then.
bool remoteFlag(const char16_t* flagKey, bool defaultValue) {
    auto manager = LaunchDarklyFeatureManager::featureManagerGlobalInstance();
    if (!manager)
        return false;
    return manager->featureFlagValueForKey(key(flagKey), defaultValue);
}

// Holds a function rather than a value, so a lookup by name evaluates the switch at that moment
// and follows changes of the remote flags.
struct NamedSwitch {
    const char16_t* name;
    bool (*value)();
};
// The switches by name, in declaration order.
constexpr std::array<NamedSwitch, 14> kSwitches = {{
    {u"isDebugBuild", &FeatureManager::isDebugBuild},
    {u"loadHtmlFromFileSystem", &FeatureManager::loadHtmlFromFileSystem},
    {u"dqp4609_multiCertImport", &FeatureManager::dqp4609_multiCertImport},
    {u"dqp3063_outOfOfficeIconMessageIcon", &FeatureManager::dqp3063_outOfOfficeIconMessageIcon},
    {u"dqp9508_preventReplyDeleteSmartOperationTargets",
     &FeatureManager::dqp9508_preventReplyDeleteSmartOperationTargets},
    {u"dqp986_AdvancedAnalytics", &FeatureManager::dqp986_AdvancedAnalytics},
    {u"dqp10200_WeekViewLandscapeEnhancement", &FeatureManager::dqp10200_WeekViewLandscapeEnhancement},
    {u"dqp14829_askBeforeDeleteInMessageList", &FeatureManager::dqp14829_askBeforeDeleteInMessageList},
    {u"dqp21690_allowReplaceMimeInSmartOperations",
     &FeatureManager::dqp21690_allowReplaceMimeInSmartOperations},
    {u"dqp18591_ActiveSync16Support", &FeatureManager::dqp18591_ActiveSync16Support},
    {u"dqp12029_CalendarAttachments", &FeatureManager::dqp12029_CalendarAttachments},
    {u"dqp2621_PersonalCalendarOverlay", &FeatureManager::dqp2621_PersonalCalendarOverlay},
    {u"clientThrottlingHandlerEnhancement", &FeatureManager::clientThrottlingHandlerEnhancement},
    {u"isCalendarAttachmentsFeatureEnabled", &FeatureManager::isCalendarAttachmentsFeatureEnabled},
}};

// Whether the application runs on a phone: this build runs on desktops and servers.
bool isPhone() {
    return false;
}

} // namespace

void mgmt::detail::setBuildTargetForTesting(std::optional<int> target) {
    // An empty target stores -1, which brings the built-in one back.
    gBuildTargetOverride.store(target.value_or(-1));
}

int FeatureManager::buildTarget() {
    // Loaded once, so the test and the returned value agree even if the override changes in
    // between.
    const int forced = gBuildTargetOverride.load();
    return forced >= 0 ? forced : kBuildTarget;
}

QString FeatureManager::buildTargetName() {
    switch (buildTarget()) {
    case mgmt::BuildTargetEnterprise:
        return QStringLiteral("Enterprise");
    case mgmt::BuildTargetAppStore:
        return QStringLiteral("AppStore");
    case mgmt::BuildTargetDebugAPNS:
        return QStringLiteral("DebugAPNS");
    default:
        TVN_LOG(TVNLOG_WARNING, u"Invalid build target.");
        return QStringLiteral("InvalidBuildTarget");
    }
}

bool FeatureManager::isDebugBuild() {
    return false;
}
// Follows isDebugBuild, so changing that one switch changes this one too.
bool FeatureManager::loadHtmlFromFileSystem() {
    return isDebugBuild();
}

bool FeatureManager::dqp4609_multiCertImport() {
    return false;
}
bool FeatureManager::dqp3063_outOfOfficeIconMessageIcon() {
    return true;
}
bool FeatureManager::dqp9508_preventReplyDeleteSmartOperationTargets() {
    return true;
}
bool FeatureManager::dqp986_AdvancedAnalytics() {
    return true;
}
bool FeatureManager::dqp10200_WeekViewLandscapeEnhancement() {
    return true;
}

bool FeatureManager::dqp14829_askBeforeDeleteInMessageList() {
    return remoteFlag(mgmt::kFlagAskBeforeDeleteInMessageList, true);
}
bool FeatureManager::dqp21690_allowReplaceMimeInSmartOperations() {
    return remoteFlag(mgmt::kFlagAllowReplaceMimeInSmartOperations, true);
}
bool FeatureManager::clientThrottlingHandlerEnhancement() {
    return remoteFlag(mgmt::kFlagThrottlingErrorHandling, true);
}
bool FeatureManager::dqp18591_ActiveSync16Support() {
    return remoteFlag(mgmt::kFlagActiveSync16ProvisioningSupport, true);
}
bool FeatureManager::dqp12029_CalendarAttachments() {
    return remoteFlag(mgmt::kFlagCalendarAttachments, true);
}
// Unmanaged, the overlay is on without the flag manager being asked. Managed, the default handed
// over is false, unlike the other remote switches, which pass true.
bool FeatureManager::dqp2621_PersonalCalendarOverlay() {
    if (!ZulManager::isAppManaged())
        return true;
    return remoteFlag(mgmt::kFlagPersonalCalendarOverlay, false);
}
// Needs both flags. The second is not read when the first is off, so attachments cannot be on
// without ActiveSync 16 support.
bool FeatureManager::isCalendarAttachmentsFeatureEnabled() {
    return dqp18591_ActiveSync16Support() && dqp12029_CalendarAttachments();
}

// Counts switches by the "dqp" prefix of their names, whether they are on or off; the table as it
// stands gives 10 of its 14 entries. The caller's list is replaced, not extended, and may be null.
int FeatureManager::featureCount(QStringList* names) {
    QStringList found;
    for (const auto& entry : kSwitches) {
        const QString name = QString::fromUtf16(entry.name);
        if (name.startsWith(QStringLiteral("dqp")))
            found.append(name);
    }
    if (names)
        *names = found;
    return static_cast<int>(found.size());
}

// The match is exact, including case. An unknown name reads as false, just like a switch that is
// off, so a mistyped name goes unnoticed.
bool FeatureManager::valueForFeatureName(const QString& name) {
    for (const auto& entry : kSwitches) {
        if (name == QStringView(entry.name))
            return entry.value();
    }
    return false;
}

// Both lists of flags turned off are drawn from these keys and keep their order; a flag not named
// here never appears in them.
QStringList FeatureManager::userFacingFeatureKeys() {
    return {key(mgmt::kFlagPersonalCalendarOverlay), key(mgmt::kFlagCalendarAttachments)};
}

// With isPhone false the overlay key is filtered out, which leaves calendar attachments as the one
// user-facing key that can be reported as turned off.
bool FeatureManager::isFeatureApplicable(const QString& flagKey) {
    if (flagKey == key(mgmt::kFlagPersonalCalendarOverlay))
        return isPhone();
    return true;
}

QStringList FeatureManager::featureFlagsTurnedOffFromOn() {
    QStringList keys;
    auto manager = LaunchDarklyFeatureManager::featureManagerGlobalInstance();
    if (!manager)
        return keys;
    for (const QString& flagKey : userFacingFeatureKeys()) {
        // Applicability is tested first, so the manager is not asked about a flag that has no
        // meaning here.
        if (isFeatureApplicable(flagKey) && manager->featureFlagTurnedOffFromOnValueForFeatureKey(flagKey))
            keys.append(flagKey);
    }
    return keys;
}

QStringList FeatureManager::featureFlagsTurnedOffFromOnAndToggleNotHandled() {
    QStringList keys;
    auto manager = LaunchDarklyFeatureManager::featureManagerGlobalInstance();
    if (!manager)
        return keys;
    // The inner call asks for the global manager again and gives an empty list if there is none,
    // so this loop then has nothing to do. Keys already handled are dropped: if both user-facing
    // keys were listed and one was handled, one would remain.
    for (const QString& flagKey : featureFlagsTurnedOffFromOn()) {
        if (!manager->featureFlagToggleHandledValueForFeatureKey(flagKey))
            keys.append(flagKey);
    }
    return keys;
}
