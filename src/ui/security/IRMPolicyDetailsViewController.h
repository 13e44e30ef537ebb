// The "Restrictions" screen of a received protected message: the template's description, the
// content's owner (a tap writes to them), when the content expires, which of eight actions the
// licence allows, and, when the licence allows removing the protection, a row that does so.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/TableViewController.h"

#include <functional>

class RightsManagementLicense;

// One allowed-or-not row: the action's name after an image showing whether it is allowed.
class IRMPolicyCell : public ui::TableViewCell {
public:
    explicit IRMPolicyCell(const QString& reuseIdentifier);
    void configureWithDisplayName(const QString& displayName, bool isAllowed);
    void hideSeparator(bool hide);
    bool isAllowed() const { return allowed_; }
    bool isSeparatorHidden() const;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::View> separator_;
    bool allowed_ = false;
};

// The description row: a wrapped label 16 points from either side.
class IRMDetailsViewHeaderCell : public ui::TableViewCell {
public:
    explicit IRMDetailsViewHeaderCell(const QString& reuseIdentifier);
    void setDescriptionLabelText(const QString& text);
    ui::Label* descriptionLabel() const { return descriptionLabel_.get(); }
    void layoutSubviews() override;
    static ui::Font descriptionLabelFont();
    // The text's height within the width less 32 points, plus 8 above and 24 below.
    static double heightForCellWithText(const QString& text, double width);

private:
    std::shared_ptr<ui::Label> descriptionLabel_;
};

class IRMPolicyDetailsViewController : public ui::TableViewController {
public:
    // How the screen writes to the content's owner: a "mailto" URL (the compose screen takes it over).
    using MailToHandler = std::function<void(const QString& mailtoUrl)>;

    IRMPolicyDetailsViewController(std::shared_ptr<RightsManagementLicense> license,
                                   std::function<void()> removeRestrictionsCallback);
    ~IRMPolicyDetailsViewController() override;

    const std::shared_ptr<RightsManagementLicense>& rightsManagementLicense() const { return license_; }
    const QString& contentExpiryDateString() const { return contentExpiryDateString_; }
    const QString& contentOwner() const { return contentOwner_; }
    void setMailToHandler(MailToHandler handler) { mailToHandler_ = std::move(handler); }
    // "mailto:" and the owner's address percent-encoded (RFC 6068).
    static QString mailToUrlForOwner(const QString& owner);

    void viewDidLoad() override;
    void scaleDynamicType() override;

    qsizetype numberOfSectionsInTableView(ui::TableView&) override;
    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    QString titleForHeaderInSection(ui::TableView&, qsizetype section) override;
    // The toolkit's caption header over each titled section.
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    void willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    std::shared_ptr<RightsManagementLicense> license_;
    QString contentExpiryDateString_;
    QString contentOwner_;
    std::function<void()> removeRestrictionsCallback_;
    MailToHandler mailToHandler_;
};
