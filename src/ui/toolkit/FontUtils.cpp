/*
 * Supplies the application's fonts and a few helpers for placing and measuring text. One group of
 * fonts goes through a shared helper that takes the size from the type scale and records the
 * category on the font; the other has sizes written in place and ignores the content size. Fonts
 * are built anew on each call and hold the size current at that time, so a category font has to be
 * requested again or rescaled after the setting changes. The last functions work on the metrics of
 * whatever font they are given.
 */
#include "ui/toolkit/FontUtils.h"

#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "ui/toolkit/FontDynamicType.h"

#include <cmath>

namespace FontUtils {

namespace {
// Expects a null-terminated category name. The point size is for the current content size, while
// the category and its Large size travel with the font for later rescaling: DynamicTypeBody at
// ExtraLarge gives 18 points with a default of 16. A name absent from the scale gives 17 for both.
ui::Font categoryFont(const QString& face, const char16_t* category) {
    const QString name = QString::fromUtf16(category);
    return ui::Font::fontWithName(face, FontDynamicType::pointSizeForTypeCategory(name))
        .withTypeCategory(name, FontDynamicType::defaultPointSizeForTypeCategory(name));
}
} // namespace

// The Growing variants do not go below their Large size: this one is 23 points from ExtraSmall to
// Large, then rises to 26.
ui::Font helveticaNeueGrowingHeadline() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeGrowingHeadline);
}

ui::Font helveticaNeueGrowingHeadline3() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeGrowingHeadline3);
}

ui::Font helveticaNeueGrowingHeadline4() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeGrowingHeadline4);
}

ui::Font helveticaNeueGrowingCaption1() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeGrowingCaption1);
}

ui::Font helveticaNeueGrowingCaption2() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeGrowingCaption2);
}

ui::Font helveticaNeueGrowingCaption3() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeGrowingCaption3);
}

// Shares its Large size of 23 with the Growing variant but also shrinks, down to 17 at ExtraSmall.
// Choose between the two by whether the layout can take smaller text.
ui::Font helveticaNeueHeadline() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeHeadline);
}

ui::Font helveticaNeueHeadline1() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeHeadline1);
}

ui::Font helveticaNeueHeadline2() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeHeadline2);
}

ui::Font helveticaNeueHeadline3() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeHeadline3);
}

ui::Font helveticaNeueHeadline4() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeHeadline4);
}

ui::Font helveticaNeueSubHeadline() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeSubHeadline);
}

ui::Font helveticaNeueBody() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeBody);
}

// One point below helveticaNeueBody at each content size, for example 15 against 16 at Large.
ui::Font helveticaNeueBody2() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeBody2);
}

ui::Font helveticaNeueCaption1() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeCaption1);
}

ui::Font helveticaNeueCaption2() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeCaption2);
}

ui::Font helveticaNeueCaption3() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeCaption3);
}

// The smallest text category at Large, 11 points; it does not shrink further and reaches 17 at the
// top sizes.
ui::Font helveticaNeueCaption4() {
    return categoryFont(QStringLiteral("HelveticaNeue"), DynamicTypeCaption4);
}

// The weight is part of the face name, so the Light, Medium and Bold variants use the same size
// rows as the regular ones and differ only in this string.
ui::Font helveticaNeueLightGrowingBanner() {
    return categoryFont(QStringLiteral("HelveticaNeue-Light"), DynamicTypeGrowingBanner);
}

ui::Font helveticaNeueLightGrowingHeadline5() {
    return categoryFont(QStringLiteral("HelveticaNeue-Light"), DynamicTypeGrowingHeadline5);
}

// Same category as helveticaNeueGrowingCaption3, so the two have equal point sizes at each content
// size and can be mixed in one line.
ui::Font helveticaNeueGrowingLightCaption3() {
    return categoryFont(QStringLiteral("HelveticaNeue-Light"), DynamicTypeGrowingCaption3);
}

ui::Font helveticaNeueLightHeadline() {
    return categoryFont(QStringLiteral("HelveticaNeue-Light"), DynamicTypeHeadline);
}

ui::Font helveticaNeueLightHeadline2() {
    return categoryFont(QStringLiteral("HelveticaNeue-Light"), DynamicTypeHeadline2);
}

ui::Font helveticaNeueLightHeadline3() {
    return categoryFont(QStringLiteral("HelveticaNeue-Light"), DynamicTypeHeadline3);
}

ui::Font helveticaNeueLightBody() {
    return categoryFont(QStringLiteral("HelveticaNeue-Light"), DynamicTypeBody);
}

ui::Font helveticaNeueLightCaption1() {
    return categoryFont(QStringLiteral("HelveticaNeue-Light"), DynamicTypeCaption1);
}

ui::Font helveticaNeueLightCaption4() {
    return categoryFont(QStringLiteral("HelveticaNeue-Light"), DynamicTypeCaption4);
}

ui::Font helveticaNeueMediumHeadline3() {
    return categoryFont(QStringLiteral("HelveticaNeue-Medium"), DynamicTypeHeadline3);
}

