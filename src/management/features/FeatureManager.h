// The application's feature switches: the build target, compile-time switches and remote flags
// (class methods only).
//
// A remote flag asks the global LaunchDarklyFeatureManager for its value with the flag's default;
// without a global manager every remote flag reads NO, except dqp2621_PersonalCalendarOverlay,
// which is YES while the application is unmanaged. This build creates no global manager on its
// launch path.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace mgmt {
// Remote flag keys.
inline constexpr auto kFlagAskBeforeDeleteInMessageList = u"dqp-14829-ask-before-delete-in-message-list";
inline constexpr auto kFlagAllowReplaceMimeInSmartOperations =
    u"dqp_21690_AllowReplaceMime_In_SmartOperations";
inline constexpr auto kFlagThrottlingErrorHandling = u"dqp-19568-503-throttling-error-handling";
inline constexpr auto kFlagActiveSync16ProvisioningSupport = u"dqp-18591-active-sync-16-provisioning-support";
inline constexpr auto kFlagCalendarAttachments = u"dqp-12029-calendar-attachments";
inline constexpr auto kFlagPersonalCalendarOverlay = u"dqp-2621-personal-calendar-overlay";

// Build targets.
enum BuildTarget { BuildTargetEnterprise = 0, BuildTargetAppStore = 1, BuildTargetDebugAPNS = 2 };
} // namespace mgmt

class FeatureManager {
public:
    // 0 ("Enterprise") in this build.
    static int buildTarget();
    // "Enterprise", "AppStore" or "DebugAPNS"; any other target logs "Invalid build target." at
    // level 3 and gives "InvalidBuildTarget".
    static QString buildTargetName();
    static bool isDebugBuild();
    static bool loadHtmlFromFileSystem();

    // Compile-time switches.
    static bool dqp4609_multiCertImport();
    static bool dqp3063_outOfOfficeIconMessageIcon();
    static bool dqp9508_preventReplyDeleteSmartOperationTargets();
    static bool dqp986_AdvancedAnalytics();
    static bool dqp10200_WeekViewLandscapeEnhancement();

    // Remote flags.
    static bool dqp14829_askBeforeDeleteInMessageList();
    static bool dqp21690_allowReplaceMimeInSmartOperations();
    static bool clientThrottlingHandlerEnhancement();
    static bool dqp18591_ActiveSync16Support();
    static bool dqp12029_CalendarAttachments();
    static bool dqp2621_PersonalCalendarOverlay();
    // dqp18591_ActiveSync16Support, then (only when that is YES) dqp12029_CalendarAttachments.
    static bool isCalendarAttachmentsFeatureEnabled();

    // The number of switches whose name begins with "dqp", and their names in declaration order.
    static int featureCount(QStringList* names);
    // The value of the switch of that name; NO when there is none.
    static bool valueForFeatureName(const QString& name);

    static QStringList userFacingFeatureKeys();
    // The personal calendar overlay applies only on a phone (never here); every other key applies.
    static bool isFeatureApplicable(const QString& key);
    // The applicable user-facing keys whose flag went from on to off, in userFacingFeatureKeys order.
    static QStringList featureFlagsTurnedOffFromOn();
    // Those of them whose switch-off the user has not been told about yet.
    static QStringList featureFlagsTurnedOffFromOnAndToggleNotHandled();
};

namespace mgmt::detail {
// Tests only: answer `target` from buildTarget() (nullopt restores the build's own).
void setBuildTargetForTesting(std::optional<int> target);
} // namespace mgmt::detail
