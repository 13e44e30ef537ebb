/*
 * Runs two table forms of one row per section, built on a shared base that owns the bar buttons,
 * keyboard focus, the delete confirmation and the two callbacks. The derived screens hold the
 * values in plain members: cellForRowAtIndexPath copies them into cells, and the cells hand edits
 * back through setValueForIndexPath under the index path they were given. Save, Cancel and Delete
 * all leave through close, and Save and Delete run their block after it. Sections that don't apply
 * stay in the table at zero height, so the Section values keep matching the table's section
 * numbers.
 */
#include "ui/meetings/ExternalMeetingDetailsViewControllers.h"

#include "calendar/StringParlaneHelper.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/TableUtils.h"
#include "ui/toolkit/TextEntry.h"
#include "ui/toolkit/ToolbarControllers.h"

using namespace Qt::StringLiterals;

// --- shared

ExternalMeetingDetailsViewControllerBase::ExternalMeetingDetailsViewControllerBase()
    : ui::TableViewController(ui::TableViewStyle::Plain) {}

// Created on first request, so viewDidLoad and the cells of a screen share one controller
// whichever asks first.
const std::shared_ptr<ReturnKeyController>& ExternalMeetingDetailsViewControllerBase::returnKeyController() {
    if (!returnKeyController_)
        returnKeyController_ = std::make_shared<ReturnKeyController>();
    return returnKeyController_;
}

void ExternalMeetingDetailsViewControllerBase::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    // The row height set here is also what the derived heightForRowAtIndexPath methods read back
    // from the table, so it acts as the normal height of a visible row.
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    table->setBackgroundColor(ColorUtils::tableViewBackgroundColor());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setTableFooterView(std::make_shared<ui::View>());
    // The bar items reach the screen through weak actions, so the buttons it holds do not own it
    // in return.
    auto save = BarButtonItemUtils::saveBarButton(
        ui::weakAction(this, &ExternalMeetingDetailsViewControllerBase::onSaveButtonPressed));
    save->setAccessibilityIdentifier(u"MeetingDetailsSave"_s);
    auto cancel = BarButtonItemUtils::cancelButton(
        ui::weakAction(this, &ExternalMeetingDetailsViewControllerBase::onCancelButtonPressed));
    cancel->setAccessibilityIdentifier(u"MeetingDetailsCancel"_s);
    navigationItem().setRightBarButtonItem(save);
    navigationItem().setLeftBarButtonItem(cancel);
    returnKeyController()->setTableView(table);
}

// Moves the keyboard to the chosen row once the screen is showing. The path is dropped even when
// the table gives no cell for it, unless the screen keeps it; a kept path takes the focus again
// each time the screen appears.
void ExternalMeetingDetailsViewControllerBase::viewDidAppear(bool animated) {
    ui::TableViewController::viewDidAppear(animated);
    if (!becomeFirstResponderIndexPath_)
        return;
    if (ui::TableViewCell* cell = tableView()->cellForRowAtIndexPath(*becomeFirstResponderIndexPath_))
        cell->becomeFirstResponder();
    if (!keepsFirstResponderIndexPath())
        becomeFirstResponderIndexPath_.reset();
}

// The heights were computed at load time from the text size of that moment, so both are computed
// again before the reload that lays the rows out with them.
void ExternalMeetingDetailsViewControllerBase::scaleDynamicType() {
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    tableView()->reloadData();
}