ui::Font helveticaNeueMediumSubHeadline() {
    return categoryFont(QStringLiteral("HelveticaNeue-Medium"), DynamicTypeSubHeadline);
}

ui::Font helveticaNeueMediumBody() {
    return categoryFont(QStringLiteral("HelveticaNeue-Medium"), DynamicTypeBody);
}

ui::Font helveticaNeueMediumCaption1() {
    return categoryFont(QStringLiteral("HelveticaNeue-Medium"), DynamicTypeCaption1);
}

ui::Font helveticaNeueMediumCaption2() {
    return categoryFont(QStringLiteral("HelveticaNeue-Medium"), DynamicTypeCaption2);
}

// Uses a real bold face by name, whereas bold() below sets a trait on an existing font.
ui::Font helveticaNeueBoldHeadline1() {
    return categoryFont(QStringLiteral("HelveticaNeue-Bold"), DynamicTypeHeadline1);
}

ui::Font helveticaNeueBoldHeadline3() {
    return categoryFont(QStringLiteral("HelveticaNeue-Bold"), DynamicTypeHeadline3);
}

ui::Font helveticaNeueBoldCaption3() {
    return categoryFont(QStringLiteral("HelveticaNeue-Bold"), DynamicTypeCaption3);
}

ui::Font helveticaNeueFixed24() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), 23);
}

// Carries no category, so the size stays at 20 whatever the content size. Use such fonts where the
// layout has a fixed height.
ui::Font helveticaNeueFixed20() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), 20);
}

ui::Font helveticaNeueFixed16() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), 16);
}

// Gives the same font as helveticaNeueFixed16; a change to one does not reach the other.
ui::Font helveticaNeue16() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), 16);
}

ui::Font helveticaNeue14() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), 14);
}

ui::Font helveticaNeueFixed12() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), 12);
}

ui::Font helveticaNeueFixed11() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), 11);
}

ui::Font navigationItemTitleUnreadFont() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), 15);
}

ui::Font helveticaNeueLightFixed35() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue-Light"), 35);
}

ui::Font helveticaNeueLightFixed23() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue-Light"), 23);
}

ui::Font helveticaNeueMediumFixed20() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue-Medium"), 20);
}

ui::Font helveticaNeueMediumFixed12() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue-Medium"), 12);
}

ui::Font helveticaNeueMedium9() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue-Medium"), 9);
}

// The navigation title fonts are fixed in size and do not follow the type scale; the major and
// minor ones, at 16 and 12 points, are smaller than this single title.
ui::Font navigationItemTitleFont() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue-Medium"), 20);
}

ui::Font navigationItemMajorTitleFont() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue-Medium"), 16);
}

ui::Font navigationItemMinorTitleFont() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue-Medium"), 12);
}

ui::Font helveticaNeueBold18() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue-Bold"), 18);
}

ui::Font todayCalendarFont() {
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue-Bold"), 13);
}

// Takes the platform's system font, not a named Helvetica Neue face, so its look can differ from
// the other bold fonts here.
ui::Font systemBold20() {
    return ui::Font::boldSystemFontOfSize(20);
}
// Despite the category in its name, the size depends on the device and not on the content size: 17
// points on a Pad, 13.5 elsewhere. No category is attached.
ui::Font helveticaNeueBoldBody() {
    const bool pad = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
    return ui::Font::fontWithName(QStringLiteral("HelveticaNeue-Bold"), pad ? 17 : 13.5);
}

// Returns the y at which a line in font shares its baseline with a line in other that starts at
// origin. The baseline lies at line height plus descender below the top, the descender counting as
// negative. With 24 and -5 for other and 16 and -3 for font, the baselines are at 19 and 13, so
// the text starts 6 lower. Only the offset goes through floorToScale; origin.y is added as it is,
// and origin.x is not used.
double originYForMatchingBaseLineWithOriginFont(const ui::Font& font, const QPointF& origin,
                                                const ui::Font& other) {
    return origin.y() + ui::floorToScale((other.lineHeight() - font.lineHeight()) +
                                         (other.descender() - font.descender()));
}

// Takes the top of the label's frame as the top of its text line, so spare height in the frame is
// not accounted for. The result is in the same coordinates as that frame.
double originYForMatchingBaseLineLabel(const ui::Font& font, const ui::Label& label) {
    return originYForMatchingBaseLineWithOriginFont(font, label.frame().topLeft(), label.font());
}

// Rounds up so that a line is not clipped. Narrowing to float first drops tiny excesses:
// 17.000000001 becomes 17 and stays 17, where rounding up the double would give 18.
double viewHeight(const ui::Font& font) {
    return double(std::ceil(float(font.lineHeight())));
}

// Returns a new font and leaves the one passed in as it was.
ui::Font bold(const ui::Font& font) {
    return font.withBoldTrait(true);
}

} // namespace FontUtils
