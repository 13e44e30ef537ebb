// The VIP strip's cells, 54 points wide: a 48-point circular picture inside a 54-point focus ring
// and a caption line below.
// - VIPContactBarSelectAllCell: "All", a filled disc in its ring while all VIPs are the choice (also
//   when the collection view has not selected it: the layout says so), an outlined one otherwise.
// - VIPContactBarContactCell: one VIP: the contact's circular photo (dimmed unless chosen), else its
//   initials on a grey disc (the action colour when chosen), else the default picture; the short
//   name below; while the VIP is dragged its place is empty, and while it is dragged out of the strip
//   the place shows the delete badge alone.
// - VIPContactBarAddCell: the add button.
// Main thread only.
#pragma once

#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"

#include <memory>

class ManagedVIPContact;
namespace ui {
class ImageView;
class Label;
} // namespace ui

class VIPContactBarCell : public ui::CollectionViewCell {
public:
    static constexpr double kWidth = 54;
    static constexpr double kThumbnailDiameter = 48;
    // Width 54; height 54 plus the caption font's line height.
    static QSizeF cellSize();
    static std::shared_ptr<ui::View> focusRing();
    double thumbnailDiameter() const { return kThumbnailDiameter; }

protected:
    void layoutFocusRing(ui::View& view) const;
    void layoutViewAsThumbnail(ui::View& view) const;
    void layoutViewAsLabel(ui::View& view) const;
};

class VIPContactBarSelectAllCell : public VIPContactBarCell {
public:
    VIPContactBarSelectAllCell();
    void configureCell(bool highlightAllContacts);
    bool highlightAllContacts() const { return highlightAllContacts_; }
    // Active: highlighted, selected, or all VIPs are the choice.
    bool isActive() const;
    ui::Label* allLabel() const { return all_.get(); }
    ui::Label* label() const { return label_.get(); }
    ui::View* focusRingView() const { return focusRing_.get(); }
    ui::View* nonFocusRing() const { return nonFocusRing_.get(); }

    void setHighlighted(bool highlighted) override;
    void setSelected(bool selected) override;
    void applyLayoutAttributes(const ui::CollectionViewLayoutAttributes& attributes) override;
    void layoutSubviews() override;

private:
    void configureForContentAndState();

    std::shared_ptr<ui::Label> all_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::View> focusRing_;
    std::shared_ptr<ui::View> nonFocusRing_;
    bool highlightAllContacts_ = false;
};

class VIPContactBarContactCell : public VIPContactBarCell {
public:
    struct Values {
        std::shared_ptr<ManagedVIPContact> vipContact;
        bool deleting = false;
        bool pendingDelete = false;
        bool dragging = false;
    };

    VIPContactBarContactCell();
    void configureCell(const Values& values);
    ui::ImageView* thumbnail() const { return thumbnail_.get(); }
    ui::Label* initialsLabel() const { return initials_.get(); }
    ui::Label* label() const { return label_.get(); }
    ui::ImageView* deleteThumbnail() const { return deleteThumbnail_.get(); }
    ui::View* focusRingView() const { return focusRing_.get(); }
    bool useDefaultProfileImage() const { return useDefaultProfileImage_; }

    void setHighlighted(bool highlighted) override;
    void setSelected(bool selected) override;
    void applyLayoutAttributes(const ui::CollectionViewLayoutAttributes& attributes) override;
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void configureForContentAndState();
    bool hasInitials() const;

    std::shared_ptr<ui::ImageView> thumbnail_;
    std::shared_ptr<ui::Label> initials_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::ImageView> deleteThumbnail_;
    std::shared_ptr<ui::View> focusRing_;
    ui::Image pendingImage_;
    ui::Image deletingImage_;
    ui::Image photo_;
    bool useDefaultProfileImage_ = false;
    bool pendingDelete_ = false;
};

class VIPContactBarAddCell : public VIPContactBarCell {
public:
    VIPContactBarAddCell();
    ui::ImageView* thumbnail() const { return thumbnail_.get(); }
    void setHighlighted(bool highlighted) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> thumbnail_;
};
