// A one-section check list of texts (each looked up in the string table): the check mark starts on
// the current row and moves to each tapped row, and every tap, also on the checked row, is reported
// through the callback with (the row current at creation, the row tapped). It stores nothing. An
// optional header names the list (its first row then has a line along its bottom edge), an
// optional footer explains it. Main thread only.
#pragma once

#include "platform/ui/TableViewController.h"

#include <QtCore/QStringList>
#include <functional>

class MultipleChoiceViewController : public ui::TableViewController {
public:
    using SelectionChangeCallback = std::function<void(qint64 originalSelection, qint64 row)>;
    static constexpr auto kCellIdentifier = u"multiplechoicecell";
    // The height of the gap above the list when there is no header.
    static constexpr double kNoHeaderHeight = 16;
    // The footer's padding (top, left, bottom, right).
    static constexpr double kFooterTop = 15, kFooterSide = 16, kFooterBottom = 8;

    // `originalSelection` outside the list checks no row.
    MultipleChoiceViewController(ui::TableViewStyle style, QStringList dataSource, qint64 originalSelection,
                                 SelectionChangeCallback callback);
    // The grouped list with a header and a footer (either may be empty: none).
    MultipleChoiceViewController(QStringList dataSource, QString headerTitle, QString footerTitle,
                                 qint64 originalSelection, SelectionChangeCallback callback);

    qint64 originalSelection() const { return originalSelection_; }
    qint64 checkedRow() const { return checkedRow_; }
    const QString& headerTitle() const { return headerTitle_; }
    const QString& footerTitle() const { return footerTitle_; }

    void viewDidLoad() override;
    void scaleDynamicType() override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::View> viewForFooterInSection(ui::TableView& tableView, qsizetype section) override;
    std::optional<double> heightForFooterInSection(ui::TableView& tableView, qsizetype section) override;

private:
    void configureTableView();

    QStringList dataSource_;
    QString headerTitle_;
    QString footerTitle_;
    qint64 originalSelection_;
    qint64 checkedRow_;
    SelectionChangeCallback callback_;
};
