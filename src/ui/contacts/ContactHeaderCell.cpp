/*
 * Shows the head of a contact as wrapped labels with a photo and one action button, and in edit
 * mode as six text fields with a tappable photo. A whole header map comes in through
 * configureWithLabel; edits go back through the data controller as small maps holding just the
 * changed keys, so setDataController has to run before an edit can be sent. The persisted, VIP,
 * address, editing and VIP selection states together decide which button shows, and every change
 * to them ends in applyButtonVisibility. The row's height is computed without a cell by
 * cellHeightWithEditing, whose sums have to stay in step with layoutSubviews.
 */
#include "ui/contacts/ContactHeaderCell.h"

#include "contacts/ManagedObjectContact.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/OutsideText.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/ViewController.h"
#include "store/Settings.h"
#include "ui/contacts/ContactViewRows.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/IndicatorButtons.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/StringUtils+Measurement.h"
#include "ui/toolkit/ViewUtils.h"

#include <QtCore/QBuffer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
namespace H = ContactHeaderKeys;

namespace {

// The field keys by tag.
const std::array<const char16_t*, 6> kFieldKeys{H::contactFirstName, H::contactLastName,   H::contactJobTitle,
                                                H::contactOffice,    H::contactDepartment, H::contactCompany};
// Tags whose text goes back on every keystroke.
bool writesAsTyped(int tag) {
    // These are first name, last name and company. Job title, office and department are sent only
    // when their field ends editing.
    return tag == 0 || tag == 1 || tag == 5;
}

// A missing key and a null value both give a null string, so a partly filled header shows blanks.
QString textOf(const QVariantMap& header, const char16_t* key) {
    const QVariant value = header.value(QString::fromUtf16(key));
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// A missing key reads as false. A header without the persisted key is therefore treated as a
// contact that is not saved yet.
bool flagOf(const QVariantMap& header, const char16_t* key) {
    return header.value(QString::fromUtf16(key)).toBool();
}

// Empty text takes no height at all, so a missing job title leaves no blank line in the stack. The
// huge height limit leaves the width as the only thing that wraps the text.
double textHeight(const QString& text, const ui::Font& font, double width) {
    if (text.isEmpty())
        return 0;
    return StringUtils::textSizeConstrainedToSize(text, QSizeF(width, 1e6), ui::LineBreakMode::WordWrap,
                                                  ui::TextAlignment::Left, font.qfont())
        .height();
}

// Gives an empty array for a null image as well as for a failed write; didPickImage relies on that
// single check.
QByteArray pngOf(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return QByteArray();
    return data;
}

} // namespace

// Carries the fields' events to the cell. The cell owns this object and is pointed to by a raw
// pointer, so the delegate must not be called after the cell is gone; the cell's destructor sees
// to that.
class ContactHeaderCell::FieldDelegate : public ui::TextFieldDelegate {
public:
    explicit FieldDelegate(ContactHeaderCell* cell)
        : cell_(cell) {}
    // No field may take focus while the delete confirmation shows. willTransitionToState is the
    // other half: it ends the editing already under way.
    bool shouldBeginEditing(ui::TextField&) override { return !cell_->showingDeleteConfirmation(); }
    bool shouldChangeCharactersInRange(ui::TextField& field, fnd::Range range,
                                       const QString& replacement) override {
        // The field still holds the old text here, so the new text has to be worked out: with
        // "Ann" in the field and "a" typed at its end, "Anna" is sent.
        if (writesAsTyped(field.tag()))
            cell_->sendField(field.tag(), field.textByReplacing(range, replacement));
        return true;
    }
    bool shouldClear(ui::TextField& field) override {
        if (writesAsTyped(field.tag()))
            cell_->sendField(field.tag(), u""_s);
        return true;
    }
    // Runs for all six fields, so a first name already sent while typing is sent once more with
    // its final text.
    void didEndEditing(ui::TextField& field) override { cell_->sendField(field.tag(), field.text()); }

private:
    ContactHeaderCell* cell_;
};

// In edit mode the height is six field rows, whatever the header holds. Otherwise it follows the
// stacking in layoutSubviews: the same 8 at the top, the same fonts and the same text order. A
// change to one side without the other clips the text or leaves a gap.
double ContactHeaderCell::cellHeightWithEditing(bool editing, const QVariantMap& header, double width) {
    const double R = FontDynamicType::defaultScaledRowHeight();
    if (editing)
        return 6 * R;
    // The text column loses the offset on the left and 16 on the right, as in layoutSubviews. A
    // different width here would wrap the text at other places and give a wrong height.
    const double W = width - (kTextOffset + 16);
    double height = 8;
    height += textHeight(textOf(header, H::contactDisplayName), FontUtils::helveticaNeueLightHeadline(), W);
    height += textHeight(textOf(header, H::contactJobTitle), FontUtils::helveticaNeueBody(), W);
    for (const char16_t* key : {H::contactOffice, H::contactDepartment, H::contactCompany})
        height += textHeight(textOf(header, key), FontUtils::helveticaNeueCaption1(), W);
    // Wider than the rule in applyButtonVisibility, because the VIP selection mode is not known
    // here: each state that shows a button is covered, though the space can also stay empty, as
    // for an unsaved contact without an address in that mode.
    const bool buttonRow = !flagOf(header, H::contactPersisted) || flagOf(header, H::contactHasVipContact) ||
                           flagOf(header, H::contactHasEmailAddress);
    if (buttonRow)
        height += 44;
    // A short text still leaves room for the photo. Suppose the texts add up to 37 and reach below
    // the photo: 8 + 37 + 44 + 18 gives 107, and the button, placed at 45 + 16 = 61, has 46 left
    // below its top.
    return std::max(height, frameForThumbnailImage().bottom() + 8) + 18;
}

ContactHeaderCell::ContactHeaderCell(ui::TableViewCellStyle, const QString& reuseIdentifier)
    : CustomTableViewCell(ui::TableViewCellStyle::Subtitle, reuseIdentifier)
    , fieldDelegate_(std::make_shared<FieldDelegate>(this)) {
    // In the order of labels_: display name, job title, office, department, company. The key and
    // font arrays in configureWithLabel use the same order, so a new label has to be added at the
    // same place in all three.
    const std::array<const char16_t*, 5> categories{DynamicTypeHeadline, DynamicTypeBody, DynamicTypeCaption1,
                                                    DynamicTypeCaption1, DynamicTypeCaption1};
    for (size_t i = 0; i < labels_.size(); ++i) {
        auto label = std::make_shared<DynamicTypeLabel>();
        label->setNumberOfLines(0);
        label->setLineBreakMode(ui::LineBreakMode::WordWrap);
        label->setTextColor(i == 0 ? ColorUtils::appPrimaryBlackColor() : ColorUtils::AppTitleColor());
        label->setTypeCategory(QString::fromUtf16(categories[i]));
        label->setHidden(true);
        labels_[i] = label;
        contentView()->addSubview(label);
    }
    thumbnail_ = std::make_shared<ActionRingButton>();
    thumbnail_->setAccessibilityIdentifier(u"contactThumbnailButtonIdentifier"_s);
    thumbnail_->addAction(ui::ControlEventTouchUpInside, [this](ui::Control&) { thumbnailButtonPressed(); });
    // The photo reacts to taps only in edit mode; setEditing switches this on and off.
    thumbnail_->setUserInteractionEnabled(false);
    contentView()->addSubview(thumbnail_);

    const std::array<const char16_t*, 6> placeholders{u"First Name",      u"Last Name",  u"Job title",
                                                      u"Office location", u"Department", u"Company"};
    const std::array<const char16_t*, 6> identifiers{
        u"contactFirstNameFieldIdentifier",  u"contactLastNameFieldIdentifier",
        u"contactJobTitleFieldIdentifier",   u"contactOfficeLocationFieldIdentifier",
        u"contactDepartmentFieldIdentifier", u"contactCompanyFieldIdentifier"};
    // The tag is the index into fields_, kFieldKeys, the placeholders and the identifiers alike.
    // It is not the row on screen, which layoutOrder decides.
    for (int tag = 0; tag < 6; ++tag) {
        auto field = std::make_shared<DynamicTypeTextField>();
        field->setTag(tag);
        field->setTextColor(ColorUtils::appPrimaryBlackColor());
        field->setFont(FontUtils::helveticaNeueBody());
        field->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
        field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        field->setDelegate(fieldDelegate_);
        field->setPlaceholder(fnd::localized(placeholders[size_t(tag)]));
        field->setAccessibilityIdentifier(QString::fromUtf16(identifiers[size_t(tag)]));
        // Job title and department keep the field's default correction and capitalization; the
        // names, the office and the company are not autocorrected and start each word with a
        // capital.
        if (tag != 2 && tag != 4) {
            field->setAutocorrectionType(ui::TextAutocorrectionType::No);
            field->setAutocapitalizationType(ui::TextAutocapitalizationType::Words);
        }
        field->setHidden(true);
        if (tag != 5) {
            auto line = std::make_shared<SeparatorLineView>();
            line->setForegroundColor(ColorUtils::AppDisabledActionColor());
            line->setDotted(tag != 1);
            line->addToBottomOfView(*field);
        }
        fields_[size_t(tag)] = field;
        contentView()->addSubview(field);
    }

    // The callback is looked up at the time of the press, so the owner may set it after
    // construction; without one the press does nothing.
    save_ = ButtonUtils::importButtonWithTarget<DynamicTypeButton>([this] {
        if (saveContactAction)
            saveContactAction();
    });
    save_->setTitle(fnd::localized(u"Save to Contacts"));
    save_->setTitleColor(ColorUtils::AppPrimaryActionColor());
    save_->setAccessibilityIdentifier(u"contactSaveToContactsButtonIdentifier"_s);
    addVip_ = ButtonUtils::vipImportButtonWithTarget<DynamicTypeButton>([this] {
        if (!addToVipAction)
            return;
        addToVipAction();
        // The buttons swap at once, without waiting for the header to be configured again. When no
        // action is set the lambda has already returned, so the state does not change without one.
        setHasVipContact(true, true);
    });
    addVip_->setAccessibilityIdentifier(u"contactAddToVipButtonIdentifier"_s);
    removeVip_ = ButtonUtils::vipButtonWithTarget<DynamicTypeButton>([this] {
        if (!removeVipAction)
            return;
        removeVipAction();
        setHasVipContact(false, true);
    });
    removeVip_->setAccessibilityIdentifier(u"contactRemoveVipButtonIdentifier"_s);
    for (const auto& button : {save_, addVip_, removeVip_}) {
        button->setHidden(true);
        contentView()->addSubview(button);
    }
}

// Something else may still hold a field when the cell dies. Without this its next event would go
// through the delegate to a destroyed cell.
ContactHeaderCell::~ContactHeaderCell() {
    for (const auto& field : fields_)
        field->setDelegate({});
}

DynamicTypeTextField* ContactHeaderCell::field(int tag) const {
    return tag >= 0 && tag < 6 ? fields_[size_t(tag)].get() : nullptr;
}

void ContactHeaderCell::setDataController(
    const std::shared_ptr<ViewControllerValueControllerProtocol>& controller,
    const ui::IndexPath& indexPath) {
    // Kept weakly: once the controller is gone, edits are dropped silently. The path is stored as
    // given, so a cell reused for another row needs a new call, or its edits go to the old row.
    dataController_ = controller;
    dataIndexPath_ = indexPath;
}

void ContactHeaderCell::configureWithLabel(const QString&, const QVariant& value) {
    const QVariantMap header = value.toMap();
    // Has to be read before any flag below changes. A new cell has both VIP buttons hidden, so its
    // first configuration does not fade; a cell that already shows one of them fades when the
    // other takes its place.
    const bool oneVipButtonShown = addVip_->isHidden() != removeVip_->isHidden();
    for (int tag = 0; tag < 6; ++tag)
        fields_[size_t(tag)]->setText(textOf(header, kFieldKeys[size_t(tag)]));
    const std::array<const char16_t*, 5> labelKeys{H::contactDisplayName, H::contactJobTitle,
                                                   H::contactOffice, H::contactDepartment, H::contactCompany};
    const std::array<ui::Font, 5> fonts{FontUtils::helveticaNeueLightHeadline(),
                                        FontUtils::helveticaNeueBody(), FontUtils::helveticaNeueCaption1(),
                                        FontUtils::helveticaNeueCaption1(),
                                        FontUtils::helveticaNeueCaption1()};
    for (size_t i = 0; i < labels_.size(); ++i) {
        // The isolates keep the direction of the contact's text from affecting its surroundings.
        // showMenuForPoint takes them off again before copying.
        labels_[i]->setText(fnd::isolatedOutsideText(textOf(header, labelKeys[i])));
        labels_[i]->setFont(fonts[i]);
        labels_[i]->setHidden(isEditing() || labels_[i]->text().isEmpty());
    }
    for (const auto& field : fields_)
        field->setFont(FontUtils::helveticaNeueBody());
    save_->setFont(FontUtils::helveticaNeueBody());
    pictureData_ = header.value(QString::fromUtf16(H::contactPictureData)).toByteArray();
    setThumbnailData(header.value(QString::fromUtf16(H::contactThumbnailData)).toByteArray());
    contactPersisted_ = flagOf(header, H::contactPersisted);
    // contactPersisted_ must be set before this call, which already recomputes the buttons from
    // it. The address flag follows only afterwards, which is why applyButtonVisibility runs a
    // second time below.
    setHasVipContact(flagOf(header, H::contactHasVipContact), oneVipButtonShown);
    hasEmailAddress_ = flagOf(header, H::contactHasEmailAddress);
    applyButtonVisibility();
    setNeedsLayout();
}

// ---------------------------------------------------------------- buttons

void ContactHeaderCell::applyButtonVisibility() {
    // At most one of the three buttons is left showing. A saved contact with an address offers
    // adding to the VIPs, and removal once it is one. An unsaved contact offers saving, except in
    // VIP selection mode, where adding takes its place if there is an address. In edit mode all
    // three are hidden.
    save_->setHidden(contactPersisted_ || isEditing() || vipSelectMode_);
    const bool addHidden =
        isEditing() || hasVipContact_ || (!contactPersisted_ && !vipSelectMode_) || !hasEmailAddress_;
    addVip_->setHidden(addHidden);
    removeVip_->setHidden(isEditing() || !hasVipContact_ || !contactPersisted_);
}

void ContactHeaderCell::setVipSelectMode(bool mode) {
    vipSelectMode_ = mode;
    applyButtonVisibility();
}

void ContactHeaderCell::setContactPersisted(bool persisted) {
    contactPersisted_ = persisted;
    applyButtonVisibility();
}

void ContactHeaderCell::setHasEmailAddress(bool has) {
    hasEmailAddress_ = has;
    applyButtonVisibility();
}

void ContactHeaderCell::setHasVipContact(bool has, bool animated) {
    // The fade depends on what was really visible, not on the flag: in edit mode both buttons stay
    // hidden, so a changed flag moves nothing.
    const bool wasAddShown = !addVip_->isHidden(), wasRemoveShown = !removeVip_->isHidden();
    hasVipContact_ = has;
    applyButtonVisibility();
    const bool addShown = !addVip_->isHidden(), removeShown = !removeVip_->isHidden();
    if (!animated)
        return;
    // A swap of the two buttons cross-fades.
    if (wasAddShown && !addShown && removeShown && !wasRemoveShown) {
        // applyButtonVisibility has already put the buttons in their final state, so the starting
        // state is restored first to give the fade something to fade from.
        addVip_->setHidden(false);
        removeVip_->setHidden(true);
        ViewUtils::animateCrossFadeToVisibleView(removeVip_, addVip_);
    } else if (wasRemoveShown && !removeShown && addShown && !wasAddShown) {
        removeVip_->setHidden(false);
        addVip_->setHidden(true);
        ViewUtils::animateCrossFadeToVisibleView(addVip_, removeVip_);
    }
}

// ---------------------------------------------------------------- photo

void ContactHeaderCell::setThumbnailData(const QByteArray& data) {
    if (!data.isEmpty()) {
        // Drawn at the photo's size whatever the picture's pixels (the initials come at twice it).
        const QImage pixels = QImage::fromData(data);
        // If the frame were 48 wide, a picture of 96 pixels would get scale 2 and be drawn 48
        // wide. The lower limit of 1 keeps a smaller picture from being enlarged.
        const double scale = std::max(1.0, pixels.width() / frameForThumbnailImage().width());
        thumbnail_->setImage(ImageUtils::roundedImage(ui::Image(pixels, scale)));
        thumbnail_->setActionRingHidden(false);
    } else {
        // No picture: the add-photo image, else (no such image installed) the contacts' drawn
        // placeholder, which the photo button replaces.
        ui::Image add = ui::Image::imageNamed(u"ico_contacts_add"_s);
        if (add.isNull()) {
            const QImage placeholder = ManagedObjectContact::defaultThumbnail();
            add =
                ui::Image(placeholder, std::max(1.0, placeholder.width() / frameForThumbnailImage().width()));
        }
        thumbnail_->setImage(add);
        thumbnail_->setActionRingHidden(true);
    }
    // layoutSubviews only positions the photo button and keeps its current size, so the size has
    // to be settled here after each change of image.
    ButtonUtils::sizeForDefaultImage(*thumbnail_);
    thumbnail_->setNeedsLayout();
    thumbnail_->update();
    // Besides the display this decides whether the photo sheet offers "Delete Photo".
    thumbnailData_ = data;
}

void ContactHeaderCell::thumbnailButtonPressed() {
    const auto presenter = presenter_.lock();
    if (!presenter)
        return;
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    sheet->viewController = presenter;
    // The sheet, the permission question and the picker all answer later, when the cell may be
    // gone. Their callbacks hold it weakly and do nothing in that case.
    std::weak_ptr<ContactHeaderCell> weak = std::static_pointer_cast<ContactHeaderCell>(sharedView());
    if (imagePicker_ && imagePicker_->isSourceTypeAvailable(media::ImagePickerSourceType::Camera))
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(u"Take a Photo"), CustomActionSheetAction::StyleDefault, [weak](auto&) {
                ApplicationUtils::requestCameraAccessWithAccessBlock([weak] {
                    if (auto self = weak.lock())
                        self->pickFrom(int(media::ImagePickerSourceType::Camera));
                });
            }));
    sheet->addAction(CustomActionSheetAction::actionWithTitle(
        fnd::localized(u"Choose Photo"), CustomActionSheetAction::StyleDefault, [weak](auto&) {
            ApplicationUtils::requestCameraRollAccessWithAccessBlock([weak] {
                if (auto self = weak.lock())
                    self->pickFrom(int(media::ImagePickerSourceType::PhotoLibrary));
            });
        }));
    if (!thumbnailData_.isEmpty())
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            fnd::localized(u"Delete Photo"), CustomActionSheetAction::StyleDestructive, [weak](auto&) {
                // Clears the picture and the thumbnail together, here and in the data, so that
                // neither is left behind without the other.
                if (auto self = weak.lock()) {
                    self->pictureData_.clear();
                    self->setThumbnailData(QByteArray());
                    self->sendPicture(QByteArray(), QByteArray());
                }
            }));
    ui::NavigationController* navigation = presenter->navigationController();
    if (navigation && NavigationControllerActionSheets::actionSheetsInPopover(*navigation))
        sheet->showFromCenterOfView(*thumbnail_, 1 | 2, true);
    else
        sheet->showInView(navigation ? *navigation->view() : *presenter->view());
}

