// The shared alerts: what each shows, what it logs, and what its buttons do when tapped.
#include "LogCapture.h"
#include "TestSupport.h"
#include "ToolkitScreen.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/Button.h"
#include "ui/toolkit/AlertUtils.h"

namespace alerts_test {

using namespace ui;
using toolkit_screen::ScreenFixture;

namespace {

// Stands in for the system's URL opening while it lives: it claims that each URL can be opened,
// records it and reports success. The second handler captures this, so the object must stay where
// it was built; a copy would also clear the handlers when destroyed.
struct OpenedUrls {
    OpenedUrls() {
        fnd::UrlOpener::setHandlers([](const fnd::Url&) { return true; },
                                    [this](const fnd::Url& url) {
                                        opened << url.absoluteString();
                                        return true;
                                    });
    }
    // The handlers outlast a test unless they are cleared, and would then write into a destroyed
    // list.
    ~OpenedUrls() { fnd::UrlOpener::setHandlers(nullptr, nullptr); }
    QStringList opened;
};

// The alert lines logged so far ("title: message"), read once: the log keeps no trailing blank and
// writes a no-break space as a space.
QStringList userAlertLines() {
    QStringList lines;
    // Keeps the lines of one module at one level, so that other logging during the test cannot
    // satisfy or upset a check.
    for (const auto& line : testsupport::loggedLines())
        if (line.module == u"Vesquor.UserAlert" && line.level == 4)
            lines << line.text.simplified();
    return lines;
}

// Matches a whole line, not a part of it. Both sides go through simplified(), which trims the ends
// and turns each run of white space, line breaks and no-break spaces included, into one space: an
// expected "Title: " with an empty message is found as "Title:".
bool logged(const QStringList& lines, const QString& text) {
    return lines.contains(text.simplified());
}

// Titles in the order of the actions, so comparing the lists checks the order as well.
QStringList actionTitles(const AlertController& alert) {
    QStringList titles;
    for (const auto& action : alert.actions())
        titles << action->title();
    return titles;
}

fnd::Error errorWith(qint64 code, const QVariantMap& info) {
    return fnd::Error(QStringLiteral("Test"), code, info);
}

} // namespace

using Alerts = ScreenFixture;

TEST_F(Alerts, ReportErrorTakesTitleAndMessageFromTheUserInfo) {
    // The keys are UTF-16 constants and have to become QStrings before they can index the user
    // info map.
    const QString desc = QString::fromUtf16(fnd::kLocalizedDescriptionKey);
    const QString reason = QString::fromUtf16(fnd::kLocalizedFailureReasonErrorKey);
    const QString suggestion = QString::fromUtf16(fnd::kLocalizedRecoverySuggestionErrorKey);
    struct Case {
        fnd::Error error;
        QString title, message;
    };
    // Nested in the last case, where the alert is expected to speak for this error and not for the
    // outer "Several".
    const fnd::Error first = errorWith(7, {{desc, u"First"_qs}, {reason, u"Why"_qs}});
    // The description gives the title, and the recovery suggestion wins over the reason as the
    // message: "Sync failed" with "Disk full" and "Free space" shows "Free space". A suggestion
    // without a description moves up to the title and leaves the message empty; a reason alone
    // shows neither.
    const std::vector<Case> cases = {
        {errorWith(1, {{reason, u"Only a reason"_qs}}), QString(), QString()},
        {errorWith(1, {{desc, u"Sync failed"_qs}, {reason, u"Disk full"_qs}}), u"Sync failed"_qs,
         u"Disk full"_qs},
        {errorWith(1, {{desc, u"Sync failed"_qs}, {reason, u"Disk full"_qs}, {suggestion, u"Free space"_qs}}),
         u"Sync failed"_qs, u"Free space"_qs},
        {errorWith(1, {{suggestion, u"Try later"_qs}}), u"Try later"_qs, QString()},
        {errorWith(1560,
                   {{desc, u"Several"_qs},
                    {QString::fromUtf16(fnd::kDetailedErrorsKey), QVariantList{QVariant::fromValue(first)}}}),
         u"First"_qs, u"Why"_qs},
    };
    for (const auto& c : cases) {
        auto alert = AlertViewUtils::reportError(c.error);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), u"OK"_qs);
        // Closes each alert so that the next case does not open over it.
        alert->dismissWithClickedButtonIndex(0, false);
    }
    // No error gives no alert, so callers can pass an optional error straight on but must allow
    // for a null result.
    EXPECT_EQ(AlertViewUtils::reportError(std::nullopt), nullptr);
    // Read after the loop, so it holds the lines of all the cases together.
    const QStringList log = userAlertLines();
    EXPECT_TRUE(logged(log, u"Sync failed: Free space"_qs));
    EXPECT_TRUE(logged(log, u"First: Why"_qs));
}

