// The font set: fonts by name in the four Helvetica Neue faces (mapped to the installed free face
// by ui::FontFaces). Category fonts take their size from the type category at the current content
// size (FontDynamicType) at each call and carry the category (ui::Font::typeCategory); fixed fonts
// keep their size and carry none. Nothing is cached.
#pragma once

#include "platform/ui/Font.h"

#include <QtCore/QPointF>

namespace ui {
class Label;
}

namespace FontUtils {

ui::Font helveticaNeueGrowingHeadline();
ui::Font helveticaNeueGrowingHeadline3();
ui::Font helveticaNeueGrowingHeadline4();
ui::Font helveticaNeueGrowingCaption1();
ui::Font helveticaNeueGrowingCaption2();
ui::Font helveticaNeueGrowingCaption3();
ui::Font helveticaNeueHeadline();
ui::Font helveticaNeueHeadline1();
ui::Font helveticaNeueHeadline2();
ui::Font helveticaNeueHeadline3();
ui::Font helveticaNeueHeadline4();
ui::Font helveticaNeueSubHeadline();
ui::Font helveticaNeueBody();
ui::Font helveticaNeueBody2();
ui::Font helveticaNeueCaption1();
ui::Font helveticaNeueCaption2();
ui::Font helveticaNeueCaption3();
ui::Font helveticaNeueCaption4();
ui::Font helveticaNeueLightGrowingBanner();
ui::Font helveticaNeueLightGrowingHeadline5();
ui::Font helveticaNeueGrowingLightCaption3();
ui::Font helveticaNeueLightHeadline();
ui::Font helveticaNeueLightHeadline2();
ui::Font helveticaNeueLightHeadline3();
ui::Font helveticaNeueLightBody();
ui::Font helveticaNeueLightCaption1();
ui::Font helveticaNeueLightCaption4();
ui::Font helveticaNeueMediumHeadline3();
ui::Font helveticaNeueMediumSubHeadline();
ui::Font helveticaNeueMediumBody();
ui::Font helveticaNeueMediumCaption1();
ui::Font helveticaNeueMediumCaption2();
ui::Font helveticaNeueBoldHeadline1();
ui::Font helveticaNeueBoldHeadline3();
ui::Font helveticaNeueBoldCaption3();
ui::Font helveticaNeueFixed24();
ui::Font helveticaNeueFixed20();
ui::Font helveticaNeueFixed16();
ui::Font helveticaNeue16();
ui::Font helveticaNeue14();
ui::Font helveticaNeueFixed12();
ui::Font helveticaNeueFixed11();
ui::Font navigationItemTitleUnreadFont();
ui::Font helveticaNeueLightFixed35();
ui::Font helveticaNeueLightFixed23();
ui::Font helveticaNeueMediumFixed20();
ui::Font helveticaNeueMediumFixed12();
ui::Font helveticaNeueMedium9();
ui::Font navigationItemTitleFont();
ui::Font navigationItemMajorTitleFont();
ui::Font navigationItemMinorTitleFont();
ui::Font helveticaNeueBold18();
ui::Font todayCalendarFont();
ui::Font systemBold20();
// HelveticaNeue-Bold at 17 points on the tablet idiom, 13.5 elsewhere; it does not follow the
// content size.
ui::Font helveticaNeueBoldBody();

// The y at which text in `font` must be placed so that its baseline lies on the baseline of text in
// `other` placed at origin.y.
double originYForMatchingBaseLineWithOriginFont(const ui::Font& font, const QPointF& origin,
                                                const ui::Font& other);
// The same against a label's frame origin and font.
double originYForMatchingBaseLineLabel(const ui::Font& font, const ui::Label& label);
// The line height rounded up to whole points (computed in single precision).
double viewHeight(const ui::Font& font);
// The same face with the bold trait, at the same size.
ui::Font bold(const ui::Font& font);

} // namespace FontUtils
