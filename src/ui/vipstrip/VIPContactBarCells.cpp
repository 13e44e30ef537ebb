/*
 * Draws the cells of a contact bar: one that stands for all contacts, one for a single contact and
 * one for adding. The cells share a layout of a square with a centred round picture and, where
 * there is one, a caption below. The first two take state from configureCell, from the highlight
 * and selection setters and from layout attributes, and each of these ends in
 * configureForContentAndState, which derives colours and ring visibility. State must therefore be
 * stored before that call. The contact cell also keeps state in its views, namely the initials
 * text and the badge's alpha.
 */
#include "ui/vipstrip/VIPContactBarCells.h"

#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedVIPContact.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/OutsideText.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/vipstrip/VIPContactBarGridLayout.h"

namespace {
constexpr double kRingWidth = 1.5;
// Applies to a contact's own photo while it is not selected. Initials and the default picture show
// selection by colour or by another image instead.
constexpr double kDimmedPhotoAlpha = 0.6;

// Used for both the cell's size and the caption's frame, so the caption fits the cell exactly.
double captionHeight() {
    return FontUtils::viewHeight(FontUtils::helveticaNeueCaption4());
}
} // namespace

// ---- VIPContactBarCell

QSizeF VIPContactBarCell::cellSize() {
    return QSizeF(kWidth, kWidth + captionHeight());
}

// The radius gives a circle only at a size of kWidth by kWidth, which layoutFocusRing sets. The
// ring covers the picture, so it takes no touches itself. The caller adds it as a subview.
std::shared_ptr<ui::View> VIPContactBarCell::focusRing() {
    auto ring = std::make_shared<ui::View>();
    ring->setBackgroundColor(Qt::transparent);
    ring->setCornerRadius(kWidth / 2);
    ring->setBorder(kRingWidth, ColorUtils::AppPrimaryActionColor());
    ring->setUserInteractionEnabled(false);
    return ring;
}

void VIPContactBarCell::layoutFocusRing(ui::View& view) const {
    view.setFrame(QRectF(0, 0, kWidth, kWidth));
}

void VIPContactBarCell::layoutViewAsThumbnail(ui::View& view) const {
    // Half of the spare width goes to each side: a width of 60 and a diameter of 48 would give an
    // inset of 6.
    const double inset = (kWidth - kThumbnailDiameter) / 2;
    view.setFrame(QRectF(inset, inset, kThumbnailDiameter, kThumbnailDiameter));
}

void VIPContactBarCell::layoutViewAsLabel(ui::View& view) const {
    // Starts right below the square of the ring and takes the cell's actual width.
    view.setFrame(QRectF(0, kWidth, bounds().width(), captionHeight()));
}

// ---- VIPContactBarSelectAllCell

VIPContactBarSelectAllCell::VIPContactBarSelectAllCell()
    : all_(std::make_shared<ui::Label>())
    , label_(std::make_shared<ui::Label>())
    , focusRing_(focusRing())
    , nonFocusRing_(std::make_shared<ui::View>(QRectF(0, 0, kThumbnailDiameter, kThumbnailDiameter))) {
    setAccessibilityIdentifier(QStringLiteral("VIPContactBarSelectAllCell"));
    all_->setCornerRadius(kThumbnailDiameter * 0.5);
    all_->setTextAlignment(ui::TextAlignment::Center);
    all_->setText(fnd::localized(u"All"));
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setText(fnd::localized(u"All"));
    nonFocusRing_->setCornerRadius(kThumbnailDiameter / 2);
    nonFocusRing_->setBorder(1.0, ColorUtils::AppPrimaryActionColor());
    nonFocusRing_->setBackgroundColor(Qt::transparent);
    nonFocusRing_->setHidden(true);
    nonFocusRing_->setUserInteractionEnabled(false);
    // The list needs one element type, so the labels are converted to view pointers.
    for (const std::shared_ptr<ui::View>& view :
         {std::shared_ptr<ui::View>(all_), std::shared_ptr<ui::View>(label_), focusRing_, nonFocusRing_})
        addSubview(view);
    // Gives the new cell its fonts, colours and rings before any configuration arrives. It also
    // replaces the hidden flag set on the thin ring above.
    configureForContentAndState();
}

