#include "ui/settings/TekuMailLabsViewController.h"

#include "management/features/FeatureManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Text.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/TableUtils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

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
    // The name does not shrink: it goes on over as many lines as it needs (a larger text size
    // would cut its end), broken between letters, as it is one word.
    cell->textLabel()->setNumberOfLines(0);
    cell->textLabel()->setLineBreakMode(ui::LineBreakMode::CharWrap);
    return cell;
}

std::optional<double> TekuMailLabsViewController::heightForRowAtIndexPath(ui::TableView& table,
                                                                          const ui::IndexPath& indexPath) {
    const QString name = featureNames_.value(indexPath.row);
    const ui::Font font = FontUtils::helveticaNeueBody();
    const double width = std::max(1.0, table.bounds().width() - 2 * kRowMargin);
    const QString key = u"%1\n%2\n%3"_s.arg(name).arg(width).arg(font.pointSize());
    auto known = nameHeights_.find(key);
    if (known == nameHeights_.end()) {
        ui::TextStyle style;
        style.font = font;
        style.lineBreakMode = ui::LineBreakMode::CharWrap;
        style.numberOfLines = 0;
        known =
            nameHeights_.emplace(key, ui::TextRendering::boundingSize(name, style, QSizeF(width, 0)).height())
                .first;
    }
    // The name's lines, a line for the value under it and the row's margins.
    return std::max(rowHeight(), known->second + font.lineHeight() + 16);
}