void ContactHeaderCell::pickFrom(int source) {
    // Checked again although the sheet was shown from a presenter: the permission answer can
    // arrive after that screen has closed.
    const auto presenter = presenter_.lock();
    if (!presenter || !imagePicker_)
        return;
    std::weak_ptr<ContactHeaderCell> weak = std::static_pointer_cast<ContactHeaderCell>(sharedView());
    imagePicker_->pickImage(*presenter, media::ImagePickerSourceType(source),
                            [weak](std::optional<ui::ImagePickerInfo> picked) {
                                if (auto self = weak.lock(); self && picked)
                                    self->didPickImage(*picked);
                            });
}

void ContactHeaderCell::didPickImage(const ui::ImagePickerInfo& info) {
    const ui::Image upright = ImageUtils::imageFromImagePickerInfoDictionary(info);
    // Both versions are made before anything is stored or sent. If either fails, the old photo
    // stays in the cell and in the data.
    const QByteArray picture = pngOf(upright.qimage());
    const QByteArray thumbnail = ImageUtils::thumbnailImageWithWidthHeight(upright, 48, 48);
    if (picture.isEmpty() || thumbnail.isEmpty()) {
        TVN_LOG(TVNLOG_WARNING, u"The picked picture could not be read");
        return;
    }
    pictureData_ = picture;
    setThumbnailData(thumbnail);
    sendPicture(picture, thumbnail);
}