// The flag is also written by applyLayoutAttributes, so whichever of the two ran last decides.
void VIPContactBarSelectAllCell::configureCell(bool highlightAllContacts) {
    highlightAllContacts_ = highlightAllContacts;
    configureForContentAndState();
    setNeedsLayout();
}

// One reason is enough: while all contacts are highlighted, the cell stays active even after its
// own selection ends.
bool VIPContactBarSelectAllCell::isActive() const {
    return isHighlighted() || isSelected() || highlightAllContacts_;
}

void VIPContactBarSelectAllCell::configureForContentAndState() {
    const bool active = isActive();
    all_->setFont(FontUtils::helveticaNeueFixed16());
    all_->setBackgroundColor(active ? ColorUtils::AppPrimaryActionColor() : QColor(Qt::transparent));
    all_->setTextColor(active ? ColorUtils::AppPrimaryContrastActionColor()
                              : ColorUtils::AppPrimaryActionColor());
    label_->setTextColor(active ? ColorUtils::AppPrimaryActionColor() : ColorUtils::AppTitleColor());
    label_->setFont(FontUtils::helveticaNeueCaption4());
    // The two rings take opposite values, so exactly one of them shows at a time.
    focusRing_->setHidden(!active);
    nonFocusRing_->setHidden(active);
}

void VIPContactBarSelectAllCell::setHighlighted(bool highlighted) {
    // The base goes first because isActive reads the highlight flag back from it.
    VIPContactBarCell::setHighlighted(highlighted);
    configureForContentAndState();
}

void VIPContactBarSelectAllCell::setSelected(bool selected) {
    VIPContactBarCell::setSelected(selected);
    configureForContentAndState();
}

void VIPContactBarSelectAllCell::applyLayoutAttributes(const ui::CollectionViewLayoutAttributes& attributes) {
    VIPContactBarCell::applyLayoutAttributes(attributes);
    // Must be stored before the next call, which reads it through isActive.
    highlightAllContacts_ = VIPContactBarGridAttributes::selectAllContacts(attributes);
    configureForContentAndState();
}

void VIPContactBarSelectAllCell::layoutSubviews() {
    VIPContactBarCell::layoutSubviews();
    layoutFocusRing(*focusRing_);
    layoutViewAsThumbnail(*all_);
    layoutViewAsLabel(*label_);
    // This ring keeps the size from the constructor and only its centre moves. The All circle must
    // have its frame by now, or the ring would be centred on an old place.
    QRectF ring = nonFocusRing_->frame();
    ring.moveCenter(all_->frame().center());
    nonFocusRing_->setFrame(ring);
}

// ---- VIPContactBarContactCell

VIPContactBarContactCell::VIPContactBarContactCell()
    : thumbnail_(std::make_shared<ui::ImageView>())
    , initials_(std::make_shared<ui::Label>())
    , label_(std::make_shared<ui::Label>())
    , deleteThumbnail_(std::make_shared<ui::ImageView>())
    , focusRing_(focusRing())
    , pendingImage_(ui::Image::imageNamed(QStringLiteral("ico_remove")))
    , deletingImage_(ui::Image::imageNamed(QStringLiteral("ico_remove_fill"))) {
    setAccessibilityIdentifier(QStringLiteral("VIPContactBarContactCell"));
    thumbnail_->setContentMode(ui::ContentMode::Center);
    initials_->setTextAlignment(ui::TextAlignment::Center);
    initials_->setTextColor(ColorUtils::AppPrimaryContrastActionColor());
    initials_->setCornerRadius(kThumbnailDiameter / 2);
    label_->setTextAlignment(ui::TextAlignment::Center);
    deleteThumbnail_->setImage(pendingImage_);
    deleteThumbnail_->setContentMode(ui::ContentMode::Center);
    // The badge is hidden by alpha rather than by the hidden flag, because
    // configureForContentAndState reads this alpha to decide about the focus ring.
    deleteThumbnail_->setAlpha(0);
    for (const std::shared_ptr<ui::View>& view :
         {std::shared_ptr<ui::View>(thumbnail_), std::shared_ptr<ui::View>(initials_),
          std::shared_ptr<ui::View>(label_), std::shared_ptr<ui::View>(deleteThumbnail_), focusRing_})
        addSubview(view);
}

