/*
 * A table cell that runs its own editing mode. setEditing and setPrivateShowingDeleteConfirmation
 * change the state flags, call willTransitionToState and then animateLayout, which lays the row
 * out, moves the parts from their old frames to the new ones and calls didTransitionToState at the
 * end. The same flags decide whether an event filter on the application is installed, which
 * swallows presses during a transition or while the confirmation shows. Flags must be set before
 * the layout runs, because layoutSubviews works out the frames from them.
 */
#include "ui/toolkit/CustomTableViewCell.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/TableUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>
#include <algorithm>

CustomTableViewCell::CustomTableViewCell(ui::TableViewCellStyle style, const QString& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    // Called for its side effect: it builds the button that the next line inserts. At index 0 it
    // lies behind the content, which hides it until the content slides aside.
    deleteButton();
    insertSubviewAtIndex(deleteButton_, 0); // under the content view
    contentView()->setBackgroundColor(ColorUtils::AppBackgroundColor());
}

CustomTableViewCell::~CustomTableViewCell() {
    // The filter is installed on the application, not on the cell, so it is taken off here if
    // still in place.
    if (filtering_)
        QCoreApplication::instance()->removeEventFilter(this);
}

unsigned CustomTableViewCell::state() const {
    // Editing alone gives 1, the confirmation alone 2, both together 3.
    return (editing_ ? kStateEditing : 0) |
           (showingDeleteConfirmation_ ? kStateShowingDeleteConfirmation : 0);
}

// ---------------------------------------------------------------- buttons

ui::Button* CustomTableViewCell::deleteButton() {
    if (!deleteButton_) {
        const QString title = fnd::localized(QStringLiteral("Delete"));
        // The button's action may fire after the cell is gone. The guarded pointer is then null,
        // the cast gives null and nothing happens.
        QPointer<ui::View> self(this);
        deleteButton_ =
            ButtonUtils::customButtonWithTitle(title, Qt::white, FontUtils::helveticaNeueBody(), [self] {
                if (auto* cell = dynamic_cast<CustomTableViewCell*>(self.data()))
                    cell->commitDelete();
            });
        deleteButton_->setBackgroundColor(ColorUtils::destructiveFunctionColor());
        deleteButton_->setHidden(!editing_);
        // deleteButtonWidth calls deleteButton again. That ends at once because deleteButton_ is
        // already assigned; asking for the width before the assignment would recurse without end.
        deleteButton_->setFrame(QRectF(0, 0, deleteButtonWidth(), frame().height()));
    }
    return deleteButton_.get();
}

double CustomTableViewCell::deleteButtonWidth() {
    ui::Button* button = deleteButton();
    // The title's width whether or not the button shows at the moment.
    const bool hidden = button->isHidden();
    button->setHidden(false);
    // The 32 is room around the title: a title 48 wide gives a button 80 wide.
    const double width = ButtonUtils::widthOfTitle(*button) + 32;
    button->setHidden(hidden);
    return width;
}

int CustomTableViewCell::editButtonTag() const {
    // One bit records both the style and the block. For a style whose value is 1, the tag is 2
    // with a release block and 512 (1 << 9) without, so a change of either makes the tag differ
    // and editButton rebuilds.
    return 1 << (int(editingStyle_) + (releaseBlock_ ? 0 : 8));
}

ui::Image CustomTableViewCell::releaseFirstResponderImage() {
    if (!releaseImage_)
        releaseImage_ = ui::Image::imageNamed(QStringLiteral("ico_arrow_down"));
    return *releaseImage_;
}

ui::Button* CustomTableViewCell::editButton() {
    // The cached button is kept while its tag still matches. setEditingStyle only stores the
    // style, so a change takes effect at the next call here.
    if (editButton_ && editButton_->tag() == editButtonTag())
        return editButton_.get();
    if (editButton_) {
        editButton_->removeFromSuperview();
        // The old button may be running its own action (the circular button ends the editing that
        // clears the block): it goes on a later turn.
        fnd::DispatchQueue::main()->async([old = std::move(editButton_)] {});
        editButton_.reset();
        setNeedsLayout();
    }
    QPointer<ui::View> self(this);
    // The release block takes precedence over the editing style. Without a block, only the delete
    // style gets a button. Whether a new button shows is not decided here: setEditing and
    // setReleaseFirstResponderBlock set that after fetching it.
    if (releaseBlock_) {
        const ui::Image image = releaseFirstResponderImage();
        editButton_ = ButtonUtils::buttonWithImage(image, [self] {
            if (auto* cell = dynamic_cast<CustomTableViewCell*>(self.data()))
                cell->releaseFirstResponder();
        });
        if (ui::ImageView* imageView = editButton_->imageView()) {
            imageView->setCornerRadius(std::min(image.size().width(), image.size().height()) / 2);
            imageView->setBorder(2, ColorUtils::AppPrimaryActionColor());
        }
        addSubview(editButton_);
    } else if (editingStyle_ == ui::TableViewCellEditingStyle::Delete) {
        editButton_ =
            ButtonUtils::buttonWithImage(ui::Image::imageNamed(QStringLiteral("ico_delete")), [self] {
                if (auto* cell = dynamic_cast<CustomTableViewCell*>(self.data()))
                    cell->showConfirmDelete();
            });
        addSubview(editButton_);
    }
    if (editButton_)
        editButton_->setTag(editButtonTag());
    return editButton_.get();
}

