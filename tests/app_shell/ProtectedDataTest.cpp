// The delegate's protected-data answers reach both services that keep protected files: the outbox
// and the account controller's attachment downloads (whose every download fails at once while it
// thinks protected data unavailable).
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/services/BackgroundMailServices.h"
#include "activesync/services/SendMailService.h"
#include "app/shell/AppDelegate.h"

#include <gtest/gtest.h>

namespace protected_data_test {

TEST(ProtectedData, TheOutboxAndTheAttachmentDownloadsFollowTheDelegate) {
    // As the mail client's start installs them.
    BackgroundMailServices::install();
    struct Uninstall {
        ~Uninstall() { ControllerServices::install(nullptr); }
    } uninstall;
    const auto downloads = BackgroundMailServices::sharedInstance()->attachmentDownloadService();
    const auto outbox = SendMailService::sharedInstance();
    auto delegate = std::make_shared<AppDelegate>();
    const struct {
        const char* step;
        void (AppDelegate::*run)();
        bool available;
    } steps[] = {
        // An unmanaged installation requires no data protection: available.
        {"current state", &AppDelegate::updateServicesWithCurrentProtectedDataState, true},
        {"will become unavailable", &AppDelegate::protectedDataWillBecomeUnavailable, false},
        {"did become available", &AppDelegate::protectedDataDidBecomeAvailable, true},
        {"will become unavailable again", &AppDelegate::protectedDataWillBecomeUnavailable, false},
        {"current state again", &AppDelegate::updateServicesWithCurrentProtectedDataState, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        ((*delegate).*step.run)();
        EXPECT_EQ(outbox->protectedDataAvailable(), step.available);
        EXPECT_EQ(downloads->protectedDataAvailable(), step.available);
    }
}

} // namespace protected_data_test