// The label's text is the only record of whether initials are in use, so it must be set before
// anything that calls this.
bool VIPContactBarContactCell::hasInitials() const {
    return !initials_->text().isEmpty();
}

// Chooses one of three faces: the contact's photo, else its initials, else the default picture. A
// missing contact has neither photo nor initials, so it gets the default picture and an empty
// name.
void VIPContactBarContactCell::configureCell(const Values& values) {
    const auto contact = values.vipContact ? values.vipContact->contact() : nullptr;
    // Only picture data of the contact's own counts here (the contact's thumbnail is otherwise drawn
    // from its initials, which the cell shows as a label).
    const QImage picture = contact && !contact->thumbnail().isEmpty() ? contact->thumbnailImage() : QImage();
    photo_ = ui::Image();
    if (!picture.isNull()) {
        photo_ = ui::Image(picture);
        thumbnail_->setContentMode(ui::ContentMode::ScaleAspectFill);
        thumbnail_->setImage(photo_);
        initials_->setText(QString());
        useDefaultProfileImage_ = false;
    } else {
        initials_->setText(contact ? contact->initials() : QString());
        // Reads the text set one line above, so these two lines must keep their order.
        useDefaultProfileImage_ = !hasInitials();
        thumbnail_->setContentMode(ui::ContentMode::Center);
        if (useDefaultProfileImage_)
            thumbnail_->setImage(ImageUtils::defaultProfileImage());
    }
    const QString name = contact ? contact->shortDisplayName() : QString();
    label_->setText(fnd::isolatedOutsideText(name));
    // Uses the plain name, whereas the caption shows the text that isolatedOutsideText returns.
    setAccessibilityIdentifier(QStringLiteral("VIPContactBarContactCell:") + name);
    const bool hide = values.deleting || values.dragging;
    label_->setHidden(hide);
    // The picture and the initials exclude each other. In the initials case the image view may
    // still hold an earlier image, and hiding it keeps that from showing.
    thumbnail_->setHidden(hide || hasInitials());
    initials_->setHidden(hide || !hasInitials());
    deleteThumbnail_->setImage(values.pendingDelete ? pendingImage_ : deletingImage_);
    // Set before configureForContentAndState, which hides the focus ring while this alpha is not
    // 0.
    deleteThumbnail_->setAlpha(values.deleting ? 1 : 0);
    configureForContentAndState();
    setNeedsLayout();
}

void VIPContactBarContactCell::configureForContentAndState() {
    const bool selected = isSelected();
    label_->setBackgroundColor(Qt::transparent);
    label_->setTextColor(selected ? ColorUtils::AppPrimaryActionColor() : ColorUtils::AppTitleColor());
    label_->setFont(FontUtils::helveticaNeueCaption4());
    initials_->setFont(FontUtils::helveticaNeueFixed16());
    // The ring marks the chosen VIP as it marks the chosen All cell, except while its badge shows.
    focusRing_->setHidden(!(selected && deleteThumbnail_->alpha() == 0));
    // Tests the faces in the order in which configureCell chooses them, so the last branch is the
    // contact's own photo.
    if (hasInitials()) {
        initials_->setBackgroundColor(selected ? ColorUtils::AppPrimaryActionColor()
                                               : ColorUtils::AppDisabledActionColor());
    } else if (useDefaultProfileImage_) {
        thumbnail_->setImage(selected ? ImageUtils::focusDefaultProfileImage()
                                      : ImageUtils::defaultProfileImage());
        // Sets full alpha again, as the cell may have shown a dimmed photo before.
        thumbnail_->setAlpha(1);
    } else {
        thumbnail_->setAlpha(selected ? 1.0 : kDimmedPhotoAlpha);
    }
}

