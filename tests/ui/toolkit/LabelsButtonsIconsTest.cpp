// Labels and attributed text, icon buttons and status icons: behaviour driven through the widgets
// (real taps on buttons), and a gallery screenshot in both layout directions.
#include "MissingArtwork.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "ToolkitScreen.h"
#include "platform/foundation/Bundle.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/LabelUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace labels_buttons_icons_test {

using namespace ui;
using toolkit_screen::ScreenFixture;

namespace {

// Expected pictures are fetched by name through the same lookup each time, so the checks below say
// which artwork they want and hold no pixels of their own.
Image art(const QString& name) {
    return Image::imageNamed(name);
}

} // namespace

TEST(Labels, HighlightColoursPaddingAndMeasuring) {
    HighlightLabel plain;
    plain.setBackgroundColor(Qt::yellow);
    plain.setHighlighted(true);
    EXPECT_EQ(plain.backgroundColor(), QColor(Qt::yellow)); // no highlighted colour: kept
    HighlightLabel label;
    // The highlighted colour is given before the normal one, and neither replaces the other: red
    // is set while blue waits for the highlight.
    label.setHighlightedBackgroundColor(Qt::blue);
    label.setBackgroundColor(Qt::red);
    label.setHighlighted(true);
    EXPECT_EQ(label.backgroundColor(), QColor(Qt::blue));
    label.setBackgroundColor(Qt::green); // the owner's change while highlighted
    // Ending the highlight must bring back green, the colour set during it. A label that restored
    // what it remembered from the moment the highlight began would turn red here.
    label.setHighlighted(false);
    EXPECT_EQ(label.backgroundColor(), QColor(Qt::green));
    EXPECT_EQ(label.originalBackgroundColor(), QColor(Qt::green));
    // The constructor takes the highlighted colour first and the resting colour second, so this
    // label is white until it is highlighted.
    HighlightedLabel two(Qt::blue, Qt::white);
    EXPECT_EQ(two.backgroundColor(), QColor(Qt::white));
    two.setHighlighted(true);
    EXPECT_EQ(two.backgroundColor(), QColor(Qt::blue));

    PaddedLabel padded;
    padded.setFont(FontUtils::helveticaNeue16());
    padded.setText(u"Padded text"_qs);
    Label reference;
    reference.setFont(FontUtils::helveticaNeue16());
    reference.setText(u"Padded text"_qs);
    // With no padding set, the padded label must measure exactly like a plain one. A default
    // QSizeF is -1 by -1, and here it stands for "no limit".
    EXPECT_EQ(padded.sizeThatFits(QSizeF()), reference.sizeThatFits(QSizeF()));
    padded.setPadding(EdgeInsets{4, 10, 6, 12});
    const QSizeF natural = reference.sizeThatFits(QSizeF());
    // The insets run top, left, bottom, right: 10 + 12 adds 22 to the width and 4 + 6 adds 10 to
    // the height. A size of zero also leaves the text unlimited.
    EXPECT_EQ(padded.sizeThatFits(QSizeF(0, 0)), QSizeF(natural.width() + 22, natural.height() + 10));
    // A positive width is a limit on the whole label, padding included, so the answer is 30 and
    // not 30 + 22.
    EXPECT_EQ(padded.sizeThatFits(QSizeF(30, 0)).width(), 30);
    // The top inset counts from the cap height: the text rectangle starts above it by the ascender
    // less the cap height.
    const Font f = padded.font();
    EXPECT_DOUBLE_EQ(padded.paddedTextRect(QRectF(0, 0, 200, 40)).y(), 4 - (f.ascender() - f.capHeight()));

    Label empty;
    // Without text there is no line to measure, so the height is 0 and not that of one empty line.
    EXPECT_EQ(LabelUtils::heightForWidth(empty, 100), 0);
    Label badge(QRectF(0, 0, 20, 16));
    badge.setText(u"12"_qs);
    // The badge keeps its height of 16 and takes half of it, 8, as corner radius, while its width
    // grows from 20 to 26. The round ends therefore follow from the height alone.
    LabelUtils::roundOutLabel(badge);
    EXPECT_EQ(badge.frame().size(), QSizeF(26, 16));
    EXPECT_EQ(badge.cornerRadius(), 8);
    Label blank(QRectF(0, 0, 20, 16));
    LabelUtils::roundOutLabel(blank); // an empty text only rounds the corners
    EXPECT_EQ(blank.frame().size(), QSizeF(20, 16));

    Label wrapping;
    wrapping.setFont(FontUtils::helveticaNeue16());
    // Zero lines means no limit on their number. The text can then wrap at 120, and the result may
    // be narrower than that because lines break between words, hence the check for "at most".
    wrapping.setNumberOfLines(0);
    wrapping.setText(u"A long text that will not fit the preferred width of this label at all"_qs);
    wrapping.setPreferredMaxLayoutWidth(120);
    LabelUtils::sizeToFitUsingPreferredMaxLayoutWidth(wrapping);
    EXPECT_LE(wrapping.frame().width(), 120);
}

