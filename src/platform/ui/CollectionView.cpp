#include "platform/ui/CollectionView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>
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

// ---------------------------------------------------------------- CollectionViewFlowLayout

void CollectionViewFlowLayout::prepare(CollectionView& view, const std::vector<qsizetype>& counts) {
    frames_.assign(counts.size(), {});
    const double width = view.bounds().width();
    const bool rtl =
        Application::sharedApplication().userInterfaceLayoutDirection() == LayoutDirection::RightToLeft;
    auto delegate = view.delegate();
    double y = 0;
    for (size_t s = 0; s < counts.size(); ++s) {
        y += sectionInset_.top;
        const double left = sectionInset_.left;
        const double right = width - sectionInset_.right;
        double x = left;
        double rowHeight = 0;
        bool rowEmpty = true;
        for (qsizetype i = 0; i < counts[s]; ++i) {
            QSizeF size = itemSize_;
            if (delegate)
                if (auto custom = delegate->sizeForItemAtIndexPath(view, IndexPath{qsizetype(s), i}))
                    size = *custom;
            if (!rowEmpty && x + size.width() > right) {
                y += rowHeight + lineSpacing_;
                x = left;
                rowHeight = 0;
                rowEmpty = true;
            }
            QRectF frame(x, y, size.width(), size.height());
            if (rtl)
                frame.moveLeft(width - frame.right());
            frames_[s].push_back(frame);
            x += size.width() + interitemSpacing_;
            rowHeight = std::max(rowHeight, size.height());
            rowEmpty = false;
        }
        y += rowHeight + sectionInset_.bottom;
    }
    contentSize_ = QSizeF(width, y);
}

QRectF CollectionViewFlowLayout::frameForItem(const IndexPath& indexPath) const {
    if (indexPath.section < 0 || size_t(indexPath.section) >= frames_.size())
        return {};
    const auto& section = frames_[size_t(indexPath.section)];
    if (indexPath.row < 0 || size_t(indexPath.row) >= section.size())
        return {};
    return section[size_t(indexPath.row)];
}

std::vector<IndexPath> CollectionViewFlowLayout::indexPathsInRect(const QRectF& rect) const {
    std::vector<IndexPath> out;
    for (size_t s = 0; s < frames_.size(); ++s)
        for (size_t i = 0; i < frames_[s].size(); ++i)
            if (frames_[s][i].intersects(rect))
                out.push_back(IndexPath{qsizetype(s), qsizetype(i)});
    return out;
}

// ---------------------------------------------------------------- CollectionView

CollectionView::CollectionView(const QRectF& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame)
    , layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>()) {}

CollectionView::~CollectionView() = default;

void CollectionView::setDataSource(const std::weak_ptr<CollectionViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    reloadData();
}

void CollectionView::setDelegate(const std::weak_ptr<CollectionViewDelegate>& delegate) {
    delegate_ = delegate;
    setScrollDelegate(delegate);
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
        auto cell = queue.back();
        queue.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = factories_.find(identifier);
    auto cell = factory != factories_.end() && factory->second ? factory->second()
                                                               : std::make_shared<CollectionViewCell>();
    cell->setReuseIdentifier(identifier);
    return cell;
}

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
        for (qsizetype s = 0; s < sections; ++s)
            counts_.push_back(std::max<qsizetype>(0, dataSource->numberOfItemsInSection(*this, s)));
    }
    layout_->prepare(*this, counts_);
    setContentSize(layout_->contentSize());
    modelValid_ = true;
}

void CollectionView::ensureModel() {
    if (!modelValid_)
        rebuildModel();
}

qsizetype CollectionView::numberOfSections() {
    ensureModel();
    return qsizetype(counts_.size());
}

qsizetype CollectionView::numberOfItemsInSection(qsizetype section) {
    ensureModel();
    return section >= 0 && size_t(section) < counts_.size() ? counts_[size_t(section)] : 0;
}

QRectF CollectionView::frameForItemAtIndexPath(const IndexPath& indexPath) {
    ensureModel();
    return layout_->frameForItem(indexPath);
}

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
    ensureModel();
    for (const IndexPath& path : layout_->indexPathsInRect(QRectF(point, QSizeF(0.01, 0.01))))
        if (layout_->frameForItem(path).contains(point))
            return path;
    return std::nullopt;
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

void CollectionView::enqueue(const std::shared_ptr<CollectionViewCell>& cell) {
    cell->removeFromSuperview();
    cell->setSelected(false);
    cell->setHighlighted(false);
    reuse_[cell->reuseIdentifier()].push_back(cell);
}

void CollectionView::discardAllCells() {
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [path, cell] : cells)
        enqueue(cell);
}

