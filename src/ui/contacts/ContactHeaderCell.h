// The header row of the contact screen: in view mode the contact's photo (or initials), display
// name, job title, office, department and company, and up to three buttons: "Save to Contacts" (a
// contact that is not stored yet), "Add to VIPs" and "VIP" (remove from the VIPs); in edit mode the
// photo as a button that changes the picture (take a photo, choose one, delete it) and six fields
// (first and last name in the display order of the settings, job title, office, department,
// company), one row each.
//
// The cell exchanges its data with the screen as the header dictionary (ContactHeaderKeys): the
// screen fills it with configureWithLabel; the cell sends one-key dictionaries back through the
// screen's setValueForIndexPath (first name, last name and company on every keystroke, every field
// when its editing ends), and the picture and its 48 x 48 thumbnail together (both nil when the photo
// is deleted). Its text offset (74) is the text column of the property cells too. Main thread only.
#pragma once

#include "platform/ui/MenuController.h"
#include "ui/toolkit/CustomTableViewCell.h"
#include "ui/toolkit/ValueControllerCells.h"

#include <QtCore/QByteArray>
#include <QtCore/QVariantMap>
#include <array>
#include <functional>
#include <memory>

class ActionRingButton;
class DynamicTypeButton;
class DynamicTypeLabel;
class DynamicTypeTextField;
namespace media {
class ImagePicker;
}

class ContactHeaderCell : public CustomTableViewCell,
                          public CellValueControllerProtocol,
                          public ui::MenuTarget {
public:
    static QRectF frameForThumbnailImage() { return QRectF(16, 10, 48, 48); }
    static constexpr double kTextOffset = 74;
    // Edit mode: six rows; view mode: the texts at the text column's width plus the button row,
    // at least the photo's height, plus 18.
    static double cellHeightWithEditing(bool editing, const QVariantMap& header, double width);

    explicit ContactHeaderCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Subtitle,
                               const QString& reuseIdentifier = {});
    ~ContactHeaderCell() override;

    void setDataController(const std::shared_ptr<ViewControllerValueControllerProtocol>& controller,
                           const ui::IndexPath& indexPath) override;
    // The label is ignored; the value is the header dictionary.
    void configureWithLabel(const QString& label, const QVariant& value) override;

    // Where the photo sheet and the picker show (the screen), and the picture source.
    void setPresenter(const std::weak_ptr<ui::ViewController>& presenter) { presenter_ = presenter; }
    void setImagePicker(std::shared_ptr<media::ImagePicker> picker) { imagePicker_ = std::move(picker); }

    // The three buttons' actions (empty: the button does nothing).
    std::function<void()> saveContactAction, addToVipAction, removeVipAction;

    void setVipSelectMode(bool mode);
    void setContactPersisted(bool persisted);
    void setHasEmailAddress(bool has);
    void setHasVipContact(bool has, bool animated = true);
    bool hasVipContact() const { return hasVipContact_; }

    void setThumbnailData(const QByteArray& data);
    const QByteArray& thumbnailData() const { return thumbnailData_; }
    const QByteArray& pictureData() const { return pictureData_; }

    // Parts (tests find them by their identifiers too).
    DynamicTypeLabel* displayNameLabel() const { return labels_[0].get(); }
    DynamicTypeLabel* jobTitleLabel() const { return labels_[1].get(); }
    ActionRingButton* thumbnailButton() const { return thumbnail_.get(); }
    // Tags 0 to 5: first name, last name, job title, office, department, company.
    DynamicTypeTextField* field(int tag) const;
    DynamicTypeButton* saveToContactsButton() const { return save_.get(); }
    DynamicTypeButton* addToVipButton() const { return addVip_.get(); }
    DynamicTypeButton* removeVipButton() const { return removeVip_.get(); }

    void setEditing(bool editing, bool animated) override;
    void willTransitionToState(unsigned state) override;
    void layoutSubviews() override;

    // The photo's sheet: "Take a Photo" (with a camera), "Choose Photo", "Delete Photo" (with a
    // photo).
    void thumbnailButtonPressed();
    // The picked picture: upright, its PNG as the picture and a 48 x 48 PNG thumbnail, both sent.
    void didPickImage(const struct ui::ImagePickerInfo& info);

    // The copy menu of the label under the point (cell coordinates); nothing over an empty one.
    void showMenuForPoint(const QPointF& point);
    bool canPerformAction(const QString& action) override;
    void performAction(const QString& action) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    class FieldDelegate;
    void applyButtonVisibility();
    void sendPicture(const QByteArray& picture, const QByteArray& thumbnail);
    void sendField(int tag, const QString& text);
    void pickFrom(int source);
    // The field order of the layout: the two name fields by the display order, then the others.
    std::array<int, 6> layoutOrder() const;

    std::weak_ptr<ViewControllerValueControllerProtocol> dataController_;
    std::optional<ui::IndexPath> dataIndexPath_;
    std::weak_ptr<ui::ViewController> presenter_;
    std::shared_ptr<media::ImagePicker> imagePicker_;
    std::array<std::shared_ptr<DynamicTypeLabel>, 5> labels_; // name, job, office, department, company
    std::shared_ptr<ActionRingButton> thumbnail_;
    std::array<std::shared_ptr<DynamicTypeTextField>, 6> fields_;
    std::shared_ptr<DynamicTypeButton> save_, addVip_, removeVip_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    QByteArray thumbnailData_, pictureData_;
    QString labelToCopy_;
    bool contactPersisted_ = false;
    bool hasVipContact_ = false;
    bool hasEmailAddress_ = false;
    bool vipSelectMode_ = false;
};
