// The "End Repeat" screen of the event editor: ends a series on a chosen day or lets it repeat for
// ever. A table of two rows (the end as the editor shows it, "Repeat Forever") over a date-only
// picker at the bottom, which cannot go before the event's end.
//
// - The working end starts as the rule's `until`; picking a day makes it that day at the event's
//   start time and refreshes the first row; nothing is handed back yet.
// - A change of the rule's `until` made while the screen is open (the editor's store context
//   refreshed, say) becomes the working end: the first row and the picker follow it, and a rule
//   without end stays without end ("Never").
// - Leaving by Back (or a dismissal) hands the working end to the callback when it differs from the
//   rule's end; "Repeat Forever" hands back none at once and leaves.
// Main thread only.
#pragma once

#include "calendar/MeetingRecurrence.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <optional>

class EndRecurrenceViewController : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
public:
    using Done = std::function<void(std::optional<fnd::Date> until)>;

    // `rule` (observed while the screen lives) is the event's recurrence.
    EndRecurrenceViewController(std::shared_ptr<MeetingRecurrence> rule, fnd::Date eventStart,
                                fnd::Date eventEnd, Done done);

    std::optional<fnd::Date> until() const { return until_; }
    ui::DatePicker& datePicker();
    ui::TableView& tableView();

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void scaleDynamicType() override;

    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype) override { return 2; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& path) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

private:
    void dateChanged();
    void ruleEndChanged();

    std::shared_ptr<MeetingRecurrence> rule_;
    fnd::ObserverToken ruleObserver_;
    std::optional<fnd::Date> until_;
    fnd::Date start_;
    fnd::Date end_;
    Done done_;
    bool handedBack_ = false;
    fnd::DateFormatter formatter_;
    std::shared_ptr<ui::DatePicker> picker_;
    std::shared_ptr<ui::TableView> table_;
};