void CollectionView::tile() {
    if (tiling_ || updateDepth_ > 0)
        return;
    ensureModel();
    tiling_ = true;
    const auto needed = layout_->indexPathsInRect(bounds());
    const std::set<IndexPath, Less> neededSet(needed.begin(), needed.end());
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (neededSet.count(it->first)) {
            ++it;
            continue;
        }
        auto cell = it->second;
        it = visible_.erase(it);
        enqueue(cell);
    }
    auto dataSource = this->dataSource();
    auto delegate = this->delegate();
    for (const IndexPath& path : needed) {
        auto found = visible_.find(path);
        if (found == visible_.end()) {
            if (!dataSource)
                break;
            auto cell = dataSource->cellForItemAtIndexPath(*this, path);
            if (!cell)
                continue;
            cell->setFrame(layout_->frameForItem(path));
            cell->setSelected(selected_.count(path) > 0);
            addSubview(cell);
            visible_[path] = cell;
            if (delegate)
                delegate->willDisplayCell(*this, *cell, path);
        } else if (!keepFrames_) {
            found->second->setFrame(layout_->frameForItem(path));
        }
    }
    tiling_ = false;
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    tile();
}

void CollectionView::contentOffsetDidChange() {
    tile();
}

void CollectionView::boundsSizeDidChange(const QSizeF& oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    if (oldSize.width() != bounds().width()) {
        modelValid_ = false;
        setNeedsLayout();
    }
}

void CollectionView::touchBegan(const QPointF& point) {
    highlighted_ = indexPathForItemAtPoint(point);
    if (highlighted_)
        if (auto* cell = cellForItemAtIndexPath(*highlighted_))
            cell->setHighlighted(true);
}

void CollectionView::touchCancelled() {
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
    if (delegate && !delegate->shouldSelectItemAtIndexPath(*this, *path))
        return;
    const std::shared_ptr<View> keep = sharedView();
    selectItemAtIndexPath(path);
    if (delegate)
        delegate->didSelectItemAtIndexPath(*this, *path);
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
    return std::vector<IndexPath>(selected_.begin(), selected_.end());
}

void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& indexPath) {
    for (const auto& path : std::vector<IndexPath>(selected_.begin(), selected_.end()))
        deselectItemAtIndexPath(path);
    if (!indexPath)
        return;
    selected_.insert(*indexPath);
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
    ensureModel();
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
        batch_.deleted.insert(from);
        batch_.inserted.insert(to);
        batch_.moved.emplace_back(from, to);
    });
}

void CollectionView::insertSections(const std::set<qsizetype>&) {
    performBatchUpdates([&] { batch_.sectionsChanged = true; });
}

void CollectionView::deleteSections(const std::set<qsizetype>&) {
    performBatchUpdates([&] { batch_.sectionsChanged = true; });
}

std::optional<IndexPath> CollectionView::newIndexPath(const IndexPath& old, const Batch& batch) const {
    for (const auto& [from, to] : batch.moved)
        if (from == old)
            return to;
    if (batch.deleted.count(old))
        return std::nullopt;
    qsizetype row = old.row;
    for (const IndexPath& deleted : batch.deleted)
        if (deleted.section == old.section && deleted.row < old.row)
            --row;
    for (const IndexPath& inserted : batch.inserted)
        if (inserted.section == old.section && inserted.row <= row)
            ++row;
    return IndexPath{old.section, row};
}

void CollectionView::endBatch(std::function<void(bool)> completion) {
    Batch batch = std::move(batch_);
    batch_ = Batch();
    auto completions = std::move(batchCompletions_);
    batchCompletions_.clear();
    if (completion)
        completions.push_back(std::move(completion));

    const std::vector<qsizetype> oldCounts = counts_;
    rebuildModel();
    // Each section's count must have moved by what the batch said; else everything reloads.
    bool consistent = !batch.sectionsChanged && oldCounts.size() == counts_.size();
    for (size_t s = 0; consistent && s < counts_.size(); ++s) {
        qsizetype expected = oldCounts[s];
        for (const auto& p : batch.inserted)
            expected += p.section == qsizetype(s);
        for (const auto& p : batch.deleted)
            expected -= p.section == qsizetype(s);
        consistent = expected == counts_[s];
    }

    Animation animation(kBatchAnimationDuration);
    keepFrames_ = true; // the surviving cells keep their old frames until the animation moves them
    if (!consistent) {
        if (!batch.sectionsChanged)
            qWarning("CollectionView: invalid batch update (the item counts do not add up); reloading "
                     "every item");
        discardAllCells();
        selected_.clear();
    } else {
        auto old = std::move(visible_);
        visible_.clear();
        std::set<IndexPath, Less> selected;
        for (const auto& path : selected_)
            if (auto moved = newIndexPath(path, batch))
                selected.insert(*moved);
        selected_ = std::move(selected);
        for (auto& [path, cell] : old) {
            auto moved = newIndexPath(path, batch);
            if (!moved || batch.reloaded.count(path)) {
                enqueue(cell);
                continue;
            }
            visible_[*moved] = cell;
            animation.frame(*cell, layout_->frameForItem(*moved));
        }
    }
    tile();
    // New cells fade in where they belong.
    for (const auto& [path, cell] : visible_)
        if (batch.inserted.count(path) && cell->alpha() == 1) {
            cell->setAlpha(0);
            animation.alpha(*cell, 1);
        }
    std::weak_ptr<View> weak = sharedView();
    ++animatingBatches_;
    keepFrames_ = true;
    animation.start([completions = std::move(completions), weak](bool finished) {
        if (auto self = std::static_pointer_cast<CollectionView>(weak.lock())) {
            self->keepFrames_ = --self->animatingBatches_ > 0;
            self->tile();
        }
        for (const auto& done : completions)
            if (done)
                done(finished);
    });
}

} // namespace ui