// Common exit of Save, Cancel and Delete. It runs no block itself; callers that have one run it
// afterwards.
void ExternalMeetingDetailsViewControllerBase::close() {
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

void ExternalMeetingDetailsViewControllerBase::onSaveButtonPressed() {
    // The field being edited reports its value first.
    tableView()->endEditing(true);
    close();
    // A block is optional: calling an empty std::function throws, so without one Save only closes
    // the screen.
    if (saveBlock_)
        saveBlock_();
}

void ExternalMeetingDetailsViewControllerBase::onCancelButtonPressed() {
    close();
}

void ExternalMeetingDetailsViewControllerBase::confirmDelete() {
    // Ends editing before the sheet comes up, so a field in use gives up the keyboard first.
    view()->endEditing(true);
    // The cast gives null both without a navigation controller and with one of another class; in
    // either case the sheet uses this screen's own view and has no anchor row.
    auto* navigation = dynamic_cast<AppNavigationController*>(navigationController());
    ui::View* container = navigation ? navigation->view() : view();
    const bool anchored = navigation && navigation->actionSheetsInPopover();
    // Only a popover needs a row to point at. The anchor is row 0 of the section named by the
    // derived class, {4, 0} for the meeting service and {2, 0} for a user-defined conference.
    const std::optional<ui::IndexPath> anchor =
        anchored ? std::optional<ui::IndexPath>(ui::IndexPath{deleteSection(), 0}) : std::nullopt;
    CustomActionSheet::showDeleteActionSheetFromIndexPath(
        QString(), anchor, *tableView(), deleteTitle(),
        ui::PopoverArrowDirectionUp | ui::PopoverArrowDirectionDown, container,
        ui::weakAction(this, &ExternalMeetingDetailsViewControllerBase::deleteMeeting));
}

// Reached from the confirmation sheet's action, not directly from the row, which goes through
// confirmDelete.
void ExternalMeetingDetailsViewControllerBase::deleteMeeting() {
    close();
    if (deleteBlock_)
        deleteBlock_();
}

// The delete row is the only one that acts on a tap; the other sections take their input through
// the controls in their cells.
void ExternalMeetingDetailsViewControllerBase::didSelectRowAtIndexPath(ui::TableView&,
                                                                       const ui::IndexPath& indexPath) {
    if (indexPath.section == deleteSection())
        confirmDelete();
}

// Shared by both screens under one identifier. The title is set on each call, for a reused cell as
// well as a new one, since it comes from the derived class.
std::shared_ptr<ui::TableViewCell>
ExternalMeetingDetailsViewControllerBase::deleteCell(ui::TableView& tableView) {
    const QString identifier = QString::fromUtf16(kMeetingDetailsDeleteCellIdentifier);
    auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
    TableViewCellUtils::configureDeleteCellTitle(*cell, deleteTitle());
    cell->setAccessibilityIdentifier(identifier);
    return cell;
}

// --- meeting service

PLNExternalMeetingDetailsViewController::PLNExternalMeetingDetailsViewController() {
    // A new screen starts with the title row as its focus target; setBecomeFirstResponderIndexPath
    // can name another row, or none, before the screen appears.
    setBecomeFirstResponderIndexPath(ui::IndexPath{Title, 0});
    setTitle(fnd::localized(u"Add"));
}

// A non-empty id is what marks the form as editing an existing meeting: it switches the title to
// "Edit" and gives the id and delete rows their height. An empty id leaves the title as it was.
void PLNExternalMeetingDetailsViewController::setMeetingId(const QString& meetingId) {
    meetingId_ = meetingId;
    if (!meetingId.isEmpty())
        setTitle(fnd::localized(u"Edit"));
    // Before the view is loaded there is nothing to refresh; the first cellForRowAtIndexPath reads
    // the stored id.
    if (isViewLoaded())
        tableView()->reloadSections({MeetingId}, ui::TableViewRowAnimation::None);
}

void PLNExternalMeetingDetailsViewController::setIsRecurring(bool recurring) {
    if (isViewLoaded() && recurring != isRecurring_) {
        // Stored before the reload because the rebuilt cell reads this member for its switch. An
        // unchanged value skips the reload, so the row is not rebuilt for nothing.
        isRecurring_ = recurring;
        tableView()->reloadSections({Recurrence}, ui::TableViewRowAnimation::None);
    }
    isRecurring_ = recurring;
}

void PLNExternalMeetingDetailsViewController::viewDidLoad() {
    ExternalMeetingDetailsViewControllerBase::viewDidLoad();
    // Return goes from the title in section 0 straight to the password in section 2; the id
    // between them is a plain label with nothing to edit.
    returnKeyController()->setNextIndexPathOrder({ui::IndexPath{Title, 0}, ui::IndexPath{Password, 0}});
}

QString PLNExternalMeetingDetailsViewController::deleteTitle() const {
    return fnd::localized(u"Delete Meeting");
}

// An empty result means the section gets no header view. That is the case for Delete, and for the
// id section until there is an id.
QString PLNExternalMeetingDetailsViewController::headerTitleForSection(qsizetype section) const {
    switch (section) {
    case Title:
        return fnd::localized(u"Title").toUpper();
    case MeetingId:
        return meetingId_.isEmpty() ? QString() : fnd::localized(u"Meeting Id").toUpper();
    case Password:
        return fnd::localized(u"Meeting Password").toUpper();
    case Recurrence:
        return fnd::localized(u"Recurrence").toUpper();
    default:
        return {};
    }
}

// Receives what the cells report. The section alone picks the member because each section has a
// single row; the id and delete sections have no editable value and are ignored.
void PLNExternalMeetingDetailsViewController::setValueForIndexPath(const QVariant& value,
                                                                   const ui::IndexPath& indexPath) {
    switch (indexPath.section) {
    case Title:
        subject_ = value.toString();
        break;
    case Password:
        password_ = value.toString();
        break;
    case Recurrence:
        isRecurring_ = value.toBool();
        break;
    default:
        break;
    }
}

qsizetype PLNExternalMeetingDetailsViewController::numberOfSectionsInTableView(ui::TableView&) {
    // Constant, with or without a meeting id. Sections that don't apply are hidden by their
    // height, so index paths such as {2, 0} for the password stay valid in both modes.
    return 5;
}

qsizetype PLNExternalMeetingDetailsViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return 1;
}

