// The event details screen's meeting buttons row: Join Meeting, Dial In and Running Late. Every
// configuration parses the event (MeetingParserOperation on the row's own queue) and hands the result
// to EventMeetingJoin, which keeps the join link, the numbers and the code, makes the lookups only
// with consent and builds the URLs from checked parts; the buttons follow it. Join opens the join URL,
// Dial In the one number (several: a sheet of them grouped by country), Running Late the screen's
// own running-late mail. A link nothing can open says so.
//
// The event details screen takes the row through its services (EventDetailsServices::meetingRow);
// the row holds its screen weakly. Main thread only.
#pragma once

#include "meetings/EventMeetingJoin.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

class CalendarItem;
class StackedButton;

// What the event details screen asks of its meeting buttons row.
class EventDetailsMeetingRow {
public:
    virtual ~EventDetailsMeetingRow() = default;
    virtual std::shared_ptr<ui::TableViewCell> cell() = 0;
    // Parses the item again (every configuration of the screen).
    virtual void configureForItem(const CalendarItem& item) = 0;
    // The screen goes: the lookup under way stops.
    virtual void cancel() = 0;
    static constexpr double kFastJoinCellHeight = 70;
};

inline constexpr auto kJoinMeetingButtonIdentifier = u"kJoinMeetingButtonIdentifier";
inline constexpr auto kCallButtonIdentifier = u"kCallButtonIdentifier";
inline constexpr auto kRunningLateButtonIdentifier = u"kRunningLateButtonIdentifier";

class EventDetailsViewFastJoinCell : public ui::TableViewCell {
public:
    EventDetailsViewFastJoinCell(std::shared_ptr<StackedButton> join, std::shared_ptr<StackedButton> dialIn,
                                 std::shared_ptr<StackedButton> runningLate);
    StackedButton* joinButton() const { return join_.get(); }
    StackedButton* dialInButton() const { return dialIn_.get(); }
    StackedButton* runningLateButton() const { return runningLate_.get(); }
    void layoutSubviews() override;

private:
    std::shared_ptr<StackedButton> join_, dialIn_, runningLate_;
};

class EventMeetingJoinRow : public EventDetailsMeetingRow,
                            public std::enable_shared_from_this<EventMeetingJoinRow> {
public:
    struct Options {
        EventMeetingJoin::Options join;
        // The screen the sheet and alerts show over.
        std::weak_ptr<ui::ViewController> screen;
        // The running-late mail of the shown event.
        std::function<void()> runningLate;
    };
    static std::shared_ptr<EventMeetingJoinRow> create(Options options);
    explicit EventMeetingJoinRow(Options options);

    std::shared_ptr<ui::TableViewCell> cell() override;
    void configureForItem(const CalendarItem& item) override;
    void cancel() override;

    const std::shared_ptr<EventMeetingJoin>& join() const { return join_; }
    StackedButton* joinMeetingButton() const { return joinButton_.get(); }
    StackedButton* dialInButton() const { return dialInButton_.get(); }
    StackedButton* runningLateButton() const { return runningLateButton_.get(); }

    void joinTheMeeting();
    void dialIntoMeeting();

private:
    void updateButtons();
    static void styleFastButton(StackedButton& button);

    Options options_;
    std::shared_ptr<EventMeetingJoin> join_;
    fnd::OperationQueue meetingParserOperationQueue_;
    std::shared_ptr<StackedButton> joinButton_, dialInButton_, runningLateButton_;
    std::shared_ptr<EventDetailsViewFastJoinCell> cell_;
};
