/*
 * Shows a data source's items in a scroll view, keeping cells for the items the layout places
 * inside the visible bounds. Work is lazy: changes clear modelValid_ or layoutValid_, and the next
 * query or layout pass counts the items and then prepares the layout. tile compares the layout's
 * attributes with visible_, queues the cells that left and asks the data source for missing ones,
 * which can draw on those queues. Batch updates collect changes, renumber cells and selection and
 * animate from the old places to the new, while keepFrames_ stops tile from overriding cells that
 * are moving.
 */
#include "platform/ui/CollectionView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"

#include <QtCore/QDebug>
#include <algorithm>

namespace ui {

// ---------------------------------------------------------------- CollectionViewCell

CollectionViewCell::CollectionViewCell(const QRectF& frame)
    : View(frame)
    , contentView_(std::make_shared<View>(QRectF(QPointF(), frame.size()))) {
    contentView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    addSubview(contentView_);
}

void CollectionViewCell::layoutSubviews() {
    contentView_->setFrame(QRectF(QPointF(), bounds().size()));
}

// The attributes are also kept as a whole, because orderByZIndex and endBatch read them back from
// the cell. zIndex has no effect here; it takes effect when orderByZIndex sorts the subviews.
void CollectionViewCell::applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes) {
    attributes_ = attributes;
    setFrame(attributes.frame);
    setAlpha(attributes.alpha);
    setHidden(attributes.hidden);
    setTransform(attributes.transform);
}

// ---------------------------------------------------------------- CollectionViewLayout

bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const {
    // Only the size is compared, with the one the layout was last prepared for. Scrolling moves
    // the bounds without resizing them, so by default it doesn't cost a new preparation.
    return view_ && newBounds.size() != view_->preparedSize_;
}

// By default a new item fades in on the spot: its final attributes with an alpha of 0. An index
// path without attributes yields none, and endBatch then shows the cell without an entrance.
std::optional<CollectionViewLayoutAttributes>
CollectionViewLayout::initialLayoutAttributesForAppearingItemAtIndexPath(const IndexPath& indexPath) const {
    auto attributes = layoutAttributesForItemAtIndexPath(indexPath);
    if (attributes)
        attributes->alpha = 0;
    return attributes;
}

// Reads the snapshot endBatch takes, so the index path is the one from before the batch. The
// snapshot covers items that had a cell and is empty outside endBatch; in other cases there is no
// result.
std::optional<CollectionViewLayoutAttributes>
CollectionViewLayout::finalLayoutAttributesForDisappearingItemAtIndexPath(const IndexPath& indexPath) const {
    auto it = std::find_if(beforeBatch_.begin(), beforeBatch_.end(),
                           [&](const CollectionViewLayoutAttributes& a) { return a.indexPath == indexPath; });
    if (it == beforeBatch_.end())
        return std::nullopt;
    CollectionViewLayoutAttributes attributes = *it;
    attributes.alpha = 0;
    return attributes;
}

// Only marks the layout; the frames are worked out again at the next layout pass or query. A
// layout without a view has nothing to mark, as being given to a view clears layoutValid_ anyway.
void CollectionViewLayout::invalidateLayout() {
    if (!view_)
        return;
    view_->layoutValid_ = false;
    view_->setNeedsLayout();
}

// ---------------------------------------------------------------- CollectionViewFlowLayout

void CollectionViewFlowLayout::setScrollDirection(CollectionViewScrollDirection direction) {
    // This setter and those after it store a value and invalidate, so several calls in a row cost
    // a single preparation later.
    direction_ = direction;
    invalidateLayout();
}

