// The value rows of the contact screen and their small companions:
//
// - ContactPropertyCell: a labelled one-line value (phone, e-mail, instant-messaging address, web
//   page, alias, signing state, assistant, manager, personal fields, dates): the label above the value
//   in view mode, above an editable field in edit mode, with a dotted line under the label and a
//   solid one at the bottom while editing. With updateAsChanged every keystroke (and the clear
//   button) goes back to the screen; otherwise the value goes back when editing ends. It filters no
//   characters (letters in a phone field are kept). Long-pressed, it offers to copy its value.
// - ContactAddressPropertyCell: one postal address, the formatted text in view mode, five fields
//   (street, city, state, postal code, country) in edit mode, both in the order of the user's
//   language; when a field's editing ends the whole address goes back as an address dictionary.
// - ContactFacetimeCell: the FaceTime launcher row; ContactFunctionCell: a centred one-line action.
// - ContextButton: a button that carries one value for its action (a section number, a number or
//   an address).
//
// In edit mode the content starts at the text column of the header (ContactHeaderCell's text
// offset, 74 points). Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/MenuController.h"
#include "ui/toolkit/ValueControllerCells.h"

#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <memory>

class SeparatorLineView;

class ContextButton : public ui::Button {
public:
    using ui::Button::Button;
    const QVariant& context() const { return context_; }
    void setContext(const QVariant& context) { context_ = context; }

private:
    QVariant context_;
};

class ContactPropertyCell : public TextFieldValueControllerCell, public ui::MenuTarget {
public:
    static ui::Font textFont();   // the label
    static ui::Font detailFont(); // the value
    static constexpr double kEditControlWidth = 74;

    // A null text is 0 in both modes. Editing: 2 x the scaled row height - 12 (the empty text
    // included). Viewing: 0 for the empty text, else the label line + 16 + 4 + the value line.
    static double heightForCellInEditing(bool editing, const QString& text);
    // The same for values that are there or not (dates).
    static double heightForCellInEditing(bool editing, bool hasValue);

    explicit ContactPropertyCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Subtitle,
                                 const QString& reuseIdentifier = {});

    void configureWithLabel(const QString& label, const QVariant& value) override;
    void setEditing(bool editing, bool animated) override;
    void prepareForReuse() override;
    void layoutSubviews() override;
    double editControlWidth() const override { return kEditControlWidth; }

    bool updateAsChanged() const { return updateAsChanged_; }
    void setUpdateAsChanged(bool update) { updateAsChanged_ = update; }
    void setValueSeparatorHidden(bool hidden);
    void setBottomSeparatorHidden(bool hidden);
    bool bottomSeparatorHidden() const { return bottomSeparatorHidden_; }
    SeparatorLineView* valueSeparatorLine();
    SeparatorLineView* bottomSeparatorLine();

    bool textFieldShouldChangeCharacters(fnd::Range range, const QString& replacement) override;
    bool textFieldShouldClear() override;

    // The copy menu over the value (offered only when there is a value).
    void showMenu();
    bool canPerformAction(const QString& action) override;
    void performAction(const QString& action) override;

protected:
    void applySeparatorRule();

private:
    std::shared_ptr<SeparatorLineView> valueSeparator_;
    std::shared_ptr<SeparatorLineView> bottomSeparator_;
    bool valueSeparatorHidden_ = false;
    bool bottomSeparatorHidden_ = false;
    bool updateAsChanged_ = false;
};

class ContactAddressPropertyCell : public ContactPropertyCell {
public:
    // The text of an address dictionary in the order of the user's language (every empty part
    // left out with its separator).
    static QString formatAddress(const QVariantMap& address);
    // Editing: room for the label and the five fields; viewing: the formatted text wrapped at the
    // width less the text column, plus the label line.
    static double heightForCellEditing(bool editing, const QVariantMap& address, double width);

    explicit ContactAddressPropertyCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Subtitle,
                                        const QString& reuseIdentifier = {});

    DynamicTypeTextField* streetField() { return detailTextField(); }
    DynamicTypeTextField* cityField() const { return city_.get(); }
    DynamicTypeTextField* stateField() const { return state_.get(); }
    DynamicTypeTextField* postalCodeField() const { return postalCode_.get(); }
    DynamicTypeTextField* countryField() const { return country_.get(); }

    void configureWithLabel(const QString& label, const QVariant& value) override;
    // Each field's identifier under its address key.
    void setAccessibilityIdentifierForFields(const QVariantMap& identifiers);
    void setEditing(bool editing, bool animated) override;
    void willTransitionToState(unsigned state) override;
    void prepareForReuse() override;
    void layoutSubviews() override;

    // The first field of the language's order (where editing a new address starts).
    ui::TextField* firstField() { return fieldsInLanguageOrder().front(); }
    // Any of the five fields finished editing: the address goes back.
    void fieldDidEndEditing();
    void textFieldDidEndEditing() override { fieldDidEndEditing(); }

private:
    class FieldDelegate;
    void configureStreetField();
    std::vector<ui::TextField*> fieldsInLanguageOrder();

    std::shared_ptr<DynamicTypeTextField> city_, state_, postalCode_, country_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
};

class ContactFacetimeCell : public CustomTableViewCell {
public:
    using CustomTableViewCell::CustomTableViewCell;
    void layoutSubviews() override;
};

class ContactFunctionCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;
    static double heightForCell();
    void configureWithLabel(const QString& label, bool destructive);
};
