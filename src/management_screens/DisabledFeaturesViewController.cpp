#include "management_screens/DisabledFeaturesViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/TableUtils.h"

#include <limits>

using namespace Qt::StringLiterals;

// ---- The header ----

InfoTextHeader::InfoTextHeader() {
    textLabel();
    addSubview(textLabel_);
}

ui::Label* InfoTextHeader::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<ui::Label>();
        textLabel_->setFont(FontUtils::helveticaNeueBody());
        textLabel_->setNumberOfLines(0);
        textLabel_->setTextColor(ColorUtils::appPrimaryBlackColor());
    }
    return textLabel_.get();
}

void InfoTextHeader::layoutSubviews() {
    ui::View::layoutSubviews();
    ui::Label* label = textLabel();
    label->setFrame(QRectF(16, 8, bounds().width() - 16, 0));
    label->sizeToFit();
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        ViewRTLSupport::makeRTL(*label);
}

// ---- The screen ----

DisabledFeaturesViewController::DisabledFeaturesViewController(QStringList disabledFeatureKeys)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , disabledFeatureKeys_(std::move(disabledFeatureKeys)) {}

DisabledFeaturesViewController::~DisabledFeaturesViewController() = default;

QString DisabledFeaturesViewController::headerText() {
    return fnd::localized(
        u"In order to give you the best experience and performance on Tovrin Teku Mail, these are features "
        u"under "
        u"maintainance."_s);
}

void DisabledFeaturesViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    table->setSectionFooterHeight(0);
    table->setBackgroundColor(ColorUtils::settingsViewControllerBackgroundColor());
    table->setBackgroundView(nullptr);
    TableViewUtils::setEnableCellLayoutMarginsForReadableWidth(*table, false);
    setTitle(fnd::localized(u"Disabled Features"_s));
}

void DisabledFeaturesViewController::scaleDynamicType() {
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->reloadData();
}

qsizetype DisabledFeaturesViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return disabledFeatureKeys_.size();
}

std::shared_ptr<ui::TableViewCell>
DisabledFeaturesViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                      const ui::IndexPath& indexPath) {
    auto cell = TableViewCellUtils::dequeForTableView(tableView, QString::fromUtf16(kReuseIdentifier),
                                                      ui::TableViewCellStyle::Default);
    const QString key = disabledFeatureKeys_.value(indexPath.row);
    cell->textLabel()->setText(fnd::localized(key));
    return cell;
}

std::shared_ptr<ui::View> DisabledFeaturesViewController::viewForHeaderInSection(ui::TableView&, qsizetype) {
    auto header = std::make_shared<InfoTextHeader>();
    header->textLabel()->setText(headerText());
    return header;
}

std::optional<double> DisabledFeaturesViewController::heightForHeaderInSection(ui::TableView& tableView,
                                                                               qsizetype) {
    const QSizeF size = StringUIUtils::sizeForFontAndMaxSize(
        headerText(), FontUtils::helveticaNeueBody(),
        QSizeF(tableView.bounds().width() - 32, std::numeric_limits<double>::max()));
    return size.height() + 16;
}
