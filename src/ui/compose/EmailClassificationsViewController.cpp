/*
 * Shows the markings as a check list and keeps the current choice until closing hands it to the
 * callback. Drawing a row records where the checked one is, and a tap uses that position to clear
 * the old check before setting the new one. Drawing and tapping both compare the row with the
 * minimum's index, so greyed rows and refused taps agree.
 */
#include "ui/compose/EmailClassificationsViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/TableView.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/SettingsCells.h"

using namespace Qt::StringLiterals;

EmailClassificationsViewController::EmailClassificationsViewController(
    QList<EmailClassification> classifications, std::optional<EmailClassification> selectedClassification,
    std::optional<EmailClassification> minimumClassification, Closed closed)
    : ui::TableViewController(ui::TableViewStyle::Plain)
    , selected_(std::move(selectedClassification))
    , minimum_(std::move(minimumClassification))
    , classifications_(std::move(classifications))
    , closed_(std::move(closed)) {}

const QList<EmailClassification>& EmailClassificationsViewController::emailClassifications() {
    return classifications_;
}

qsizetype EmailClassificationsViewController::minimumClassificationIndex() {
    if (!minimumIndex_) {
        // -1 is stored before the search, so a missing minimum is remembered too and not searched
        // for again. With -1 every row passes the comparisons below; with a minimum at index 2,
        // rows 0 and 1 are refused.
        minimumIndex_ = -1;
        const auto& list = emailClassifications();
        for (qsizetype i = 0; minimum_ && i < list.size(); ++i)
            if (list[i].name == minimum_->name && list[i].header == minimum_->header) {
                minimumIndex_ = i;
                break;
            }
    }
    return *minimumIndex_;
}

void EmailClassificationsViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->setBackgroundColor(ColorUtils::tableViewBackgroundColor());
    tableView()->setTableFooterView(std::make_shared<ui::View>());
    tableView()->setObjectName(u"classificationTable"_s);
    setTitle(fnd::localized(u"Classification"_s));
}

void EmailClassificationsViewController::scaleDynamicType() {
    // The row height is taken again first, so the reloaded rows are laid out for the new text
    // size.
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->reloadData();
}

void EmailClassificationsViewController::onClose() {
    // Without a tap this is the selection given to the constructor, which may be none.
    if (closed_)
        closed_(selected_);
}

qsizetype EmailClassificationsViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return emailClassifications().size();
}

std::shared_ptr<ui::TableViewCell>
EmailClassificationsViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                          const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<CheckMarkCell>(
        tableView.dequeueReusableCellWithIdentifier(u"ClassificationCellReuseId"_s));
    if (!cell)
        cell = std::make_shared<CheckMarkCell>(u"ClassificationCellReuseId"_s);
    const EmailClassification& marking = emailClassifications().at(indexPath.row);
    cell->configureCellWithName(marking.name, {});
    const bool checked = selected_ && marking.name == selected_->name;
    // Set for unchecked rows as well, since a reused cell still carries the state of its former
    // row.
    cell->showSelected(checked);
    if (checked)
        selectedIndexPath_ = indexPath;
    cell->textLabel()->setEnabled(indexPath.row >= minimumClassificationIndex());
    cell->setObjectName(u"classification:"_s + marking.header);
    return cell;
}

void EmailClassificationsViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                 const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, false);
    if (indexPath.row < minimumClassificationIndex())
        return;
    // A row that is off screen may give no cell, and the cast of null is null;
    // cellForRowAtIndexPath sets its check when it is drawn again. Clearing before setting also
    // keeps the check when the same row is tapped twice.
    if (selectedIndexPath_)
        if (auto* old = dynamic_cast<CheckMarkCell*>(tableView.cellForRowAtIndexPath(*selectedIndexPath_)))
            old->showSelected(false);
    selected_ = emailClassifications().at(indexPath.row);
    if (auto* cell = dynamic_cast<CheckMarkCell*>(tableView.cellForRowAtIndexPath(indexPath)))
        cell->showSelected(true);
    selectedIndexPath_ = indexPath;
}