void CollectionViewFlowLayout::setItemSize(const QSizeF& size) {
    itemSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing) {
    lineSpacing_ = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing) {
    interitemSpacing_ = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const EdgeInsets& insets) {
    sectionInset_ = insets;
    invalidateLayout();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(const QSizeF& size) {
    headerSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setFooterReferenceSize(const QSizeF& size) {
    footerSize_ = size;
    invalidateLayout();
}

// Works out the frames of all items in one pass, and the lookups below just read them. It runs
// through the view's prepareLayoutIfNeeded, which then takes contentSize_ over as the scrollable
// size.
void CollectionViewFlowLayout::prepareLayout() {
    frames_.clear();
    contentSize_ = QSizeF();
    CollectionView* view = collectionView();
    if (!view)
        return;
    const qsizetype sections = view->numberOfSections();
    frames_.assign(size_t(sections), {});
    auto delegate = view->delegate();
    // The delegate may give a size per item; where it gives none, the common item size counts.
    auto sizeOf = [&](qsizetype s, qsizetype i) {
        if (delegate)
            if (auto custom = delegate->sizeForItemAtIndexPath(*view, IndexPath{s, i}))
                return *custom;
        return itemSize_;
    };
    const bool vertical = direction_ == CollectionViewScrollDirection::Vertical;
    const QSizeF bounds = view->bounds().size();
    // `along` runs in the scrolling direction, `across` the other way; lines wrap across.
    const double acrossExtent = vertical ? bounds.width() : bounds.height();
    const double insetBefore = vertical ? sectionInset_.top : sectionInset_.left;
    const double insetAfter = vertical ? sectionInset_.bottom : sectionInset_.right;
    const double acrossStart = vertical ? sectionInset_.left : sectionInset_.top;
    const double acrossEnd = acrossExtent - (vertical ? sectionInset_.right : sectionInset_.bottom);
    double along = 0;
    for (qsizetype s = 0; s < sections; ++s) {
        // A section without items still takes up its header, insets and footer, as these are added
        // outside the loop over the items.
        along += (vertical ? headerSize_.height() : headerSize_.width()) + insetBefore;
        double across = acrossStart;
        double lineExtent = 0;
        bool lineEmpty = true;
        const qsizetype count = view->numberOfItemsInSection(s);
        auto& frames = frames_[size_t(s)];
        frames.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            const QSizeF size = sizeOf(s, i);
            const double itemAcross = vertical ? size.width() : size.height();
            const double itemAlong = vertical ? size.height() : size.width();
            // With a width of 320, side insets of 10, items 100 wide and a spacing of 10, items
            // start at 10 and 120; a third would end at 330, past 310, so it wraps. The test
            // leaves out the spacing after an item, so the last one may end exactly at the edge.
            // An item too wide for any line still goes on an empty one, without a blank line
            // before it.
            if (!lineEmpty && across + itemAcross > acrossEnd) {
                along += lineExtent + lineSpacing_;
                across = acrossStart;
                lineExtent = 0;
                lineEmpty = true;
            }
            frames.push_back(vertical ? QRectF(across, along, size.width(), size.height())
                                      : QRectF(along, across, size.width(), size.height()));
            across += itemAcross + interitemSpacing_;
            // The largest item sets the line's extent, and smaller ones sit at the line's start.
            lineExtent = std::max(lineExtent, itemAlong);
            lineEmpty = false;
        }
        // Line spacing is added on wrapping only, so none follows the last line.
        along += lineExtent + insetAfter + (vertical ? footerSize_.height() : footerSize_.width());
    }
    contentSize_ = vertical ? QSizeF(bounds.width(), along) : QSizeF(along, bounds.height());
    // Mirrors the finished frames within the content width: in 320, a frame from 10 to 110 moves
    // to 210 to 310. For horizontal scrolling this puts the first item at the right end, which
    // needs the full content width and so can't be done earlier.
    if (Application::sharedApplication().userInterfaceLayoutDirection() == LayoutDirection::RightToLeft) {
        const double width = contentSize_.width();
        for (auto& section : frames_)
            for (QRectF& frame : section)
                frame.moveLeft(width - frame.right());
    }
}

// An unknown index path gives a null rectangle, which layoutAttributesForItemAtIndexPath turns
// into no attributes. An item of zero width and height looks the same and has none either.
QRectF CollectionViewFlowLayout::frameForItem(const IndexPath& indexPath) const {
    if (indexPath.section < 0 || size_t(indexPath.section) >= frames_.size())
        return {};
    const auto& section = frames_[size_t(indexPath.section)];
    if (indexPath.row < 0 || size_t(indexPath.row) >= section.size())
        return {};
    return section[size_t(indexPath.row)];
}

// Goes through all items at each call. Frames that only touch the rectangle's edge don't intersect
// it and are left out.
std::vector<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForElementsInRect(const QRectF& rect) const {
    std::vector<CollectionViewLayoutAttributes> out;
    for (size_t s = 0; s < frames_.size(); ++s)
        for (size_t i = 0; i < frames_[s].size(); ++i)
            if (frames_[s][i].intersects(rect)) {
                CollectionViewLayoutAttributes attributes;
                attributes.indexPath = IndexPath{qsizetype(s), qsizetype(i)};
                attributes.frame = frames_[s][i];
                out.push_back(std::move(attributes));
            }
    return out;
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const {
    const QRectF frame = frameForItem(indexPath);
    if (frame.isNull())
        return std::nullopt;
    CollectionViewLayoutAttributes attributes;
    attributes.indexPath = indexPath;
    attributes.frame = frame;
    return attributes;
}

// ---------------------------------------------------------------- CollectionView

CollectionView::CollectionView(const QRectF& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame)
    , layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>()) {
    // The layout holds a plain pointer back to its view, which the view has to clear when it goes
    // or changes layouts. layout_ itself is never null: a missing one becomes a flow layout here
    // and setCollectionViewLayout refuses null, so the other methods don't check.
    layout_->view_ = this;
    setDecelerationEnabled(true);
}

CollectionView::~CollectionView() {
    // The layout is shared and can outlive the view. It is cut loose only if it still points here,
    // since another view may have taken it over meanwhile.
    if (layout_->view_ == this)
        layout_->view_ = nullptr;
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
    if (!layout || layout == layout_)
        return;
    if (layout_->view_ == this)
        layout_->view_ = nullptr;
    layout_ = std::move(layout);
    layout_->view_ = this;
    // Visible cells stay; the next tile gives them the new layout's attributes or queues them.
    layoutValid_ = false;
    setNeedsLayout();
}

void CollectionView::setDataSource(const std::weak_ptr<CollectionViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    reloadData();
}

void CollectionView::setDelegate(const std::weak_ptr<CollectionViewDelegate>& delegate) {
    delegate_ = delegate;
    setScrollDelegate(delegate);
    // The flow layout asks the delegate for item sizes, so frames made with the former delegate no
    // longer hold. Clearing the model is enough, as rebuilding it drops the layout too. Cells and
    // selection stay.
    modelValid_ = false;
    setNeedsLayout();
}

void CollectionView::registerCellFactory(const QString& identifier,
                                         std::function<std::shared_ptr<CollectionViewCell>()> factory) {
    factories_[identifier] = std::move(factory);
}

std::shared_ptr<CollectionViewCell>
CollectionView::dequeueReusableCellWithReuseIdentifier(const QString& identifier, const IndexPath&) {
    auto& queue = reuse_[identifier];
    if (!queue.empty()) {
        // The cell queued last is handed out first. It has already lost its superview, selection
        // and highlight in enqueue, and prepareForReuse lets it drop its old content.
        auto cell = queue.back();
        queue.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = factories_.find(identifier);
    // An identifier without a factory gets a plain cell.
    auto cell = factory != factories_.end() && factory->second ? factory->second()
                                                               : std::make_shared<CollectionViewCell>();
    // enqueue files the cell under this identifier, so it must be set before the cell is ever
    // queued.
    cell->setReuseIdentifier(identifier);
    return cell;
}

// The selection goes because its index paths may mean other items now. The data source isn't asked
// here but at the next layout pass or query.
void CollectionView::reloadData() {
    discardAllCells();
    selected_.clear();
    modelValid_ = false;
    setNeedsLayout();
}

void CollectionView::rebuildModel() {
    counts_.clear();
    if (auto dataSource = this->dataSource()) {
        const qsizetype sections = dataSource->numberOfSectionsInCollectionView(*this);
        // Negative counts become 0. Without a data source counts_ stays empty and the view has no
        // sections.
        for (qsizetype s = 0; s < sections; ++s)
            counts_.push_back(std::max<qsizetype>(0, dataSource->numberOfItemsInSection(*this, s)));
    }
    // Must be set before the layout is prepared: preparing calls ensureModel, which would
    // otherwise come back here without end.
    modelValid_ = true;
    layoutValid_ = false;
    prepareLayoutIfNeeded();
}

void CollectionView::ensureModel() {
    if (!modelValid_)
        rebuildModel();
}

void CollectionView::prepareLayoutIfNeeded() {
    // Rebuilding the model prepares the layout as well; in that case the test below finds it valid
    // and returns.
    ensureModel();
    if (layoutValid_)
        return;
    // Marked valid before the layout runs, so that a layout asking the view for attributes or
    // frames while preparing doesn't start another preparation.
    layoutValid_ = true;
    // The size that shouldInvalidateLayoutForBoundsChange compares later bounds with.
    preparedSize_ = bounds().size();
    layout_->prepareLayout();
    setContentSize(layout_->collectionViewContentSize());
}

qsizetype CollectionView::numberOfSections() {
    ensureModel();
    return qsizetype(counts_.size());
}

qsizetype CollectionView::numberOfItemsInSection(qsizetype section) {
    ensureModel();
    return section >= 0 && size_t(section) < counts_.size() ? counts_[size_t(section)] : 0;
}

std::optional<CollectionViewLayoutAttributes>
CollectionView::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) {
    prepareLayoutIfNeeded();
    return layout_->layoutAttributesForItemAtIndexPath(indexPath);
}

QRectF CollectionView::frameForItemAtIndexPath(const IndexPath& indexPath) {
    const auto attributes = layoutAttributesForItemAtIndexPath(indexPath);
    return attributes ? attributes->frame : QRectF();
}

// Runs any pending layout first, so the answer fits the current data. Items outside the visible
// bounds have no cell and give null. The view keeps ownership, and the cell may serve another item
// once this one scrolls away.
CollectionViewCell* CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) {
    layoutIfNeeded();
    auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second.get();
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
    for (const auto& [path, visible] : visible_)
        if (visible.get() == cell)
            return path;
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(const QPointF& point) {
    prepareLayoutIfNeeded();
    // The probe rectangle has a small area because an empty one intersects nothing; contains then
    // tests the point itself. Hidden items are passed over. The highest zIndex wins, and among
    // equals the later item.
    std::optional<CollectionViewLayoutAttributes> top;
    for (const auto& attributes :
         layout_->layoutAttributesForElementsInRect(QRectF(point, QSizeF(0.01, 0.01))))
        if (!attributes.hidden && attributes.frame.contains(point) &&
            (!top || attributes.zIndex >= top->zIndex))
            top = attributes;
    return top ? std::optional<IndexPath>(top->indexPath) : std::nullopt;
}

std::vector<CollectionViewCell*> CollectionView::visibleCells() {
    layoutIfNeeded();
    std::vector<CollectionViewCell*> out;
    for (const auto& [path, cell] : visible_)
        out.push_back(cell.get());
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
    layoutIfNeeded();
    std::vector<IndexPath> out;
    for (const auto& [path, cell] : visible_)
        out.push_back(path);
    return out;
}

// Each axis takes at most one flag: top goes before centred and centred before bottom, likewise
// left to right. An axis without a flag keeps its offset, and an item without a frame scrolls
// nothing.
void CollectionView::scrollToItemAtIndexPath(const IndexPath& indexPath, unsigned position, bool animated) {
    const QRectF frame = frameForItemAtIndexPath(indexPath);
    if (frame.isNull())
        return;
    const QSizeF size = bounds().size();
    QPointF offset = contentOffset();
    if (position & CollectionViewScrollPositionTop)
        offset.setY(frame.top());
    else if (position & CollectionViewScrollPositionCenteredVertically)
        offset.setY(frame.center().y() - size.height() / 2);
    else if (position & CollectionViewScrollPositionBottom)
        offset.setY(frame.bottom() - size.height());
    if (position & CollectionViewScrollPositionLeft)
        offset.setX(frame.left());
    else if (position & CollectionViewScrollPositionCenteredHorizontally)
        offset.setX(frame.center().x() - size.width() / 2);
    else if (position & CollectionViewScrollPositionRight)
        offset.setX(frame.right() - size.width());
    // Without a position the view moves just far enough to show the item. If it shows 0 to 400 and
    // the item spans 380 to 430, the offset becomes 430 - 400 = 30; an item fully in view changes
    // nothing.
    if (position == CollectionViewScrollPositionNone) {
        const QRectF visible = bounds();
        if (frame.left() < visible.left())
            offset.setX(frame.left());
        else if (frame.right() > visible.right())
            offset.setX(frame.right() - size.width());
        if (frame.top() < visible.top())
            offset.setY(frame.top());
        else if (frame.bottom() > visible.bottom())
            offset.setY(frame.bottom() - size.height());
    }
    setContentOffset(offset, animated);
}

// The caller must already have taken the cell out of visible_ or leaving_; otherwise it could be
// dequeued for one item while still standing for another. Selection and highlight are cleared so
// that they don't show up on the next item.
void CollectionView::enqueue(const std::shared_ptr<CollectionViewCell>& cell) {
    cell->removeFromSuperview();
    cell->setSelected(false);
    cell->setHighlighted(false);
    reuse_[cell->reuseIdentifier()].push_back(cell);
}

void CollectionView::discardAllCells() {
    // Both containers are emptied before their cells are queued, so code that runs while a cell is
    // removed doesn't find it there. Taking the leaving cells too matters to a running batch
    // animation, whose end looks for them in leaving_ and passes over those already gone.
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [path, cell] : cells)
        enqueue(cell);
    for (auto& cell : std::exchange(leaving_, {}))
        enqueue(cell);
}