void CustomTableViewCell::setReleaseFirstResponderBlock(std::function<void()> block) {
    releaseBlock_ = std::move(block);
    // With a block set the button shows even outside editing; without one it shows only while
    // editing.
    if (ui::Button* button = editButton())
        button->setHidden(!editing_ && !releaseBlock_);
}

void CustomTableViewCell::releaseFirstResponder() {
    if (releaseBlock_) {
        auto block = releaseBlock_; // the block may clear itself
        block();
    }
}

double CustomTableViewCell::editControlHeight() const {
    // Alignment 0 is a column as tall as the row; the others use a 44-point square button.
    return editAlignment_ != 0 ? 44 : frame().height();
}

void CustomTableViewCell::setEditAlignment(qint64 alignment) {
    editAlignment_ = alignment;
    setNeedsLayout();
}

// ---------------------------------------------------------------- editing and confirmation

void CustomTableViewCell::setEditing(bool editing, bool /*animated*/) {
    // Setting the same value again must not start another transition or drop a confirmation that
    // is showing.
    if (editing == editing_)
        return;
    editing_ = editing;
    // Both entering and leaving editing start without the confirmation.
    showingDeleteConfirmation_ = false;
    if (ui::Button* button = editButton())
        button->setHidden(!editing && !releaseBlock_);
    deleteButton()->setHidden(!editing);
    willTransitionToState(state());
    animateLayout();
}

void CustomTableViewCell::setPrivateShowingDeleteConfirmation(bool showing) {
    showingDeleteConfirmation_ = showing;
    willTransitionToState(state());
    animateLayout();
}

void CustomTableViewCell::showConfirmDelete() {
    setPrivateShowingDeleteConfirmation(true);
}

void CustomTableViewCell::commitDelete() {
    // The index path is looked up at the time of the press, since rows may have moved since the
    // cell was filled. The cell removes nothing itself: the data source does the deletion, and
    // without a table, index path or data source nothing happens.
    ui::TableView* table = TableViewCellUtils::tableView(*this);
    if (!table)
        return;
    const auto indexPath = table->indexPathForCell(this);
    auto dataSource = table->dataSource();
    if (indexPath && dataSource)
        dataSource->commitEditingStyle(*table, ui::TableViewCellEditingStyle::Delete, *indexPath);
}

void CustomTableViewCell::willTransitionToState(unsigned) {
    // An override has to call this version, and likewise didTransitionToState, or the flag and the
    // touch filter no longer follow the transition.
    transitioning_ = true;
    updateTouchFilter();
}

void CustomTableViewCell::didTransitionToState(unsigned) {
    transitioning_ = false;
    updateTouchFilter();
}

// Lays the row out for the new state and moves its parts there in 0.3 s.
void CustomTableViewCell::animateLayout() {
    // Notes the old frames, lets layoutSubviews set the final ones, then puts each part back and
    // animates it to its target. The layout rules thus stay in one place. The edit button may be
    // null and is skipped.
    std::vector<std::pair<ui::View*, QRectF>> before;
    for (ui::View* view : {contentView(), static_cast<ui::View*>(editButton_.get()),
                           static_cast<ui::View*>(deleteButton_.get())})
        if (view)
            before.emplace_back(view, view->frame());
    layoutSubviews();
    // Off screen or not sized yet there is nothing to watch: the parts take their places at once.
    const bool visible = window() && !bounds().isEmpty();
    ui::Animation animation(visible ? kTransitionDuration : 0);
    for (auto& [view, old] : before) {
        const QRectF target = view->frame();
        view->setFrame(old);
        animation.frame(*view, target);
    }
    QPointer<ui::View> self(this);
    animation.start([self](bool) {
        if (auto* cell = dynamic_cast<CustomTableViewCell*>(self.data())) {
            cell->setNeedsLayout(); // the size may have changed meanwhile
            cell->didTransitionToState(cell->state());
        }
    });
}

void CustomTableViewCell::prepareForReuse() {
    ui::TableViewCell::prepareForReuse();
    // Only the confirmation is dropped for the next row; the editing state stays as it is.
    if (showingDeleteConfirmation_)
        setPrivateShowingDeleteConfirmation(false);
}

// ---------------------------------------------------------------- layout

