// The server rows: editing and committing, duplicates, deletion, the probe state each row shows, and
// the information rows of rows whose probe failed.
#include "diagnostics/engine/EASTestAlerts.h"
#include "diagnostics/ui/EASTestLook.h"
#include "diagnostics/ui/EASTestServerAddressTextFieldCell.h"
#include "diagnostics/ui/EASTestTableExt.h"
#include "diagnostics/ui/main/EASTestDriver.h"
#include "diagnostics/ui/main/EASTestMainViewController.h"
#include "diagnostics/ui/main/EASTestScreenPolicies.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/StringUtils+Measurement.h"

namespace {

constexpr auto kInfoCellIdentifier = u"infoCell";
constexpr auto kServerCellIdentifier = u"EASTestServerCell";
constexpr double kInfoButtonSize = 20;
constexpr double kInfoTextInset = 20;
constexpr double kInfoTextPadding = 30;
constexpr double kInfoHeightLimit = 200000;
constexpr double kDefaultRowHeight = 44;

ui::Font infoFont() {
    return EASTestExt::helveticaNeue13();
}

// The spinner of a row whose probe runs: grey style, purple.
std::shared_ptr<ui::View> spinnerView() {
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    spinner->setColor(EASTestExt::probeSpinnerColor());
    spinner->setFrame(QRectF(0, 0, kInfoButtonSize, kInfoButtonSize));
    spinner->startAnimating();
    return spinner;
}

} // namespace

// ---- positions ----

ui::TextField* EASTestMainViewController::serverTextFieldAtRow(qsizetype row) {
    if (!isViewLoaded() || row < 0 || row > serverCount())
        return nullptr;
    return EASTestExt::textFieldAtIndexPath(*tableView(),
                                            ui::IndexPath{ServerSection, rows_.tableRowForIndex(row)});
}

std::optional<ui::IndexPath> EASTestMainViewController::indexPathOfField(const ui::TextField& field) {
    return EASTestExt::tvnIndexPathForCellContainingView(*tableView(), &field);
}

// ---- cells ----

std::shared_ptr<ui::View> EASTestMainViewController::rightViewForRow(const EASTestServerRows::Row& row) {
    switch (row.state) {
    case ProbeState::Running:
        return spinnerView();
    case ProbeState::Answered: {
        auto check = EASTestExt::checkmarkImageView();
        check->setFrame(QRectF(0, 0, kInfoButtonSize, kInfoButtonSize));
        return check;
    }
    case ProbeState::Failed: {
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom,
                                                   QRectF(0, 0, kInfoButtonSize, kInfoButtonSize));
        button->setTag(int(rows_.tableRowForIndex(rows_.indexOfId(row.id))));
        button->setAccessibilityIdentifier(QString::fromUtf16(kInfoButtonIdentifier));
        auto image = std::make_shared<ui::ImageView>(EASTestExt::infoButtonImage());
        image->setFrame(QRectF(0, 0, kInfoButtonSize, kInfoButtonSize));
        image->setUserInteractionEnabled(false);
        button->addSubview(image);
        std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
        const quint64 id = row.id;
        button->addAction(ui::ControlEventTouchUpInside, [weakSelf, id](ui::Control&) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // The button's row as it is now (rows above may have come or gone since it was made).
            if (const qsizetype index = self->rows_.indexOfId(id); index >= 0)
                self->infoButtonClicked(self->rows_.tableRowForIndex(index));
        });
        return button;
    }
    case ProbeState::NeverProbed:
        break;
    }
    return std::make_shared<ui::View>(QRectF(0, 0, kInfoButtonSize, kInfoButtonSize));
}

