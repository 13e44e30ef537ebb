// The main screen's server-address row: one editable text field, 20 points in from either side and
// as high as the row, with a clear background, black text, no autocorrection or autocapitalisation,
// return key "Next" and a light grey placeholder. Main thread only.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/TableViewCell.h"

#include <memory>

namespace ui {
class TextField;
}

class EASTestServerAddressTextFieldCell : public ui::TableViewCell {
public:
    // No text, no placeholder, "HelveticaNeue" 17.
    explicit EASTestServerAddressTextFieldCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                               const QString& reuseIdentifier = {});
    EASTestServerAddressTextFieldCell(const QString& reuseIdentifier, const QString& textFieldText,
                                      const QString& placeholderText, const ui::Font& font);
    EASTestServerAddressTextFieldCell(ui::TableViewCellStyle style, const QString& reuseIdentifier,
                                      const QString& textFieldText, const QString& placeholderText,
                                      const ui::Font& font);

    ui::TextField* textField() const { return textField_.get(); }
    void setTextField(const std::shared_ptr<ui::TextField>& field) { textField_ = field; }

    // Puts the field into the content view when it is not there yet and frames it at x 20, y 0, the
    // content view's width less 40 and its full height.
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::TextField> textField_;
};
