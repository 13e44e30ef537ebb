// The disabled-features screen: a grouped table with an explanatory header and one row per feature
// the feature-flag service switched off, in the order given; each row shows the localized name of
// its flag key (the key itself where no translation exists). It follows the text size through the
// rescale notification for its lifetime.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewController.h"

#include <QtCore/QStringList>
#include <memory>

class InfoTextHeader : public ui::View {
public:
    InfoTextHeader();
    // Made on first use: body font, any number of lines, the primary black.
    ui::Label* textLabel();
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> textLabel_;
};

class DisabledFeaturesViewController : public ui::TableViewController {
public:
    static constexpr auto kReuseIdentifier = u"DisabledFeatureCell";

    explicit DisabledFeaturesViewController(QStringList disabledFeatureKeys);
    ~DisabledFeaturesViewController() override;

    const QStringList& disabledFeatureKeys() const { return disabledFeatureKeys_; }
    static QString headerText();

    void viewDidLoad() override;
    void scaleDynamicType() override;

    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;

private:
    QStringList disabledFeatureKeys_;
};