std::shared_ptr<ui::TableViewCell> EASTestMainViewController::serverCellAtTableRow(ui::TableView& tableView,
                                                                                   qsizetype tableRow) {
    if (rows_.isInfoTableRow(tableRow))
        return infoCell();
    const std::optional<quint64> id = rows_.idAtTableRow(tableRow);
    const EASTestServerRows::Row* row = id ? rows_.rowWithId(*id) : nullptr;
    auto cell = std::dynamic_pointer_cast<EASTestServerAddressTextFieldCell>(
        tableView.dequeueReusableCellWithIdentifier(QString::fromUtf16(kServerCellIdentifier)));
    if (!cell) {
        cell = std::make_shared<EASTestServerAddressTextFieldCell>(
            QString::fromUtf16(kServerCellIdentifier), QString(), fnd::localized(u"Add New Server"),
            EASTestExt::easTestTableViewCellFont());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->textField()->setDelegate(weakAs<ui::TextFieldDelegate>());
        cell->textField()->setRightViewMode(ui::TextFieldViewMode::Always);
    }
    ui::TextField* field = cell->textField();
    field->setText(row ? row->address : QString());
    field->setAccessibilityIdentifier(row ? QStringLiteral("EASTestServer%1").arg(rows_.indexOfId(row->id))
                                          : QStringLiteral("EASTestNewServer"));
    QColor textColor = EASTestExt::serverRowTextColor();
    if (row && row->state == ProbeState::Answered)
        textColor = EASTestExt::easTestGenericColor();
    else if (row && row->state == ProbeState::Failed)
        textColor = EASTestExt::serverRowFailedColor();
    field->setTextColor(textColor);
    const bool running = row && row->state == ProbeState::Running;
    const QColor background =
        running ? EASTestExt::serverRowProbingBackground() : EASTestExt::serverRowBackground();
    field->setBackgroundColor(background);
    cell->setBackgroundColor(background);
    field->setRightView(row ? rightViewForRow(*row)
                            : std::make_shared<ui::View>(QRectF(0, 0, kInfoButtonSize, kInfoButtonSize)));
    field->setEnabled(!running);
    field->setUserInteractionEnabled(!running);
    return cell;
}

std::shared_ptr<ui::TableViewCell> EASTestMainViewController::infoCell() {
    auto cell = tableView()->dequeueReusableCellWithIdentifier(QString::fromUtf16(kInfoCellIdentifier));
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle,
                                                   QString::fromUtf16(kInfoCellIdentifier));
        cell->setBackgroundColor(EASTestExt::serverRowBackground());
        for (ui::Label* label : {cell->textLabel(), cell->detailTextLabel()}) {
            label->setFont(infoFont());
            label->setTextAlignment(ui::TextAlignment::Left);
            label->setLineBreakMode(ui::LineBreakMode::WordWrap);
            label->setNumberOfLines(0);
        }
        cell->textLabel()->setTextColor(EASTestExt::serverRowFailedColor());
        cell->setAccessibilityIdentifier(QString::fromUtf16(kInfoCellIdentifier));
    }
    const std::optional<quint64> infoId = rows_.infoRowId();
    const EASTestServerRows::Row* row = infoId ? rows_.rowWithId(*infoId) : nullptr;
    const QStringList texts = recommendationStringForServer(row ? row->address : QString());
    cell->textLabel()->setText(texts.value(0));
    cell->detailTextLabel()->setText(texts.value(1));
    return cell;
}

QStringList EASTestMainViewController::recommendationStringForServer(const QString& address) const {
    QStringList items;
    items << fnd::localized(u"EASTestRecommendValidServer").arg(address);
    items << fnd::localized(u"EASTestRecommendProperFormat").arg(address);
    if (policies_->tunneledToInternalNetwork()) {
        items << fnd::localized(u"EASTestRecommendRelayPass");
        if (!policies_->acceptAllSSLCertificates())
            items << fnd::localized(u"EASTestRecommendAcceptAll");
    }
    QString detail = fnd::localized(u"EASTestRecommendations") + u'\n';
    for (qsizetype i = 0; i < items.size(); ++i)
        detail += QStringLiteral("\n%1. %2").arg(i + 1).arg(items.at(i));
    return {fnd::localized(u"EASTestConnectivityFailed") + u'\n', detail};
}

double EASTestMainViewController::infoCellSize() const {
    return rows_.infoRowId() ? infoRowHeight() : 0;
}

double EASTestMainViewController::infoRowHeight() const {
    const std::optional<quint64> infoId = rows_.infoRowId();
    const EASTestServerRows::Row* row = infoId ? rows_.rowWithId(*infoId) : nullptr;
    if (!row)
        return kDefaultRowHeight;
    const double width =
        const_cast<EASTestMainViewController*>(this)->tableView()->bounds().width() - kInfoTextInset;
    InfoHeight& cached = infoHeights_[row->id];
    if (cached.height > 0 && cached.width == width && cached.address == row->address)
        return cached.height;
    double height = 0;
    for (const QString& text : recommendationStringForServer(row->address))
        height += StringUtils::textSizeConstrainedToSize(text, QSizeF(width, kInfoHeightLimit),
                                                         ui::LineBreakMode::WordWrap, ui::TextAlignment::Left,
                                                         infoFont().qfont())
                      .height();
    cached = InfoHeight{width, row->address, height + kInfoTextPadding};
    return cached.height;
}

