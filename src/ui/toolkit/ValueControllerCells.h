// Value-controller cells: table rows of the editing screens that edit one value in place and hand
// the new value back to their screen. A cell is told which screen it serves and where it stands
// (setDataController), is filled with a label and a value (configureWithLabel), and, once the user
// has changed the value, calls the screen's setValueForIndexPath with the value and the index path
// of the row the cell shows at that moment (looked up in its table; the path given at configuration
// only for a cell in no table), so that rows moved or inserted above meanwhile do not misdirect it.
// The screen keeps its model in step and never reads the cells back.
//
// - TextFieldValueControllerCell: a one-line text field (shown while the row is editing); the return
//   key goes through a ReturnKeyController; with the phone pad only phone-number characters get in.
//   SimpleTextFieldValueControllerCell: the field is the whole row, always shown.
// - TextViewValueControllerCell: a growing multi-line PlaceHolderTextView (shown while editing) with
//   a circular button at the bottom centre to end the editing; EditTextViewValueControllerCell always
//   shows its text view.
// - SwitchValueControllerCell: a SwitchCell whose user toggles go back as a bool.
// - DeleteValueControllerCell: a delete button as accessory that asks the screen to delete the row.
//
// Values are QVariants: the text cells pass QStrings, the switch cell a bool. Every cell holds its
// screen weakly (an edited value or a delete is dropped once it has gone): the screen owns its table
// and so its cells, and a cell holding the screen would keep both alive for ever. Main thread only.
#pragma once

#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "ui/toolkit/CustomTableViewCell.h"
#include "ui/toolkit/DirectedDatePicker.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/TextEntry.h"

#include <QtCore/QVariant>
#include <memory>
#include <optional>

// The screen side.
class ViewControllerValueControllerProtocol {
public:
    virtual ~ViewControllerValueControllerProtocol() = default;
    virtual void setValueForIndexPath(const QVariant& value, const ui::IndexPath& indexPath) = 0;
    // Optional: screens that let rows be deleted answer true and implement deleteIndexPath.
    virtual bool respondsToDeleteIndexPath() const { return false; }
    virtual void deleteIndexPath(const ui::IndexPath& /*indexPath*/) {}
};

// The cell side.
class CellValueControllerProtocol {
public:
    virtual ~CellValueControllerProtocol() = default;
    virtual void setDataController(const std::shared_ptr<ViewControllerValueControllerProtocol>& controller,
                                   const ui::IndexPath& indexPath) = 0;
    virtual void configureWithLabel(const QString& label, const QVariant& value) = 0;
};

class TextFieldValueControllerCell : public CustomTableViewCell, public CellValueControllerProtocol {
public:
    explicit TextFieldValueControllerCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Value1,
                                          const QString& reuseIdentifier = {});
    ~TextFieldValueControllerCell() override;

    // Made only for the styles with a detail label; null otherwise.
    DynamicTypeTextField* detailTextField();

    void setDataController(const std::shared_ptr<ViewControllerValueControllerProtocol>& controller,
                           const ui::IndexPath& indexPath) override;
    void configureWithLabel(const QString& label, const QVariant& value) override;
    std::shared_ptr<ViewControllerValueControllerProtocol> dataController() const {
        return dataController_.lock();
    }
    const std::optional<ui::IndexPath>& dataIndexPath() const { return dataIndexPath_; }
    // Sets the field's return key: the controller's choice for the path, else Done.
    void setDataIndexPath(const ui::IndexPath& indexPath);
    const std::shared_ptr<ReturnKeyController>& returnKeyController() const { return returnKeyController_; }
    void setReturnKeyController(const std::shared_ptr<ReturnKeyController>& controller);
    // The picker that stands in for the field's keyboard (its input view) and edits it while it
    // edits; held weakly by the cell.
    void setDirectDatePicker(const std::weak_ptr<DirectedDatePicker>& picker);

    // The field's editing (the cell is the field's delegate).
    bool textFieldShouldBeginEditing();
    void textFieldDidBeginEditing();
    // Hands the field's text to the screen.
    virtual void textFieldDidEndEditing();
    // The phone-number filter: with the phone pad, a replacement holding anything but
    // "+*#0123456789-+(),;" and white space is refused whole; deletions always pass.
    virtual bool textFieldShouldChangeCharacters(fnd::Range range, const QString& replacement);
    // The clear button: allowed.
    virtual bool textFieldShouldClear() { return true; }
    bool textFieldShouldReturn();
    // Hands a value to the screen for the row the cell shows now (nothing once the screen is gone).
    void reportValue(const QVariant& value);

    void setEditing(bool editing, bool animated) override;
    void willTransitionToState(unsigned state) override;
    void prepareForReuse() override;

    // While the row is editing these go to the field.
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

