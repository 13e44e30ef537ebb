// Collection views: a scroll view tiling items from a flow layout (rows of items left to right,
// wrapping at the width, sections one under the other), with cells made only for visible items,
// reuse queues and factories, selection by tap, and batch updates.
//
// Batch updates (performBatchUpdates, or a single insert/delete/reload/move outside one): inside the
// batch the collection view still reports the counts from before; when the batch ends it asks the
// data source again, checks that each section's count moved by the inserts and deletes it was told
// (else it reloads everything), moves the surviving cells from their old frames to their new ones
// in a 0.25 s animation, and calls the completion on a later turn of the main loop, once that
// animation has ended. Main thread only.
#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/ui/ScrollView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace ui {

using IndexPath = fnd::IndexPath;
class CollectionView;

class CollectionViewCell : public View {
public:
    explicit CollectionViewCell(const QRectF& frame = {});
    View* contentView() const { return contentView_.get(); }
    QString reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(const QString& identifier) { reuseIdentifier_ = identifier; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    virtual void prepareForReuse() {}
    void layoutSubviews() override;

private:
    std::shared_ptr<View> contentView_;
    QString reuseIdentifier_;
    bool selected_ = false;
    bool highlighted_ = false;
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual qsizetype numberOfSectionsInCollectionView(CollectionView& /*view*/) { return 1; }
    virtual qsizetype numberOfItemsInSection(CollectionView& view, qsizetype section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view,
                                                                       const IndexPath& indexPath) = 0;
};

class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<QSizeF> sizeForItemAtIndexPath(CollectionView& /*view*/,
                                                         const IndexPath& /*indexPath*/) {
        return std::nullopt;
    }
    virtual bool shouldSelectItemAtIndexPath(CollectionView& /*view*/, const IndexPath& /*indexPath*/) {
        return true;
    }
    virtual void didSelectItemAtIndexPath(CollectionView& /*view*/, const IndexPath& /*indexPath*/) {}
    virtual void willDisplayCell(CollectionView& /*view*/, CollectionViewCell& /*cell*/,
                                 const IndexPath& /*indexPath*/) {}
};

// Rows of items left to right (right to left when the application lays out so), wrapping at the
// width inside the section insets; sections one under the other.
class CollectionViewFlowLayout {
public:
    QSizeF itemSize() const { return itemSize_; }
    void setItemSize(const QSizeF& size) { itemSize_ = size; }
    double minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(double spacing) { lineSpacing_ = spacing; }
    double minimumInteritemSpacing() const { return interitemSpacing_; }
    void setMinimumInteritemSpacing(double spacing) { interitemSpacing_ = spacing; }
    EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(const EdgeInsets& insets) { sectionInset_ = insets; }

    // Frames of every item of every section for the collection view's width; the content size.
    void prepare(CollectionView& view, const std::vector<qsizetype>& counts);
    QRectF frameForItem(const IndexPath& indexPath) const;
    QSizeF contentSize() const { return contentSize_; }
    std::vector<IndexPath> indexPathsInRect(const QRectF& rect) const;

private:
    QSizeF itemSize_{50, 50};
    double lineSpacing_ = 10;
    double interitemSpacing_ = 10;
    EdgeInsets sectionInset_;
    std::vector<std::vector<QRectF>> frames_;
    QSizeF contentSize_;
};

class CollectionView : public ScrollView {
public:
    explicit CollectionView(const QRectF& frame = {}, std::shared_ptr<CollectionViewFlowLayout> layout =
                                                          std::make_shared<CollectionViewFlowLayout>());
    ~CollectionView() override;

    CollectionViewFlowLayout& collectionViewLayout() { return *layout_; }
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::weak_ptr<CollectionViewDataSource>& dataSource);
    std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<CollectionViewDelegate>& delegate);

    void registerCellFactory(const QString& identifier,
                             std::function<std::shared_ptr<CollectionViewCell>()> factory);
    std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const QString& identifier,
                                                                               const IndexPath& indexPath);

    void reloadData();
    qsizetype numberOfSections();
    qsizetype numberOfItemsInSection(qsizetype section);

    CollectionViewCell* cellForItemAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    std::optional<IndexPath> indexPathForItemAtPoint(const QPointF& point);
    std::vector<CollectionViewCell*> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    QRectF frameForItemAtIndexPath(const IndexPath& indexPath);

    void performBatchUpdates(const std::function<void()>& updates,
                             std::function<void(bool finished)> completion = {});
    bool isUpdating() const { return updateDepth_ > 0; }
    void insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void moveItemAtIndexPath(const IndexPath& from, const IndexPath& to);
    void insertSections(const std::set<qsizetype>& sections);
    void deleteSections(const std::set<qsizetype>& sections);

    std::vector<IndexPath> indexPathsForSelectedItems() const;
    void selectItemAtIndexPath(const std::optional<IndexPath>& indexPath);
    void deselectItemAtIndexPath(const IndexPath& indexPath);

    void layoutSubviews() override;

    static constexpr double kBatchAnimationDuration = 0.25;

protected:
    void contentOffsetDidChange() override;
    void touchBegan(const QPointF& point) override;
    void touchCancelled() override;
    void touchEndedAsTap(const QPointF& point) override;
    void boundsSizeDidChange(const QSizeF& oldSize) override;

private:
    struct Less {
        bool operator()(const IndexPath& a, const IndexPath& b) const {
            return a.section != b.section ? a.section < b.section : a.row < b.row;
        }
    };
    struct Batch {
        std::set<IndexPath, Less> inserted, deleted, reloaded;
        std::vector<std::pair<IndexPath, IndexPath>> moved;
        bool sectionsChanged = false;
    };
    void ensureModel();
    void rebuildModel();
    void tile();
    void enqueue(const std::shared_ptr<CollectionViewCell>& cell);
    void discardAllCells();
    void endBatch(std::function<void(bool)> completion);
    std::optional<IndexPath> newIndexPath(const IndexPath& old, const Batch& batch) const;

    std::shared_ptr<CollectionViewFlowLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    std::map<QString, std::function<std::shared_ptr<CollectionViewCell>()>> factories_;
    std::map<QString, std::vector<std::shared_ptr<CollectionViewCell>>> reuse_;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>, Less> visible_;
    std::set<IndexPath, Less> selected_;
    std::optional<IndexPath> highlighted_;
    std::vector<qsizetype> counts_;
    bool modelValid_ = false;
    bool tiling_ = false;
    int updateDepth_ = 0;
    int animatingBatches_ = 0;
    bool keepFrames_ = false;
    Batch batch_;
    std::vector<std::function<void(bool)>> batchCompletions_;
};

} // namespace ui
