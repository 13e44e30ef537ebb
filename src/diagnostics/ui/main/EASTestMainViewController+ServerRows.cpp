// The server rows: editing and committing, duplicates, deletion, the probe state each row shows, and
// the information rows of rows whose probe failed.
#include "diagnostics/engine/EASPolicies.h"
#include "diagnostics/engine/EASTestAlerts.h"
#include "diagnostics/ui/EASTestLook.h"
#include "diagnostics/ui/EASTestServerAddressTextFieldCell.h"
#include "diagnostics/ui/EASTestTableExt.h"
#include "diagnostics/ui/main/EASTestDriver.h"
#include "diagnostics/ui/main/EASTestMainViewController.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/StringUtils+Measurement.h"

namespace {

QString rowsLocalized(const char16_t* key) {
    return fnd::Bundle::mainBundle().localizedString(QString::fromUtf16(key), {});
}

constexpr auto kInfoCellIdentifier = u"infoCell";
constexpr double kInfoButtonSize = 20;
constexpr double kInfoTextInset = 20;
constexpr double kInfoTextPadding = 30;
constexpr double kInfoHeightLimit = 200000;
constexpr double kDefaultRowHeight = 44;

ui::Font infoFont() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), 13);
}

// The spinner of a row whose probe runs: grey style, purple.
std::shared_ptr<ui::View> spinnerView() {
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    spinner->setColor(QColor(0x80, 0x00, 0x80));
    spinner->setFrame(QRectF(0, 0, kInfoButtonSize, kInfoButtonSize));
    spinner->startAnimating();
    return spinner;
}

} // namespace

// ---- positions ----

qsizetype EASTestMainViewController::indexOfRowId(quint64 id) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id)
            return qsizetype(i);
    return -1;
}

EASTestMainViewController::ServerRow* EASTestMainViewController::rowWithId(quint64 id) {
    const qsizetype index = indexOfRowId(id);
    return index < 0 ? nullptr : &rows_[size_t(index)];
}

std::optional<qsizetype> EASTestMainViewController::infoTableRow() const {
    const std::optional<qsizetype> index = infoOpenedForRow();
    return index ? std::optional<qsizetype>(*index + 1) : std::nullopt;
}

bool EASTestMainViewController::isInfoTableRow(qsizetype tableRow) const {
    const std::optional<qsizetype> info = infoTableRow();
    return info && *info == tableRow;
}

// The table row of the server row at `index` (the information row sits below its server).
qsizetype EASTestMainViewController::tableRowForIndex(qsizetype index) const {
    const std::optional<qsizetype> info = infoTableRow();
    return info && index >= *info ? index + 1 : index;
}

std::optional<quint64> EASTestMainViewController::rowIdAtTableRow(qsizetype tableRow) const {
    const std::optional<qsizetype> info = infoTableRow();
    if (info && tableRow == *info)
        return std::nullopt;
    const qsizetype index = info && tableRow > *info ? tableRow - 1 : tableRow;
    if (index < 0 || index >= serverCount())
        return std::nullopt;
    return rows_[size_t(index)].id;
}

bool EASTestMainViewController::isInputTableRow(qsizetype tableRow) const {
    return !isInfoTableRow(tableRow) && tableRow == tableRowForIndex(serverCount());
}

ui::TextField* EASTestMainViewController::serverTextFieldAtRow(qsizetype row) {
    if (!isViewLoaded() || row < 0 || row > serverCount())
        return nullptr;
    return EASTestExt::textFieldAtIndexPath(*tableView(),
                                            ui::IndexPath{ServerSection, tableRowForIndex(row)});
}

std::optional<ui::IndexPath> EASTestMainViewController::indexPathOfField(const ui::TextField& field) {
    return EASTestExt::tvnIndexPathForCellContainingView(*tableView(), &field);
}

// ---- cells ----

std::shared_ptr<ui::View> EASTestMainViewController::rightViewForRow(const ServerRow& row,
                                                                     qsizetype tableRow) {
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
        button->setTag(int(tableRow));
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
            if (const qsizetype index = self->indexOfRowId(id); index >= 0)
                self->infoButtonClicked(self->tableRowForIndex(index));
        });
        return button;
    }
    case ProbeState::NeverProbed:
        break;
    }
    return std::make_shared<ui::View>(QRectF(0, 0, kInfoButtonSize, kInfoButtonSize));
}

