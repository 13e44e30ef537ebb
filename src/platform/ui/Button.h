// A button: a title and an image per control state, sending its actions on touch-up-inside.
//
// State values fall back as on the platform: the exact state's value, else the disabled, selected or
// highlighted one the state includes, else the normal one. An image that falls back so is adjusted
// as on the platform: faded while highlighted, dimmed while disabled. System buttons draw their titles in the
// tint colour (faded while highlighted, grey while disabled); custom buttons in white unless told.
// The title label and image view are subviews laid out by the button (content insets shrink the room;
// title and image edge insets move their part without resizing it: by half the difference of the
// insets when centred, by the inset of the edge the content sits at otherwise; then the content
// alignment). Info and detail-disclosure buttons draw the circled "i".
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <map>

namespace ui {

enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::System, const QRectF& frame = {});

    ButtonType buttonType() const { return type_; }

    QString titleForState(unsigned state) const;
    void setTitle(const QString& title, unsigned state = ControlStateNormal);
    AttributedString attributedTitleForState(unsigned state) const;
    void setAttributedTitle(const AttributedString& title, unsigned state = ControlStateNormal);
    QColor titleColorForState(unsigned state) const;
    void setTitleColor(const QColor& color, unsigned state = ControlStateNormal);
    Image imageForState(unsigned state) const;
    void setImage(const Image& image, unsigned state = ControlStateNormal);
    Image backgroundImageForState(unsigned state) const;
    void setBackgroundImage(const Image& image, unsigned state = ControlStateNormal);

    QString currentTitle() const { return titleForState(state()); }
    QColor currentTitleColor() const { return titleColorForState(state()); }
    Image currentImage() const { return imageForState(state()); }

    Label* titleLabel() const { return titleLabel_.get(); }
    ImageView* imageView() const { return imageView_.get(); }

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    // Overridable: a button whose title follows its image moves the title too.
    virtual void setImageEdgeInsets(const EdgeInsets& insets);
    bool adjustsImageWhenHighlighted() const { return adjustsImage_; }
    void setAdjustsImageWhenHighlighted(bool adjusts) { adjustsImage_ = adjusts; }
    // While disabled, an image (and background image) with no disabled-state image of its own is
    // drawn dimmed, at kDisabledImageAlpha; on unless turned off.
    bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool adjusts) {
        adjustsImageWhenDisabled_ = adjusts;
        refresh();
    }
    static constexpr double kDisabledImageAlpha = 0.35;

    // Convenience: the title label's font.
    void setFont(const Font& font);

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

protected:
    void stateDidChange() override;
    void tintColorDidChange() override { refresh(); }

private:
    template <class T> static T lookup(const std::map<unsigned, T>& values, unsigned state);
    void refresh();
    QSizeF contentSize() const;
    // The opacity the image of the current state is drawn with, given the images set per state.
    double imageAlpha(const std::map<unsigned, Image>& images) const;

    ButtonType type_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::map<unsigned, QString> titles_;
    std::map<unsigned, AttributedString> attributedTitles_;
    std::map<unsigned, QColor> titleColors_;
    std::map<unsigned, Image> images_;
    std::map<unsigned, Image> backgrounds_;
    EdgeInsets contentInsets_;
    EdgeInsets titleInsets_;
    EdgeInsets imageInsets_;
    bool adjustsImage_ = true;
    bool adjustsImageWhenDisabled_ = true;
};

} // namespace ui
