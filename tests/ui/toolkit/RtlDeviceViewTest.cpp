// Right-to-left mirroring and text direction, device and screen helpers, the camera and photo gates,
// and the view and controller utilities, driven with real taps where a user would tap.
#include "TestSupport.h"
#include "ToolkitScreen.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/ViewUtils.h"

namespace rtl_device_view_test {

using namespace ui;
using toolkit_screen::ScreenFixture;

namespace {

void setRightToLeft(bool rtl) {
    Application::sharedApplication().setUserInterfaceLayoutDirection(rtl ? LayoutDirection::RightToLeft
                                                                         : LayoutDirection::LeftToRight);
}

// Replaces the main screen's size and scale for as long as the object lives. The destructor clears
// both overrides instead of putting back earlier values, so one instance must end before the next
// begins; nested ones would leave the outer scope without its override once the inner one ended.
struct ScreenOverride {
    ScreenOverride(QSizeF size, double scale) {
        Screen::mainScreen().setBounds(size);
        Screen::mainScreen().setScale(scale);
    }
    ~ScreenOverride() {
        Screen::mainScreen().setBounds(std::nullopt);
        Screen::mainScreen().setScale(std::nullopt);
    }
};

} // namespace

using RightToLeft = ScreenFixture;

TEST_F(RightToLeft, FlipMirrorsInsideTheSuperviewOnlyInRightToLeftLayout) {
    auto parent = std::make_shared<View>(QRectF(0, 100, 320, 50));
    auto child = std::make_shared<View>(QRectF(10, 5, 100, 20));
    auto centred = std::make_shared<View>(QRectF(0, 0, 100, 20));
    parent->addSubview(child);
    parent->addSubview(centred);
    add(parent);
    ViewRTLSupport::makeRTL(*child);
    EXPECT_EQ(child->frame().x(), 10);

    setRightToLeft(true);
    EXPECT_TRUE(DeviceRTLSupport::layoutDirectionNeedRTL());
    ViewRTLSupport::makeRTL(*child);
    // Mirroring keeps the distance to the opposite edge: 320 - 10 - 100 = 210. Width, height and y
    // are untouched.
    EXPECT_EQ(child->frame(), QRectF(210, 5, 100, 20));
    ViewRTLSupport::makeLTR(*child);
    EXPECT_EQ(child->frame().x(), 10);
    // A view whose centre x equals its superview's reported centre x stays.
    centred->setCenter(QPointF(parent->center().x(), 10));
    // The parent's centre x is 160, so centred now sits at x 110. The parent starts at x 0, which
    // is why its centre in its own superview's coordinates equals the middle of its own width.
    const QRectF before = centred->frame();
    ViewRTLSupport::makeRTL(*centred);
    EXPECT_EQ(centred->frame(), before);
    // All subviews but the excluded ones.
    ViewRTLSupport::makeRTLForSubviewsWithoutViews(*parent, {centred.get()});
    EXPECT_EQ(child->frame().x(), 210);
}

TEST(TextDirection, FirstDirectionCharacterMarksAndBidiLines) {
    struct Case {
        QString text;
        char16_t first;
        bool rtl;
    };
    // Digits, spaces and brackets are skipped until a letter decides: "12 abc" yields 'a', while
    // "12 34" runs to the end and yields 0.
    const std::vector<Case> cases = {
        {u"12 \u05E9\u05DC\u05D5\u05DD"_qs, 0x05E9, true},
        {u"12 abc"_qs, u'a', false},
        {u"12 34"_qs, 0, false},
        {QString(), 0, false},
        {u"\u0645\u0631\u062D\u0628\u0627"_qs, 0x0645, true},
        {u"(\u0710)"_qs, 0x0710, true},
        {u"\u0780"_qs, 0x0780, false}, // Thaana is not counted
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringRTLSupport::getFirstDirectionChar(c.text), c.first) << c.text.toStdString();
        EXPECT_EQ(StringRTLSupport::isFirstCharRTL(c.text), c.rtl) << c.text.toStdString();
    }
    // Empty text falls back to the left-to-right mark U+200E, while text starting with Hebrew gets
    // the right-to-left mark U+200F in front.
    EXPECT_EQ(StringRTLSupport::addWritingDirecitonMark(QString()), QString(QChar(0x200E)));
    EXPECT_EQ(StringRTLSupport::addWritingDirecitonMark(u"\u05D0"_qs), u"\u200F\u05D0"_qs);
    EXPECT_EQ(StringRTLSupport::addLTRMarkIfNeeded(u"abc"_qs), u"abc"_qs);

