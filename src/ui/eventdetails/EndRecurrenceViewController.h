// The "End Repeat" screen of the event editor: ends a series on a chosen day or lets it repeat for
// ever. A table of two rows (the end as the editor shows it, "Repeat Forever") over a date-only
// picker at the bottom, which cannot go before the event's end.
//
// - The working end starts as the rule's `until`; picking a day makes it that day at the event's
//   start time and refreshes the first row; nothing is handed back yet.
// - Leaving by Back (or a dismissal) hands the working end to the callback when it differs from
//   the one the screen opened with; "Repeat Forever" hands back none at once and leaves.
// Main thread only.
#pragma once

#include "platform/foundation/DateFormatter.h"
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

    EndRecurrenceViewController(std::optional<fnd::Date> until, fnd::Date eventStart, fnd::Date eventEnd,
                                Done done);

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

    std::optional<fnd::Date> until_;
    std::optional<fnd::Date> opened_;
    fnd::Date start_;
    fnd::Date end_;
    Done done_;
    bool handedBack_ = false;
    fnd::DateFormatter formatter_;
    std::shared_ptr<ui::DatePicker> picker_;
    std::shared_ptr<ui::TableView> table_;
};