// Raises the cells in ascending order, so the highest ends up on top: for 0, 2 and 1 the order
// becomes 0, 1, 2. The stable sort keeps equal cells in the order of visible_. If all are 0, the
// subviews are left as they are.
void CollectionView::orderByZIndex() {
    std::vector<std::pair<int, CollectionViewCell*>> cells;
    bool layered = false;
    for (const auto& [path, cell] : visible_) {
        cells.emplace_back(cell->layoutAttributes().zIndex, cell.get());
        layered = layered || cell->layoutAttributes().zIndex != 0;
    }
    if (!layered)
        return;
    std::stable_sort(cells.begin(), cells.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [z, cell] : cells)
        bringSubviewToFront(cell);
}

void CollectionView::tile() {
    // Adding cells or setting the content size can lead back here, which tiling_ stops. During a
    // batch's updates the data source may already differ from counts_, so nothing is tiled until
    // endBatch.
    if (tiling_ || updateDepth_ > 0)
        return;
    tiling_ = true;
    prepareLayoutIfNeeded();
    std::map<IndexPath, CollectionViewLayoutAttributes, Less> needed;
    for (auto& attributes : layout_->layoutAttributesForElementsInRect(bounds())) {
        // Items the data source no longer has (a layout answering from older counts) are left out.
        const IndexPath& path = attributes.indexPath;
        if (path.section < 0 || size_t(path.section) >= counts_.size() || path.row < 0 ||
            path.row >= counts_[size_t(path.section)])
            continue;
        needed[path] = std::move(attributes);
    }
    // Cells that left are queued before new ones are requested, so the data source can reuse them
    // in this same pass.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (needed.count(it->first)) {
            ++it;
            continue;
        }
        auto cell = it->second;
        it = visible_.erase(it);
        enqueue(cell);
    }
    auto dataSource = this->dataSource();
    auto delegate = this->delegate();
    for (const auto& [path, attributes] : needed) {
        auto found = visible_.find(path);
        if (found == visible_.end()) {
            if (!dataSource)
                break;
            auto cell = dataSource->cellForItemAtIndexPath(*this, path);
            // An item whose cell came back null stays without one and is asked for again at the
            // next tile.
            if (!cell)
                continue;
            // Place and selection are set before the cell is added, so it never stands in the view
            // with the state of the item it served before. The selection comes from selected_, as
            // queued cells have lost theirs.
            cell->applyLayoutAttributes(attributes);
            cell->setSelected(selected_.count(path) > 0);
            addSubview(cell);
            visible_[path] = cell;
            if (delegate)
                delegate->willDisplayCell(*this, *cell, path);
        } else if (!keepFrames_) {
            // Cells that stay follow the layout, except while batch animations run, when this
            // would make them jump to their goal.
            found->second->applyLayoutAttributes(attributes);
        }
    }
    orderByZIndex();
    tiling_ = false;
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    tile();
}