    // Two lines of opposite direction. "Hello" and the line break take indices 0 to 5, so the
    // Arabic line starts at 6 and index 7 lies inside it.
    const QString mixed = u"Hello\n\u0645\u0631\u062D\u0628\u0627"_qs;
    EXPECT_TRUE(StringRTLSupport::checkIfNeedToConvertToBidiAttributedString(mixed));
    EXPECT_FALSE(StringRTLSupport::checkIfNeedToConvertToBidiAttributedString(u"Hello\nWorld"_qs));
    const AttributedString bidi =
        StringRTLSupport::convertToBidiAttributedStringWithColor(mixed, Qt::red, std::nullopt);
    // The direction is carried by attributes rather than by inserted marks, so the text and its
    // indices stay the same.
    EXPECT_EQ(bidi.string(), mixed);
    EXPECT_EQ(bidi.attributesAtIndex(0).baseWritingDirection, LayoutDirection::LeftToRight);
    EXPECT_EQ(bidi.attributesAtIndex(7).baseWritingDirection, LayoutDirection::RightToLeft);
    EXPECT_EQ(bidi.attributesAtIndex(7).foregroundColor, QColor(Qt::red));
}

TEST(DeviceHelpers, SizesOrientationMasksAndPixelGrid) {
    {
        // A screen taller than wide gives mask 2 and leaves sizes alone; the wider one below gives
        // 16 and swaps width with height.
        ScreenOverride phone(QSizeF(375, 667), 2);
        EXPECT_EQ(DeviceUtils::adjustSizeToCurrentLayoutOrientation(QSizeF(10, 20)), QSizeF(10, 20));
        EXPECT_EQ(ApplicationUtils::statusBarOrientationMask(), 2u);
        // Rounds down to whole pixels, not points: at scale 2, 10.3 is 20.6 pixels, cut to 20 and
        // so 10.0, and 10.6 is 21.2 pixels, cut to 21 and so 10.5.
        EXPECT_EQ(ScreenUtils::floorToScale(10.3), 10.0);
        EXPECT_EQ(ScreenUtils::floorToScale(10.6), 10.5);
        EXPECT_EQ(ScreenUtils::maxPopoverHeight(), 627);
    }
    {
        ScreenOverride landscape(QSizeF(667, 375), 3);
        EXPECT_EQ(DeviceUtils::adjustRectToCurrentLayoutOrientation(QRectF(1, 2, 10, 20)),
                  QRectF(1, 2, 20, 10));
        EXPECT_EQ(ApplicationUtils::statusBarOrientationMask(), 16u);
        EXPECT_EQ(ScreenUtils::floorToScale(10.3), 10.0);
    }
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    EXPECT_TRUE(DeviceUtils::iPad());
    EXPECT_FALSE(DeviceUtils::iPhone());
    EXPECT_EQ(DeviceUtils::safeDeviceModel(), u"iPad"_qs);
    Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
    EXPECT_EQ(ApplicationUtils::standardNavigationBarHeight(), 44);
    EXPECT_FALSE(DeviceUtils::isSimulator());
}

using Gates = ScreenFixture;

TEST_F(Gates, RefusedPermissionsShowTheirAlertAndNeverRunTheBlock) {
    int ran = 0;
    // Unmanaged and authorized: the block runs inside the call.
    ApplicationUtils::requestCameraRollAccessWithAccessBlock([&] { ++ran; });
    EXPECT_EQ(ran, 1);

    PrivacyPermissions::setAuthorizationStatus(PrivacyResourceCamera, PrivacyAuthorizationDenied);
    ApplicationUtils::requestCameraAccessWithAccessBlock([&] { ++ran; });
    auto* shown = dynamic_cast<AlertController*>(root->presentedViewController());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), u"Cannot Access Camera"_qs);
    EXPECT_EQ(ran, 1);
    // Cancelling closes the camera alert, so that root presents nothing when the photos phase
    // checks for exactly that.
    uitest::tap(*window->findChild<Button*>(QStringLiteral("AlertAction:Cancel")));

    // Not yet asked: the prompt refuses later; the alert follows the answer.
    std::function<void(bool)> pending;
    PrivacyPermissions::setAuthorizationStatus(PrivacyResourcePhotos, PrivacyAuthorizationNotDetermined);
    // The prompt ignores which resource is asked for, so it serves both the photos and the camera
    // phase. It captures the local pending by reference and must not be called once the test has
    // returned.
    PrivacyPermissions::setPrompt(
        [&](int, std::function<void(bool)> answer) { pending = std::move(answer); });
    ApplicationUtils::requestCameraRollAccessWithAccessBlock([&] { ++ran; });
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Calling an empty std::function would throw, so the test stops here if the prompt was not
    // asked.
    ASSERT_TRUE(pending);
    pending(false);
    EXPECT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() != nullptr; }));
    EXPECT_EQ(dynamic_cast<AlertController*>(root->presentedViewController())->title(),
              u"Cannot Access Photos"_qs);
    EXPECT_EQ(PrivacyPermissions::authorizationStatus(PrivacyResourcePhotos), PrivacyAuthorizationDenied);
    root->dismissViewControllerAnimated(false);

    // Granted at the prompt: the block runs once, on the main queue.
    PrivacyPermissions::setAuthorizationStatus(PrivacyResourceCamera, PrivacyAuthorizationNotDetermined);
    ApplicationUtils::requestCameraAccessWithAccessBlock([&] { ++ran; });
    pending(true);
    EXPECT_TRUE(testsupport::waitUntil([&] { return ran == 2; }));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    PrivacyPermissions::reset();
}

