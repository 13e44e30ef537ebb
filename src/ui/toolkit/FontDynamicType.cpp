/*
 * Looks up sizes and heights for the current content size and builds fonts, cell heights and a
 * rescale notification from them. Some tables are keyed by type category with a column per content
 * size, the others by content size, and all depend on the order of one list. The font operations
 * take point sizes from these lookups, and the cell-height helpers compare the line heights of the
 * fonts. The setting is read afresh on each call, so a stored result goes stale when it changes;
 * the controller at the end posts the notification that prompts views to rescale.
 */
#include "ui/toolkit/FontDynamicType.h"

#include "platform/foundation/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"

#include <cmath>

namespace FontDynamicType {

namespace {
// Must equal the margin's key in typePointSizeDictionary; a mismatch would raise no error but
// return the 17-point fallback as a margin.
constexpr auto kMargin2 = u"DynamicTypeMargin2";
// Position of Large in contentSizes(), hence the column of default sizes. If a size is inserted
// before Large, this has to move with it.
constexpr int kLargeIndex = 3;

// The order is a contract: position i here is index i in sizingIndexDictionary and column i of
// each row in typePointSizeDictionary. Reordering or inserting a size means changing all the
// tables together.
QStringList contentSizes() {
    return {QString::fromUtf16(ui::kContentSizeCategoryExtraSmall),
            QString::fromUtf16(ui::kContentSizeCategorySmall),
            QString::fromUtf16(ui::kContentSizeCategoryMedium),
            QString::fromUtf16(ui::kContentSizeCategoryLarge),
            QString::fromUtf16(ui::kContentSizeCategoryExtraLarge),
            QString::fromUtf16(ui::kContentSizeCategoryExtraExtraLarge),
            QString::fromUtf16(ui::kContentSizeCategoryExtraExtraExtraLarge),
            QString::fromUtf16(ui::kContentSizeCategoryAccessibilityMedium),
            QString::fromUtf16(ui::kContentSizeCategoryAccessibilityLarge),
            QString::fromUtf16(ui::kContentSizeCategoryAccessibilityExtraLarge),
            QString::fromUtf16(ui::kContentSizeCategoryAccessibilityExtraExtraLarge),
            QString::fromUtf16(ui::kContentSizeCategoryAccessibilityExtraExtraExtraLarge)};
}

// Pairs the values with contentSizes() by position. A list longer than 12 would index past the end
// of sizes; a shorter one would leave the last sizes without an entry, so that lookups fall back
// to the caller's default.
template <class T> QHash<QString, T> byContentSize(std::initializer_list<T> values) {
    QHash<QString, T> table;
    const QStringList sizes = contentSizes();
    qsizetype i = 0;
    for (T value : values)
        table.insert(sizes[i++], value);
    return table;
}

// An unlisted content size gives 0, the ExtraSmall column, so the result is a valid column for
// each row of the point-size table.
unsigned currentIndex() {
    return sizingIndexDictionary().value(ui::Application::sharedApplication().preferredContentSizeCategory(),
                                         0);
}

QString currentContentSize() {
    return ui::Application::sharedApplication().preferredContentSizeCategory();
}

// Both a missing category and an index beyond its row end in 17 points, so callers get a usable
// size but no sign that the name was wrong.
double sizeAt(const QString& category, unsigned index) {
    const auto& table = typePointSizeDictionary();
    auto it = table.find(category);
    if (it == table.end() || index >= unsigned(it->size()))
        return 17.0;
    return double(it->at(qsizetype(index)));
}
} // namespace

// Columns follow contentSizes(). The Growing rows repeat their Large value in the first four
// columns, so that text grows but does not shrink below its default: at ExtraSmall
// DynamicTypeGrowingCaption1 stays at 14 where DynamicTypeCaption1 drops to 12. The five
// accessibility columns hold one value within each row. The two Margin rows are lengths, kept here
// to share the lookup.
const QHash<QString, QList<float>>& typePointSizeDictionary() {
    static const QHash<QString, QList<float>> table = {
        {QStringLiteral("DynamicTypeGrowingBanner"), {26, 26, 26, 26, 27, 28, 29, 29, 29, 29, 29, 29}},
        {QStringLiteral("DynamicTypeGrowingHeadline"), {23, 23, 23, 23, 24, 25, 26, 26, 26, 26, 26, 26}},
        {QStringLiteral("DynamicTypeGrowingHeadline3"), {18, 18, 18, 18, 20, 21, 22, 22, 22, 22, 22, 22}},
        {QStringLiteral("DynamicTypeGrowingHeadline4"), {17, 17, 17, 17, 19, 20, 21, 21, 21, 21, 21, 21}},
        {QStringLiteral("DynamicTypeGrowingHeadline5"), {16, 16, 16, 16, 18, 19, 20, 20, 20, 20, 20, 20}},
        {QStringLiteral("DynamicTypeGrowingCaption1"), {14, 14, 14, 14, 16, 18, 20, 22, 22, 22, 22, 22}},
        {QStringLiteral("DynamicTypeGrowingCaption2"), {13, 13, 13, 13, 14, 16, 18, 18, 18, 18, 18, 18}},
        {QStringLiteral("DynamicTypeGrowingCaption3"), {12, 12, 12, 12, 14, 16, 18, 18, 18, 18, 18, 18}},
        {QStringLiteral("DynamicTypeHeadline"), {17, 19, 21, 23, 24, 25, 26, 26, 26, 26, 26, 26}},
        {QStringLiteral("DynamicTypeHeadline1"), {15, 17, 19, 21, 23, 24, 25, 25, 25, 25, 25, 25}},
        {QStringLiteral("DynamicTypeHeadline2"), {13, 15, 17, 19, 20, 21, 22, 22, 22, 22, 22, 22}},
        {QStringLiteral("DynamicTypeHeadline3"), {12, 14, 16, 18, 20, 21, 22, 22, 22, 22, 22, 22}},
        {QStringLiteral("DynamicTypeHeadline4"), {12, 14, 16, 17, 19, 20, 21, 21, 21, 21, 21, 21}},
        {QStringLiteral("DynamicTypeSubHeadline"), {12, 12, 13, 14, 16, 18, 20, 20, 20, 20, 20, 20}},
        {QStringLiteral("DynamicTypeBody"), {13, 14, 15, 16, 18, 20, 22, 22, 22, 22, 22, 22}},
        {QStringLiteral("DynamicTypeBody2"), {12, 13, 14, 15, 17, 19, 21, 21, 21, 21, 21, 21}},
        {QStringLiteral("DynamicTypeCaption1"), {12, 12, 13, 14, 16, 18, 20, 22, 22, 22, 22, 22}},
        {QStringLiteral("DynamicTypeCaption2"), {11, 11, 12, 13, 14, 16, 18, 18, 18, 18, 18, 18}},
        {QStringLiteral("DynamicTypeCaption3"), {11, 11, 11, 12, 14, 16, 18, 18, 18, 18, 18, 18}},
        {QStringLiteral("DynamicTypeCaption4"), {11, 11, 11, 11, 13, 15, 17, 17, 17, 17, 17, 17}},
        {QStringLiteral("DynamicTypeMargin1"), {8, 9, 10, 11, 11, 11, 11, 11, 11, 11, 11, 11}},
        {QStringLiteral("DynamicTypeMargin2"), {6, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}},
    };
    return table;
}

// Built on first use, like the other tables, and returned by reference; the static lives until the
// program ends, so callers may keep the reference.
const QHash<QString, unsigned>& sizingIndexDictionary() {
    static const QHash<QString, unsigned> table =
        byContentSize<unsigned>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    return table;
}

// The height stays at 44 up to ExtraLarge and then rises to 48 and 52, so a row is not made lower
// for small text.
const QHash<QString, unsigned>& defaultRowHeightDictionary() {
    static const QHash<QString, unsigned> table =
        byContentSize<unsigned>({44, 44, 44, 44, 44, 48, 52, 52, 52, 52, 52, 52});
    return table;
}

// Multiply by a duration to get a height: an hour takes 60 points at Large, about 36 at ExtraSmall
// and about 78 at the largest sizes.
const QHash<QString, float>& heightPresentingAMinuteDictionary() {
    static const QHash<QString, float> table =
        byContentSize<float>({0.6f, 0.6f, 0.8f, 1.0f, 1.2f, 1.25f, 1.3f, 1.3f, 1.3f, 1.3f, 1.3f, 1.3f});
    return table;
}

const QHash<QString, float>& heightSingleAllDayEventInCalendarDictionary() {
    static const QHash<QString, float> table =
        byContentSize<float>({21, 21, 25, 29, 36, 39, 42, 42, 42, 42, 42, 42});
    return table;
}

// For DynamicTypeBody at ExtraLarge the index is 4 and the result 18.
double pointSizeForTypeCategory(const QString& category) {
    return sizeAt(category, currentIndex());
}

// Does not depend on the current setting: DynamicTypeBody gives 16 at any content size.
double defaultPointSizeForTypeCategory(const QString& category) {
    return sizeAt(category, kLargeIndex);
}

// Ranges from 8 at ExtraSmall to 11 at Large, and stays at 11 above that.
double dynamicHeightMargin1() {
    return pointSizeForTypeCategory(QString::fromUtf16(DynamicTypeMargin1));
}

double dynamicHeightMargin2() {
    return pointSizeForTypeCategory(QString::fromUtf16(kMargin2));
}

// An unknown content size takes the first (ExtraSmall) entry, as the point sizes do.
double defaultScaledRowHeight() {
    return defaultRowHeightDictionary().value(currentContentSize(), 44);
}

double defaultScaledEstimatedRowHeight() {
    return defaultScaledRowHeight();
}

// The fallback repeats the table's first entry; change both together, or an unknown content size
// no longer matches ExtraSmall.
double heightPresentingAMinuteInCalendar() {
    return double(heightPresentingAMinuteDictionary().value(currentContentSize(), 0.6f));
}

double heightSingleAllDayEventInCalendar() {
    return double(heightSingleAllDayEventInCalendarDictionary().value(currentContentSize(), 21.0f));
}

// Compares the setting itself, so an unknown content size is not the default even though its
// lookups succeed.
bool isDefaultContentSize() {
    return currentContentSize() == QString::fromUtf16(ui::kContentSizeCategoryLarge);
}

// Only a null category is passed over. An unknown one still resizes the font, to 17 points.
ui::Font scaledPointSizeForTypeCategory(const ui::Font& font, const QString& category) {
    if (category.isNull())
        return font;
    // The size comes from the category alone, so scaling a font twice gives the same size as
    // scaling it once. The Large size is handed over with the category: DynamicTypeBody at
    // ExtraLarge gives an 18-point font whose default size is 16.
    return font.fontWithSize(pointSizeForTypeCategory(category))
        .withTypeCategory(category, defaultPointSizeForTypeCategory(category));
}

// Unlike the scaled version, this attaches no category to the resized font. The call inside picks
// the overload that takes only a category and returns a number.
ui::Font defaultPointSizeForTypeCategory(const ui::Font& font, const QString& category) {
    if (category.isNull())
        return font;
    return font.fontWithSize(defaultPointSizeForTypeCategory(category));
}

ui::Font defaultFontForTypeCategory(const ui::Font& font, const QString& category) {
    return defaultPointSizeForTypeCategory(font, category);
}

// Positive when the font's ascender is smaller than at the default size, which is the distance to
// move the text down so its baseline stays where the default font had it. A null category gives 0,
// as both fonts are the same.
double yDifferentialForMatchingDefaultBaseLineForTypeCategory(const ui::Font& font, const QString& category) {
    return defaultFontForTypeCategory(font, category).ascender() - font.ascender();
}

// Compares the width of a space at the current size with that at Large, so spacing made of spaces
// can be corrected. The size of the font passed in does not matter once a category is given.
double spaceRatioForTypeCategory(const ui::Font& font, const QString& category) {
    const double scaled =
        scaledPointSizeForTypeCategory(font, category).metrics().horizontalAdvance(QStringLiteral(" "));
    const double base =
        defaultPointSizeForTypeCategory(font, category).metrics().horizontalAdvance(QStringLiteral(" "));
    // A font that reports no width for a space would cause a division by zero; 1.0 means no
    // correction.
    return base > 0 ? scaled / base : 1.0;
}

// Grows as well as shrinks the height. Both line heights are derived from the category, so the
// font may come in at any size. If line height is proportional to point size, DynamicTypeBody at
// 22 against 16 turns 44 into 60.5.
double fullScaleDefaultCellHeightForTypeCategoryDefaultCellHeight(const ui::Font& font,
                                                                  const QString& category,
                                                                  double defaultCellHeight) {
    if (isDefaultContentSize())
        return defaultCellHeight;
    const double base = defaultPointSizeForTypeCategory(font, category).lineHeight();
    return base > 0 ? defaultCellHeight * scaledPointSizeForTypeCategory(font, category).lineHeight() / base
                    : defaultCellHeight;
}

// Measures the font as passed, without scaling it first, so callers must hand in the font already
// fitted to the current content size.
double scaleDefaultCellHeightForTypeCategoryDefaultCellHeight(const ui::Font& font, const QString& category,
                                                              double defaultCellHeight) {
    if (isDefaultContentSize())
        return defaultCellHeight;
    const double base = defaultFontForTypeCategory(font, category).lineHeight();
    // Larger text keeps the default height, and the same test keeps a zero base out of the
    // division. With line heights of 15 and 20, a height of 44 becomes 33.
    if (font.lineHeight() >= base || base <= 0)
        return defaultCellHeight;
    return defaultCellHeight * font.lineHeight() / base;
}

// The ratio is default over own, the inverse of the cell-height functions: a font with a smaller
// line height than the default enlarges the space.
double scaleSpaceHeightForTypeCategory(const ui::Font& font, double height, const QString& category) {
    if (isDefaultContentSize())
        return height;
    const double own = font.lineHeight();
    return own > 0 ? height * defaultFontForTypeCategory(font, category).lineHeight() / own : height;
}

} // namespace FontDynamicType