// Tiles at once rather than at the next layout pass, so cells are there as soon as the offset has
// moved.
void CollectionView::contentOffsetDidChange() {
    // The layout is asked only while it is valid, since otherwise a preparation is due anyway. A
    // layout that answers true for a mere move is prepared again at each scroll step.
    if (modelValid_ && layoutValid_ && layout_->shouldInvalidateLayoutForBoundsChange(bounds()))
        layoutValid_ = false;
    tile();
}

void CollectionView::boundsSizeDidChange(const QSizeF& oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    if (layout_->shouldInvalidateLayoutForBoundsChange(bounds())) {
        layoutValid_ = false;
        setNeedsLayout();
    }
}

QPointF CollectionView::targetContentOffsetForDrag(const QPointF& proposed, const QPointF& velocity) {
    // The layout may use its item frames to choose where a drag comes to rest, so they must be up
    // to date.
    prepareLayoutIfNeeded();
    return layout_->targetContentOffsetForProposedContentOffset(proposed, velocity);
}

void CollectionView::touchBegan(const QPointF& point) {
    // Remembers the index path and not the cell, because the cell may be queued and serve another
    // item before the touch ends.
    highlighted_ = indexPathForItemAtPoint(point);
    if (highlighted_)
        if (auto* cell = cellForItemAtIndexPath(*highlighted_))
            cell->setHighlighted(true);
}

