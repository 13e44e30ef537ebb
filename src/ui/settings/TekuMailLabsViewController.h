// The Labs screen: the application's feature switches (FeatureManager's switches whose names begin
// with "dqp") one per row, the name as spelled (on more lines where it needs them) and "On" or "Off"
// under it, read when the row is drawn. Read-only: rows do nothing when tapped. Main thread only.
#pragma once

#include "platform/ui/TableViewController.h"

#include <QtCore/QStringList>
#include <map>

class TekuMailLabsViewController : public ui::TableViewController {
public:
    static constexpr auto kCellIdentifier = u"labsFeatureCell";

    explicit TekuMailLabsViewController(ui::TableViewStyle style = ui::TableViewStyle::Grouped);

    const QStringList& featureNames() const { return featureNames_; }

    void viewDidLoad() override;
    void scaleDynamicType() override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    // At least the two lines of name and value; more where the name needs them.
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;

private:
    // The room a row's text keeps from each side.
    static constexpr double kRowMargin = 15;
    static double rowHeight();

    QStringList featureNames_;
    // The height of each name's lines, by name, width and text size.
    std::map<QString, double> nameHeights_;
};
