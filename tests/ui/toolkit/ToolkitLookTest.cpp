/*
 * Checks colours, fonts and text-size scaling against exact expected values, then the views that
 * refit their fonts. The preferred content size is one setting for the whole process: a scaled
 * font takes its size when it is made, so a test first sets the content size and then makes the
 * font or asks a view to refit. The same holds for the screen scale, the application font and the
 * application state, which tests change and put back before they end. The last tests follow the
 * size change through the notification, the views, the layout check and a search bar that builds
 * its field late.
 */
#include "LayoutChecks.h"
#include "TestSupport.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"

#include <QtGui/QGuiApplication>
#include <functional>
#include <gtest/gtest.h>

namespace toolkit_look_test {

using namespace ui;

namespace {
// Changes the shared application, so the size stays in force for later tests until something sets
// it again.
void setContentSize(const char16_t* size) {
    Application::sharedApplication().setPreferredContentSizeCategory(QString::fromUtf16(size));
}
// Puts the size back to Large after each test, also when a failed ASSERT leaves the test early.
// Tests on this fixture can therefore end at any size and start by counting on Large. The aliases
// below give groups of tests their own suite names over this one fixture.
struct LargeByDefault : ::testing::Test {
    void TearDown() override { setContentSize(kContentSizeCategoryLarge); }
};
// Compares channel by channel because the colours come partly from bytes and partly from
// fractions, which round differently. The tolerance of 0.001 is below one byte step (1/255, about
// 0.0039), so neighbouring byte values still count as different.
bool sameColor(const QColor& a, const QColor& b) {
    return std::abs(a.redF() - b.redF()) < 1e-3 && std::abs(a.greenF() - b.greenF()) < 1e-3 &&
           std::abs(a.blueF() - b.blueF()) < 1e-3 && std::abs(a.alphaF() - b.alphaF()) < 1e-3;
}
} // namespace

TEST(Palette, ConstructorsUseTheLow24Bits) {
    // Only bit 24 is set here, just above the colour bits, so the result is black. In the next
    // check the top byte FF is dropped as well; alpha does not come from it.
    EXPECT_TRUE(sameColor(ColorUtils::UIColorFromRGB(0x1000000), QColor(Qt::black)));
    EXPECT_TRUE(sameColor(ColorUtils::UIColorFromRGB(0xFF9D53DC), QColor(0x9D, 0x53, 0xDC)));
    EXPECT_TRUE(
        sameColor(ColorUtils::UIColorFromRGBAlphaValue(0x333333, 1.0), ColorUtils::UIColorFromRGB(0x333333)));
    EXPECT_TRUE(sameColor(ColorUtils::sectionHeaderTileColorForContactsUITable(),
                          ColorUtils::appPrimaryBlackColor()));
}

// Several names must give the same colour: a change to the purple has to reach all the aliases in
// the loop, or this fails.
TEST(Palette, NamedColoursAndAliases) {
    const QColor purple(0x9D, 0x53, 0xDC);
    for (const QColor& alias :
         {ColorUtils::AppPrimaryActionColor(), ColorUtils::attachmentCellButtonColor(),
          ColorUtils::messageViewHideButonColor(), ColorUtils::irmIndicatorViewDetailsButtonTextColor(),
          ColorUtils::messageViewFromColor()})
        EXPECT_TRUE(sameColor(alias, purple));
    // Alpha needs more than byte precision to pass: 0.7 rounded to a byte would be 179/255, about
    // 0.702, which is outside the tolerance of sameColor.
    EXPECT_TRUE(sameColor(ColorUtils::popupBackgroundColor(), QColor::fromRgbF(0, 0, 0, 0.7)));
    EXPECT_TRUE(sameColor(ColorUtils::transparentBlack(), QColor::fromRgbF(0, 0, 0, 0.5)));
    EXPECT_TRUE(sameColor(ColorUtils::textFieldPreviewColor(), QColor(0x6A, 0x6A, 0x6A)));
    EXPECT_TRUE(sameColor(ColorUtils::backGroundColorContactTileSelected(), QColor(0x2C, 0x85, 0xDE)));
    EXPECT_TRUE(sameColor(ColorUtils::dayEventEntryBackgroundColorCancellled(),
                          QColor::fromRgbF(0xF5 / 255.0, 0xED / 255.0, 0xFB / 255.0, 0.6)));
    // Channels are compared even at zero alpha, and Qt's transparent is black with alpha 0, so a
    // transparent white would fail.
    EXPECT_TRUE(sameColor(ColorUtils::monthEventEntryBackgroundColorCancellled(), QColor(Qt::transparent)));
    EXPECT_TRUE(sameColor(ColorUtils::tableViewBackgroundColor(), QColor(0xEE, 0xEE, 0xEE)));
    EXPECT_TRUE(sameColor(ColorUtils::destructiveFunctionColor(), QColor(0xFF, 0x42, 0x38)));
    EXPECT_TRUE(sameColor(ColorUtils::AppDestructiveColor(), QColor(Qt::red)));
    // Pattern colours tile their pictures at their size in points, whatever the screen's scale.
    for (const double scale : {1.0, 2.0}) {
        Screen::mainScreen().setScale(scale);
        const QBrush bar = ColorUtils::navigationBarAppGradientColor();
        EXPECT_EQ(bar.style(), Qt::TexturePattern);
        // The size in points is the pixel size divided by the image's pixel ratio: at scale 2, a
        // picture of 2 by 128 pixels with ratio 2 still measures 1 by 64.
        EXPECT_EQ(bar.textureImage().deviceIndependentSize(), QSizeF(1, 64));
        EXPECT_EQ(ColorUtils::eventResponsePendingPatternColor().textureImage().deviceIndependentSize(),
                  QSizeF(8, 8));
    }
    // Drops the forced scale, so that later tests in this process do not run at 2.
    Screen::mainScreen().setScale(std::nullopt);
}

using TypeScale = LargeByDefault;

// The sizes step through a table and do not grow by one common factor: from ExtraSmall to the
// largest size the body goes from 13 to 22, the headline from 17 to 26 and the third caption from
// 11 to 18.
TEST_F(TypeScale, PointSizesFollowTheContentSize) {
    setContentSize(kContentSizeCategoryLarge);
    // The same call answers by the size in force at that moment: 16 here, 13 at ExtraSmall and 22
    // at the largest size.
    EXPECT_EQ(FontUtils::helveticaNeueBody().pointSize(), 16);
    EXPECT_EQ(FontUtils::helveticaNeueHeadline().pointSize(), 23);
    EXPECT_EQ(FontUtils::helveticaNeueCaption3().pointSize(), 12);
    EXPECT_EQ(FontDynamicType::defaultScaledRowHeight(), 44);
    setContentSize(kContentSizeCategoryExtraSmall);
    EXPECT_EQ(FontUtils::helveticaNeueHeadline().pointSize(), 17);
    EXPECT_EQ(FontUtils::helveticaNeueBody().pointSize(), 13);
    EXPECT_EQ(FontUtils::helveticaNeueCaption3().pointSize(), 11);
    // The growing caption stays at 12 where the plain third caption has dropped to 11.
    EXPECT_EQ(FontDynamicType::pointSizeForTypeCategory(QString::fromUtf16(DynamicTypeGrowingCaption3)), 12);
    setContentSize(kContentSizeCategoryAccessibilityMedium);
    EXPECT_EQ(FontDynamicType::pointSizeForTypeCategory(QString::fromUtf16(DynamicTypeCaption1)), 22);
    EXPECT_EQ(FontDynamicType::pointSizeForTypeCategory(QString::fromUtf16(DynamicTypeCaption2)), 18);
    setContentSize(kContentSizeCategoryAccessibilityExtraExtraExtraLarge);
    EXPECT_EQ(FontUtils::helveticaNeueHeadline().pointSize(), 26);
    EXPECT_EQ(FontUtils::helveticaNeueBody().pointSize(), 22);
    EXPECT_EQ(FontUtils::helveticaNeueCaption3().pointSize(), 18);
    EXPECT_EQ(FontDynamicType::defaultScaledRowHeight(), 52);
    setContentSize(kContentSizeCategoryExtraExtraLarge);
    EXPECT_EQ(FontDynamicType::defaultScaledRowHeight(), 48);
    // At 1.25 points a minute, an hour takes 75 points. Compared as floats to allow for rounding
    // in the calculation.
    EXPECT_FLOAT_EQ(float(FontDynamicType::heightPresentingAMinuteInCalendar()), 1.25f);
    EXPECT_EQ(FontDynamicType::heightSingleAllDayEventInCalendar(), 39);
    for (const char16_t* size :
         {kContentSizeCategoryExtraSmall, kContentSizeCategoryLarge, kContentSizeCategoryExtraLarge}) {
        // The regular and the light face of the growing caption must agree in size at the
        // smallest, the default and a larger setting, so that swapping the weight does not move
        // the layout.
        setContentSize(size);
        EXPECT_EQ(FontUtils::helveticaNeueGrowingCaption3().pointSize(),
                  FontUtils::helveticaNeueGrowingLightCaption3().pointSize());
    }
    // The diagnostics tool's bold body does not follow the content size.
    EXPECT_EQ(FontUtils::helveticaNeueBoldBody().pointSize(), 13.5);
    // Runs at ExtraLarge, the last size the loop set, and expects 23 points.
    EXPECT_EQ(FontUtils::helveticaNeueFixed24().pointSize(), 23);
}

// The body font is made once at Large and passed through the operations at three sizes, so
// differences come from the scaling and not from a newly made font.
TEST_F(TypeScale, ScalingOperationsAtLargeAndElsewhere) {
    const Font body = FontUtils::helveticaNeueMediumBody();
    const QString category = QString::fromUtf16(DynamicTypeBody);
    // Without a category there is nothing to scale by, and the font comes back unchanged.
    EXPECT_EQ(FontDynamicType::scaledPointSizeForTypeCategory(body, QString()), body);
    EXPECT_EQ(FontDynamicType::scaleDefaultCellHeightForTypeCategoryDefaultCellHeight(body, category, 44),
              44);
    EXPECT_EQ(TableViewCellDynamicType::
                  heightForCellWithDefaultHeightStyleTitleFontTitleTypeCategoryDetailFontDetailTypeCategory(
                      44, TableViewCellStyle::Subtitle, body, category, body, category),
              44);
    setContentSize(kContentSizeCategoryExtraSmall);
    // Only the size is replaced, 16 by 13; the Medium face has to survive, which the name check
    // below covers.
    const Font small = FontDynamicType::scaledPointSizeForTypeCategory(body, category);
    EXPECT_EQ(small.pointSize(), 13);
    EXPECT_EQ(small.fontName(), u"HelveticaNeue-Medium"_qs);
    EXPECT_LT(FontDynamicType::scaleDefaultCellHeightForTypeCategoryDefaultCellHeight(small, category, 44),
              44);
    setContentSize(kContentSizeCategoryAccessibilityExtraExtraExtraLarge);
    const Font large = FontDynamicType::scaledPointSizeForTypeCategory(body, category);
    // This operation made the row lower for the small font, but with the largest font it stays at
    // the default 44. The full-scale operation checked next is the one that goes above it.
    EXPECT_EQ(FontDynamicType::scaleDefaultCellHeightForTypeCategoryDefaultCellHeight(large, category, 44),
              44);
    EXPECT_GT(FontDynamicType::fullScaleDefaultCellHeightForTypeCategoryDefaultCellHeight(body, category, 44),
              44);
    // At Large the Subtitle style kept 44. Here it must come out taller than the Default style
    // with the same fonts and base height, so the style takes part in the result and not just the
    // fonts.
    EXPECT_GT(TableViewCellDynamicType::
                  heightForCellWithDefaultHeightStyleTitleFontTitleTypeCategoryDetailFontDetailTypeCategory(
                      44, TableViewCellStyle::Subtitle, body, category, body, category),
              TableViewCellDynamicType::
                  heightForCellWithDefaultHeightStyleTitleFontTitleTypeCategoryDetailFontDetailTypeCategory(
                      44, TableViewCellStyle::Default, body, category, body, category));
    EXPECT_GT(FontDynamicType::spaceRatioForTypeCategory(body, category), 1.0);
    // Negative means the text moves up: the larger font's baseline lies further below its top, so
    // its origin has to rise to keep the default baseline.
    EXPECT_LT(FontDynamicType::yDifferentialForMatchingDefaultBaseLineForTypeCategory(large, category), 0);
}

TEST(FontSet, FacesAndOperations) {
    const Font bold = FontUtils::helveticaNeueBoldHeadline1();
    EXPECT_TRUE(bold.isBold());
    EXPECT_FALSE(FontUtils::helveticaNeueHeadline1().isBold());
    // Bold is a change of face name at the same size, 14 points before and after.
    EXPECT_EQ(FontUtils::bold(FontUtils::helveticaNeue14()).fontName(), u"HelveticaNeue-Bold"_qs);
    EXPECT_EQ(FontUtils::bold(FontUtils::helveticaNeue14()).pointSize(), 14);
    const Font a = FontUtils::helveticaNeue16();
    // Matching a font with itself must give back the y of the origin, 40; the x of 5 has no part
    // in it.
    EXPECT_EQ(FontUtils::originYForMatchingBaseLineWithOriginFont(a, QPointF(5, 40), a), 40);
    EXPECT_EQ(FontUtils::viewHeight(a), std::ceil(a.lineHeight()));
    // "HelveticaNeue" maps to an installed metric-compatible family.
    EXPECT_TRUE(QFontInfo(a.qfont()).family().contains(u"Heros"_qs) ||
                QFontInfo(a.qfont()).family().contains(u"Nimbus"_qs) ||
                QFontInfo(a.qfont()).family().contains(u"Liberation"_qs))
        << QFontInfo(a.qfont()).family().toStdString();
}

// A font made again is a copy of the first one made for the same face and size (it shares the
// Qt font and so its resolved engine); another size or face is a font of its own; a change of the
// application's font, which a new font starts from, makes them afresh.
TEST(FontSet, FontsMadeAgainShareTheirQtFontUntilTheApplicationFontChanges) {
    // isCopyOf asks whether two QFonts share their data, which equality would not show: two fonts
    // made separately with the same attributes are equal but not copies.
    const Font body = Font::fontWithName(u"HelveticaNeue"_qs, 16);
    EXPECT_TRUE(Font::fontWithName(u"HelveticaNeue"_qs, 16).qfont().isCopyOf(body.qfont()));
    EXPECT_TRUE(Font::systemFontOfSize(16).qfont().isCopyOf(Font::systemFontOfSize(16).qfont()));
    struct Case {
        Font font;
        double pointSize;
        QFont::Weight weight;
    };
    // Each case differs from the body font in size or in face. The last is derived from the body
    // itself, so it also shows that adding the bold trait makes a separate font.
    const Case others[] = {
        {Font::fontWithName(u"HelveticaNeue"_qs, 17), 17, QFont::Normal},
        {Font::fontWithName(u"HelveticaNeue-Light"_qs, 16), 16, QFont::Light},
        {Font::fontWithName(u"HelveticaNeue-Bold"_qs, 16), 16, QFont::Bold},
        {body.withBoldTrait(true), 16, QFont::Bold},
    };
    for (const Case& other : others) {
        SCOPED_TRACE(other.font.fontName().toStdString());
        EXPECT_FALSE(other.font.qfont().isCopyOf(body.qfont()));
        // A QFont holds the converted size, so the expected value goes through the same conversion
        // instead of being compared with 16 or 17 directly.
        EXPECT_DOUBLE_EQ(other.font.qfont().pointSizeF(), FontFaces::qtPointSize(other.pointSize));
        EXPECT_EQ(other.font.qfont().weight(), other.weight);
    }
    // Checked after the bold variant was derived from it: the body must still be regular and at
    // its own size.
    EXPECT_EQ(body.qfont().weight(), QFont::Normal);
    EXPECT_DOUBLE_EQ(body.qfont().pointSizeF(), FontFaces::qtPointSize(16));

    const QFont before = QGuiApplication::font();
    QFont spaced = before;
    // Letter spacing serves as a marker, since nothing in the call below asks for it: a font that
    // has it must have started from the application's font.
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    QGuiApplication::setFont(spaced);
    const Font afresh = Font::fontWithName(u"HelveticaNeue"_qs, 16);
    // Put back before the checks, because the last one needs the former font in force. The font
    // made in between keeps its spacing of 2.
    QGuiApplication::setFont(before);
    EXPECT_FALSE(afresh.qfont().isCopyOf(body.qfont()));
    EXPECT_EQ(afresh.qfont().letterSpacing(), 2);
    // Going back is a change too, so the spaced font must not be handed out again for the same
    // face and size.
    EXPECT_EQ(Font::fontWithName(u"HelveticaNeue"_qs, 16).qfont().letterSpacing(), before.letterSpacing());
}

using RescaleNotice = LargeByDefault;

// The count runs 1, 1, 2, 2: a change while active posts at once, two changes in the background
// post nothing yet, the return posts one notice for both, and a later return without a change
// posts none.
TEST_F(RescaleNotice, PostedAtOnceOrOnceAfterTheReturnToForeground) {
    DynamicTypeNotificationController controller;
    int posted = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(TovrinAppsNotification_ScaleDynamicType), nullptr, nullptr,
        [&](const fnd::Notification&) { ++posted; });
    setContentSize(kContentSizeCategoryExtraLarge);
    EXPECT_EQ(posted, 1);
    fnd::Device::setApplicationState(fnd::ApplicationState::Background);
    // Two changes, so that a notice held back for each of them would show as a count of 3 after
    // the return.
    setContentSize(kContentSizeCategorySmall);
    setContentSize(kContentSizeCategoryMedium);
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(controller.isWaitingForForeground());
    fnd::Device::setApplicationState(fnd::ApplicationState::Active);
    EXPECT_EQ(posted, 2);
    // A second trip to the background with no size change shows that the waiting mark was cleared
    // by the first return. The test ends in the active state, as later tests expect.
    fnd::Device::setApplicationState(fnd::ApplicationState::Background);
    fnd::Device::setApplicationState(fnd::ApplicationState::Active);
    EXPECT_EQ(posted, 2);
}