// ---- information rows ----

void EASTestMainViewController::infoButtonClicked(qsizetype tableRow) {
    const std::optional<quint64> id = rows_.idAtTableRow(tableRow);
    if (!id)
        return;
    ui::TableView* table = tableView();
    if (rows_.infoRowId() == id) {
        closeInfoRow();
        return;
    }
    if (rows_.infoRowId())
        closeInfoRow();
    else if (ui::TextField* active = activeTextField_.lock().get())
        active->resignFirstResponder();
    // The tapped row's position once no other information row is open above it.
    if (!rows_.rowWithId(*id))
        return;
    rows_.openInfo(*id);
    table->beginUpdates();
    table->insertRowsAtIndexPaths({ui::IndexPath{ServerSection, *rows_.infoTableRow()}},
                                  ui::TableViewRowAnimation::Fade);
    table->endUpdates();
}

void EASTestMainViewController::closeInfoRow() {
    const std::optional<qsizetype> row = rows_.infoTableRow();
    rows_.closeInfo();
    if (row && isViewLoaded()) {
        ui::TableView* table = tableView();
        table->beginUpdates();
        table->deleteRowsAtIndexPaths({ui::IndexPath{ServerSection, *row}}, ui::TableViewRowAnimation::Fade);
        table->endUpdates();
    }
}

// ---- editing ----

bool EASTestMainViewController::shouldBeginEditing(ui::TextField&) {
    return true;
}

void EASTestMainViewController::didBeginEditing(ui::TextField& field) {
    activeTextField_ = std::static_pointer_cast<ui::TextField>(field.sharedView());
    const std::optional<ui::IndexPath> path = indexPathOfField(field);
    if (!path || path->section != ServerSection)
        return;
    if (const std::optional<quint64> id = rows_.idAtTableRow(path->row))
        rows_.markPending(*id);
}

bool EASTestMainViewController::shouldChangeCharactersInRange(ui::TextField& field, fnd::Range range,
                                                              const QString& replacement) {
    const QString newText = field.textByReplacing(range, replacement).trimmed();
    const std::optional<ui::IndexPath> path = indexPathOfField(field);
    if (path && path->section == ServerSection) {
        rows_.noteTyped(rows_.idAtTableRow(path->row), newText);
        changeReset();
        diagnoseEnable_ = isCredentialsQualified();
    } else {
        credentialEdited(field, newText);
    }
    changeDiagnoseUsingProperty();
    return true;
}

bool EASTestMainViewController::shouldReturn(ui::TextField&) {
    if (auto active = activeTextField_.lock())
        processTextField(*active, true);
    return false;
}

bool EASTestMainViewController::shouldClear(ui::TextField&) {
    if (auto active = activeTextField_.lock())
        processTextField(*active, true);
    return true;
}

void EASTestMainViewController::didEndEditing(ui::TextField&) {
    if (auto active = activeTextField_.lock())
        processTextField(*active, false);
    activeTextField_.reset();
}

void EASTestMainViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (&scrollView == tableView())
        commitVisibleServerFields();
}

void EASTestMainViewController::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
    if (&scrollView == tableView())
        commitVisibleServerFields();
}

void EASTestMainViewController::commitVisibleServerFields() {
    std::vector<std::shared_ptr<ui::TextField>> fields;
    for (ui::TableViewCell* cell : tableView()->visibleCells())
        if (auto* serverCell = dynamic_cast<EASTestServerAddressTextFieldCell*>(cell))
            if (ui::TextField* field = serverCell->textField())
                fields.push_back(std::static_pointer_cast<ui::TextField>(field->sharedView()));
    for (const auto& field : fields)
        if (field->window())
            processTextField(*field, false);
}

void EASTestMainViewController::processTextFieldAtTableRow(qsizetype tableRow) {
    if (ui::TextField* field =
            EASTestExt::textFieldAtIndexPath(*tableView(), ui::IndexPath{ServerSection, tableRow}))
        processTextField(*field, false);
}

void EASTestMainViewController::handleChangedIndices() {
    // A commit may delete its row (emptied, duplicate): walk a copy and look each row up afresh.
    const std::vector<quint64> pending = rows_.pending();
    for (quint64 id : pending) {
        if (!rows_.isPending(id))
            continue;
        if (const qsizetype index = rows_.indexOfId(id); index >= 0)
            processTextFieldAtTableRow(rows_.tableRowForIndex(index));
    }
}

