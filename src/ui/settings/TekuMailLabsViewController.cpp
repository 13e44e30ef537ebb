#include "ui/settings/TekuMailLabsViewController.h"

#include "management/features/FeatureManager.h"
#include "platform/foundation/Bundle.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/TableUtils.h"

#include <algorithm>

TekuMailLabsViewController::TekuMailLabsViewController(ui::TableViewStyle style)
    : ui::TableViewController(style) {}

void TekuMailLabsViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    FeatureManager::featureCount(&featureNames_);
    setClearsSelectionOnViewWillAppear(false);
    setTitle(fnd::localized(u"Labs"));
    tableView()->setBackgroundColor(ColorUtils::settingsViewControllerBackgroundColor());
    tableView()->setRowHeight(rowHeight());
}

double TekuMailLabsViewController::rowHeight() {
    // Two lines of the settings rows' face (name and value) and the row's margins.
    return std::max(FontDynamicType::defaultScaledRowHeight(),
                    2 * FontUtils::helveticaNeueBody().lineHeight() + 16);
}

void TekuMailLabsViewController::scaleDynamicType() {
    tableView()->setRowHeight(rowHeight());
    tableView()->reloadData();
}

qsizetype TekuMailLabsViewController::numberOfRowsInSection(ui::TableView&, qsizetype) {
    return featureNames_.size();
}

std::shared_ptr<ui::TableViewCell>
TekuMailLabsViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const QString name = featureNames_.value(indexPath.row);
    auto cell = TableViewCellStyleFactories::subtitleSettingsCellWithTextSubtitleText(
        name, fnd::localized(FeatureManager::valueForFeatureName(name) ? u"On" : u"Off"));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setAdjustsFontSizeToFitWidth(false);
    return cell;
}