std::shared_ptr<ui::TableViewCell>
PLNExternalMeetingDetailsViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                               const ui::IndexPath& indexPath) {
    // Cells are given a shared pointer to their data controller, so this screen must itself be
    // owned by a std::shared_ptr; otherwise shared_from_this throws.
    auto self = std::static_pointer_cast<PLNExternalMeetingDetailsViewController>(shared_from_this());
    std::shared_ptr<ui::TableViewCell> result;
    switch (indexPath.section) {
    case Title:
    case Password: {
        const bool title = indexPath.section == Title;
        // Title and password use the same cell class but separate identifiers. Secure entry is
        // turned on for the password and not turned off for the title, so a password cell reused
        // for the title would hide its text.
        const QString identifier =
            QString::fromUtf16(title ? kPLNMeetingTitleCellIdentifier : kPLNMeetingPasswordCellIdentifier);
        // The result is null when there is no cell to reuse and also when the reused one has
        // another type; a new cell is made in both cases.
        auto cell = std::dynamic_pointer_cast<SimpleTextFieldValueControllerCell>(
            tableView.dequeueReusableCellWithIdentifier(identifier));
        if (!cell)
            cell = std::make_shared<SimpleTextFieldValueControllerCell>(ui::TableViewCellStyle::Value1,
                                                                        identifier);
        cell->setDataController(self, indexPath);
        cell->setReturnKeyController(returnKeyController());
        if (title) {
            // A blank subject changes only the text shown. With a subject of two spaces the field
            // reads "Teku Mail PLN" while subject_ keeps the spaces until the cell reports a
            // value.
            const QString shown = subject_.trimmed().isEmpty() ? fnd::localized(u"Teku Mail PLN") : subject_;
            cell->configureWithLabel(QString(), shown);
            cell->detailTextField()->setPlaceholder(QString());
        } else {
            cell->configureWithLabel(QString(), password_);
            cell->detailTextField()->setPlaceholder(fnd::localized(u"Optional"));
            cell->detailTextField()->setSecureTextEntry(true);
        }
        cell->detailTextField()->setAccessibilityIdentifier(identifier);
        cell->setDataIndexPath(indexPath);
        result = cell;
        break;
    }
    case MeetingId: {
        const QString identifier = u"PLNMeetingIdCell"_s;
        auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
        if (!cell)
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, identifier);
        // Only the label is formatted; meetingId_ keeps the id as it was set.
        cell->textLabel()->setText(StringParlaneHelper::formattedPLNMeetingId(meetingId_));
        cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
        cell->textLabel()->setTextColor(ColorUtils::AppTitleColor());
        cell->setAccessibilityIdentifier(identifier);
        result = cell;
        break;
    }
    case Recurrence: {
        const QString identifier = u"PLNMeetingRecurrenceCell"_s;
        auto cell = std::dynamic_pointer_cast<SwitchValueControllerCell>(
            tableView.dequeueReusableCellWithIdentifier(identifier));
        if (!cell)
            cell = std::make_shared<SwitchValueControllerCell>(ui::TableViewCellStyle::Default, identifier);
        cell->setDataController(self, indexPath);
        cell->configureWithLabel(fnd::localized(u"Recurring Meeting"), isRecurring_);
        cell->enabledSwitch()->setAccessibilityIdentifier(
            QString::fromUtf16(kPLNMeetingRecurringSwitchIdentifier));
        result = cell;
        break;
    }
    // The remaining section is Delete. Its cell is built even without a meeting id, when the row
    // has zero height.
    default:
        result = deleteCell(tableView);
        break;
    }
    // Applies to each kind of row, the delete row included, which responds through
    // didSelectRowAtIndexPath without a highlight of its own.
    result->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return result;
}

