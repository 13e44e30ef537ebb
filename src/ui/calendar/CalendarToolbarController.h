// The calendar screen's bottom toolbar: a Today button showing today's day number, the sync status
// line in the middle and an add button that opens the editor for a new event starting on the
// selected day at the current time of day. The day number follows day changes and clock or zone
// changes (the significant-time notice) without the toolbar being made again, in Eastern Arabic
// digits for an Arabic user interface. Main thread only.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/ObserverToken.h"
#include "ui/calendar/CalendarScreens.h"
#include "ui/toolkit/ToolbarControllers.h"

#include <QtCore/QString>
#include <memory>

class CalendarToolbarDelegate {
public:
    virtual ~CalendarToolbarDelegate() = default;
    // The day a new event starts on (00:00).
    virtual fnd::Date createEventDate() = 0;
    virtual void showAndSelectToday() = 0;
    virtual QString currentAccountId() = 0;
};

class CalendarToolbarController : public FolderStatusToolbarController,
                                  public std::enable_shared_from_this<CalendarToolbarController> {
public:
    using EditorFactory = decltype(CalendarScreenFactories::eventEditor);

    explicit CalendarToolbarController(EditorFactory eventEditor = {});

    std::shared_ptr<CalendarToolbarDelegate> calendarToolbarDelegate() const { return delegate_.lock(); }
    void setCalendarToolbarDelegate(std::weak_ptr<CalendarToolbarDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // Today, a space, the status line, a space, add.
    const ui::BarButtonItems& toolbarItems() override;
    const std::shared_ptr<ui::BarButtonItem>& todayButton();
    const std::shared_ptr<ui::BarButtonItem>& addMeetingButton();
    // Today's day of the month as the Today button shows it.
    static QString todayButtonText();

    void todayButtonPressed();
    // The editor for a new event, presented over the toolbar's navigation controller.
    void addButtonPressed();
    // The start a new event gets: the delegate's day at the current hour and minute, 0 seconds.
    fnd::Date newEventStartDate(fnd::Date now);
    void dismissViewController();
    void onSignificantTimeChangeOccurred();

private:
    EditorFactory editorFactory_;
    std::weak_ptr<CalendarToolbarDelegate> delegate_;
    std::shared_ptr<ui::BarButtonItem> todayButton_;
    std::shared_ptr<ui::BarButtonItem> addMeetingButton_;
    bool itemsMade_ = false;
    fnd::ObserverToken timeChangeObserver_;
};
