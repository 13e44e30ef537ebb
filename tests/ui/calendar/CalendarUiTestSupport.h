// What the calendar screen tests share: a real store with the logged-on account and its calendar
// folder, events saved for real at local wall-clock times; stand-ins for the screens other areas
// build (event details, the new-event editor) that record what the calendar asks of them; a
// recording account controller; and a folder of device calendars in the vdir layout.
#pragma once

#include "../folderrefresh/RecordingSyncService.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "calendar/CalendarItem.h"
#include "calendar/NativeCalendarManager.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/calendar/CalendarScreens.h"
#include "ui/calendar/OverlayNavigationView.h"
#include "ui/calendar/PersonalCalendarThemes.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "util/CalendarSharedCalendar.h"
#include "util/UserDefaultsTKUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>

namespace calendar_ui_test_support {

using namespace Qt::StringLiterals;

// A local wall-clock time of the day `days` from today (the shared calendar's zone).
inline fnd::Date localTime(int days, int hour, int minute = 0) {
    const fnd::Calendar& calendar = CalendarSharedCalendar::sharedCalendar();
    fnd::DateComponents parts = calendar.components(
        fnd::CalendarUnit::Year | fnd::CalendarUnit::Month | fnd::CalendarUnit::Day, fnd::Date::now());
    parts.day = *parts.day + days;
    parts.hour = hour;
    parts.minute = minute;
    parts.second = 0;
    return *calendar.dateFromComponents(parts);
}

inline fnd::Date startOfDay(int days) {
    return localTime(days, 0, 0);
}

// The view of the window with that accessibility identifier (or object name), as a T.
template <class T = ui::View> T* find(ui::Window& window, const QString& identifier) {
    return dynamic_cast<T*>(window.findChild<QWidget*>(identifier));
}

// Taps the calendar screen's title, then the view switcher's row of that name; waits for the
// switcher to go.
inline void chooseView(ui::Window& window, const QString& row) {
    auto* title = find<ui::Button>(window, u"CalendarNavigationButtonIdentifier"_s);
    ASSERT_TRUE(title);
    uitest::tap(*title);
    auto* overlay = find<OverlayNavigationView>(window, u"CalendarViewSwitcher"_s);
    ASSERT_TRUE(overlay);
    window.layoutIfNeeded();
    auto* cell = find(*overlay->selectionTableView()->window(), row);
    ASSERT_TRUE(cell) << row.toStdString();
    uitest::tap(*cell);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !find<OverlayNavigationView>(window, u"CalendarViewSwitcher"_s); }));
}

// Waits until the reveal that pages a view has slid away: while it runs, the picture of the old
// page lies in a box of the view's frame just above it, one that takes no touches.
inline void waitForTheReveal(ui::View& paged) {
    ASSERT_TRUE(paged.superview());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto& siblings = paged.superview()->subviews();
        const auto at = std::find_if(siblings.begin(), siblings.end(),
                                     [&](const std::shared_ptr<ui::View>& v) { return v.get() == &paged; });
        return at == siblings.end() || at + 1 == siblings.end() || (*(at + 1))->isUserInteractionEnabled() ||
               (*(at + 1))->frame() != paged.frame();
    }));
}

// The logged-on account with its calendar folder, in a store of the case's own with merges on.
class CalendarStore {
public:
    // `busyTimeoutMilliseconds`: how long a save waits for a write lock held elsewhere (the store's
    // own default when none).
    explicit CalendarStore(std::optional<int> busyTimeoutMilliseconds = std::nullopt) {
        EXPECT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        if (busyTimeoutMilliseconds) {
            auto coordinator = store::PersistentStoreCoordinator::create(stack_->managedObjectModel());
            auto options = PersistentStoreCoordinatorUtils::tekuMailPersistentStoreOptions();
            options.busyTimeoutMilliseconds = *busyTimeoutMilliseconds;
            EXPECT_TRUE(coordinator->addPersistentStore(stack_->storePath(), options));
            stack_->setPersistentStoreCoordinator(coordinator);
        }
        StoreStack::setSharedInstance(stack_);
        TKUserManager::resetSharedInstanceForTesting();
        Settings::clearCachedSettings();
        context = stack_->managedObjectContext();
        account = TKExchangeAccount::createAccountWithHostname(u"mail.example.test"_s, u"https"_s, 443,
                                                               u"me"_s, QString(), QString(), false, context);
        account->setPrimarySMTPAddress(u"me@example.test"_s);
        calendar = Folder::createFolderWithDisplayName(u"Calendar"_s, u"calendar"_s, u"0"_s,
                                                       FolderTypeCalendar, u"1"_s, account);
        EXPECT_TRUE(context->save());
        TKUserManager::sharedInstance().setLoggedOnAccountId(account->accountId());
        stack_->registerForSaveMerges();
    }
    ~CalendarStore() {
        stack_->unregisterForSaveMerges();
        TKUserManager::resetSharedInstanceForTesting();
        StoreStack::setSharedInstance(nullptr);
        context.reset();
        stack_.reset();
    }
    CalendarItemPtr addEvent(const QString& subject, fnd::Date start, fnd::Date end, bool allDay = false,
                             qint32 responseType = 1) {
        auto item = CalendarItem::insertInManagedObjectContext(context);
        item->setItemId(u"event-%1"_s.arg(++serial_));
        item->setUid(u"uid-%1"_s.arg(serial_));
        item->setSubject(subject);
        item->setStart(start);
        item->setEnd(end);
        item->setIsAllDayEvent(allDay);
        item->setResponseType(responseType);
        item->setExchangeAccount(account);
        item->setFolder(calendar);
        EXPECT_TRUE(context->save());
        return item;
    }

