/*
 * Builds and lays out one table row, and the view used for a section's header or footer. Custom
 * content and the standard labels and image live in a content view, while accessory views and
 * buttons, the delete button and the background views are children of the cell itself. The
 * disclosure chevron, the checkmark, the separators and the default selection grey are painted in
 * drawRect, so a change to one of them needs update() where a moved subview needs
 * setNeedsLayout(). Layout runs outside in: the content view is placed first, then the standard
 * contents inside it. One value, swipeOffset_ (zero or negative), shifts the content's end, the
 * accessories and the painted marks together while the row is swiped.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>

namespace ui {

namespace {
// Both the gap between a cell's image and its text and the side margin of header and footer
// labels. The cell's own outer margin is layoutMargin_, which can differ from this.
constexpr double kCellMargin = 15;
// Width of the delete button and also how far an open row is shifted, so the button exactly fills
// the space that the shift clears.
constexpr double kDeleteWidth = 82;
const QColor kSelectedColor(0xD9, 0xD9, 0xD9);
const QColor kDetailGrey(0x8E, 0x8E, 0x93);

// The content view: custom subviews live here; it passes touches on to the cell.
class CellContentView : public View {
public:
    CellContentView() { setAccessibilityIdentifier(QStringLiteral("CellContentView")); }
};
} // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : View(QRectF(0, 0, 320, 44))
    , style_(style)
    , reuseIdentifier_(reuseIdentifier) {
    setBackgroundColor(Qt::white);
    // Made here and not on demand, because layout, highlighting and the standard views use
    // contentView_ without a null check.
    contentView_ = std::make_shared<CellContentView>();
    contentView_->setFrame(bounds());
    addSubview(contentView_);
}

// Creates the labels and the image view together on first request, so a cell with only custom
// content never carries them. textLabel_ is the guard for the whole group: once it is set,
// imageView_ exists too, and detailTextLabel_ exists for each style but Default. The layout code
// relies on this when it dereferences them.
void TableViewCell::makeStandardViews() {
    if (textLabel_)
        return;
    textLabel_ = std::make_shared<Label>();
    textLabel_->setFont(Font::systemFontOfSize(17));
    textLabel_->setHighlightedTextColor(Qt::black);
    textLabel_->setAccessibilityIdentifier(QStringLiteral("CellTextLabel"));
    contentView_->addSubview(textLabel_);
    if (style_ != TableViewCellStyle::Default) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setAccessibilityIdentifier(QStringLiteral("CellDetailTextLabel"));
        switch (style_) {
        case TableViewCellStyle::Value1:
            detailTextLabel_->setFont(Font::systemFontOfSize(17));
            detailTextLabel_->setTextColor(kDetailGrey);
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
            break;
        case TableViewCellStyle::Value2:
            textLabel_->setFont(Font::systemFontOfSize(12, FontWeight::Semibold));
            textLabel_->setTextColor(systemTintColor());
            textLabel_->setTextAlignment(TextAlignment::Right);
            detailTextLabel_->setFont(Font::systemFontOfSize(15));
            break;
        case TableViewCellStyle::Subtitle:
            detailTextLabel_->setFont(Font::systemFontOfSize(12));
            break;
        case TableViewCellStyle::Default:
            break;
        }
        contentView_->addSubview(detailTextLabel_);
    }
    imageView_ = std::make_shared<ImageView>();
    imageView_->setAccessibilityIdentifier(QStringLiteral("CellImageView"));
    contentView_->addSubview(imageView_);
}

Label* TableViewCell::textLabel() {
    makeStandardViews();
    return textLabel_.get();
}

// Null for the Default style, even after the standard views are made.
Label* TableViewCell::detailTextLabel() {
    makeStandardViews();
    return detailTextLabel_.get();
}

ImageView* TableViewCell::imageView() {
    makeStandardViews();
    return imageView_.get();
}

// The detail button has to be a real subview to take taps, while the chevron and the checkmark are
// only painted. Switching between the two button types keeps the existing button and just moves
// it: the chevron beside it needs room.
void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    accessoryType_ = type;
    const bool wantsButton = type == TableViewCellAccessoryType::DetailButton ||
                             type == TableViewCellAccessoryType::DetailDisclosureButton;
    if (wantsButton && !detailButton_) {
        detailButton_ = std::make_shared<Button>(ButtonType::DetailDisclosure);
        detailButton_->setAccessibilityIdentifier(QStringLiteral("CellDetailButton"));
        detailButton_->addAction(ControlEventTouchUpInside, [this](Control&) {
            if (accessoryButtonTapped) {
                // Calling a copy keeps the callable alive while it runs, even if the handler
                // assigns a new accessoryButtonTapped.
                auto tapped = accessoryButtonTapped;
                tapped();
            }
        });
        addSubview(detailButton_);
    } else if (!wantsButton && detailButton_) {
        detailButton_->removeFromSuperview();
        detailButton_.reset();
    }
    setNeedsLayout();
    update();
}

void TableViewCell::setAccessoryView(const std::shared_ptr<View>& view) {
    if (accessoryView_ == view)
        return;
    // The old view may have been given to another parent meanwhile; removing it without this test
    // would take it out of its new place.
    if (accessoryView_ && accessoryView_->superview() == this)
        accessoryView_->removeFromSuperview();
    accessoryView_ = view;
    if (view)
        addSubview(view);
    setNeedsLayout();
    update();
}

void TableViewCell::setBackgroundView(const std::shared_ptr<View>& view) {
    if (backgroundView_)
        backgroundView_->removeFromSuperview();
    backgroundView_ = view;
    // Index 0 puts it beneath the content view, and beneath a selected background that is already
    // there, which moves up to index 1.
    if (view)
        insertSubviewAtIndex(view, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(const std::shared_ptr<View>& view) {
    if (selectedBackgroundView_)
        selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = view;
    if (view) {
        // A view set while the row is already selected or highlighted has to show at once, since
        // applyHighlight may not run again until the state changes.
        view->setHidden(!(selected_ || highlighted_));
        // Above the ordinary background if there is one, yet still below the content view.
        insertSubviewAtIndex(view, backgroundView_ ? 1 : 0);
    }
    setNeedsLayout();
}

// The inset only affects the painted separator, so a repaint is enough and no layout is needed.
void TableViewCell::setSeparatorInset(const EdgeInsets& insets) {
    separatorInset_ = insets;
    update();
}

void TableViewCell::setIndentationLevel(int level) {
    // Negative levels count as 0, so the contents never start before the margin.
    indentationLevel_ = std::max(0, level);
    setNeedsLayout();
}

void TableViewCell::setSeparatorLook(const SeparatorLook& look) {
    separator_ = look;
    update();
}

void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    applyHighlight();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    applyHighlight();
}

// Selection and highlight share one look, which goes only when both flags are off. A row that is
// pressed, then selected, then released keeps it throughout, because the result stays true at each
// step. With selection style None the flags are still stored but nothing is shown.
void TableViewCell::applyHighlight() {
    const bool on = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    if (selectedBackgroundView_)
        selectedBackgroundView_->setHidden(!on);
    showSelectionThroughContent(on);
    if (textLabel_)
        textLabel_->setHighlighted(on);
    if (detailTextLabel_)
        detailTextLabel_->setHighlighted(on);
    if (imageView_)
        imageView_->setHighlighted(on);
    update();
}

// Clears the backgrounds of the views in the content while the row looks selected, as they would
// otherwise cover the selection colour painted behind them, and puts them back afterwards.
void TableViewCell::showSelectionThroughContent(bool on) {
    std::vector<View*> views{contentView_.get()};
    // Walks the tree level by level while the list grows. The index matters: push_back may
    // reallocate the vector, which would invalidate iterators. A Control is left out together with
    // everything inside it, so buttons and the like keep their look.
    for (size_t i = 0; i < views.size(); ++i)
        for (const auto& sub : views[i]->subviews())
            if (!dynamic_cast<Control*>(sub.get()))
                views.push_back(sub.get());
    // With brushes already saved, a second call with on (selected after highlighted) must not
    // collect again: the views are clear by now and the saved brushes are the ones to restore.
    if (on && clearedBackgrounds_.empty()) {
        for (View* view : views)
            if (view->backgroundBrush().style() != Qt::NoBrush && view->backgroundColor().alpha() > 0) {
                clearedBackgrounds_.emplace_back(view, view->backgroundBrush());
                // The brush, not the colour: views that remember their colour keep it.
                view->setBackgroundBrush(QBrush());
            }
    } else if (!on) {
        // A colour set meanwhile stays.
        for (const auto& [view, brush] : clearedBackgrounds_)
            if (view && view->backgroundBrush().style() == Qt::NoBrush)
                view->setBackgroundBrush(brush);
        clearedBackgrounds_.clear();
    }
    // Labels take the highlighted look with the row (one that keeps a background of its own sets it
    // again then).
    for (View* view : views)
        if (auto* label = dynamic_cast<Label*>(view))
            label->setHighlighted(on);
}

// Resets only the swipe and selection state. Texts, image, accessory and margins stay as the last
// row left them, so whoever fills the cell for a new row must set them again. Both flags have to
// be cleared before the saved content backgrounds come back.
void TableViewCell::prepareForReuse() {
    hideDeleteConfirmation();
    setSelected(false);
    setHighlighted(false);
}

// Width taken at the trailing end, without margin or gap. A custom view wins over the accessory
// type, and a custom view of zero width counts as no accessory in the layout.
double TableViewCell::accessoryWidth() const {
    if (accessoryView_)
        return accessoryView_->frame().width();
    switch (accessoryType_) {
    case TableViewCellAccessoryType::None:
        return 0;
    case TableViewCellAccessoryType::DisclosureIndicator:
        return 8;
    case TableViewCellAccessoryType::Checkmark:
        return 14;
    case TableViewCellAccessoryType::DetailButton:
        return 22;
    case TableViewCellAccessoryType::DetailDisclosureButton:
        // Detail button, gap and chevron, 40 in all; the button's place in layoutSubviews and the
        // chevron's in drawRect must agree with these numbers.
        return 22 + 10 + 8;
    }
    return 0;
}

void TableViewCell::setLayoutMargin(double margin) {
    if (margin == layoutMargin_)
        return;
    layoutMargin_ = margin;
    setNeedsLayout();
}

// Sets how much of each end of the row the content view must keep out of. Negative values count as
// 0. Layout happens before returning, so the new frames can be read straight away.
void TableViewCell::setContentClearance(double left, double right) {
    left = std::max(0.0, left);
    right = std::max(0.0, right);
    if (left == clearanceLeft_ && right == clearanceRight_)
        return;
    clearanceLeft_ = left;
    clearanceRight_ = right;
    setNeedsLayout();
    layoutIfNeeded();
}

QRectF TableViewCell::frameWithinClearance(const QRectF& frame) const {
    // The open delete confirmation covers the row's right end as well.
    const double left = clearanceLeft_;
    // For a row 320 wide with 20 kept clear on the right and the delete button open, this gives
    // 320 - 20 - 82 = 218, so content from 0 to 320 is cut to 0 to 218.
    const double right = bounds().width() - clearanceRight_ - std::max(0.0, -swipeOffset_);
    // std::clamp needs its lower bound not to exceed its upper one. The inner max calls ensure
    // that when the clearances together are wider than the row; the result is then an empty frame,
    // not one of negative width.
    const double x = std::clamp(frame.left(), left, std::max(left, right));
    const double end = std::clamp(frame.right(), x, std::max(x, right));
    return QRectF(x, frame.y(), end - x, frame.height());
}

void TableViewCell::layoutSubviews() {
    const QRectF b = bounds();
    const double accessory = accessoryWidth();
    // With an accessory the content stops short of it: at width 320 and margin 15, a chevron
    // leaves 320 - 8 - 15 - 5 = 292. The extra 5 is a gap that custom accessory views do not get.
    // Without an accessory the content view spans the full row, and layoutStandardContents keeps
    // the trailing margin itself.
    const double contentWidth =
        accessory > 0 ? b.width() - accessory - layoutMargin_ - (accessoryView_ ? 0 : 5) : b.width();
    const bool rtl = Application::sharedApplication().isRightToLeft();
    if (backgroundView_)
        backgroundView_->setFrame(b);
    if (selectedBackgroundView_)
        selectedBackgroundView_->setFrame(b);
    // The content at rest (right to left at the row's right end), kept to the part of the row that
    // shows.
    QRectF content(0, 0, std::max(0.0, contentWidth), b.height());
    if (rtl)
        content.moveLeft(b.width() - content.right());
    contentView_->setFrame(frameWithinClearance(content));
    if (accessoryView_) {
        const QSizeF s = accessoryView_->frame().size();
        // Keeps the view's own size, centred vertically; the offset slides it instead of squeezing
        // it as happens to the content view.
        accessoryView_->setFrame(QRectF(b.width() - layoutMargin_ - s.width() + swipeOffset_,
                                        (b.height() - s.height()) / 2, s.width(), s.height()));
    }
    if (detailButton_) {
        // 18 is the chevron's 8 plus the gap of 10, which puts the button to the left of the
        // painted chevron.
        const double right = accessoryType_ == TableViewCellAccessoryType::DetailDisclosureButton
                                 ? 18 + layoutMargin_
                                 : layoutMargin_;
        detailButton_->setFrame(QRectF(b.width() - right - 22 + swipeOffset_, (b.height() - 22) / 2, 22, 22));
    }
    if (deleteButton_)
        deleteButton_->setFrame(QRectF(b.width() - kDeleteWidth, 0, kDeleteWidth, b.height()));
    // Must follow the placing of contentView_, whose frame and bounds it reads.
    layoutStandardContents();
    if (rtl) {
        // Mirror the accessory parts inside the cell.
        for (View* view : {accessoryView_.get(), static_cast<View*>(detailButton_.get())}) {
            if (!view)
                continue;
            QRectF f = view->frame();
            f.moveLeft(b.width() - f.right());
            view->setFrame(f);
        }
    }
}

void TableViewCell::layoutStandardContents() {
    if (!textLabel_)
        return;
    const double W = bounds().width();
    const double accessory = accessoryWidth();
    const bool rtl = Application::sharedApplication().isRightToLeft();
    const QRectF c = contentView_->bounds();
    const QRectF content = contentView_->frame();
    // Where the content view starts, counted from the row's leading edge.
    const double leading = rtl ? W - content.right() : content.left();
    // Each indentation level adds 10: level 2 with a margin of 15 starts at 35. An image 29 wide
    // would then move the text on by 44, its width plus the gap.
    double x = layoutMargin_ + indentationLevel_ * 10.0;
    const QSizeF imageSize = imageView_->image().size();
    if (!imageSize.isEmpty()) {
        imageView_->setFrame(
            QRectF(x, (c.height() - imageSize.height()) / 2, imageSize.width(), imageSize.height()));
        x += imageSize.width() + kCellMargin;
    } else {
        imageView_->setFrame({});
    }
    // The texts end before the accessory (or the trailing margin), and within the content view.
    const double rowEnd =
        accessory > 0 ? W - accessory - layoutMargin_ - (accessoryView_ ? 0 : 5) : W - layoutMargin_;
    // rowEnd is counted from the row's leading edge, so the content view's own start is subtracted
    // to get its coordinates. At width 320, margin 15 and no accessory this is min(320, 305) =
    // 305; with the row swiped open the content view is 238 wide, and the text ends there.
    const double right = std::min(c.width(), rowEnd - leading);
    const double width = std::max(0.0, right - x);
    const QSizeF text = textLabel_->sizeThatFits(QSizeF(width, 0));
    switch (style_) {
    case TableViewCellStyle::Default:
        textLabel_->setFrame(QRectF(x, 0, width, c.height()));
        break;
    case TableViewCellStyle::Value1: {
        const QSizeF detail = detailTextLabel_->sizeThatFits(QSizeF());
        // The main text has priority and the detail gets what is left after a gap of 8. With width
        // 290, text 200 and detail 120, the detail is cut to 82 and the text keeps 200. With text
        // 285 nothing is left for the detail, so it gets 0 and the text needs no gap.
        const double detailWidth =
            std::min(detail.width(), std::max(0.0, width - std::min(text.width(), width) - 8));
        const double textWidth = std::min(text.width(), width - detailWidth - (detailWidth > 0 ? 8 : 0));
        textLabel_->setFrame(QRectF(x, 0, std::max(0.0, textWidth), c.height()));
        detailTextLabel_->setFrame(QRectF(right - detailWidth, 0, detailWidth, c.height()));
        break;
    }
    case TableViewCellStyle::Value2:
        // A fixed column of 67 for the text, then a gap of 6, so that the details of successive
        // rows line up whatever their texts.
        textLabel_->setFrame(QRectF(x, 0, 67, c.height()));
        detailTextLabel_->setFrame(QRectF(x + 73, 0, std::max(0.0, right - x - 73), c.height()));
        break;
    case TableViewCellStyle::Subtitle: {
        const QSizeF detail = detailTextLabel_->sizeThatFits(QSizeF(width, 0));
        const double textH =
            textLabel_->numberOfLines() == 1 ? std::min(text.height(), c.height()) : text.height();
        // An empty detail takes no height, which leaves the main text centred alone.
        const double detailH = detailTextLabel_->text().isEmpty() ? 0 : detail.height();
        const double total = textH + detailH;
        // Centres both lines as one block: heights of 21 and 15 in a row of 44 start at 4. A block
        // taller than the row starts at the top and runs over the bottom.
        const double y = std::max(0.0, (c.height() - total) / 2);
        textLabel_->setFrame(QRectF(x, y, width, textH));
        detailTextLabel_->setFrame(QRectF(x, y + textH, width, detailH));
        break;
    }
    }
    if (rtl) {
        // Mirror the standard parts inside the content view.
        for (View* view : {static_cast<View*>(textLabel_.get()), static_cast<View*>(detailTextLabel_.get()),
                           static_cast<View*>(imageView_.get())}) {
            if (!view)
                continue;
            QRectF f = view->frame();
            // Reflects a frame about the middle: the new left edge is the width minus the old
            // right edge, so the distance to one side becomes the distance to the other.
            f.moveLeft(c.width() - f.right());
            view->setFrame(f);
        }
    }
}

// Treats rect as the whole cell, as the marks are placed from its width and height.
void TableViewCell::drawRect(QPainter& painter, const QRectF& rect) {
    const bool on = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    // A selected background view replaces the grey fill.
    if (on && !selectedBackgroundView_)
        painter.fillRect(rect, kSelectedColor);
    // Accessory marks.
    const bool rtl = Application::sharedApplication().isRightToLeft();
    // Left edge of a mark of the given width that ends `right` short of the trailing edge. In a
    // resting row 320 wide, a chevron of 8 with margin 15 lands at 297, or at 15 right to left.
    auto atTrailing = [&](double width, double right) {
        const double x = rect.width() - right - width + swipeOffset_;
        return rtl ? rect.width() - x - width : x;
    };
    painter.setRenderHint(QPainter::Antialiasing);
    if (!accessoryView_ && (accessoryType_ == TableViewCellAccessoryType::DisclosureIndicator ||
                            accessoryType_ == TableViewCellAccessoryType::DetailDisclosureButton)) {
        const double x = atTrailing(8, layoutMargin_);
        const double cy = rect.height() / 2;
        QPainterPath chevron;
        if (!rtl) {
            chevron.moveTo(x + 1, cy - 6.5);
            chevron.lineTo(x + 7, cy);
            chevron.lineTo(x + 1, cy + 6.5);
        } else {
            chevron.moveTo(x + 7, cy - 6.5);
            chevron.lineTo(x + 1, cy);
            chevron.lineTo(x + 7, cy + 6.5);
        }
        painter.setPen(QPen(QColor(0xC7, 0xC7, 0xCC), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(chevron);
    } else if (!accessoryView_ && accessoryType_ == TableViewCellAccessoryType::Checkmark) {
        const double x = atTrailing(14, layoutMargin_);
        const double cy = rect.height() / 2;
        QPainterPath check;
        // The tick keeps its shape right to left; only its place is mirrored, unlike the chevron,
        // which also turns round.
        check.moveTo(x + 1, cy);
        check.lineTo(x + 5, cy + 4.5);
        check.lineTo(x + 13, cy - 5.5);
        painter.setPen(QPen(tintColor(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(check);
    }
    // Off again for the separators, so that their thin fills are not blurred over neighbouring
    // pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double h = Screen::mainScreen().hairline();
    if (separator_.top)
        painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), h), separator_.color);
    // The leading inset comes from the separator look and the trailing one from separatorInset_.
    // With 15 and 0 on a width of 320 the line runs from 15 to 320, or from 0 to 305 right to
    // left. Insets wider than the row give an empty line.
    if (separator_.bottom) {
        const double inset = separator_.bottomInset;
        const double left = rtl ? rect.left() + separatorInset_.right : rect.left() + inset;
        const double right = rtl ? rect.right() - inset : rect.right() - separatorInset_.right;
        painter.fillRect(QRectF(left, rect.bottom() - h, std::max(0.0, right - left), h), separator_.color);
    }
}

// Opens the row fully at once. Calling it on an open row reuses the button and swaps its title and
// action.
void TableViewCell::showDeleteConfirmation(const QString& title, std::function<void()> action) {
    if (!deleteButton_) {
        deleteButton_ = std::make_shared<Button>(ButtonType::Custom);
        deleteButton_->setBackgroundColor(QColor(0xFF, 0x3B, 0x30));
        deleteButton_->setTitleColor(Qt::white);
        deleteButton_->setFont(Font::systemFontOfSize(17));
        deleteButton_->setAccessibilityIdentifier(QStringLiteral("CellDeleteConfirmationButton"));
        addSubview(deleteButton_);
    }
    deleteButton_->setTitle(title);
    // Without this, a second call would add its action to the earlier one and a tap would run
    // both.
    deleteButton_->removeAllActions();
    deleteButton_->addAction(ControlEventTouchUpInside, [action](Control&) {
        if (action)
            action();
    });
    swipeOffset_ = -kDeleteWidth;
    setNeedsLayout();
    layoutIfNeeded();
}

// Does no harm on a row that is not open, which prepareForReuse relies on.
void TableViewCell::hideDeleteConfirmation() {
    if (deleteButton_) {
        deleteButton_->removeFromSuperview();
        deleteButton_.reset();
    }
    swipeOffset_ = 0;
    setNeedsLayout();
    update();
}

void TableViewCell::setSwipeOffset(double offset) {
    // Only leftward movement counts; a rightward drag leaves the row at rest. There is no limit to
    // the left here, and no delete button is made.
    swipeOffset_ = std::min(0.0, offset);
    setNeedsLayout();
    layoutIfNeeded();
    // The painted accessory marks use the offset too, and layout alone would not redraw them.
    update();
}

// ---------------------------------------------------------------- header and footer views

TableViewHeaderFooterView::TableViewHeaderFooterView(bool grouped, bool footer)
    : View(QRectF(0, 0, 320, 28))
    , grouped_(grouped)
    , footer_(footer) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setNumberOfLines(footer ? 0 : 1);
    // Only a plain view gets a background colour of its own; a grouped one sets none.
    if (grouped) {
        textLabel_->setFont(Font::systemFontOfSize(footer ? 13 : 14));
        textLabel_->setTextColor(QColor(0x6D, 0x6D, 0x72));
    } else {
        setBackgroundColor(QColor(0xF7, 0xF7, 0xF7));
        textLabel_->setFont(Font::systemFontOfSize(14, FontWeight::Semibold));
        textLabel_->setTextColor(Qt::black);
    }
    addSubview(textLabel_);
}

void TableViewHeaderFooterView::layoutSubviews() {
    const QRectF b = bounds();
    const double width = std::max(0.0, b.width() - 2 * kCellMargin);
    const QSizeF s = textLabel_->sizeThatFits(QSizeF(width, 0));
    double y = 0;
    if (grouped_ && !footer_)
        y = b.height() - s.height() - 7; // grouped headers sit just above their section
    else if (grouped_)
        y = 7;
    else
        y = (b.height() - s.height()) / 2;
    // Text taller than the view is held to the view's height and starts at the top.
    textLabel_->setFrame(QRectF(kCellMargin, std::max(0.0, y), width, std::min(s.height(), b.height())));
    textLabel_->setTextAlignment(TextAlignment::Natural);
}

} // namespace ui