void ContactHeaderCell::sendPicture(const QByteArray& picture, const QByteArray& thumbnail) {
    auto controller = dataController_.lock();
    if (!controller || !dataIndexPath_)
        return;
    QVariantMap header;
    // Both keys are always present. An empty array goes out as an invalid QVariant under its key,
    // so deleting a photo is an explicit change and not a missing entry.
    header.insert(QString::fromUtf16(H::contactThumbnailData),
                  thumbnail.isEmpty() ? QVariant() : QVariant(thumbnail));
    header.insert(QString::fromUtf16(H::contactPictureData),
                  picture.isEmpty() ? QVariant() : QVariant(picture));
    controller->setValueForIndexPath(header, *dataIndexPath_);
}

void ContactHeaderCell::sendField(int tag, const QString& text) {
    auto controller = dataController_.lock();
    if (!controller || !dataIndexPath_ || tag < 0 || tag >= 6)
        return;
    QVariantMap header;
    header.insert(QString::fromUtf16(kFieldKeys[size_t(tag)]), text.isNull() ? QVariant() : QVariant(text));
    controller->setValueForIndexPath(header, *dataIndexPath_);
}

// ---------------------------------------------------------------- editing and layout

void ContactHeaderCell::setEditing(bool editing, bool animated) {
    // The base class comes first because everything below asks isEditing(). Labels and fields are
    // never shown together. The labels keep the text of the last configureWithLabel, so typed text
    // appears in them only after the cell is configured again.
    CustomTableViewCell::setEditing(editing, animated);
    thumbnail_->setUserInteractionEnabled(isEditing());
    for (const auto& label : labels_)
        label->setHidden(isEditing() || label->text().isEmpty());
    for (const auto& field : fields_)
        field->setHidden(!isEditing());
    applyButtonVisibility();
    setNeedsLayout();
}