std::shared_ptr<ui::TableViewCell> EASTestMainViewController::serverCellAtTableRow(ui::TableView&,
                                                                                   qsizetype tableRow) {
    if (isInfoTableRow(tableRow))
        return infoCell();
    const std::optional<quint64> id = rowIdAtTableRow(tableRow);
    const ServerRow* row = id ? rowWithId(*id) : nullptr;
    auto cell = std::make_shared<EASTestServerAddressTextFieldCell>(QString(), row ? row->address : QString(),
                                                                    rowsLocalized(u"Add New Server"),
                                                                    EASTestExt::easTestTableViewCellFont());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    ui::TextField* field = cell->textField();
    field->setDelegate(weakAs<ui::TextFieldDelegate>());
    field->setAccessibilityIdentifier(row ? QStringLiteral("EASTestServer%1").arg(indexOfRowId(row->id))
                                          : QStringLiteral("EASTestNewServer"));
    QColor textColor = Qt::black;
    if (row && row->state == ProbeState::Answered)
        textColor = EASTestExt::easTestGenericColor();
    else if (row && row->state == ProbeState::Failed)
        textColor = Qt::red;
    field->setTextColor(textColor);
    const bool running = row && row->state == ProbeState::Running;
    const QColor background = running ? QColor(Qt::lightGray) : QColor(Qt::white);
    field->setBackgroundColor(background);
    cell->setBackgroundColor(background);
    field->setRightView(row ? rightViewForRow(*row, tableRow)
                            : std::make_shared<ui::View>(QRectF(0, 0, kInfoButtonSize, kInfoButtonSize)));
    field->setRightViewMode(ui::TextFieldViewMode::Always);
    field->setEnabled(!running);
    field->setUserInteractionEnabled(!running);
    return cell;
}

std::shared_ptr<ui::TableViewCell> EASTestMainViewController::infoCell() {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle,
                                                    QString::fromUtf16(kInfoCellIdentifier));
    cell->setBackgroundColor(Qt::white);
    const ServerRow* row = infoOpenedRowId_ ? rowWithId(*infoOpenedRowId_) : nullptr;
    const QStringList texts = recommendationStringForServer(row ? row->address : QString());
    for (ui::Label* label : {cell->textLabel(), cell->detailTextLabel()}) {
        label->setFont(infoFont());
        label->setTextAlignment(ui::TextAlignment::Left);
        label->setLineBreakMode(ui::LineBreakMode::WordWrap);
        label->setNumberOfLines(0);
    }
    cell->textLabel()->setTextColor(Qt::red);
    cell->textLabel()->setText(texts.value(0));
    cell->detailTextLabel()->setText(texts.value(1));
    cell->setAccessibilityIdentifier(QString::fromUtf16(kInfoCellIdentifier));
    return cell;
}

QStringList EASTestMainViewController::recommendationStringForServer(const QString& address) const {
    QStringList items;
    items << QStringLiteral("Please ensure that the server %1 is a valid ActiveSync Server.").arg(address);
    items << QStringLiteral("Please ensure that the server %1 is in proper format.").arg(address);
    if (EASPolicies::tunneledToInternalNetwork()) {
        items << QStringLiteral(
            "Ensure that Relay Pass Bureau is properly configured to issue RPB Tickets in "
            "Brevgate Gateway");
        if (!ZulManager::acceptAllSSLCertificates())
            items << QStringLiteral(
                "Ensure that the ZUL Policy \"Accept All SSL certificates has been turned ON.\"");
    }
    QString detail = QStringLiteral("Recommendations:\n");
    for (qsizetype i = 0; i < items.size(); ++i)
        detail += QStringLiteral("\n%1. %2").arg(i + 1).arg(items.at(i));
    return {QStringLiteral("Connectivity check failed.\n"), detail};
}

double EASTestMainViewController::updateHeightForInfoCell() const {
    const ServerRow* row = nullptr;
    if (infoOpenedRowId_)
        if (const qsizetype index = indexOfRowId(*infoOpenedRowId_); index >= 0)
            row = &rows_[size_t(index)];
    if (!row)
        return kDefaultRowHeight;
    const QStringList texts = recommendationStringForServer(row->address);
    const double width =
        const_cast<EASTestMainViewController*>(this)->tableView()->bounds().width() - kInfoTextInset;
    double height = 0;
    for (const QString& text : texts)
        height += StringUtils::textSizeConstrainedToSize(text, QSizeF(width, kInfoHeightLimit),
                                                         ui::LineBreakMode::WordWrap, ui::TextAlignment::Left,
                                                         infoFont().qfont())
                      .height();
    return height + kInfoTextPadding;
}

// ---- information rows ----

