// The classification markings to choose from (the compose screen's and the event editor's): one row
// per marking of the list given, the chosen one checked; markings listed before the minimum (the
// replied message's marking) are greyed out and cannot be chosen. The choice goes back once, when
// the screen closes (onClose). Main thread only.
#pragma once

#include "mime/EmailClassificationsManager.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/TableViewController.h"

#include <functional>
#include <optional>

class EmailClassificationsViewController : public ui::TableViewController {
public:
    using Closed = std::function<void(const std::optional<EmailClassification>& chosen)>;
    // The markings to choose from come in `classifications` (the installation's list, in order).
    EmailClassificationsViewController(QList<EmailClassification> classifications,
                                       std::optional<EmailClassification> selectedClassification,
                                       std::optional<EmailClassification> minimumClassification,
                                       Closed closed);

    const std::optional<EmailClassification>& selectedClassification() const { return selected_; }
    // The minimum's index in the list (both its name and header equal); -1 when it is not there.
    qsizetype minimumClassificationIndex();
    const QList<EmailClassification>& emailClassifications();
    const std::optional<ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }

    void viewDidLoad() override;
    void scaleDynamicType() override;
    void onClose() override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    std::optional<EmailClassification> selected_;
    std::optional<EmailClassification> minimum_;
    std::optional<qsizetype> minimumIndex_;
    QList<EmailClassification> classifications_;
    std::optional<ui::IndexPath> selectedIndexPath_;
    Closed closed_;
};