TEST_F(Alerts, AlertViewsShowAtOnceAndLogWhatTheyAreTold) {
    auto alert = AlertViewUtils::showAlertViewWithTitleMessageLogTitleLogMessage(
        u"Shown title"_qs, u"Shown message"_qs, u"Log title"_qs, u"Log message"_qs);
    ASSERT_NE(alert, nullptr);
    // Checked without a wait: the alert has to be presented by the time the call returns.
    EXPECT_EQ(root->presentedViewController(), alert->controller().get());
    const QStringList log = userAlertLines();
    EXPECT_TRUE(logged(log, u"Log title: Log message"_qs));
    // filter() matches parts of lines, so this rules out the shown title anywhere in the alert
    // lines, not just as a whole line.
    EXPECT_TRUE(log.filter(u"Shown title"_qs).isEmpty());
    // A real tap on OK closes it.
    Button* ok = window->findChild<Button*>(QStringLiteral("AlertAction:OK"));
    // Stops the test when the lookup by object name fails, as the tap dereferences the button.
    ASSERT_NE(ok, nullptr);
    uitest::tap(*ok);
    EXPECT_FALSE(alert->isVisible());

    auto retry = AlertViewUtils::showNetworkUnavailableAlertWithRetryPrompt();
    EXPECT_EQ(retry->title(), u"Connection Error"_qs);
    EXPECT_EQ(retry->message(),
              u"The server is not reachable.\nTeku Mail will try to reconnect in a few moments."_qs);
    retry->dismissWithClickedButtonIndex(0, false);

    auto contacts = AlertViewUtils::showDisableExchangeSyncForContactsExportError();
    // An index of -1 means there is no cancel button; Close is an ordinary button at index 0 and
    // has to be dismissed by that index.
    EXPECT_EQ(contacts->cancelButtonIndex(), -1);
    EXPECT_EQ(contacts->numberOfButtons(), 1);
    EXPECT_EQ(contacts->buttonTitleAtIndex(0), u"Close"_qs);
    contacts->dismissWithClickedButtonIndex(0, false);
}

TEST_F(Alerts, PrivacyAlertOpensTheSettingsPageWhenSettingsIsTapped) {
    // In place before the first tap, and it lasts to the end of the test, so the list gathers what
    // both alerts open.
    OpenedUrls urls;
    // Numbers that stand for no resource give no title, no message and no alert, from the view and
    // the controller variants alike.
    EXPECT_EQ(ApplicationUtils::accessDeniedTitleForResource(4), std::nullopt);
    EXPECT_EQ(ApplicationUtils::privacyAccessDeniedMessageForResource(-1), std::nullopt);
    EXPECT_EQ(AlertViewUtils::showPrivacyAccessDeniedToResourceErrorForResource(4), nullptr);
    EXPECT_EQ(AlertControllerUtils::alertControllerForPrivacyAccessDeniedToResourceErrorForResource(9),
              nullptr);

    auto alert = AlertViewUtils::showCameraPrivacyDeniedError();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), u"Cannot Access Camera"_qs);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), u"Cancel"_qs);
    saveScreenshot(QStringLiteral("alert-privacy-camera"));
    Button* settings = window->findChild<Button*>(QStringLiteral("AlertAction:Settings"));
    ASSERT_NE(settings, nullptr);
    uitest::tap(*settings);
    // Comparing the whole list also shows that the page was opened once.
    EXPECT_EQ(urls.opened, QStringList{u"app-settings:"_qs});
    EXPECT_TRUE(
        logged(userAlertLines(),
               u"Cannot Access Camera: Change your camera privacy settings by tapping on Settings."_qs));

    // Cancel opens nothing.
    auto photos = AlertViewUtils::showPhotosPrivacyDeniedError();
    // The camera alert had a Cancel button of the same name, so the check on photos below confirms
    // that the tap reached the right alert.
    uitest::tap(*window->findChild<Button*>(QStringLiteral("AlertAction:Cancel")));
    EXPECT_FALSE(photos->isVisible());
    // Still the one entry from the camera alert's Settings button.
    EXPECT_EQ(urls.opened.size(), 1);
}