void ContactHeaderCell::willTransitionToState(unsigned state) {
    CustomTableViewCell::willTransitionToState(state);
    // The delete confirmation is about to cover the row, so open fields are closed first; nothing
    // may stay in editing that shouldBeginEditing would refuse.
    if (state & kStateShowingDeleteConfirmation)
        for (const auto& field : fields_)
            field->endEditing(true);
}

// The position in the array is the row and the value is the field's tag. With last name first, row
// 0 holds tag 1. layoutSubviews and mousePressEvent both use this, so a press reaches the field
// drawn in that row.
std::array<int, 6> ContactHeaderCell::layoutOrder() const {
    if (Settings::isContactsDisplayOrderFirstLast())
        return {0, 1, 2, 3, 4, 5};
    return {1, 0, 2, 3, 4, 5};
}

void ContactHeaderCell::mousePressEvent(QMouseEvent* event) {
    // In edit mode a press on the bare row starts editing the field of the row under it.
    if (isEditing() && event->button() == Qt::LeftButton) {
        const double R = FontDynamicType::defaultScaledRowHeight();
        const QPointF point = convertPointToView(event->position() + bounds().topLeft(), contentView());
        // With rows of 50, a press at 120 gives row 2, the job title. Rounding down matters just
        // above the content: -0.3 becomes -1 and is rejected, while a plain cast would turn it
        // into row 0.
        const int row = R > 0 ? int(std::floor(point.y() / R)) : -1;
        if (row >= 0 && row < 6) {
            event->accept();
            fields_[size_t(layoutOrder()[size_t(row)])]->becomeFirstResponder();
            return;
        }
    }
    CustomTableViewCell::mousePressEvent(event);
}

