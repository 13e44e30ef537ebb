// The placeholder a preview pane shows in place of content: a picture, a bold headline and an
// optional explanation, centred in the pane 20 points above its middle. Which one it is (its
// disposition) is fixed when it is made.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "ui/toolkit/DynamicTypeViews.h"

#include <memory>

enum DocumentOverlayDisposition : unsigned {
    DocumentOverlayUnsupportedFile = 0,   // "Can't Open File", "Tap Share to open with another app."
    DocumentOverlayCannotOpenFile = 1,    // "Can't Open File"
    DocumentOverlayNoFileSelected = 2,    // "Tap any file"
    DocumentOverlayNoMessageSelected = 3, // "Tap any message"
};

class DocumentOverlayStatusView : public ui::View {
public:
    explicit DocumentOverlayStatusView(const QRectF& frame = {},
                                       unsigned disposition = DocumentOverlayUnsupportedFile);

    unsigned disposition() const { return disposition_; }
    ui::ImageView* image() const { return image_.get(); }
    // Empty for a disposition without texts.
    const QString& primaryLabelText() const { return primaryText_; }
    const QString& secondaryLabelText() const { return secondaryText_; }
    DynamicTypeLabel* primaryLabel() const { return primaryLabel_.get(); }
    DynamicTypeLabel* secondaryLabel() const { return secondaryLabel_.get(); }

    // Picture height + 10 + headline height + explanation height + 16, as wide as the widest part;
    // an explanation wider than the box less 16 points wraps at that width.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    // Sized for the parent, centred 20 points above its middle, flexible margins, added to it.
    void centerInView(ui::View& parent);
    void scaleDynamicType();
    void layoutSubviews() override;

private:
    unsigned disposition_;
    QString primaryText_;
    QString secondaryText_;
    std::shared_ptr<ui::ImageView> image_;
    std::shared_ptr<DynamicTypeLabel> primaryLabel_;
    std::shared_ptr<DynamicTypeLabel> secondaryLabel_;
};
