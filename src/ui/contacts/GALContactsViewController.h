// The company-directory picker: one person to address. It lists the account's recipient
// suggestions that match the typed text at every keystroke, asks the company directory for the same
// text after a second's pause (up to 40 entries, no pictures; a new keystroke cancels the request),
// adds what the directory returns to the list (in the screen's own context, never saved), and hands
// the picked person back as an EasRecipient. A person who is also a stored contact shows the
// contact's name and job title.
//
// Compose (its add-recipient button) and the free/busy invitee screen open it with
// presentRecipientPicker, or make it themselves and present it as the root of an
// AppNavigationController in a page sheet. A pick goes to the block (compose) or else to the
// delegate (held weakly), once, and the presented navigation is dismissed; Cancel dismisses it too.
// Main thread only.
#pragma once

#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableViewController.h"
#include "ui/contacts/ContactScreenServices.h"
#include "util/EasRecipient.h"

#include <QtCore/QTimer>
#include <functional>
#include <memory>

class AppNavigationController;
class FetchedListDataSource;
class GalSearchResult;
class TKExchangeAccount;

class GALContactsDelegate {
public:
    virtual ~GALContactsDelegate() = default;
    virtual void didSelectContact(const EasRecipient& recipient) = 0;
};

class GALContactsViewController : public ui::ViewController,
                                  public ui::TableViewDelegate,
                                  public ui::SearchBarDelegate {
public:
    using ContactSelectedBlock = std::function<void(const EasRecipient& recipient)>;
    static constexpr int kDirectorySearchDelayMilliseconds = 1000;
    static constexpr qint64 kDirectorySearchLimit = 40;

    // Compose's form: the block receives the pick.
    GALContactsViewController(ContactSelectedBlock contactSelectedBlock, QString superTitleText,
                              ContactScreenServicesPtr services);
    // The free/busy screen's form: it sets the delegate.
    GALContactsViewController(QString superTitleText, ContactScreenServicesPtr services);
    ~GALContactsViewController() override;

    // The picker over `presenter` as the root of a page-sheet navigation, titled for choosing a
    // recipient; `picked` runs once with the person chosen.
    static std::shared_ptr<GALContactsViewController>
    presentRecipientPicker(ui::ViewController& presenter, ContactSelectedBlock picked,
                           ContactScreenServicesPtr services);

    void setDelegate(const std::weak_ptr<GALContactsDelegate>& delegate) { delegate_ = delegate; }
    const QString& superTitleText() const { return superTitleText_; }
    const QString& searchText() const { return searchText_; }

    // The job title of the account's stored contact with that address (and its display name
    // through `displayName`); nothing when there is none.
    static QString jobTitleForEmailAddress(const QString& emailAddress,
                                           const std::shared_ptr<TKExchangeAccount>& account,
                                           QString* displayName);

    ui::TableView* tableView() const { return table_.get(); }
    ui::SearchBar* searchBar() const { return searchBar_.get(); }
    FetchedListDataSource* rows() const { return rows_.get(); }
    const store::ManagedObjectContextPtr& galManagedObjectContext();
    // Whether a directory search is scheduled or running.
    bool isDirectorySearchPending() const;

    void onCancelButtonPressed();
    void cancelGalSearch();
    void searchGALForCurrentSearchText();
    void addGALSearchResults(const QList<std::shared_ptr<GalSearchResult>>& results);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void scaleDynamicType() override;

    // ---- ui::TableViewDelegate
    std::optional<double> heightForHeaderInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;
    // ---- ui::SearchBarDelegate
    void textDidChange(ui::SearchBar& searchBar, const QString& searchText) override;

private:
    void makeRows();
    void dropRows();
    QString sectionHeaderTextForSection(qsizetype section) const;
    void keyboardChanged(const QRectF& frame, bool shown);

    ContactSelectedBlock contactSelectedBlock_;
    std::weak_ptr<GALContactsDelegate> delegate_;
    QString superTitleText_;
    ContactScreenServicesPtr services_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    QString searchText_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<TKExchangeAccount> account_;
    std::shared_ptr<FetchedListDataSource> rows_;
    std::shared_ptr<AsyncOperationHandle> galSearch_;
    QTimer searchDelay_;
    std::vector<fnd::ObserverToken> observers_;
    bool picked_ = false;
};