using DynamicTypeViews = LargeByDefault;

TEST_F(DynamicTypeViews, ViewsRefitTheirFontToTheirCategory) {
    auto label = std::make_shared<DynamicTypeLabel>();
    label->setFont(FontUtils::helveticaNeueMediumBody());
    label->scaleDynamicType(); // no category: unchanged
    EXPECT_EQ(label->font(), FontUtils::helveticaNeueMediumBody());
    label->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
    label->setFont(FontUtils::helveticaNeueCaption4());
    EXPECT_EQ(label->font().pointSize(), 11); // the category alone changes nothing
    setContentSize(kContentSizeCategoryExtraExtraExtraLarge);
    label->scaleDynamicType();
    // The size comes from the category and the face from the font: a label holding an 11 point
    // caption font gets the 22 points of the Body category, and keeps its plain face.
    EXPECT_EQ(label->font().pointSize(), 22);
    EXPECT_EQ(label->font().fontName(), u"HelveticaNeue"_qs);

    // The size is still ExtraExtraExtraLarge from above. Scaling a field without a placeholder
    // must not create one.
    auto field = std::make_shared<DynamicTypeTextField>();
    field->setTypeCategory(QString::fromUtf16(DynamicTypeCaption1));
    field->scaleDynamicType();
    EXPECT_TRUE(field->placeholder().isEmpty());
    EXPECT_TRUE(field->attributedPlaceholder().isEmpty());
    field->setPlaceholder(QStringLiteral("Search"));
    // Refitting also writes the placeholder as attributed text in the new font; otherwise it would
    // keep its old size beside typed text of 20 points.
    field->scaleDynamicType();
    EXPECT_EQ(field->font().pointSize(), 20);
    EXPECT_EQ(field->attributedPlaceholder().string(), u"Search"_qs);
    EXPECT_EQ(field->attributedPlaceholder().attributesAtIndex(0).font->pointSize(), 20);
    // A null text clears the placeholder and does not leave the old one standing.
    TextFieldDynamicType::setDynamicTypePlaceHolderText(*field, QString());
    EXPECT_TRUE(field->placeholder().isEmpty());

    auto button = std::make_shared<DynamicTypeButton>(ButtonType::Custom);
    button->setFont(FontUtils::helveticaNeueMediumCaption1());
    button->setTypeCategory(QString::fromUtf16(DynamicTypeCaption1));
    button->scaleDynamicType();
    EXPECT_EQ(button->font().pointSize(), 20);
    EXPECT_EQ(button->font().fontName(), u"HelveticaNeue-Medium"_qs);

    auto segments = std::make_shared<DynamicTypeSegmentedControl>(QStringList{u"Mail"_qs, u"Files"_qs});
    segments->setFont(FontUtils::helveticaNeueCaption2());
    segments->setTypeCategory(QString::fromUtf16(DynamicTypeCaption2));
    segments->scaleDynamicType();
    EXPECT_EQ(segments->font().pointSize(), 18);

    auto text = std::make_shared<DynamicTypeTextView>();
    text->setFont(FontUtils::helveticaNeueCaption3());
    text->setTypeCategory(QString::fromUtf16(DynamicTypeCaption3));
    // The default height is given back unchanged although the text size is far above Large.
    EXPECT_EQ(text->scaleDefaultCellHeightForDefaultCellHeight(60), 60);
}

