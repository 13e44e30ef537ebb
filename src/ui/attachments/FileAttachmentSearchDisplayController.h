// The search of the attachments browser: a local search over the list the browser shows (its
// Recent or Offline Files, in its sort) by the typed text in four scopes - "All" (file name, subject
// or sender), "File Name", "From", "Subject" - ignoring case, accents and the spaces around the
// text; an empty text lists the whole list. No server search. The bar carries the sort button,
// whose tap goes to the bar's owner (the browser opens its sort picker on it).
//
// A result tapped before its file is on the device opens by itself when its download ends, while it
// is still the result tapped last. Main thread only.
#pragma once

#include "platform/store/ObjectID.h"
#include "ui/folderrefresh/SearchDisplayAndDelegate.h"
#include "ui/toolkit/DynamicTypeViews.h"

#include <functional>
#include <memory>
#include <optional>

class AttachmentChanges;
class AttachmentDownloads;
class FileAttachmentFetchController;
namespace ui {
class Button;
}

class FileAttachmentSearchBar : public DynamicTypeSearchBar {
public:
    explicit FileAttachmentSearchBar(const QRectF& frame = {});
    ui::Button* sortButton() const { return sortButton_.get(); }
    // Run on a tap of the sort button.
    std::function<void(FileAttachmentSearchBar& bar)> sortButtonClicked;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Button> sortButton_;
};

class FileAttachmentSearchDisplayController : public SearchDisplayAndDelegate {
public:
    static std::shared_ptr<FileAttachmentSearchDisplayController>
    create(const std::shared_ptr<ui::ViewController>& contentsViewController,
           std::shared_ptr<AttachmentDownloads> downloads, std::shared_ptr<AttachmentChanges> changes);
    FileAttachmentSearchDisplayController(const std::shared_ptr<ui::ViewController>& contentsViewController,
                                          std::shared_ptr<AttachmentDownloads> downloads,
                                          std::shared_ptr<AttachmentChanges> changes);

    static QStringList fileAttachmentSearchScopeBarTitles();
    FileAttachmentSearchBar* fileAttachmentSearchBar() const;

    // ---- The browser's list, passed on to the results
    void setOfflineState(std::optional<bool> offlineState);
    std::optional<bool> offlineState() const { return offlineState_; }
    void setAscending(bool ascending);
    void setSortKey(const QString& sortKey);
    store::ManagedObjectID selectedAttachmentID;
    // Cleared whenever the search starts, ends or changes scope (the tablet's preview pane).
    std::function<void()> clearPreview;
    // The sort button was tapped.
    std::function<void(FileAttachmentSearchBar& bar)> sortButtonClicked;

    bool isLocalFetchControllerLoaded() const { return localLoaded_; }
    // The results once a search has asked for them (null before).
    FileAttachmentFetchController* localFileAttachmentFetchController();
    FetchResultsControllerAndDelegate* localFetchController() override;

    void selectedScopeButtonIndexDidChange(ui::SearchBar& searchBar, qsizetype selectedScope) override;
    void willBeginSearch(ui::SearchDisplayController& controller) override;
    void willEndSearch(ui::SearchDisplayController& controller) override;
    void configureCell(QObject* cell, const store::ManagedObjectPtr& object,
                       FetchResultsControllerAndDelegate& controller) override;
    void didLoadSearchResultsTableView(ui::SearchDisplayController& controller,
                                       ui::TableView& table) override;

protected:
    std::shared_ptr<ui::SearchBar> makeSearchBar() override;
    std::shared_ptr<ui::TableViewCell> cellForLocalIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) override;
    store::ManagedObjectPtr localObjectAtIndexPath(const ui::IndexPath& indexPath) override;
    std::unique_ptr<FetchResultsControllerAndDelegate> loadLocalFetchController() override;

private:
    void bindCell(QObject* cell, const store::ManagedObjectPtr& object);
    void refitHeader(ui::SearchBar& bar);

    std::shared_ptr<AttachmentDownloads> downloads_;
    std::shared_ptr<AttachmentChanges> changes_;
    std::optional<bool> offlineState_;
    bool ascending_ = false;
    QString sortKey_;
    bool localLoaded_ = false;
};
