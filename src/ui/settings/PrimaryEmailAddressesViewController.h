// The primary-address chooser: when account set-up learns that the user owns several primary SMTP
// addresses, this grouped list shows them, one check-marked row each (the first one until another
// is tapped), and Done hands the chosen address to the caller. It neither talks to the server nor
// stores anything, and it does not dismiss itself: the caller's callback does.
//
// Presenters put it as root into an AppNavigationController with the page-sheet style. Main thread
// only.
#pragma once

#include "platform/ui/TableViewController.h"

#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

class CheckMarkCell;

inline constexpr auto kPrimaryEmailAddressesCellIdentifier = u"PrimarEmailAddressesCellIdentifier";

class PrimaryEmailAddressesViewController : public ui::TableViewController {
public:
    using SelectionCallback = std::function<void(const QString& emailAddress)>;

    PrimaryEmailAddressesViewController(QStringList emailAddresses, SelectionCallback callback);

    const QStringList& emailAddresses() const { return emailAddresses_; }
    // Null until a row is chosen or row 0 is first shown. The choice is the address; its row is
    // looked up when asked.
    std::optional<QString> selectedEmailAddress() const { return selectedEmailAddress_; }
    std::optional<ui::IndexPath> selectedIndexPath() const;
    // The Done item (made on first use).
    std::shared_ptr<ui::BarButtonItem> doneBarBtnItem();

    // Runs the callback with the chosen address (an empty one when none was ever chosen).
    void onDoneButtonPressed();
    // Row height and header height from the current text size again; the choice stays.
    void scaleDynamicType() override;

    void viewDidLoad() override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    QStringList emailAddresses_;
    SelectionCallback callback_;
    std::optional<QString> selectedEmailAddress_;
    std::shared_ptr<ui::BarButtonItem> doneItem_;
};