void VIPContactBarContactCell::setHighlighted(bool highlighted) {
    VIPContactBarCell::setHighlighted(highlighted);
    configureForContentAndState();
}

void VIPContactBarContactCell::setSelected(bool selected) {
    VIPContactBarCell::setSelected(selected);
    configureForContentAndState();
}

void VIPContactBarContactCell::applyLayoutAttributes(const ui::CollectionViewLayoutAttributes& attributes) {
    VIPContactBarCell::applyLayoutAttributes(attributes);
    const bool deleting = VIPContactBarGridAttributes::deleting(attributes);
    const bool pending = VIPContactBarGridAttributes::pendingDelete(attributes);
    // True for the one pass in which a pending delete stops: stored true and new false give true,
    // and the next pass compares false with false. It must be worked out before pendingDelete_ is
    // overwritten.
    const bool ended = pendingDelete_ && !pending;
    pendingDelete_ = pending;
    // On the pass where the pending state ends, the face stays hidden even if deleting is already
    // false; the next pass brings it back.
    label_->setHidden(deleting || ended);
    thumbnail_->setHidden(deleting || ended || hasInitials());
    initials_->setHidden(deleting || ended || !hasInitials());
    // Keeps the pending image through that last pass, so the badge does not switch to the filled
    // one as it goes.
    deleteThumbnail_->setImage(pending || ended ? pendingImage_ : deletingImage_);
    deleteThumbnail_->setAlpha(deleting ? 1 : 0);
    configureForContentAndState();
}

void VIPContactBarContactCell::prepareForReuse() {
    VIPContactBarCell::prepareForReuse();
    initials_->setText(QString());
    label_->setText(QString());
    thumbnail_->setImage(ui::Image());
    photo_ = ui::Image();
    // Without this, a cell reused after a pending delete would see a change to false on its next
    // attributes and hide the new contact's face for a pass.
    pendingDelete_ = false;
}

void VIPContactBarContactCell::layoutSubviews() {
    VIPContactBarCell::layoutSubviews();
    layoutFocusRing(*focusRing_);
    // Photo, badge and initials get the same frame, so whichever is visible stands in the same
    // place.
    layoutViewAsThumbnail(*thumbnail_);
    layoutViewAsThumbnail(*deleteThumbnail_);
    layoutViewAsThumbnail(*initials_);
    layoutViewAsLabel(*label_);
}

// ---- VIPContactBarAddCell

VIPContactBarAddCell::VIPContactBarAddCell()
    : thumbnail_(std::make_shared<ui::ImageView>(ui::Image::imageNamed(QStringLiteral("ico_add")))) {
    setAccessibilityIdentifier(QStringLiteral("VIPContactBarAddCell"));
    // The image view holds both pictures, so setHighlighted only has to pass the flag on and no
    // colours are worked out here.
    thumbnail_->setHighlightedImage(ui::Image::imageNamed(QStringLiteral("ico_add_press")));
    thumbnail_->setContentMode(ui::ContentMode::Center);
    addSubview(thumbnail_);
}

void VIPContactBarAddCell::setHighlighted(bool highlighted) {
    VIPContactBarCell::setHighlighted(highlighted);
    thumbnail_->setHighlighted(highlighted);
}

void VIPContactBarAddCell::layoutSubviews() {
    VIPContactBarCell::layoutSubviews();
    // Uses the shared thumbnail frame, which lines this picture up with the circles of the other
    // cells although it has no caption or ring.
    layoutViewAsThumbnail(*thumbnail_);
}
