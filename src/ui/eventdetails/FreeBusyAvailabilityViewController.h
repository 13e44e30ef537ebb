// "Availability": suggested start times for a meeting from the free/busy texts the shared invitee
// list holds. Up to three sections: "Selected Schedule" (the current time with the names of those
// who conflict, only with conflicts), "All Available" (times everybody is free for the whole
// meeting) and "All Required Available" (times only the required people and the organizer are free,
// only with optional invitees). Three times show at first; "Show More..." shows ten more, and once
// the held data is used up it asks the server for the next week and appends it to each person's
// text at the end of the weeks held (a shorter text filled with "no data" first).
//
// The user ticks one time and goes back: on close the people the ticked section names are marked
// available (when the start moved) and the callback gets (old start, picked start) every time.
// Main thread only.
#pragma once

#include "calendar/FreeBusyInviteeDataSource.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "ui/eventdetails/FreeBusyController.h"

#include <functional>
#include <memory>
#include <optional>

class AsyncOperationHandle;

// One suggested time: the day and week day on the first line, the time span, then who can attend.
class FreeBusyAvailabilityCell : public ui::TableViewCell {
public:
    enum Style : int { Normal = 0, Conflict = 1 };
    FreeBusyAvailabilityCell(ui::TableViewCellStyle style, const QString& reuseIdentifier);

    void configureCellWithStartTime(fnd::Date start, fnd::Date end, const QString& availability, int style);
    void showSelectionCheckMark(bool show);
    void updateViewAppearance(int style);
    static double heightForCell();
    void layoutSubviews() override;

    ui::Label* dateLabel() const { return date_.get(); }
    ui::Label* weekDayLabel() const { return weekDay_.get(); }
    ui::Label* timeLabel() const { return time_.get(); }
    ui::Label* availabilityLabel() const { return availability_.get(); }
    bool isChecked() const;

private:
    std::shared_ptr<ui::Label> date_, weekDay_, time_, availability_;
};

class FreeBusyAvailabilityViewController : public ui::TableViewController {
public:
    enum SectionKind : int { SelectedSchedule = 0, AllAvailable = 1, AllRequiredAvailable = 2 };
    static constexpr qsizetype kFirstShown = 3;
    static constexpr qsizetype kMoreShown = 10;
    using MeetingTimeChangedCallback = std::function<void(fnd::Date oldStart, fnd::Date newStart)>;

    FreeBusyAvailabilityViewController(fnd::Date startTime, fnd::Date endTime, QString accountId,
                                       std::shared_ptr<FreeBusyInviteeDataSource> dataSource,
                                       MeetingTimeChangedCallback callback, FreeBusyServices services);
    ~FreeBusyAvailabilityViewController() override;

    fnd::Date selectedMeetingStartTime() const { return selected_; }
    const std::vector<int>& sectionKinds() const { return kinds_; }
    const QList<fnd::Date>& allAvailableMeetingSlots() const { return all_; }
    const QList<fnd::Date>& allRequiredMeetingSlots() const { return required_; }
    fnd::Date lookAheadEndTime() const { return lookAheadEnd_; }
    bool isFetching() const { return handle_ != nullptr; }

    void viewDidLoad() override;
    void onClose() override;
    void scaleDynamicType() override;

    qsizetype numberOfSectionsInTableView(ui::TableView& table) override;
    qsizetype numberOfRowsInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

private:
    void updateAvailableTimeSlots();
    void rebuildSectionsLookUpTable();
    const QList<fnd::Date>& slotsOfKind(int kind) const { return kind == AllAvailable ? all_ : required_; }
    qsizetype& shownOfKind(int kind) { return kind == AllAvailable ? shownAll_ : shownRequired_; }
    std::optional<fnd::Date> startForRow(const ui::IndexPath& indexPath) const;
    bool isShowMoreRow(const ui::IndexPath& indexPath) const;
    void loadMoreAvailableSlotsForSection(int kind);
    void requestNextWeek(int kind);

    FreeBusyServices services_;
    fnd::Date start_, end_;
    QString accountId_;
    std::shared_ptr<FreeBusyInviteeDataSource> dataSource_;
    MeetingTimeChangedCallback callback_;
    QList<fnd::Date> all_, required_;
    qsizetype shownAll_ = 0, shownRequired_ = 0;
    std::vector<int> kinds_;
    // The chosen slot: its start and the kind of its section (the same start may stand in more than
    // one section); the sections are looked up from the kinds when drawn, so a section that comes or
    // goes with more slots never moves the choice.
    fnd::Date selected_;
    std::optional<int> selectedKind_;
    // The kind whose "Show More" row is loading.
    std::optional<int> loadingMoreKind_;
    fnd::Date lookAheadEnd_;
    std::shared_ptr<AsyncOperationHandle> handle_;
    bool closed_ = false;
};
