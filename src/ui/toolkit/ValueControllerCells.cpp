/*
 * Implements table rows that edit one value in place and pass the result to a screen held only
 * weakly. User events reach a cell through small delegate objects or control actions; the cell
 * then looks up its present row and calls the screen, dropping the event if the screen or the path
 * is missing. The text cells keep a label and an editor filled with the same text, and setEditing
 * swaps which of the two is visible. Delegates and callbacks point back at their cell without
 * owning it, so destructors detach the delegates and callbacks check a guarded pointer first.
 */
#include "ui/toolkit/ValueControllerCells.h"

#include "platform/ui/TableView.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/StringUtils+Measurement.h"
#include "ui/toolkit/TableUtils.h"

#include <QtCore/QPointer>
#include <algorithm>
#include <cmath>

namespace {

// Where the cell stands in its table now (the row it shows, looked up when a value is reported),
// else the path it was given when it is in no table.
std::optional<ui::IndexPath> currentIndexPath(const ui::TableViewCell& cell,
                                              const std::optional<ui::IndexPath>& given) {
    // A cell configured at row 3 that now stands at row 4, because a row was inserted above,
    // yields row 4. The given path also serves when the table has no path for the cell.
    ui::TableView* table = TableViewCellUtils::tableView(cell);
    if (auto path = table ? table->indexPathForCell(&cell) : std::nullopt)
        return path;
    // May itself be empty when no path was ever set, so callers test the result before using it.
    return given;
}

// Decides whether a text field is made at all: with the Default style, detailTextField() stays
// null.
bool hasDetailLabel(ui::TableViewCellStyle style) {
    return style != ui::TableViewCellStyle::Default;
}

// Checks each character, not the shape of a number: "+49 (30)" passes, "12a" does not, and an
// empty text passes because there is nothing to refuse.
bool isPhoneNumberText(const QString& text) {
    static const QString allowed = QStringLiteral("+*#0123456789-+(),;");
    return std::all_of(text.begin(), text.end(), [](QChar c) { return allowed.contains(c) || c.isSpace(); });
}

} // namespace

// ---------------------------------------------------------------- TextFieldValueControllerCell

class TextFieldValueControllerCell::FieldDelegate : public ui::TextFieldDelegate {
public:
    // The back pointer is raw and valid only while the cell lives. The cell's destructor takes the
    // delegate off the field, since the field is shared and could outlive the cell.
    explicit FieldDelegate(TextFieldValueControllerCell* cell)
        : cell_(cell) {}
    bool shouldBeginEditing(ui::TextField&) override { return cell_->textFieldShouldBeginEditing(); }
    void didBeginEditing(ui::TextField&) override { cell_->textFieldDidBeginEditing(); }
    void didEndEditing(ui::TextField&) override { cell_->textFieldDidEndEditing(); }
    bool shouldChangeCharactersInRange(ui::TextField&, fnd::Range range,
                                       const QString& replacement) override {
        return cell_->textFieldShouldChangeCharacters(range, replacement);
    }
    bool shouldClear(ui::TextField&) override { return cell_->textFieldShouldClear(); }
    bool shouldReturn(ui::TextField&) override { return cell_->textFieldShouldReturn(); }

private:
    TextFieldValueControllerCell* cell_;
};

TextFieldValueControllerCell::TextFieldValueControllerCell(ui::TableViewCellStyle style,
                                                           const QString& reuseIdentifier)
    : CustomTableViewCell(style, reuseIdentifier)
    , fieldDelegate_(std::make_shared<FieldDelegate>(this)) {
    // The call creates the field as a side effect, which is why the member can be added on the
    // next line. It needs fieldDelegate_, already built in the initialiser list.
    if (detailTextField())
        contentView()->addSubview(detailTextField_);
}

TextFieldValueControllerCell::~TextFieldValueControllerCell() {
    if (detailTextField_)
        detailTextField_->setDelegate({});
}

DynamicTypeTextField* TextFieldValueControllerCell::detailTextField() {
    // Created on first use and kept from then on. Callers must handle null, which is the answer
    // for the Default style.
    if (!detailTextField_ && hasDetailLabel(style())) {
        detailTextField_ = std::make_shared<DynamicTypeTextField>();
        // Starts from the current editing state, because setEditing changes the visibility only
        // when it is called.
        detailTextField_->setHidden(!isEditing());
        detailTextField_->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        detailTextField_->setDelegate(fieldDelegate_);
    }
    return detailTextField_.get();
}