// A named image is read from its file once per resources folder: the file gone, the same image is
// given; another resources folder is looked up afresh (there, the name's file is missing). The
// folders hold copies of the application's artwork table and of the image's file.
TEST(Icons, NamedImagesAreReadOncePerResourcesFolder) {
    // The path is taken before the environment variable is changed below, so the copies come from
    // the folder in use when the test starts.
    const QString images = fnd::Bundle::mainBundle().resourcePath() + u"/images/"_qs;
    QTemporaryDir withFile;
    QTemporaryDir withoutFile;
    // Both folders get the artwork table but only the first gets the picture. In the second the
    // name is therefore still listed, and just its file is absent.
    for (const QTemporaryDir* folder : {&withFile, &withoutFile}) {
        ASSERT_TRUE(QDir(folder->path()).mkpath(u"images"_qs));
        ASSERT_TRUE(QFile::copy(images + u"artwork.tsv"_qs, folder->filePath(u"images/artwork.tsv"_qs)));
    }
    const QString file = withFile.filePath(u"images/ico_select@2x.png"_qs);
    ASSERT_TRUE(QFile::copy(images + u"ico_select@2x.png"_qs, file));
    // Declared after the temporary folders and before the first qputenv: it covers each change
    // made to the variable, and it is destroyed before the folders are.
    testsupport::ScopedEnvironment environment({"VESQUOR_RESOURCES_DIR"});
    qputenv("VESQUOR_RESOURCES_DIR", withFile.path().toUtf8());
    const Image first = Image::imageNamed(u"ico_select"_qs);
    // The later comparisons need a real picture: null QImages all have the cache key 0, so two
    // failed lookups would compare as equal.
    ASSERT_FALSE(first.isNull());
    // The removal is asserted because a file left behind would let a second read succeed. The
    // equal cache key then shows that the very same pixel data was handed out, since a fresh load
    // would carry a new key.
    ASSERT_TRUE(QFile::remove(file));
    const Image again = Image::imageNamed(u"ico_select"_qs);
    EXPECT_EQ(again.qimage().cacheKey(), first.qimage().cacheKey());
    EXPECT_EQ(again.scale(), first.scale());
    qputenv("VESQUOR_RESOURCES_DIR", withoutFile.path().toUtf8());
    {
        // The inner block ends the expectation of missing artwork right after the one lookup that
        // needs it, before the last lookup, which must succeed.
        testsupport::MissingArtworkExpected withoutTheFile;
        EXPECT_TRUE(Image::imageNamed(u"ico_select"_qs).isNull());
    }
    // Back in the first folder the file is still gone, so the picture can come only from what was
    // kept. Visiting another folder must not have dropped it.
    qputenv("VESQUOR_RESOURCES_DIR", withFile.path().toUtf8());
    EXPECT_EQ(Image::imageNamed(u"ico_select"_qs).qimage().cacheKey(), first.qimage().cacheKey());
}

