// The tablet's home menu: a 44-point column of five rows that never scrolls beside the panes of
// ContainerViewController. MAIL (with the Inbox's unread count under it), CALENDAR and CONTACTS are
// written from bottom to top and share the height above the last row with the refresh row; the last
// row, 44 points high, holds the settings button. The selected row is drawn in the primary colour
// with white text. Choosing a row asks the container for its pane.
//
// The logged-on account, its Inbox and the Inbox's unread mail come from homemenu::MenuAccount (a list
// of the list layer: any save that reaches the menu's context redraws the mail row without the menu
// asking the store again); the panes and the sync come through HomeServices. The sync notifications
// (of any account) stop the refresh button; the text size rebuilds the cells. Main thread only.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "ui/home/HomeMenuAccount.h"
#include "ui/home/HomeServices.h"

#include <QtCore/QString>
#include <memory>
#include <optional>

class ContainerViewController;
namespace homemenu {
class SpinningButton;
class VerticalLabel;
} // namespace homemenu
namespace ui {
class Button;
}

// A row that draws its own selection: white on the primary colour, or grey on the light background.
class IPadHomeMenuTableViewCell : public ui::TableViewCell {
public:
    IPadHomeMenuTableViewCell(ui::TableViewCellStyle style, const QString& reuseIdentifier);
    void setSelected(bool selected, bool animated = false) override;
};

// The settings row: its button is selected with the row.
class IPadHomeMenuTableViewButtonCell : public IPadHomeMenuTableViewCell {
public:
    using IPadHomeMenuTableViewCell::IPadHomeMenuTableViewCell;
    std::shared_ptr<ui::Button> selectableButton() const { return button_; }
    void setSelectableButton(const std::shared_ptr<ui::Button>& button) { button_ = button; }
    void setSelected(bool selected, bool animated = false) override;

private:
    std::shared_ptr<ui::Button> button_;
};

// A named row whose text reads from bottom to top, with a one-point line along its bottom and the
// accessory (the unread count) under the text.
class IPadHomeMenuTableViewVerticalCell : public IPadHomeMenuTableViewCell {
public:
    IPadHomeMenuTableViewVerticalCell(ui::TableViewCellStyle style, const QString& reuseIdentifier);
    homemenu::VerticalLabel* verticalLabel() const { return label_.get(); }
    const std::shared_ptr<ui::View>& separatorLineView() const { return separator_; }
    ui::View* accessory() const { return accessory_.get(); }
    void setAccessory(const std::shared_ptr<ui::View>& view);
    void setSelected(bool selected, bool animated = false) override;
    void layoutSubviews() override;
    // The fitted text size as laid out (before turning): for tests of the odd-width rule.
    static double evenedWidth(double fittedWidth);

private:
    std::shared_ptr<homemenu::VerticalLabel> label_;
    std::shared_ptr<ui::View> separator_;
    std::shared_ptr<ui::View> accessory_;
};

class IPadHomeMenuViewController : public ui::TableViewController {
public:
    static constexpr double kSettingsRowHeight = 44;

    IPadHomeMenuViewController(store::ManagedObjectContextPtr context, HomeServices services);
    ~IPadHomeMenuViewController() override;

    void setContainer(const std::weak_ptr<ContainerViewController>& container) { container_ = container; }

    const store::ManagedObjectContextPtr& managedObjectContext() const {
        return account_.managedObjectContext();
    }
    QString accountId() const { return account_.accountId(); }
    // Resolves the logged-on account's id and its Inbox on first use (again while nobody is logged on).
    QString inboxFolderId() { return account_.inboxFolderId(); }
    const fnd::IndexPath& selectedIndexPath() const { return selected_; }
    void setSelectedIndexPath(const fnd::IndexPath& indexPath);
    void selectMenuWithIndex(qsizetype row);
    void updateMailCell();
    void reloadTableViewAndSelectionOnRotation();
    void onSyncButtonPressed();
    void onSettingsButtonPressed();
    void scaleDynamicType() override;

    std::shared_ptr<IPadHomeMenuTableViewVerticalCell> mailCell();
    std::shared_ptr<IPadHomeMenuTableViewVerticalCell> calendarCell();
    std::shared_ptr<IPadHomeMenuTableViewVerticalCell> contactsCell();
    std::shared_ptr<IPadHomeMenuTableViewButtonCell> settingsCell();
    std::shared_ptr<ui::TableViewCell> syncCell();
    std::shared_ptr<homemenu::SpinningButton> syncButton();
    std::shared_ptr<ui::Button> settingsButton();

    void loadView() override;
    void viewDidLoad() override;
    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype) override { return 5; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const fnd::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table,
                                                  const fnd::IndexPath& indexPath) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                         const fnd::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const fnd::IndexPath& indexPath) override;
    std::optional<fnd::IndexPath> willSelectRowAtIndexPath(ui::TableView& table,
                                                           const fnd::IndexPath& indexPath) override;

private:
    std::shared_ptr<IPadHomeMenuTableViewVerticalCell> allocAndInitCellWithText(const QString& text);
    void onSyncWindowCompletedForFolder(const QString& name);
    void showUnreadCount(IPadHomeMenuTableViewCell& cell);

    homemenu::MenuAccount account_;
    std::weak_ptr<ContainerViewController> container_;
    fnd::IndexPath selected_{0, 0};
    std::shared_ptr<IPadHomeMenuTableViewVerticalCell> mailCell_, calendarCell_, contactsCell_;
    std::shared_ptr<IPadHomeMenuTableViewButtonCell> settingsCell_;
    std::shared_ptr<ui::TableViewCell> syncCell_;
    std::shared_ptr<homemenu::SpinningButton> syncButton_;
    std::shared_ptr<ui::Button> settingsButton_;
    std::vector<fnd::ObserverToken> observations_;
};