void CustomTableViewCell::layoutSubviews() {
    // The base layout goes first: the label correction below starts from the content width and
    // label positions it leaves.
    ui::TableViewCell::layoutSubviews();
    const double W = bounds().width();
    const double H = bounds().height();
    const double c = editControlWidth();
    const double h = editControlHeight();
    const double d = deleteButtonWidth();
    // Left edge of a centred edit button: a row 320 wide with a 44-wide control gives 138. While
    // the confirmation shows it moves left by the delete button's width, just as the content does;
    // a leading button slides out to -44 instead.
    const double m = (W - c) / 2;
    if (editButton_) {
        double x;
        if (showingDeleteConfirmation_)
            x = editAlignment_ == 0 ? -c : m - d;
        else
            x = editAlignment_ == 0 ? 0 : m;
        editButton_->setFrame(QRectF(x, editAlignment_ == 1 ? H - h : 0, c, h));
    }
    deleteButton()->setFrame(QRectF(W - d, 0, d, H));
    const bool rtl = DeviceRTLSupport::layoutDirectionNeedRTL();
    if (auto accessory = accessoryView()) {
        const double w = accessory->frame().width();
        accessory->setFrame(QRectF(W - w, 0, w, H));
        if (rtl)
            ViewRTLSupport::makeRTL(*accessory);
    }
    // Take W 320, c 44, d 80 and alignment 0. Editing puts the content at 44 with width 276. The
    // confirmation moves it to -36 at the same width, so it ends at 240, exactly where the delete
    // button begins.
    const double x0 = editing_ && editAlignment_ == 0 ? c : 0;
    // Read before the frame is replaced. A platform width of 320 and a new width of 276 give a
    // shift of -44, which keeps a trailing label at the same distance from the edge.
    const double baseWidth = contentView()->bounds().width();
    contentView()->setFrame(QRectF(showingDeleteConfirmation_ ? x0 - d : x0, 0, W - x0, H));
    // The standard labels were placed for the platform's content width: those that hang from the
    // trailing edge (all of them right to left, the value-style detail otherwise) follow it.
    if (const double shift = (W - x0) - baseWidth; shift != 0) {
        auto move = [shift](ui::View* view) {
            if (view)
                view->setFrame(view->frame().translated(shift, 0));
        };
        if (rtl) {
            move(textLabel());
            move(detailTextLabel());
            move(imageView());
        } else if (style() == ui::TableViewCellStyle::Value1) {
            move(detailTextLabel());
        }
    }
    // Frames are worked out left to right throughout, so mirroring comes after they are set.
    if (rtl) {
        ViewRTLSupport::makeRTL(*contentView());
        if (editButton_)
            ViewRTLSupport::makeRTL(*editButton_);
        ViewRTLSupport::makeRTL(*deleteButton_);
    }
}

// ---------------------------------------------------------------- touches

// A press on the row while the confirmation shows (but on the delete button) only hides it; while a
// transition runs, a press on the row or its content view goes nowhere.
void CustomTableViewCell::updateTouchFilter() {
    // An application filter sees the events of every widget, so it is installed only while one of
    // these three flags needs it. Call this after changing any of them.
    const bool wanted = showingDeleteConfirmation_ || transitioning_ || swallowing_;
    if (wanted == filtering_)
        return;
    filtering_ = wanted;
    if (wanted)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

// Whether the press lands on a control or a text view (which keep their touches during a transition)
// rather than on the row or its content.
bool CustomTableViewCell::onControl(QWidget* widget) const {
    // Climbs from the pressed widget towards the cell, so a press on a child inside a control
    // counts as on the control. The cell itself is not tested.
    for (QWidget* w = widget; w && w != this; w = w->parentWidget())
        if (dynamic_cast<ui::Control*>(w) || dynamic_cast<ui::TextView*>(w))
            return true;
    return false;
}

bool CustomTableViewCell::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonDblClick)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events for widgets outside this row pass through untouched.
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    // Moves and releases follow the fate of their press: they are swallowed only if it was, so the
    // row never sees a release without its press. The release ends the swallowing and may take the
    // filter off.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) {
        if (!swallowing_)
            return false;
        if (type == QEvent::MouseButtonRelease) {
            swallowing_ = false;
            updateTouchFilter();
        }
        return true;
    }
    // The button's child widgets count as the button, or a press on its title would hide the
    // confirmation instead of deleting.
    const bool onDeleteButton =
        deleteButton_ && (widget == deleteButton_.get() || deleteButton_->isAncestorOf(widget));
    bool swallow = false;
    if (showingDeleteConfirmation_ && !onDeleteButton) {
        setPrivateShowingDeleteConfirmation(false);
        swallow = true;
    } else if (transitioning_ && !onControl(widget)) {
        swallow = true;
    }
    if (swallow) {
        // Keeps the filter installed until the button is released. A press held longer than the
        // 0.3 s transition would otherwise lose the filter, and its release would reach the row.
        swallowing_ = true;
        updateTouchFilter();
    }
    return swallow;
}
