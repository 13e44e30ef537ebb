/*
 * Lets the user pick one rights template for an account, fetch the list again, and read a
 * template's description on a pushed screen. The rows come from a cache that is filled from the
 * stored templates on first use and dropped after a successful fetch, so the next table load reads
 * the store again. The choice is kept as a template ID; the index path beside it serves only to
 * move the tick. onClose reports that ID through the callback. The request and cell callbacks hold
 * the screen weakly, so they neither keep it alive nor touch it once it is gone.
 */
#include "ui/security/RightsTemplateChooserViewController.h"

#include "activesync/setup/RightsManagementTemplatesRequest.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "store/RightsManagementTemplate.h"
#include "store/TKExchangeAccount.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SettingsCells.h"

namespace {

const QString kTemplateCellReuseId = QStringLiteral("TemplateCellReuseId");

QString chooserText(const char* key) {
    return fnd::localized(QString::fromUtf8(key));
}

} // namespace

// The three values are matched to the fields by position, so their order must stay the same as in
// the struct, as it must for the None row built in rightsManagementTemplates.
UIRightsManagementTemplate UIRightsManagementTemplate::fromStored(const RightsManagementTemplate& stored) {
    return {stored.templateID(), stored.templateName(), stored.templateDescription()};
}

// ---- IRMTemplateDetailsViewController ----

IRMTemplateDetailsViewController::IRMTemplateDetailsViewController(QString templateName,
                                                                   QString templateDescription)
    : templateName_(std::move(templateName))
    , templateDescription_(std::move(templateDescription)) {}

// The labels are only created here; viewWillLayoutSubviews adds them to the view. That method and
// scaleDynamicType use them without a null check, so the view has to be loaded before either runs.
void IRMTemplateDetailsViewController::viewDidLoad() {
    view()->setBackgroundColor(Qt::white);
    setTitle(templateName_);
    nameLabel_ = std::make_shared<ui::Label>();
    nameLabel_->setFont(FontUtils::helveticaNeueLightHeadline());
    nameLabel_->setTextColor(ColorUtils::textLabelColor());
    nameLabel_->setText(templateName_);
    descriptionLabel_ = std::make_shared<ui::Label>();
    descriptionLabel_->setFont(FontUtils::helveticaNeueBody());
    descriptionLabel_->setTextColor(ColorUtils::textLabelColor());
    descriptionLabel_->setNumberOfLines(0);
    descriptionLabel_->setText(templateDescription_);
}

void IRMTemplateDetailsViewController::scaleDynamicType() {
    nameLabel_->setFont(FontUtils::helveticaNeueLightHeadline());
    descriptionLabel_->setFont(FontUtils::helveticaNeueBody());
    view()->setNeedsLayout();
}

// Layout can run many times, so a label is added only while it has no superview.
void IRMTemplateDetailsViewController::viewWillLayoutSubviews() {
    if (!nameLabel_->superview())
        view()->addSubview(nameLabel_);
    if (!descriptionLabel_->superview())
        view()->addSubview(descriptionLabel_);
    const double width = view()->bounds().width();
    nameLabel_->sizeToFit();
    nameLabel_->setFrame(QRectF(16, 14, width, nameLabel_->frame().height()));
    // The name has to be measured first because the description hangs below it: a name 20 points
    // high puts the description at 20 + 14 + 24 = 58. In a view 320 points wide the text wraps at
    // 288, and the very large height limit lets it take as many lines as it needs.
    const QSizeF fitted = descriptionLabel_->sizeThatFits(QSizeF(std::max(0.0, width - 32), 1e6));
    descriptionLabel_->setFrame(
        QRectF(16, nameLabel_->frame().height() + 14 + 24, std::max(0.0, width - 32), fitted.height()));
}

// ---- RightsTemplateChooserViewController ----