// The scale's fonts carry their category, so the harness's look check finds type-category text
// that was not refitted when the text size went to the largest; fixed fonts and refitted ones pass.
TEST_F(DynamicTypeViews, TheLookChecksFindCategoryTextNotRefittedToTheLargestSize) {
    // Each row says how the font is made, whether the label is refitted after the size change, and
    // whether the check must then report it. The font is a function so that it is made inside the
    // loop, under the size set there.
    struct Case {
        const char* name;
        std::function<ui::Font()> font; // made at the default text size
        bool refit;                     // refitted (scaleDynamicType) at the largest size
        bool found;
    } cases[] = {
        {"CategoryFontLeftAsMade", [] { return FontUtils::helveticaNeueBody(); }, false, true},
        {"BoldCategoryFontLeftAsMade", [] { return FontUtils::bold(FontUtils::helveticaNeueSubHeadline()); },
         false, true},
        {"CategoryFontRefitted", [] { return FontUtils::helveticaNeueBody(); }, true, false},
        {"FixedFont", [] { return FontUtils::helveticaNeueFixed16(); }, false, false},
        {"FixedFontOfTheIdiom", [] { return FontUtils::helveticaNeueBoldBody(); }, false, false},
        {"DefaultSizeOfACategoryOnPurpose",
         [] {
             // Has the default size and is not refitted, like the first row, yet it must pass:
             // what counts is that the default size was asked for, not the size itself.
             return FontDynamicType::defaultFontForTypeCategory(FontUtils::helveticaNeueBody(),
                                                                QString::fromUtf16(DynamicTypeBody));
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before ended at the largest size, so the default has to be set again before
        // this round's font is made.
        setContentSize(kContentSizeCategoryLarge);
        auto window = std::make_shared<Window>(QRectF(0, 0, 375, 667));
        window->makeKeyAndVisible();
        auto label = std::make_shared<DynamicTypeLabel>(QRectF(10, 10, 340, 60));
        label->setText(u"Inbox"_qs);
        label->setAccessibilityIdentifier(u"checked"_qs);
        label->setFont(c.font());
        // Set on the label in all the rows, fixed fonts included, so a category on the view is not
        // enough for a finding.
        label->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
        window->addSubview(label);
        // The label does not follow this by itself; without the refit below it keeps the font made
        // at Large, which is the state the check has to find.
        setContentSize(kContentSizeCategoryAccessibilityExtraExtraExtraLarge);
        if (c.refit)
            label->scaleDynamicType();
        const auto findings = uitest::layoutFindings(*window);
        // An ASSERT, because front() below must not be called on an empty list.
        ASSERT_EQ(findings.size(), c.found ? 1u : 0u) << uitest::describe(findings).toStdString();
        if (c.found)
            EXPECT_EQ(findings.front().view, u"checked"_qs);
    }
}

// The size is raised before the bar exists, and the bar's field exists only after a layout, so the
// field has to be fitted when it arrives and not on a size change.
TEST_F(DynamicTypeViews, SearchBarFitsItsFieldWhenTheFieldArrivesAndKeepsTheKeyboard) {
    setContentSize(kContentSizeCategoryExtraExtraExtraLarge);
    auto window = std::make_shared<Window>(QRectF(0, 0, 375, 667));
    auto bar = std::make_shared<DynamicTypeSearchBar>(QRectF(0, 0, 375, 44));
    EXPECT_EQ(bar->typeCategory(), QString::fromUtf16(DynamicTypeCaption3));
    EXPECT_EQ(bar->textFieldForSearchBar(), nullptr); // not built yet
    // The scope button titles do not wait for the field: they already have the 18 points of the
    // third caption.
    EXPECT_EQ(bar->scopeBarButtonTitleTextAttributesForState(ControlStateSelected).font->pointSize(), 18);
    window->addSubview(bar);
    window->makeKeyAndVisible();
    bar->layoutIfNeeded(); // the bar adds its field now
    ASSERT_NE(bar->textFieldForSearchBar(), nullptr);
    EXPECT_EQ(bar->textFieldForSearchBar(), bar->searchField());
    EXPECT_EQ(bar->searchField()->font().pointSize(), 18);
    // Needs the field from the layout above and the key window, so both come first.
    ASSERT_TRUE(bar->searchField()->becomeFirstResponder());
    setContentSize(kContentSizeCategoryLarge);
    // Refitting takes the same field from 18 to 12 points. Focus is checked afterwards because a
    // refit that rebuilt the field would close the keyboard while the user types.
    bar->scaleDynamicType();
    EXPECT_EQ(bar->searchField()->font().pointSize(), 12);
    EXPECT_TRUE(bar->searchField()->isFirstResponder());
}

} // namespace toolkit_look_test