namespace TableViewCellDynamicType {

// Adds the growth in line height to the default height instead of multiplying, so the cell's
// padding stays constant. Pass the fonts at their default size; one already scaled contributes no
// difference. If the title line goes from 20 to 24 and the subtitle from 15 to 18, a height of 44
// becomes 51.
double heightForCellWithDefaultHeightStyleTitleFontTitleTypeCategoryDetailFontDetailTypeCategory(
    double defaultHeight, ui::TableViewCellStyle style, const ui::Font& titleFont,
    const QString& titleTypeCategory, const ui::Font& detailFont, const QString& detailTypeCategory) {
    if (FontDynamicType::isDefaultContentSize())
        return defaultHeight;
    double height =
        defaultHeight +
        FontDynamicType::scaledPointSizeForTypeCategory(titleFont, titleTypeCategory).lineHeight() -
        titleFont.lineHeight();
    // Only this style stacks the detail text under the title, so only here does its line add to
    // the height.
    if (style == ui::TableViewCellStyle::Subtitle)
        height +=
            FontDynamicType::scaledPointSizeForTypeCategory(detailFont, detailTypeCategory).lineHeight() -
            detailFont.lineHeight();
    return height;
}

} // namespace TableViewCellDynamicType

namespace TextFieldDynamicType {

void setDynamicTypePlaceHolderText(ui::TextField& field, const QString& text) {
    // Tests for null, not for empty: an empty but non-null text goes on to set an attributed
    // placeholder.
    if (text.isNull()) {
        field.setPlaceholder(QString());
        field.setAttributedPlaceholder(ui::AttributedString());
        return;
    }
    // The font is fixed into the string at this moment, so call this again after the field's font
    // changes.
    field.setAttributedPlaceholder(ui::AttributedString(text, ui::TextAttributes{.font = field.font()}));
}

} // namespace TextFieldDynamicType