void TextFieldValueControllerCell::prepareForReuse() {
    CustomTableViewCell::prepareForReuse();
    // A phone pad left over from the former row would also keep textFieldShouldChangeCharacters
    // filtering, and so refuse letters in an ordinary text row.
    if (detailTextField_)
        detailTextField_->setKeyboardType(ui::KeyboardType::Default);
}

void TextFieldValueControllerCell::configureWithLabel(const QString& label, const QVariant& value) {
    // An invalid QVariant gives an empty string, so a reused cell does not go on showing the
    // former row's value.
    const QString text = value.toString();
    const ui::Font font = FontUtils::helveticaNeueBody();
    const QColor color = ColorUtils::appPrimaryBlackColor();
    textLabel()->setText(label);
    textLabel()->setFont(font);
    textLabel()->setTextColor(color);
    // Label and field both receive the text here, since setEditing only switches their visibility
    // and copies nothing between them.
    if (ui::Label* detail = detailTextLabel()) {
        detail->setText(text);
        detail->setFont(font);
        detail->setTextColor(color);
    }
    if (DynamicTypeTextField* field = detailTextField()) {
        field->setText(text);
        field->setPlaceholder(label);
        field->setFont(font);
        field->setTextColor(color);
    }
}

void TextFieldValueControllerCell::setDataController(
    const std::shared_ptr<ViewControllerValueControllerProtocol>& controller,
    const ui::IndexPath& indexPath) {
    dataController_ = controller;
    setDataIndexPath(indexPath);
}

void TextFieldValueControllerCell::setDirectDatePicker(const std::weak_ptr<DirectedDatePicker>& picker) {
    // Kept as well as handed to the field, because the begin and end of editing must tell the
    // picker which field it serves. An expired picker reaches the field as a null input view.
    directDatePicker_ = picker;
    if (DynamicTypeTextField* field = detailTextField())
        field->setInputView(picker.lock());
}

void TextFieldValueControllerCell::applyReturnKey() {
    DynamicTypeTextField* field = detailTextField();
    if (!field)
        return;
    // Needs both the controller and the path. Both setters call this, so they may come in either
    // order: with the path set first the key is Done until the controller arrives.
    field->setReturnKeyType(returnKeyController_ && dataIndexPath_
                                ? returnKeyController_->returnKeyTypeForIndexPath(*dataIndexPath_)
                                : ui::ReturnKeyType::Done);
}

void TextFieldValueControllerCell::setDataIndexPath(const ui::IndexPath& indexPath) {
    // An empty optional equals no path, so the first call always goes through, even for section 0,
    // row 0.
    if (dataIndexPath_ == indexPath)
        return;
    dataIndexPath_ = indexPath;
    applyReturnKey();
}

void TextFieldValueControllerCell::setReturnKeyController(
    const std::shared_ptr<ReturnKeyController>& controller) {
    if (returnKeyController_ == controller)
        return;
    returnKeyController_ = controller;
    applyReturnKey();
}

bool TextFieldValueControllerCell::textFieldShouldBeginEditing() {
    // Counterpart of willTransitionToState: that ends an editing already running when the delete
    // confirmation appears, this refuses a new one while it shows.
    return !showingDeleteConfirmation();
}

void TextFieldValueControllerCell::textFieldDidBeginEditing() {
    if (auto picker = directDatePicker_.lock())
        picker->setFirstResponder(detailTextField());
}

void TextFieldValueControllerCell::textFieldDidEndEditing() {
    // The picker lets go of the field before the text is reported, so it is no longer tied to this
    // field when the screen reacts.
    if (auto picker = directDatePicker_.lock())
        picker->setFirstResponder(nullptr);
    // The text is not compared with the old one: an editing session that changed nothing still
    // reports its value.
    if (detailTextField_)
        reportValue(detailTextField_->text());
}

