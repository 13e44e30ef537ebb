// The looks the UI layer gives every screen, checked by pixels and positions in the windows of the
// screen harness: a popover shown from a control near a form sheet's edge on the tablet stays inside
// the sheet and the window, with a frame and a shadow; a disabled button draws its image dimmed
// unless it has a disabled image of its own; a selected row shows its selection through a content
// view given a colour, and its colours come back when it goes; a navigation bar made before it is in
// a window takes the window's tint for its back button and items once it is shown. With screenshots.
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

#include <functional>
#include <gtest/gtest.h>

namespace toolkit_looks_test {

using namespace Qt::StringLiterals;

// How much darker than white a pixel is (0: white).
int inkAt(const QImage& shot, const QPointF& point) {
    return 255 - qGray(uitest::pixelAt(shot, point).rgb());
}

// The darkest pixel of a rectangle of a snapshot, as ink.
int mostInk(const QImage& shot, const QRectF& rect) {
    int most = 0;
    for (double y = rect.top(); y < rect.bottom(); y += 1)
        for (double x = rect.left(); x < rect.right(); x += 1)
            most = std::max(most, inkAt(shot, QPointF(x, y)));
    return most;
}

struct ToolkitLooks : uitest::ScreenFixture {};

// A form sheet with a "Pick" button 6 points from its left edge; tapping it shows a popover of
// suggestions pointing at the button.
TEST_F(ToolkitLooks, APopoverFromTheEdgeOfASheetStaysInsideItWithFrameAndShadow) {
    for (const auto& wanted :
         {uitest::kScreenLooks[1], uitest::Look{ui::UserInterfaceIdiom::Pad, true, false}}) {
        SCOPED_TRACE(wanted.name().toStdString());
        useLook(wanted);
        auto sheet = std::make_shared<ui::ViewController>();
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        root->presentViewController(sheet, false);
        auto pick = std::make_shared<ui::Button>(ui::ButtonType::System, QRectF(6, 280, 60, 30));
        pick->setTitle(u"Pick"_s);
        auto content = std::make_shared<ui::ViewController>();
        content->setPreferredContentSize(QSizeF(320, 240));
        auto suggestions = std::make_shared<ui::Label>(QRectF(16, 16, 280, 30));
        suggestions->setText(u"Anna Berg <anna@example.com>"_s);
        content->view()->addSubview(suggestions);
        auto popover = std::make_shared<ui::PopoverController>(content);
        ui::Button* anchor = pick.get();
        pick->addAction(ui::ControlEventTouchUpInside, [popover, anchor](ui::Control&) {
            popover->presentPopoverFromRect(anchor->bounds(), *anchor, ui::PopoverArrowDirectionAny, false);
        });
        sheet->view()->addSubview(pick);
        window->layoutIfNeeded();
        ASSERT_TRUE(uitest::activate(*window, u"Pick"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return popover->isPopoverVisible(); }));

        const QRectF sheetRect = sheet->view()->convertRectToView(sheet->view()->bounds(), nullptr);
        const QRectF box =
            popover->popoverView()->convertRectToView(popover->popoverView()->bounds(), nullptr);
        EXPECT_TRUE(sheetRect.contains(box))
            << "sheet " << sheetRect.left() << "," << sheetRect.top() << " box " << box.left() << ","
            << box.top() << " " << box.width() << " x " << box.height();
        EXPECT_TRUE(QRectF(QPointF(), window->bounds().size()).contains(box));
        const auto findings = uitest::layoutFindings(*window);
        EXPECT_TRUE(std::none_of(findings.begin(), findings.end(), [](const auto& f) {
            return f.view == u"PopoverView"_s;
        })) << uitest::describe(findings).toStdString();

        const QImage shot = saveScreenshot(u"toolkit_popover_at_sheet_edge_"_s + wanted.name());
        // The shadow darkens the white sheet just under the box and fades before 40 points.
        const QPointF under(box.center().x(), box.bottom() + 4);
        ASSERT_TRUE(sheetRect.contains(under + QPointF(0, 40)));
        EXPECT_GE(inkAt(shot, under), 12);
        EXPECT_LE(inkAt(shot, under + QPointF(0, 40)), 2);
        // The frame: a grey line along the box's side, white inside it.
        const double side = popover->popoverArrowDirection() == ui::PopoverArrowDirectionLeft
                                ? box.right() - 0.75
                                : box.left() + 0.25;
        const double inside = popover->popoverArrowDirection() == ui::PopoverArrowDirectionLeft
                                  ? box.right() - 6
                                  : box.left() + 6;
        EXPECT_GE(inkAt(shot, QPointF(side, box.center().y())), 40);
        EXPECT_LE(inkAt(shot, QPointF(inside, box.center().y())), 2);
        popover->dismissPopoverAnimated(false);
        root->dismissViewControllerAnimated(false);
    }
}

