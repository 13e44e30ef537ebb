// The look of the diagnostics tool: its accent colour, a few fixed fonts, its images and image
// views, and the one-pixel accent line under the navigation bar. Nothing is kept: colours, fonts and
// image views are made anew on every call, images are looked up by name in the bundle's resources
// (a missing image is a null image). Main thread for everything that makes views or measures.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <QtGui/QColor>
#include <memory>

namespace ui {
class ImageView;
class NavigationBar;
class View;
} // namespace ui

namespace EASTestExt {

// --- colours
// #85A33F, opaque: titles of the tool's bar buttons, the send button, hairlines.
QColor easTestGenericColor();
// #85A33F at alpha 0.5: the Diagnose button while disabled.
QColor easTestGenericDisabledColor();
// 0.965 grey.
QColor settingsBG();
// #DDDDDD.
QColor accountSettingsTextFieldPlaceHolderTextColor();
// #999999.
QColor settingsCellTextLabelTextColor();
// #B35C00, opaque: warnings on the report list (readable on white).
QColor easTestWarningColor();
// The main screen's server rows: the text of a row not probed or not answered yet (black), of a row
// whose probe failed and the information row's title (red), a row's background (white) and that of
// a row whose probe runs (light grey), the spinner of a running probe (#800080), and the grey of the
// client identity's details.
QColor serverRowTextColor();
QColor serverRowFailedColor();
QColor serverRowBackground();
QColor serverRowProbingBackground();
QColor probeSpinnerColor();
QColor clientDetailsTextColor();
// The Reset button's title: red, at alpha 0.5 while highlighted or disabled.
QColor resetTitleColor();
QColor resetTitleFadedColor();
// Each byte of 0xRRGGBB divided by 255; opaque, or with the given alpha.
QColor UIColorFromRGB(quint64 rgb);
QColor UIColorFromRGB(quint64 rgb, double alpha);

// --- fonts
ui::Font helveticaNeue13();
ui::Font helveticaNeue13_5();
ui::Font helveticaNeue16();
ui::Font helveticaNeue17();
ui::Font helveticaNeue20();
ui::Font easTestTableViewCellFont();
// The system font at 16 points (the reports' body font).
ui::Font easTestWebViewCellFont();
// 17 points on the tablet, 13.5 elsewhere.
ui::Font easTestTableViewCellClientSettingsPlaceholderFont();
// "HelveticaNeue-Bold", 17 points on the tablet, 13.5 elsewhere.
ui::Font helveticaNeueBoldBody();

// --- images
ui::Image addButtonImage();
ui::Image backButtonImage();
ui::Image checkmarkImage();
ui::Image discloseImage();
ui::Image errorImage();
ui::Image browserImage();
ui::Image infoButtonImage();
// The launch image for this device: on a phone by the screen's height in points (480, 568, 667,
// 736), on the tablet by the screen's scale (2 or 1); any other height or scale has no image.
ui::Image launchImage();
// The name launchImage() looks up, empty when there is none.
QString launchImageName();

// --- image views (new each call)
std::shared_ptr<ui::ImageView> checkmarkImageView();
std::shared_ptr<ui::ImageView> errorImageView();
std::shared_ptr<ui::ImageView> launchImageView();

// --- navigation bar
// Adds a line along the bar's bottom edge, as wide as the bar and one pixel high, in the accent
// colour (its last pixel row: subviews are clipped to the bar). Each call adds another line; screens call it
// once as they set up.
std::shared_ptr<ui::View> addThinHairLineView(ui::NavigationBar& bar);

} // namespace EASTestExt