std::optional<double>
PLNExternalMeetingDetailsViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                 const ui::IndexPath& indexPath) {
    // With an empty id, {1, 0} and {4, 0} get height 0 while title, password and recurrence keep
    // the table's row height. Once there is an id, all five rows have the same height.
    if ((indexPath.section == MeetingId || indexPath.section == Delete) && meetingId_.isEmpty())
        return 0.0;
    return tableView.rowHeight();
}

std::optional<double> PLNExternalMeetingDetailsViewController::heightForHeaderInSection(ui::TableView&,
                                                                                        qsizetype section) {
    // The delete header is a gap, not a caption, so it takes half the standard height, and none
    // while the row is hidden.
    if (section == Delete)
        return meetingId_.isEmpty() ? 0.0 : TableSectionHeader::heightForStandardHeader() / 2;
    if (section == MeetingId && meetingId_.isEmpty())
        return 0.0;
    return TableSectionHeader::heightForStandardHeader();
}

std::shared_ptr<ui::View>
PLNExternalMeetingDetailsViewController::viewForHeaderInSection(ui::TableView& tableView, qsizetype section) {
    // Must come before the title test: Delete has no title, and that test would return null
    // instead of the blank view that fills the gap.
    if (section == Delete)
        return meetingId_.isEmpty() ? nullptr : std::make_shared<ui::View>();
    const QString title = headerTitleForSection(section);
    if (title.isEmpty())
        return nullptr;
    return std::make_shared<TableSectionHeader>(&tableView, title);
}

// --- user-defined conference

CustomExternalMeetingDetailsViewController::CustomExternalMeetingDetailsViewController()
    : subject_(fnd::localized(u"Teku Mail Custom Conference")) {}

// An empty title keeps the current subject, which is the default name unless setSubject changed
// it. The details are replaced even by an empty text, so old details can't remain beside a new
// conference.
void CustomExternalMeetingDetailsViewController::setEditedConference(const QString& title,
                                                                     const QString& details) {
    if (!title.isEmpty())
        subject_ = title;
    details_ = details;
    editing_ = true;
    if (isViewLoaded())
        tableView()->reloadData();
}

void CustomExternalMeetingDetailsViewController::viewDidLoad() {
    ExternalMeetingDetailsViewControllerBase::viewDidLoad();
    tableView()->setAllowsSelection(true);
    // Chosen once, at load, from the flag that setEditedConference sets.
    setTitle(editing_ ? fnd::localized(u"Edit") : fnd::localized(u"Add"));
    // The title is the only stop for the return key; the details are edited in a text view and
    // take no part in the order.
    returnKeyController()->setNextIndexPathOrder({ui::IndexPath{Title, 0}});
}

QString CustomExternalMeetingDetailsViewController::deleteTitle() const {
    return fnd::localized(u"Delete Conference");
}

// Depends on the section alone, with no state of the screen, which is why it can be static here,
// unlike its counterpart on the other screen.
QString CustomExternalMeetingDetailsViewController::headerTitleForSection(qsizetype section) {
    switch (section) {
    case Title:
        return fnd::localized(u"Title").toUpper();
    case Details:
        return fnd::localized(u"Details").toUpper();
    default:
        return {};
    }
}

