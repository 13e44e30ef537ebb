// Status overlays, strips, banners and popups, and the progress views and separator lines, driven
// with real taps and checked on screenshots.
#include "ui/toolkit/StatusViews.h"

#include "TestSupport.h"
#include "ToolkitScreen.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/ProgressViews.h"

namespace status_views_test {

using namespace ui;
using toolkit_screen::ScreenFixture;

namespace {

// A screen with some content for the overlays to cover.
void fillScreen(ViewController& root) {
    root.view()->setBackgroundColor(Qt::white);
    for (int i = 0; i < 8; ++i) {
        auto row = LabelUtils::labelWithText(QStringLiteral("Message row %1").arg(i + 1),
                                             FontUtils::helveticaNeue16(), Qt::black);
        // Rows are 44 high and stacked from y = 80, so the eighth one ends at 80 + 44 * 8 = 432.
        row->setFrame(QRectF(16, 80 + 44 * i, 300, 44));
        root.view()->addSubview(row);
    }
}

// Sets the scale of the shared main screen for one scope. The destructor passes nullopt instead of
// putting an earlier value back, so two overrides should not be nested: the end of the inner one
// would also end the outer one.
struct ScaleOverride {
    explicit ScaleOverride(double scale) { Screen::mainScreen().setScale(scale); }
    ~ScaleOverride() { Screen::mainScreen().setScale(std::nullopt); }
};

} // namespace

using StatusOverlay = ScreenFixture;

// Takes one overlay from busy to success to faded out. The geometry is checked while the success
// message is up, because its labels and image are gone once the completion callback has run.
TEST_F(StatusOverlay, BusyThenSuccessFadesAndEmptiesItself) {
    fillScreen(*root);
    auto status = std::make_shared<StatusView>();
    status->setFrame(root->view()->bounds());
    add(status);
    status->showBusyWithProgressText(u"Exporting contacts..."_qs);
    // Layout has to run before the frames below are read, as the indicator and label are placed
    // relative to each other.
    window->layoutIfNeeded();
    ASSERT_TRUE(status->hasBusyIndicator());
    EXPECT_TRUE(status->busyIndicator()->isAnimating());
    EXPECT_FALSE(status->backgroundImageView()->image().isNull());
    // The indicator's centre is in the overlay's own coordinates and the frame is in the parent's.
    // They can be compared only because the overlay fills the root view from its origin.
    EXPECT_EQ(status->busyIndicator()->center(), status->frame().center());
    EXPECT_DOUBLE_EQ(status->progressLabel()->center().y(), status->busyIndicator()->frame().bottom() + 10);
    saveScreenshot(u"status-view-busy"_qs);

    // The callback holds a reference to this local and fires only after the fade, so the test
    // waits for it further down before leaving the scope.
    bool completed = false;
    status->showSuccessMessage(u"Exported"_qs, u"42 contacts"_qs,
                               [&](bool finished) { completed = finished; });
    EXPECT_FALSE(status->hasBusyIndicator());
    ASSERT_NE(status->messageLabel(), nullptr);
    // Copied by value, since the label no longer exists after the fade.
    const QRectF message = status->messageLabel()->frame();
    EXPECT_DOUBLE_EQ(message.center().y(), status->frame().center().y());
    // Leaves a gap of 18 between image and message: with the message top at 300 and an image 40
    // high, the centre is at 262 and the image ends at 282.
    EXPECT_DOUBLE_EQ(status->imageView()->center().y(),
                     message.top() - status->imageView()->frame().height() / 2 - 18);
    EXPECT_DOUBLE_EQ(status->secondaryMessageLabel()->frame().top(), message.bottom() + 28);
    saveScreenshot(u"status-view-success"_qs);

    EXPECT_TRUE(testsupport::waitUntil([&] { return completed; }, 8));
    EXPECT_EQ(status->alpha(), 0);
    EXPECT_EQ(status->messageLabel(), nullptr);
    EXPECT_EQ(status->imageView(), nullptr);
    EXPECT_EQ(status->superview(), root->view()); // the caller removes it
}

TEST_F(StatusOverlay, FailureAlertIsPresentedFromTheScreen) {
    auto status = std::make_shared<StatusView>(root->view()->bounds());
    add(status);
    status->showBusyWithProgressText(u"Importing settings..."_qs);
    auto alert =
        AlertControllerUtils::alertControllerWithCloseActionFromTitle(u"Import Failed"_qs, u"Bad file"_qs);
    status->showFailureAlert(alert, root.get());
    EXPECT_FALSE(status->hasBusyIndicator());
    EXPECT_EQ(root->presentedViewController(), alert.get());
    // The button is looked up by its object name, so renaming the close action's button breaks
    // this test.
    uitest::tap(*window->findChild<Button*>(QStringLiteral("AlertAction:Close")));
    EXPECT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() == nullptr; }));
}

using Strips = ScreenFixture;

