// "Restriction Profiles": the account's rights-management templates for a message being composed,
// with a first row for no protection (identifier "0"); the chosen identifier is reported through a
// callback when the screen closes (on the tablet idiom at once when a row is chosen). A refresh asks
// the server for the list again (RightsManagementTemplatesRequester); each row's info button opens
// a small screen with the template's name and description.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableViewController.h"

#include <functional>
#include <optional>

class AsyncOperationHandle;
class RightsManagementTemplate;
class RightsManagementTemplatesRequester;
class TKExchangeAccount;

struct UIRightsManagementTemplate {
    QString templateID;
    QString templateName;
    QString templateDescription;
    static UIRightsManagementTemplate fromStored(const RightsManagementTemplate& stored);
};

class IRMTemplateDetailsViewController : public ui::ViewController {
public:
    IRMTemplateDetailsViewController(QString templateName, QString templateDescription);
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void scaleDynamicType() override;
    ui::Label* templateNameLabel() const { return nameLabel_.get(); }
    ui::Label* templateDescriptionLabel() const { return descriptionLabel_.get(); }

private:
    QString templateName_;
    QString templateDescription_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> descriptionLabel_;
};

class RightsTemplateChooserViewController : public ui::TableViewController {
public:
    // `requester` asks the server for the account's templates again (pull to refresh).
    RightsTemplateChooserViewController(QString templateID,
                                        std::shared_ptr<TKExchangeAccount> exchangeAccount,
                                        std::shared_ptr<RightsManagementTemplatesRequester> requester,
                                        std::function<void(const QString&)> viewControllerClosedCallback);
    ~RightsTemplateChooserViewController() override;

    const QString& selectedTemplatedID() const { return selectedTemplatedID_; }
    const std::optional<ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
    ui::RefreshControl* refreshControl() const { return refreshControl_.get(); }
    // The rows, built from the store on first use.
    const std::vector<UIRightsManagementTemplate>& rightsManagementTemplates();

    // Cancels a refresh in flight, then reports the choice.
    void onClose() override;
    // The refresh control's action.
    void refresh();

    void viewDidLoad() override;
    void scaleDynamicType() override;
    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView&, qsizetype) override { return 16; }
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;

private:
    void showCheckMark(const ui::IndexPath& indexPath, bool shown);
    // Pushes the small screen of the row's template (its info button).
    void showTemplateDetails(qsizetype row);

    std::shared_ptr<TKExchangeAccount> exchangeAccount_;
    std::shared_ptr<RightsManagementTemplatesRequester> requester_;
    std::optional<std::vector<UIRightsManagementTemplate>> rows_;
    QString selectedTemplatedID_;
    std::optional<ui::IndexPath> selectedIndexPath_;
    std::function<void(const QString&)> viewControllerClosedCallback_;
    std::shared_ptr<AsyncOperationHandle> asyncHandle_;
    std::shared_ptr<ui::RefreshControl> refreshControl_;
};
