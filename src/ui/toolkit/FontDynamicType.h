// The application's own type scale: 22 type categories, each with a point size for each of the 12
// content sizes, the metrics that follow the content size (row height, the calendar's minute and
// all-day heights), the font operations that scale a font to a category, and the controller that
// turns a content-size change into the rescale notification.
//
// The content size is the application setting ui::Application::preferredContentSizeCategory, read
// at every lookup (nothing is cached but the tables). Large is the default: every scaling operation
// returns its input unchanged at Large. An unknown content size counts as ExtraSmall; an unknown
// category has the platform's body size, 17 points. Main thread only.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

namespace ui {
class TextField;
}

// The rescale notification: posted on the default centre with no sender and no user information.
inline constexpr auto TovrinAppsNotification_ScaleDynamicType = ui::kScaleDynamicTypeNotification;

// The type categories (each string is its own name).
inline constexpr auto DynamicTypeGrowingBanner = u"DynamicTypeGrowingBanner";
inline constexpr auto DynamicTypeGrowingHeadline = u"DynamicTypeGrowingHeadline";
inline constexpr auto DynamicTypeGrowingHeadline3 = u"DynamicTypeGrowingHeadline3";
inline constexpr auto DynamicTypeGrowingHeadline4 = u"DynamicTypeGrowingHeadline4";
inline constexpr auto DynamicTypeGrowingHeadline5 = u"DynamicTypeGrowingHeadline5";
inline constexpr auto DynamicTypeGrowingCaption1 = u"DynamicTypeGrowingCaption1";
inline constexpr auto DynamicTypeGrowingCaption2 = u"DynamicTypeGrowingCaption2";
inline constexpr auto DynamicTypeGrowingCaption3 = u"DynamicTypeGrowingCaption3";
inline constexpr auto DynamicTypeHeadline = u"DynamicTypeHeadline";
inline constexpr auto DynamicTypeHeadline1 = u"DynamicTypeHeadline1";
inline constexpr auto DynamicTypeHeadline2 = u"DynamicTypeHeadline2";
inline constexpr auto DynamicTypeHeadline3 = u"DynamicTypeHeadline3";
inline constexpr auto DynamicTypeHeadline4 = u"DynamicTypeHeadline4";
inline constexpr auto DynamicTypeSubHeadline = u"DynamicTypeSubHeadline";
inline constexpr auto DynamicTypeBody = u"DynamicTypeBody";
inline constexpr auto DynamicTypeBody2 = u"DynamicTypeBody2";
inline constexpr auto DynamicTypeCaption1 = u"DynamicTypeCaption1";
inline constexpr auto DynamicTypeCaption2 = u"DynamicTypeCaption2";
inline constexpr auto DynamicTypeCaption3 = u"DynamicTypeCaption3";
inline constexpr auto DynamicTypeCaption4 = u"DynamicTypeCaption4";
inline constexpr auto DynamicTypeMargin1 = u"DynamicTypeMargin1";

namespace FontDynamicType {

// The tables: category -> 12 point sizes; content size -> index; content size -> row height,
// points per calendar minute, height of one all-day event row.
const QHash<QString, QList<float>>& typePointSizeDictionary();
const QHash<QString, unsigned>& sizingIndexDictionary();
const QHash<QString, unsigned>& defaultRowHeightDictionary();
const QHash<QString, float>& heightPresentingAMinuteDictionary();
const QHash<QString, float>& heightSingleAllDayEventInCalendarDictionary();

// The point size of the category at the current content size, and at Large.
double pointSizeForTypeCategory(const QString& category);
double defaultPointSizeForTypeCategory(const QString& category);
double dynamicHeightMargin1();
double dynamicHeightMargin2();
double defaultScaledRowHeight();
double defaultScaledEstimatedRowHeight();
double heightPresentingAMinuteInCalendar();
double heightSingleAllDayEventInCalendar();
// Whether the current content size is Large.
bool isDefaultContentSize();

// Operations on a font (its face and traits carry over). A null category leaves the font as it is.
// The scaled font carries the category (ui::Font::typeCategory); the default-size ones are fixed.
ui::Font scaledPointSizeForTypeCategory(const ui::Font& font, const QString& category);
ui::Font defaultPointSizeForTypeCategory(const ui::Font& font, const QString& category);
ui::Font defaultFontForTypeCategory(const ui::Font& font, const QString& category);
double yDifferentialForMatchingDefaultBaseLineForTypeCategory(const ui::Font& font, const QString& category);
double spaceRatioForTypeCategory(const ui::Font& font, const QString& category);
double fullScaleDefaultCellHeightForTypeCategoryDefaultCellHeight(const ui::Font& font,
                                                                  const QString& category,
                                                                  double defaultCellHeight);
// Only ever shrinks the height.
double scaleDefaultCellHeightForTypeCategoryDefaultCellHeight(const ui::Font& font, const QString& category,
                                                              double defaultCellHeight);
double scaleSpaceHeightForTypeCategory(const ui::Font& font, double height, const QString& category);

} // namespace FontDynamicType

namespace TableViewCellDynamicType {
double heightForCellWithDefaultHeightStyleTitleFontTitleTypeCategoryDetailFontDetailTypeCategory(
    double defaultHeight, ui::TableViewCellStyle style, const ui::Font& titleFont,
    const QString& titleTypeCategory, const ui::Font& detailFont, const QString& detailTypeCategory);
} // namespace TableViewCellDynamicType

namespace TextFieldDynamicType {
// A text sets the attributed placeholder (the text in the field's font); a null text clears both
// placeholders.
void setDynamicTypePlaceHolderText(ui::TextField& field, const QString& text);
} // namespace TextFieldDynamicType

// Turns content-size changes into the rescale notification; while the application is in the
// background, one rescale waits for its return to the foreground.
class DynamicTypeNotificationController {
public:
    DynamicTypeNotificationController();
    ~DynamicTypeNotificationController();
    DynamicTypeNotificationController(const DynamicTypeNotificationController&) = delete;
    DynamicTypeNotificationController& operator=(const DynamicTypeNotificationController&) = delete;

    void contentSizeCategoryChanged(const fnd::Notification& notification);
    void resizeDynamicType();
    // Whether a rescale waits for the foreground.
    bool isWaitingForForeground() const { return waiting_; }

private:
    bool waiting_ = false;
};