void TextFieldValueControllerCell::reportValue(const QVariant& value) {
    // Locking keeps the screen alive for the length of the call. The path is looked up at this
    // moment and not when editing began, as rows may have moved in between.
    auto controller = dataController_.lock();
    const auto path = currentIndexPath(*this, dataIndexPath_);
    if (controller && path)
        controller->setValueForIndexPath(value, *path);
}

bool TextFieldValueControllerCell::textFieldShouldChangeCharacters(fnd::Range, const QString& replacement) {
    // The filter follows the field's current keyboard type, so changing that type is all it takes
    // to switch it on or off. Pasted text is judged as a whole: "12a" is refused entirely and not
    // cut down to "12".
    if (!detailTextField_ || detailTextField_->keyboardType() != ui::KeyboardType::PhonePad)
        return true;
    return replacement.isEmpty() || isPhoneNumberText(replacement);
}

bool TextFieldValueControllerCell::textFieldShouldReturn() {
    const auto path = currentIndexPath(*this, dataIndexPath_);
    // The controller gets the row's present path, not the one used when the key type was chosen.
    // Without a controller or a path the return key is simply allowed.
    if (returnKeyController_ && path)
        return returnKeyController_->textFieldShouldReturnForCell(*this, *path);
    return true;
}

void TextFieldValueControllerCell::setEditing(bool editing, bool animated) {
    // The base class goes first because the lines below read isEditing() and not the parameter.
    CustomTableViewCell::setEditing(editing, animated);
    if (ui::Label* detail = detailTextLabel())
        detail->setHidden(isEditing());
    if (detailTextField_)
        detailTextField_->setHidden(!isEditing());
}

void TextFieldValueControllerCell::willTransitionToState(unsigned state) {
    CustomTableViewCell::willTransitionToState(state);
    // The state is a set of bits, so the confirmation is tested with a mask and other bits may be
    // set beside it. Editing ends here so that the field is not left active next to the delete
    // button.
    if ((state & kStateShowingDeleteConfirmation) && detailTextField_)
        detailTextField_->endEditing(true);
}

bool TextFieldValueControllerCell::canBecomeFirstResponder() const {
    // The four first-responder overrides must test the same condition; otherwise the field could
    // take the focus while the cell answers for itself. When calls are forwarded but there is no
    // field, the answer is false.
    if (forwardsFirstResponder())
        return detailTextField_ && detailTextField_->canBecomeFirstResponder();
    return CustomTableViewCell::canBecomeFirstResponder();
}

bool TextFieldValueControllerCell::becomeFirstResponder() {
    if (forwardsFirstResponder())
        return detailTextField_ && detailTextField_->becomeFirstResponder();
    return CustomTableViewCell::becomeFirstResponder();
}

bool TextFieldValueControllerCell::resignFirstResponder() {
    if (forwardsFirstResponder())
        return detailTextField_ && detailTextField_->resignFirstResponder();
    return CustomTableViewCell::resignFirstResponder();
}

bool TextFieldValueControllerCell::isFirstResponder() const {
    if (forwardsFirstResponder())
        return detailTextField_ && detailTextField_->isFirstResponder();
    return CustomTableViewCell::isFirstResponder();
}

// ---------------------------------------------------------------- SimpleTextFieldValueControllerCell

void SimpleTextFieldValueControllerCell::configureWithLabel(const QString& label, const QVariant& value) {
    // The label text becomes the placeholder, and textLabel is left alone, since the field takes
    // up the whole row. A style without a detail label has no field to fill.
    DynamicTypeTextField* field = detailTextField();
    if (!field)
        return;
    field->setFont(FontUtils::helveticaNeueBody());
    field->setTextColor(ColorUtils::appPrimaryBlackColor());
    field->setText(value.toString());
    TextFieldDynamicType::setDynamicTypePlaceHolderText(*field, label);
}

void SimpleTextFieldValueControllerCell::setEditing(bool editing, bool animated) {
    TextFieldValueControllerCell::setEditing(editing, animated);
    // The base class has just hidden the field if the row is not editing, so this must come after
    // it to undo that.
    if (ui::Label* detail = detailTextLabel())
        detail->setHidden(true);
    if (DynamicTypeTextField* field = detailTextField())
        field->setHidden(false);
}

