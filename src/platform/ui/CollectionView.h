// Collection views: a scroll view tiling items from a layout, with cells made only for visible
// items, reuse queues and factories, selection by tap, and batch updates.
//
// Layouts. A layout answers where each item goes as layout attributes (frame, alpha, hidden, z order,
// transform and values of its own), the content size, the items in a rectangle, where a drag should
// come to rest and how items leave. CollectionViewFlowLayout lays items out in lines: rows left to
// right wrapping at the width (vertical scrolling) or columns top to bottom wrapping at the height
// (horizontal scrolling), sections one after another, each after its header's reference size;
// mirrored right to left. Screens subclass a layout to move, turn and fade items: every attribute
// reaches the cell through CollectionViewCell::applyLayoutAttributes. A layout is prepared once per
// invalidation (invalidateLayout, a reload, a batch, a change of size, and every scroll step when it
// asks for that through shouldInvalidateLayoutForBoundsChange).
//
// Batch updates (performBatchUpdates, or a single insert/delete/reload/move outside one): inside the
// batch the collection view still reports the counts from before; when the batch ends it asks the
// data source again, checks that each section's count moved by the inserts and deletes it was told
// (else it reloads everything), moves the surviving cells from their old places to their new ones
// and the deleted ones to their disappearing attributes in a 0.25 s animation, and calls the
// completion on a later turn of the main loop, once that animation has ended. Main thread only.
#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/ui/ScrollView.h"

#include <QtCore/QVariantMap>
#include <QtGui/QTransform>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace ui {

using IndexPath = fnd::IndexPath;
class CollectionView;

// Where and how one item shows.
struct CollectionViewLayoutAttributes {
    IndexPath indexPath;
    QRectF frame;
    double alpha = 1;
    bool hidden = false;
    // Items of a higher z index are drawn over those of a lower one.
    int zIndex = 0;
    // About the item's centre (View::setTransform).
    QTransform transform;
    // What a layout of the screen's own hands its cells (a drag state, a selection mode).
    QVariantMap values;

    QPointF center() const { return frame.center(); }
    void setCenter(const QPointF& center) { frame.moveCenter(center); }
    bool operator==(const CollectionViewLayoutAttributes& other) const = default;
};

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
    // Takes the attributes: the base sets the frame, alpha, hidden flag and transform (the z order
    // is the collection view's); overrides read their values and call the base.
    virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes);
    // The attributes applied last.
    const CollectionViewLayoutAttributes& layoutAttributes() const { return attributes_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<View> contentView_;
    QString reuseIdentifier_;
    CollectionViewLayoutAttributes attributes_;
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

// The base of layouts. The collection view calls prepareLayout once after each invalidation, before
// it asks anything else; the answers then stay valid until the next invalidation.
class CollectionViewLayout {
public:
    virtual ~CollectionViewLayout() = default;

    // The collection view showing this layout (null before it is given to one).
    CollectionView* collectionView() const { return view_; }

    virtual void prepareLayout() {}
    virtual QSizeF collectionViewContentSize() const = 0;
    virtual std::vector<CollectionViewLayoutAttributes>
    layoutAttributesForElementsInRect(const QRectF& rect) const = 0;
    virtual std::optional<CollectionViewLayoutAttributes>
    layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const = 0;
    // Where a drag let go with `velocity` (points per second, in content terms) comes to rest; the
    // base keeps the proposal.
    virtual QPointF targetContentOffsetForProposedContentOffset(const QPointF& proposed,
                                                                const QPointF& /*velocity*/) const {
        return proposed;
    }
    // Whether a change of the bounds (a scroll step, a new size) asks for a new layout; the base:
    // only a new size.
    virtual bool shouldInvalidateLayoutForBoundsChange(const QRectF& newBounds) const;
    // Where an inserted item starts (the base: its place, transparent) and where a deleted one goes
    // (the base: where it was, transparent). During a batch the second is asked with the old index
    // path.
    virtual std::optional<CollectionViewLayoutAttributes>
    initialLayoutAttributesForAppearingItemAtIndexPath(const IndexPath& indexPath) const;
    virtual std::optional<CollectionViewLayoutAttributes>
    finalLayoutAttributesForDisappearingItemAtIndexPath(const IndexPath& indexPath) const;

    // The layout is out of date: the collection view prepares it again and places its cells anew on
    // its next layout pass.
    void invalidateLayout();

private:
    friend class CollectionView;
    CollectionView* view_ = nullptr;
    // The attributes of the items before the batch being applied (for the disappearing items).
    std::vector<CollectionViewLayoutAttributes> beforeBatch_;
};

enum class CollectionViewScrollDirection { Vertical, Horizontal };

class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    CollectionViewScrollDirection scrollDirection() const { return direction_; }
    void setScrollDirection(CollectionViewScrollDirection direction);
    QSizeF itemSize() const { return itemSize_; }
    void setItemSize(const QSizeF& size);
    // Between lines (rows when scrolling vertically, columns when horizontally).
    double minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(double spacing);
    // Between items of one line.
    double minimumInteritemSpacing() const { return interitemSpacing_; }
    void setMinimumInteritemSpacing(double spacing);
    EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(const EdgeInsets& insets);
    // Room before and after each section: the height (vertical) or the width (horizontal) counts;
    // the layout makes no header or footer views.
    QSizeF headerReferenceSize() const { return headerSize_; }
    void setHeaderReferenceSize(const QSizeF& size);
    QSizeF footerReferenceSize() const { return footerSize_; }
    void setFooterReferenceSize(const QSizeF& size);

    void prepareLayout() override;
    QSizeF collectionViewContentSize() const override { return contentSize_; }
    std::vector<CollectionViewLayoutAttributes>
    layoutAttributesForElementsInRect(const QRectF& rect) const override;
    std::optional<CollectionViewLayoutAttributes>
    layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const override;

    // The frame prepared for the item (null when there is none).
    QRectF frameForItem(const IndexPath& indexPath) const;

private:
    CollectionViewScrollDirection direction_ = CollectionViewScrollDirection::Vertical;
    QSizeF itemSize_{50, 50};
    double lineSpacing_ = 10;
    double interitemSpacing_ = 10;
    EdgeInsets sectionInset_;
    QSizeF headerSize_{0, 0};
    QSizeF footerSize_{0, 0};
    std::vector<std::vector<QRectF>> frames_;
    QSizeF contentSize_;
};