void EASTestMainViewController::infoButtonClicked(qsizetype tableRow) {
    const std::optional<quint64> id = rowIdAtTableRow(tableRow);
    if (!id)
        return;
    ui::TableView* table = tableView();
    if (infoOpenedRowId_ && *infoOpenedRowId_ == *id) {
        closeInfoRow();
        return;
    }
    if (infoOpenedRowId_)
        closeInfoRow();
    else if (ui::TextField* active = activeTextField_.lock().get())
        active->resignFirstResponder();
    // The tapped row's position once no other information row is open above it.
    if (!rowWithId(*id))
        return;
    infoOpenedRowId_ = *id;
    infoCellSize_ = updateHeightForInfoCell();
    table->beginUpdates();
    table->insertRowsAtIndexPaths({ui::IndexPath{ServerSection, *infoTableRow()}},
                                  ui::TableViewRowAnimation::Fade);
    table->endUpdates();
}

void EASTestMainViewController::closeInfoRow() {
    const std::optional<qsizetype> row = infoTableRow();
    infoOpenedRowId_.reset();
    infoCellSize_ = 0;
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
    if (const std::optional<quint64> id = rowIdAtTableRow(path->row))
        addPending(*id);
}

void EASTestMainViewController::addPending(quint64 id) {
    if (std::find(pending_.begin(), pending_.end(), id) == pending_.end())
        pending_.push_back(id);
}

