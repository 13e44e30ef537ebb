/*
 * Keeps titles, colours and images per control state and shows the ones that fit the button's
 * current state. Setters of such values store them under the state's key and call refresh, which
 * looks up the current ones, hands them to the label and the image view and asks for layout and a
 * redraw. State and tint changes take the same road. layoutSubviews measures what refresh put into
 * the two subviews and places them. The background image and the circle of the info types are no
 * subviews; drawRect paints them.
 */
#include "platform/ui/Button.h"

#include "platform/ui/Application.h"

#include <QtGui/QPainter>
#include <cmath>

namespace ui {

namespace {
// These types share a fixed size of 22 by 22 and a circle drawn in code. ContactAdd belongs here
// too, with a plus sign in the circle.
bool isInfo(ButtonType type) {
    return type == ButtonType::InfoLight || type == ButtonType::InfoDark ||
           type == ButtonType::DetailDisclosure || type == ButtonType::ContactAdd;
}
} // namespace

// The image view is added before the label, so the label lies on top where the two overlap. An
// info type given a frame without area keeps the frame's corner and becomes 22 by 22. refresh
// comes last because it writes to both subviews.
Button::Button(ButtonType type, const QRectF& frame)
    : Control(frame)
    , type_(type) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::systemFontOfSize(15));
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    imageView_ = std::make_shared<ImageView>();
    addSubview(imageView_);
    addSubview(titleLabel_);
    if (isInfo(type_) && frame.isEmpty())
        setFrame(QRectF(frame.topLeft(), QSizeF(22, 22)));
    refresh();
}

// For disabled plus highlighted, with values set for highlighted and normal only, the exact key is
// missing, the disabled bit finds nothing and the highlighted value is returned. What counts is
// that a key exists: an empty title or null image stored for a state is returned as it is and
// hides the normal one.
template <class T> T Button::lookup(const std::map<unsigned, T>& values, unsigned state) {
    if (auto it = values.find(state); it != values.end())
        return it->second;
    for (unsigned bit :
         {unsigned(ControlStateDisabled), unsigned(ControlStateSelected), unsigned(ControlStateHighlighted)})
        if (state & bit)
            if (auto it = values.find(bit); it != values.end())
                return it->second;
    if (auto it = values.find(ControlStateNormal); it != values.end())
        return it->second;
    return T();
}

QString Button::titleForState(unsigned state) const {
    return lookup(titles_, state);
}

void Button::setTitle(const QString& title, unsigned state) {
    titles_[state] = title;
    refresh();
}

AttributedString Button::attributedTitleForState(unsigned state) const {
    return lookup(attributedTitles_, state);
}

void Button::setAttributedTitle(const AttributedString& title, unsigned state) {
    attributedTitles_[state] = title;
    refresh();
}

QColor Button::titleColorForState(unsigned state) const {
    QColor color = lookup(titleColors_, state);
    // An invalid colour counts as not set, so the defaults of the button's type apply from here
    // on.
    if (color.isValid())
        return color;
    // Custom buttons leave before the state is looked at, so their default white is the same when
    // disabled or highlighted.
    if (type_ == ButtonType::Custom)
        return Qt::white;
    if (state & ControlStateDisabled)
        return QColor(0xC7, 0xC7, 0xCC);
    QColor tint = tintColor();
    if (state & ControlStateHighlighted)
        tint.setAlphaF(0.2);
    return tint;
}

void Button::setTitleColor(const QColor& color, unsigned state) {
    titleColors_[state] = color;
    refresh();
}

Image Button::imageForState(unsigned state) const {
    return lookup(images_, state);
}

void Button::setImage(const Image& image, unsigned state) {
    images_[state] = image;
    refresh();
}

Image Button::backgroundImageForState(unsigned state) const {
    return lookup(backgrounds_, state);
}

void Button::setBackgroundImage(const Image& image, unsigned state) {
    backgrounds_[state] = image;
    refresh();
}

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
    contentInsets_ = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
    titleInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets) {
    imageInsets_ = insets;
    setNeedsLayout();
}

// The font goes straight to the label and holds for all states; refresh doesn't touch it, so a
// state change keeps it.
void Button::setFont(const Font& font) {
    titleLabel_->setFont(font);
    setNeedsLayout();
}

