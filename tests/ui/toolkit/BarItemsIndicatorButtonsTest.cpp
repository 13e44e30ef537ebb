// Icon bar items and the busy, stacked, rotating and ring buttons, driven with taps offscreen: a tap reaches
// whatever action the item holds at that moment, with the item; icon items keep the touch minimum, image
// items their image's size; the busy button's state and insets, the stacked button's shrinking title, the
// rotating button's turns and the action ring's visibility. Screenshots of a bar and the buttons in
// both directions.
#include "TestSupport.h"
#include "ToolkitScreen.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/IndicatorButtons.h"
#include "ui/toolkit/ToolbarControllers.h"

#include <QtCore/QVariantAnimation>
#include <numbers>

namespace bar_items_indicator_buttons_test {

using toolkit_screen::ScreenFixture;

namespace {

using ItemFactory = std::shared_ptr<ui::BarButtonItem> (*)(ui::BarButtonItem::Action);

// The pictures are built in memory so that their size is known in advance: a 20 by 16 image here
// is expected to give a button frame of 20 by 16 points below, with no look-up in the artwork
// table.
ui::Image solidImage(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    // A QImage made from a size and a format starts with undefined pixels, so the fill must come
    // before the image is wrapped or compared.
    image.fill(colour);
    return ui::Image(image);
}

// Changes the application-wide text size for one scope. The destructor sets Large, not the
// category found at construction, so an inner scope would not bring an outer one's size back; use
// one at a time.
struct ContentSize {
    explicit ContentSize(const char16_t* size) {
        ui::Application::sharedApplication().setPreferredContentSizeCategory(QString::fromUtf16(size));
    }
    ~ContentSize() {
        ui::Application::sharedApplication().setPreferredContentSizeCategory(
            QString::fromUtf16(ui::kContentSizeCategoryLarge));
    }
};

} // namespace

// Gives the suite its name; the window, add and saveScreenshot that the cases use are inherited
// from the shared fixture.
struct BarItems : ScreenFixture {};

// Follows one item through its life: a tap with the factory's action, with none, with a
// replacement, and then the item's release while its button is still held here.
TEST_F(BarItems, IconItemTapsFollowTheItemsCurrentAction) {
    QStringList log;
    // The text depends on the sender, so the log shows two things at once: that the action ran,
    // and that it was handed an item with a custom view rather than an empty one.
    auto item = BarButtonItemUtils::trashButton([&log](ui::BarButtonItem& sender) {
        log << (sender.customView() ? u"trash from item"_qs : u"?"_qs);
    });
    auto button = std::dynamic_pointer_cast<ButtonForBarButton>(item->customView());
    ASSERT_TRUE(button);
    // The link runs both ways: the item holds the button as its custom view, and the button can
    // name its item, which is how a tap on the button finds the action.
    EXPECT_EQ(button->barButtonItem(), item);
    add(item->customView());

    uitest::tap(*button);
    // Comparing the whole list also catches an action that runs twice for one tap.
    EXPECT_EQ(log, QStringList{u"trash from item"_qs});

    // The owner clears the action: the tap does nothing; a new one redirects it, with the item.
    item->setAction({});
    uitest::tap(*button);
    EXPECT_EQ(log.size(), 1);
    ui::BarButtonItem* received = nullptr;
    item->setAction([&received](ui::BarButtonItem& sender) { received = &sender; });
    uitest::tap(*button);
    EXPECT_EQ(received, item.get());
    // The replacement took over entirely: the first action, cleared earlier, has not come back and
    // the log still holds its single entry.
    EXPECT_EQ(log.size(), 1);

    // The pair is freed with the item: the button keeps no strong reference back.
    std::weak_ptr<ui::BarButtonItem> weakItem = item;
    // Takes the button out of the window while the local pointer keeps it alive. Resetting the
    // item then drops the last strong reference to it, unless the button itself held one, in which
    // case the two would keep each other alive and the weak pointer would not expire.
    button->removeFromSuperview();
    item.reset();
    EXPECT_TRUE(weakItem.expired());
    EXPECT_EQ(button->barButtonItem(), nullptr);
    button->callActionForBarButton(); // nothing to call, no crash
}

// Actions may be added to the button before it has an item. They are recorded then and handed over
// when the item is made; this case counts the runs per tap on both sides of that moment.
TEST_F(BarItems, ActionsAddedBeforeAndAfterTheItemIsAttached) {
    auto button = std::make_shared<ButtonForBarButton>();
    // Starts below the touch minimum on purpose, so that the growth from 20 to 44 points when the
    // item is made can be seen.
    button->setFrame(QRectF(0, 0, 20, 20));
    int upInside = 0, down = 0;
    button->addItemAction(ui::ControlEventTouchUpInside, [&upInside](ui::BarButtonItem&) { ++upInside; });
    button->addItemAction(ui::ControlEventTouchDown, [&down](ui::BarButtonItem&) { ++down; });
    auto item = BarButtonItemUtils::barButtonItemForButton(button);
    EXPECT_EQ(button->frame().size(), QSizeF(44, 44));
    add(button);
    uitest::tap(*button);
    // The recorded pair moved to the item: it runs once per tap, not once from the button as well.
    EXPECT_EQ(upInside, 1);
    EXPECT_EQ(down, 1);
    // Touch-up-inside added later goes to the item too.
    int later = 0;
    button->addItemAction(ui::ControlEventTouchUpInside, [&later](ui::BarButtonItem&) { ++later; });
    uitest::tap(*button);
    // The item holds one touch-up-inside action at a time: the later one has replaced the recorded
    // one, so this count stays at 1 through the second tap.
    EXPECT_EQ(upInside, 1);
    EXPECT_EQ(later, 2); // once from the item's action, once from the button
}

TEST_F(BarItems, EveryIconItemIsAtLeastTheTouchMinimum) {
    // The factories are kept as plain function pointers of one type. The empty angle brackets pick
    // each template's default item type; addButton is taken without them. A new icon factory of
    // the same signature needs just a row here.
    const std::vector<std::pair<const char*, ItemFactory>> factories = {
        {"compose", &BarButtonItemUtils::composeButton<>},
        {"preview", &BarButtonItemUtils::messagePreviewButton<>},
        {"trash", &BarButtonItemUtils::trashButton<>},
        {"attachment", &BarButtonItemUtils::attachmentButton<>},
        {"offline", &BarButtonItemUtils::markOfflineButton<>},
        {"reply", &BarButtonItemUtils::replyButton<>},
        {"flag", &BarButtonItemUtils::flagButton<>},
        {"move", &BarButtonItemUtils::moveButton<>},
        {"share", &BarButtonItemUtils::documentShareButton<>},
        {"folder", &BarButtonItemUtils::folderButton<>},
        {"accept", &BarButtonItemUtils::acceptButton<>},
        {"decline", &BarButtonItemUtils::declineButton<>},
        {"tentative", &BarButtonItemUtils::tentativeButton<>},
        {"minimize", &BarButtonItemUtils::previewViewMinimizeButton<>},
        {"information", &BarButtonItemUtils::informationButton<>},
        {"add", &BarButtonItemUtils::addButton},
    };
    for (const auto& [name, factory] : factories) {
        SCOPED_TRACE(name);
        int taps = 0;
        auto item = factory([&taps](ui::BarButtonItem&) { ++taps; });
        auto button = std::dynamic_pointer_cast<ButtonForBarButton>(item->customView());
        // A failed ASSERT ends the whole case, not just this turn of the loop, so the factories
        // after it go unchecked; the trace tells which name stopped it.
        ASSERT_TRUE(button);
        EXPECT_GE(button->frame().width(), 44);
        EXPECT_GE(button->frame().height(), 44);
        // The event is sent straight to the button, so the item needs no window and no hit
        // testing, unlike the cases that tap.
        button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        EXPECT_EQ(taps, 1);
    }
    // A subclass asked for an item gets an instance of itself.
    struct CountingItem : ui::BarButtonItem {};
    // The factory's template argument is the type to create. The cast looks at the object's
    // dynamic type, so it fails if a plain BarButtonItem was made and merely returned.
    auto item = BarButtonItemUtils::flagButton<CountingItem>({});
    EXPECT_TRUE(std::dynamic_pointer_cast<CountingItem>(item));
}

TEST_F(BarItems, ImageItemsKeepTheImagesSizeAndSendOnlyWhenGivenAnAction) {
    const ui::Image image = solidImage(QSize(20, 16), Qt::darkCyan);
    // The normal image is the one that is required: without it there is no item, even though a
    // pressed image and an action are given.
    EXPECT_EQ(BarButtonItemUtils::barButtonItemWithImage({}, image, [](ui::BarButtonItem&) {}), nullptr);

    // The pressed image and the action are both optional; leaving them out still gives an item.
    auto silent = BarButtonItemUtils::barButtonItemWithImage(image, {}, {});
    ASSERT_TRUE(silent);
    auto* silentButton = dynamic_cast<ui::Button*>(silent->customView().get());
    ASSERT_NE(silentButton, nullptr);
    // The frame is the image's 20 by 16, not the 44 points that icon items are raised to.
    EXPECT_EQ(silentButton->frame(), QRectF(0, 0, 20, 16));
    // With an empty action nothing is registered for any event, rather than a handler that does
    // nothing.
    EXPECT_FALSE(silentButton->hasActionsForControlEvents(ui::ControlEventAllEvents));
    // The view is a button but not a ButtonForBarButton, so code that casts to that type, as the
    // icon cases above do, gets null for image items.
    EXPECT_EQ(dynamic_cast<ButtonForBarButton*>(silentButton), nullptr);

    const ui::Image pressed = solidImage(QSize(20, 16), Qt::cyan);
    ui::BarButtonItem* sender = nullptr;
    auto item = BarButtonItemUtils::barButtonItemWithImage(image, pressed,
                                                           [&sender](ui::BarButtonItem& s) { sender = &s; });
    auto* button = dynamic_cast<ui::Button*>(item->customView().get());
    // QImage compares size and pixels, so this holds even if the button keeps a copy of the
    // picture.
    EXPECT_EQ(button->imageForState(ui::ControlStateHighlighted).qimage(), pressed.qimage());
    add(item->customView());
    uitest::tap(*button);
    EXPECT_EQ(sender, item.get());
}

TEST_F(BarItems, SystemItemsSpacesAndButtonHelpers) {
    EXPECT_TRUE(BarButtonItemUtils::spacer()->isFlexibleSpace());
    EXPECT_TRUE(BarButtonItemUtils::flexibleSpace()->isFlexibleSpace());
    auto fixed = BarButtonItemUtils::fixedWidth(12);
    EXPECT_TRUE(fixed->isFixedSpace());
    EXPECT_EQ(fixed->width(), 12);

    // Alignment reaches only a custom view that is a button.
    auto label = BarButtonItemUtils::labelWithString(u"3 selected"_qs);
    // Taken before the two alignment calls, so that the comparison afterwards shows that a label
    // is left where it was.
    const QRectF labelFrame = label->customView()->frame();
    BarButtonItemUtils::alignLeading(*label);
    BarButtonItemUtils::alignMidTrailing(*label);
    EXPECT_EQ(label->customView()->frame(), labelFrame);
    auto done = BarButtonItemUtils::doneButton({});
    BarButtonItemUtils::alignTrailing(*done);
    BarButtonItemUtils::selected(*done, true); // no custom view: nothing
    EXPECT_EQ(done->customView(), nullptr);

    auto reply = BarButtonItemUtils::replyButton({});
    auto* button = static_cast<ui::Button*>(reply->customView().get());
    // The image moves to the leading edge: left in a left-to-right layout, right otherwise.
    BarButtonItemUtils::alignLeading(*reply);
    // A negative left inset pulls the image towards the left edge; the right inset stays 0.
    EXPECT_LT(button->imageEdgeInsets().left, 0);
    EXPECT_EQ(button->imageEdgeInsets().right, 0);
    ui::Application::sharedApplication().setUserInterfaceLayoutDirection(ui::LayoutDirection::RightToLeft);
    // The same item is aligned a second time, so the inset left by the first call must be cleared
    // and not just joined by the new one: left goes back to 0 and right becomes negative.
    BarButtonItemUtils::alignLeading(*reply);
    EXPECT_EQ(button->imageEdgeInsets().left, 0);
    EXPECT_LT(button->imageEdgeInsets().right, 0);
    BarButtonItemUtils::highLighted(*reply, true);
    BarButtonItemUtils::selected(*reply, true);
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(button->isSelected());

    auto spinner = BarButtonItemUtils::activityIndicatorBarButton();
    auto* view = dynamic_cast<ui::ImageView*>(spinner->customView().get());
    ASSERT_NE(view, nullptr);
    // The spinner comes back already running; the caller does not have to start it.
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(view->autoresizingMask(), 45u);
}

TEST_F(BarItems, TodayItemKeepsTheDayNumberOverItsImage) {
    auto item = BarButtonItemUtils::todayButtonWithTitle(u"18"_qs, {});
    auto button = std::dynamic_pointer_cast<BarButtonOverlapText>(item->customView());
    ASSERT_TRUE(button);
    add(button);
    // Gives the horizontal distance from the image's centre to the title's, 0 when the number sits
    // over the middle. It captures the button variable by reference, so after the loop below
    // assigns a new button it measures that one. The layout must run first, or the frames would be
    // those from before the last change of insets or title.
    auto titleCentreOverImage = [&] {
        button->layoutIfNeeded();
        return button->titleLabel()->frame().center().x() - button->imageView()->frame().center().x();
    };
    EXPECT_NEAR(titleCentreOverImage(), 0, 1);
    button->setImageEdgeInsets(ui::EdgeInsets{0, 10, 0, 0});
    EXPECT_NEAR(titleCentreOverImage(), 0, 1);
    // Shows that the inset really moved the image off the button's centre; without this the check
    // before it would also pass if nothing had moved.
    EXPECT_NE(button->imageView()->frame().center().x(), button->bounds().center().x());

    // Moved by the toolkit's alignments (the calendar's toolbar puts it at the leading edge), in
    // both directions, and with a number of another width: the number stays over the image (it used
    // to stay where the centred image had been, over the image's edge).
    for (const auto direction : {ui::LayoutDirection::LeftToRight, ui::LayoutDirection::RightToLeft}) {
        const bool rtl = direction == ui::LayoutDirection::RightToLeft;
        SCOPED_TRACE(rtl ? "rtl" : "ltr");
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(direction);
        auto aligned = BarButtonItemUtils::todayButtonWithTitle(u"19"_qs, {});
        button = std::dynamic_pointer_cast<BarButtonOverlapText>(aligned->customView());
        add(button);
        BarButtonItemUtils::alignLeading(*aligned);
        EXPECT_NEAR(titleCentreOverImage(), 0, 1);
        const QRectF image = button->imageView()->frame();
        // The gap at the leading edge is image.left() from left to right, and the distance from
        // the image's right side to the button's right side from right to left. QRectF's right()
        // is x plus width, so an image flush with the edge gives exactly 0.
        EXPECT_NEAR(rtl ? button->bounds().right() - image.right() : image.left(), 0, 0.5)
            << "at the leading edge, inside the button";
        // A new day's number placed again as the toolbar does.
        button->setTitle(u"1"_qs, ui::ControlStateNormal);
        // The new title is narrower, so insets worked out for the old one no longer fit; aligning
        // again has to work them out anew instead of adding to them.
        BarButtonItemUtils::alignLeading(*aligned);
        EXPECT_NEAR(titleCentreOverImage(), 0, 1);
    }
    // The direction belongs to the application and the loop ends in right-to-left, so it is set
    // back here.
    ui::Application::sharedApplication().setUserInterfaceLayoutDirection(ui::LayoutDirection::LeftToRight);
}

TEST_F(BarItems, BusyButtonStateFollowsItsWorkAndTouches) {
    auto button = std::make_shared<BusyIndicatorButton>(QRectF(20, 100, 200, 44));
    button->setTitle(u"Load the rest"_qs);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
    add(button);
    const QString busy = u"Loading Message"_qs;
    struct Case {
        bool enabled, highlighted, animating;
        unsigned state;
    };
    // Any one of disabled, highlighted or animating is enough for the busy state, and that state
    // replaces the usual bits instead of joining them: the last row is disabled, highlighted and
    // animating at once, and still expects exactly 0x10000.
    const Case cases[] = {
        {true, false, false, ui::ControlStateNormal},
        {false, false, false, 0x10000},
        {true, true, false, 0x10000},
        {true, false, true, 0x10000},
        {false, true, true, 0x10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.highlighted << c.animating);
        // One button goes through all the rows, so each row sets all three properties; one left
        // unset would carry over from the row before.
        button->setEnabled(c.enabled);
        button->setHighlighted(c.highlighted);
        button->setAnimating(c.animating);
        EXPECT_EQ(button->state(), c.state);
        EXPECT_EQ(button->titleLabel()->text(), c.state ? busy : u"Load the rest"_qs);
        // The image is present in the busy state and absent in the normal one, whichever property
        // caused the state.
        EXPECT_EQ(button->currentImage().isNull(), c.state == 0);
        // Being busy and spinning are separate: a button that is just disabled or highlighted
        // shows the busy title and image, but the image stands still.
        EXPECT_EQ(button->imageView()->isAnimating(), c.animating);
    }
    // The last row left the button disabled and highlighted. Both must be undone first, since
    // either would keep the state at 0x10000 after the animation stops.
    button->setEnabled(true);
    button->setHighlighted(false);
    button->startAnimating();
    button->stopAnimating();
    EXPECT_EQ(button->state(), unsigned(ui::ControlStateNormal));

    // Pressing shows the busy title for as long as the finger is down.
    const QPointF centre = button->convertPointToView(button->bounds().center(), nullptr);
    uitest::pressAt(*window, centre);
    EXPECT_EQ(button->titleLabel()->text(), busy);
    uitest::releaseAt(*window, centre, uitest::widgetAt(*window, centre));
    EXPECT_EQ(button->titleLabel()->text(), u"Load the rest"_qs);

    // Busy: the spinner sits right of the title, centred on it.
    button->setAnimating(true);
    // Starting the animation swaps the title and brings in the spinner, so the frames read next
    // are valid only after a new layout.
    button->layoutIfNeeded();
    const QRectF title = button->titleLabel()->frame();
    const QRectF spinner = button->imageView()->frame();
    EXPECT_FALSE(button->imageView()->isHidden());
    // The spinner starts exactly where the title ends, with no gap, which is why the fitting width
    // below is the plain sum of the two widths.
    EXPECT_DOUBLE_EQ(spinner.left(), title.right());
    EXPECT_DOUBLE_EQ(spinner.center().y(), title.center().y());
    const QSizeF fits = button->sizeThatFits(QSizeF(300, 100));
    EXPECT_DOUBLE_EQ(fits.width(), title.width() + spinner.width());
}

// Scaling always starts from the insets the caller set, kept apart as the original ones, so it can
// be repeated at any size and undone by going back to the default size.
TEST_F(BarItems, BusyButtonInsetsScaleWithTheBodySizeWithoutCompounding) {
    auto button = std::make_shared<BusyIndicatorButton>();
    button->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
    button->setContentEdgeInsets(ui::EdgeInsets{10, 20, 10, 20});
    {
        ContentSize larger(ui::kContentSizeCategoryExtraExtraLarge); // Body 20 against 16
        button->scaleDynamicType();
        // The factor is 20 / 16 = 1.25, which turns 10 into 12.5 and 20 into 25.
        EXPECT_EQ(button->contentEdgeInsets(), (ui::EdgeInsets{12.5, 25, 12.5, 25}));
        button->scaleDynamicType();
        // Scaling the already scaled insets would have given 15.625 and 31.25 here.
        EXPECT_EQ(button->contentEdgeInsets(), (ui::EdgeInsets{12.5, 25, 12.5, 25}));
    }
    // The scope has ended and the category is Large again, so the factor is 1 and the insets
    // return to 10 and 20.
    button->scaleDynamicType();
    EXPECT_EQ(button->contentEdgeInsets(), (ui::EdgeInsets{10, 20, 10, 20}));
    EXPECT_EQ(button->originalContentInsets(), (ui::EdgeInsets{10, 20, 10, 20}));
}

TEST_F(BarItems, StackedButtonShrinksItsTitleUnderTheImage) {
    auto button = std::make_shared<StackedButton>(QRectF(20, 100, 80, 60));
    button->setImage(solidImage(QSize(30, 30), Qt::darkGreen));
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(17));
    button->setTitle(u"Running late today"_qs);
    add(button);
    button->layoutIfNeeded();
    // 60 - 30 - 4 leaves 26 points: the two-line title shrinks until it fits.
    const ui::Font shrunk = button->titleLabel()->font();
    EXPECT_LT(shrunk.pointSize(), 17);
    const QRectF title = button->titleLabel()->frame();
    // The label's frame may be up to 2 points taller than the room reckoned for the text, so they
    // are taken off before comparing with 26.
    EXPECT_LE(title.height() - 2, 26);
    // One point larger would not have fitted.
    ui::TextStyle style = button->titleAttributes();
    // Measures the same title one point larger, at the button's width of 80 and with practically
    // no limit on height. Needing more than 26 points proves that the shrinking stopped at the
    // first size that fits and did not go on further than needed.
    style.font = shrunk.fontWithSize(shrunk.pointSize() + 1);
    EXPECT_GT(ui::TextRendering::boundingSize(button->currentTitle(), style, QSizeF(80, 1e9)).height(), 26);
    EXPECT_DOUBLE_EQ(title.center().x(), 40);
    // The title is centred in the strip left under the image and the gap: from 34 to 60, so at (60
    // + 30 + 4) / 2 = 47.
    EXPECT_DOUBLE_EQ(title.center().y(), (60 + 30 + 4) / 2.0);
    EXPECT_DOUBLE_EQ(button->imageView()->frame().center().x(), 40);