bool EASTestMainViewController::shouldChangeCharactersInRange(ui::TextField& field, fnd::Range range,
                                                              const QString& replacement) {
    const QString newText = field.textByReplacing(range, replacement).trimmed();
    const std::optional<ui::IndexPath> path = indexPathOfField(field);
    if (path && path->section == ServerSection) {
        const std::optional<quint64> id = rowIdAtTableRow(path->row);
        const qsizetype index = id ? indexOfRowId(*id) : -1;
        if (index >= 0 && index < qsizetype(serverListChanges_.size()) &&
            index < initialServerList_.size() - 1) {
            serverListChanges_[size_t(index)] =
                newText.compare(initialServerList_.at(index), Qt::CaseInsensitive) != 0;
        } else {
            enableServerReset_ = true;
        }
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
    const std::vector<quint64> pending = pending_;
    for (quint64 id : pending) {
        if (std::find(pending_.begin(), pending_.end(), id) == pending_.end())
            continue;
        if (const qsizetype index = indexOfRowId(id); index >= 0)
            processTextFieldAtTableRow(tableRowForIndex(index));
    }
}

void EASTestMainViewController::processTextField(ui::TextField& field, bool returnKeyTapped) {
    // The field may leave the table during the commit; keep it alive until the end.
    const auto keep = field.sharedView();
    const QString text = field.text().trimmed();
    ui::TableView* table = tableView();
    // Where the field sits, with the information row still open (its cell is looked up first).
    const std::optional<ui::IndexPath> openPath = indexPathOfField(field);
    const std::optional<quint64> fieldRowId =
        openPath && openPath->section == ServerSection ? rowIdAtTableRow(openPath->row) : std::nullopt;
    const bool wasInputRow = openPath && openPath->section == ServerSection && isInputTableRow(openPath->row);
    if (infoOpenedRowId_)
        closeInfoRow();

    if (!openPath || openPath->section != ServerSection) {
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

    if (text.isEmpty()) {
        if (fieldRowId)
            deleteRowWithId(*fieldRowId);
        return;
    }
    if (const ServerAddressValidator::Verdict verdict = ServerAddressValidator::check(text);
        !verdict.isValid()) {
        refuseInvalidAddress(text, verdict, returnKeyTapped);
        return;
    }
    lastRefusedText_.clear();
    const qsizetype duplicate = EASTestExt::tvnIndexOfCaseInsensitiveString(servers(), text);
    const bool found = duplicate != EASTestExt::kNotFound;

    if (wasInputRow) {
        // Nothing is inserted when another row already holds the address.
        if (found) {
            field.setText(QString());
            handleDuplicationWithOldLocation(duplicate + 1);
            return;
        }
        const ServerRow row{nextRowId_++, text, ProbeState::NeverProbed};
        rows_.push_back(row);
        const qsizetype index = serverCount() - 1;
        table->insertRowsAtIndexPaths({ui::IndexPath{ServerSection, tableRowForIndex(index)}},
                                      ui::TableViewRowAnimation::Automatic);
        field.setText(QString());
        if (ui::TextField* input = serverTextFieldAtRow(serverCount()))
            input->setText(QString());
        enableServerReset_ = true;
        checkConnectivityAtRow(index);
        changeReset();
        return;
    }
    if (!fieldRowId)
        return;
    ServerRow* row = rowWithId(*fieldRowId);
    if (!row)
        return;
    const qsizetype ownIndex = indexOfRowId(*fieldRowId);
    if (!found) {
        row->address = text;
        checkConnectivityAtRow(ownIndex);
        if (returnKeyTapped)
            moveCursorToNextRowFromIndexPath(ui::IndexPath{ServerSection, tableRowForIndex(ownIndex)});
    } else if (duplicate == ownIndex) {
        if (returnKeyTapped)
            moveCursorToNextRowFromIndexPath(ui::IndexPath{ServerSection, tableRowForIndex(ownIndex)});
    } else {
        row->address = text;
        deleteRowWithId(*fieldRowId);
        handleDuplicationWithOldLocation(duplicate + 1);
    }
}

void EASTestMainViewController::moveCursorToNextRowFromIndexPath(const ui::IndexPath& indexPath) {
    ui::TextField* next = nullptr;
    if (indexPath.section == ServerSection) {
        if (!isInputTableRow(indexPath.row))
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
    const qsizetype found = EASTestExt::tvnIndexOfCaseInsensitiveString(servers(), text);
    if (found == EASTestExt::kNotFound)
        return false;
    const std::optional<quint64> id = rowIdAtTableRow(path->row);
    if (id && indexOfRowId(*id) == found)
        return false;
    showAlert(QStringLiteral("Duplicate server"),
              rowsLocalized(u"Address at cursor position is duplicate of row %d")
                  .replace(QStringLiteral("%d"), QString::number(found + 1)));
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
              rowsLocalized(u"EASTestInvalidServerAddress")
                  .arg(text, ServerAddressValidator::problemDescription(verdict)));
}

void EASTestMainViewController::handleDuplicationWithOldLocation(qsizetype position) {
    showAlert(QStringLiteral("Duplicate Server address"),
              rowsLocalized(u"Added Server addressess already present in row %d.")
                  .replace(QStringLiteral("%d"), QString::number(position)));
}

void EASTestMainViewController::removeFromAuxiliaryLists(quint64 id) {
    pending_.erase(std::remove(pending_.begin(), pending_.end(), id), pending_.end());
}

void EASTestMainViewController::deleteRowWithId(quint64 id) {
    const qsizetype index = indexOfRowId(id);
    if (index < 0)
        return;
    if (infoOpenedRowId_ && *infoOpenedRowId_ == id)
        closeInfoRow();
    const qsizetype tableRow = tableRowForIndex(index);
    rows_.erase(rows_.begin() + index);
    removeFromAuxiliaryLists(id);
    testAddresses_.forget(id);
    passed_.erase(id);
    failed_.erase(id);
    if (index < qsizetype(serverListChanges_.size()))
        serverListChanges_[size_t(index)] = true;
    enableServerReset_ = true;
    // The table follows at once, visible or not, so that it always matches the rows.
    tableView()->deleteRowsAtIndexPaths({ui::IndexPath{ServerSection, tableRow}},
                                        ui::TableViewRowAnimation::Fade);
    changeReset();
    changeDiagnosis();
}

bool EASTestMainViewController::canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (indexPath.section != ServerSection || isInfoTableRow(indexPath.row) || isInputTableRow(indexPath.row))
        return false;
    const std::optional<quint64> id = rowIdAtTableRow(indexPath.row);
    if (!id || (infoOpenedRowId_ && *infoOpenedRowId_ == *id))
        return false;
    const ServerRow* row = rowWithId(*id);
    return row && row->state != ProbeState::Running;
}

void EASTestMainViewController::commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                   const ui::IndexPath& indexPath) {
    if (style != ui::TableViewCellEditingStyle::Delete || indexPath.section != ServerSection)
        return;
    const std::optional<quint64> id = rowIdAtTableRow(indexPath.row);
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
    const qsizetype index = indexOfRowId(id);
    if (index < 0)
        return;
    const ui::IndexPath path{ServerSection, tableRowForIndex(index)};
    // A row being edited keeps its cell: only its look changes.
    if (auto active = activeTextField_.lock())
        if (const auto activePath = indexPathOfField(*active); activePath && *activePath == path) {
            const ServerRow* row = rowWithId(id);
            active->setRightView(rightViewForRow(*row, path.row));
            return;
        }
    EASTestExt::reloadIndexPath(*tableView(), path);
}
