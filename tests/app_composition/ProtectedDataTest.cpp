// The delegate's protected-data state (the notices that protected data comes and goes, and the
// state read when the application becomes active) reaches both services that write files: the
// outbox and the attachment downloads of the background mail services the mail client's start-up
// installs. Without it every attachment a user tapped failed to download in the application.
#include "TestSupport.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/services/BackgroundMailServices.h"
#include "activesync/services/SendMailService.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "app/shell/AppDelegate.h"

#include <gtest/gtest.h>

namespace protected_data_test {

TEST(ProtectedData, TheDelegatesStateReachesTheOutboxAndTheAttachmentDownloads) {
    ApplicationComposition composition = ApplicationComposition::compose(processModelServices());
    ASSERT_TRUE(composition.delegate);
    // As the mail client's start-up installs them.
    BackgroundMailServices::install();
    const auto downloads = BackgroundMailServices::sharedInstance()->attachmentDownloadService();
    ASSERT_TRUE(downloads);
    const struct {
        const char* event;
        void (AppDelegate::*handle)();
        bool available;
    } cases[] = {
        {"will become unavailable", &AppDelegate::protectedDataWillBecomeUnavailable, false},
        {"did become available", &AppDelegate::protectedDataDidBecomeAvailable, true},
        {"will become unavailable again", &AppDelegate::protectedDataWillBecomeUnavailable, false},
        // Unmanaged: no data protection is required, so the data is available.
        {"the state when active", &AppDelegate::updateServicesWithCurrentProtectedDataState, true},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.event);
        (composition.delegate.get()->*one.handle)();
        EXPECT_EQ(downloads->protectedDataAvailable(), one.available);
        EXPECT_EQ(SendMailService::sharedInstance()->protectedDataAvailable(), one.available);
    }
    ControllerServices::install(nullptr);
    composition.tearDown();
}

} // namespace protected_data_test