void ContactHeaderCell::layoutSubviews() {
    CustomTableViewCell::layoutSubviews();
    contentView()->setFrame(bounds());
    // Measured from the content view's left edge, so the text column starts at kTextOffset in the
    // cell wherever the content view begins.
    const double x = kTextOffset - contentView()->frame().left();
    const double width = bounds().width() - x - 16;
    thumbnail_->setFrame(QRectF(frameForThumbnailImage().topLeft(), thumbnail_->frame().size()));
    const bool onlyName = !isEditing() && std::all_of(labels_.begin() + 1, labels_.end(),
                                                      [](const auto& l) { return l->isHidden(); });
    std::vector<ui::View*> placed{thumbnail_.get()};
    // The labels stacked from the top (what the row's height counts); the buttons go below them, also
    // when only the name shows (centred on the picture): a contact with nothing but a name still
    // offers "Save to Contacts" and the VIP buttons.
    double y = 8;
    for (const auto& label : labels_) {
        // A hidden label gets no height, so those after it move up.
        const double height = label->isHidden() ? 0 : textHeight(label->text(), label->font(), width);
        label->setFrame(QRectF(x, y, width, height));
        y += height;
        placed.push_back(label.get());
    }
    if (onlyName) {
        // Only the name moves; y keeps the height of the stack, so the buttons stay where the
        // row's height expects them.
        DynamicTypeLabel* name = labels_[0].get();
        const double height = name->frame().height();
        name->setFrame(QRectF(x, frameForThumbnailImage().center().y() - height / 2, width, height));
    }
    const double buttonsX = x - 5;
    const double buttonsY = y + 16;
    // All three get the same origin, which works because applyButtonVisibility shows at most one
    // of them. The width is cut at the cell's right edge, and a low button still gets a height of
    // 24.
    for (const auto& button : {save_, addVip_, removeVip_}) {
        const QSizeF size = button->sizeThatFits(QSizeF(bounds().width() - buttonsX, 44));
        const double imageHeight = std::max(size.height(), 24.0);
        button->setFrame(
            QRectF(buttonsX, buttonsY, std::min(size.width(), bounds().width() - buttonsX), imageHeight));
        placed.push_back(button.get());
    }
    const double R = FontDynamicType::defaultScaledRowHeight();
    const auto order = layoutOrder();
    for (size_t row = 0; row < order.size(); ++row) {
        // Placed by row and not by tag: with rows of 44, the field in row 2 starts at 88. Hidden
        // fields are placed too, so they are ready when editing begins.
        auto& field = fields_[size_t(order[row])];
        field->setFrame(QRectF(x, double(row) * R, width, R));
        placed.push_back(field.get());
    }
    // Mirroring comes last, since it needs the final frames and a later setFrame would undo it. A
    // view added to this layout has to go into placed as well, or it keeps its left-to-right
    // position.
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        for (ui::View* view : placed)
            ViewRTLSupport::makeRTL(*view);
}

