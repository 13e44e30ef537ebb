// The signature editor of an account: a switch "Append Signature" and the signature's text. Both
// are written to the account, and its context saved, each time the screen disappears; nothing is
// written while the user types. The stored text is the characters as typed, whatever their
// direction. Main thread only.
#pragma once

#include "platform/ui/TableViewController.h"

#include <memory>

class DynamicTypeTextView;
class SwitchCell;
class TKExchangeAccount;

class SignatureViewController : public ui::TableViewController {
public:
    static constexpr auto kCellIdentifier = u"sigcell";
    // The editor row's height at the default text size.
    static constexpr double kEditorRowHeight = 123;

    explicit SignatureViewController(std::shared_ptr<TKExchangeAccount> account);

    bool useSignature() const { return useSignature_; }
    SwitchCell& enabledCell();
    DynamicTypeTextView& signatureTextView();

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void scaleDynamicType() override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;

private:
    ui::TableViewCell& signatureCell();

    std::shared_ptr<TKExchangeAccount> account_;
    bool useSignature_ = false;
    std::shared_ptr<SwitchCell> enabledCell_;
    std::shared_ptr<ui::TableViewCell> signatureCell_;
    std::shared_ptr<DynamicTypeTextView> signatureTextView_;
};
