// Long-press-then-drag of a collection view's items. A long press on an item lifts an image of it
// (a quarter larger, half transparent, over the window) that follows the finger; each change of the
// place under the image, each crossing of the collection view's edge, the drop and the end are told
// to a controller (DragCollectionItemProtocol). While the finger stays within `timerFrameOffsetSize`
// of an edge the view scrolls by that step every 0.2 s. The collection view and an enclosing scroll
// view (`setSuperScrollView`) do not scroll during a drag. The gesture knows nothing of what the
// items are; the controller decides what may move and what a move does.
//
// Main thread only.
#pragma once

#include "platform/ui/CollectionView.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Image.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <memory>
#include <optional>

namespace ui {
class ImageView;
}

// What the gesture tells (and asks) the controller; the first argument is the collection view.
class DragCollectionItemProtocol {
public:
    virtual ~DragCollectionItemProtocol() = default;
    // A drag begins at the item; the answer is the place tracked from now on.
    virtual ui::IndexPath startDraggingIndexPath(ui::CollectionView& view,
                                                 const ui::IndexPath& indexPath) = 0;
    // The tracked place changed (the answer is not used by the gesture).
    virtual bool moveDataAtIndexPath(ui::CollectionView& view, const ui::IndexPath& from,
                                     const ui::IndexPath& to) = 0;
    // The drag ended, after the drop.
    virtual void dragStoppedForCollectionView(ui::CollectionView& view) = 0;
    // Optional answers.
    virtual bool shouldStartDraggingIndexPath(ui::CollectionView& /*view*/,
                                              const ui::IndexPath& /*indexPath*/) {
        return true;
    }
    // The lifted image; none: a snapshot of the item's cell.
    virtual std::optional<ui::Image> dragImageForIndexPath(ui::CollectionView& /*view*/,
                                                           const ui::IndexPath& /*indexPath*/) {
        return std::nullopt;
    }
    // Whether the tracked place may become `to` (the name is the protocol's own spelling).
    virtual bool shoudMoveDataAtIndexPath(ui::CollectionView& /*view*/, const ui::IndexPath& /*from*/,
                                          const ui::IndexPath& /*to*/) {
        return true;
    }
    // The finger lifted: where the drag began, the tracked place, whether the image is over the view.
    virtual void dropFromIndexPath(ui::CollectionView& /*view*/, const ui::IndexPath& /*from*/,
                                   const std::optional<ui::IndexPath>& /*to*/, bool /*droppedInList*/) {}
    // The image crossed the view's edge (inside: now over it).
    virtual void dataAtIndexPathTransitionedToInsideState(ui::CollectionView& /*view*/,
                                                          const ui::IndexPath& /*indexPath*/,
                                                          bool /*inside*/) {}
};

class DragCollectionItemGesture : public ui::GestureRecognizerDelegate,
                                  public std::enable_shared_from_this<DragCollectionItemGesture> {
public:
    static constexpr int kScrollIntervalMs = 200;
    static constexpr double kLiftScale = 1.25;
    static constexpr double kLiftAlpha = 0.5;

    DragCollectionItemGesture() = default;
    ~DragCollectionItemGesture() override;

    ui::CollectionView* collectionView() const { return collectionView_.get(); }
    // Takes the recognizers off the previous view and puts them on this one.
    void setCollectionView(const std::shared_ptr<ui::CollectionView>& view);
    void setDragCollectionController(const std::weak_ptr<DragCollectionItemProtocol>& controller) {
        controller_ = controller;
    }
    ui::ScrollView* superScrollView() const { return superScrollView_.data(); }
    // Gives the previous one back its scrolling and records whether the new one scrolls.
    void setSuperScrollView(ui::ScrollView* view);
    QSizeF timerFrameOffsetSize() const { return timerFrameOffsetSize_; }
    void setTimerFrameOffsetSize(const QSizeF& size) { timerFrameOffsetSize_ = size; }

    bool isDragging() const { return trackPanMovement_; }
    const std::optional<ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
    // The lifted image (null between drags).
    ui::ImageView* touchTrackingCell() const { return touchTrackingCell_.get(); }
    ui::LongPressGestureRecognizer* longPressGestureRecognizer() const { return longPress_.data(); }
    ui::PanGestureRecognizer* panGestureRecognizer() const { return pan_.data(); }

    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                        ui::GestureRecognizer& other) override;

private:
    void handleLongPressGesture(ui::GestureRecognizer& recognizer);
    void handlePanGesture(ui::GestureRecognizer& recognizer);
    void startLongPressMonitoring(ui::GestureRecognizer& recognizer);
    void moveSelectedItem(ui::GestureRecognizer& recognizer);
    void stopPanMonitoring();
    void notifyDrop();
    void setSelectedIndexPath(std::optional<ui::IndexPath> indexPath);
    std::optional<ui::IndexPath> touchTrackingCellOverIndexPath();
    void scrollTimerFired();
    bool imageOverCollectionView() const;
    void setTouchTrackingCell(std::shared_ptr<ui::ImageView> view);
    void detachRecognizers();

    std::shared_ptr<ui::CollectionView> collectionView_;
    std::weak_ptr<DragCollectionItemProtocol> controller_;
    QPointer<ui::ScrollView> superScrollView_;
    QPointer<ui::LongPressGestureRecognizer> longPress_;
    QPointer<ui::PanGestureRecognizer> pan_;
    std::unique_ptr<QTimer> scrollTimer_;
    std::shared_ptr<ui::ImageView> touchTrackingCell_;
    std::optional<ui::IndexPath> selectedIndexPath_;
    std::optional<ui::IndexPath> originalIndexPath_;
    bool trackPanMovement_ = false;
    bool oldScrollEnabled_ = false;
    QPointF startDragContentOffset_;
    QSizeF timerFrameOffsetSize_;
};