void CollectionView::touchCancelled() {
    // An item that scrolled away meanwhile has no cell here; enqueue has already cleared its
    // highlight.
    if (highlighted_)
        if (auto* cell = cellForItemAtIndexPath(*highlighted_))
            cell->setHighlighted(false);
    highlighted_.reset();
}

void CollectionView::touchEndedAsTap(const QPointF& point) {
    touchCancelled();
    const auto path = indexPathForItemAtPoint(point);
    if (!path)
        return;
    auto delegate = this->delegate();
    // A refusal leaves the previous selection as it was.
    if (delegate && !delegate->shouldSelectItemAtIndexPath(*this, *path))
        return;
    // The delegate's answer to the tap may drop the last other reference to this view; this one
    // keeps it alive until the method returns.
    const std::shared_ptr<View> keep = sharedView();
    // Selecting comes before the delegate is told, so it already sees the new selection.
    selectItemAtIndexPath(path);
    if (delegate)
        delegate->didSelectItemAtIndexPath(*this, *path);
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
    return std::vector<IndexPath>(selected_.begin(), selected_.end());
}

// Keeps one item selected at most, and no index path just clears the selection. The delegate isn't
// told here; only a tap does that.
void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& indexPath) {
    // Works on a copy, since deselecting erases from selected_ and would break a loop over the set
    // itself.
    for (const auto& path : std::vector<IndexPath>(selected_.begin(), selected_.end()))
        deselectItemAtIndexPath(path);
    if (!indexPath)
        return;
    selected_.insert(*indexPath);
    // An item out of view has no cell; tile marks it as selected when it gets one.
    if (auto* cell = cellForItemAtIndexPath(*indexPath))
        cell->setSelected(true);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath) {
    selected_.erase(indexPath);
    if (auto it = visible_.find(indexPath); it != visible_.end())
        it->second->setSelected(false);
}

