/*
 * Lays out and fills the rows of the contact screen: a labelled value with one text field, an
 * address with five fields, and two plain rows. A table first asks the static height functions for
 * a row's height, then configureWithLabel fills the cell, setEditing switches between the
 * read-only text and the fields, and layoutSubviews places them. Edits go back through
 * reportValue. The height functions and layoutSubviews use the same margins and the same scaled
 * row height R, so a change to one needs the matching change in the other.
 */
#include "ui/contacts/ContactPropertyCells.h"

#include "contacts/ContactAddress.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Screen.h"
#include "ui/contacts/ContactViewRows.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/StringUtils+Measurement.h"
#include "util/LocaleUtils.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <cmath>

using namespace Qt::StringLiterals;
namespace AK = ContactAddressKeys;

namespace {

double rowHeight() {
    return FontDynamicType::defaultScaledRowHeight();
}

// One device pixel in points: 0.5 at scale 2. A scale of zero or less gives 1, which avoids
// dividing by zero.
double hairline() {
    const double scale = ui::Screen::mainScreen().scale();
    return scale > 0 ? 1.0 / scale : 1.0;
}

QRectF integral(const QRectF& rect) {
    const double left = std::floor(rect.left()), top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

// A missing key and a null value both give a null string, while a stored empty string stays empty
// and not null. fieldDidEndEditing makes the same distinction on the way back.
QString partOf(const QVariantMap& address, const char16_t* key) {
    const QVariant value = address.value(QString::fromUtf16(key));
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

} // namespace

// ---------------------------------------------------------------- ContactPropertyCell

ui::Font ContactPropertyCell::textFont() {
    return FontUtils::helveticaNeueLightCaption1();
}

ui::Font ContactPropertyCell::detailFont() {
    return FontUtils::helveticaNeueBody();
}

// Null and empty differ here. A null text means no row in either mode, while an empty text hides
// the row in view mode but keeps it in edit mode, so that the user can fill it in.
double ContactPropertyCell::heightForCellInEditing(bool editing, const QString& text) {
    if (text.isNull())
        return 0;
    // The label band of R - 12 plus one field row of R: with R at 44 that is 32 + 44 = 76.
    if (editing)
        return 2 * rowHeight() - 12;
    if (text.isEmpty())
        return 0;
    // Margins of 8 above and below make the 16, and 4 is the gap between label and value, as in
    // layoutSubviews.
    return FontUtils::viewHeight(textFont()) + 16 + 4 + FontUtils::viewHeight(detailFont());
}

// For callers that only know whether there is a value. It gives the same heights as the text form,
// but has no separate case for an empty value.
double ContactPropertyCell::heightForCellInEditing(bool editing, bool hasValue) {
    if (!hasValue)
        return 0;
    if (editing)
        return 2 * rowHeight() - 12;
    return FontUtils::viewHeight(textFont()) + 16 + 4 + FontUtils::viewHeight(detailFont());
}

// The value separator exists only for styles with a detail label, hence the check. Both lines
// start hidden and appear through applySeparatorRule.
ContactPropertyCell::ContactPropertyCell(ui::TableViewCellStyle style, const QString& reuseIdentifier)
    : TextFieldValueControllerCell(style, reuseIdentifier) {
    contentView()->addSubview(bottomSeparatorLine()->sharedView());
    if (valueSeparatorLine())
        contentView()->addSubview(valueSeparator_);
    if (ui::Label* detail = detailTextLabel())
        detail->setAdjustsFontSizeToFitWidth(true);
}

// Created on the first call that finds a detail label. Until then it returns null, so callers must
// check.
SeparatorLineView* ContactPropertyCell::valueSeparatorLine() {
    if (!valueSeparator_ && detailTextLabel()) {
        valueSeparator_ = std::make_shared<SeparatorLineView>();
        valueSeparator_->setDotted(true);
        valueSeparator_->setForegroundColor(ColorUtils::AppDisabledActionColor());
        valueSeparator_->setBackgroundColor(Qt::transparent);
        valueSeparator_->setHidden(true);
    }
    return valueSeparator_.get();
}

SeparatorLineView* ContactPropertyCell::bottomSeparatorLine() {
    if (!bottomSeparator_) {
        bottomSeparator_ = std::make_shared<SeparatorLineView>();
        bottomSeparator_->setForegroundColor(ColorUtils::AppDisabledActionColor());
        bottomSeparator_->setBackgroundColor(Qt::transparent);
        bottomSeparator_->setHidden(true);
    }
    return bottomSeparator_.get();
}

// The fonts are set after the base class has configured the cell, so these are the ones that
// remain.
void ContactPropertyCell::configureWithLabel(const QString& label, const QVariant& value) {
    TextFieldValueControllerCell::configureWithLabel(label, value);
    textLabel()->setFont(textFont());
    if (ui::Label* detail = detailTextLabel())
        detail->setFont(detailFont());
    if (DynamicTypeTextField* field = detailTextField())
        field->setFont(detailFont());
}

// A line shows only in edit mode and only if its own flag does not hide it. The flags outlast a
// mode change, so a line hidden by its flag stays hidden when editing starts again.
void ContactPropertyCell::applySeparatorRule() {
    if (valueSeparator_)
        valueSeparator_->setHidden(!isEditing() || valueSeparatorHidden_);
    if (bottomSeparator_)
        bottomSeparator_->setHidden(!isEditing() || bottomSeparatorHidden_);
}

void ContactPropertyCell::setEditing(bool editing, bool animated) {
    // The base class goes first because applySeparatorRule reads isEditing(), which must already
    // give the new mode.
    TextFieldValueControllerCell::setEditing(editing, animated);
    applySeparatorRule();
}

void ContactPropertyCell::setValueSeparatorHidden(bool hidden) {
    valueSeparatorHidden_ = hidden;
    applySeparatorRule();
}

void ContactPropertyCell::setBottomSeparatorHidden(bool hidden) {
    bottomSeparatorHidden_ = hidden;
    applySeparatorRule();
}

// Undoes what one row may have set for itself, such as a special keyboard or reporting on each
// keystroke, so that the next row using this cell does not inherit it.
void ContactPropertyCell::prepareForReuse() {
    TextFieldValueControllerCell::prepareForReuse();
    if (DynamicTypeTextField* field = detailTextField()) {
        field->setKeyboardType(ui::KeyboardType::Default);
        field->setAutocorrectionType(ui::TextAutocorrectionType::Default);
    }
    updateAsChanged_ = false;
}

// The field still holds the old text at this point, so the new one is worked out from the range.
// With "Ann" in the field, inserting "a" at position 3 reports "Anna".
bool ContactPropertyCell::textFieldShouldChangeCharacters(fnd::Range range, const QString& replacement) {
    // Every change is taken as it is; with updateAsChanged the text it makes goes back at once.
    if (updateAsChanged_)
        if (DynamicTypeTextField* field = detailTextField())
            reportValue(field->textByReplacing(range, replacement));
    return true;
}

// Reports an empty string that is not null, because the field has not been emptied yet when this
// is asked.
bool ContactPropertyCell::textFieldShouldClear() {
    if (updateAsChanged_)
        reportValue(u""_s);
    return true;
}

void ContactPropertyCell::layoutSubviews() {
    ui::Label* label = textLabel();
    const QRectF savedLabel = label->frame();
    TextFieldValueControllerCell::layoutSubviews();
    label->setFrame(savedLabel);
    const bool editing = isEditing();
    // In edit mode the content starts at 0, in view mode at 16. Without an accessory view 16 is
    // also kept free at the trailing side, so a content width of 320 leaves 288 in view mode and
    // 304 in edit mode.
    const double x = editing ? 0 : 16;
    const double content = contentView()->bounds().width();
    const auto accessory = accessoryView();
    const double W = content - (accessory ? accessory->frame().width() : 16) - x;
    const double R = rowHeight();
    const double labelLine = FontUtils::viewHeight(label->font());
    ui::Label* detail = detailTextLabel();
    // In edit mode the label is centred in the band of R - 12: with R at 44 and a line of 16 it
    // starts at 8. In view mode it starts at a fixed 8. A style without a detail label gives the
    // label the cell's full height less 16.
    const QRectF labelFrame(x, editing ? (R - 12 - labelLine) / 2 : 8, W,
                            detail ? labelLine : bounds().height() - 16);
    label->setFrame(integral(labelFrame));
    if (detail) {
        // The value is measured at the width it will get, with practically unlimited height, so
        // wrapped text gets all its lines. The minimum of 1 keeps the frame from collapsing when
        // the text is empty.
        const double height = StringUtils::textSizeConstrainedToSize(
                                  detail->text(), QSizeF(W, 1e6), ui::LineBreakMode::WordWrap,
                                  ui::TextAlignment::Natural, detail->font().qfont())
                                  .height();
        detail->setFrame(integral(QRectF(x, labelFrame.bottom() + 4, W, std::max(height, 1.0))));
    }
    if (DynamicTypeTextField* field = detailTextField()) {
        const double fieldLine = FontUtils::viewHeight(field->font());
        // The field starts where the label band ends. With R at 44 and a field line of 20 it is 32
        // + 12 = 44 high and ends at 76, the edit height of the row.
        field->setFrame(integral(QRectF(x, R - 12, W, R - 12 + (R - fieldLine) / 2)));
    }
    if (valueSeparator_)
        valueSeparator_->setFrame(QRectF(labelFrame.left(), R - 12, labelFrame.width(), hairline()));
    if (bottomSeparator_) {
        // The line is placed in content view coordinates but should run from 16 to 16 short of the
        // cell's edges, so the content view's own offset is taken off.
        const double contentX = contentView()->frame().left();
        bottomSeparator_->setFrame(QRectF(16 - contentX, contentView()->bounds().height() - hairline(),
                                          bounds().width() - 32, hairline()));
    }
    // Mirroring comes last because it works on the finished frames. The bottom line has equal
    // margins on both sides and is left as it is.
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        ViewRTLSupport::makeRTL(*label);
        if (detail)
            ViewRTLSupport::makeRTL(*detail);
        if (DynamicTypeTextField* field = detailTextField())
            ViewRTLSupport::makeRTL(*field);
        if (valueSeparator_)
            ViewRTLSupport::makeRTL(*valueSeparator_);
    }
}

void ContactPropertyCell::showMenu() {
    ui::Label* detail = detailTextLabel();
    if (!detail || detail->text().isEmpty())
        return;
    auto& menu = ui::MenuController::sharedMenuController();
    // The menu is shared by the whole app, so one that is still open elsewhere is closed before
    // this cell shows its own.
    menu.setMenuVisible(false);
    // The menu points at the middle of the text, not of the label, and near the top of the capital
    // letters. A text 100 wide with ascender 16 and cap height 12 gives the point (50, 4) in the
    // label.
    const QSizeF fitting = detail->sizeThatFits(detail->bounds().size());
    const double y = detail->font().ascender() - detail->font().capHeight();
    const QPointF local = detail->convertPointToView(QPointF(fitting.width() / 2, y), this);
    menu.showMenu(this, mapToGlobal(local.toPoint()), this);
}

bool ContactPropertyCell::canPerformAction(const QString& action) {
    ui::Label* detail = detailTextLabel();
    return action == QString::fromUtf16(ui::MenuController::kCopyAction) && detail &&
           !detail->text().isEmpty();
}

void ContactPropertyCell::performAction(const QString& action) {
    // Checked again here, so that a call with another action or an empty value leaves the
    // clipboard untouched.
    if (!canPerformAction(action))
        return;
    // Without the direction marks a shown phone number carries.
    QString text = detailTextLabel()->text();
    // U+2066 opens a left-to-right isolate and U+2069 closes it. They are removed from a copy of
    // the text, so the label keeps them.
    text.remove(QChar(0x2066)).remove(QChar(0x2069));
    QGuiApplication::clipboard()->setText(text);
}

// ---------------------------------------------------------------- ContactAddressPropertyCell

class ContactAddressPropertyCell::FieldDelegate : public ui::TextFieldDelegate {
public:
    // Serves the four fields that the address cell creates itself. The pointer back to the cell is
    // not owning, so the delegate must not be called after the cell is destroyed.
    explicit FieldDelegate(ContactAddressPropertyCell* cell)
        : cell_(cell) {}
    // Refuses the keyboard while the delete confirmation is showing. willTransitionToState covers
    // the other half by ending an edit already under way.
    bool shouldBeginEditing(ui::TextField&) override { return !cell_->showingDeleteConfirmation(); }
    void didEndEditing(ui::TextField&) override { cell_->fieldDidEndEditing(); }

private:
    ContactAddressPropertyCell* cell_;
};

QString ContactAddressPropertyCell::formatAddress(const QVariantMap& address) {
    ContactAddress parts;
    parts.addressStreet = partOf(address, AK::contactAddressStreet);
    parts.addressCity = partOf(address, AK::contactAddressCity);
    parts.addressState = partOf(address, AK::contactAddressState);
    parts.addressPostalCode = partOf(address, AK::contactAddressPostalCode);
    parts.addressCountry = partOf(address, AK::contactAddressCountry);
    return parts.formatAddress();
}

double ContactAddressPropertyCell::heightForCellEditing(bool editing, const QVariantMap& address,
                                                        double width) {
    const double R = rowHeight();
    // The label band, the street row and four more field rows: with R at 44 that is 76 + 176 =
    // 252. The address itself plays no part in edit mode.
    if (editing)
        return 2 * R - 12 + 4 * R;
    const QString text = formatAddress(address);
    // Measured at the width less 74 and 16, so a width of 320 wraps the address at 230.
    const double wrapped = StringUtils::textSizeConstrainedToSize(
                               text, QSizeF(width - 74 - 16, 1e6), ui::LineBreakMode::WordWrap,
                               ui::TextAlignment::Left, detailFont().qfont())
                               .height();
    return wrapped + FontUtils::viewHeight(FontUtils::helveticaNeueBody()) + 16 + 4;
}

// The style passed in is ignored: the cell is created as Subtitle whatever the caller asks for.
ContactAddressPropertyCell::ContactAddressPropertyCell(ui::TableViewCellStyle, const QString& reuseIdentifier)
    : ContactPropertyCell(ui::TableViewCellStyle::Subtitle, reuseIdentifier)
    , fieldDelegate_(std::make_shared<FieldDelegate>(this)) {
    // The fields start hidden and are shown by setEditing. The street is not made here because it
    // uses the text field inherited from the base class.
    const auto make = [this](const char16_t* placeholder, bool words, bool corrects) {
        auto field = std::make_shared<DynamicTypeTextField>();
        field->setDelegate(fieldDelegate_);
        field->setAutocapitalizationType(words ? ui::TextAutocapitalizationType::Words
                                               : ui::TextAutocapitalizationType::Sentences);
        field->setAutocorrectionType(corrects ? ui::TextAutocorrectionType::Yes
                                              : ui::TextAutocorrectionType::No);
        field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        field->setPlaceholder(fnd::localized(placeholder));
        field->setHidden(true);
        contentView()->addSubview(field);
        return field;
    };
    city_ = make(u"City", true, false);
    state_ = make(u"State", true, false);
    postalCode_ = make(u"Postal Code", false, false);
    country_ = make(u"Country", true, true);
    configureStreetField();
}

void ContactAddressPropertyCell::configureStreetField() {
    DynamicTypeTextField* street = detailTextField();
    if (!street)
        return;
    street->setAutocapitalizationType(ui::TextAutocapitalizationType::Words);
    street->setAutocorrectionType(ui::TextAutocorrectionType::No);
    street->setPlaceholder(fnd::localized(u"Street"));
}

void ContactAddressPropertyCell::prepareForReuse() {
    ContactPropertyCell::prepareForReuse();
    // The base class has just set autocorrection back to its default, so the street's own settings
    // must be applied again.
    configureStreetField();
}

void ContactAddressPropertyCell::configureWithLabel(const QString& label, const QVariant& value) {
    const QVariantMap address = value.toMap();
    ContactPropertyCell::configureWithLabel(label, formatAddress(address));
    configureStreetField();
    if (ui::Label* detail = detailTextLabel()) {
        // Lets the address wrap over as many lines as it needs at full font size. The base
        // constructor turned shrinking on, which would not fit a height measured from wrapped
        // text.
        detail->setNumberOfLines(0);
        detail->setLineBreakMode(ui::LineBreakMode::WordWrap);
        detail->setAdjustsFontSizeToFitWidth(false);
    }
    const auto fill = [&address](ui::TextField* field, const char16_t* key) {
        field->setFont(detailFont());
        field->setTextColor(ColorUtils::appPrimaryBlackColor());
        field->setText(partOf(address, key));
    };
    // Filled after the base class was given the whole formatted address, so the street field ends
    // up with the street alone.
    fill(detailTextField(), AK::contactAddressStreet);
    fill(city_.get(), AK::contactAddressCity);
    fill(state_.get(), AK::contactAddressState);
    fill(postalCode_.get(), AK::contactAddressPostalCode);
    fill(country_.get(), AK::contactAddressCountry);
    textLabel()->setText(label);
}

// A key missing from the map gives an empty identifier, which also replaces one set earlier.
void ContactAddressPropertyCell::setAccessibilityIdentifierForFields(const QVariantMap& identifiers) {
    const auto set = [&identifiers](ui::TextField* field, const char16_t* key) {
        if (field)
            field->setAccessibilityIdentifier(identifiers.value(QString::fromUtf16(key)).toString());
    };
    set(detailTextField(), AK::contactAddressStreet);
    set(city_.get(), AK::contactAddressCity);
    set(state_.get(), AK::contactAddressState);
    set(postalCode_.get(), AK::contactAddressPostalCode);
    set(country_.get(), AK::contactAddressCountry);
}

void ContactAddressPropertyCell::setEditing(bool editing, bool animated) {
    ContactPropertyCell::setEditing(editing, animated);
    // The street is left out because its field belongs to the base class. The casts give the list
    // a single element type.
    for (ui::TextField* field :
         {static_cast<ui::TextField*>(city_.get()), static_cast<ui::TextField*>(state_.get()),
          static_cast<ui::TextField*>(postalCode_.get()), static_cast<ui::TextField*>(country_.get())})
        field->setHidden(!isEditing());
}

void ContactAddressPropertyCell::willTransitionToState(unsigned state) {
    ContactPropertyCell::willTransitionToState(state);
    // Ending the edit makes the field's delegate report the address, so what was typed is not lost
    // when the confirmation appears.
    if (state & kStateShowingDeleteConfirmation)
        for (ui::TextField* field : fieldsInLanguageOrder())
            field->endEditing(true);
}

// All five parts are sent each time, not just the one that changed, so the receiver can replace
// the whole address. A null text becomes a null value under its key, and an emptied field sends an
// empty string.
void ContactAddressPropertyCell::fieldDidEndEditing() {
    QVariantMap address;
    const auto put = [&address](ui::TextField* field, const char16_t* key) {
        const QString text = field ? field->text() : QString();
        address.insert(QString::fromUtf16(key), text.isNull() ? QVariant() : QVariant(text));
    };
    put(detailTextField(), AK::contactAddressStreet);
    put(city_.get(), AK::contactAddressCity);
    put(state_.get(), AK::contactAddressState);
    put(postalCode_.get(), AK::contactAddressPostalCode);
    put(country_.get(), AK::contactAddressCountry);
    reportValue(address);
}

// The order sets the position on screen from top to bottom: postal code first and street last for
// Japanese, country first and postal code last for Chinese and Korean, and street first otherwise.
std::vector<ui::TextField*> ContactAddressPropertyCell::fieldsInLanguageOrder() {
    ui::TextField* street = detailTextField();
    if (LocaleUtils::isAddressOrderJA())
        return {postalCode_.get(), country_.get(), state_.get(), city_.get(), street};
    if (LocaleUtils::isAddressOrderZHKO())
        return {country_.get(), state_.get(), city_.get(), street, postalCode_.get()};
    return {street, city_.get(), state_.get(), postalCode_.get(), country_.get()};
}

void ContactAddressPropertyCell::layoutSubviews() {
    const bool rtl = DeviceRTLSupport::layoutDirectionNeedRTL();
    ContactPropertyCell::layoutSubviews();
    ui::TextField* street = detailTextField();
    if (!street)
        return;
    if (rtl) {
        // The base layout has already mirrored the street field. That is undone here so that its
        // frame can serve as the unmirrored start for all five, which are then mirrored once each
        // in the loop.
        ViewRTLSupport::makeLTR(*street);
    }
    const double R = rowHeight();
    const double contentX = contentView()->frame().left();
    // When the content view is shifted by exactly the edit control's width, this comes to the
    // cell's width less that control and 16.
    const double width = rtl ? street->frame().width()
                             : bounds().width() - kEditControlWidth - (kEditControlWidth - contentX) - 16;
    // Copied before the loop, because the street field itself moves when another field comes
    // first. In the Japanese order the postal code takes this frame and the street ends up in the
    // fifth place.
    const QRectF first = street->frame();
    QRectF frame(first.left(), first.top(), width, first.height());
    bool firstField = true;
    for (ui::TextField* field : fieldsInLanguageOrder()) {
        if (firstField) {
            field->setFrame(integral(frame));
            firstField = false;
        } else {
            // Each row starts at the bottom of the one before. The running frame stays unrounded
            // and only the copy given to the field is rounded, so rounding errors do not add up
            // over the rows.
            frame = QRectF(frame.left(), frame.bottom(), width, R);
            field->setFrame(integral(frame));
        }
        if (rtl)
            ViewRTLSupport::makeRTL(*field);
    }
}

// ---------------------------------------------------------------- the FaceTime and function rows

void ContactFacetimeCell::layoutSubviews() {
    CustomTableViewCell::layoutSubviews();
    ui::Label* label = textLabel();
    const QRectF frame = label->frame();
    // Only the left edge changes; the rest of the frame is what the base layout gave. Mirroring
    // has to follow, since it starts from this position.
    label->setFrame(QRectF(15, frame.top(), frame.width(), frame.height()));
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        ViewRTLSupport::makeRTL(*label);
}

double ContactFunctionCell::heightForCell() {
    return rowHeight();
}

void ContactFunctionCell::configureWithLabel(const QString& label, bool destructive) {
    textLabel()->setFont(FontUtils::helveticaNeueBody());
    // The colour is set in both cases, so a reused cell that last showed a destructive action does
    // not keep that colour.
    textLabel()->setTextColor(destructive ? ColorUtils::AppDestructiveColor()
                                          : ColorUtils::AppPrimaryActionColor());
    textLabel()->setTextAlignment(ui::TextAlignment::Center);
    textLabel()->setText(label);
}
