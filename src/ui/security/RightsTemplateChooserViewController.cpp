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
#include "store/RightsManagementTemplate.h"
#include "store/TKExchangeAccount.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"

namespace {

const QString kTemplateCellReuseId = QStringLiteral("TemplateCellReuseId");

QString chooserText(const char* key) {
    return fnd::Bundle::mainBundle().localizedString(QString::fromUtf8(key), QString());
}

// A template row: its name, a check mark when chosen, and an info button (the accessory).
class TemplateCheckMarkCell : public ui::TableViewCell {
public:
    TemplateCheckMarkCell()
        : ui::TableViewCell(ui::TableViewCellStyle::Default, kTemplateCellReuseId) {
        check_ = std::make_shared<ui::Label>();
        check_->setText(QString(QChar(0x2713)));
        check_->setTextColor(ColorUtils::AppPrimaryActionColor());
        check_->setFont(FontUtils::helveticaNeueBody());
        check_->setHidden(true);
        contentView()->addSubview(check_);
        setAccessoryType(ui::TableViewCellAccessoryType::DetailButton);
    }
    void configure(const QString& name) {
        textLabel()->setText(name);
        textLabel()->setFont(FontUtils::helveticaNeueBody());
        textLabel()->setTextColor(ColorUtils::textLabelColor());
    }
    void showSelected(bool selected) { check_->setHidden(!selected); }
    bool isShowingCheckMark() const { return !check_->isHidden(); }
    void layoutSubviews() override {
        ui::TableViewCell::layoutSubviews();
        const QRectF content = contentView()->bounds();
        check_->setFrame(QRectF(content.width() - 30, 0, 24, content.height()));
        QRectF text = textLabel()->frame();
        text.setWidth(std::max(0.0, content.width() - 30 - text.left()));
        textLabel()->setFrame(text);
    }

private:
    std::shared_ptr<ui::Label> check_;
};

} // namespace

UIRightsManagementTemplate UIRightsManagementTemplate::fromStored(const RightsManagementTemplate& stored) {
    return {stored.templateID(), stored.templateName(), stored.templateDescription()};
}

// ---- IRMTemplateDetailsViewController ----

IRMTemplateDetailsViewController::IRMTemplateDetailsViewController(QString templateName,
                                                                   QString templateDescription)
    : templateName_(std::move(templateName))
    , templateDescription_(std::move(templateDescription)) {}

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
    scaleObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(TovrinAppsNotification_ScaleDynamicType), nullptr, nullptr,
        [this](const fnd::Notification&) {
            nameLabel_->setFont(FontUtils::helveticaNeueLightHeadline());
            descriptionLabel_->setFont(FontUtils::helveticaNeueBody());
            view()->setNeedsLayout();
        });
}

void IRMTemplateDetailsViewController::viewWillLayoutSubviews() {
    if (!nameLabel_->superview())
        view()->addSubview(nameLabel_);
    if (!descriptionLabel_->superview())
        view()->addSubview(descriptionLabel_);
    const double width = view()->bounds().width();
    nameLabel_->sizeToFit();
    nameLabel_->setFrame(QRectF(16, 14, width, nameLabel_->frame().height()));
    const QSizeF fitted = descriptionLabel_->sizeThatFits(QSizeF(std::max(0.0, width - 32), 1e6));
    descriptionLabel_->setFrame(
        QRectF(16, nameLabel_->frame().height() + 14 + 24, std::max(0.0, width - 32), fitted.height()));
}

// ---- RightsTemplateChooserViewController ----

RightsTemplateChooserViewController::RightsTemplateChooserViewController(
    QString templateID, std::shared_ptr<TKExchangeAccount> exchangeAccount,
    std::function<void(const QString&)> viewControllerClosedCallback)
    : ui::TableViewController(ui::TableViewStyle::Plain)
    , exchangeAccount_(std::move(exchangeAccount))
    , selectedTemplatedID_(std::move(templateID))
    , viewControllerClosedCallback_(std::move(viewControllerClosedCallback))
    , refreshControl_(std::make_shared<TemplateRefreshControl>()) {}

RightsTemplateChooserViewController::~RightsTemplateChooserViewController() {
    if (asyncHandle_)
        asyncHandle_->cancelOperation();
}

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
    if (auto* navigation = navigationController())
        navigation->setToolbarHidden(true);
    scaleObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(TovrinAppsNotification_ScaleDynamicType), nullptr, nullptr,
        [this](const fnd::Notification&) {
            tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
            tableView()->reloadData();
        });
}

void RightsTemplateChooserViewController::onClose() {
    if (asyncHandle_) {
        asyncHandle_->cancelOperation();
        asyncHandle_.reset();
    }
    if (viewControllerClosedCallback_)
        viewControllerClosedCallback_(selectedTemplatedID_);
}

void RightsTemplateChooserViewController::refresh() {
    refreshControl_->beginRefreshing();
    std::weak_ptr<RightsTemplateChooserViewController> weak =
        std::static_pointer_cast<RightsTemplateChooserViewController>(shared_from_this());
    asyncHandle_ = RightsManagementTemplatesRequester::shared().requestAsyncRightsManagementTemplates(
        [weak] {
            if (const auto screen = weak.lock()) {
                screen->asyncHandle_.reset();
                screen->refreshControl_->endRefreshing();
                screen->rows_.reset();
                screen->selectedIndexPath_.reset();
                screen->tableView()->reloadData();
            }
        },
        [weak](const fnd::Error& error) {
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
    auto cell = std::dynamic_pointer_cast<TemplateCheckMarkCell>(
        tableView.dequeueReusableCellWithIdentifier(kTemplateCellReuseId));
    if (!cell)
        cell = std::make_shared<TemplateCheckMarkCell>();
    const UIRightsManagementTemplate& row = rightsManagementTemplates()[static_cast<size_t>(indexPath.row)];
    cell->configure(row.templateName);
    const bool selected = row.templateID == selectedTemplatedID_;
    if (selected)
        selectedIndexPath_ = indexPath;
    cell->showSelected(selected);
    cell->setAccessibilityIdentifier(row.templateID);
    return cell;
}

void RightsTemplateChooserViewController::showCheckMark(const ui::IndexPath& indexPath, bool shown) {
    if (auto* cell = dynamic_cast<TemplateCheckMarkCell*>(tableView()->cellForRowAtIndexPath(indexPath)))
        cell->showSelected(shown);
}

void RightsTemplateChooserViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                  const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, false);
    if (selectedIndexPath_)
        showCheckMark(*selectedIndexPath_, false);
    selectedTemplatedID_ = rightsManagementTemplates()[static_cast<size_t>(indexPath.row)].templateID;
    showCheckMark(indexPath, true);
    selectedIndexPath_ = indexPath;
    if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad)
        onClose();
}

void RightsTemplateChooserViewController::accessoryButtonTappedForRowWithIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    const UIRightsManagementTemplate& row = rightsManagementTemplates()[static_cast<size_t>(indexPath.row)];
    if (auto* navigation = navigationController())
        navigation->pushViewController(
            std::make_shared<IRMTemplateDetailsViewController>(row.templateName, row.templateDescription),
            false);
}
