// The base cell of the editing rows (the value-controller cells and the contact editor's own). It
// has its own editing mode in place of the table's: an edit button at the row's edge (a delete badge,
// or, while a text view of the row is edited, a circular button that ends the editing) and a delete
// button under the content that the content uncovers by sliding aside when the badge is tapped.
//
// - editAlignment 0: the edit button is a 44-point column at the leading edge over the row's height
//   and the content moves aside by 44 while editing; 1: a 44 x 44 button at the bottom centre;
//   anything else: 44 x 44 at the top centre (the content keeps its width).
// - The edit button is rebuilt only when the editing style or the presence of the release block
//   changes (its tag records both).
// - Entering or leaving editing and showing or hiding the confirmation lay the row out again in a
//   0.3 s animation, between willTransitionToState and didTransitionToState.
// - While the confirmation shows, a press anywhere on the row but the delete button only hides it;
//   while a transition runs, presses on the row itself (not its buttons) go nowhere.
// Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <memory>

class CustomTableViewCell : public ui::TableViewCell {
public:
    // The state bits.
    static constexpr unsigned kStateEditing = 1;
    static constexpr unsigned kStateShowingDeleteConfirmation = 2;
    static constexpr double kTransitionDuration = 0.3;

    explicit CustomTableViewCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                 const QString& reuseIdentifier = {});
    ~CustomTableViewCell() override;

    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    unsigned state() const;
    bool showingDeleteConfirmation() const { return showingDeleteConfirmation_; }
    void setPrivateShowingDeleteConfirmation(bool showing);
    bool transitioningState() const { return transitioning_; }

    // The row's editing style (the table's choice for the row): delete unless told.
    ui::TableViewCellEditingStyle editingStyle() const { return editingStyle_; }
    void setEditingStyle(ui::TableViewCellEditingStyle style) { editingStyle_ = style; }

    // The delete badge's action.
    void showConfirmDelete();
    // The delete button's action: the table's data source commits the deletion of this row.
    void commitDelete();

    ui::Button* deleteButton();
    double deleteButtonWidth();
    // Fetching builds (or rebuilds) the button; null for the none and insert styles without a block.
    ui::Button* editButton();
    int editButtonTag() const;
    ui::Button* existingEditButton() const { return editButton_.get(); }

    const std::function<void()>& releaseFirstResponderBlock() const { return releaseBlock_; }
    void setReleaseFirstResponderBlock(std::function<void()> block);
    void releaseFirstResponder();
    ui::Image releaseFirstResponderImage();

    // The width of the leading edit column (44; cells whose text column starts further in widen it).
    virtual double editControlWidth() const { return 44; }
    double editControlHeight() const;
    qint64 editAlignment() const { return editAlignment_; }
    void setEditAlignment(qint64 alignment);

    virtual void willTransitionToState(unsigned state);
    virtual void didTransitionToState(unsigned state);

    void prepareForReuse() override;
    void layoutSubviews() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void animateLayout();
    void updateTouchFilter();
    bool onControl(QWidget* widget) const;

    bool showingDeleteConfirmation_ = false;
    bool editing_ = false;
    bool transitioning_ = false;
    qint64 editAlignment_ = 0;
    ui::TableViewCellEditingStyle editingStyle_ = ui::TableViewCellEditingStyle::Delete;
    std::function<void()> releaseBlock_;
    std::shared_ptr<ui::Button> editButton_;
    std::shared_ptr<ui::Button> deleteButton_;
    std::optional<ui::Image> releaseImage_;
    bool filtering_ = false;
    bool swallowing_ = false;
};
