// The harness's look checks (tests/support/LayoutChecks.h) on small windows made for each fault:
// a wrapping label with lines left out, a label that runs out at the window's side or at the side
// of a list that scrolls up and down, a button with neither image nor title, and the cases that must pass (a
// label cut on purpose, content under a scroll view that moved it, a hidden button, a label running out at
// the bottom of the window). Then, each over a table of its fault and look-alikes: type-category
// text not grown at the largest text size (fixed fonts pass), parts the UI layer places on a side
// left on the left-to-right side in right to left (views placed by a screen's own frames pass), and
// a popover reaching out of the sheet it is shown over on the tablet.
#include "LayoutChecks.h"

#include "ScreenHarness.h"
#include "TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <gtest/gtest.h>

namespace layout_checks_test {

using namespace Qt::StringLiterals;

std::shared_ptr<ui::Label> label(const QRectF& frame, const QString& text, ui::LineBreakMode mode,
                                 int lines) {
    auto view = std::make_shared<ui::Label>(frame);
    view->setText(text);
    view->setLineBreakMode(mode);
    view->setNumberOfLines(lines);
    view->setAccessibilityIdentifier(u"checked"_s);
    return view;
}

TEST(LayoutChecks, EachFaultIsFoundAndItsLookAlikesPass) {
    const QString longText = u"A sentence long enough to need more than one line in a narrow label"_s;
    struct Case {
        const char* name;
        std::function<void(ui::View& root)> build;
        const char16_t* fault; // null: no finding
    } cases[] = {
        {"WrappingLabelWithLinesLeftOut",
         [&](ui::View& root) {
             root.addSubview(label({10, 10, 120, 20}, longText, ui::LineBreakMode::WordWrap, 0));
         },
         u"text cut in a label laid out to wrap or clip"},
        {"LabelCutOnPurpose",
         [&](ui::View& root) {
             root.addSubview(label({10, 10, 120, 20}, longText, ui::LineBreakMode::TruncateTail, 1));
         },
         nullptr},
        {"LabelRunningOutAtTheSide",
         [&](ui::View& root) {
             root.addSubview(
                 label({300, 10, 200, 30}, u"Runs past the edge"_s, ui::LineBreakMode::TruncateTail, 1));
         },
         u"text runs out of the window or its superviews"},
        {"LabelRunningOutAtTheBottom",
         [&](ui::View& root) {
             root.addSubview(label({10, 650, 200, 40}, u"Below"_s, ui::LineBreakMode::TruncateTail, 1));
         },
         nullptr},
        {"LabelUnderAScrolledScrollView",
         [&](ui::View& root) {
             auto scroll = std::make_shared<ui::ScrollView>(QRectF(0, 0, 300, 100));
             scroll->setContentSize(QSizeF(900, 100));
             scroll->addSubview(label({600, 10, 200, 30}, u"Later"_s, ui::LineBreakMode::TruncateTail, 1));
             root.addSubview(scroll);
         },
         nullptr},
        {"LabelRunningOutOfAListThatScrollsUpAndDown",
         [&](ui::View& root) {
             auto scroll = std::make_shared<ui::ScrollView>(QRectF(0, 0, 300, 400));
             scroll->setContentSize(QSizeF(300, 2000));
             scroll->addSubview(
                 label({200, 900, 160, 30}, u"Runs past the list"_s, ui::LineBreakMode::TruncateTail, 1));
             root.addSubview(scroll);
         },
         u"text runs out of the window or its superviews"},
        {"LabelOfAListMovedAboveTheWindow",
         [&](ui::View& root) {
             auto scroll = std::make_shared<ui::ScrollView>(QRectF(0, -300, 300, 200));
             scroll->setContentSize(QSizeF(300, 200));
             scroll->addSubview(
                 label({16, 10, 200, 30}, u"Scrolled away"_s, ui::LineBreakMode::TruncateTail, 1));
             root.addSubview(scroll);
         },
         nullptr},
        {"RowContentSlidPastTheRowsEdgeOnPurpose",
         [](ui::View& root) {
             auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, u"row"_s);
             cell->setFrame(QRectF(0, 10, 375, 44));
             root.addSubview(cell);
             cell->layoutIfNeeded();
             cell->contentView()->setFrame(QRectF(-60, 0, 375, 44)); // pushed aside by its confirmation
             cell->contentView()->addSubview(
                 label({20, 0, 120, 44}, u"Work"_s, ui::LineBreakMode::TruncateTail, 1));
         },
         nullptr},
        {"LabelRunningOutOfARowThatStaysInPlace",
         [](ui::View& root) {
             auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, u"row"_s);
             cell->setFrame(QRectF(0, 10, 375, 44));
             root.addSubview(cell);
             cell->layoutIfNeeded();
             cell->contentView()->addSubview(
                 label({300, 0, 200, 44}, u"Runs past the row"_s, ui::LineBreakMode::TruncateTail, 1));
         },
         u"text runs out of the window or its superviews"},
        {"ButtonWithNeitherImageNorTitle",
         [](ui::View& root) {
             auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, QRectF(10, 10, 44, 44));
             button->setAccessibilityIdentifier(u"checked"_s);
             root.addSubview(button);
         },
         u"a button with neither image nor title"},
        {"ButtonWithATitle",
         [](ui::View& root) {
             auto button = std::make_shared<ui::Button>(ui::ButtonType::System, QRectF(10, 10, 80, 44));
             button->setTitle(u"Done"_s);
             root.addSubview(button);
         },
         nullptr},
        {"HiddenEmptyButton",
         [](ui::View& root) {
             auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, QRectF(10, 10, 44, 44));
             button->setHidden(true);
             root.addSubview(button);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        auto root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        c.build(*root->view());
        const auto findings = uitest::layoutFindings(*window);
        if (!c.fault) {
            EXPECT_TRUE(findings.empty()) << uitest::describe(findings).toStdString();
            continue;
        }
        ASSERT_EQ(findings.size(), 1u) << uitest::describe(findings).toStdString();
        EXPECT_EQ(findings.front().view, u"checked"_s);
        EXPECT_EQ(findings.front().fault, QString::fromUtf16(c.fault));
    }
}