void SimpleTextFieldValueControllerCell::layoutSubviews() {
    TextFieldValueControllerCell::layoutSubviews();
    if (ui::Label* detail = detailTextLabel())
        detail->setHidden(true);
    // Repeated here because the field is created hidden outside editing, and a cell that never
    // went through setEditing would otherwise not show it.
    if (DynamicTypeTextField* field = detailTextField()) {
        field->setHidden(false);
        // Leaves 16 on either side: a row 320 wide gives a field 288 wide. Below 32 the width is
        // held at 0 instead of turning negative.
        field->setFrame(QRectF(16, 0, std::max(0.0, bounds().width() - 32), bounds().height()));
    }
}

// ---------------------------------------------------------------- TextViewValueControllerCell

class TextViewValueControllerCell::ViewDelegate : public ui::TextViewDelegate {
public:
    explicit ViewDelegate(TextViewValueControllerCell* cell)
        : cell_(cell) {}
    bool shouldBeginEditing(ui::TextView&) override { return cell_->textViewShouldBeginEditing(); }
    void didBeginEditing(ui::TextView&) override { cell_->textViewDidBeginEditing(); }
    void didEndEditing(ui::TextView&) override { cell_->textViewDidEndEditing(); }

private:
    TextViewValueControllerCell* cell_;
};

ui::Font TextViewValueControllerCell::detailViewFont() {
    return FontUtils::helveticaNeueBody();
}

double TextViewValueControllerCell::heightForCellEditing(bool editing, const std::optional<QString>& text,
                                                         double width) {
    // Only a missing text gives 0; an empty string still gets the margins and, while editing, the
    // minimum height.
    if (!text)
        return 0;
    // At width 320 the text wraps at 288. If it then measures 50, the row is 50 + 12 = 62 high,
    // and while editing 200 + 12 + 44 = 256. A text measuring 300 gives 356 while editing.
    double height = StringUtils::textSizeConstrainedToSize(*text, QSizeF(width - 2 * kHorizontalMargin, 0),
                                                           ui::LineBreakMode::WordWrap,
                                                           ui::TextAlignment::Left, detailViewFont().qfont())
                        .height();
    if (editing && height < 200)
        height = 200;
    return height + 2 * kVerticalMargin + (editing ? 44 : 0);
}

TextViewValueControllerCell::TextViewValueControllerCell(ui::TableViewCellStyle,
                                                         const QString& reuseIdentifier)
    : CustomTableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier)
    , viewDelegate_(std::make_shared<ViewDelegate>(this)) {
    setEditAlignment(1);
    // Called for its side effect: it fills detailTextView_, which is added to the content view
    // next.
    detailTextView();
    contentView()->addSubview(detailTextView_);
}

TextViewValueControllerCell::~TextViewValueControllerCell() {
    if (detailTextView_)
        detailTextView_->setDelegate({});
}

PlaceHolderTextView* TextViewValueControllerCell::detailTextView() {
    if (!detailTextView_) {
        detailTextView_ = std::make_shared<PlaceHolderTextView>();
        detailTextView_->setHidden(!isEditing());
        detailTextView_->setDelegate(viewDelegate_);
        // Scrolling is on only between textViewDidBeginEditing and textViewDidEndEditing;
        // otherwise drags are left to the table.
        detailTextView_->setScrollEnabled(false);
        // With no padding and no inset, the text wraps at the full frame width, just as the label
        // does and as heightForCellEditing measures it.
        detailTextView_->setLineFragmentPadding(0);
        detailTextView_->setTextContainerInset(ui::EdgeInsets());
    }
    return detailTextView_.get();
}

void TextViewValueControllerCell::setDataController(
    const std::shared_ptr<ViewControllerValueControllerProtocol>& controller,
    const ui::IndexPath& indexPath) {
    dataController_ = controller;
    dataIndexPath_ = indexPath;
}