// The callback captures this, which is why the destructor must unregister it and the class cannot
// be copied.
DynamicTypeNotificationController::DynamicTypeNotificationController() {
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, QString::fromUtf16(ui::kContentSizeCategoryDidChangeNotification), nullptr,
        [this](const fnd::Notification& notification) { contentSizeCategoryChanged(notification); });
}

DynamicTypeNotificationController::~DynamicTypeNotificationController() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

// In the background the rescale is put off until the application is about to return to the
// foreground; otherwise it runs at once.
void DynamicTypeNotificationController::contentSizeCategoryChanged(const fnd::Notification&) {
    if (fnd::Device::applicationState() == fnd::ApplicationState::Background) {
        auto& center = fnd::NotificationCenter::defaultCenter();
        const QString foreground = QString::fromUtf16(fnd::kApplicationWillEnterForegroundNotification);
        // Drops a registration left by an earlier change, so several changes in the background
        // still lead to one rescale. Naming the notification keeps the content-size registration
        // in place.
        center.removeObserver(this, foreground);
        center.addObserver(this, foreground, nullptr,
                           [this](const fnd::Notification&) { resizeDynamicType(); });
        waiting_ = true;
        return;
    }
    resizeDynamicType();
}

// Reached directly or from the foreground callback. Either way it ends the wait, so a rescale done
// now leaves no second one pending.
void DynamicTypeNotificationController::resizeDynamicType() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.post(QString::fromUtf16(TovrinAppsNotification_ScaleDynamicType));
    center.removeObserver(this, QString::fromUtf16(fnd::kApplicationWillEnterForegroundNotification));
    waiting_ = false;
}