RightsTemplateChooserViewController::RightsTemplateChooserViewController(
    QString templateID, std::shared_ptr<TKExchangeAccount> exchangeAccount,
    std::shared_ptr<RightsManagementTemplatesRequester> requester,
    std::function<void(const QString&)> viewControllerClosedCallback)
    : ui::TableViewController(ui::TableViewStyle::Plain)
    , exchangeAccount_(std::move(exchangeAccount))
    , requester_(std::move(requester))
    , selectedTemplatedID_(std::move(templateID))
    , viewControllerClosedCallback_(std::move(viewControllerClosedCallback))
    , refreshControl_(std::make_shared<ui::RefreshControl>()) {}

// A fetch that is still running is cancelled along with the screen that would have shown its
// result.
RightsTemplateChooserViewController::~RightsTemplateChooserViewController() {
    if (asyncHandle_)
        asyncHandle_->cancelOperation();
}

// Row 0 is the fixed None entry, so the first stored template is row 1, and the list has one row
// even when the lookup gives nothing. The returned reference points into rows_ and is valid only
// until a successful fetch resets it.
const std::vector<UIRightsManagementTemplate>&
RightsTemplateChooserViewController::rightsManagementTemplates() {
    if (!rows_) {
        std::vector<UIRightsManagementTemplate> rows{
            {QStringLiteral("0"), chooserText("None"), chooserText("None Template Description")}};
        if (const auto stored =
                RightsManagementTemplate::findAllRightsManagementTemplatesInAccount(exchangeAccount_)) {
            for (const auto& row : *stored)
                rows.push_back(UIRightsManagementTemplate::fromStored(*row));
        }
        rows_ = std::move(rows);
    }
    return *rows_;
}

void RightsTemplateChooserViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(chooserText("Restriction Profiles"));
    refreshControl_->setTintColor(ColorUtils::AppPrimaryActionColor());
    refreshControl_->addAction(ui::ControlEventValueChanged, [this](ui::Control&) { refresh(); });
    ui::TableView* table = tableView();
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setSectionHeaderHeight(16);
    table->setBackgroundColor(ColorUtils::tableViewBackgroundColor());
    table->setTableFooterView(std::make_shared<ui::View>());
    table->setRefreshControl(refreshControl_);
    if (auto* navigation = navigationController())
        navigation->setToolbarHidden(true);
}

void RightsTemplateChooserViewController::scaleDynamicType() {
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->reloadData();
}

// A running fetch is cancelled before the callback runs. The ID is reported even when the user
// left the choice as it was, so the receiver must cope with an unchanged value.
void RightsTemplateChooserViewController::onClose() {
    if (asyncHandle_) {
        asyncHandle_->cancelOperation();
        asyncHandle_.reset();
    }
    if (viewControllerClosedCallback_)
        viewControllerClosedCallback_(selectedTemplatedID_);
}

// The spinner starts first and is stopped when there is no requester, when no handle comes back,
// and in both result callbacks.
void RightsTemplateChooserViewController::refresh() {
    refreshControl_->beginRefreshing();
    if (!requester_) {
        refreshControl_->endRefreshing();
        return;
    }
    // shared_from_this requires the screen to be owned by a shared_ptr already, so this cannot be
    // called from the constructor.
    std::weak_ptr<RightsTemplateChooserViewController> weak =
        std::static_pointer_cast<RightsTemplateChooserViewController>(shared_from_this());
    asyncHandle_ = requester_->requestAsyncRightsManagementTemplates(
        [weak] {
            if (const auto screen = weak.lock()) {
                screen->asyncHandle_.reset();
                screen->refreshControl_->endRefreshing();
                // Both must be cleared before the reload. The reload asks for rows, which fills
                // rows_ from the store again, and cellForRowAtIndexPath then finds the ticked row
                // by its ID, as the template may now be at another position.
                screen->rows_.reset();
                screen->selectedIndexPath_.reset();
                screen->tableView()->reloadData();
            }
        },
        [weak](const fnd::Error& error) {
            // The failure is handled on the main queue because it touches the refresh control.
            // rows_ is left alone, so the earlier list stays on show. The error is logged even if
            // the screen has gone in the meantime.
            fnd::DispatchQueue::main()->async([weak, error] {
                TVN_LOG(TVNLOG_ERROR,
                        u"Inside failure block for fetch rights templates. errorDomain=%@, errorCode=%ld",
                        error.domain(), error.code());
                if (const auto screen = weak.lock()) {
                    screen->asyncHandle_.reset();
                    screen->refreshControl_->endRefreshing();
                }
            });
        },
        exchangeAccount_ ? exchangeAccount_->accountId() : QString(), nullptr);
    if (!asyncHandle_)
        refreshControl_->endRefreshing();
}

