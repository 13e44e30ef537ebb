// What makes the event details screen's Join Meeting and Dial In buttons work: every configuration
// parses the event (MeetingParserOperation on a queue of its own) and hands the result to
// EventMeetingJoin, which keeps the join link, the numbers and the code, makes the lookups only with
// consent and builds the URLs from checked parts; the buttons are enabled as it finds them. Join
// opens the join URL (an alert when nothing can open it), Dial In the one number, or several from a
// sheet grouped by country. For a link of the integrated meeting service whose app is not installed
// the Join button reads "Install PLN" and opens the app's store page; whether the app is there is
// asked again whenever the application becomes active. A lookup at the meeting service that the
// settings leave to the user is asked about in an alert over the screen (MeetingLookupConsentAlert).
//
// The event details screen takes it through its services (EventDetailsServices::meetingJoin) and
// hands it its two buttons; it holds the screen weakly. Main thread only.
#pragma once

#include "meetings/EventMeetingJoin.h"
#include "platform/foundation/ObserverToken.h"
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

// Asks the user, in an alert over the screen, whether the invitation's meeting id may be sent to the
// meeting service: "Look Up" allows it, "Not Now" refuses (as does a screen no longer shown).
class MeetingLookupConsentAlert : public MeetingLookupConsent {
public:
    explicit MeetingLookupConsentAlert(std::weak_ptr<ui::ViewController> screen)
        : screen_(std::move(screen)) {}
    void askForMeetingLookup(std::function<void(bool allowed)> answer) override;

private:
    std::weak_ptr<ui::ViewController> screen_;
};

class EventMeetingJoinButtons : public EventDetailsMeetingJoin,
                                public std::enable_shared_from_this<EventMeetingJoinButtons> {
public:
    struct Options {
        // Without a consent of its own, the alert over `screen` asks.
        EventMeetingJoin::Options join;
        // The screen the sheet shows over.
        std::weak_ptr<ui::ViewController> screen;
        // Whether the meeting service's app is installed; none: whether its URL scheme opens.
        std::function<bool()> meetingAppInstalled;
        // Whether apps come from the organisation's catalogue (a managed build outside the App
        // Store); none: the build target and the management layer say.
        std::function<bool()> appsFromCatalog;

        // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
        // counts the members, so one added here and not listed stops the build.
        template <class List> void listHooks(List& list) const {
            [[maybe_unused]] const auto& [_1, _2, _3, _4] = *this;
            list(u"join", join);
            list(u"meetingAppInstalled", meetingAppInstalled);
            list(u"appsFromCatalog", appsFromCatalog);
            // Not hooks: `screen` (values).
        }
    };
    static std::shared_ptr<EventMeetingJoinButtons> create(Options options);
    explicit EventMeetingJoinButtons(Options options);

    void attachButtons(const std::shared_ptr<ui::Button>& join,
                       const std::shared_ptr<ui::Button>& dialIn) override;
    void configureForItem(const CalendarItem& item) override;
    void cancel() override;

    const std::shared_ptr<EventMeetingJoin>& join() const { return join_; }
    // Join, or "Install PLN" while the join button shows that.
    void joinTheMeeting();
    void installParlane();
    void dialIntoMeeting();
    // The application became active again (the meeting app may have been installed meanwhile).
    void appRestored();
    // The meeting app's store page (the setting "OnlineMeetingAppStoreUrl", else the App Store's).
    static QString meetingAppStoreUrl();

private:
    void updateButtons();
    void updateJoinParlaneButton(ui::Button& join, bool appInstalled);
    bool meetingAppInstalled() const;

    Options options_;
    std::shared_ptr<EventMeetingJoin> join_;
    fnd::OperationQueue meetingParserOperationQueue_;
    std::weak_ptr<ui::Button> joinButton_, dialInButton_;
    bool joinInstalls_ = false;
    fnd::ObserverToken becameActiveObserver_;
};