// ---------------------------------------------------------------- batch updates

void CollectionView::performBatchUpdates(const std::function<void()>& updates,
                                         std::function<void(bool)> completion) {
    // The counts from before the updates must be known, because endBatch checks the new ones
    // against them. Counting after the data has changed would make the batch look wrong.
    ensureModel();
    // Calls may nest. An insert or delete inside a batch only adds to batch_, and the outermost
    // call ends it; such a call made alone is a batch of its own.
    ++updateDepth_;
    if (updates)
        updates();
    --updateDepth_;
    if (updateDepth_ == 0)
        endBatch(std::move(completion));
    else if (completion)
        batchCompletions_.push_back(std::move(completion));
}

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    performBatchUpdates([&] { batch_.inserted.insert(indexPaths.begin(), indexPaths.end()); });
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    performBatchUpdates([&] { batch_.deleted.insert(indexPaths.begin(), indexPaths.end()); });
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    performBatchUpdates([&] { batch_.reloaded.insert(indexPaths.begin(), indexPaths.end()); });
}

void CollectionView::moveItemAtIndexPath(const IndexPath& from, const IndexPath& to) {
    performBatchUpdates([&] {
        // A move counts as a deletion and an insertion, which keeps the count check right within a
        // section and between two. The pair in moved lets newIndexPath follow the item and its
        // cell.
        batch_.deleted.insert(from);
        batch_.inserted.insert(to);
        batch_.moved.emplace_back(from, to);
    });
}

