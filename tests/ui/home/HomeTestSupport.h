// What the container and menu tests share: a real store with the logged-on account, its Inbox and
// calendar, unread mail and events saved for real; the application's screens as plain coloured
// screens that record what the menus ask of them; the device set-up (idiom, screen, direction); taps
// and drags delivered through the window surface as Qt events; and screenshots.
#pragma once

#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "calendar/CalendarItem.h"
#include "mail/MessageItem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSurface.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/home/MailInterface.h"
#include "ui/home/MailPanes.h"

#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace home_test_support {

using namespace Qt::StringLiterals;

// A screen filled with one colour and its name in the middle.
inline std::shared_ptr<ui::ViewController> colouredScreen(const QString& name, const QColor& colour) {
    auto screen = std::make_shared<ui::ViewController>();
    screen->setTitle(name);
    screen->view()->setBackgroundColor(colour);
    auto label = std::make_shared<ui::Label>();
    label->setText(name);
    label->setTextColor(Qt::white);
    label->sizeToFit();
    label->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                               ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin);
    label->setCenter(screen->view()->bounds().center());
    screen->view()->addSubview(label);
    screen->view()->setAccessibilityIdentifier(name);
    return screen;
}

// The application's screens, recording the calls the menus make.
class RecordingPanes : public MailPanes {
public:
    std::shared_ptr<ui::ViewController> mail = colouredScreen(u"Mail"_s, QColor(0x2E, 0x6F, 0xB5));
    std::shared_ptr<ui::ViewController> calendar = colouredScreen(u"Calendar"_s, QColor(0x3C, 0x9A, 0x5F));
    std::shared_ptr<ui::ViewController> contacts = colouredScreen(u"Contacts"_s, QColor(0xC0, 0x7A, 0x2A));
    std::shared_ptr<ui::ViewController> settingsScreen =
        colouredScreen(u"Settings"_s, QColor(0x77, 0x77, 0x77));
    std::shared_ptr<ui::NavigationController> settings =
        std::make_shared<ui::NavigationController>(settingsScreen);
    int calendarSyncs = 0;
    int settingsUpdates = 0;
    QStringList syncedAccounts;
    bool syncing = false;

    std::shared_ptr<ui::ViewController> mailSplitViewController() override { return mail; }
    std::shared_ptr<ui::ViewController> calendarNavigationController() override { return calendar; }
    std::shared_ptr<ui::ViewController> contactsSplitViewController() override { return contacts; }
    std::shared_ptr<ui::ViewController> settingsNavigationController() override { return settings; }
    std::shared_ptr<ui::ViewController> messageFolderNavigationController() override { return mail; }
    std::shared_ptr<ui::ViewController> contactsNavigationController() override { return contacts; }
    std::shared_ptr<ui::ViewController> settingsViewController() override { return settingsScreen; }
    void updateSettings() override { ++settingsUpdates; }
    void triggerCalendarSyncFromServer() override { ++calendarSyncs; }
};

// The mail interface as the composition makes it, over the test's store: the logged-on account of
// the user manager, the syncs recorded by the panes (and `syncing` their answer), the panes set; the
// portrait-only navigations hold it in portrait until the case ends.
class RecordingInterface {
public:
    RecordingInterface(const std::shared_ptr<RecordingPanes>& panes, store::ManagedObjectContextPtr context) {
        HomeServices services;
        services.loggedOnAccountId = [] { return TKUserManager::sharedInstance().loggedOnAccountId(); };
        const std::weak_ptr<RecordingPanes> weak = panes;
        services.syncAutoUpdateFolders = [weak](const QString& accountId) {
            if (const auto recording = weak.lock())
                recording->syncedAccounts << accountId;
        };
        services.isAccountBeingSynced = [weak](const QString&) {
            const auto recording = weak.lock();
            return recording && recording->syncing;
        };
        shell = std::make_shared<MailInterface>(std::move(services), [context] { return context; });
        shell->setPanes(panes);
        AppPortraitNavigationController::setWillDisplayLockedViewControllerHandler(
            [weakShell = std::weak_ptr<MailInterface>(shell)] {
                if (const auto held = weakShell.lock())
                    held->willDisplayLockedViewController();
            });
    }
    ~RecordingInterface() {
        AppPortraitNavigationController::setWillDisplayLockedViewControllerHandler(nullptr);
        shell->reset();
        QCoreApplication::sendPostedEvents();
    }
    RecordingInterface(const RecordingInterface&) = delete;
    RecordingInterface& operator=(const RecordingInterface&) = delete;

    std::shared_ptr<MailInterface> shell;
};