// Buttons on a white screen, each showing a real icon, enabled and then disabled.
TEST_F(ToolkitLooks, ADisabledButtonDrawsItsImageDimmedUnlessItHasADisabledImage) {
    const ui::Image icon = ui::Image::imageNamed(u"ico_arrow_up"_s);
    const ui::Image disabledIcon = ui::Image::imageNamed(u"ico_arrow_up_disabled"_s);
    ASSERT_FALSE(icon.isNull());
    ASSERT_FALSE(disabledIcon.isNull());
    enum class Drawn { Full, Dimmed, TheDisabledImage };
    struct Case {
        const char* name;
        std::function<void(ui::Button&)> set;
        Drawn disabled;
    } cases[] = {
        {"CustomImageButton", [&](ui::Button& b) { b.setImage(icon); }, Drawn::Dimmed},
        {"SystemImageButton",
         [&](ui::Button& b) {
             b.setImage(icon.imageWithRenderingMode(ui::ImageRenderingMode::AlwaysOriginal));
         },
         Drawn::Dimmed},
        {"BackgroundImage", [&](ui::Button& b) { b.setBackgroundImage(icon); }, Drawn::Dimmed},
        {"WithADisabledImage",
         [&](ui::Button& b) {
             b.setImage(icon);
             b.setImage(disabledIcon, ui::ControlStateDisabled);
         },
         Drawn::TheDisabledImage},
        {"NotAdjustingWhenDisabled",
         [&](ui::Button& b) {
             b.setImage(icon);
             b.setAdjustsImageWhenDisabled(false);
         },
         Drawn::Full},
    };
    // The disabled image drawn as the normal one of an enabled button: what the disabled state must show.
    auto reference = std::make_shared<ui::Button>(ui::ButtonType::Custom, QRectF(300, 20, 44, 44));
    reference->setImage(disabledIcon);
    add(reference);
    const int disabledImageInk =
        mostInk(saveScreenshot(u"toolkit_disabled_image_reference"_s), reference->frame());
    ASSERT_GT(disabledImageInk, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = std::make_shared<ui::Button>(
            std::string_view(c.name) == "SystemImageButton" ? ui::ButtonType::System : ui::ButtonType::Custom,
            QRectF(40, 100, 44, 44));
        c.set(*button);
        add(button);
        const int enabled = mostInk(
            saveScreenshot(u"toolkit_button_enabled_"_s + QString::fromLatin1(c.name)), button->frame());
        ASSERT_GT(enabled, 60);
        button->setEnabled(false);
        window->layoutIfNeeded();
        const int disabled = mostInk(
            saveScreenshot(u"toolkit_button_disabled_"_s + QString::fromLatin1(c.name)), button->frame());
        switch (c.disabled) {
        case Drawn::Full:
            EXPECT_NEAR(disabled, enabled, 3);
            break;
        case Drawn::Dimmed:
            EXPECT_NEAR(disabled, enabled * ui::Button::kDisabledImageAlpha, enabled * 0.08);
            break;
        case Drawn::TheDisabledImage:
            EXPECT_NEAR(disabled, disabledImageInk, 3);
            break;
        }
        button->setEnabled(true);
        window->layoutIfNeeded();
        EXPECT_NEAR(mostInk(window->snapshot(), button->frame()), enabled, 3);
        button->removeFromSuperview();
    }
}