    // Room for nothing: the font stops at 0 points.
    auto tiny = std::make_shared<StackedButton>(QRectF(0, 0, 10, 35));
    tiny->setImage(solidImage(QSize(30, 30), Qt::darkGreen));
    tiny->setTitle(u"A title that cannot fit"_qs);
    // Called directly with half a point of height, which no readable size can meet, to reach the
    // lower end of the search: it must stop at 0 and not go on to negative sizes.
    const QSizeF measured = tiny->resizeTitleFontToFitSize(QSizeF(10, 0.5));
    EXPECT_EQ(tiny->titleLabel()->font().pointSize(), 0);
    EXPECT_GE(measured.height(), 0);
}

TEST_F(BarItems, RotatingButtonTurnsOnceAtATimeAndStopsUpright) {
    auto button = std::make_shared<RotatingButton>();
    button->setFrame(QRectF(0, 0, 44, 44));
    button->setImage(solidImage(QSize(20, 20), Qt::darkBlue));
    add(button);
    button->setRotating(false); // not rotating: nothing added
    EXPECT_EQ(button->runningAnimationCount(), 0);
    button->setRotating(true);
    button->setRotating(true);
    // Turning on twice adds one animation, not two; a second one would also be left running after
    // a single stop.
    EXPECT_EQ(button->runningAnimationCount(), 1);
    EXPECT_TRUE(button->hasEndlessRotation());
    // Waits until the button has turned by more than one radian, so that the stop below starts
    // from an angle clearly away from upright.
    ASSERT_TRUE(testsupport::waitUntil([&] { return button->presentationAngle() > 1; }));

    // Stopping: the endless turn goes, one last turn runs from the angle shown to a full turn.
    const double shown = button->presentationAngle();
    button->setRotating(false);
    EXPECT_FALSE(button->hasEndlessRotation());
    EXPECT_EQ(button->runningAnimationCount(), 1);
    // The button counts as not rotating as soon as it is told to stop, although the last turn is
    // still running; code that needs it at rest must look at the animation count instead.
    EXPECT_FALSE(button->isRotating());
    ASSERT_TRUE(testsupport::waitUntil([&] { return button->runningAnimationCount() == 0; }));
    // The last turn ends at a full circle, but the angle is reported as 0 afterwards, so the next
    // rotation starts from upright.
    EXPECT_EQ(button->presentationAngle(), 0);
    EXPECT_GT(shown, 0);

    // The duration is the part of the turn left.
    QVariantAnimation* fresh = button->rotationAnimation();
    // The button stands at angle 0, so a whole turn is left: the full 800 milliseconds, ending at
    // two pi.
    EXPECT_EQ(fresh->duration(), 800);
    EXPECT_DOUBLE_EQ(fresh->endValue().toDouble(), 2 * std::numbers::pi);
    // The case asked for this animation itself, so it deletes it.
    delete fresh;
}

