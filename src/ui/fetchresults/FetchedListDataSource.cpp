/*
 * Joins a list controller to one view, or to none: the view asks for counts and cells, and the
 * answers are read from the list at that moment, with no copy of the rows kept here. In the other
 * direction the list calls configureCell for a changed object, reloadData after a fetch and
 * endUpdatesForItemsView after a change cycle, and the last two pass on to onChange. The factories
 * build the object in a fixed order, because every count and lookup dereferences list_.
 */
#include "ui/fetchresults/FetchedListDataSource.h"

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "ui/fetchresults/CollectionViewFetchResults.h"
#include "ui/fetchresults/TableViewFetchResults.h"

std::shared_ptr<FetchedListDataSource>
FetchedListDataSource::forTable(ui::TableView& table, const MakeList& makeList, TableCells cells) {
    // The constructor is private, so std::make_shared cannot reach it. The object must be owned by
    // a shared_ptr before attach runs, since attach calls shared_from_this.
    std::shared_ptr<FetchedListDataSource> adapter(new FetchedListDataSource);
    adapter->table_ = &table;
    adapter->tableCells_ = std::move(cells);
    adapter->list_ = makeList(TableViewFetchResults::create(&table));
    adapter->attach();
    // The table gets its data source last: a count or cell request needs list_ and tableCells_,
    // and both are in place by now.
    table.setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(adapter));
    return adapter;
}

std::shared_ptr<FetchedListDataSource> FetchedListDataSource::forCollection(ui::CollectionView& view,
                                                                            const MakeList& makeList,
                                                                            CollectionCells cells) {
    std::shared_ptr<FetchedListDataSource> adapter(new FetchedListDataSource);
    adapter->collection_ = &view;
    adapter->collectionCells_ = std::move(cells);
    adapter->list_ = makeList(CollectionViewFetchResults::create(&view));
    adapter->attach();
    view.setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(adapter));
    return adapter;
}

std::shared_ptr<FetchedListDataSource> FetchedListDataSource::withoutView(const MakeList& makeList) {
    std::shared_ptr<FetchedListDataSource> adapter(new FetchedListDataSource);
    // Both view pointers stay null here, so reloadData skips the views and goes straight to
    // onChange.
    adapter->list_ = makeList(nullptr);
    adapter->attach();
    return adapter;
}

void FetchedListDataSource::attach() {
    // One object takes both delegate roles: the first brings configureCell and reloadData, the
    // second the end of each change cycle. list_ must already be made.
    list_->setCellDelegate(std::static_pointer_cast<FetchResultCellDelegate>(shared_from_this()));
    list_->setCellInsDelDelegate(
        std::static_pointer_cast<FetchResultsCellInsertDeleteDelegate>(shared_from_this()));
}

fnd::Status FetchedListDataSource::performFetch() {
    // The list tells reloadData, which runs onChange.
    return list_->performFetch();
}

FetchedListDataSource::Object
FetchedListDataSource::objectAtIndexPath(const fnd::IndexPath& indexPath) const {
    // The list is asked only for paths it has now, so a path from before a deletion gives null. In
    // a section of 3 rows, rows 0 to 2 pass and row 3 does not.
    if (indexPath.section < 0 || indexPath.section >= sectionCount() || indexPath.row < 0 ||
        indexPath.row >= rowCount(indexPath.section))
        return nullptr;
    return list_->objectAtIndexPath(indexPath);
}

std::optional<fnd::IndexPath> FetchedListDataSource::indexPathForObject(const Object& object) const {
    return object ? list_->indexPathForObject(object) : std::nullopt;
}

FetchedListDataSource::Object FetchedListDataSource::objectForCell(const QObject* cell) const {
    std::optional<fnd::IndexPath> path;
    // At most one of the two views is set, depending on the factory used, so the second lookup
    // cannot overwrite a path found by the first. The casts turn away a cell of the other kind,
    // which leaves the path empty and the result null.
    if (table_)
        if (auto* row = dynamic_cast<const ui::TableViewCell*>(cell))
            path = table_->indexPathForCell(row);
    if (collection_)
        if (auto* item = dynamic_cast<const ui::CollectionViewCell*>(cell))
            path = collection_->indexPathForCell(item);
    return path ? objectAtIndexPath(*path) : nullptr;
}

QString FetchedListDataSource::keyForObject(const Object& object) {
    // No object gives a null string, which indexPathForKey turns away as empty.
    return object ? object->objectID().uriRepresentation() : QString();
}