// A store with the logged-on account, its Inbox and its calendar.
class MailStore {
public:
    MailStore() {
        EXPECT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        StoreStack::setSharedInstance(stack_);
        context = stack_->managedObjectContext();
        account = TKExchangeAccount::createAccountWithHostname(u"mail.example.test"_s, u"https"_s, 443,
                                                               u"me"_s, QString(), QString(), false, context);
        inbox = Folder::createFolderWithDisplayName(u"Inbox"_s, u"inbox"_s, u"0"_s, FolderTypeInbox, u"1"_s,
                                                    account);
        calendar = Folder::createFolderWithDisplayName(u"Calendar"_s, u"calendar"_s, u"0"_s,
                                                       FolderTypeCalendar, u"1"_s, account);
        EXPECT_TRUE(context->save());
        TKUserManager::sharedInstance().setLoggedOnAccountId(account->accountId());
        stack_->registerForSaveMerges();
    }
    ~MailStore() {
        stack_->unregisterForSaveMerges();
        TKUserManager::resetSharedInstanceForTesting();
        StoreStack::setSharedInstance(nullptr);
        context.reset();
        stack_.reset();
    }
    // Saves `count` unread messages (and one read one) into the Inbox.
    void addUnread(int count) {
        for (int i = 0; i <= count; ++i) {
            auto m = MessageItem::insertInManagedObjectContext(context);
            m->setItemId(u"m%1-%2"_s.arg(serial_++).arg(i));
            m->setSubject(u"Message %1"_s.arg(i));
            m->setDateTimeReceived(fnd::Date::now());
            m->setParentFolder(inbox);
            m->setExchangeAccount(account);
            m->setIsReadValue(i == count);
        }
        EXPECT_TRUE(context->save());
    }
    // Runs `work` in a worker context of its own thread and saves it, as a sync does; the save reaches
    // the main context through the stack's merges.
    void onWorker(const std::function<void(const store::ManagedObjectContextPtr&)>& work) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            auto worker = ManagedObjectContextUtils::createContext();
            work(worker);
            EXPECT_TRUE(worker->save());
            done = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return done.load(); }, 30));
        worker.join();
    }
    std::shared_ptr<CalendarItem> addEvent(fnd::Date start, double seconds, bool allDay) {
        auto item = CalendarItem::insertInManagedObjectContext(context);
        item->setItemId(u"event-%1"_s.arg(serial_++));
        item->setUid(u"uid-%1"_s.arg(serial_));
        item->setSubject(u"Event"_s);
        item->setStart(start);
        item->setEnd(start.addingTimeInterval(seconds));
        item->setIsAllDayEvent(allDay);
        item->setExchangeAccount(account);
        item->setFolder(calendar);
        EXPECT_TRUE(context->save());
        return item;
    }

    store::ManagedObjectContextPtr context;
    std::shared_ptr<TKExchangeAccount> account;
    std::shared_ptr<Folder> inbox;
    std::shared_ptr<Folder> calendar;

private:
    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    int serial_ = 0;
};

// Idiom, screen size and layout direction for one case; all restored at the end.
class DeviceSetUp {
public:
    DeviceSetUp(ui::UserInterfaceIdiom idiom, QSizeF screen, bool rtl) {
        ui::Device::currentDevice().setUserInterfaceIdiom(idiom);
        ui::Screen::mainScreen().setBounds(screen);
        ui::Screen::mainScreen().setScale(1.0);
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(
            rtl ? ui::LayoutDirection::RightToLeft : ui::LayoutDirection::LeftToRight);
        QLocale::setDefault(QLocale(u"en_US"_s));
        ui::WindowSurface::mainSurface().setGeometry(QRect(QPoint(), screen.toSize()));
    }
    ~DeviceSetUp() {
        ui::Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
        ui::Screen::mainScreen().setBounds(std::nullopt);
        ui::Screen::mainScreen().setScale(std::nullopt);
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(
            ui::LayoutDirection::LeftToRight);
        QLocale::setDefault(QLocale::c());
        QCoreApplication::sendPostedEvents();
    }
};

// Touches through the window surface: delivered to the widget Qt hits first, as a finger would.
inline QWidget* firstHit(const QPointF& point) {
    auto& surface = ui::WindowSurface::mainSurface();
    QWidget* hit = surface.firstHitAt(point);
    return hit ? hit : &surface;
}

inline void press(QWidget* target, const QPointF& point) {
    auto& surface = ui::WindowSurface::mainSurface();
    QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(&surface, point.toPoint()));
}

inline void moveTo(QWidget* target, const QPointF& point) {
    auto& surface = ui::WindowSurface::mainSurface();
    uitest::sendMove(target, QPointF(target->mapFrom(&surface, point.toPoint())),
                     QPointF(surface.mapToGlobal(point.toPoint())));
}

inline void release(QWidget* target, const QPointF& point) {
    auto& surface = ui::WindowSurface::mainSurface();
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(&surface, point.toPoint()));
}

inline void tapAt(const QPointF& point) {
    QWidget* target = firstHit(point);
    press(target, point);
    release(target, point);
}

// A drag in `steps` moves `pauseMs` apart (on the events' clock, which the pan's velocity reads),
// then an optional rest before the release.
inline void dragAt(const QPointF& from, const QPointF& to, int steps, int pauseMs, int restMs = 0) {
    QWidget* target = firstHit(from);
    press(target, from);
    for (int i = 1; i <= steps; ++i) {
        uitest::pause(pauseMs);
        moveTo(target, from + (to - from) * (double(i) / steps));
    }
    if (restMs > 0)
        uitest::pause(restMs);
    release(target, to);
}

// The view's frame in surface (screen) coordinates.
inline QRectF screenFrame(ui::View& view) {
    return view.convertRectToView(view.bounds(), nullptr);
}

} // namespace home_test_support