void EASTestMainViewController::processTextField(ui::TextField& field, bool returnKeyTapped) {
    // The field may leave the table during the commit; keep it alive until the end.
    const auto keep = field.sharedView();
    const QString text = field.text().trimmed();
    // Where the field sits, with the information row still open (its cell is looked up first).
    const std::optional<ui::IndexPath> openPath = indexPathOfField(field);
    const bool inServers = openPath && openPath->section == ServerSection;
    const std::optional<quint64> fieldRowId = inServers ? rows_.idAtTableRow(openPath->row) : std::nullopt;
    const bool wasInputRow = inServers && rows_.isInputTableRow(openPath->row);
    if (rows_.infoRowId())
        closeInfoRow();

    if (!inServers) {
        if (userAgentCell_ && &field == userAgentCell_->textField()) {
            if (!text.isEmpty())
                testManager_->setComputedUserAgent(text);
        } else if (usernameCell_ && &field == usernameCell_->textField()) {
            testManager_->setUsername(text);
        } else if (domainCell_ && &field == domainCell_->textField()) {
            testManager_->setDomain(text);
        } else if (passwordCell_ && &field == passwordCell_->textField()) {
            testManager_->setPassword(text);
        }
        if (returnKeyTapped && openPath)
            moveCursorToNextRowFromIndexPath(*openPath);
        return;
    }
    if (wasInputRow)
        applyCommit(field, rows_.commitInput(text), true, returnKeyTapped);
    else if (fieldRowId)
        applyCommit(field, rows_.commitRow(*fieldRowId, text), false, returnKeyTapped);
}

void EASTestMainViewController::applyCommit(ui::TextField& field,
                                            const EASTestServerRows::CommitOutcome& outcome, bool wasInputRow,
                                            bool returnKeyTapped) {
    using Kind = EASTestServerRows::CommitOutcome::Kind;
    if (outcome.kind == Kind::Refused) {
        const QString refused = field.text().trimmed();
        // A server row's refused edit shows the row's address again: what the screen shows is what
        // a run tests. The input row keeps the text for the user to mend.
        if (const std::optional<quint64> id = rows_.idAtIndex(outcome.index); id && !wasInputRow) {
            field.setText(rows_.rowWithId(*id)->address);
            changeReset();
        }
        refuseInvalidAddress(refused, outcome.verdict, returnKeyTapped);
        return;
    }
    if (!field.text().trimmed().isEmpty())
        lastRefusedText_.clear();
    if (outcome.removedRow())
        rowRemoved(EASTestServerRows::Removal{outcome.index, outcome.removedTableRow});
    switch (outcome.kind) {
    case Kind::Inserted:
        tableView()->insertRowsAtIndexPaths(
            {ui::IndexPath{ServerSection, rows_.tableRowForIndex(outcome.index)}},
            ui::TableViewRowAnimation::Automatic);
        field.setText(QString());
        if (ui::TextField* input = serverTextFieldAtRow(serverCount()))
            input->setText(QString());
        checkConnectivityAtRow(outcome.index);
        changeReset();
        return;
    case Kind::Duplicate:
        if (wasInputRow)
            field.setText(QString());
        handleDuplicationWithOldLocation(outcome.duplicateOf);
        return;
    case Kind::Edited:
        checkConnectivityAtRow(outcome.index);
        [[fallthrough]];
    case Kind::Unchanged:
        if (returnKeyTapped && outcome.index >= 0)
            moveCursorToNextRowFromIndexPath(
                ui::IndexPath{ServerSection, rows_.tableRowForIndex(outcome.index)});
        return;
    case Kind::Deleted:
    case Kind::Refused:
        return;
    }
}

void EASTestMainViewController::moveCursorToNextRowFromIndexPath(const ui::IndexPath& indexPath) {
    ui::TextField* next = nullptr;
    if (indexPath.section == ServerSection) {
        if (!rows_.isInputTableRow(indexPath.row))
            next = EASTestExt::textFieldAtIndexPath(*tableView(),
                                                    ui::IndexPath{ServerSection, indexPath.row + 1});
    } else if (indexPath.section == CredentialsSection) {
        if (indexPath.row == 0)
            next = domainCell().textField();
        else if (indexPath.row == 1)
            next = passwordCell().textField();
        else
            endEditingActiveField();
    } else if (indexPath.section == ClientInfoSection && indexPath.row == 2) {
        endEditingActiveField();
    }
    if (next && next->window()) {
        next->becomeFirstResponder();
        activeTextField_ = std::static_pointer_cast<ui::TextField>(next->sharedView());
    }
}

