// A table row's view: a content view with the standard text label, detail label and image view of
// its style, an accessory on the trailing side, selection and highlight looks, a separator line and
// the delete button a swipe reveals.
//
// While the row shows its selection (selected or highlighted, with a selection style), the content
// view and the views under it other than controls are drawn on a clear background and its labels
// are highlighted, as on the platform, so the selection shows through a content view given a
// colour; each gets its colour back when the selection goes.
//
// Styles: default (text only), value 1 (detail right-aligned in grey), value 2 (small tinted title,
// detail after it), subtitle (detail under the text). Labels and the image view are made on first
// access and laid out by the cell (15 points from the leading edge); custom subviews go into the
// content view. A cell with an accessory view shows it instead of the accessory type's mark.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <QtCore/QPointer>
#include <functional>
#include <utility>
#include <vector>

namespace ui {

class Button;

enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessoryType {
    None,
    DisclosureIndicator,
    DetailDisclosureButton,
    Checkmark,
    DetailButton
};
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                           const QString& reuseIdentifier = {});

    TableViewCellStyle style() const { return style_; }
    QString reuseIdentifier() const { return reuseIdentifier_; }

    View* contentView() const { return contentView_.get(); }
    Label* textLabel();
    // Null for the default style.
    Label* detailTextLabel();
    ImageView* imageView();

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    std::shared_ptr<View> accessoryView() const { return accessoryView_; }
    void setAccessoryView(const std::shared_ptr<View>& view);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    virtual void setSelectionStyle(TableViewCellSelectionStyle style) { selectionStyle_ = style; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(const std::shared_ptr<View>& view);
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& insets);
    int indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(int level);
    // The leading and trailing margin of the standard contents (labels, image, accessory): 15 points,
    // or what the table sets when cell margins follow the readable width.
    double layoutMargin() const { return layoutMargin_; }
    void setLayoutMargin(double margin);

    // The swipe's delete button (shown while the confirmation is open).
    bool isShowingDeleteConfirmation() const { return deleteButton_ != nullptr; }
    Button* deleteConfirmationButton() const { return deleteButton_.get(); }
    // Runs when the accessory's detail (info) button is tapped; set by the table.
    std::function<void()> accessoryButtonTapped;

    // Called before a dequeued cell is handed out again.
    virtual void prepareForReuse();
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

    // Set by the table view.
    struct SeparatorLook {
        bool bottom = true;      // draws its bottom line
        double bottomInset = 15; // leading inset of the bottom line
        bool top = false;        // draws a full-width line at its top (first row of a grouped section)
        QColor color = QColor(0xC8, 0xC7, 0xCC);
    };
    void setSeparatorLook(const SeparatorLook& look);
    void showDeleteConfirmation(const QString& title, std::function<void()> action);
    void hideDeleteConfirmation();
    // How far the content is swiped aside (negative: to the left): the delete button comes in at
    // the row's right end and the content narrows beside it.
    void setSwipeOffset(double offset);
    // The parts at the row's left and right ends that are out of sight or covered while the row is
    // slid aside (by a list's swipe gestures): the content view keeps to the part between them, so
    // that its labels are laid out, and cut, within what shows.
    void setContentClearance(double left, double right);
    double contentClearanceLeft() const { return clearanceLeft_; }
    double contentClearanceRight() const { return clearanceRight_; }
    // `frame` (in the row's coordinates) cut to the part of the row between the clearances.
    QRectF frameWithinClearance(const QRectF& frame) const;

protected:
    // Lays the text labels and the image out again within the content view as it is now (a cell
    // that moves or narrows its content view after the standard layout calls it).
    void layoutStandardContents();

private:
    void makeStandardViews();
    double accessoryWidth() const;
    void applyHighlight();
    void showSelectionThroughContent(bool on);

    TableViewCellStyle style_;
    QString reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<Button> detailButton_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    std::shared_ptr<Button> deleteButton_;
    // The backgrounds of the content's views, clear while the selection shows through them.
    std::vector<std::pair<QPointer<View>, QBrush>> clearedBackgrounds_;
    SeparatorLook separator_;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    double swipeOffset_ = 0;
    double clearanceLeft_ = 0;
    double clearanceRight_ = 0;
    double layoutMargin_ = 15;
    int indentationLevel_ = 0;
    bool selected_ = false;
    bool highlighted_ = false;
};

// A section header or footer: a title label on the section's background look.
class TableViewHeaderFooterView : public View {
public:
    explicit TableViewHeaderFooterView(bool grouped, bool footer);
    Label* textLabel() const { return textLabel_.get(); }
    void layoutSubviews() override;

private:
    std::shared_ptr<Label> textLabel_;
    bool grouped_;
    bool footer_;
};

} // namespace ui