void TextViewValueControllerCell::configureWithLabel(const QString& label, const QVariant& value) {
    const QString text = value.toString();
    const ui::Font font = detailViewFont();
    const QColor color = ColorUtils::appPrimaryBlackColor();
    // The value goes into both the text view and textLabel, which stand in for each other; the
    // label argument serves only as the placeholder.
    PlaceHolderTextView* view = detailTextView();
    view->setFont(font);
    view->setTextColor(color);
    view->setText(text);
    view->setPlaceholder(label);
    ui::Label* textLabel = this->textLabel();
    textLabel->setFont(font);
    textLabel->setTextColor(color);
    textLabel->setNumberOfLines(0);
    textLabel->setLineBreakMode(ui::LineBreakMode::WordWrap);
    // Each line in its own direction when the text mixes them.
    if (StringRTLSupport::checkIfNeedToConvertToBidiAttributedString(text))
        textLabel->setAttributedText(
            StringRTLSupport::convertToBidiAttributedStringWithColor(text, color, font));
    else
        textLabel->setText(text);
}

bool TextViewValueControllerCell::textViewShouldBeginEditing() {
    return !showingDeleteConfirmation();
}

void TextViewValueControllerCell::textViewDidBeginEditing() {
    const auto path = currentIndexPath(*this, dataIndexPath_);
    if (firstResponderController_ && path)
        firstResponderController_->setIndexPathForTextViewFirstResponder(*path);
    // The table stops scrolling while the text view scrolls its own content, so the two do not
    // compete for the same drag. textViewDidEndEditing must reverse both settings, or the table
    // would stay fixed.
    if (ui::TableView* table = TableViewCellUtils::tableView(*this))
        table->setScrollEnabled(false);
    detailTextView_->setScrollEnabled(true);
    // The guarded pointer turns null when the view is destroyed, so a block called after that does
    // nothing; it also does not keep the view alive.
    QPointer<ui::View> weakView(detailTextView_.get());
    setReleaseFirstResponderBlock([weakView] {
        if (weakView)
            weakView->resignFirstResponder();
    });
    setNeedsLayout();
}

void TextViewValueControllerCell::textViewDidEndEditing() {
    // The value goes out first, while the first-responder controller still holds this row's path;
    // that path is cleared only afterwards.
    auto controller = dataController_.lock();
    const auto path = currentIndexPath(*this, dataIndexPath_);
    if (controller && path)
        controller->setValueForIndexPath(detailTextView_->text(), *path);
    if (firstResponderController_)
        firstResponderController_->setIndexPathForTextViewFirstResponder(std::nullopt);
    detailTextView_->setScrollEnabled(false);
    if (ui::TableView* table = TableViewCellUtils::tableView(*this))
        table->setScrollEnabled(true);
    // The user may have scrolled down in a long text. With scrolling now off, they could not bring
    // its beginning back into view.
    detailTextView_->setContentOffset(QPointF());
    setReleaseFirstResponderBlock({});
    setNeedsLayout();
}

void TextViewValueControllerCell::setEditing(bool editing, bool animated) {
    CustomTableViewCell::setEditing(editing, animated);
    // Label and text view share one frame, so exactly one of them may be visible or their texts
    // would overlap.
    textLabel()->setHidden(isEditing());
    detailTextView()->setHidden(!isEditing());
}

void TextViewValueControllerCell::willTransitionToState(unsigned state) {
    CustomTableViewCell::willTransitionToState(state);
    if ((state & kStateShowingDeleteConfirmation) && detailTextView_)
        detailTextView_->endEditing(true);
}

void TextViewValueControllerCell::layoutSubviews() {
    CustomTableViewCell::layoutSubviews();
    const QSizeF content = contentView()->bounds().size();
    // Must use the same margins as heightForCellEditing: content of 320 by 62 leaves 288 by 50,
    // just the room for a text measuring 50. Aligning rounds outward to whole units, so a height
    // of 49.5 becomes 50 and does not cut the last line.
    const QRectF frame = QRectF(kHorizontalMargin, kVerticalMargin, content.width() - 2 * kHorizontalMargin,
                                content.height() - 2 * kVerticalMargin)
                             .toAlignedRect();
    detailTextView()->setFrame(frame);
    textLabel()->setFrame(frame);
    // Done after the frames are set. The direct use of detailTextView_ relies on the
    // detailTextView() call above, which creates the view if needed.
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        ViewRTLSupport::makeRTL(*textLabel());
        ViewRTLSupport::makeRTL(*detailTextView_);
    }
}