QString FetchedListDataSource::keyForIndexPath(const fnd::IndexPath& indexPath) const {
    return keyForObject(objectAtIndexPath(indexPath));
}

std::optional<fnd::IndexPath> FetchedListDataSource::indexPathForKey(const QString& key) const {
    const auto& context = list_->managedObjectContext();
    if (key.isEmpty() || !context)
        return std::nullopt;
    // The way back from a key has three steps: the coordinator turns the text into an object id,
    // the context turns the id into an object, and the list finds its path. A failure at any step
    // gives no path, as does an object that exists but is not in this list.
    const auto coordinator = context->persistentStoreCoordinator();
    const auto id = coordinator ? coordinator->managedObjectIDForURIRepresentation(key) : std::nullopt;
    if (!id)
        return std::nullopt;
    return indexPathForObject(context->existingObjectWithID(*id));
}

qsizetype FetchedListDataSource::sectionCount() const {
    return qsizetype(list_->sections().size());
}

qsizetype FetchedListDataSource::rowCount(qsizetype section) const {
    const auto sections = list_->sections();
    // A section the list does not have counts as empty. The negative test comes first, so the cast
    // to size_t only sees values from 0 up.
    if (section < 0 || size_t(section) >= sections.size())
        return 0;
    return sections[size_t(section)]->numberOfObjects();
}

qsizetype FetchedListDataSource::numberOfSectionsInTableView(ui::TableView&) {
    return sectionCount();
}

qsizetype FetchedListDataSource::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    return rowCount(section);
}

std::shared_ptr<ui::TableViewCell>
FetchedListDataSource::cellForRowAtIndexPath(ui::TableView& table, const fnd::IndexPath& indexPath) {
    // Three sources in turn: the reuse queue, the screen's make function, then a plain default
    // cell. The last also covers a make that returned null, so the cell can be dereferenced below.
    auto cell = table.dequeueReusableCellWithIdentifier(tableCells_.reuseIdentifier);
    if (!cell && tableCells_.make)
        cell = tableCells_.make();
    if (!cell)
        cell =
            std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, tableCells_.reuseIdentifier);
    if (tableCells_.configure)
        if (auto object = objectAtIndexPath(indexPath))
            tableCells_.configure(*cell, object);
    return cell;
}

qsizetype FetchedListDataSource::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return sectionCount();
}

qsizetype FetchedListDataSource::numberOfItemsInSection(ui::CollectionView&, qsizetype section) {
    return rowCount(section);
}

std::shared_ptr<ui::CollectionViewCell>
FetchedListDataSource::cellForItemAtIndexPath(ui::CollectionView& view, const fnd::IndexPath& indexPath) {
    // There is no fallback as for tables: the screen must have registered its factory for the
    // identifier before the view asks for cells.
    auto cell = view.dequeueReusableCellWithReuseIdentifier(collectionCells_.reuseIdentifier, indexPath);
    if (collectionCells_.configure)
        if (auto object = objectAtIndexPath(indexPath))
            collectionCells_.configure(*cell, object);
    return cell;
}

void FetchedListDataSource::configureCell(QObject* cell, const Object& object, List&) {
    if (!cell || !object)
        return;
    // The same configure functions serve the data source methods, so a cell updated in place and
    // one newly dequeued get their content in the same way.
    if (auto* row = dynamic_cast<ui::TableViewCell*>(cell); row && tableCells_.configure)
        tableCells_.configure(*row, object);
    else if (auto* item = dynamic_cast<ui::CollectionViewCell*>(cell); item && collectionCells_.configure)
        collectionCells_.configure(*item, object);
}

void FetchedListDataSource::reloadData(FetchResultsItemsViewInsertDeleteMove*, List&) {
    if (table_)
        table_->reloadData();
    if (collection_)
        collection_->reloadData();
    // Runs after the views were told to reload, and also when there is no view.
    if (onChange_)
        onChange_();
}

void FetchedListDataSource::endUpdatesForItemsView(ItemsView*, List&) {
    // No reload is needed here: the rows of the cycle have already gone to the view one by one
    // through its adapter.
    if (onChange_)
        onChange_();
}

QStringList FetchedListDataSource::sectionIndexTitlesForTableView(ui::TableView&) {
    return sectionIndex_.titles ? sectionIndex_.titles() : QStringList();
}

qsizetype FetchedListDataSource::sectionForSectionIndexTitle(ui::TableView&, const QString& title,
                                                             qsizetype index) {
    // Without a function set, -1 tells the table that the title stands for no section.
    return sectionIndex_.sectionForTitle ? sectionIndex_.sectionForTitle(title, index) : -1;
}