// ---------------------------------------------------------------- copy

void ContactHeaderCell::showMenuForPoint(const QPointF& point) {
    // Cleared first, so a press that hits no label cannot leave the text of an earlier one to be
    // copied.
    labelToCopy_.clear();
    const QPointF inContent = convertPointToView(point, contentView());
    for (const auto& subview : contentView()->subviews()) {
        auto* label = dynamic_cast<ui::Label*>(subview.get());
        if (!label || label->isHidden() || !label->frame().contains(inContent))
            continue;
        const QString text = fnd::withoutIsolates(label->text()).trimmed();
        if (text.isEmpty())
            return;
        // Kept until performAction, which runs only when the menu item is chosen.
        labelToCopy_ = text;
        auto& menu = ui::MenuController::sharedMenuController();
        menu.setMenuVisible(false);
        // The label's frame spans the whole text column, so the menu points at the middle of the
        // width the text really needs. Otherwise it would float far to the right of a short name.
        const QSizeF fitting = label->sizeThatFits(label->bounds().size());
        const QPointF at = label->convertPointToView(
            QPointF(fitting.width() / 2, label->font().ascender() - label->font().capHeight()), this);
        menu.showMenu(this, mapToGlobal(at.toPoint()), this);
        return;
    }
}

bool ContactHeaderCell::canPerformAction(const QString& action) {
    return action == QString::fromUtf16(ui::MenuController::kCopyAction);
}

void ContactHeaderCell::performAction(const QString& action) {
    if (!canPerformAction(action))
        return;
    // Returning here leaves the clipboard's present content alone instead of replacing it with
    // nothing.
    if (labelToCopy_.isEmpty()) {
        TVN_LOG(TVNLOG_WARNING,
                u"Copy on the contact header cell returned a zero length string - not copying to pasteboard");
        return;
    }
    QGuiApplication::clipboard()->setText(labelToCopy_);
}