TEST_F(Strips, IndicatorLayoutDetailsTapAndRightToLeft) {
    fillScreen(*root);
    // The image is 20 wide. With a gap of 8 it takes the 28 used in the sums below, and after the
    // left margin of 16 the message starts at 44.
    QImage twenty(20, 20, QImage::Format_ARGB32);
    twenty.fill(Qt::darkYellow);
    int details = 0;
    auto strip = std::make_shared<StatusIndicatorView>(
        u"This message is protected: it cannot be forwarded or printed."_qs, Image(twenty),
        [&](Button&) { ++details; });
    strip->setFrame(QRectF(0, 20, 320, 44));
    add(strip);
    // The title width is measured, not hard-coded, so the expectations hold for whatever font the
    // button uses.
    const double d = ButtonUtils::singleLineTitleSizeWithMaxWidth(*strip->detailsButton(), 320).width();
    ASSERT_GT(d, 0);
    // The 32 is the two side margins of 16. With d = 50 the message is 320 - 28 - 58 - 32 = 202
    // wide and ends at 246, and the button starts at 254, leaving a gap of 8.
    EXPECT_EQ(strip->messageLabel()->frame(), QRectF(44, 0, 320 - 28 - (d + 8) - 32, 44));
    EXPECT_EQ(strip->detailsButton()->frame().x(), 320 - d - 16);
    EXPECT_EQ(strip->widthForDetailsForWidth(320), 320 - 32 - 28 - (d + 8));
    uitest::tap(*strip->detailsButton());
    EXPECT_EQ(details, 1);

    // Without a callback: no Details button, the message takes W - 32 less the image space.
    auto plain = std::make_shared<StatusIndicatorView>(u"Encrypted"_qs, Image());
    plain->setFrame(QRectF(0, 70, 320, 0));
    plain->setFrame(QRectF(QPointF(0, 70), plain->sizeThatFits(QSizeF(320, 0))));
    add(plain);
    EXPECT_TRUE(plain->detailsButton()->isHidden());
    EXPECT_EQ(plain->messageLabel()->frame().width(), 320 - 32);
    // The text is measured at 288, the 320 width less both margins, and the strip adds 16 to that
    // height.
    EXPECT_EQ(plain->frame().height(),
              LabelUtils::textSizeConstrainedToSize(*plain->messageLabel(), QSizeF(288, 0)).height() + 16);
    saveScreenshot(u"status-indicator-ltr"_qs);

    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::RightToLeft);
    // The direction belongs to the application, not to the strip, and the strip's frame stays the
    // same, so a new layout is requested explicitly.
    strip->setNeedsLayout();
    strip->layoutIfNeeded();
    // The mirrored strip has the button at the left margin and the image against the right one, at
    // x = 284.
    EXPECT_EQ(strip->detailsButton()->frame().x(), 16);
    EXPECT_EQ(strip->statusImageView()->frame().x(), 320 - 16 - 20);
    saveScreenshot(u"status-indicator-rtl"_qs);
}

TEST_F(Strips, BannerHeightAndDismissByTap) {
    fillScreen(*root);
    EXPECT_EQ(InAppNotificationView::heightForNotificationText(u"Found"_qs, 375), 32);
    const QString longText =
        u"The directory lookup found several matching people; pick the one you meant from the list "
        u"below, or refine the search with a fuller name or an address."_qs;
    const double tall = InAppNotificationView::heightForNotificationText(longText, 375);
    EXPECT_GT(tall, 32);

    auto viewer = InAppNotificationViewer::notificationViewerForNotificationText(longText);
    viewer->showInViewController(*root);
    window->layoutIfNeeded();
    auto banner = viewer->contentView();
    EXPECT_EQ(banner->superview(), root->view());
    EXPECT_EQ(banner->frame(), QRectF(0, 0, 375, tall));
    // The label spans 16 to 351, leaving 24 on the right of the 375 wide banner. Its height is
    // rounded up to a whole number, so 50.2 would become 51.
    EXPECT_EQ(banner->notificationTextLabel()->frame(), QRectF(16, 0, 335, std::ceil(tall)));
    saveScreenshot(u"in-app-notification"_qs);
    // A tap on the text (not on the close button) dismisses the banner.
    uitest::tapAt(*window, QPointF(60, tall / 2));
    // Checked without waiting: the banner must be out of the view as soon as the tap returns.
    EXPECT_EQ(banner->superview(), nullptr);

    // The close button dismisses too.
    auto second = InAppNotificationViewer::notificationViewerForNotificationText(u"Lookup failed"_qs);
    second->showInViewController(*root);
    window->layoutIfNeeded();
    uitest::tap(*second->contentView()->dismissButton());
    EXPECT_EQ(second->contentView()->superview(), nullptr);
}