protected:
    // The first-responder calls go to the field (always for the simple cell).
    virtual bool forwardsFirstResponder() const { return isEditing(); }

private:
    class FieldDelegate;
    void applyReturnKey();

    std::weak_ptr<DirectedDatePicker> directDatePicker_;
    std::weak_ptr<ViewControllerValueControllerProtocol> dataController_;
    std::optional<ui::IndexPath> dataIndexPath_;
    std::shared_ptr<ReturnKeyController> returnKeyController_;
    std::shared_ptr<DynamicTypeTextField> detailTextField_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
};

class SimpleTextFieldValueControllerCell : public TextFieldValueControllerCell {
public:
    using TextFieldValueControllerCell::TextFieldValueControllerCell;
    void configureWithLabel(const QString& label, const QVariant& value) override;
    void setEditing(bool editing, bool animated) override;
    void layoutSubviews() override;

protected:
    bool forwardsFirstResponder() const override { return true; }
};

class TextViewValueControllerCell : public CustomTableViewCell, public CellValueControllerProtocol {
public:
    static ui::Font detailViewFont();
    static constexpr double kHorizontalMargin = 16;
    static constexpr double kVerticalMargin = 6;
    // The row height for the text at the table width: the wrapped text's height (at least 200 while
    // editing) plus the vertical margins, plus 44 for the circular button while editing; 0 for no text.
    static double heightForCellEditing(bool editing, const std::optional<QString>& text, double width);

    // Always the default style; the circular button sits at the bottom centre.
    explicit TextViewValueControllerCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                         const QString& reuseIdentifier = {});
    ~TextViewValueControllerCell() override;

    PlaceHolderTextView* detailTextView();

    void setDataController(const std::shared_ptr<ViewControllerValueControllerProtocol>& controller,
                           const ui::IndexPath& indexPath) override;
    void configureWithLabel(const QString& label, const QVariant& value) override;
    void setDataIndexPath(const ui::IndexPath& indexPath) { dataIndexPath_ = indexPath; }
    const std::optional<ui::IndexPath>& dataIndexPath() const { return dataIndexPath_; }
    void
    setFirstResponderController(const std::shared_ptr<TextViewCellFirstResponderController>& controller) {
        firstResponderController_ = controller;
    }

    bool textViewShouldBeginEditing();
    void textViewDidBeginEditing();
    void textViewDidEndEditing();

    void setEditing(bool editing, bool animated) override;
    void willTransitionToState(unsigned state) override;
    void layoutSubviews() override;

private:
    class ViewDelegate;

    std::weak_ptr<ViewControllerValueControllerProtocol> dataController_;
    std::optional<ui::IndexPath> dataIndexPath_;
    std::shared_ptr<TextViewCellFirstResponderController> firstResponderController_;
    std::shared_ptr<PlaceHolderTextView> detailTextView_;
    std::shared_ptr<ViewDelegate> viewDelegate_;
};

class EditTextViewValueControllerCell : public TextViewValueControllerCell {
public:
    using TextViewValueControllerCell::TextViewValueControllerCell;
    void setEditing(bool editing, bool animated) override;
};

class SwitchValueControllerCell : public SwitchCell, public CellValueControllerProtocol {
public:
    // The cell manages its accessory (the switch): screens leave it alone.
    static constexpr bool cellManagedAccessory() { return true; }

    explicit SwitchValueControllerCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                       const QString& reuseIdentifier = {});
    void setDataController(const std::shared_ptr<ViewControllerValueControllerProtocol>& controller,
                           const ui::IndexPath& indexPath) override;
    // Sets the switch without reporting anything.
    void configureWithLabel(const QString& label, const QVariant& value) override;
    void switchToggled(SwitchView& view);

private:
    std::weak_ptr<ViewControllerValueControllerProtocol> dataController_;
    std::optional<ui::IndexPath> dataIndexPath_;
};

class DeleteValueControllerCell : public ui::TableViewCell, public CellValueControllerProtocol {
public:
    static constexpr bool staticAccessory() { return true; }

    explicit DeleteValueControllerCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                       const QString& reuseIdentifier = {});
    // The delete button becomes the accessory only when the screen deletes rows.
    void setDataController(const std::shared_ptr<ViewControllerValueControllerProtocol>& controller,
                           const ui::IndexPath& indexPath) override;
    void configureWithLabel(const QString& label, const QVariant& value) override;
    ui::Button* accessoryViewDelete();
    void deleteRow();
    // The cell's path in its table now, else the stored one.
    std::optional<ui::IndexPath> indexPath() const;

private:
    std::weak_ptr<ViewControllerValueControllerProtocol> dataController_;
    std::optional<ui::IndexPath> indexPath_;
    std::shared_ptr<ui::Button> accessoryViewDelete_;
};