// Where scrollToItemAtIndexPath puts the item: one vertical and one horizontal choice may be
// combined.
enum CollectionViewScrollPosition : unsigned {
    CollectionViewScrollPositionNone = 0,
    CollectionViewScrollPositionTop = 1,
    CollectionViewScrollPositionCenteredVertically = 2,
    CollectionViewScrollPositionBottom = 4,
    CollectionViewScrollPositionLeft = 8,
    CollectionViewScrollPositionCenteredHorizontally = 16,
    CollectionViewScrollPositionRight = 32,
};

class CollectionView : public ScrollView {
public:
    explicit CollectionView(const QRectF& frame = {}, std::shared_ptr<CollectionViewLayout> layout =
                                                          std::make_shared<CollectionViewFlowLayout>());
    ~CollectionView() override;

    CollectionViewLayout& collectionViewLayout() { return *layout_; }
    // The layout as a flow layout (null when it is another kind).
    CollectionViewFlowLayout* flowLayout() const {
        return dynamic_cast<CollectionViewFlowLayout*>(layout_.get());
    }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);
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
    std::optional<CollectionViewLayoutAttributes>
    layoutAttributesForItemAtIndexPath(const IndexPath& indexPath);
    // Scrolls so that the item stands where `position` says (None: the least scroll that shows it).
    void scrollToItemAtIndexPath(const IndexPath& indexPath, unsigned position, bool animated);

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
    QPointF targetContentOffsetForDrag(const QPointF& proposed, const QPointF& velocity) override;

private:
    friend class CollectionViewLayout;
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
    void prepareLayoutIfNeeded();
    void tile();
    void orderByZIndex();
    void enqueue(const std::shared_ptr<CollectionViewCell>& cell);
    void discardAllCells();
    void endBatch(std::function<void(bool)> completion);
    std::optional<IndexPath> newIndexPath(const IndexPath& old, const Batch& batch) const;

    std::shared_ptr<CollectionViewLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    std::map<QString, std::function<std::shared_ptr<CollectionViewCell>()>> factories_;
    std::map<QString, std::vector<std::shared_ptr<CollectionViewCell>>> reuse_;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>, Less> visible_;
    // Deleted cells moving to their disappearing attributes.
    std::vector<std::shared_ptr<CollectionViewCell>> leaving_;
    std::set<IndexPath, Less> selected_;
    std::optional<IndexPath> highlighted_;
    std::vector<qsizetype> counts_;
    QSizeF preparedSize_; // the bounds' size the layout was last prepared for
    bool modelValid_ = false;
    bool layoutValid_ = false;
    bool tiling_ = false;
    int updateDepth_ = 0;
    int animatingBatches_ = 0;
    bool keepFrames_ = false;
    Batch batch_;
    std::vector<std::function<void(bool)>> batchCompletions_;
};

} // namespace ui