TEST(AttributedText, BuildersAndNoBreakText) {
    // For an empty text the limit itself comes back, 50 by 60, and not a zero size. Callers that
    // want no room for an empty text have to test for it themselves.
    EXPECT_EQ(StringUIUtils::sizeForFontAndMaxSize(QString(), FontUtils::helveticaNeue16(), QSizeF(50, 60)),
              QSizeF(50, 60));
    // The text holds four characters at which a line may break: the plain space, the hyphen, the
    // thin space (U+2009) and U+2010.
    const QString text = u"state-of the\u2009art \u2010 x"_qs;
    const QString fixed = StringUIUtils::nonBreakingString(text);
    // Each character is exchanged for exactly one other, so offsets into the old text still fit
    // the new one.
    EXPECT_EQ(fixed.size(), text.size());
    EXPECT_FALSE(fixed.contains(u' ') || fixed.contains(u'-') || fixed.contains(QChar(0x2009)) ||
                 fixed.contains(QChar(0x2010)));
    // An empty second text gives no result at all, not the title alone, so callers must test the
    // returned value before using it.
    EXPECT_FALSE(AttributedStringUtils::attributedStringWithTitleText(u"Title"_qs, {}, QString(), {}));
    const auto both = AttributedStringUtils::attributedStringWithTitleText(
        u"Title"_qs, TextAttributes{.foregroundColor = Qt::red}, u"Sub"_qs, {});
    ASSERT_TRUE(both);
    EXPECT_EQ(both->string(), u"Title\nSub"_qs);
    // "Title" fills the indexes 0 to 4, so index 5 is the line break, which carries the title's
    // attributes and not the subtitle's.
    EXPECT_EQ(both->attributesAtIndex(5).foregroundColor, QColor(Qt::red));
    int clicked = 0;
    const AttributedString link = AttributedStringUtils::attributedStringWithAttributesOnClickActionBlock(
        u"Open"_qs, {}, [&] { ++clicked; });
    // The block is reached through the link attribute stored in the text. An ordinary web address
    // has no block behind it: it answers false, and the count stays at 1.
    EXPECT_TRUE(AttributedStringUtils::runActionForLink(link.attributesAtIndex(0).link));
    EXPECT_FALSE(AttributedStringUtils::runActionForLink(u"https://example.com"_qs));
    EXPECT_EQ(clicked, 1);
}

using Buttons = ScreenFixture;

