// The attachments browser's empty-list placeholder offscreen: its texts for the recent files under
// each mail sync period and for the offline files, its geometry (48 points from each side, centred
// vertically, at any width and text size; an unbounded width asked with zero), an icon that takes
// no taps, and screenshots in the four looks.
#include "ui/attachments/SplashScreens.h"

#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

namespace splash_screens_test {

using namespace Qt::StringLiterals;

// No setup of its own: windows, looks and `add` come from the fixture, and each test builds the
// placeholder it needs.
class SplashScreens : public uitest::ScreenFixture {};

TEST_F(SplashScreens, TextsFollowTheDispositionAndTheSyncPeriod) {
    QString period;
    // The screen asks for the sync period through this callback, which captures `period` by
    // reference. The cases below can therefore change the variable and reuse one screen.
    const auto shown = std::make_shared<NoAttachmentsSplashScreen>([&] { return period; });
    NoAttachmentsSplashScreen& splash = *shown;
    const auto minor = [&] { return splash.noAttachmentsContentView()->minorTitle()->text(); };
    // Expected for "0", for a code outside the table such as "9", and for a null string, so an
    // unknown or unset period must not produce a sentence with a gap in it.
    const QString withoutPeriod =
        u"You haven\u2019t sent or received any attachments. Search for the files you\u2019re "
        "looking for or increase the sync mail period in Settings."_s;
    const auto within = [](const QString& word) -> QString {
        return u"You haven\u2019t sent or received any attachments within the last "_s + word +
               u". Search for the files you\u2019re looking for or increase the sync mail period in Settings."_s;
    };
    const std::pair<QString, QString> cases[] = {
        {u"0"_s, withoutPeriod},     {u"1"_s, within(u"day"_s)},     {u"2"_s, within(u"3 days"_s)},
        {u"3"_s, within(u"week"_s)}, {u"4"_s, within(u"2 weeks"_s)}, {u"5"_s, within(u"month"_s)},
        {u"9"_s, withoutPeriod},     {QString(), withoutPeriod},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value.toStdString());
        // The period has to change before the disposition is set again: the texts are read right
        // after that call, with no other refresh in between.
        period = value;
        splash.setViewDisposition(NoAttachmentsRecentFiles);
        EXPECT_EQ(splash.noAttachmentsContentView()->majorTitle()->text(), u"No Recent Files"_s);
        EXPECT_EQ(minor(), text);
    }
    splash.setViewDisposition(NoAttachmentsOfflineFiles);
    EXPECT_EQ(splash.noAttachmentsContentView()->majorTitle()->text(), u"No Offline Files"_s);
    EXPECT_EQ(minor(), u"Save attachments on your device so you can access them offline."_s);
    EXPECT_FALSE(splash.noAttachmentsContentView()->iconImageButton()->isUserInteractionEnabled());
    EXPECT_FALSE(splash.noAttachmentsContentView()->iconImageButton()->currentImage().size().isEmpty());
    EXPECT_EQ(splash.noAttachmentsContentView()->sizeThatFits(QSizeF(0, 0)).width(),
              std::numeric_limits<double>::max());
}

TEST_F(SplashScreens, TheContentKeepsItsMarginsAndStaysCentredInEveryLook) {
    for (const auto& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        useLook(look);
        for (unsigned disposition :
             {unsigned(NoAttachmentsRecentFiles), unsigned(NoAttachmentsOfflineFiles)}) {
            auto splash = std::make_shared<NoAttachmentsSplashScreen>([] { return u"3"_s; });
            // The frame is the whole root view, so the margins measured below are those of a full
            // screen in the current look.
            splash->setFrame(root->view()->bounds());
            add(splash);
            splash->scaleDynamicType();
            splash->setViewDisposition(disposition);
            window->layoutIfNeeded();
            const QRectF content = splash->contentView()->frame();
            const QRectF box = splash->bounds();
            // In a box 400 points wide, for example, the content must run from 48 to 352, which
            // leaves 304 points for the texts.
            EXPECT_EQ(content.left(), 48);
            EXPECT_EQ(content.right(), box.width() - 48);
            EXPECT_NEAR(content.center().y(), box.center().y(), 1);
            // The explanation is whole: as high as it needs for the width.
            const auto* minor = splash->noAttachmentsContentView()->minorTitle();
            // The label is asked how high it would be at the content's width, with zero for an
            // open height. A label cut short at the largest text size would fall below that; half
            // a point is allowed for rounding.
            EXPECT_GE(minor->frame().height(),
                      minor->sizeThatFits(QSizeF(content.width(), 0)).height() - 0.5);
            uitest::saveScreenshot(
                *window, u"no_attachments_"_s +
                             (disposition == NoAttachmentsOfflineFiles ? u"offline_"_s : u"recent_"_s) +
                             look.name());
            // Taken out so that the next disposition's screen is not drawn over this one in its
            // screenshot.
            splash->removeFromSuperview();
        }
    }
}

} // namespace splash_screens_test