// The label and the image view hold the values of one state only, so they must be filled again
// whenever the state changes.
void Button::stateDidChange() {
    refresh();
}

void Button::refresh() {
    const unsigned s = state();
    // A non-empty attributed title wins over a plain one. Because the lookup falls back, an
    // attributed title set for the normal state also hides a plain title set just for the
    // highlighted state.
    const AttributedString attributed = attributedTitleForState(s);
    if (!attributed.isEmpty())
        titleLabel_->setAttributedText(attributed);
    else
        titleLabel_->setText(titleForState(s));
    titleLabel_->setTextColor(titleColorForState(s));
    Image image = imageForState(s);
    // System buttons draw images as templates unless the image insists on its original colours.
    // Only the local copy changes mode, so imageForState still returns the image as it was set.
    if (!image.isNull() && type_ == ButtonType::System &&
        image.renderingMode() != ImageRenderingMode::AlwaysOriginal)
        image = image.imageWithRenderingMode(ImageRenderingMode::AlwaysTemplate);
    imageView_->setImage(image);
    imageView_->setAlpha(imageAlpha(images_));
    // A new title or image can need other room, hence the layout; the redraw is for what drawRect
    // paints itself.
    setNeedsLayout();
    update();
}

// The caller passes the map in question, so the image and the background are judged apart: a
// button may have a disabled image and still dim its background. Disabled is tested first, so a
// button both disabled and highlighted gets 0.35, not 0.5.
double Button::imageAlpha(const std::map<unsigned, Image>& images) const {
    // A state without an image of its own draws the normal one adjusted: faded while highlighted,
    // dimmed while disabled.
    if (!isEnabled() && adjustsImageWhenDisabled_ && images.find(ControlStateDisabled) == images.end())
        return kDisabledImageAlpha;
    if (isHighlighted() && adjustsImage_ && images.find(ControlStateHighlighted) == images.end())
        return 0.5;
    return 1.0;
}

QSizeF Button::contentSize() const {
    const QSizeF title = titleLabel_->text().isEmpty() ? QSizeF() : titleLabel_->sizeThatFits(QSizeF());
    const QSizeF image = imageView_->image().size();
    // The two parts stand side by side: a title of 40 by 18 beside an image of 20 by 24 needs 60
    // by 24.
    return QSizeF(title.width() + image.width(), std::max(title.height(), image.height()));
}

// The proposed size is ignored. The background image sets a minimum before the content insets are
// added, and system buttons with a title are at least 30 high. A system title of 40.3 by 18 with
// insets of 5 left and right and no larger background gives 50.3 by 30, rounded up to 51 by 30 so
// that no fraction is cut off.
QSizeF Button::sizeThatFits(const QSizeF&) const {
    if (isInfo(type_))
        return QSizeF(22, 22);
    QSizeF size = contentSize();
    const QSizeF background = backgroundImageForState(state()).size();
    size = size.expandedTo(background);
    size += QSizeF(contentInsets_.left + contentInsets_.right, contentInsets_.top + contentInsets_.bottom);
    if (type_ == ButtonType::System && !titleLabel_->text().isEmpty())
        size.setHeight(std::max(size.height(), 30.0));
    return QSizeF(std::ceil(size.width()), std::ceil(size.height()));
}