void EASTestMainViewController::endEditingActiveField() {
    auto active = activeTextField_.lock();
    activeTextField_.reset();
    if (active && active->isFirstResponder())
        active->resignFirstResponder();
}

bool EASTestMainViewController::isActiveTextFieldHasDuplicateEntry() {
    auto active = activeTextField_.lock();
    if (!active)
        return false;
    const std::optional<ui::IndexPath> path = indexPathOfField(*active);
    if (!path || path->section != ServerSection)
        return false;
    const QString text = active->text().trimmed();
    if (text.isEmpty())
        return false;
    const qsizetype found = rows_.indexOfAddress(text);
    if (found < 0)
        return false;
    const std::optional<quint64> id = rows_.idAtTableRow(path->row);
    if (id && rows_.indexOfId(*id) == found)
        return false;
    showAlert(QStringLiteral("EASTestDuplicateAtCursorTitle"),
              fnd::localized(u"EASTestDuplicateAtCursor").arg(found + 1));
    return true;
}

bool EASTestMainViewController::isActiveTextFieldHoldingInvalidAddress() {
    auto active = activeTextField_.lock();
    if (!active)
        return false;
    const std::optional<ui::IndexPath> path = indexPathOfField(*active);
    const QString text = active->text().trimmed();
    if (!path || path->section != ServerSection || text.isEmpty())
        return false;
    const ServerAddressValidator::Verdict verdict = ServerAddressValidator::check(text);
    if (verdict.isValid())
        return false;
    refuseInvalidAddress(text, verdict, true);
    return true;
}

void EASTestMainViewController::refuseInvalidAddress(const QString& text,
                                                     const ServerAddressValidator::Verdict& verdict,
                                                     bool alertAgain) {
    if (!alertAgain && text == lastRefusedText_)
        return;
    lastRefusedText_ = text;
    showAlert(QStringLiteral("EASTestInvalidServerAddressTitle"),
              fnd::localized(u"EASTestInvalidServerAddress")
                  .arg(text, ServerAddressValidator::problemDescription(verdict)));
}

void EASTestMainViewController::handleDuplicationWithOldLocation(qsizetype position) {
    showAlert(QStringLiteral("EASTestDuplicateAddedTitle"),
              fnd::localized(u"EASTestDuplicateAdded").arg(position));
}

void EASTestMainViewController::deleteRowWithId(quint64 id) {
    if (rows_.infoRowId() == id)
        closeInfoRow();
    if (const std::optional<EASTestServerRows::Removal> removal = rows_.remove(id))
        rowRemoved(*removal);
}

void EASTestMainViewController::rowRemoved(const EASTestServerRows::Removal& removal) {
    tableView()->deleteRowsAtIndexPaths({ui::IndexPath{ServerSection, removal.tableRow}},
                                        ui::TableViewRowAnimation::Fade);
    changeReset();
    changeDiagnosis();
}

bool EASTestMainViewController::canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    return indexPath.section == ServerSection && rows_.canDeleteAtTableRow(indexPath.row);
}

void EASTestMainViewController::commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                   const ui::IndexPath& indexPath) {
    if (style != ui::TableViewCellEditingStyle::Delete || indexPath.section != ServerSection)
        return;
    const std::optional<quint64> id = rows_.idAtTableRow(indexPath.row);
    if (!id)
        return;
    if (auto active = activeTextField_.lock())
        if (const auto path = indexPathOfField(*active); path && *path == indexPath)
            activeTextField_.reset();
    deleteRowWithId(*id);
}

void EASTestMainViewController::reloadRowWithId(quint64 id) {
    if (!isViewLoaded())
        return;
    const qsizetype index = rows_.indexOfId(id);
    if (index < 0)
        return;
    const ui::IndexPath path{ServerSection, rows_.tableRowForIndex(index)};
    // A row being edited keeps its cell: only its look changes.
    if (auto active = activeTextField_.lock())
        if (const auto activePath = indexPathOfField(*active); activePath && *activePath == path) {
            active->setRightView(rightViewForRow(*rows_.rowWithId(id)));
            return;
        }
    EASTestExt::reloadIndexPath(*tableView(), path);
}