TEST_F(BarItems, ActionRingShowsOnlyWhileTheButtonTakesTouches) {
    auto button = std::make_shared<ActionRingButton>();
    button->setImage(solidImage(QSize(40, 40), Qt::gray));
    ui::View* ring = button->actionRing();
    // The ring stands 2 points outside the 40 by 40 image on every side: it starts at -2 and is 40
    // + 2 + 2 = 44 wide and high. No frame was set on the button, so the size comes from its
    // image.
    EXPECT_EQ(ring->frame(), QRectF(-2, -2, 44, 44));
    EXPECT_EQ(ring->cornerRadius(), 20);
    EXPECT_EQ(ring->borderColor(), ColorUtils::AppPrimaryActionColor());
    // The ring lies over the button's edge and must not take touches meant for the button.
    EXPECT_FALSE(ring->isUserInteractionEnabled());
    struct Case {
        bool interaction, wishHidden, shown;
    };
    // These are all four combinations. The ring is shown when the button takes touches and nobody
    // wished it hidden; in the third row it is hidden although the wish is to show it.
    for (const Case& c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false},
                          Case{false, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.interaction << c.wishHidden);
        button->setUserInteractionEnabled(c.interaction);
        button->setActionRingHidden(c.wishHidden);
        EXPECT_EQ(!ring->isHidden(), c.shown);
        // The other order gives the same.
        button->setActionRingHidden(c.wishHidden);
        button->setUserInteractionEnabled(c.interaction);
        EXPECT_EQ(!ring->isHidden(), c.shown);
    }
}