void CustomExternalMeetingDetailsViewController::setValueForIndexPath(const QVariant& value,
                                                                      const ui::IndexPath& indexPath) {
    // Reports for a section other than these two are dropped.
    if (indexPath.section == Title)
        subject_ = value.toString();
    else if (indexPath.section == Details)
        details_ = value.toString();
}

qsizetype CustomExternalMeetingDetailsViewController::numberOfSectionsInTableView(ui::TableView&) {
    // Constant, as on the other screen: Delete is present even when deletion is not allowed, and
    // then has zero height.
    return 3;
}

qsizetype CustomExternalMeetingDetailsViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return 1;
}

std::shared_ptr<ui::TableViewCell>
CustomExternalMeetingDetailsViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                  const ui::IndexPath& indexPath) {
    auto self = std::static_pointer_cast<CustomExternalMeetingDetailsViewController>(shared_from_this());
    std::shared_ptr<ui::TableViewCell> result;
    if (indexPath.section == Title) {
        // One cell, kept: it holds the title while it is edited.
        if (!subjectCell_)
            subjectCell_ =
                std::make_shared<SimpleTextFieldValueControllerCell>(ui::TableViewCellStyle::Value1);
        // The kept cell is filled again on each request, so a reload replaces the field's text
        // with subject_, for example after setEditedConference.
        subjectCell_->setDataController(self, indexPath);
        subjectCell_->setReturnKeyController(returnKeyController());
        subjectCell_->configureWithLabel(QString(), subject_);
        subjectCell_->detailTextField()->setPlaceholder(QString());
        subjectCell_->detailTextField()->setAccessibilityIdentifier(
            QString::fromUtf16(kCustomMeetingSubjectCellIdentifier));
        subjectCell_->setDataIndexPath(indexPath);
        result = subjectCell_;
    } else if (indexPath.section == Details) {
        const QString identifier = QString::fromUtf16(kCustomMeetingDetailsCellIdentifier);
        auto cell = std::dynamic_pointer_cast<EditTextViewValueControllerCell>(
            tableView.dequeueReusableCellWithIdentifier(identifier));
        if (!cell)
            cell = std::make_shared<EditTextViewValueControllerCell>(ui::TableViewCellStyle::Default,
                                                                     identifier);
        cell->setDataController(self, indexPath);
        // The text comes from details_, the same member heightForRowAtIndexPath measures, so the
        // row's content and height agree when the table loads.
        cell->configureWithLabel(QString(), details_);
        // The row's mode (the table tells no row): its text view shows.
        cell->setEditing(false, false);
        cell->detailTextView()->setAccessibilityIdentifier(identifier);
        result = cell;
    } else {
        // Built even when deletion is not allowed, since the section still exists.
        result = deleteCell(tableView);
    }
    result->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return result;
}

std::optional<double>
CustomExternalMeetingDetailsViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                    const ui::IndexPath& indexPath) {
    // Deletion has its own flag: editing a conference does not by itself show the delete row.
    if (indexPath.section == Delete)
        return allowMeetingDeletion_ ? tableView.rowHeight() : 0.0;
    // The details row grows with its text at the table's current width but is never lower than a
    // normal row. With a row height of 44, a text needing 120 gives 120, and one needing 20 gives
    // 44.
    if (indexPath.section == Details)
        return std::max(tableView.rowHeight(), TextViewValueControllerCell::heightForCellEditing(
                                                   false, details_, tableView.bounds().width()));
    return tableView.rowHeight();
}

std::optional<double>
CustomExternalMeetingDetailsViewController::heightForHeaderInSection(ui::TableView&, qsizetype section) {
    // Half a header's height separates the delete row from the details, and disappears together
    // with the row.
    if (section == Delete)
        return allowMeetingDeletion_ ? TableSectionHeader::heightForStandardHeader() / 2 : 0.0;
    return TableSectionHeader::heightForStandardHeader();
}

std::shared_ptr<ui::View>
CustomExternalMeetingDetailsViewController::viewForHeaderInSection(ui::TableView& tableView,
                                                                   qsizetype section) {
    // Delete has no title and so no header view; the space above it comes from
    // heightForHeaderInSection alone.
    const QString title = headerTitleForSection(section);
    return title.isEmpty() ? nullptr : std::make_shared<TableSectionHeader>(&tableView, title);
}