void CollectionView::insertSections(const std::set<qsizetype>&) {
    // Changed sections aren't traced item by item; endBatch then discards all cells and the
    // selection, without a warning.
    performBatchUpdates([&] { batch_.sectionsChanged = true; });
}

void CollectionView::deleteSections(const std::set<qsizetype>&) {
    performBatchUpdates([&] { batch_.sectionsChanged = true; });
}

// Tells where an old item stands after the batch, or nothing if it was deleted. Moves are looked
// up first because their source is among the deleted too. Old row 3 with row 1 deleted and row 0
// inserted goes to 2 and then back to 3.
std::optional<IndexPath> CollectionView::newIndexPath(const IndexPath& old, const Batch& batch) const {
    for (const auto& [from, to] : batch.moved)
        if (from == old)
            return to;
    if (batch.deleted.count(old))
        return std::nullopt;
    qsizetype row = old.row;
    // Deleted paths use the old numbering, so they are compared with the old row and not with the
    // running one.
    for (const IndexPath& deleted : batch.deleted)
        if (deleted.section == old.section && deleted.row < old.row)
            --row;
    // Inserted paths use the new numbering, so they are compared with the running row, and they
    // must come in ascending order: from row 1, inserts at 1 and 2 lead to 2 and then 3, but taken
    // the other way round they would stop at 2.
    for (const IndexPath& inserted : batch.inserted)
        if (inserted.section == old.section && inserted.row <= row)
            ++row;
    return IndexPath{old.section, row};
}

