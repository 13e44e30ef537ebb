// The tablet as the application composes it (ApplicationComposition::compose(), no stand-in for any
// pane): the home container's menu column and the mail list beside the message pane, before and after a
// message is chosen, and the calendar beside its event details, in the tablet's looks (left to right and
// right to left, the default and the largest text), for a person to look at; the harness's look checks run on
// every shot. The screen tests of one area shoot their own screen beside recording panes; these shots show
// what a user sees beside it.
#include "ComposedMailbox.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "calendar/CalendarItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/ui/TableView.h"
#include "ui/home/ContainerViewController.h"
#include "ui/home/MailInterface.h"
#include "ui/messageview/MessageViewController.h"

#include <gtest/gtest.h>
#include <optional>

namespace composed_tablet_test {

using namespace Qt::StringLiterals;

using ComposedTablet = composedlooks::ComposedFixture;

// The mail pane of the composed application: the Inbox beside the message pane (its placeholder
// while no message is chosen), then a message chosen, in each tablet look.
TEST_F(ComposedTablet, TheMailListBesideTheMessagePane) {
    mailbox_.add(u"Budget 2027"_s, u"Ann Lee"_s, 5, false);
    mailbox_.add(u"Lunch on Friday"_s, u"Bob Builder"_s, 70, true);
    mailbox_.add(u"Release notes"_s, u"Frank Ocean"_s, 60 * 30, false);
    const uitest::Look looks[] = {
        {ui::UserInterfaceIdiom::Pad, false, false},
        {ui::UserInterfaceIdiom::Pad, true, false},
        {ui::UserInterfaceIdiom::Pad, false, true},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name().toStdString());
        ApplicationComposition& composition = composeIn(look);
        ASSERT_TRUE(composition.home.mailInterface);
        // The tablet's container, as the shell shows it once an account is signed on: the menu column
        // beside the mail pane.
        const auto container = composition.home.mailInterface->containerViewController(mailbox_.context);
        ASSERT_TRUE(container);
        show(container);
        container->didTapMailButton();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            for (QWidget* widget : window->findChildren<QWidget*>())
                if (auto* table = dynamic_cast<ui::TableView*>(widget);
                    table && table->numberOfSections() > 0 && table->numberOfRowsInSection(0) == 3)
                    return true;
            return false;
        }));
        saveScreenshot(u"composed_tablet_mail_"_s + look.name());
        ASSERT_TRUE(uitest::activate(*window, u"Lunch on Friday"_s));
        MessageViewController* pane = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            for (QWidget* widget : window->findChildren<QWidget*>())
                if (auto* view = dynamic_cast<ui::View*>(widget))
                    if (auto* shown = dynamic_cast<MessageViewController*>(view->viewController()))
                        if (shown->message() && shown->message()->subject() == u"Lunch on Friday"_s)
                            pane = shown;
            return pane != nullptr;
        }));
        saveScreenshot(u"composed_tablet_mail_chosen_"_s + look.name());
    }
}

// The calendar pane of the composed application: the day view beside the event details the
// calendar shows for the day's first event, in each tablet look.
TEST_F(ComposedTablet, TheCalendarBesideItsEventDetails) {
    mailbox_.addEvent(u"Design review"_s, 10, 2);
    mailbox_.addEvent(u"Customer call"_s, 11, 2);
    const uitest::Look looks[] = {
        {ui::UserInterfaceIdiom::Pad, false, false},
        {ui::UserInterfaceIdiom::Pad, true, false},
        {ui::UserInterfaceIdiom::Pad, false, true},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name().toStdString());
        ApplicationComposition& composition = composeIn(look);
        ASSERT_TRUE(composition.home.mailInterface);
        const auto container = composition.home.mailInterface->containerViewController(mailbox_.context);
        ASSERT_TRUE(container);
        show(container);
        container->didTapCalendarButton();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            QString why;
            return uitest::findVisible(*window, u"Design review"_s, &why) != nullptr;
        }));
        saveScreenshot(u"composed_tablet_calendar_"_s + look.name());
    }
}

} // namespace composed_tablet_test
