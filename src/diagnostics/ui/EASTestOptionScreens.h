// The option screens of the diagnostics tool, each pushed on the main screen's navigation and
// reporting back when the user taps the back item:
// - EASTestRepeatCountViewController: how often each server is tested (1, 5, 10, 15, 20 or 25).
// - EASTestOptionsViewController: a pick list with a check mark, optionally editable (entries added
//   through an alert, deleted by a swipe; the marked entry cannot be deleted).
// - EASTestClientOSSelectionViewController: automatic or custom client identity, and in custom mode
//   the OS, version and device type, each picked in an options list.
//
// All are grouped tables with an empty footer, the tool's back item, and one check-mark image view
// per screen that moves to the selected row. Cells are new for every row. They edit only their own
// state and the settings object they were given; nothing is stored here. Main thread only.
//
// However the user leaves a screen (its back item, the navigation bar's own back button, a back key:
// every pop of the navigation controller asks the top screen's onClose), it reports back once, so a
// choice is never lost on the way out.
#pragma once

#include "diagnostics/engine/EASTestStorageManager.h"
#include "platform/ui/TableViewController.h"

#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace ui {
class AlertController;
class ImageView;
} // namespace ui

class EASTestRepeatCountViewController : public ui::TableViewController {
public:
    using Completion = std::function<void(qint64 repeatCount)>;

    // The row marked is rowForRepeatCount(count) (a count above 29 marks none).
    EASTestRepeatCountViewController(qint64 repeatCount, Completion completion);

    static qint64 repeatCountForRow(qint64 row);
    static qint64 rowForRepeatCount(qint64 count);

    qint64 repeatCount() const { return repeatCount_; }
    qint64 selectedIndex() const { return selectedIndex_; }
    // Runs the completion with the repeat count (once: a later back or pop reports nothing more).
    void onBack();
    // A pop that did not come from onBack hands the count back all the same.
    void onClose() override;
    std::shared_ptr<ui::BarButtonItem> backBarButtonItem() const { return backItem_; }

    void viewDidLoad() override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    std::shared_ptr<ui::ImageView> checkmarkImageView();

    qint64 repeatCount_;
    Completion completion_;
    std::shared_ptr<ui::BarButtonItem> backItem_;
    qint64 selectedIndex_;
    std::shared_ptr<ui::ImageView> checkmark_;
    bool reported_ = false;
};

class EASTestOptionsViewController;

class EASTestOptionsViewControllerDelegate {
public:
    virtual ~EASTestOptionsViewControllerDelegate() = default;
    // Back was tapped: the marked index and the entries as they are now. The delegate pops the list.
    virtual void easTestOptionsViewControllerDidSelectedIndex(EASTestOptionsViewController& controller,
                                                              qint64 index, const QStringList& entries) = 0;
};

class EASTestOptionsViewController : public ui::TableViewController {
public:
    EASTestOptionsViewController(const QString& title, const QStringList& dataElements, qint64 currentIndex);

    bool addNewEntries() const { return addNewEntries_; }
    void setAddNewEntries(bool add) { addNewEntries_ = add; }
    std::shared_ptr<EASTestOptionsViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<EASTestOptionsViewControllerDelegate>& delegate) {
        delegate_ = delegate;
    }
    const QStringList& entries() const { return entries_; }
    QString windowTitle() const { return windowTitle_; }
    qint64 currentSelectedIndex() const { return currentSelectedIndex_; }
    std::shared_ptr<ui::BarButtonItem> backBarButtonItem() const { return backItem_; }
    std::shared_ptr<ui::BarButtonItem> addBarButtonItem() const { return addItem_; }

    // The alert "Add <title>" with a text field, "Cancel" and "OK"; OK appends a non-blank entry.
    std::shared_ptr<ui::AlertController> add();
    // Tells the delegate the marked index and the entries (once).
    void back();
    void onClose() override;

    void viewDidLoad() override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            const ui::IndexPath& indexPath) override;

private:
    std::shared_ptr<ui::ImageView> checkmarkImageView();
    void appendEntry(const QString& text);

    bool addNewEntries_ = false;
    std::weak_ptr<EASTestOptionsViewControllerDelegate> delegate_;
    QStringList entries_;
    QString windowTitle_;
    qint64 currentSelectedIndex_;
    std::shared_ptr<ui::ImageView> checkmark_;
    std::shared_ptr<ui::BarButtonItem> backItem_;
    std::shared_ptr<ui::BarButtonItem> addItem_;
    bool reported_ = false;
};

class EASTestClientOSSelectionViewController;

class EASTestClientOSSelectionViewControllerDelegate {
public:
    virtual ~EASTestClientOSSelectionViewControllerDelegate() = default;
    // Back was tapped with the edited settings. The delegate applies them and pops the screen.
    virtual void clientOSSelectionViewControllerDidFinishWithSettings(
        EASTestClientOSSelectionViewController& controller,
        const std::shared_ptr<EASTestSettings>& settings) = 0;
};

class EASTestClientOSSelectionViewController : public ui::TableViewController,
                                               public EASTestOptionsViewControllerDelegate {
public:
    EASTestClientOSSelectionViewController(
        std::shared_ptr<EASTestSettings> testSettings,
        const std::weak_ptr<EASTestClientOSSelectionViewControllerDelegate>& delegate);

    const std::shared_ptr<EASTestSettings>& testSettings() const { return testSettings_; }
    std::optional<ui::IndexPath> currentIndexPath() const { return currentIndexPath_; }
    std::shared_ptr<ui::BarButtonItem> backBarButtonItem() const { return backItem_; }
    // Tells the delegate the settings (once).
    void back();
    void onClose() override;

    // The three detail values shown now (OS, version, device type).
    QString osValue() const;
    QString versionValue() const;
    QString deviceTypeValue() const;

    void viewDidLoad() override;
    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    bool shouldHighlightRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void easTestOptionsViewControllerDidSelectedIndex(EASTestOptionsViewController& controller, qint64 index,
                                                      const QStringList& entries) override;

private:
    std::shared_ptr<ui::ImageView> checkmarkImageView();
    bool customMode() const { return testSettings_->clientSelectionMode == 1; }
    void configureDetailCell(ui::TableViewCell& cell, qsizetype row) const;
    void refreshDetailRows();

    std::weak_ptr<EASTestClientOSSelectionViewControllerDelegate> delegate_;
    std::shared_ptr<EASTestSettings> testSettings_;
    std::shared_ptr<ui::BarButtonItem> backItem_;
    std::shared_ptr<ui::ImageView> checkmark_;
    std::optional<ui::IndexPath> currentIndexPath_;
    bool reported_ = false;
};