void Button::layoutSubviews() {
    const QRectF content = insetRect(bounds(), contentInsets_);
    const QSizeF imageSize = imageView_->image().size();
    QSizeF titleSize = titleLabel_->text().isEmpty() ? QSizeF() : titleLabel_->sizeThatFits(QSizeF());
    // The image keeps its size and the title gives way: in a content width of 100 an image of 30
    // leaves the title at most 70. The inner maximum stops the room from going below zero when the
    // image alone is too wide.
    titleSize.setWidth(std::min(titleSize.width(), std::max(0.0, content.width() - imageSize.width())));
    titleSize.setHeight(std::min(titleSize.height(), content.height()));
    const double total = imageSize.width() + titleSize.width();
    // Right to left the image follows the title (stands at its right) and leading and trailing
    // alignments mean the right and the left edge.
    const bool rtl = Application::sharedApplication().isRightToLeft();
    // After this step the value is no longer Leading or Trailing, which the shifting of the parts
    // further down relies on, as it tells only Left and Right from the rest.
    ContentHorizontalAlignment alignment = contentHorizontalAlignment();
    if (alignment == ContentHorizontalAlignment::Leading)
        alignment = rtl ? ContentHorizontalAlignment::Right : ContentHorizontalAlignment::Left;
    else if (alignment == ContentHorizontalAlignment::Trailing)
        alignment = rtl ? ContentHorizontalAlignment::Left : ContentHorizontalAlignment::Right;
    double x = content.left();
    switch (alignment) {
    case ContentHorizontalAlignment::Center:
        x = content.left() + (content.width() - total) / 2;
        break;
    case ContentHorizontalAlignment::Right:
    case ContentHorizontalAlignment::Trailing:
        x = content.right() - total;
        break;
    case ContentHorizontalAlignment::Fill:
        // The title takes all the room beside the image. This must happen before the x positions
        // are worked out, since right to left the image starts where the title ends.
        titleSize.setWidth(std::max(0.0, content.width() - imageSize.width()));
        break;
    default:
        break;
    }
    auto yFor = [&](double h) {
        switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Top:
            return content.top();
        case ContentVerticalAlignment::Bottom:
            return content.bottom() - h;
        default:
            return content.top() + (content.height() - h) / 2;
        }
    };
    // With x at 20, an image 20 wide and a title 40 wide, left to right puts the image at 20 and
    // the title at 40; right to left puts the title at 20 and the image at 60.
    const double imageX = rtl ? x + titleSize.width() : x;
    const double titleX = rtl ? x : x + imageSize.width();
    QRectF imageRect(imageX, yFor(imageSize.height()), imageSize.width(), imageSize.height());
    QRectF titleRect(titleX, yFor(titleSize.height()), titleSize.width(), titleSize.height());
    // Edge insets move a part without resizing it, as on the platform: by the whole left (right) inset
    // when the content sits at the left (right) edge, by half their difference when centred.
    auto shifted = [&](const QRectF& rect, const EdgeInsets& insets) {
        // Insets of 10 left and 4 right move a centred or filling part by 3 to the right.
        double dx = (insets.left - insets.right) / 2;
        switch (alignment) {
        case ContentHorizontalAlignment::Left:
            dx = insets.left;
            break;
        case ContentHorizontalAlignment::Right:
            dx = -insets.right;
            break;
        default:
            break;
        }
        double dy = (insets.top - insets.bottom) / 2;
        if (contentVerticalAlignment() == ContentVerticalAlignment::Top)
            dy = insets.top;
        else if (contentVerticalAlignment() == ContentVerticalAlignment::Bottom)
            dy = -insets.bottom;
        return rect.translated(dx, dy);
    };
    imageView_->setFrame(shifted(imageRect, imageInsets_));
    titleLabel_->setFrame(shifted(titleRect, titleInsets_));
}

void Button::drawRect(QPainter& painter, const QRectF& rect) {
    const Image background = backgroundImageForState(state());
    if (!background.isNull()) {
        // The opacity is multiplied so that one already set on the painter still counts, and
        // restored so that the circle below isn't dimmed with the background.
        painter.save();
        painter.setOpacity(painter.opacity() * imageAlpha(backgrounds_));
        painter.drawImage(rect, background.qimage());
        painter.restore();
    }
    // An image set on an info button replaces the drawn circle.
    if (isInfo(type_) && imageView_->image().isNull()) {
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = type_ == ButtonType::InfoLight  ? tintColor()
                       : type_ == ButtonType::InfoDark ? QColor(Qt::darkGray)
                                                       : tintColor();
        if (isHighlighted())
            color.setAlphaF(0.3);
        const QRectF circle(rect.center() - QPointF(10, 10), QSizeF(20, 20));
        painter.setPen(QPen(color, 1.2));
        painter.setBrush(Qt::NoBrush);
        // The outline shrinks by 0.6, half the pen's width of 1.2, so the stroke stays inside the
        // 20 by 20 square.
        painter.drawEllipse(circle.adjusted(0.6, 0.6, -0.6, -0.6));
        painter.setPen(color);
        QFont font = Font::boldSystemFontOfSize(type_ == ButtonType::ContactAdd ? 16 : 13).qfont();
        painter.setFont(font);
        painter.drawText(circle, Qt::AlignCenter,
                         type_ == ButtonType::ContactAdd ? QStringLiteral("+") : QStringLiteral("i"));
    }
}

} // namespace ui
