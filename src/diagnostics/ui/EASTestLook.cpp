#include "diagnostics/ui/EASTestLook.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"
#include "ui/toolkit/DeviceUtils.h"

#include <algorithm>

namespace EASTestExt {

namespace {
constexpr quint64 kEasTestGeneric = 0x85A33F;

// An image that points along the reading direction, mirrored in right-to-left layout.
ui::Image alongTheReadingDirection(const ui::Image& image) {
    return ui::Application::sharedApplication().isRightToLeft() ? image.horizontallyFlipped() : image;
}
} // namespace

QColor UIColorFromRGB(quint64 rgb) {
    return UIColorFromRGB(rgb, 1.0);
}

QColor UIColorFromRGB(quint64 rgb, double alpha) {
    return QColor::fromRgbF(float(((rgb >> 16) & 0xFF) / 255.0), float(((rgb >> 8) & 0xFF) / 255.0),
                            float((rgb & 0xFF) / 255.0), float(alpha));
}

QColor easTestGenericColor() {
    return UIColorFromRGB(kEasTestGeneric);
}
QColor easTestGenericDisabledColor() {
    return UIColorFromRGB(kEasTestGeneric, 0.5);
}
QColor settingsBG() {
    return QColor::fromRgbF(0.965f, 0.965f, 0.965f, 1.0f);
}
QColor accountSettingsTextFieldPlaceHolderTextColor() {
    return UIColorFromRGB(0xDDDDDD);
}
QColor settingsCellTextLabelTextColor() {
    return UIColorFromRGB(0x999999);
}
QColor easTestWarningColor() {
    return UIColorFromRGB(0xB35C00);
}
QColor serverRowTextColor() {
    return QColor(Qt::black);
}
QColor serverRowFailedColor() {
    return QColor(Qt::red);
}
QColor serverRowBackground() {
    return QColor(Qt::white);
}
QColor serverRowProbingBackground() {
    return QColor(Qt::lightGray);
}
QColor probeSpinnerColor() {
    return UIColorFromRGB(0x800080);
}
QColor clientDetailsTextColor() {
    return QColor(Qt::gray);
}
QColor resetTitleColor() {
    return QColor(Qt::red);
}
QColor resetTitleFadedColor() {
    QColor faded(Qt::red);
    faded.setAlphaF(0.5);
    return faded;
}

ui::Font helveticaNeue13() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), 13);
}
ui::Font helveticaNeue13_5() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), 13.5);
}
ui::Font helveticaNeue16() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), 16);
}
ui::Font helveticaNeue17() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), 17);
}
ui::Font helveticaNeue20() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), 20);
}
ui::Font easTestTableViewCellFont() {
    return helveticaNeue17();
}
ui::Font easTestWebViewCellFont() {
    return ui::Font::systemFontOfSize(16);
}
ui::Font easTestTableViewCellClientSettingsPlaceholderFont() {
    return DeviceUtils::iPad() ? helveticaNeue17() : helveticaNeue13_5();
}
ui::Font helveticaNeueBoldBody() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue-Bold"), DeviceUtils::iPad() ? 17 : 13.5);
}

ui::Image addButtonImage() {
    return ui::Image::imageNamed(QStringLiteral("ico_plus"));
}
ui::Image backButtonImage() {
    return alongTheReadingDirection(ui::Image::imageNamed(QStringLiteral("ico_back")));
}
ui::Image checkmarkImage() {
    return ui::Image::imageNamed(QStringLiteral("ico_m_check"));
}
ui::Image discloseImage() {
    return alongTheReadingDirection(ui::Image::imageNamed(QStringLiteral("icon_disclose")));
}
ui::Image errorImage() {
    return ui::Image::imageNamed(QStringLiteral("ico_error"));
}
ui::Image browserImage() {
    return ui::Image::imageNamed(QStringLiteral("ico_browser"));
}
ui::Image infoButtonImage() {
    return ui::Image::imageNamed(QStringLiteral("ico_info"));
}

QString launchImageName() {
    const ui::Screen& screen = ui::Screen::mainScreen();
    if (DeviceUtils::iPad()) {
        const double scale = screen.scale();
        if (scale == 2)
            return QStringLiteral("LaunchImage-700-Portrait@2x~ipad.png");
        if (scale == 1)
            return QStringLiteral("LaunchImage-700-Portrait~ipad.png");
        return {};
    }
    const double height = screen.bounds().height();
    if (height == 480)
        return QStringLiteral("LaunchImage-700@2x.png");
    if (height == 568)
        return QStringLiteral("LaunchImage-700-568h@2x.png");
    if (height == 667)
        return QStringLiteral("LaunchImage-800-667h@2x.png");
    if (height == 736)
        return QStringLiteral("LaunchImage-800-Portrait-736h@3x.png");
    return {};
}

ui::Image launchImage() {
    const QString name = launchImageName();
    return name.isEmpty() ? ui::Image() : ui::Image::imageNamed(name);
}

std::shared_ptr<ui::ImageView> checkmarkImageView() {
    return std::make_shared<ui::ImageView>(checkmarkImage());
}
std::shared_ptr<ui::ImageView> errorImageView() {
    return std::make_shared<ui::ImageView>(errorImage());
}
std::shared_ptr<ui::ImageView> launchImageView() {
    return std::make_shared<ui::ImageView>(launchImage());
}

std::shared_ptr<ui::View> addThinHairLineView(ui::NavigationBar& bar) {
    const QRectF barFrame = bar.frame();
    const double thickness = 1.0 / ui::Screen::mainScreen().scale();
    // Subviews are clipped to their superview here, so the line takes the bar's last pixel row
    // rather than the row just below the bar.
    auto line = std::make_shared<ui::View>(
        QRectF(0, std::max(0.0, barFrame.height() - thickness), barFrame.width(), thickness));
    line->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
    line->setBackgroundColor(easTestGenericColor());
    bar.addSubview(line);
    return line;
}

} // namespace EASTestExt
