#include "diagnostics/ui/EASTestServerAddressTextFieldCell.h"

#include "diagnostics/ui/EASTestLook.h"
#include "platform/ui/TextField.h"

EASTestServerAddressTextFieldCell::EASTestServerAddressTextFieldCell(ui::TableViewCellStyle style,
                                                                     const QString& reuseIdentifier)
    : EASTestServerAddressTextFieldCell(style, reuseIdentifier, QString(), QString(),
                                        EASTestExt::helveticaNeue17()) {}

EASTestServerAddressTextFieldCell::EASTestServerAddressTextFieldCell(const QString& reuseIdentifier,
                                                                     const QString& textFieldText,
                                                                     const QString& placeholderText,
                                                                     const ui::Font& font)
    : EASTestServerAddressTextFieldCell(ui::TableViewCellStyle::Default, reuseIdentifier, textFieldText,
                                        placeholderText, font) {}

EASTestServerAddressTextFieldCell::EASTestServerAddressTextFieldCell(ui::TableViewCellStyle style,
                                                                     const QString& reuseIdentifier,
                                                                     const QString& textFieldText,
                                                                     const QString& placeholderText,
                                                                     const ui::Font& font)
    : ui::TableViewCell(style, reuseIdentifier) {
    textField_ = std::make_shared<ui::TextField>(QRectF());
    textField_->setBackgroundColor(Qt::transparent);
    textField_->setText(textFieldText);
    textField_->setFont(font);
    textField_->setTextColor(Qt::black);
    textField_->setKeyboardType(ui::KeyboardType::Default);
    textField_->setAutocorrectionType(ui::TextAutocorrectionType::No);
    textField_->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    textField_->setReturnKeyType(ui::ReturnKeyType::Next);
    ui::TextAttributes look;
    look.foregroundColor = EASTestExt::accountSettingsTextFieldPlaceHolderTextColor();
    textField_->setAttributedPlaceholder(ui::AttributedString(placeholderText, look));
}

void EASTestServerAddressTextFieldCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    ui::View* content = contentView();
    if (!textField_)
        return;
    if (textField_->superview() != content)
        content->addSubview(textField_);
    const QRectF bounds = content->bounds();
    textField_->setFrame(QRectF(20, 0, bounds.width() - 40, bounds.height()));
}