TEST_F(Alerts, ControllerFactoriesBuildTheirActionsInOrder) {
    auto withCancel = AlertControllerUtils::alertControllerWithCancelActionFromTitle(u"Delete?"_qs, u"All"_qs,
                                                                                     u"Delete"_qs);
    // The given action comes first and Cancel is added after it, which is why index 1 is checked
    // for the Cancel style.
    EXPECT_EQ(actionTitles(*withCancel), (QStringList{u"Delete"_qs, u"Cancel"_qs}));
    EXPECT_EQ(withCancel->actions()[1]->style(), AlertActionStyle::Cancel);
    EXPECT_EQ(withCancel->preferredStyle(), AlertControllerStyle::Alert);

    auto empty = AlertControllerUtils::alertControllerForEmptyEventTitleError();
    EXPECT_EQ(empty->title(), u"Please Enter an Event Title"_qs);
    EXPECT_TRUE(empty->message().isEmpty());
    EXPECT_EQ(actionTitles(*empty), QStringList{u"Close"_qs});
    // Close has the default style here, unlike the Close of the attachment alert, which is a
    // cancel action.
    EXPECT_EQ(empty->actions()[0]->style(), AlertActionStyle::Default);

    // The format keys' texts with the application's name.
    auto notInstalled = AlertControllerUtils::alertControllerForAppNotInstalledErrorForApp(u"Ombrel"_qs);
    EXPECT_EQ(notInstalled->title(), u"Ombrel Not Installed"_qs);
    EXPECT_EQ(notInstalled->message(), u"Install Ombrel to import these settings."_qs);

    // The privacy controller: "Cancel" then "Settings", which opens the settings page when tapped.
    OpenedUrls urls;
    auto privacy = AlertControllerUtils::alertControllerForContactsPrivacyDeniedError();
    EXPECT_EQ(actionTitles(*privacy), (QStringList{u"Cancel"_qs, u"Settings"_qs}));
    // The factory only builds the controller; it has to be presented before its button can be
    // tapped.
    root->presentViewController(privacy, false);
    uitest::tap(*privacy->buttonForAction(*privacy->actions()[1]));
    // The action may run after the tap has returned, so the test waits for the URL before
    // comparing.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !urls.opened.isEmpty(); }));
    EXPECT_EQ(urls.opened, QStringList{u"app-settings:"_qs});
}

TEST_F(Alerts, StoreAlertsOfAnUnmanagedOrAppStoreBuildSendTheUserToTheAppStore) {
    OpenedUrls urls;
    // Both build targets are expected to give the same texts and to lead to the same page.
    for (int target : {0, 1}) {
        // This override is global state and stays until it is cleared with nullopt after the loop;
        // left set, it would carry over into later tests.
        mgmt::detail::setBuildTargetForTesting(target);
        auto missing = AlertControllerUtils::alertControllerForOmbrelNotInstalledError();
        EXPECT_EQ(missing->title(), u"Ombrel Not Found"_qs);
        EXPECT_EQ(missing->message(), u"Please install Ombrel from the App Store"_qs);
        EXPECT_EQ(actionTitles(*missing), (QStringList{u"Go to App Store"_qs, u"Cancel"_qs}));
        auto old = AlertControllerUtils::alertControllerForOldOmbrelAppInstalledError();
        EXPECT_EQ(old->message(),
                  u"Please go to the App Store and upgrade to the latest version of Ombrel."_qs);
        root->presentViewController(old, false);
        // Index 0 is the action that opens the store. The missing-application alert is built but
        // not presented, so it adds no URL.
        uitest::tap(*old->buttonForAction(*old->actions()[0]));
    }
    mgmt::detail::setBuildTargetForTesting(std::nullopt);
    // Two copies of the store address, one for the tap in each round of the loop.
    EXPECT_EQ(urls.opened, QStringList(2, AlertControllerUtils::ombrelAppStoreUrl().absoluteString()));
}