// A row whose content view and label are white, as the mail list's are, selected and deselected.
TEST_F(ToolkitLooks, ASelectedRowShowsItsSelectionThroughItsContent) {
    const QColor selection(0xD9, 0xD9, 0xD9);
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default);
    cell->setFrame(QRectF(0, 100, 375, 60));
    auto background = std::make_shared<ui::View>();
    background->setBackgroundColor(selection);
    cell->setSelectedBackgroundView(background);
    cell->contentView()->setBackgroundColor(Qt::white);
    auto name = std::make_shared<ui::Label>(QRectF(15, 10, 200, 40));
    name->setText(u"Bob Builder"_s);
    name->setBackgroundColor(Qt::white);
    cell->contentView()->addSubview(name);
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, QRectF(300, 15, 60, 30));
    button->setBackgroundColor(QColor(0x9D, 0x53, 0xDC));
    button->setTitle(u"Call"_s);
    cell->contentView()->addSubview(button);
    add(cell);
    const QPointF free(260, 130), underName(205, 130),
        onButton(303, 118); // a corner of the button, off its title

    struct Step {
        const char* name;
        std::function<void()> change;
        QColor free, underName;
    } steps[] = {
        {"Plain", [] {}, Qt::white, Qt::white},
        {"Selected", [&] { cell->setSelected(true); }, selection, selection},
        {"HighlightedToo", [&] { cell->setHighlighted(true); }, selection, selection},
        {"Deselected",
         [&] {
             cell->setHighlighted(false);
             cell->setSelected(false);
         },
         Qt::white, Qt::white},
        {"NoSelectionStyle",
         [&] {
             cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
             cell->setSelected(true);
         },
         Qt::white, Qt::white},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const QImage shot = saveScreenshot(u"toolkit_selected_row_"_s + QString::fromLatin1(step.name));
        EXPECT_EQ(uitest::pixelAt(shot, free), step.free);
        EXPECT_EQ(uitest::pixelAt(shot, underName), step.underName);
        EXPECT_EQ(uitest::pixelAt(shot, onButton), QColor(0x9D, 0x53, 0xDC)); // controls keep their face
    }
    EXPECT_EQ(cell->contentView()->backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(name->backgroundColor(), QColor(Qt::white));
}

// A navigation controller with two screens, made before it is in a window tinted with the accent.
TEST_F(ToolkitLooks, BarsTakeTheTintOfTheWindowTheyAreShownIn) {
    const QColor accent(0x9D, 0x53, 0xDC);
    window->setTintColor(accent);
    auto first = std::make_shared<ui::ViewController>();
    first->setTitle(u"Settings"_s);
    auto second = std::make_shared<ui::ViewController>();
    second->setTitle(u"Signature"_s);
    second->navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withTitle(u"Save"_s, ui::BarButtonItemStyle::Plain, {}));
    auto navigation = std::make_shared<ui::NavigationController>(first);
    navigation->pushViewController(second, false);
    navigation->view()->layoutIfNeeded();
    show(navigation);
    ui::Button* back = navigation->navigationBar()->backButton();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentTitleColor(), accent);
    EXPECT_EQ(back->titleLabel()->textColor(), accent);
    const auto save = second->navigationItem().rightBarButtonItems().front()->barView();
    EXPECT_EQ(static_cast<ui::Button*>(save.get())->titleLabel()->textColor(), accent);
    saveScreenshot(u"toolkit_bar_tint"_s);

    // A new tint reaches them, and a view moved under another tint hears of it.
    const QColor other(0x00, 0x80, 0x40);
    window->setTintColor(other);
    EXPECT_EQ(back->titleLabel()->textColor(), other);
    auto moved = std::make_shared<ui::Button>(ui::ButtonType::System, QRectF(20, 200, 80, 30));
    moved->setTitle(u"Moved"_s);
    auto tinted = std::make_shared<ui::View>(QRectF(0, 150, 375, 100));
    tinted->setTintColor(accent);
    tinted->addSubview(moved);
    EXPECT_EQ(moved->titleLabel()->textColor(), accent);
    add(tinted);
    EXPECT_EQ(moved->titleLabel()->textColor(), accent); // its own superview's tint stays
    root->view()->addSubview(moved);
    EXPECT_EQ(moved->titleLabel()->textColor(), other);
}

} // namespace toolkit_looks_test
