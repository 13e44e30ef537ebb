// The two-row check list of a contacts name order ("First, Last" or "Last, First"), used for the
// sort order and for the display order alike. It stores nothing: each change of choice is reported
// at once through the callback given to it (true for first name first); tapping the current row
// reports nothing. The section header names the setting. Main thread only.
#pragma once

#include "platform/ui/TableViewController.h"

#include <functional>

class ContactsOrderSettingViewController : public ui::TableViewController {
public:
    using ChangeCallback = std::function<void(bool isFirstLast)>;
    static constexpr auto kCellIdentifier = u"ContactsOrderCell";

    ContactsOrderSettingViewController(ui::TableViewStyle style, bool isFirstLast, QString title,
                                       ChangeCallback onChange);

    bool isFirstLast() const { return isFirstLast_; }
    const QString& sectionTitle() const { return sectionTitle_; }

    void viewDidLoad() override;
    void scaleDynamicType() override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;

private:
    bool isFirstLast_;
    QString sectionTitle_;
    ChangeCallback onChange_;
};
