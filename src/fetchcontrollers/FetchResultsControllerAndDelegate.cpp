/*
 * Wraps a fetched-results controller for a list view: it owns the controller, receives its change
 * notices as delegate and converts between fetched and table positions. Search text only marks the
 * predicate as out of date; performFetch then rebuilds it, runs the fetch and asks the cell
 * delegate to reload. The table may have sectionOffset_ leading sections that the fetch does not
 * know, so paths are shifted on the way in and out. Construction prepares everything but does not
 * fetch, so performFetch must follow.
 */
#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"

#include "logging/TvnLog.h"
#include "platform/store/PredicateFormat.h"

#include <QtCore/QRegularExpression>

namespace {

// One static instance stands for every leading section, so its address stays valid however long a
// caller keeps the list from sections().
const store::FetchedResultsSection& stubFetchedResultsSectionInfo() {
    static const store::FetchedResultsSection stub;
    return stub;
}

// The argument format with `text` put in for its one "%@" (the text is never read as format).
QString argumentFromFormat(const QString& argumentFormat, const QString& text) {
    const qsizetype at = argumentFormat.indexOf(u"%@");
    // For example "*%@*" with the text "bob" gives "*bob*"; a format without the mark is returned
    // as it is, and the text is not used.
    if (at < 0)
        return argumentFormat;
    return argumentFormat.left(at) + text + argumentFormat.mid(at + 2);
}

QString trimmedOfBlanks(const QString& text) {
    // White space without line breaks, from both ends.
    qsizetype begin = 0, end = text.size();
    // Line breaks stop the trimming, so "  a b" followed by a newline and a blank loses both
    // leading blanks and the last one but keeps the newline.
    auto blank = [](QChar c) {
        return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029) &&
               c != u'\v' && c != u'\f' && c != QChar(0x85);
    };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

FetchResultsControllerAndDelegate::FetchResultsControllerAndDelegate(
    const QString& cacheName, ItemsViewPtr itemsView, const QString& entityName,
    std::vector<store::SortDescriptor> sortKeyArray, const QString& sectionKeyPath, qint64 fetchLimit,
    store::ManagedObjectContextPtr context)
    : managedObjectContext_(std::move(context))
    , self_(std::make_shared<FetchResultsControllerAndDelegate*>(this)) {
    auto request = store::FetchRequest::withEntityName(entityName);
    request.includesSubentities = false;
    request.fetchLimit = fetchLimit;
    if (!sortKeyArray.empty())
        request.sortDescriptors = std::move(sortKeyArray);
    QString name = cacheName.isEmpty() ? QString() : safeCacheNameForCacheName(cacheName);
    // Removed before the controller is built with the same name, so that it does not start from
    // sections stored under an earlier request.
    store::FetchedResultsController::deleteCacheWithName(name);
    fetchedResultsController_ = std::make_unique<store::FetchedResultsController>(
        std::move(request), managedObjectContext_, sectionKeyPath, name);
    fetchedResultsController_->setDelegate(this);
    setItemsView(std::move(itemsView));
    // Gives every change action a target before the first notice can arrive; an empty
    // std::function would throw when called. self_ must exist by then, as the closures take a weak
    // reference to it.
    setupCellBlocks();
}

FetchResultsControllerAndDelegate::~FetchResultsControllerAndDelegate() {
    *self_ = nullptr;
    // Comes after the shared pointer is nulled, so closures still held by the view already find no
    // controller, and no further notices reach this object.
    fetchedResultsController_->setDelegate(nullptr);
}

std::vector<store::SortDescriptor>
FetchResultsControllerAndDelegate::sortDescriptorsForSortKey(const QString& sortKey) {
    if (sortKey.isEmpty())
        return {};
    return {store::SortDescriptor{sortKey, true, store::SortComparator::LocalizedStandardCompare}};
}

QString FetchResultsControllerAndDelegate::safeCacheNameForCacheName(const QString& cacheName) {
    return cacheName;
}

void FetchResultsControllerAndDelegate::setSearchString(const QString& searchString) {
    QString trimmed = searchString.trimmed();
    // Blank text is turned into null, so "no search" has one form. The comparison below tests
    // isNull separately because QString treats null and empty as equal.
    if (trimmed.isEmpty())
        trimmed = QString();
    if (trimmed.isNull() != searchString_.isNull() || trimmed != searchString_)
        needNewPredicate_ = true;
    searchString_ = trimmed;
}

fnd::Status FetchResultsControllerAndDelegate::performFetch() {
    auto& request = fetchedResultsController_->fetchRequest();
    if (needNewPredicate_) {
        // The stored cache belongs to the old predicate and must go before the request changes;
        // the same holds for the sort order below.
        store::FetchedResultsController::deleteCacheWithName(fetchedResultsController_->cacheName());
        request.predicate = searchPredicate();
        needNewPredicate_ = false;
    }
    if (needNewSortDescriptor_) {
        store::FetchedResultsController::deleteCacheWithName(fetchedResultsController_->cacheName());
        // With no sort array the request's descriptors are emptied, not kept.
        request.sortDescriptors = sortArray().value_or(std::vector<store::SortDescriptor>{});
        needNewSortDescriptor_ = false;
    }
    const fnd::Status result = fetchedResultsController_->performFetch();
    // The reload is requested even when the fetch failed; the caller learns of the failure from
    // the returned status.
    if (auto* delegate = cellDelegate())
        delegate->reloadData(itemsView_.get(), *this);
    return result;
}

store::Predicate FetchResultsControllerAndDelegate::predicateFromFormat(const QString& format,
                                                                        const QVariantList& arguments) {
    auto predicate = store::predicateWithFormat(format, arguments);
    if (!predicate) {
        TVN_LOG(TVNLOG_ERROR, u"List predicate %@ could not be read: %@", format,
                predicate.error().localizedDescription());
        // A format that cannot be read yields an empty list rather than an unfiltered one, and the
        // reason is in the log.
        return store::Predicate::falsePredicate();
    }
    return std::move(predicate).value();
}

std::optional<store::Predicate> FetchResultsControllerAndDelegate::buildPredicateForSearchString(
    const QString& searchString, const QString& predicateFormat, const QStringList& predicateArrayFormat,
    const QString& predicateHeaderFormat, const QVariantList& predicateHeaderArray) {
    const QString text = trimmedOfBlanks(searchString);
    QString format = predicateHeaderFormat;
    QVariantList arguments = predicateHeaderArray;
    // The header's arguments come first and the search arguments follow, in the same order as the
    // two parts of the format. With one header argument and two argument formats, three arguments
    // are passed. Each argument format receives the whole text, inner blanks included.
    if (!text.isEmpty()) {
        if (!format.isEmpty())
            format += u"AND";
        format += predicateFormat;
        for (const auto& argumentFormat : predicateArrayFormat)
            arguments << argumentFromFormat(argumentFormat, text);
    }
    // Neither a header nor a search text: there is no condition to build.
    if (format.isEmpty())
        return std::nullopt;
    return predicateFromFormat(format, arguments);
}

std::optional<store::Predicate> FetchResultsControllerAndDelegate::buildPredicateForSplitSearchString(
    const QString& searchString, const QString& predicateFormat, const QStringList& predicateArrayFormat,
    const QString& predicateHeaderFormat, const QVariantList& predicateHeaderArray) {
    // Splitting at each single white-space character leaves empty entries for runs: "ann  bob"
    // with two blanks gives "ann", "" and "bob", and the loop skips the empty one.
    const QStringList words =
        searchString.trimmed().split(QRegularExpression(QStringLiteral("\\s")), Qt::KeepEmptyParts);
    QString format = predicateHeaderFormat;
    QVariantList arguments = predicateHeaderArray;
    for (const auto& word : words) {
        if (word.isEmpty())
            continue;
        if (!format.isEmpty())
            format += u"AND";
        // The predicate format is repeated for each word and joined with AND, so an object must
        // match every word. Two words with one argument format add two arguments, in word order.
        format += predicateFormat;
        for (const auto& argumentFormat : predicateArrayFormat)
            arguments << argumentFromFormat(argumentFormat, word);
    }
    if (format.isEmpty())
        return std::nullopt;
    return predicateFromFormat(format, arguments);
}

std::optional<fnd::IndexPath> FetchResultsControllerAndDelegate::fetchIndexPathFromTableIndexPath(
    const std::optional<fnd::IndexPath>& path) const {
    if (!path || sectionOffset_ == 0)
        return path;
    // With an offset of 1, table section 1 is fetched section 0. A path in a leading section gives
    // a negative number, so callers must pass only paths of fetched sections.
    return fnd::IndexPath{path->section - qsizetype(sectionOffset_), path->row};
}

std::optional<fnd::IndexPath> FetchResultsControllerAndDelegate::tableIndexPathFromFetchIndexPath(
    const std::optional<fnd::IndexPath>& path) const {
    if (!path || sectionOffset_ == 0)
        return path;
    return fnd::IndexPath{path->section + qsizetype(sectionOffset_), path->row};
}

store::ManagedObjectPtr
FetchResultsControllerAndDelegate::objectAtIndexPath(const fnd::IndexPath& indexPath) const {
    // The dereference holds because a path that is given is never converted to nothing.
    return fetchedResultsController_->objectAtIndexPath(*fetchIndexPathFromTableIndexPath(indexPath));
}

std::optional<fnd::IndexPath>
FetchResultsControllerAndDelegate::indexPathForObject(const store::ManagedObjectPtr& object) const {
    return tableIndexPathFromFetchIndexPath(fetchedResultsController_->indexPathForObject(object));
}

std::vector<const store::FetchedResultsSection*> FetchResultsControllerAndDelegate::sections() const {
    // The leading stubs make an index into this list equal the table's section number: an offset
    // of 2 and three fetched sections give five entries, the first fetched one at index 2.
    std::vector<const store::FetchedResultsSection*> out(sectionOffset_, &stubFetchedResultsSectionInfo());
    for (const auto& s : fetchedResultsController_->sections())
        out.push_back(&s);
    return out;
}

// Counts the fetched objects only; the leading sections add nothing.
qsizetype FetchResultsControllerAndDelegate::count() const {
    qsizetype n = 0;
    for (const auto& s : fetchedResultsController_->sections())
        n += s.numberOfObjects();
    return n;
}

store::FetchRequest& FetchResultsControllerAndDelegate::fetchRequest() {
    return fetchedResultsController_->fetchRequest();
}

std::vector<store::ManagedObjectPtr> FetchResultsControllerAndDelegate::fetchedObjects() const {
    return fetchedResultsController_->fetchedObjects();
}

void FetchResultsControllerAndDelegate::setItemsView(ItemsViewPtr itemsView) {
    itemsView_ = std::move(itemsView);
    if (itemsView_) {
        // A view with no answer of its own, or no view at all, leaves the current mode unchanged.
        if (const auto batching = itemsView_->requiresBatching())
            requiresBatching_ = *batching;
    }
}

void FetchResultsControllerAndDelegate::setCellDelegate(std::weak_ptr<FetchResultCellDelegate> cellDelegate) {
    // Remembers whether a living delegate was given, because the weak pointer alone cannot tell
    // "never set" from "set and since destroyed". Passing an expired pointer goes back to the
    // controller as its own delegate.
    cellDelegateSet_ = !cellDelegate.expired();
    cellDelegate_ = std::move(cellDelegate);
}

FetchResultCellDelegate* FetchResultsControllerAndDelegate::cellDelegate() const {
    if (cellDelegateSet_) // the screen's delegate, or nothing once it has gone
        return cellDelegate_.lock().get();
    return const_cast<FetchResultsControllerAndDelegate*>(this);
}

void FetchResultsControllerAndDelegate::setCellInsDelDelegate(
    std::weak_ptr<FetchResultsCellInsertDeleteDelegate> delegate) {
    cellInsDelDelegate_ = std::move(delegate);
    const auto d = cellInsDelDelegate_.lock();
    // The view's answer has precedence here; the value lasts until the next cycle starts, when
    // decideBatchingMode chooses again.
    const bool viewDecides = itemsView_ && itemsView_->requiresBatching().has_value();
    if (!viewDecides && d &&
        (d->implementedCallbacks() & FetchResultsCellInsertDeleteDelegate::RequiresBatching))
        requiresBatching_ = d->requiresBatching();
    // Must follow the assignment above, since the actions are chosen from the callbacks of the
    // delegate now stored.
    setupCellBlocks();
}

// With no cell delegate set, cellDelegate() returns the controller itself, so cell updates and the
// reload after a fetch end in these two empty methods.
void FetchResultsControllerAndDelegate::configureCell(QObject*, const store::ManagedObjectPtr&,
                                                      FetchResultsControllerAndDelegate&) {}

void FetchResultsControllerAndDelegate::reloadData(FetchResultsItemsViewInsertDeleteMove*,
                                                   FetchResultsControllerAndDelegate&) {}