TEST_F(Buttons, FactoriesSizingAndStateSetters) {
    int trashed = 0;
    auto trash = ButtonUtils::trashButtonWithTarget([&] { ++trashed; });
    // At the origin, of its image's size (the trash icon is 24 points).
    EXPECT_EQ(trash->frame(), QRectF(0, 0, 24, 24));
    EXPECT_EQ(trash->imageForState(ControlStateNormal), art(u"ico_trash"_qs));
    EXPECT_EQ(trash->accessibilityLabel(), u"Delete"_qs);
    // The comparison is for equality, so the button must carry this trait and no other.
    EXPECT_EQ(AccessibilityUtils::accessibilityTraits(*trash), AccessibilityTraitButton);
    trash->setFrame(QRectF(40, 100, 20, 20));
    add(trash);
    uitest::tap(*trash);
    EXPECT_EQ(trashed, 1);

    // A case gives a starting frame, the sizing function to apply and the size it must leave. The
    // origin is compared as well, so growing must not move the button from (3, 4).
    struct Case {
        QRectF frame;
        void (*sizer)(View&);
        QSizeF size;
    };
    for (const Case& c :
         std::vector<Case>{{QRectF(3, 4, 30, 20), ButtonUtils::sizeForTouchGuidelines, {44, 44}},
                           {QRectF(3, 4, 60, 50), ButtonUtils::sizeForTouchGuidelines, {60, 50}},
                           {QRectF(3, 4, 30, 20), ButtonUtils::sizeWidthForTouchGuidelines, {44, 20}},
                           {QRectF(3, 4, 30, 20), ButtonUtils::sizeHeightForTouchGuidelines, {30, 44}}}) {
        // Each case gets a button of its own, so no size carries over. A side below 44 is raised
        // to 44 and a larger one is kept: 30 by 20 becomes 44 by 44, while 60 by 50 stays.
        Button b(ButtonType::Custom, c.frame);
        c.sizer(b);
        EXPECT_EQ(b.frame(), QRectF(c.frame.topLeft(), c.size));
    }

    // The meeting button made as a subclass keeps its kind, images and title.
    auto meeting = ButtonUtils::meetingButtonWithTarget<DynamicTypeButton>({});
    // Checked while compiling: the factory returns a pointer to the requested subclass, so callers
    // can use its own members without a cast.
    static_assert(std::is_same_v<decltype(meeting), std::shared_ptr<DynamicTypeButton>>);
    EXPECT_EQ(meeting->imageForState(ControlStateDisabled), art(u"ico_meeting_disabled"_qs));
    EXPECT_EQ(meeting->titleForState(ControlStateNormal), u"Join Meeting"_qs);
    EXPECT_TRUE(meeting->titleLabel()->adjustsFontSizeToFitWidth());
    ButtonUtils::setButtonImageForMeetingType(*meeting, 2);
    EXPECT_EQ(meeting->imageForState(ControlStateNormal), art(u"ico_meeting"_qs));
    // The highlighted meeting button falls back to its normal image.
    EXPECT_EQ(meeting->imageForState(ControlStateHighlighted), art(u"ico_meeting"_qs));

    auto priority = ButtonUtils::priorityButtonWithTarget({});
    ButtonUtils::setButtonImageForMailPriority(*priority, 3);
    EXPECT_EQ(priority->imageForState(ControlStateNormal), art(u"ico_priority"_qs));
    EXPECT_EQ(priority->imageForState(ControlStateHighlighted), art(u"ico_priority_press"_qs));

    // Highlighted with the disabled and selected bits: 1, 3, 5 and 7 get the title; the rest keep normal.
    Button states(ButtonType::Custom);
    states.setTitle(u"N"_qs);
    ButtonUtils::setTitleForStateOrOtherStates(states, u"T"_qs, ControlStateHighlighted,
                                               ControlStateDisabled | ControlStateSelected | 0x100);
    // The loop tries all eight combinations of the three low state bits. State 5 contains the
    // highlighted bit and shows "T"; state 6, disabled and selected without it, keeps "N".
    for (unsigned s = 0; s < 8; ++s)
        EXPECT_EQ(states.titleForState(s), (s & 1) ? u"T"_qs : u"N"_qs) << s;
}

TEST_F(Buttons, TitleMeasuringAndImageAlignment) {
    Button button(ButtonType::Custom, QRectF(0, 0, 200, 44));
    button.setTitle(u"A title much longer than the button is wide, it goes on and on"_qs);
    button.titleLabel()->setFont(FontUtils::helveticaNeue16());
    button.setImage(Image(QImage(20, 20, QImage::Format_ARGB32)));
    EXPECT_EQ(ButtonUtils::singleLineTitleSizeWithMaxWidth(button, 120).width(), 120);
    button.setTitle(u"Go"_qs);
    // The title's width is measured, not written down, so the inset checks below hold whatever the
    // font's metrics are.
    const double title = ButtonUtils::singleLineTitleSizeWithMaxWidth(button, 200).width();
    ButtonUtils::alignLeading(button);
    // The image moves left by all the free room: with a title 22 wide it would be 200 - 22 - 20 =
    // 158, giving a left inset of -158.
    EXPECT_DOUBLE_EQ(button.imageEdgeInsets().left, -(200 - title - 20));
    EXPECT_EQ(button.imageEdgeInsets().right, 0);
    ButtonUtils::alignTrailing(button);
    EXPECT_EQ(button.imageEdgeInsets().right, -(200 - 20)); // the title is not subtracted
    // The direction belongs to the shared application object, not to the button, so it is set back
    // to left to right before the remaining checks.
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::RightToLeft);
    ButtonUtils::alignLeading(button); // the mirror: past the title to the right edge
    EXPECT_EQ(button.imageEdgeInsets().left, 0);
    EXPECT_DOUBLE_EQ(button.imageEdgeInsets().right, -(200 - title - 20));
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
    button.setHidden(true);
    // Once hidden, the button reports no title size although its title is still "Go", so a layout
    // built on these widths leaves it no room.
    EXPECT_EQ(ButtonUtils::visibleSingleLineTitleSizeWithMaxWidth(button, 200), QSizeF(0, 0));
    EXPECT_EQ(ButtonUtils::widthOfTitle(button), 0);
}