void CollectionView::endBatch(std::function<void(bool)> completion) {
    // The batch and its completions are taken over and reset first, so a batch begun by code
    // called from here starts empty.
    Batch batch = std::move(batch_);
    batch_ = Batch();
    auto completions = std::move(batchCompletions_);
    batchCompletions_.clear();
    if (completion)
        completions.push_back(std::move(completion));

    // What the items looked like before, for the layout's disappearing attributes.
    layout_->beforeBatch_.clear();
    for (const auto& [path, cell] : visible_) {
        CollectionViewLayoutAttributes attributes = cell->layoutAttributes();
        attributes.indexPath = path;
        layout_->beforeBatch_.push_back(std::move(attributes));
    }

    // Copied now because rebuilding replaces the counts. It also prepares the layout for the new
    // items, so from there on the layout answers with new index paths and frames.
    const std::vector<qsizetype> oldCounts = counts_;
    rebuildModel();
    // Each section's count must have moved by what the batch said; else everything reloads.
    bool consistent = !batch.sectionsChanged && oldCounts.size() == counts_.size();
    for (size_t s = 0; consistent && s < counts_.size(); ++s) {
        // Five items with two inserted and one deleted must now be six. Reloaded items don't
        // change the count.
        qsizetype expected = oldCounts[s];
        for (const auto& p : batch.inserted)
            expected += p.section == qsizetype(s);
        for (const auto& p : batch.deleted)
            expected -= p.section == qsizetype(s);
        consistent = expected == counts_[s];
    }

    Animation animation(kBatchAnimationDuration);
    keepFrames_ = true; // the surviving cells keep their old frames until the animation moves them
    std::vector<std::shared_ptr<CollectionViewCell>> leaving;
    if (!consistent) {
        if (!batch.sectionsChanged)
            qWarning("CollectionView: invalid batch update (the item counts do not add up); reloading "
                     "every item");
        // The old cells can't be matched to new items, so all are queued and tile fetches them
        // afresh.
        discardAllCells();
        selected_.clear();
    } else {
        // visible_ is filled again under the new index paths, since renumbering in place could
        // overwrite cells not yet handled.
        auto old = std::move(visible_);
        visible_.clear();
        std::set<IndexPath, Less> selected;
        // The selection follows its items to their new index paths; deleted items drop out of it.
        for (const auto& path : selected_)
            if (auto moved = newIndexPath(path, batch))
                selected.insert(*moved);
        selected_ = std::move(selected);
        for (auto& [path, cell] : old) {
            auto moved = newIndexPath(path, batch);
            if (!moved && !batch.reloaded.count(path)) {
                // A deleted item goes where the layout sends it, then back to the queue.
                if (auto final = layout_->finalLayoutAttributesForDisappearingItemAtIndexPath(path)) {
                    animation.frame(*cell, final->frame).alpha(*cell, final->alpha);
                    // The cell stays a subview while it fades but is no longer in visible_, so
                    // tile leaves it alone. If the layout gives no final attributes, the cell is
                    // queued at once further down.
                    leaving.push_back(cell);
                    continue;
                }
            }
            // Queuing a reloaded item's cell makes the tile below ask the data source for it
            // again, with its new content.
            if (!moved || batch.reloaded.count(path)) {
                enqueue(cell);
                continue;
            }
            visible_[*moved] = cell;
            if (auto attributes = layout_->layoutAttributesForItemAtIndexPath(*moved)) {
                // The cell takes the new index path, zIndex and other attributes at once but keeps
                // its present frame and alpha, from which the animation leads to the new ones.
                CollectionViewLayoutAttributes at = *attributes;
                at.frame = cell->frame(); // the animation moves it from where it stands
                at.alpha = cell->alpha();
                cell->applyLayoutAttributes(at);
                animation.frame(*cell, attributes->frame).alpha(*cell, attributes->alpha);
            }
        }
    }
    layout_->beforeBatch_.clear();
    leaving_.insert(leaving_.end(), leaving.begin(), leaving.end());
    // Notes which cells existed before tile adds new ones. The goal of a move is also among the
    // inserted paths, and its cell already has a movement, so it must not get an entrance as well.
    std::set<const CollectionViewCell*> survivors;
    for (const auto& [path, cell] : visible_)
        survivors.insert(cell.get());
    tile();
    // New cells come in from where the layout starts them.
    for (const auto& [path, cell] : visible_)
        if (batch.inserted.count(path) && !survivors.count(cell.get())) {
            const auto initial = layout_->initialLayoutAttributesForAppearingItemAtIndexPath(path);
            if (!initial)
                continue;
            // Copied first, because applying the initial attributes overwrites those the cell
            // holds, and the animation needs them as its goal.
            const CollectionViewLayoutAttributes target = cell->layoutAttributes();
            cell->applyLayoutAttributes(*initial);
            animation.frame(*cell, target.frame).alpha(*cell, target.alpha);
        }
    // The running animation doesn't keep the view alive. If the view is gone by the end, the
    // cleanup is skipped, but the completions still run.
    std::weak_ptr<View> weak = sharedView();
    ++animatingBatches_;
    animation.start([completions = std::move(completions), weak, leaving](bool finished) {
        if (auto self = std::static_pointer_cast<CollectionView>(weak.lock())) {
            for (const auto& cell : leaving) {
                auto it = std::find(self->leaving_.begin(), self->leaving_.end(), cell);
                if (it == self->leaving_.end())
                    continue; // a reload took it already
                self->leaving_.erase(it);
                self->enqueue(cell);
            }
            // Batches can overlap, so they are counted: when the first of two ends, the count
            // falls to 1 and frames stay protected, and at 0 tile may place cells again.
            self->keepFrames_ = --self->animatingBatches_ > 0;
            // Brings the cells in line with the layout after the animation, including changes that
            // came while frames were kept.
            self->tile();
        }
        // Completions run last, when the leaving cells are back in their queues and the view is
        // tiled.
        for (const auto& done : completions)
            if (done)
                done(finished);
    });
}

} // namespace ui
