// Shared by the sign-on screen's tests with peers: finding a shown view by its identifier, typing
// into a field with real key events, tapping Sign On, and the alert a run ends with.
#pragma once

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "ui/settings/ExchangeAccountViewController.h"

#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace signontest {

template <class T = ui::View> T* shownNamed(ui::Window& window, const QString& identifier) {
    window.layoutIfNeeded();
    for (T* found : window.findChildren<T*>(identifier))
        if (found->isVisibleTo(&window))
            return found;
    return nullptr;
}

// A tap into the shown field of that identifier, then the text typed into it.
inline void typeInto(ui::Window& window, const char16_t* identifier, const QString& text) {
    auto* field = shownNamed<ui::TextField>(window, QString::fromUtf16(identifier));
    ASSERT_NE(field, nullptr) << QString::fromUtf16(identifier).toStdString();
    uitest::tap(*field);
    uitest::typeText(field->editor(), text);
}

// "Sign On" tapped (it must be enabled).
inline void tapSignOn(ExchangeAccountViewController& screen) {
    auto* button = dynamic_cast<ui::Button*>(screen.loginSaveBarBtnItem()->barView().get());
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(screen.loginSaveBarBtnItem()->isEnabled());
    uitest::tap(*button);
}

inline void typeCredentials(ui::Window& window, const QString& address, const QString& username,
                            const QString& password) {
    typeInto(window, ExchangeAccountViewController::kAddressFieldIdentifier, address);
    typeInto(window, ExchangeAccountViewController::kUsernameFieldIdentifier, username);
    typeInto(window, ExchangeAccountViewController::kPasswordFieldIdentifier, password);
}

// The address, user name and password typed, then "Sign On" tapped.
inline void typeAndSignOn(ui::Window& window, ExchangeAccountViewController& screen, const QString& address,
                          const QString& username, const QString& password) {
    typeCredentials(window, address, username, password);
    tapSignOn(screen);
}

// The first alert shown within the time (null when none came).
inline std::shared_ptr<ui::AlertView> waitForAlert(double seconds) {
    std::shared_ptr<ui::AlertView> shown;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            const auto alerts = ui::AlertView::visibleAlertViews();
            shown = alerts.empty() ? nullptr : alerts.front();
            return shown != nullptr;
        },
        seconds));
    return shown;
}

inline void closeAlerts() {
    for (const auto& alert : ui::AlertView::visibleAlertViews())
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
}

} // namespace signontest