    store::ManagedObjectContextPtr context;
    std::shared_ptr<TKExchangeAccount> account;
    std::shared_ptr<Folder> calendar;

private:
    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    int serial_ = 0;
};

// The event details screen of another area: shows the subject of the item it is given.
class RecordingDetails : public EventDetailsScreen {
public:
    struct Reload {
        CalendarItemPtr item;
        bool temporary = false;
        bool hasDeletedCallback = false;
    };
    void viewDidLoad() override {
        view()->setBackgroundColor(Qt::white);
        label_ = std::make_shared<ui::Label>(QRectF(16, 16, 300, 30));
        label_->setAccessibilityIdentifier(u"RecordingDetailsSubject"_s);
        view()->addSubview(label_);
        show();
    }
    void reloadWithCalendarItem(const CalendarItemPtr& item, DeletedCallback deleted,
                                bool temporary) override {
        reloads.push_back({item, temporary, bool(deleted)});
        deletedCallback = std::move(deleted);
        shown = item;
        if (isViewLoaded())
            show();
    }
    void setDisplayDelegate(std::weak_ptr<EventDetailsDisplayDelegate> delegate) override {
        displayDelegate = std::move(delegate);
    }
    QString shownSubject() const { return shown ? shown->subject() : QString(); }

    std::vector<Reload> reloads;
    CalendarItemPtr shown;
    DeletedCallback deletedCallback;
    std::weak_ptr<EventDetailsDisplayDelegate> displayDelegate;

private:
    void show() {
        if (label_)
            label_->setText(shown ? shown->subject() : QString());
    }
    std::shared_ptr<ui::Label> label_;
};

// The new-event editor of another area.
class RecordingEditor : public EventEditorScreen {
public:
    void editNewCalendarItemWithStartDate(fnd::Date start) override { starts.push_back(start); }
    std::shared_ptr<MultiActionBarButtonItem> saveButton() override { return save_; }
    std::shared_ptr<MultiActionBarButtonItem> cancelButton() override { return cancel_; }

    std::vector<fnd::Date> starts;

private:
    std::shared_ptr<MultiActionBarButtonItem> save_ = std::make_shared<MultiActionBarButtonItem>();
    std::shared_ptr<MultiActionBarButtonItem> cancel_ = std::make_shared<MultiActionBarButtonItem>();
};

// The account controller as the calendar screen sees it.
using RecordingSync = foldersync_test::RecordingSyncService;

// Device calendars in the vdir layout: source/calendar/*.ics, set as the manager's root.
class DeviceCalendars {
public:
    DeviceCalendars() {
        EXPECT_TRUE(root_.isValid());
        fnd::UserDefaults::standardUserDefaults().setStringForKey(
            root_.path(), QString::fromUtf16(NativeCalendarManager::kNativeCalendarRootKey));
    }
    ~DeviceCalendars() {
        fnd::UserDefaults::standardUserDefaults().removeObjectForKey(
            QString::fromUtf16(NativeCalendarManager::kNativeCalendarRootKey));
        NativeCalendarManager::sharedInstance().eventStore().setAccessPrompt({});
    }
    void addCalendar(const QString& source, const QString& sourceTitle, const QString& calendar,
                     const QString& calendarTitle) {
        const QDir dir(root_.filePath(source + u'/' + calendar));
        EXPECT_TRUE(QDir().mkpath(dir.path()));
        write(root_.filePath(source + u"/displayname"_s), sourceTitle.toUtf8());
        write(dir.filePath(u"displayname"_s), calendarTitle.toUtf8());
    }
    // A timed event (UTC times written from local ones).
    void addEvent(const QString& source, const QString& calendar, const QString& uid, const QString& summary,
                  fnd::Date start, fnd::Date end) {
        const auto stamp = [](fnd::Date d) {
            return d.toQDateTime().toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s).toLatin1();
        };
        write(root_.filePath(source + u'/' + calendar + u'/' + uid + u".ics"_s),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//vesquor tests//EN\r\nBEGIN:VEVENT\r\nUID:" +
                  uid.toUtf8() + "\r\nSUMMARY:" + summary.toUtf8() + "\r\nDTSTART:" + stamp(start) +
                  "\r\nDTEND:" + stamp(end) + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    }
    static void setAccess(const QString& status) {
        fnd::UserDefaults::standardUserDefaults().setStringForKey(
            status, QString::fromUtf16(NativeCalendarManager::kNativeCalendarAccessStatusKey));
    }
    QString path() const { return root_.path(); }

private:
    static void write(const QString& path, const QByteArray& text) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(text);
    }
    QTemporaryDir root_;
};

} // namespace calendar_ui_test_support