TEST_F(Alerts, ScreenFailureAlertsArePresentedAndLogged) {
    auto alert = ViewControllerAlertController::presentCannotOpenAttachmentAlertController(*root);
    EXPECT_EQ(root->presentedViewController(), alert.get());
    // The title holds a no-break space, which must match exactly here; in the log check below,
    // logged() turns it into a plain space.
    EXPECT_EQ(alert->title(), u"Sorry, Teku Mail Could\u00A0Not Open the attachment"_qs);
    EXPECT_EQ(actionTitles(*alert), QStringList{u"Close"_qs});
    EXPECT_EQ(alert->actions()[0]->style(), AlertActionStyle::Cancel);
    saveScreenshot(QStringLiteral("alert-cannot-open-attachment"));
    uitest::tap(*alert->buttonForAction(*alert->actions()[0]));
    // Waits until root presents nothing, because the next alert is expected directly on root.
    EXPECT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() == nullptr; }));

    // The account alert is presented but not logged.
    auto account = ViewControllerAlertController::presentAccountNotFoundAlertController(*root);
    EXPECT_EQ(root->presentedViewController(), account.get());
    EXPECT_EQ(actionTitles(*account), QStringList{u"OK"_qs});
    // A second failure goes over the first.
    auto network = ViewControllerAlertController::presentNetworkUnavailableAlertController(*root);
    // Root is already presenting the account alert, so the new one is presented by that alert and
    // not by root.
    EXPECT_EQ(account->presentedViewController(), network.get());

    // A screen that is not on screen builds and logs the alert without presenting it.
    auto offscreen = std::make_shared<ViewController>();
    auto email = ViewControllerAlertController::presentEmailNotAvailableAlertController(*offscreen);
    EXPECT_EQ(offscreen->presentedViewController(), nullptr);
    const QStringList log = userAlertLines();
    // This alert has no message, so its line ends at the colon once the trailing blank is gone.
    EXPECT_TRUE(logged(log, alert->title() + u":"_qs));
    EXPECT_TRUE(logged(log, email->title() + u": "_qs + email->message()));
    // A search for part of a line, so it would catch the account alert's title with whatever
    // message followed it.
    EXPECT_TRUE(log.filter(u"Account Not Found"_qs).isEmpty());
}

TEST_F(Alerts, NoBrowserAlertOnlyForTappedWebLinksTheSystemFailedToOpen) {
    struct Case {
        QString url;
        int action, navigation;
        bool alert;
    };
    // The alert needs three things together: a web scheme in either case, action 3 and navigation
    // 0. The last two rows each change one number of an otherwise matching call and expect no
    // alert; mailto and tel fail on the scheme.
    const std::vector<Case> cases = {
        {u"https://example.com/a"_qs, 3, 0, true}, {u"HTTP://example.com"_qs, 3, 0, true},
        {u"mailto:a@example.com"_qs, 3, 0, false}, {u"tel:123"_qs, 3, 0, false},
        {u"https://example.com"_qs, 3, 5, false},  {u"https://example.com"_qs, 2, 0, false},
    };
    for (const auto& c : cases) {
        // The parsed URL is dereferenced unchecked, so each address in the table has to be one
        // that parses.
        auto shown = ViewControllerURLErrors::showOptionalFailureMessageForURL(
            *root, *fnd::Url::fromString(c.url), c.action, c.navigation);
        EXPECT_EQ(shown != nullptr, c.alert) << c.url.toStdString();
        if (shown) {
            EXPECT_EQ(shown->title(), u"No Browser Installed"_qs);
            EXPECT_EQ(root->topmostViewController(), shown.get());
            // Leaves root free, so that the next case starts without an alert on screen.
            root->dismissViewControllerAnimated(false);
        }
    }
    // Read once after the loop. It shows that the line was logged, not how often, although two of
    // the cases raise the alert.
    EXPECT_TRUE(logged(
        userAlertLines(),
        u"No Browser Installed: Please install Teku Web or another web browser to open this link."_qs));
}

} // namespace alerts_test