using ViewHelpers = ScreenFixture;

TEST_F(ViewHelpers, FirstResponderSearchesEndEditingOfTheTappedField) {
    auto form = std::make_shared<View>(QRectF(0, 0, 375, 300));
    std::vector<std::shared_ptr<TextField>> fields;
    // Rows start at y 10, 60 and 110, so the 44-high fields don't overlap. Each field sits two
    // levels below form, which makes the searches go past direct subviews.
    for (int i = 0; i < 3; ++i) {
        auto row = std::make_shared<View>(QRectF(0, 10 + 50 * i, 375, 44));
        auto field = std::make_shared<TextField>(QRectF(10, 0, 300, 44));
        row->addSubview(field);
        form->addSubview(row);
        fields.push_back(field);
    }
    add(form);
    EXPECT_EQ(ViewUtils::endEditingReturnFirstResponder(*form), nullptr);
    uitest::tap(*fields[2]);
    ASSERT_TRUE(fields[2]->isFirstResponder());
    EXPECT_EQ(ViewUtils::findFirstResponder(*form), fields[2].get());
    // The pointer names the field that was editing, even though it has given up focus by the time
    // the call returns.
    EXPECT_EQ(ViewUtils::endEditingReturnFirstResponder(*form), fields[2].get());
    EXPECT_FALSE(fields[2]->isFirstResponder());

    // A direct subview of the kind wins over a deeper one met earlier depth first.
    auto deep = std::make_shared<View>();
    auto deeper = std::make_shared<TextField>();
    deep->addSubview(deeper);
    auto direct = std::make_shared<TextField>();
    auto holder = std::make_shared<View>();
    holder->addSubview(deep);
    holder->addSubview(direct);
    EXPECT_EQ(ViewUtils::firstSubViewOfKindOfClass<TextField>(*holder), direct.get());

    // A tap recogniser fires on a real tap, also on a subview that ignores touches.
    int taps = 0;
    // Placed at y 400, below the form's end at 300, so the taps reach the banner and not a text
    // field.
    auto banner = std::make_shared<View>(QRectF(0, 400, 375, 60));
    auto inner = std::make_shared<View>(QRectF(10, 10, 100, 40));
    banner->addSubview(inner);
    ViewUtils::addTapGesture(*banner, [&] { ++taps; });
    add(banner);
    uitest::tap(*inner);
    uitest::tap(*banner);
    EXPECT_EQ(taps, 2);
}

TEST_F(ViewHelpers, TopmostControllerRectanglesAndTouchMinimums) {
    auto second = std::make_shared<ViewController>();
    auto navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    navigation->pushViewController(second, false);
    root->presentViewController(navigation, false);
    auto alert = AlertController::alertControllerWithTitle(u"A"_qs, QString(), AlertControllerStyle::Alert);
    second->presentViewController(alert, false);
    // The walk goes from root to the presented navigation controller, to second on top of its
    // stack, to the alert that second presents.
    EXPECT_EQ(ViewControllerUtils::getTopmostViewController(*root), alert.get());
    EXPECT_EQ(ApplicationUtils::rootPresentingViewController(), alert.get());
    EXPECT_EQ(NavigationControllerUtils::nextToTopViewController(*navigation),
              navigation->viewControllers()[0].get());
    // second was pushed, not presented itself; it counts as modal because the navigation
    // controller holding it was presented.
    EXPECT_TRUE(ViewControllerUtils::isModal(*second));
    EXPECT_FALSE(ViewControllerUtils::isModal(*root));

    QRectF a, b, c;
    // Three equal shares of the width, 300 / 3 = 100, are laid out from x 0, not from the given x
    // of 50; y and height are copied.
    CGRectHelper::fitRectListHorizontallyInRect(QRectF(50, 7, 300, 20), {&a, &b, &c});
    EXPECT_EQ(a, QRectF(0, 7, 100, 20));
    EXPECT_EQ(b, QRectF(100, 7, 100, 20));
    EXPECT_EQ(c, QRectF(200, 7, 100, 20));
    EXPECT_EQ(CGRectHelper::centerRectInHeight(QRectF(3, 0, 10, 20), 100), QRectF(3, 40, 10, 20));
    QRectF touch(5, 6, 20, 60);
    // Edits the rectangle in place: the width of 20 grows to 44, the height of 60 is already
    // enough, and the origin is not moved to recentre it.
    UIGuidelines::adjustRectForTouchMinimums(touch);
    EXPECT_EQ(touch, QRectF(5, 6, 44, 60));
}

} // namespace rtl_device_view_test
