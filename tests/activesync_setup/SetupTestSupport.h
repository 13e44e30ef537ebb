// Shared by the account set-up tests: a fresh store, account registry, logged-on user and secure
// store per case, recorders of what the set-up hands to analytics and the progress indicator, and a
// runner that drives one set-up attempt to its end.
#pragma once

#include "TestSupport.h"
#include "activesync/setup/AutoDiscoverProvisionController.h"
#include "management/analytics/AnalyticsManager.h"

#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

class StoreStack;

namespace setuptestsupport {

// One analytics event as the set-up sent it.
struct AnalyticsEvent {
    QString category;
    QString action;
    QString label;
};

class RecordingAnalytics : public AnalyticsManager {
public:
    void sendAnalyticsEventWithCategoryActionLabelValue(const QString& category, const QString& action,
                                                        const QString& label,
                                                        std::optional<qint64> value) override;
    void setCustomDimensions(const QVariantMap& dimensions) override;
    void sendTekuMailSettingsCustomDimensions() override;
    std::vector<AnalyticsEvent> events() const;
    int settingsDimensionsSent() const;

private:
    mutable std::mutex mutex_;
    std::vector<AnalyticsEvent> events_;
    int settingsDimensionsSent_ = 0;
};

class RecordingProgress : public EASProgressIndicator::Display {
public:
    void displayGlobalProgressIndicator(const QString& title, const QString& subtitle) override;
    void dismissGlobalHud() override;
    QStringList subtitles() const;
    QStringList titles() const;
    int dismissals() const;

private:
    mutable std::mutex mutex_;
    QStringList subtitles_;
    QStringList titles_;
    int dismissals_ = 0;
};

// Whether a status ends the attempt (success, a failure, 21, 23) or makes it wait (67).
bool endsAttempt(quint64 status);

// Every status the controller publishes, in order.
class StatusRecorder {
public:
    explicit StatusRecorder(const AutoDiscoverProvisionControllerPtr& controller);
    std::vector<quint64> statuses() const;
    quint64 last() const;
    // Spins the main loop until a status ends or pauses the attempt (or the limit passes).
    bool waitForEnd(double seconds = 60);

private:
    std::shared_ptr<std::vector<quint64>> statuses_;
    fnd::ObserverToken token_;
};

// A fresh store over a private Documents folder, an empty registry, no logged-on user, the
// network taken as reachable, and the recorders installed as analytics and progress display.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<StoreStack> stack() const { return stack_; }
    QString storePath() const;

    std::shared_ptr<RecordingAnalytics> analytics;
    std::shared_ptr<RecordingProgress> progress;

private:
    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
};

// The statuses as text, for failure messages.
std::string describe(const std::vector<quint64>& statuses);

} // namespace setuptestsupport