qsizetype RightsTemplateChooserViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return static_cast<qsizetype>(rightsManagementTemplates().size());
}

std::shared_ptr<ui::TableViewCell>
RightsTemplateChooserViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                           const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<CheckMarkCell>(
        tableView.dequeueReusableCellWithIdentifier(kTemplateCellReuseId));
    if (!cell)
        cell = std::make_shared<CheckMarkCell>(kTemplateCellReuseId);
    const UIRightsManagementTemplate& row = rightsManagementTemplates()[static_cast<size_t>(indexPath.row)];
    std::weak_ptr<RightsTemplateChooserViewController> weak =
        std::static_pointer_cast<RightsTemplateChooserViewController>(shared_from_this());
    // The button keeps the row number and not the reference above, which dangles once a fetch
    // resets rows_.
    const qsizetype rowIndex = indexPath.row;
    cell->configureCellWithName(row.templateName, [weak, rowIndex] {
        if (const auto screen = weak.lock())
            screen->showTemplateDetails(rowIndex);
    });
    // The tick follows the ID, not the position, and is also set to off because the cell may be
    // recycled. selectedIndexPath_ is filled in here only when the matching row is requested; an
    // ID that matches no row leaves nothing ticked.
    const bool selected = row.templateID == selectedTemplatedID_;
    if (selected)
        selectedIndexPath_ = indexPath;
    cell->showSelected(selected);
    cell->setAccessibilityIdentifier(row.templateID);
    return cell;
}

// Changes the tick in place, without a reload. If the table returns no cell for the row, nothing
// happens here, and cellForRowAtIndexPath sets the tick from the ID when the row is next
// requested.
void RightsTemplateChooserViewController::showCheckMark(const ui::IndexPath& indexPath, bool shown) {
    if (auto* cell = dynamic_cast<CheckMarkCell*>(tableView()->cellForRowAtIndexPath(indexPath)))
        cell->showSelected(shown);
}

void RightsTemplateChooserViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                  const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, false);
    // The old tick goes before the new one is set. Tapping the row that is already ticked thus
    // turns it off and on again; in the opposite order it would end up without a tick.
    if (selectedIndexPath_)
        showCheckMark(*selectedIndexPath_, false);
    selectedTemplatedID_ = rightsManagementTemplates()[static_cast<size_t>(indexPath.row)].templateID;
    showCheckMark(indexPath, true);
    selectedIndexPath_ = indexPath;
    // On the tablet a tap settles the choice and closes at once; on other devices it is only
    // remembered until onClose is called.
    if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad)
        onClose();
}

void RightsTemplateChooserViewController::accessoryButtonTappedForRowWithIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    showTemplateDetails(indexPath.row);
}

void RightsTemplateChooserViewController::showTemplateDetails(qsizetype row) {
    // A cell may have kept its row number from before a fetch shortened the list: with three rows
    // left, row 4 is out of range and the tap does nothing.
    if (row < 0 || row >= qsizetype(rightsManagementTemplates().size()))
        return;
    const UIRightsManagementTemplate& shown = rightsManagementTemplates()[static_cast<size_t>(row)];
    if (auto* navigation = navigationController())
        navigation->pushViewController(
            std::make_shared<IRMTemplateDetailsViewController>(shown.templateName, shown.templateDescription),
            false);
}