void EditTextViewValueControllerCell::setEditing(bool editing, bool animated) {
    TextViewValueControllerCell::setEditing(editing, animated);
    // Overrides the swap the base class has just made; called before it, these two lines would
    // have no effect outside editing.
    textLabel()->setHidden(true);
    detailTextView()->setHidden(false);
}

// ---------------------------------------------------------------- SwitchValueControllerCell

SwitchValueControllerCell::SwitchValueControllerCell(ui::TableViewCellStyle style,
                                                     const QString& reuseIdentifier)
    : SwitchCell(style, reuseIdentifier) {
    // The action is stored in the switch, so it must not rely on the cell still existing: the
    // guarded pointer is null once the cell is destroyed, and the toggle is then ignored.
    QPointer<ui::View> self(this);
    enabledSwitch()->addAction(ui::ControlEventValueChanged, [self](ui::Control& control) {
        if (auto* cell = dynamic_cast<SwitchValueControllerCell*>(self.data()))
            if (auto* view = dynamic_cast<SwitchView*>(&control))
                cell->switchToggled(*view);
    });
}

void SwitchValueControllerCell::switchToggled(SwitchView& view) {
    // The switch has already changed by now, so isOn() is the new state. If the screen or path is
    // missing, the switch keeps that state but nothing is reported.
    auto controller = dataController_.lock();
    const auto path = currentIndexPath(*this, dataIndexPath_);
    if (controller && path)
        controller->setValueForIndexPath(view.isOn(), *path);
}

void SwitchValueControllerCell::setDataController(
    const std::shared_ptr<ViewControllerValueControllerProtocol>& controller,
    const ui::IndexPath& indexPath) {
    dataController_ = controller;
    dataIndexPath_ = indexPath;
}

void SwitchValueControllerCell::configureWithLabel(const QString& label, const QVariant& value) {
    textLabel()->setText(label);
    textLabel()->setFont(FontUtils::helveticaNeueBody());
    textLabel()->setTextColor(ColorUtils::AppTitleColor());
    // An invalid QVariant converts to false, so a missing value shows as off.
    enabledSwitch()->setOn(value.toBool());
}

// ---------------------------------------------------------------- DeleteValueControllerCell

DeleteValueControllerCell::DeleteValueControllerCell(ui::TableViewCellStyle style,
                                                     const QString& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {}

void DeleteValueControllerCell::setDataController(
    const std::shared_ptr<ViewControllerValueControllerProtocol>& controller,
    const ui::IndexPath& indexPath) {
    dataController_ = controller;
    indexPath_ = indexPath;
    // Both branches set the accessory, because a reused cell may still carry the button from a
    // screen or row setup that allowed deletion. A null controller also leaves the row without a
    // button.
    if (controller && controller->respondsToDeleteIndexPath()) {
        accessoryViewDelete();
        setAccessoryView(accessoryViewDelete_);
    } else {
        setAccessoryView(nullptr);
    }
}

ui::Button* DeleteValueControllerCell::accessoryViewDelete() {
    // Made once and kept, so reconfiguring the cell reuses the same button. Its action finds the
    // cell through a guarded pointer and does nothing after the cell is destroyed.
    if (!accessoryViewDelete_) {
        QPointer<ui::View> self(this);
        accessoryViewDelete_ = ButtonUtils::accessoryViewDeleteButtonWithTarget([self] {
            if (auto* cell = dynamic_cast<DeleteValueControllerCell*>(self.data()))
                cell->deleteRow();
        });
    }
    return accessoryViewDelete_.get();
}

void DeleteValueControllerCell::deleteRow() {
    // The path is a copy and the controller is locked for the call, so both stay valid even if
    // deleting the row removes this cell from the table.
    const auto path = indexPath();
    if (auto controller = dataController_.lock(); controller && path)
        controller->deleteIndexPath(*path);
}

std::optional<ui::IndexPath> DeleteValueControllerCell::indexPath() const {
    return currentIndexPath(*this, indexPath_);
}

// The value is ignored: the row shows its label only and has nothing to edit.
void DeleteValueControllerCell::configureWithLabel(const QString& label, const QVariant&) {
    textLabel()->setText(label);
    textLabel()->setFont(FontUtils::helveticaNeueBody());
    textLabel()->setTextColor(ColorUtils::AppTitleColor());
}
