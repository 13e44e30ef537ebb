// The phone as the application composes it (ApplicationComposition::compose(), no stand-in for any
// screen): the mail client's window with the menu layer above it, its tab at its resting place over
// the Inbox, the Mailboxes and the Settings, shot through the window surface in the phone's looks
// (left to right and right to left, the default and the largest text). The tab floats over every
// screen: the look checks read it against the rows under it, whose text and icons it must leave
// clear (a wider tab covered the Settings' and the Mailboxes' rows at its height).
#include "ComposedMailbox.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShellServices.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WindowSurface.h"
#include "ui/home/MailInterface.h"
#include "ui/home/MailPanes.h"
#include "ui/home/SlideOutMenuViewController.h"
#include "ui/maillist/FolderSelectorViewController.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <optional>

namespace composed_phone_test {

using namespace Qt::StringLiterals;

class ComposedPhone : public composedlooks::ComposedFixture {
protected:
    // A click at the middle of what the window shows under the name (see uitest::findVisible),
    // delivered to the desktop window that holds it: the surface, where the menu layer lies above
    // the content.
    static ::testing::AssertionResult tapOn(ui::Window& in, const QString& name) {
        QString why;
        ui::View* view = uitest::findVisible(in, name, &why);
        if (!view)
            return ::testing::AssertionFailure() << name.toStdString() << ": " << why.toStdString();
        QWidget* holder = in.QWidget::window();
        QWindow* handle = holder->windowHandle();
        if (!handle)
            return ::testing::AssertionFailure() << "the window is not on the desktop";
        const QPointF point = uitest::visibleRectInWindow(*view, in).center();
        QTest::mouseClick(handle, Qt::LeftButton, {}, in.mapTo(holder, point.toPoint()));
        in.layoutIfNeeded();
        return ::testing::AssertionSuccess();
    }
    // Whether the window shows a list of at least `rows` rows in its first section.
    static bool showsRows(ui::Window& in, int rows) {
        in.layoutIfNeeded();
        for (QWidget* widget : in.findChildren<QWidget*>())
            if (auto* table = dynamic_cast<ui::TableView*>(widget); table && table->isVisible() &&
                                                                    table->numberOfSections() > 0 &&
                                                                    table->numberOfRowsInSection(0) >= rows)
                return true;
        return false;
    }
};

TEST_F(ComposedPhone, TheMenuTabLeavesTheRowsOfTheInboxMailboxesAndSettingsClear) {
    const QString subjects[] = {u"Budget 2027"_s,    u"Lunch on Friday"_s,   u"Release notes"_s,
                                u"Offsite agenda"_s, u"Quarterly figures"_s, u"Team photos"_s,
                                u"Travel plans"_s,   u"Board minutes"_s};
    double minutes = 5;
    for (const QString& subject : subjects) {
        mailbox_.add(subject, u"Ann Lee"_s, minutes, minutes > 100);
        minutes *= 2;
    }
    // Enough folders that rows lie under the tab's resting place, the Junk folder among them.
    mailbox_.addFolder(u"Drafts"_s, FolderTypeDrafts);
    mailbox_.addFolder(u"Sent Items"_s, FolderTypeSentItems);
    mailbox_.addFolder(u"Deleted Items"_s, FolderTypeDeletedItems);
    mailbox_.addFolder(u"Archive"_s, FolderTypeUserCreatedMail);
    mailbox_.addFolder(u"Projects"_s, FolderTypeUserCreatedMail);
    mailbox_.addFolder(u"Receipts"_s, FolderTypeUserCreatedMail);
    mailbox_.addFolder(u"Junk E-mail"_s, FolderTypeUserCreatedMail);
    mailbox_.addFolder(u"Travel"_s, FolderTypeUserCreatedMail);
    mailbox_.addFolder(u"Vendors"_s, FolderTypeUserCreatedMail);
    const uitest::Look looks[] = {
        {ui::UserInterfaceIdiom::Phone, false, false},
        {ui::UserInterfaceIdiom::Phone, true, false},
        {ui::UserInterfaceIdiom::Phone, false, true},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name().toStdString());
        ApplicationComposition& composition = composeIn(look, true);
        // The window steps of the start-up chain once an account is signed on (its engines and
        // syncs left out: nothing is fetched): the application's window in the surface, the mail
        // list's navigation as its root, the menu layer above it.
        const auto main = composition.delegate->appWindow();
        composition.delegate->setWindow(main);
        ASSERT_TRUE(composition.shell->setMainWindow);
        composition.shell->setMainWindow(main);
        ASSERT_TRUE(composition.shell->messageFolderNavigationController);
        main->setRootViewController(composition.shell->messageFolderNavigationController());
        main->makeKeyAndVisible();
        composition.shell->showMenuWindow();
        const auto& layer = composition.home.mailInterface->menuWindowIPhone();
        ASSERT_TRUE(layer);
        const auto& slideOut = composition.home.mailInterface->slideOutMenuViewController();
        ASSERT_TRUE(slideOut);
        ASSERT_FALSE(slideOut->grabTabHidden());
        ASSERT_TRUE(testsupport::waitUntil([&] { return showsRows(*main, int(std::size(subjects))); }));
        uitest::saveScreenshot(ui::WindowSurface::mainSurface(), u"composed_phone_inbox_"_s + look.name());

        ASSERT_TRUE(tapOn(*main, u"folderButtonIdentifier"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            auto* navigation = dynamic_cast<ui::NavigationController*>(main->rootViewController().get());
            return navigation &&
                   dynamic_cast<FolderSelectorViewController*>(navigation->topViewController()) &&
                   uitest::findVisible(*main, u"Junk E-mail"_s) != nullptr;
        }));
        uitest::saveScreenshot(ui::WindowSurface::mainSurface(),
                               u"composed_phone_mailboxes_"_s + look.name());

        ASSERT_TRUE(tapOn(*layer, u"GrabTab"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            layer->layoutIfNeeded();
            return slideOut->menuShown() && slideOut->percentMenuShown() >= 0.999;
        }));
        ASSERT_TRUE(tapOn(*layer, u"kSettingsButtonIdentifier"_s));
        const auto panes = composition.home.mailInterface->panes();
        ASSERT_TRUE(panes);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return main->rootViewController() == panes->settingsNavigationController() &&
                   !slideOut->menuShown() && uitest::findVisible(*main, u"S/MIME"_s) != nullptr;
        }));
        uitest::saveScreenshot(ui::WindowSurface::mainSurface(), u"composed_phone_settings_"_s + look.name());
    }
}

} // namespace composed_phone_test
