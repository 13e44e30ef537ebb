/*
 * Builds the overlay's picture layer, tap surface and table, and runs it from opening to closing.
 * create() makes the object, then setUp() takes the switch lock and wires the table back to the
 * overlay, which is its data source and delegate. Entering a superview loads the rows, and layout
 * sizes the table from the loaded content. A chosen row and a tap outside the rows both end in
 * close(), which gives the lock back; the destructor does so for an overlay that was never closed.
 */
#include "ui/calendar/OverlayNavigationView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WeakAction.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageUtils.h"

#include <cmath>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- cell

OverlayNavigationViewCell::OverlayNavigationViewCell(ui::TableViewCellStyle /*style*/,
                                                     const QString& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setBackgroundColor(Qt::transparent);
    contentView()->setBackgroundColor(Qt::transparent);
    // Called for their side effect: the getters create the labels, and the members passed to
    // addSubview below would be null without them.
    primaryTextLabel();
    secondaryTextLabel();
    contentView()->addSubview(primaryTextLabel_);
    contentView()->addSubview(secondaryTextLabel_);
}

ui::Label* OverlayNavigationViewCell::primaryTextLabel() {
    if (!primaryTextLabel_) {
        primaryTextLabel_ = std::make_shared<ui::Label>();
        primaryTextLabel_->setTextAlignment(ui::TextAlignment::Center);
        primaryTextLabel_->setTextColor(ColorUtils::overlayNavigationCellPrimaryTextColor());
        primaryTextLabel_->setBackgroundColor(Qt::transparent);
    }
    return primaryTextLabel_.get();
}

ui::Label* OverlayNavigationViewCell::secondaryTextLabel() {
    if (!secondaryTextLabel_) {
        secondaryTextLabel_ = std::make_shared<ui::Label>();
        secondaryTextLabel_->setTextAlignment(ui::TextAlignment::Center);
        secondaryTextLabel_->setTextColor(QColor(0x8E, 0x8E, 0x93));
        secondaryTextLabel_->setBackgroundColor(Qt::transparent);
    }
    return secondaryTextLabel_.get();
}

// Must stay in step with layoutSubviews: 16 is the gap above the first label there, and the rest
// is left under the second. With line heights of 33.5 and 14.25 the sum is 71.75, so the row is 72
// points high; the labels, each rounded up by itself, end at 16 + 34 + 15 = 65.
double OverlayNavigationViewCell::heightForCellWithDefaultHeight(double /*defaultHeight*/) {
    const float sum = float(FontUtils::helveticaNeueLightGrowingBanner().lineHeight()) +
                      float(FontUtils::helveticaNeueGrowingCaption1().lineHeight()) + 16.0f + 8.0f;
    return std::ceil(sum);
}

void OverlayNavigationViewCell::setPrimaryTextLabelTextSecondaryTextLabelText(const QString& primary,
                                                                              const QString& secondary) {
    // Fonts are set on each fill and not once at creation, so a reused cell takes the current text
    // size when the table reloads. New fonts change the line heights, hence the layout request at
    // the end.
    primaryTextLabel()->setFont(FontUtils::helveticaNeueLightGrowingBanner());
    secondaryTextLabel()->setFont(FontUtils::helveticaNeueGrowingCaption1());
    primaryTextLabel()->setText(primary);
    secondaryTextLabel()->setText(secondary);
    setNeedsLayout();
}

void OverlayNavigationViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double width = bounds().width();
    primaryTextLabel()->setFrame(QRectF(0, 16, width, std::ceil(primaryTextLabel()->font().lineHeight())));
    secondaryTextLabel()->setFrame(QRectF(0, primaryTextLabel()->frame().bottom(), width,
                                          std::ceil(secondaryTextLabel()->font().lineHeight())));
}

// ---------------------------------------------------------------- overlay

std::shared_ptr<OverlayNavigationView> OverlayNavigationView::create(QStringList primaryTexts,
                                                                     QStringList secondaryTexts,
                                                                     const ui::Image& imageToBlur,
                                                                     SwitchLock lock) {
    // Two steps are needed because setUp calls shared_from_this(), which works only once a
    // shared_ptr owns the object and so not in the constructor. The constructor is private, so
    // std::make_shared cannot reach it.
    std::shared_ptr<OverlayNavigationView> view(
        new OverlayNavigationView(std::move(primaryTexts), std::move(secondaryTexts), std::move(lock)));
    view->setUp(imageToBlur);
    return view;
}

OverlayNavigationView::OverlayNavigationView(QStringList primaryTexts, QStringList secondaryTexts,
                                             SwitchLock lock)
    : primary_(std::move(primaryTexts))
    , secondary_(std::move(secondaryTexts))
    , lock_(std::move(lock)) {}

