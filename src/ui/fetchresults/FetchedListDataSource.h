// A list controller's objects as the rows of a table view or the items of a collection view: the
// adapter owns the list, is the view's data source and the list's cell delegate, so that a save in
// any context that reaches the list (a worker's merged save, the screen's own) reaches the rows
// through the view adapter (TableViewFetchResults, CollectionViewFetchResults) as row updates, and
// shown cells are configured again when their object changes. No screen queries the store again on
// a notification: what it shows follows the list.
//
//     rows_ = FetchedListDataSource::forTable(*tableView(), makeList, {u"mail"_s, makeCell, configure});
//     rows_->performFetch();
//
// - Sections and rows are the list's (its leading sections of the screen's own included).
// - Cells are dequeued under the reuse identifier (made by `make` when the queue is empty) and
//   configured with their object; a collection view's cells come from the factory the screen
//   registered for the identifier.
// - Identity: objectForCell looks the row up when it is asked (never a stored index path), and
//   rowIdentity() gives MultiSelectController and screen state the objects' ids as row keys.
// - onChange runs after every change cycle the view has applied and after every fetch: the place
//   for what follows the list as a whole (a count, an empty state). A list without a view
//   (withoutView) serves counts and the first object shown elsewhere.
//
// A screen that needs the list's row callbacks itself sets its own FetchResultsCellInsertDeleteDelegate
// on list() (onChange then stays silent). Main thread only; the adapter holds its view weakly.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/TableView.h"

#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <optional>

class FetchedListDataSource : public ui::TableViewDataSource,
                              public ui::CollectionViewDataSource,
                              public FetchResultCellDelegate,
                              public FetchResultsCellInsertDeleteDelegate,
                              public std::enable_shared_from_this<FetchedListDataSource> {
public:
    using Object = store::ManagedObjectPtr;
    using List = FetchResultsControllerAndDelegate;
    // Makes the list on the items view it is given (null: none).
    using MakeList = std::function<std::unique_ptr<List>(List::ItemsViewPtr itemsView)>;

    struct TableCells {
        QString reuseIdentifier;
        std::function<std::shared_ptr<ui::TableViewCell>()> make;
        std::function<void(ui::TableViewCell&, const Object&)> configure;
    };
    struct CollectionCells {
        QString reuseIdentifier;
        std::function<void(ui::CollectionViewCell&, const Object&)> configure;
    };

    // The list over the table: the adapter becomes the table's data source.
    static std::shared_ptr<FetchedListDataSource> forTable(ui::TableView& table, const MakeList& makeList,
                                                           TableCells cells);
    // The list over the collection view: the adapter becomes its data source.
    static std::shared_ptr<FetchedListDataSource>
    forCollection(ui::CollectionView& view, const MakeList& makeList, CollectionCells cells);
    // A live list shown by no view.
    static std::shared_ptr<FetchedListDataSource> withoutView(const MakeList& makeList);

    List& list() { return *list_; }
    const List& list() const { return *list_; }
    // Fetches (the view reloads through reloadData) and runs onChange.
    fnd::Status performFetch();

    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
    // The table's section index: the titles (none: no index) and the section a title stands for
    // (-1: none), answered for the table by whoever sets them.
    struct SectionIndex {
        std::function<QStringList()> titles;
        std::function<qsizetype(const QString& title, qsizetype index)> sectionForTitle;
    };
    void setSectionIndex(SectionIndex index) { sectionIndex_ = std::move(index); }

    // The object of a row or item now (null when there is none).
    Object objectAtIndexPath(const fnd::IndexPath& indexPath) const;
    std::optional<fnd::IndexPath> indexPathForObject(const Object& object) const;
    // The object the view's cell shows now (null when the cell is not the view's).
    Object objectForCell(const QObject* cell) const;
    // The object's id as a row key ("x-coredata://..."), and back.
    static QString keyForObject(const Object& object);
    QString keyForIndexPath(const fnd::IndexPath& indexPath) const;
    std::optional<fnd::IndexPath> indexPathForKey(const QString& key) const;

    // ---- ui::TableViewDataSource
    qsizetype numberOfSectionsInTableView(ui::TableView& table) override;
    qsizetype numberOfRowsInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const fnd::IndexPath& indexPath) override;
    QStringList sectionIndexTitlesForTableView(ui::TableView& table) override;
    qsizetype sectionForSectionIndexTitle(ui::TableView& table, const QString& title,
                                          qsizetype index) override;
    // ---- ui::CollectionViewDataSource
    qsizetype numberOfSectionsInCollectionView(ui::CollectionView& view) override;
    qsizetype numberOfItemsInSection(ui::CollectionView& view, qsizetype section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                   const fnd::IndexPath& indexPath) override;
    // ---- FetchResultCellDelegate
    void configureCell(QObject* cell, const Object& object, List& controller) override;
    void reloadData(FetchResultsItemsViewInsertDeleteMove* itemsView, List& controller) override;
    // ---- FetchResultsCellInsertDeleteDelegate: the end of each cycle
    unsigned implementedCallbacks() const override { return EndUpdates; }
    void endUpdatesForItemsView(ItemsView* itemsView, List& controller) override;

private:
    FetchedListDataSource() = default;
    void attach();
    qsizetype sectionCount() const;
    qsizetype rowCount(qsizetype section) const;

    std::unique_ptr<List> list_;
    QPointer<ui::TableView> table_;
    QPointer<ui::CollectionView> collection_;
    TableCells tableCells_;
    CollectionCells collectionCells_;
    std::function<void()> onChange_;
    SectionIndex sectionIndex_;
};
