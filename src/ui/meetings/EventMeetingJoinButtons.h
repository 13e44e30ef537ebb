// What makes the event details screen's Join Meeting and Dial In buttons work: every configuration
// parses the event (MeetingParserOperation on a queue of its own) and hands the result to
// EventMeetingJoin, which keeps the join link, the numbers and the code, makes the lookups only with
// consent and builds the URLs from checked parts; the buttons are enabled as it finds them. Join
// opens the join URL (an alert when nothing can open it), Dial In the one number, or several from a
// sheet grouped by country.
//
// The event details screen takes it through its services (EventDetailsServices::meetingJoin) and
// hands it its two buttons; it holds the screen weakly. Main thread only.
#pragma once

#include "meetings/EventMeetingJoin.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

#include <memory>

class CalendarItem;

// What the event details screen asks of its join and dial-in buttons' logic.
class EventDetailsMeetingJoin {
public:
    virtual ~EventDetailsMeetingJoin() = default;
    // The screen's Join Meeting and Dial In buttons, enabled and answered from now on.
    virtual void attachButtons(const std::shared_ptr<ui::Button>& join,
                               const std::shared_ptr<ui::Button>& dialIn) = 0;
    // Parses the item again (every configuration of the screen).
    virtual void configureForItem(const CalendarItem& item) = 0;
    // The screen goes: the lookup under way stops.
    virtual void cancel() = 0;
};

class EventMeetingJoinButtons : public EventDetailsMeetingJoin,
                                public std::enable_shared_from_this<EventMeetingJoinButtons> {
public:
    struct Options {
        EventMeetingJoin::Options join;
        // The screen the sheet shows over.
        std::weak_ptr<ui::ViewController> screen;
    };
    static std::shared_ptr<EventMeetingJoinButtons> create(Options options);
    explicit EventMeetingJoinButtons(Options options);

    void attachButtons(const std::shared_ptr<ui::Button>& join,
                       const std::shared_ptr<ui::Button>& dialIn) override;
    void configureForItem(const CalendarItem& item) override;
    void cancel() override;

    const std::shared_ptr<EventMeetingJoin>& join() const { return join_; }
    void joinTheMeeting();
    void dialIntoMeeting();

private:
    void updateButtons();

    Options options_;
    std::shared_ptr<EventMeetingJoin> join_;
    fnd::OperationQueue meetingParserOperationQueue_;
    std::weak_ptr<ui::Button> joinButton_, dialInButton_;
};