TEST_F(Strips, PopupWrapsAtTheScreenWidthAndFadesAway) {
    fillScreen(*root);
    auto popup = PopupMessage::showMessage(
        u"Moved to the Deleted Items folder, where it stays until the folder is emptied by the server"_qs,
        *root->view());
    PaddedLabel* label = popup->messageLabel();
    EXPECT_EQ(label->superview(), root->view());
    EXPECT_LE(label->frame().width(), Screen::mainScreen().bounds().width() - 32);
    // Checks that the text wrapped without fixing the number of lines, which depends on the font
    // and screen width.
    EXPECT_GT(label->frame().height(), 2 * label->font().lineHeight());
    saveScreenshot(u"popup-message"_qs);
    EXPECT_TRUE(testsupport::waitUntil([&] { return label->superview() == nullptr; }, 5));
}

TEST(ProgressViews, SpinnerStylesAndHighlighting) {
    IndeterminateProgressView white(7);
    EXPECT_EQ(white.frame(), QRectF(0, 0, 28, 28));
    // An assertion that stops the test, because the next line indexes the list.
    ASSERT_EQ(white.animationImages().size(), 4u);
    EXPECT_EQ(white.animationImages()[0], Image::imageNamed(u"loading_gif1_wh"_qs));
    EXPECT_FALSE(white.isAnimating());
    white.setAllowHighlighted(false);
    white.setHighlighted(true);
    EXPECT_FALSE(white.isHighlighted());
    white.setAllowHighlighted(true);
    // The highlight is requested again after being allowed; whether the refused request is
    // remembered is not tested.
    white.setHighlighted(true);
    EXPECT_TRUE(white.isHighlighted());
}

TEST(ProgressViews, RingAnimatesFromWhatItShows) {
    CircularProgressView ring(QRectF(0, 0, 40, 40));
    // Kept short, and set before the first progress change so that both animations use it.
    ring.setAnimationDuration(0.2);
    ring.setProgress(0.5f);
    EXPECT_TRUE(ring.isAnimating());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !ring.isAnimating(); }));
    // 0.5 and 0.75 are exact in float and double, so the float argument compares cleanly with the
    // double result.
    EXPECT_DOUBLE_EQ(ring.shownStrokeEnd(), 0.5);
    ring.setProgress(0.75f);
    // Only a value seen between the two ends passes, so a jump straight to 0.75 would fail.
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return ring.shownStrokeEnd() > 0.5 && ring.shownStrokeEnd() < 0.75; }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !ring.isAnimating(); }));
    EXPECT_DOUBLE_EQ(ring.shownStrokeEnd(), 0.75);
    // A negative progress is clamped to 0 and shown at once, with no animation to wait for.
    ring.setProgress(-1);
    EXPECT_EQ(ring.shownStrokeEnd(), 0);
    EXPECT_FALSE(ring.isAnimating());
}

TEST(ProgressViews, SeparatorPlacementsAndEmbossedLines) {
    // The line is one device pixel thick, 1 / scale points: at scale 2 it is 0.5 high and sits at
    // y = 43.5.
    for (double scale : {2.0, 3.0}) {
        ScaleOverride screen(scale);
        auto view = std::make_shared<View>(QRectF(0, 0, 320, 44));
        auto line = std::make_shared<SeparatorLineView>();
        line->addToBottomOfView(*view);
        EXPECT_EQ(line->frame(), QRectF(0, 44 - 1 / scale, 320, 1 / scale));
        // Flexible width and top margin keep the line full width and at the bottom edge when the
        // view is resized.
        EXPECT_EQ(line->autoresizingMask(),
                  unsigned(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin));
        auto inset = std::make_shared<SeparatorLineView>();
        // Only the side insets count: the width becomes 320 - 16 - 16 = 288, while the 3s move
        // nothing.
        inset->addToBottomOfViewWithInsets(*view, EdgeInsets{3, 16, 3, 16});
        EXPECT_EQ(inset->frame(), QRectF(16, 44 - 1 / scale, 288, 1 / scale));
    }
    ScaleOverride screen(2);
    auto toolbar = std::make_shared<View>(QRectF(0, 0, 320, 44));
    auto embossed = EmbossedLine::addEmbossedLineToView(*toolbar, EmbossedLineAlignmentTop, true);
    EXPECT_EQ(embossed->frame(), QRectF(0, 0, 320, 0.5));
    // Resizing the toolbar alone must stretch the line; no layout call is made before the check.
    toolbar->setFrame(QRectF(0, 0, 500, 44));
    EXPECT_EQ(embossed->frame().width(), 500);
    EXPECT_TRUE(EmbossedLine::embossedLinePresentInView(*toolbar));
    auto outer = std::make_shared<View>();
    outer->addSubview(toolbar);
    // The search covers direct subviews only: the line is inside the toolbar, one level below
    // outer, and is not found.
    EXPECT_FALSE(EmbossedLine::embossedLinePresentInView(*outer));
}

} // namespace status_views_test
