// Shared by the error-alert tests: a key window over a fresh store and account registry, a notifier
// of the case's own, a recorder of the lock-screen notices, the alert lines of the log, taps and
// typing on the alerts shown, and screenshots in the run's folder.
#pragma once

#include "LogCapture.h"
#include "ScreenHarness.h"
#include "SetupTestSupport.h"
#include "UiTestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "ews/EWSController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "store/StoreStack.h"
#include "ui/erroralerts/AuthFailedNotificationHandler.h"
#include "ui/erroralerts/CustomAlertView.h"
#include "ui/erroralerts/InAppErrorNotifier.h"

#include <QtCore/QDir>
#include <QtWidgets/QLineEdit>

namespace erroralertstest {

class RecordingPresenter : public AuthFailedNotificationPresenter {
public:
    void presentLocalNotificationNow(const AuthFailedLocalNotification& notification) override {
        presented.push_back(notification);
    }
    void cancelLocalNotification(const AuthFailedLocalNotification& notification) override {
        cancelled.push_back(notification);
    }
    std::vector<AuthFailedLocalNotification> presented;
    std::vector<AuthFailedLocalNotification> cancelled;
};

class ErrorAlertsTest : public setuptestsupport::SetupTest {
protected:
    // The notifier's services over the process's store, account controller, EWS engine and notices.
    static ErrorAlertServices services() {
        ErrorAlertServices services;
        services.mainContext = [] {
            const auto stack = StoreStack::sharedInstance();
            return stack ? stack->managedObjectContext() : nullptr;
        };
        services.accountController = &ASController::sharedInstance();
        services.changeEwsCredentials = [](const QString& accountId, const QString& username,
                                           const QString& domain, const QString& password) {
            EWSController::sharedInstance().changeCredentialsForEngineWithAccountId(accountId, username,
                                                                                    domain, password);
        };
        services.notices = &AuthFailedNotificationHandler::sharedInstance();
        return services;
    }
    void SetUp() override {
        SetupTest::SetUp();
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        presenter = std::make_shared<RecordingPresenter>();
        AuthFailedNotificationHandler::setPresenter(presenter);
        AuthFailedNotificationHandler::sharedInstance().reset();
        notifier = std::make_unique<InAppErrorNotifier>(services());
    }
    void TearDown() override {
        notifier.reset();
        AuthFailedNotificationHandler::setPresenter(nullptr);
        AuthFailedNotificationHandler::sharedInstance().reset();
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        root->dismissViewControllerAnimated(false);
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        SetupTest::TearDown();
    }

    // The alert on top of the screen now (null when none is up).
    ui::AlertController* topAlert() const {
        ui::ViewController* top = root.get();
        while (top->presentedViewController())
            top = top->presentedViewController();
        return top == root.get() ? nullptr : dynamic_cast<ui::AlertController*>(top);
    }
    QString topTitle() const { return topAlert() ? topAlert()->title() : QString(); }

    // A real tap on the button of the top alert.
    void tapButton(const QString& title) {
        window->layoutIfNeeded();
        auto* button =
            topAlert() ? topAlert()->view()->findChild<ui::Button*>(u"AlertAction:"_qs + title) : nullptr;
        ASSERT_NE(button, nullptr) << "no button " << title.toStdString() << " on "
                                   << topTitle().toStdString();
        uitest::tap(*button);
    }
    // Typed key by key into the first field of the top alert.
    void typeIntoField(const QString& text) {
        ASSERT_NE(topAlert(), nullptr);
        const auto fields = topAlert()->textFields();
        ASSERT_FALSE(fields.empty());
        uitest::tap(*fields.front());
        QTest::keyClicks(fields.front()->editor(), text);
        EXPECT_EQ(fields.front()->text(), text);
    }

    QImage saveScreenshot(const QString& name) { return uitest::saveScreenshot(*window, name); }

    static QStringList userAlertLines() {
        QStringList lines;
        for (const auto& line : testsupport::loggedLines())
            if (line.module == u"Vesquor.UserAlert" && line.level == 4)
                lines << line.text.simplified();
        return lines;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<RecordingPresenter> presenter;
    std::unique_ptr<InAppErrorNotifier> notifier;
};

} // namespace erroralertstest
