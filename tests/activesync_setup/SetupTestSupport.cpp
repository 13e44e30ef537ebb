/*
 * Gives each set-up test a fresh environment and records what the set-up sends out. SetUp installs
 * the store, the analytics recorder and the progress recorder as process-wide instances, and
 * TearDown takes them out again. Those two recorders guard their data with a mutex and hand out
 * copies, so a test can read while another thread reports. Provisioning statuses take a separate
 * path: StatusRecorder collects them from the controller, and its wait ends when endsAttempt
 * accepts the latest one.
 */
#include "SetupTestSupport.h"

#include "activesync/ascontroller/ASController.h"
#include "platform/foundation/Reachability.h"
#include "store/StoreStack.h"
#include "store/TKUserManager.h"

namespace setuptestsupport {

void RecordingAnalytics::sendAnalyticsEventWithCategoryActionLabelValue(const QString& category,
                                                                        const QString& action,
                                                                        const QString& label,
                                                                        std::optional<qint64>) {
    std::lock_guard lock(mutex_);
    events_.push_back({category, action, label});
}

void RecordingAnalytics::setCustomDimensions(const QVariantMap&) {}

void RecordingAnalytics::sendTekuMailSettingsCustomDimensions() {
    std::lock_guard lock(mutex_);
    ++settingsDimensionsSent_;
}

std::vector<AnalyticsEvent> RecordingAnalytics::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

int RecordingAnalytics::settingsDimensionsSent() const {
    std::lock_guard lock(mutex_);
    return settingsDimensionsSent_;
}

void RecordingProgress::displayGlobalProgressIndicator(const QString& title, const QString& subtitle) {
    std::lock_guard lock(mutex_);
    titles_.append(title);
    subtitles_.append(subtitle);
}

void RecordingProgress::dismissGlobalHud() {
    std::lock_guard lock(mutex_);
    ++dismissals_;
}

QStringList RecordingProgress::subtitles() const {
    std::lock_guard lock(mutex_);
    return subtitles_;
}

QStringList RecordingProgress::titles() const {
    std::lock_guard lock(mutex_);
    return titles_;
}

int RecordingProgress::dismissals() const {
    std::lock_guard lock(mutex_);
    return dismissals_;
}

// Any status not matched here counts as progress, so a wait carries on past it.
bool endsAttempt(quint64 status) {
    return status == ProvisionStatusSuccess ||
           AutoDiscoverProvisionController::isFailureProvisionStatus(status) ||
           status == ProvisionStatusFailedClientCertificateFlippedToTekuHomeError ||
           status == ProvisionStatusFailedWithRedirect ||
           status == ProvisionStatusEmailDisambiguationRequired;
}

StatusRecorder::StatusRecorder(const AutoDiscoverProvisionControllerPtr& controller)
    : statuses_(std::make_shared<std::vector<quint64>>()) {
    // The observer captures the shared vector and not `this`, so a status that arrives late still
    // has a valid place to go.
    auto statuses = statuses_;
    token_ = controller->addProvisioningStatusObserver(
        [statuses](quint64 status) { statuses->push_back(status); });
}

std::vector<quint64> StatusRecorder::statuses() const {
    return *statuses_;
}

// back() on an empty vector is undefined, so Idle stands in until the first status arrives.
quint64 StatusRecorder::last() const {
    return statuses_->empty() ? ProvisionStatusIdle : statuses_->back();
}

// Only the latest status is examined, and one that already ends the attempt makes this return
// without waiting for another. False means the limit passed.
bool StatusRecorder::waitForEnd(double seconds) {
    return testsupport::waitUntil([this] { return !statuses_->empty() && endsAttempt(statuses_->back()); },
                                  seconds);
}

void SetupTest::SetUp() {
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    // A fatal failure here leaves SetUp and GoogleTest skips the test body, but TearDown still
    // runs and so has to cope with a null stack_.
    ASSERT_TRUE(documents_.isValid());
    stack_ = std::make_shared<StoreStack>(documents_.path());
    StoreStack::setSharedInstance(stack_);
    TKUserManager::resetSharedInstanceForTesting();
    ASController::sharedInstance().removeAllAccountsForTesting();
    // New recorders for each test make the counts and lists start empty.
    analytics = std::make_shared<RecordingAnalytics>();
    AnalyticsManager::setGlobalInstance(analytics);
    progress = std::make_shared<RecordingProgress>();
    EASProgressIndicator::setDisplay(progress);
}

void SetupTest::TearDown() {
    EASProgressIndicator::setDisplay(nullptr);
    AnalyticsManager::setGlobalInstance(nullptr);
    ASController::sharedInstance().removeAllAccountsForTesting();
    StoreStack::setSharedInstance(nullptr);
    // The fixture's reference is dropped while the temporary folder still exists; documents_
    // removes the folder only when the fixture is destroyed, after TearDown.
    stack_.reset();
    fnd::Reachability::setForcedStatusForTesting(std::nullopt);
}

QString SetupTest::storePath() const {
    return stack_->storePath();
}

// Each number is followed by a space, the last one too: {1, 21} gives "1 21 ".
std::string describe(const std::vector<quint64>& statuses) {
    std::string text;
    for (quint64 status : statuses)
        text += std::to_string(status) + " ";
    return text;
}

} // namespace setuptestsupport