TEST_F(Buttons, StatusIconsByState) {
    // One view serves the whole test, so each setter meets what the one before left. Priority 1
    // must therefore clear the image and the identifier of priority 2, not merely leave them
    // alone.
    ImageView view;
    ImageViewUtils::setSmallImageForMailPriority(view, 2);
    ImageViewUtils::setAccessibilityIdentifierForMailPriority(view, 2);
    EXPECT_EQ(view.image(), art(u"ico_s_priority_high"_qs));
    EXPECT_EQ(view.accessibilityIdentifier(), u"kHighPriorityIdentifier"_qs);
    ImageViewUtils::setSmallImageForMailPriority(view, 1);
    ImageViewUtils::setAccessibilityIdentifierForMailPriority(view, 1);
    EXPECT_TRUE(view.image().isNull());
    EXPECT_TRUE(view.accessibilityIdentifier().isEmpty());

    // The last argument picks between two sets of artwork: false gives a name ending in "_unread",
    // true gives the plain one.
    ImageViewUtils::setMeetingImageForMeetingState(view, 3, false);
    EXPECT_EQ(view.image(), art(u"ico_s_maybe_unread"_qs));
    ImageViewUtils::setMeetingImageForMeetingState(view, 0, true);
    EXPECT_EQ(view.image(), art(u"ico_s_accept"_qs));

    // States 0 and 4 share one image, but only state 0 has no identifier, so the image alone does
    // not tell them apart.
    for (unsigned state : {0u, 4u}) {
        ImageViewUtils::setReplyForwardImageForReplyState(view, state);
        ImageViewUtils::setAccessibilityIdentifierForReplyState(view, state);
        EXPECT_EQ(view.image(), art(u"ico_s_replyforward"_qs));
        EXPECT_EQ(view.accessibilityIdentifier().isEmpty(), state == 0);
    }
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::RightToLeft);
    ImageViewUtils::setReplyForwardImageForReplyState(view, 1);
    EXPECT_EQ(view.image(), art(u"ico_s_reply"_qs).horizontallyFlipped());
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);

    // The view still holds the mirrored reply image here, so a null image for style 0 shows that
    // it was really cleared.
    for (unsigned style : {0u, 12u}) {
        ImageViewUtils::setFolderImageForFolderStyle(view, style);
        EXPECT_TRUE(view.image().isNull());
    }
    ImageViewUtils::setInviteeStatusImageForState(view, 5);
    ImageViewUtils::setAccessibilityIdentifierForInviteeStatus(view, 5);
    EXPECT_EQ(view.image(), art(u"ico_tentative_off"_qs));
    EXPECT_EQ(view.accessibilityIdentifier(), u"FreeBusyInviteeCellStatusUnknown"_qs);
    // With no thumbnail data the icon is chosen by the file type passed along, here "pdf".
    ImageViewUtils::setImageForThumbnailData(view, QByteArray(), u"pdf"_qs);
    EXPECT_EQ(view.image(), art(u"ico_filetype_pdf"_qs));
    const qint64 key = view.image().qimage().cacheKey();
    // Asking for the automatic mode must leave the pixel data untouched, which the unchanged cache
    // key proves.
    ImageViewUtils::setRenderModeForImage(view, ImageRenderingMode::Automatic);
    EXPECT_EQ(view.image().qimage().cacheKey(), key);
    ImageViewUtils::setRenderModeForImage(view, ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(view.image().renderingMode(), ImageRenderingMode::AlwaysTemplate);

    auto touch = ImageViewUtils::radioSelectorImageView();
    // The view is as large as a touch target, and the centred content mode keeps the icon from
    // being stretched to fill it.
    EXPECT_EQ(touch->frame().size(), QSizeF(44, 44));
    EXPECT_EQ(touch->contentMode(), ContentMode::Center);
    view.setHidden(true);
    EXPECT_EQ(ImageViewUtils::visibleWidth(view), 0);
}

