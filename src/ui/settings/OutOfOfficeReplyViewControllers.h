// The out-of-office reply screens, one per audience: inside the organisation, and outside it, where
// the user also chooses between their contacts only and anyone. Each edits its own copy of the
// settings: the switch turns that audience's replies on or off, the text view holds the reply
// (filled from the settings while it is empty, each line in its own writing direction), Save hands
// the copy to the callback and closes, Cancel closes without it. Both external messages always
// receive the same text. Main thread only.
#pragma once

#include "activesync/ascontroller/OutOfOfficeWrapper.h"
#include "platform/ui/TableViewController.h"

#include <functional>
#include <memory>
#include <optional>

class DynamicTypeTextView;
class SwitchCell;

class OutOfOfficeReplyViewController : public ui::TableViewController {
public:
    using SaveCallback = std::function<void(const OutOfOfficeWrapper& saved)>;
    enum class Audience { Inside, Outside };

    OutOfOfficeReplyViewController(Audience audience, const OutOfOfficeWrapper& settings,
                                   SaveCallback saveCallback);

    const OutOfOfficeWrapper& oooSettings() const { return *oooSettings_; }
    DynamicTypeTextView* messageTextView() const { return messageTextView_.get(); }
    // The header title of a section for the audience, localised and upper-cased; empty without one.
    static QString titleForSection(Audience audience, qsizetype section);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void scaleDynamicType() override;
    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void onEnabledSwitchChanged(bool on);
    void onSaveButtonPressed();
    void onCancelButtonPressed();

private:
    bool audienceOn() const;
    qsizetype replySection() const { return audience_ == Audience::Inside ? 1 : 2; }
    void fillReplyText();
    void updateAudienceChecks();
    void close();

    Audience audience_;
    std::unique_ptr<OutOfOfficeWrapper> oooSettings_;
    SaveCallback saveCallback_;
    std::shared_ptr<SwitchCell> enabledSwitchCell_;
    std::shared_ptr<ui::TableViewCell> replyMessageCell_;
    std::shared_ptr<DynamicTypeTextView> messageTextView_;
    std::shared_ptr<ui::TableViewCell> knownOutsideCell_;
    std::shared_ptr<ui::TableViewCell> unknownOutsideCell_;
};

class OutOfOfficeInsideOrgViewController : public OutOfOfficeReplyViewController {
public:
    static constexpr auto kSwitchIdentifier = u"kInsideOrganisationSendAutomaticRepliesIdentifier";
    static constexpr auto kReplyCellIdentifier = u"kInsideOrganisationReplyCellIdentifier";
    static constexpr auto kSaveButtonIdentifier = u"kInsideOrganisationSaveButtonIdentifier";

    OutOfOfficeInsideOrgViewController(const OutOfOfficeWrapper& settings, SaveCallback saveCallback)
        : OutOfOfficeReplyViewController(Audience::Inside, settings, std::move(saveCallback)) {}
    static QString titleForSection(qsizetype section) {
        return OutOfOfficeReplyViewController::titleForSection(Audience::Inside, section);
    }
};

class OutOfOfficeOutsideOrgViewController : public OutOfOfficeReplyViewController {
public:
    OutOfOfficeOutsideOrgViewController(const OutOfOfficeWrapper& settings, SaveCallback saveCallback)
        : OutOfOfficeReplyViewController(Audience::Outside, settings, std::move(saveCallback)) {}
    static QString titleForSection(qsizetype section) {
        return OutOfOfficeReplyViewController::titleForSection(Audience::Outside, section);
    }
};
