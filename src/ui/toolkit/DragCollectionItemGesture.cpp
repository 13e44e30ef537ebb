#include "ui/toolkit/DragCollectionItemGesture.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/CollectionViewUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/ViewUtils.h"

#include <algorithm>

DragCollectionItemGesture::~DragCollectionItemGesture() {
    setTouchTrackingCell(nullptr);
    if (trackPanMovement_ && superScrollView_)
        superScrollView_->setScrollEnabled(oldScrollEnabled_);
    detachRecognizers();
}

void DragCollectionItemGesture::detachRecognizers() {
    delete longPress_.data();
    delete pan_.data();
}

void DragCollectionItemGesture::setCollectionView(const std::shared_ptr<ui::CollectionView>& view) {
    detachRecognizers();
    collectionView_ = view;
    if (!view)
        return;
    std::weak_ptr<DragCollectionItemGesture> weak = weak_from_this();
    longPress_ = ui::LongPressGestureRecognizer::attach(*view, [weak](ui::GestureRecognizer& recognizer) {
        if (auto self = weak.lock())
            self->handleLongPressGesture(recognizer);
    });
    longPress_->setCancelsTouchesInView(true);
    longPress_->setDelegate(weak);
    pan_ = ui::PanGestureRecognizer::attach(*view, [weak](ui::GestureRecognizer& recognizer) {
        if (auto self = weak.lock())
            self->handlePanGesture(recognizer);
    });
    pan_->setDelegate(weak);
}

void DragCollectionItemGesture::setSuperScrollView(ui::ScrollView* view) {
    if (superScrollView_)
        superScrollView_->setScrollEnabled(oldScrollEnabled_);
    superScrollView_ = view;
    oldScrollEnabled_ = view && view->isScrollEnabled();
}

bool DragCollectionItemGesture::gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&,
                                                                               ui::GestureRecognizer&) {
    return true;
}

void DragCollectionItemGesture::handleLongPressGesture(ui::GestureRecognizer& recognizer) {
    switch (recognizer.state()) {
    case ui::GestureRecognizerState::Began:
        startLongPressMonitoring(recognizer);
        break;
    case ui::GestureRecognizerState::Changed:
        break;
    default:
        stopPanMonitoring();
        break;
    }
}

void DragCollectionItemGesture::handlePanGesture(ui::GestureRecognizer& recognizer) {
    switch (recognizer.state()) {
    case ui::GestureRecognizerState::Began:
        break;
    case ui::GestureRecognizerState::Changed:
        if (trackPanMovement_)
            moveSelectedItem(recognizer);
        break;
    default:
        stopPanMonitoring();
        break;
    }
}

void DragCollectionItemGesture::startLongPressMonitoring(ui::GestureRecognizer& recognizer) {
    ui::CollectionView* view = collectionView_.get();
    const auto controller = controller_.lock();
    if (!view || !controller)
        return;
    const auto indexPath = CollectionViewUtils::indexPathForGesture(*view, recognizer);
    trackPanMovement_ = indexPath && controller->shouldStartDraggingIndexPath(*view, *indexPath);
    ui::CollectionViewCell* cell = trackPanMovement_ ? view->cellForItemAtIndexPath(*indexPath) : nullptr;
    ui::Window* window = view->window();
    if (!trackPanMovement_ || !cell || !window) {
        trackPanMovement_ = false;
        if (pan_) {
            pan_->setEnabled(false);
            pan_->setEnabled(true);
        }
        return;
    }
    ui::Image image = controller->dragImageForIndexPath(*view, *indexPath).value_or(ui::Image());
    if (image.isNull())
        image = ViewUtils::snapShot(*cell);
    auto lifted = std::make_shared<ui::ImageView>(ImageUtils::scaleImage(image, kLiftScale));
    lifted->setFrame(QRectF(QPointF(0, 0), image.size()));
    lifted->setContentMode(ui::ContentMode::Center);
    lifted->setAlpha(kLiftAlpha);
    lifted->setUserInteractionEnabled(false);
    lifted->setAccessibilityIdentifier(QStringLiteral("dragCollectionItemImage"));
    window->addSubview(lifted);
    setTouchTrackingCell(lifted);

    view->setScrollEnabled(false);
    if (superScrollView_ && superScrollView_->isScrollEnabled()) {
        oldScrollEnabled_ = true;
        superScrollView_->setScrollEnabled(false);
    }
    const QPointF finger = recognizer.windowLocation();
    const QPointF cellCenter = cell->convertPointToView(cell->bounds().center(), nullptr);
    startDragContentOffset_ = cellCenter - finger;
    QRectF frame = lifted->frame();
    frame.moveCenter(finger + startDragContentOffset_);
    lifted->setFrame(frame);
    setSelectedIndexPath(*indexPath);
    originalIndexPath_ = *indexPath;
}

void DragCollectionItemGesture::setSelectedIndexPath(std::optional<ui::IndexPath> indexPath) {
    ui::CollectionView* view = collectionView_.get();
    const auto controller = controller_.lock();
    if (view && controller) {
        if (!indexPath && selectedIndexPath_)
            controller->dragStoppedForCollectionView(*view);
        else if (indexPath && !selectedIndexPath_)
            indexPath = controller->startDraggingIndexPath(*view, *indexPath);
        else if (indexPath && !(*indexPath == *selectedIndexPath_))
            controller->moveDataAtIndexPath(*view, *selectedIndexPath_, *indexPath);
    }
    selectedIndexPath_ = indexPath;
}