TEST_F(Buttons, GalleryRendersInBothDirections) {
    for (bool rtl : {false, true}) {
        Application::sharedApplication().setUserInterfaceLayoutDirection(rtl ? LayoutDirection::RightToLeft
                                                                             : LayoutDirection::LeftToRight);
        // The gallery is built anew in each pass, after the direction is set, so that its insets
        // and images are computed for that direction.
        auto gallery = std::make_shared<View>(QRectF(0, 0, 375, 667));
        gallery->setBackgroundColor(Qt::white);
        // Buttons start at 16 and step by 54: one that was widened to 44 leaves a gap of 10 before
        // the next.
        double x = 16;
        for (auto button :
             {ButtonUtils::flagButtonWithTarget({}), ButtonUtils::replyButtonWithTarget({}),
              ButtonUtils::trashButtonWithTarget({}), ButtonUtils::priorityButtonWithTarget({})}) {
            ButtonUtils::sizeForTouchGuidelines(*button);
            button->setFrame(QRectF(QPointF(x, 40), button->frame().size()));
            gallery->addSubview(button);
            x += 54;
        }
        // Font and frame come before the alignment, because the inset is worked out from the
        // button's width and its title's width at the time of the call.
        auto vip = ButtonUtils::vipButtonWithTarget({});
        vip->titleLabel()->setFont(FontUtils::helveticaNeue16());
        vip->setFrame(QRectF(16, 100, 120, 30));
        ButtonUtils::alignLeading(*vip);
        gallery->addSubview(vip);
        auto today = ButtonUtils::todayButtonWithTitle(u"17"_qs, {});
        today->setFrame(QRectF(QPointF(200, 100), today->frame().size()));
        gallery->addSubview(today);

        auto padded = std::make_shared<PaddedLabel>(QRectF(16, 160, 0, 0));
        padded->setPadding(EdgeInsets{8, 12, 8, 12});
        padded->setFont(FontUtils::helveticaNeue16());
        padded->setText(u"Padded label"_qs);
        padded->setBackgroundColor(ColorUtils::popupBackgroundColor());
        padded->setTextColor(ColorUtils::popupTextColor());
        // Measuring comes last: the frame starts at 0 by 0, and its size depends on the padding,
        // the font and the text set above.
        padded->sizeToFit();
        gallery->addSubview(padded);
        auto badge = LabelUtils::labelWithText(QString(), FontUtils::helveticaNeue14(), Qt::white);
        badge->setBackgroundColor(Qt::red);
        badge->setTextAlignment(TextAlignment::Center);
        // The badge starts without text or size, so the call below has to supply both from "128".
        badge->setFrame(QRectF(200, 165, 0, 0));
        LabelUtils::roundOutLabelWithText(*badge, u"128"_qs);
        gallery->addSubview(badge);

        double iconX = 16;
        for (unsigned state : {0u, 1u, 2u, 3u}) {
            auto icon = std::make_shared<ImageView>();
            ImageViewUtils::setFolderImageForFolderStyle(*icon, 1);
            ImageViewUtils::setInviteeStatusImageForState(*icon, state == 0 ? 1 : 5);
            icon->setFrame(QRectF(iconX, 230, 20, 20));
            gallery->addSubview(icon);
            iconX += 30;
        }
        root->view()->addSubview(gallery);
        const QImage shot = saveScreenshot(rtl ? u"toolkit-gallery-rtl"_qs : u"toolkit-gallery-ltr"_qs);
        EXPECT_FALSE(shot.isNull());
        // The red badge lies where it was placed, a pill wider than its text's natural width.
        EXPECT_GT(badge->frame().width(), badge->frame().height());
        // The finished gallery is taken away so that the next pass is photographed on its own.
        gallery->removeFromSuperview();
    }
}

} // namespace labels_buttons_icons_test