OverlayNavigationView::~OverlayNavigationView() {
    // An overlay dropped without close() still holds the lock. After close() the flag is set and
    // the lock is not released a second time.
    if (!closed_ && lock_)
        lock_(false);
}

void OverlayNavigationView::setUp(const ui::Image& imageToBlur) {
    if (lock_)
        lock_(true);
    setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    setAccessibilityIdentifier(u"CalendarViewSwitcher"_s);
    table_ = std::make_shared<ui::TableView>(QRectF(), ui::TableViewStyle::Plain);
    table_->setBackgroundColor(Qt::transparent);
    table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table_->setSeparatorColor(Qt::transparent);
    table_->setRowHeight(OverlayNavigationViewCell::heightForCellWithDefaultHeight(70.0));
    table_->setBounces(false);
    auto self = std::static_pointer_cast<OverlayNavigationView>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    contentView_ = std::make_shared<ui::View>();
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setUserInteractionEnabled(false);
    // Presses the table takes never reach the content view: only taps outside the rows close it.
    ui::TapGestureRecognizer::attach(*contentView_,
                                     ui::weakAction(this, &OverlayNavigationView::onContentViewTapped));
    if (!imageToBlur.isNull())
        imageView_->setImage(
            ImageUtils::applyBlurWithRadius(imageToBlur, 6.0, QColor::fromRgbF(1, 1, 1, 0.6), 1.0));
    else
        imageView_->setBackgroundColor(QColor::fromRgbF(1, 1, 1, 0.93));
    // The picture goes in first so that the table lies over it.
    contentView_->addSubview(imageView_);
    contentView_->addSubview(table_);
    addSubview(contentView_);
    textSizeObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(ui::kScaleDynamicTypeNotification), nullptr, fnd::DispatchQueue::main(),
        ui::weakAction(this, &OverlayNavigationView::scaleDynamicType));
}

void OverlayNavigationView::layoutSubviews() {
    // The overlay covers its superview whatever frame it was given; without a superview it falls
    // back to its own bounds.
    const QRectF bounds = superview() ? superview()->bounds() : this->bounds();
    if (frame() != QRectF(QPointF(), bounds.size()))
        setFrame(QRectF(QPointF(), bounds.size()));
    contentView_->setFrame(QRectF(QPointF(), bounds.size()));
    imageView_->setFrame(QRectF(QPointF(), bounds.size()));
    const double height = table_->contentSize().height();
    // Three rows of 72 in bounds 800 high give a height of 216, so y is round((800 - 216) * 0.5) =
    // 292. Rounding keeps the top edge on a whole point.
    table_->setFrame(QRectF(0, std::round((bounds.height() - height) * 0.5), bounds.width(), height));
}

void OverlayNavigationView::didMoveToSuperview() {
    if (superview()) {
        table_->reloadData();
        setNeedsLayout();
    }
}

void OverlayNavigationView::scaleDynamicType() {
    // The table stores the row height, so it has to be computed again from the new fonts before
    // the rows reload.
    table_->setRowHeight(OverlayNavigationViewCell::heightForCellWithDefaultHeight(70.0));
    table_->reloadData();
    setNeedsLayout();
}

qsizetype OverlayNavigationView::numberOfRowsInSection(ui::TableView& /*table*/, qsizetype /*section*/) {
    return primary_.size();
}

std::shared_ptr<ui::TableViewCell>
OverlayNavigationView::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<OverlayNavigationViewCell>(table.dequeueReusableCellWithIdentifier(
        QString::fromUtf16(OverlayNavigationViewCell::kReuseIdentifier)));
    if (!cell)
        cell = std::make_shared<OverlayNavigationViewCell>();
    // value() returns an empty string for an index outside the list, so a secondary list shorter
    // than the primary one leaves the detail label blank.
    const QString primary = primary_.value(indexPath.row);
    cell->setPrimaryTextLabelTextSecondaryTextLabelText(primary, secondary_.value(indexPath.row));
    cell->setAccessibilityIdentifier(primary);
    return cell;
}

void OverlayNavigationView::didSelectRowAtIndexPath(ui::TableView& /*table*/,
                                                    const ui::IndexPath& indexPath) {
    // The delegate may remove the overlay's host: keep the overlay until it is closed.
    const auto self = shared_from_this();
    // The delegate hears of the choice before the overlay goes. If the delegate no longer exists,
    // the tap just closes the overlay.
    if (const auto delegate = delegate_.lock())
        delegate->didSelectNavigationItemAtIndex(quint64(indexPath.row));
    close();
}

void OverlayNavigationView::onContentViewTapped() {
    close();
}

void OverlayNavigationView::close() {
    if (closed_)
        return;
    // Set before the lock callback and the removal, so a nested or repeated call returns at once
    // and the lock is released a single time. Removal comes last because it may drop the
    // superview's reference to the overlay.
    closed_ = true;
    if (lock_)
        lock_(false);
    removeFromSuperview();
}