// A window of the look's size with a plain root screen, key and visible.
std::shared_ptr<ui::Window> windowWith(const std::shared_ptr<ui::ViewController>& root) {
    auto window = std::make_shared<ui::Window>(QRectF(QPointF(), ui::Screen::mainScreen().bounds().size()));
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    return window;
}

std::vector<QString> faultsOf(const std::vector<uitest::LayoutFinding>& findings) {
    std::vector<QString> faults;
    for (const auto& finding : findings)
        faults.push_back(finding.fault);
    return faults;
}

const QString kNotGrown =
    u"DynamicTypeBody at 16 points at the largest text size, not above its default 16"_s;

TEST(LayoutChecks, TextOfATypeCategoryIsLargerAtTheLargestTextSize) {
    const ui::Font body16 = ui::Font::systemFontOfSize(16).withTypeCategory(u"DynamicTypeBody"_s, 16);
    const ui::Font body22 = ui::Font::systemFontOfSize(22).withTypeCategory(u"DynamicTypeBody"_s, 16);
    struct Case {
        const char* name;
        bool largest;
        std::function<void(ui::Label&)> set;
        std::vector<QString> faults;
    } cases[] = {
        {"CategoryFontLeftAtItsDefaultSize", true, [&](ui::Label& l) { l.setFont(body16); }, {kNotGrown}},
        {"CategoryFontGrown", true, [&](ui::Label& l) { l.setFont(body22); }, {}},
        {"FixedFont", true, [](ui::Label& l) { l.setFont(ui::Font::systemFontOfSize(16)); }, {}},
        {"CategoryFontGivenAFixedSizeByHand",
         true,
         [&](ui::Label& l) { l.setFont(body16.fontWithSize(16)); },
         {}},
        {"BoldCategoryFontLeftAtItsDefaultSize",
         true,
         [&](ui::Label& l) { l.setFont(body16.withBoldTrait(true)); },
         {kNotGrown}},
        {"RunInACategoryFontLeftAtItsDefaultSize",
         true,
         [&](ui::Label& l) {
             ui::AttributedString text(u"Grown "_s, ui::TextAttributes{.font = body22});
             text.append(u"left"_s, ui::TextAttributes{.font = body16});
             l.setAttributedText(text);
         },
         {kNotGrown}},
        {"CategoryFontAtTheDefaultTextSize", false, [&](ui::Label& l) { l.setFont(body16); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::LookSetUp look({ui::UserInterfaceIdiom::Phone, false, c.largest});
        auto root = std::make_shared<ui::ViewController>();
        const auto window = windowWith(root);
        auto shown = std::make_shared<ui::Label>(QRectF(10, 10, 300, 40));
        shown->setText(u"Inbox"_s);
        shown->setAccessibilityIdentifier(u"checked"_s);
        c.set(*shown);
        root->view()->addSubview(shown);
        const auto findings = uitest::layoutFindings(*window);
        EXPECT_EQ(faultsOf(findings), c.faults) << uitest::describe(findings).toStdString();
        for (const auto& finding : findings)
            EXPECT_EQ(finding.view, u"checked"_s);
    }
}

// A row with the standard image, text and detail and an accessory view, or a screen's own look-alike.
std::shared_ptr<ui::TableViewCell> row(ui::TableViewCellStyle style) {
    auto cell = std::make_shared<ui::TableViewCell>(style);
    cell->setFrame(QRectF(0, 100, 375, 44));
    cell->textLabel()->setText(u"Inbox"_s);
    cell->imageView()->setImage(ui::Image::imageNamed(u"ico_attachment"_s));
    if (cell->detailTextLabel())
        cell->detailTextLabel()->setText(u"12"_s);
    auto accessory = std::make_shared<ui::Button>(ui::ButtonType::System, QRectF(0, 0, 60, 30));
    accessory->setTitle(u"More"_s);
    accessory->setAccessibilityIdentifier(u"accessory"_s);
    cell->setAccessoryView(accessory);
    return cell;
}

TEST(LayoutChecks, RightToLeftPutsPlacedPartsOnTheMirroredSides) {
    const QString image = u"a row's leading image left of its text in right to left"_s;
    const QString detail = u"a row's trailing detail right of its text in right to left"_s;
    const QString accessory = u"a row's trailing accessory right of its text in right to left"_s;
    const QString leading = u"a bar's leading item on its left half in right to left"_s;
    const QString trailing = u"a bar's trailing item on its right half in right to left"_s;
    const QString order = u"a toolbar's items in left-to-right order in right to left"_s;
    // Each case builds its views under the root screen (a navigation controller's top screen); the
    // bool says whether they are laid out left to right before the direction turns (a stale layout).
    struct Case {
        const char* name;
        bool laidOutLeftToRight;
        std::function<void(ui::ViewController&)> build;
        std::vector<QString> faults;
    } cases[] = {
        {"RowLaidOutRightToLeft",
         false,
         [](ui::ViewController& screen) { screen.view()->addSubview(row(ui::TableViewCellStyle::Value1)); },
         {}},
        {"RowLeftAsLaidOutLeftToRight",
         true,
         [](ui::ViewController& screen) { screen.view()->addSubview(row(ui::TableViewCellStyle::Value1)); },
         {image, detail, accessory}},
        {"SubtitleRowLeftAsLaidOutLeftToRight",
         true,
         [](ui::ViewController& screen) {
             auto cell = row(ui::TableViewCellStyle::Subtitle);
             cell->setAccessoryView(nullptr);
             screen.view()->addSubview(cell);
         },
         {image}},
        {"ScreensOwnImageAndLabelInAPlainView",
         true,
         [](ui::ViewController& screen) {
             auto label = std::make_shared<ui::Label>(QRectF(60, 100, 200, 30));
             label->setText(u"Inbox"_s);
             auto icon = std::make_shared<ui::ImageView>(QRectF(10, 100, 24, 24));
             icon->setImage(ui::Image::imageNamed(u"ico_attachment"_s));
             screen.view()->addSubview(label);
             screen.view()->addSubview(icon);
         },
         {}},
        {"BarItemsLaidOutRightToLeft",
         false,
         [](ui::ViewController& screen) {
             screen.navigationItem().setLeftBarButtonItem(
                 ui::BarButtonItem::withTitle(u"Close"_s, ui::BarButtonItemStyle::Plain, {}));
             screen.navigationItem().setRightBarButtonItem(
                 ui::BarButtonItem::withTitle(u"Save"_s, ui::BarButtonItemStyle::Plain, {}));
         },
         {}},
        {"BarItemsLeftAsLaidOutLeftToRight",
         true,
         [](ui::ViewController& screen) {
             screen.navigationItem().setLeftBarButtonItem(
                 ui::BarButtonItem::withTitle(u"Close"_s, ui::BarButtonItemStyle::Plain, {}));
             screen.navigationItem().setRightBarButtonItem(
                 ui::BarButtonItem::withTitle(u"Save"_s, ui::BarButtonItemStyle::Plain, {}));
         },
         {leading, trailing}},
        {"ToolbarLaidOutRightToLeft",
         false,
         [](ui::ViewController& screen) {
             screen.setToolbarItems(
                 {ui::BarButtonItem::withTitle(u"First"_s, ui::BarButtonItemStyle::Plain, {}),
                  ui::BarButtonItem::flexibleSpace(),
                  ui::BarButtonItem::withTitle(u"Last"_s, ui::BarButtonItemStyle::Plain, {})});
             screen.navigationController()->setToolbarHidden(false);
         },
         {}},
        {"ToolbarLeftAsLaidOutLeftToRight",
         true,
         [](ui::ViewController& screen) {
             screen.setToolbarItems(
                 {ui::BarButtonItem::withTitle(u"First"_s, ui::BarButtonItemStyle::Plain, {}),
                  ui::BarButtonItem::flexibleSpace(),
                  ui::BarButtonItem::withTitle(u"Last"_s, ui::BarButtonItemStyle::Plain, {})});
             screen.navigationController()->setToolbarHidden(false);
         },
         {order}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::LookSetUp look({ui::UserInterfaceIdiom::Phone, !c.laidOutLeftToRight, false});
        auto screen = std::make_shared<ui::ViewController>();
        const auto window = windowWith(std::make_shared<ui::NavigationController>(screen));
        c.build(*screen);
        window->layoutIfNeeded();
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(
            ui::LayoutDirection::RightToLeft);
        const auto findings = uitest::layoutFindings(*window);
        EXPECT_EQ(faultsOf(findings), c.faults) << uitest::describe(findings).toStdString();
    }
}

// A form sheet on the tablet with a field near its left edge, and a popover shown from it.
struct SheetWithPopover {
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::ViewController> sheet = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::PopoverController> popover =
        std::make_shared<ui::PopoverController>(std::make_shared<ui::ViewController>());
    std::shared_ptr<ui::View> anchor = std::make_shared<ui::View>(QRectF(4, 200, 40, 30));
    std::shared_ptr<ui::Window> window = windowWith(root);

    SheetWithPopover() {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        root->presentViewController(sheet, false);
        sheet->view()->addSubview(anchor);
        popover->setPopoverContentSize(QSizeF(300, 200));
        popover->presentPopoverFromRect(anchor->bounds(), *anchor, ui::PopoverArrowDirectionUp, false);
    }
};

TEST(LayoutChecks, APopoverOverASheetLiesInsideTheSheet) {
    const QString outOfSheet = u"a popover out of the sheet it is shown over"_s;
    struct Case {
        const char* name;
        std::function<void(SheetWithPopover&)> move;
        std::vector<QString> faults;
    } cases[] = {
        {"PlacedInsideTheSheet", [](SheetWithPopover&) {}, {}},
        {"ReachingOutOfTheSheetsLeftEdge",
         [](SheetWithPopover& shown) {
             ui::View* box = shown.popover->popoverView();
             box->setFrame(box->frame().translated(-(box->frame().left() - 100), 0));
         },
         {outOfSheet}},
        {"ReachingBelowTheSheet",
         [](SheetWithPopover& shown) {
             ui::View* box = shown.popover->popoverView();
             const QRectF sheet = shown.sheet->view()->frame();
             box->setFrame(QRectF(QPointF(box->frame().left(), sheet.bottom() - 150), box->frame().size()));
         },
         {outOfSheet}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::LookSetUp look({ui::UserInterfaceIdiom::Pad, false, false});
        SheetWithPopover shown;
        ASSERT_TRUE(shown.popover->isPopoverVisible());
        c.move(shown);
        const auto findings = uitest::layoutFindings(*shown.window);
        EXPECT_EQ(faultsOf(findings), c.faults) << uitest::describe(findings).toStdString();
        shown.popover->dismissPopoverAnimated(false);
        shown.root->dismissViewControllerAnimated(false);
    }
}

} // namespace layout_checks_test
