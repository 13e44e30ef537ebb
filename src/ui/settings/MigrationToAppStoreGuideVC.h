// The guide that moves users of this build to the store build of the application: what to do, the
// migration status, and a Close button.
//
// The migration status is how long this build may still be used: the grace period of the move
// (a management policy) counted from the day the guide was first enabled. While it runs the guide
// names the time left; once it is over the guide says so. The caller works the status out (it owns
// the dates and the policy) and hands the guide a source to ask; detectMigrationStatusAndUpdateView
// asks it again and refreshes the text, so a guide left open shows the current figure.
//
// The Close button runs the caller's block; the guide neither stores anything nor closes itself.
// Main thread only.
#pragma once

#include "platform/ui/ViewController.h"

#include <QtCore/QString>
#include <functional>
#include <memory>

namespace ui {
class Button;
class Label;
} // namespace ui

class MigrationToAppStoreGuideVC : public ui::ViewController {
public:
    struct MigrationStatus {
        bool gracePeriodOver = false;
        // While the grace period runs: the time left, readable ("2 days").
        QString timeLeft;
    };
    using MigrationStatusSource = std::function<MigrationStatus()>;

    MigrationToAppStoreGuideVC(std::function<void()> closeButtonActionBlock,
                               MigrationStatusSource statusSource);
    ~MigrationToAppStoreGuideVC() override;

    // Asks the status source again and shows the answer.
    void detectMigrationStatusAndUpdateView();
    const MigrationStatus& migrationStatus() const { return status_; }
    // The line the status is shown in.
    static QString statusText(const MigrationStatus& status);

    ui::Label* titleLabel() const { return titleLabel_.get(); }
    ui::Label* messageLabel() const { return messageLabel_.get(); }
    ui::Label* statusLabel() const { return statusLabel_.get(); }
    ui::Button* closeButton() const { return closeButton_.get(); }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    std::function<void()> closeButtonActionBlock_;
    MigrationStatusSource statusSource_;
    MigrationStatus status_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> messageLabel_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::Button> closeButton_;
};