// A screen with icon items in its bars and the busy, stacked, rotating and ring buttons in its body.
TEST_F(BarItems, ScreenshotsOfTheBarsAndButtonsInBothDirections) {
    for (const auto direction : {ui::LayoutDirection::LeftToRight, ui::LayoutDirection::RightToLeft}) {
        const bool rtl = direction == ui::LayoutDirection::RightToLeft;
        SCOPED_TRACE(rtl ? "rtl" : "ltr");
        // Set before any view is built, so that the bars and their items are laid out in this
        // direction from the start.
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(direction);
        auto screen = std::make_shared<ui::ViewController>();
        screen->navigationItem().setTitle(u"Inbox"_qs);
        screen->navigationItem().setLeftBarButtonItem(BarButtonItemUtils::folderButton({}));
        screen->navigationItem().setRightBarButtonItems(
            {BarButtonItemUtils::composeButton({}), BarButtonItemUtils::todayButtonWithTitle(u"18"_qs, {})});
        screen->setToolbarItems({BarButtonItemUtils::trashButton({}), BarButtonItemUtils::spacer(),
                                 BarButtonItemUtils::flagButton({}), BarButtonItemUtils::spacer(),
                                 BarButtonItemUtils::replyButton({}), BarButtonItemUtils::spacer(),
                                 BarButtonItemUtils::moveButton({})});
        auto navigation = std::make_shared<ui::NavigationController>(screen);
        navigation->setToolbarHidden(false);
        window->setRootViewController(navigation);

        auto busy = std::make_shared<BusyIndicatorButton>(QRectF(20, 90, 335, 44));
        busy->setTitle(u"Download the rest of the message"_qs);
        busy->setTitleColor(ColorUtils::AppPrimaryActionColor());
        // The second argument is the busy state checked earlier, so the spinning button's title is
        // grey while the idle one below it keeps the action colour.
        busy->setTitleColor(Qt::darkGray, 0x10000);
        busy->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
        auto busyIdle = std::make_shared<BusyIndicatorButton>(QRectF(20, 140, 335, 44));
        busyIdle->setTitle(u"Download the rest of the message"_qs);
        busyIdle->setTitleColor(ColorUtils::AppPrimaryActionColor());
        busyIdle->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
        screen->view()->addSubview(busy);
        screen->view()->addSubview(busyIdle);
        busy->startAnimating();

        const char16_t* names[] = {u"ico_call", u"ico_menu", u"ico_info"};
        const QString titles[] = {u"Dial in"_qs, u"Join the meeting now"_qs, u"Running late"_qs};
        for (int i = 0; i < 3; ++i) {
            // The three buttons stand 110 points apart, at x = 30, 140 and 250, each 90 wide,
            // which leaves 20 points between them.
            auto stacked = std::make_shared<StackedButton>(QRectF(30 + i * 110, 210, 90, 60));
            stacked->setImage(ui::Image::imageNamed(QString::fromUtf16(names[i])));
            stacked->setTitle(titles[i]);
            stacked->setTitleColor(ColorUtils::AppPrimaryActionColor());
            stacked->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
            stacked->setBackgroundColor(QColor(240, 240, 244));
            screen->view()->addSubview(stacked);
        }
        auto rotating = std::make_shared<RotatingButton>();
        rotating->setFrame(QRectF(60, 310, 44, 44));
        rotating->setImage(ui::Image::imageNamed(u"ico_sync"_qs));
        screen->view()->addSubview(rotating);
        auto ring = std::make_shared<ActionRingButton>();
        ring->setFrame(QRectF(240, 300, 60, 60));
        ring->setImage(solidImage(QSize(60, 60), QColor(200, 200, 210)));
        ring->setActionRingHidden(false);
        screen->view()->addSubview(ring);
        // These frames are set by hand, so they are mirrored by hand too, across a width of 375.
        // The rotating button spans 60 to 104 and moves to 375 - 104 = 271; the busy buttons span
        // 20 to 355 and stay at 20.
        for (auto& view :
             {std::static_pointer_cast<ui::View>(busy), std::static_pointer_cast<ui::View>(busyIdle),
              std::static_pointer_cast<ui::View>(rotating), std::static_pointer_cast<ui::View>(ring)})
            if (rtl)
                view->setFrame(QRectF(375 - view->frame().right(), view->frame().y(), view->frame().width(),
                                      view->frame().height()));
        window->layoutIfNeeded();
        rotating->setRotating(true);
        // Takes the picture with the button between 0.6 and 1.2 radians, about 34 to 69 degrees,
        // where the turn is plain to see and cannot be taken for the upright image.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return rotating->presentationAngle() > 0.6 && rotating->presentationAngle() < 1.2; }));
        // Mid-turn the button draws its image turned, in place of the upright image view.
        window->layoutIfNeeded();
        EXPECT_TRUE(rotating->imageView()->isHidden());

        // The bars hold the icon buttons at the touch minimum, the first toolbar item at the
        // leading edge.
        ui::Toolbar* toolbar = navigation->toolbar();
        auto* trash = screen->toolbarItems().front()->customView().get();
        // The item's view must have been placed in this window by the bar before its rectangle can
        // be expressed in the toolbar's coordinates.
        ASSERT_EQ(trash->window(), window.get());
        const QRectF trashFrame = trash->convertRectToView(trash->bounds(), toolbar);
        EXPECT_EQ(trashFrame.size(), QSizeF(44, 44));
        // Compares two truths: the first item's centre lies right of the toolbar's middle exactly
        // when the layout is right-to-left.
        EXPECT_EQ(rtl, trashFrame.center().x() > toolbar->bounds().center().x());

        // Each direction has its own file name, so the second pass does not overwrite the first
        // one's picture.
        saveScreenshot(rtl ? u"toolkit_bar_items_indicator_buttons_rtl"_qs
                           : u"toolkit_bar_items_indicator_buttons"_qs);
        rotating->setRotating(false);
        busy->stopAnimating();
        // Lets the last turn finish before the next pass replaces the window's root controller, so
        // no animation from this screen runs on into it.
        ASSERT_TRUE(testsupport::waitUntil([&] { return rotating->runningAnimationCount() == 0; }));
    }
}

} // namespace bar_items_indicator_buttons_test