bool DragCollectionItemGesture::imageOverCollectionView() const {
    ui::CollectionView* view = collectionView_.get();
    if (!view || !touchTrackingCell_)
        return false;
    const QRectF bounds = view->convertRectToView(view->bounds(), nullptr);
    return touchTrackingCell_->frame().intersects(bounds);
}

void DragCollectionItemGesture::moveSelectedItem(ui::GestureRecognizer& recognizer) {
    ui::CollectionView* view = collectionView_.get();
    const auto controller = controller_.lock();
    if (!view || !controller || !touchTrackingCell_)
        return;
    const QPointF finger = recognizer.windowLocation();
    const bool wasInside = imageOverCollectionView();
    if (!scrollTimer_) {
        scrollTimer_ = std::make_unique<QTimer>();
        scrollTimer_->setInterval(kScrollIntervalMs);
        std::weak_ptr<DragCollectionItemGesture> weak = weak_from_this();
        QObject::connect(scrollTimer_.get(), &QTimer::timeout, [weak] {
            if (auto self = weak.lock())
                self->scrollTimerFired();
        });
        scrollTimer_->start();
    }
    if (const auto candidate = touchTrackingCellOverIndexPath()) {
        if (!selectedIndexPath_ ||
            controller->shoudMoveDataAtIndexPath(*view, *selectedIndexPath_, *candidate))
            setSelectedIndexPath(*candidate);
    }
    QRectF frame = touchTrackingCell_->frame();
    frame.moveCenter(finger + startDragContentOffset_);
    touchTrackingCell_->setFrame(frame);
    const bool isInside = imageOverCollectionView();
    if (isInside != wasInside && originalIndexPath_)
        controller->dataAtIndexPathTransitionedToInsideState(*view, *originalIndexPath_, isInside);
}

std::optional<ui::IndexPath> DragCollectionItemGesture::touchTrackingCellOverIndexPath() {
    ui::CollectionView* view = collectionView_.get();
    if (!view || !touchTrackingCell_)
        return std::nullopt;
    const QRectF frame = view->convertRectFromView(touchTrackingCell_->frame(), nullptr);
    const double x = frame.center().x();
    const auto top = view->indexPathForItemAtPoint(QPointF(x, frame.top()));
    if (top && !(selectedIndexPath_ && *top == *selectedIndexPath_))
        return top;
    return view->indexPathForItemAtPoint(QPointF(x, frame.bottom()));
}

void DragCollectionItemGesture::scrollTimerFired() {
    ui::CollectionView* view = collectionView_.get();
    if (!view || !pan_ || !trackPanMovement_)
        return;
    QPointF offset = view->contentOffset();
    const QPointF finger = pan_->locationInView(view);
    const QSizeF frame = view->frame().size();
    const QSizeF content = view->contentSize();
    const QSizeF step = timerFrameOffsetSize_;
    if (frame.width() < content.width()) {
        if (offset.x() != 0 && finger.x() - offset.x() < step.width())
            offset.setX(std::max(0.0, offset.x() - step.width()));
        else if (finger.x() - offset.x() + step.width() > frame.width())
            offset.setX(std::min(content.width() - frame.width(), offset.x() + step.width()));
    }
    if (frame.height() < content.height()) {
        if (offset.y() != 0 && finger.y() - offset.y() < step.height())
            offset.setY(std::max(0.0, offset.y() - step.height()));
        else if (finger.y() - offset.y() + step.height() > frame.height())
            offset.setY(std::min(content.height() - frame.height(), offset.y() + step.height()));
    }
    if (offset == view->contentOffset())
        return;
    view->setContentOffset(offset, false);
    moveSelectedItem(*pan_);
}

void DragCollectionItemGesture::notifyDrop() {
    ui::CollectionView* view = collectionView_.get();
    const auto controller = controller_.lock();
    if (view && controller && originalIndexPath_)
        controller->dropFromIndexPath(*view, *originalIndexPath_, selectedIndexPath_,
                                      imageOverCollectionView());
}

void DragCollectionItemGesture::stopPanMonitoring() {
    if (trackPanMovement_)
        notifyDrop();
    if (scrollTimer_) {
        scrollTimer_->stop();
        scrollTimer_.reset();
    }
    if (collectionView_)
        collectionView_->setScrollEnabled(true);
    if (superScrollView_)
        superScrollView_->setScrollEnabled(oldScrollEnabled_);
    setSelectedIndexPath(std::nullopt);
    if (pan_) {
        pan_->setEnabled(false);
        pan_->setEnabled(true);
    }
    trackPanMovement_ = false;
    originalIndexPath_.reset();
    setTouchTrackingCell(nullptr);
}

void DragCollectionItemGesture::setTouchTrackingCell(std::shared_ptr<ui::ImageView> view) {
    if (touchTrackingCell_ && touchTrackingCell_ != view)
        touchTrackingCell_->removeFromSuperview();
    touchTrackingCell_ = std::move(view);
}
