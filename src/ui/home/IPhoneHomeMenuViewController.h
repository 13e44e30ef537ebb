// The phone's home menu, slid in by SlideOutMenuViewController: a short table that never scrolls
// with MAIL (the Inbox's unread count), CALENDAR (a one-line preview of the next event within a
// day) and CONTACTS; above them a header with the product logo at its lower left; below them a
// 64-point footer bar with the refresh button, the "Updated ..." label and the settings button.
// Choosing a row makes the matching screen the main window's content and closes the menu.
//
// The logged-on account, its Inbox and the Inbox's unread mail come from homemenu::MenuAccount; the
// events of the coming day are a list of the list layer too (FetchedListDataSource), so that any save
// that reaches the menu's context redraws the rows without the menu asking the store again. The
// panes, the main window's root and the sync come through HomeServices. The
// coming day's window is moved each time the menu appears. The sync notifications only turn the
// refresh button and the "Updated" line; the application's background and foreground notices stop
// and restart the turning; the text size rebuilds the rows. Main thread only.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "ui/home/HomeMenuAccount.h"
#include "ui/home/HomeServices.h"
#include "ui/home/SlideOutMenuViewController.h"

#include <QtCore/QString>
#include <memory>
#include <optional>

class CalendarItem;
class FetchedListDataSource;
namespace homemenu {
class SpinningButton;
}
namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

class IPhoneHomeMenuTableViewCell : public ui::TableViewCell {
public:
    IPhoneHomeMenuTableViewCell(ui::TableViewCellStyle style, const QString& reuseIdentifier);
    // The default height scaled for the current text size.
    static double rowHeightForDefaultHeight(double height);
    const std::shared_ptr<ui::Label>& countLabel();
    bool hasCountLabel() const { return countLabel_ != nullptr; }
    void showCountValue(quint64 count);
    void showNextEventTime(const QString& text);
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> countLabel_;
};

class IPhoneHomeMenuViewController : public ui::TableViewController, public AnimatedMenuProtocol {
public:
    static constexpr double kMinimumWidth = 264;
    static constexpr double kFooterHeight = 64;
    static constexpr double kDefaultRowHeight = 64;

    IPhoneHomeMenuViewController(store::ManagedObjectContextPtr context, HomeServices services);
    ~IPhoneHomeMenuViewController() override;

    // AnimatedMenuProtocol
    void adjustForParentResize() override;
    QSizeF sizeForSide(unsigned side) override;
    double maxWidth() const override { return maxWidth_; }
    void setMaxWidth(double width) override { maxWidth_ = width; }
    std::shared_ptr<SlideOutMenuViewController> slideOutMenuViewController() const override {
        return container_.lock();
    }
    void setSlideOutMenuViewController(const std::weak_ptr<SlideOutMenuViewController>& container) override {
        container_ = container;
    }

    const store::ManagedObjectContextPtr& managedObjectContext() const {
        return account_.managedObjectContext();
    }
    QString accountId() const { return account_.accountId(); }
    QString inboxFolderId() { return account_.inboxFolderId(); }

    void updateTableViewCells();
    void updateMailCell();
    void updateCalendarCell();
    void updateSyncLabelTime();
    void onSyncButtonPressed();
    void onSettingsButtonPressed();
    void showSettingsView() { onSettingsButtonPressed(); }
    void stopSyncAnimation();
    void restartSyncAnimation();
    void scaleDynamicType() override;

    // The next-event line for an event (none: empty), `now` being the current date.
    static QString nextEventLine(const std::shared_ptr<CalendarItem>& event, fnd::Date now);
    // "Updated" and the date and time in the short styles, every "," removed.
    static QString updatedText(std::optional<fnd::Date> syncDate);

    QRectF frameForTableViewHeader();
    void layoutTableViewHeader();

    std::shared_ptr<IPhoneHomeMenuTableViewCell> mailCell();
    std::shared_ptr<IPhoneHomeMenuTableViewCell> calendarCell();
    std::shared_ptr<IPhoneHomeMenuTableViewCell> contactsCell();
    IPhoneHomeMenuTableViewCell* selectedCell() const { return selected_.get(); }
    const std::shared_ptr<ui::View>& viewForTableHeader();
    const std::shared_ptr<ui::View>& viewForTableFooter();
    std::shared_ptr<ui::Button> settingsButton();
    std::shared_ptr<homemenu::SpinningButton> syncButton();
    std::shared_ptr<ui::Label> syncUpdatedLabel();
    std::shared_ptr<ui::ImageView> tekuMailLogo();
    QString syncLongestString();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype) override { return 3; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const fnd::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const fnd::IndexPath& indexPath) override;
    void didDeselectRowAtIndexPath(ui::TableView& table, const fnd::IndexPath& indexPath) override;

private:
    std::shared_ptr<ui::View> makeFooter();
    // The coming day's events of the logged-on account, listed once its Inbox is known.
    void ensureLists();

    homemenu::MenuAccount account_;
    std::weak_ptr<SlideOutMenuViewController> container_;
    std::shared_ptr<FetchedListDataSource> upcoming_;
    QString syncLongest_;
    double maxWidth_ = 0;
    std::shared_ptr<IPhoneHomeMenuTableViewCell> mailCell_, calendarCell_, contactsCell_, selected_;
    std::shared_ptr<ui::View> header_, footer_, separator_;
    std::shared_ptr<ui::Button> settingsButton_;
    std::shared_ptr<homemenu::SpinningButton> syncButton_;
    std::shared_ptr<ui::Label> syncLabel_;
    std::shared_ptr<ui::ImageView> logo_;
    std::vector<fnd::ObserverToken> observations_;
};
