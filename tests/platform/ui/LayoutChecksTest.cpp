// The harness's look checks (tests/support/LayoutChecks.h) on small windows made for each fault:
// a wrapping label with lines left out, a label that runs out at the window's side or at the side
// of a list that scrolls up and down, a button with neither image nor title, and the cases that must pass (a
// label cut on purpose, content under a scroll view that moved it, a hidden button, a label running out at
// the bottom of the window). Then, each over a table of its fault and look-alikes: type-category
// text not grown at the largest text size (fixed fonts pass), parts the UI layer places on a side
// left on the left-to-right side in right to left (views placed by a screen's own frames pass), and
// a popover reaching out of the sheet it is shown over on the tablet; text cut at its top or bottom
// (labels, text fields, segments), cuts at the largest text size that the default size shows whole,
// marks drawn as text glyphs, the back item's tint and chevron, images that show nothing, and a
// control floating over the screens (the phone's menu tab) covering a row's text or icon.
#include "LayoutChecks.h"

#include "MissingArtwork.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowSurface.h"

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
             // One line's height: the lines after it are left out (a shorter label would cut the
             // first line's descenders too, a finding of its own).
             root.addSubview(label({10, 10, 120, 24}, longText, ui::LineBreakMode::WordWrap, 0));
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

namespace layout_checks_test {

// A window of the look's size whose root screen holds the case's views.
struct Shown {
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window = windowWith(root);
    void add(const std::shared_ptr<ui::View>& view) {
        root->view()->addSubview(view);
        window->layoutIfNeeded();
    }
};

std::shared_ptr<ui::TextField> field(const QRectF& frame, double fontSize, const QString& text,
                                     const QString& placeholder) {
    auto made = std::make_shared<ui::TextField>(frame);
    made->setFont(ui::Font::systemFontOfSize(fontSize));
    made->setText(text);
    made->setPlaceholder(placeholder);
    made->setAccessibilityIdentifier(u"checked"_s);
    return made;
}

std::shared_ptr<ui::SegmentedControl> segments(const QRectF& frame, const ui::Font& font) {
    auto made = std::make_shared<ui::SegmentedControl>(QStringList{u"Recent Files"_s, u"Offline Files"_s});
    made->setTitleTextAttributes(ui::TextAttributes{.font = font}, ui::ControlStateNormal);
    made->setFrame(frame);
    made->setAccessibilityIdentifier(u"checked"_s);
    return made;
}

// A line of text whose ink reaches past its view's top or bottom: a label (one line, or wrapping)
// shorter than its line, a text field's text or placeholder, a segment's title. A line box taller than
// its label whose ink still fits (no descenders) passes.
TEST(LayoutChecks, ALineOfTextCutAtItsTopOrBottomIsAFinding) {
    const QString label_ = u"a line of text taller than its label, cut at its bottom"_s;
    const QString field_ = u"a text field's text cut at its top or bottom"_s;
    const QString segment_ = u"a segment's title cut at its top or bottom"_s;
    const QFontMetricsF metrics(ui::Font::systemFontOfSize(17).qfont());
    struct Case {
        const char* name;
        std::function<void(Shown&)> build;
        std::vector<QString> faults;
    } cases[] = {
        {"OneLineLabelShorterThanItsLine",
         [](Shown& s) {
             s.add(label({10, 10, 200, 10}, u"Holiday plans"_s, ui::LineBreakMode::TruncateTail, 1));
         },
         {label_}},
        {"WrappingLabelShorterThanOneLine",
         [](Shown& s) {
             s.add(label({10, 10, 200, 10}, u"Holiday plans"_s, ui::LineBreakMode::WordWrap, 0));
         },
         {label_}},
        {"OneLineLabelOfItsLinesHeight",
         [](Shown& s) {
             s.add(label({10, 10, 200, 24}, u"Holiday plans"_s, ui::LineBreakMode::TruncateTail, 1));
         },
         {}},
        {"LineBoxTallerThanTheLabelWithItsInkInside",
         [&](Shown& s) {
             s.add(label({10, 10, 200, std::ceil(metrics.ascent()) + 1}, u"HOLIDAY"_s,
                         ui::LineBreakMode::TruncateTail, 1));
         },
         {}},
        {"TextFieldsTextTallerThanTheField",
         [](Shown& s) {
             s.add(field({10, 10, 200, 14}, 24, u"Holiday plans"_s, {}));
         },
         {field_}},
        {"TextFieldsPlaceholderTallerThanTheField",
         [](Shown& s) {
             s.add(field({10, 10, 200, 14}, 24, {}, u"Subject"_s));
         },
         {field_}},
        {"TextFieldOfItsFontsHeight",
         [](Shown& s) {
             s.add(field({10, 10, 200, 34}, 17, u"Holiday plans"_s, u"Subject"_s));
         },
         {}},
        {"SegmentTitlesTallerThanTheControl",
         [](Shown& s) {
             s.add(segments({10, 10, 340, 14}, ui::Font::systemFontOfSize(24)));
         },
         {segment_, segment_}},
        {"SegmentTitlesOfTheControlsHeight",
         [](Shown& s) {
             s.add(segments({10, 10, 340, 29}, ui::Font::systemFontOfSize(13)));
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        c.build(shown);
        const auto findings = uitest::layoutFindings(*shown.window);
        EXPECT_EQ(faultsOf(findings), c.faults) << uitest::describe(findings).toStdString();
    }
}

// At the largest text size a cut that the default size shows whole: a control's title (a button's, a
// segment's) and a label that kept the default line-break mode. Look-alikes that pass: a label whose
// cut was chosen, a text cut at the default size too, a font of a fixed size, the default text size.
TEST(LayoutChecks, ACutAtTheLargestSizeThatTheDefaultSizeShowsWholeIsAFinding) {
    const QString title = u"a control's title cut at the largest text size, whole at the default size"_s;
    const QString text = u"text cut at the largest text size, whole at the default size"_s;
    const ui::Font grown = ui::Font::systemFontOfSize(34).withTypeCategory(u"DynamicTypeBody"_s, 16);
    const ui::Font notGrownBody = ui::Font::systemFontOfSize(16).withTypeCategory(u"DynamicTypeBody"_s, 16);
    const QString notGrownFault =
        u"DynamicTypeBody at 16 points at the largest text size, not above its default 16"_s;
    // Wide enough for the segment titles at the default size, too narrow for them at the smallest size
    // they shrink to from the grown font.
    const QFontMetricsF atDefault(ui::Font::systemFontOfSize(16).qfont());
    const double segmentsWidth = atDefault.horizontalAdvance(u"Recent Files"_s) +
                                 atDefault.horizontalAdvance(u"Offline Files"_s) +
                                 4 * ui::SegmentedControl::kTitleSideMargin + 16;
    const auto labelWith = [](const ui::Font& font, bool chosen, const QString& shown) {
        auto made = std::make_shared<ui::Label>(QRectF(10, 10, 150, 60));
        made->setFont(font);
        made->setText(shown);
        if (chosen)
            made->setLineBreakMode(ui::LineBreakMode::TruncateTail);
        made->setAccessibilityIdentifier(u"checked"_s);
        return made;
    };
    struct Case {
        const char* name;
        bool largest;
        std::function<void(Shown&)> build;
        std::vector<QString> faults;
    } cases[] = {
        {"ButtonTitle",
         true,
         [&](Shown& s) {
             auto button = std::make_shared<ui::Button>(ui::ButtonType::System, QRectF(10, 10, 150, 60));
             button->setTitle(u"Save Draft"_s);
             button->titleLabel()->setFont(grown);
             button->titleLabel()->setAccessibilityIdentifier(u"checked"_s);
             s.add(button);
         },
         {title}},
        {"LabelOfTheDefaultMode",
         true,
         [&](Shown& s) { s.add(labelWith(grown, false, u"Sync Contacts"_s)); },
         {text}},
        {"LabelWhoseCutWasChosen",
         true,
         [&](Shown& s) { s.add(labelWith(grown, true, u"Sync Contacts"_s)); },
         {}},
        {"LabelCutAtTheDefaultSizeToo",
         true,
         [&](Shown& s) {
             s.add(labelWith(grown, false, u"Synchronise the contacts of this account with the device"_s));
         },
         {}},
        {"LabelOfAFixedSize",
         true,
         [&](Shown& s) { s.add(labelWith(ui::Font::systemFontOfSize(34), false, u"Sync Contacts"_s)); },
         {}},
        {"LabelAtTheDefaultTextSize",
         false,
         [&](Shown& s) { s.add(labelWith(grown, false, u"Sync Contacts"_s)); },
         {}},
        {"SegmentTitles",
         true,
         [&](Shown& s) {
             s.add(segments({10, 10, segmentsWidth, 29},
                            ui::Font::systemFontOfSize(40).withTypeCategory(u"DynamicTypeBody"_s, 16)));
         },
         {title, title}},
        {"SegmentTitlesOfAFixedSize",
         true,
         [&](Shown& s) {
             s.add(segments({10, 10, segmentsWidth, 29}, ui::Font::systemFontOfSize(40)));
         },
         {}},
        {"SegmentFontNotGrown",
         true,
         [&](Shown& s) {
             s.add(segments({10, 10, 340, 29}, notGrownBody));
         },
         {notGrownFault}},
        {"TextFieldFontNotGrown",
         true,
         [&](Shown& s) {
             auto made = field({10, 10, 300, 40}, 16, u"Holiday plans"_s, {});
             made->setFont(notGrownBody);
             s.add(made);
         },
         {notGrownFault}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::LookSetUp look({ui::UserInterfaceIdiom::Phone, false, c.largest});
        Shown shown;
        c.build(shown);
        const auto findings = uitest::layoutFindings(*shown.window);
        EXPECT_EQ(faultsOf(findings), c.faults) << uitest::describe(findings).toStdString();
        for (const auto& finding : findings)
            EXPECT_TRUE(finding.view.startsWith(u"checked"_s)) << finding.view.toStdString();
    }
}

// A mark drawn as a text glyph where its artwork belongs; arrows in a sentence and quotation marks
// against their words are text.
TEST(LayoutChecks, AMarkDrawnAsATextGlyphIsAFinding) {
    const QString glyph = u"a mark drawn as a text glyph where its artwork belongs"_s;
    struct Case {
        const char* shown;
        bool fault;
    } cases[] = {
        {"\u2039", true},
        {"\u2039 Inbox", true},
        {"Close \u00D7", true},
        {"\u2630", true},
        {"\u2713", true},
        {"Inbox", false},
        {"Alice \u2192 Imported", false},
        {"\u00ABQuoted\u00BB", false},
        {"Re: \u203A", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        Shown shown;
        auto button = std::make_shared<ui::Button>(ui::ButtonType::System, QRectF(10, 10, 200, 44));
        button->setTitle(QString::fromUtf8(c.shown));
        button->titleLabel()->setAccessibilityIdentifier(u"checked"_s);
        shown.add(button);
        const auto findings = uitest::layoutFindings(*shown.window);
        EXPECT_EQ(faultsOf(findings), c.fault ? std::vector<QString>{glyph} : std::vector<QString>{})
            << uitest::describe(findings).toStdString();
    }
}

// The back item: the chevron in the bar's tint before its title, pointing right and standing at the
// right right to left. In the system's default blue (no accent set above it), without its chevron or
// pointing the wrong way, it is a finding.
TEST(LayoutChecks, TheBackItemIsTheAccentsChevronTowardsTheLeadingEdge) {
    const QString blue = u"a back item in the system's default blue, not the accent"_s;
    const QString bare = u"a back item without its chevron"_s;
    const QString pointing = u"a back chevron pointing left in right to left"_s;
    const QString leading = u"a bar's leading item on its left half in right to left"_s;
    struct Case {
        const char* name;
        bool laidOutRightToLeft;
        bool checkedRightToLeft;
        bool tinted;
        bool chevronRemoved;
        std::vector<QString> faults;
    } cases[] = {
        {"InTheAccent", false, false, true, false, {}},
        {"RightToLeft", true, true, true, false, {}},
        {"InTheSystemsBlue", false, false, false, false, {blue}},
        {"LeftAsLaidOutLeftToRight", false, true, true, false, {leading, pointing}},
        {"WithoutItsChevron", false, false, true, true, {bare}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::LookSetUp look({ui::UserInterfaceIdiom::Phone, c.laidOutRightToLeft, false});
        auto first = std::make_shared<ui::ViewController>();
        first->setTitle(u"Inbox"_s);
        auto navigation = std::make_shared<ui::NavigationController>(first);
        const auto window = windowWith(navigation);
        if (c.tinted)
            navigation->navigationBar()->setTintColor(QColor(0x9D, 0x53, 0xDC));
        navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
        window->layoutIfNeeded();
        ui::Button* back = navigation->navigationBar()->backButton();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->currentTitle(), u"Inbox"_s);
        if (c.chevronRemoved)
            back->setImage(ui::Image());
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(
            c.checkedRightToLeft ? ui::LayoutDirection::RightToLeft : ui::LayoutDirection::LeftToRight);
        const auto findings = uitest::layoutFindings(*window);
        EXPECT_EQ(faultsOf(findings), c.faults) << uitest::describe(findings).toStdString();
    }
}

// An image view or button given an image name that has no artwork, or an image view whose image is
// all clear, shows nothing; a drawn image, an image view left empty and a hidden one pass.
TEST(LayoutChecks, AnImageThatShowsNothingIsAFinding) {
    const QString missing = u"ico_vesquor_missing_for_the_checks"_s;
    testsupport::MissingArtworkExpected expected;
    QImage clear(24, 24, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const auto imageView = [](const ui::Image& image, bool hidden) {
        auto made = std::make_shared<ui::ImageView>(QRectF(10, 10, 24, 24));
        made->setImage(image);
        made->setHidden(hidden);
        made->setAccessibilityIdentifier(u"checked"_s);
        return made;
    };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ui::View>()> build;
        std::vector<QString> faults;
    } cases[] = {
        {"ImageViewGivenAMissingName",
         [&] { return imageView(ui::Image::imageNamed(missing), false); },
         {u"an image view given the image name \"%1\", which has no artwork"_s.arg(missing)}},
        {"ImageViewOfAClearImage",
         [&] { return imageView(ui::Image(clear), false); },
         {u"an image view whose image draws nothing"_s}},
        {"ImageViewOfArtwork",
         [&] { return imageView(ui::Image::imageNamed(u"ico_attachment"_s), false); },
         {}},
        {"EmptyImageView", [&] { return imageView(ui::Image(), false); }, {}},
        {"HiddenImageViewGivenAMissingName",
         [&] { return imageView(ui::Image::imageNamed(missing), true); },
         {}},
        {"ButtonGivenAMissingName",
         [&] {
             auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom, QRectF(10, 10, 80, 44));
             button->setTitle(u"Share"_s);
             button->setImage(ui::Image::imageNamed(missing));
             button->setAccessibilityIdentifier(u"checked"_s);
             return std::static_pointer_cast<ui::View>(button);
         },
         {u"a button given the image name \"%1\", which has no artwork"_s.arg(missing)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        shown.add(c.build());
        const auto findings = uitest::layoutFindings(*shown.window);
        EXPECT_EQ(faultsOf(findings), c.faults) << uitest::describe(findings).toStdString();
    }
}

} // namespace layout_checks_test

namespace layout_checks_test {

// A switch almost none of whose pixels stand out from the colour behind it: the off track drawn as
// a faint outline on a white row. The off and on looks on a white row, and a faint switch on a dark
// row (its white thumb shows), pass.
TEST(LayoutChecks, ASwitchThatHardlyShowsIsAFinding) {
    const QString faintOff = u"a switch (off) that hardly shows against its background"_s;
    struct Case {
        const char* name;
        bool on;
        QColor offTint;
        QColor row;
        std::vector<QString> faults;
    } cases[] = {
        {"OffOnAWhiteRow", false, QColor(), Qt::white, {}},
        {"OnOnAWhiteRow", true, QColor(), Qt::white, {}},
        {"OffDrawnAsAFaintOutline", false, QColor(0xF4, 0xF4, 0xF6), Qt::white, {faintOff}},
        {"FaintOffSwitchOnADarkRow", false, QColor(0xF4, 0xF4, 0xF6), QColor(0x33, 0x33, 0x33), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        auto row = std::make_shared<ui::View>(QRectF(0, 100, 375, 44));
        row->setBackgroundColor(c.row);
        auto toggle = std::make_shared<ui::Switch>(QRectF(300, 6, 0, 0));
        toggle->setOn(c.on);
        if (c.offTint.isValid())
            toggle->setOffTintColor(c.offTint);
        toggle->setAccessibilityIdentifier(u"checked"_s);
        row->addSubview(toggle);
        shown.add(row);
        const auto findings = uitest::layoutFindings(*shown.window);
        EXPECT_EQ(faultsOf(findings), c.faults) << uitest::describe(findings).toStdString();
    }
}

} // namespace layout_checks_test

namespace layout_checks_test {

// The texts of two labels drawn over each other, or run together on one line with less than about
// half a space of the larger text between them (a week number against its day: "52" "20" read
// "5220"). Texts a space
// apart, lines stacked with their line boxes overlapping but their ink apart, and a text covered by an opaque
// bar drawn over it pass.
TEST(LayoutChecks, TextsRunTogetherOrDrawnOverEachOtherAreAFinding) {
    const QString together = u"text run together with another text (day)"_s;
    const QString over = u"text drawn over another text (day)"_s;
    const QFontMetricsF metrics(ui::Font::systemFontOfSize(17).qfont());
    const double week = std::ceil(metrics.horizontalAdvance(u"52"_s));
    const auto at = [](const QRectF& frame, const QString& text, const QString& identifier) {
        auto made = std::make_shared<ui::Label>(frame);
        made->setText(text);
        made->setAccessibilityIdentifier(identifier);
        return made;
    };
    struct Case {
        const char* name;
        std::function<void(Shown&)> build;
        std::vector<QString> faults;
    } cases[] = {
        {"RunTogether",
         [&](Shown& s) {
             s.add(at({40, 100, week, 24}, u"52"_s, u"week"_s));
             s.add(at({40 + week + 0.5, 100, 40, 24}, u"20"_s, u"day"_s));
         },
         {together}},
        {"LessThanHalfASpaceOfTheLargerTextApart",
         [&](Shown& s) {
             s.add(at({40, 100, week, 40}, u"52"_s, u"week"_s));
             auto day = at({40 + week + 3, 100, 60, 40}, u"20"_s, u"day"_s);
             day->setFont(ui::Font::systemFontOfSize(30));
             s.add(day);
         },
         {together}},
        {"ASpaceApart",
         [&](Shown& s) {
             s.add(at({40, 100, week, 24}, u"52"_s, u"week"_s));
             s.add(at({40 + week + 6, 100, 40, 24}, u"20"_s, u"day"_s));
         },
         {}},
        {"DrawnOver",
         [&](Shown& s) {
             s.add(at({40, 100, 120, 24}, u"Standup"_s, u"week"_s));
             s.add(at({70, 104, 120, 24}, u"Review"_s, u"day"_s));
         },
         {over}},
        {"StackedLinesWithTheirBoxesOverlapping",
         [&](Shown& s) {
             s.add(at({40, 100, 200, 24}, u"Quarterly figures"_s, u"week"_s));
             s.add(at({40, 119, 200, 24}, u"CAROL JONES"_s, u"day"_s));
         },
         {}},
        {"UnderAnOpaqueBar",
         [&](Shown& s) {
             s.add(at({40, 100, 120, 24}, u"Standup"_s, u"week"_s));
             auto bar = std::make_shared<ui::View>(QRectF(0, 90, 375, 44));
             bar->setBackgroundColor(Qt::white);
             bar->addSubview(at({30, 14, 120, 24}, u"Review"_s, u"day"_s));
             s.add(bar);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown;
        c.build(shown);
        const auto findings = uitest::layoutFindings(*shown.window);
        EXPECT_EQ(faultsOf(findings), c.faults) << uitest::describe(findings).toStdString();
    }
}

} // namespace layout_checks_test

namespace layout_checks_test {

using namespace Qt::StringLiterals;

namespace floating {

// A list's window under a clear layer holding one floating tab (an image view that takes touches, its
// frame the 44-point touch area and its image at the leading side), in one window surface as the
// phone's menu layer lies over the mail client.
struct Layered {
    ui::WindowSurface surface;
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> content = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
    std::shared_ptr<ui::ViewController> layerRoot = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> layer = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
    Layered() {
        surface.resize(375, 667);
        content->setRootViewController(root);
        surface.addWindow(content);
        layer->setBackgroundColor(Qt::transparent);
        layer->setRootViewController(layerRoot);
        layerRoot->view()->setBackgroundColor(Qt::transparent);
        surface.addWindow(layer, 10);
        content->makeKeyAndVisible();
        layer->makeKeyAndVisible();
        surface.show();
    }
    // A row at `y` with the text at x 15 and, when given, an icon of 16 points before it.
    std::shared_ptr<ui::TableViewCell> row(double y, const QString& text, bool icon = false) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, u"row"_s);
        cell->setFrame(QRectF(0, y, 375, 44));
        root->view()->addSubview(cell);
        cell->layoutIfNeeded();
        const double x = icon ? 15 + 16 + 10 : 15;
        auto label = std::make_shared<ui::Label>(QRectF(x, 0, 300, 44));
        label->setText(text);
        cell->contentView()->addSubview(label);
        if (icon) {
            auto image = std::make_shared<ui::ImageView>(tabImage(16, 16));
            image->setFrame(QRectF(15, 14, 16, 16));
            cell->contentView()->addSubview(image);
        }
        return cell;
    }
    static ui::Image tabImage(int width, int height) {
        QImage picture(width * 2, height * 2, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(0x9D, 0x53, 0xDC));
        return ui::Image(picture, 2);
    }
    // The tab: `width` points of image at the leading side of its 44 x 44 touch frame.
    std::shared_ptr<ui::ImageView> tab(ui::View& in, double y, int width) {
        auto made = std::make_shared<ui::ImageView>(tabImage(width, 44));
        made->setContentMode(ui::ContentMode::Left);
        made->setFrame(QRectF(0, y, 44, 44));
        made->setUserInteractionEnabled(true);
        made->setAccessibilityIdentifier(u"GrabTab"_s);
        in.addSubview(made);
        return made;
    }
    std::vector<uitest::LayoutFinding> findings() {
        content->layoutIfNeeded();
        layer->layoutIfNeeded();
        return uitest::floatingControlFindings(uitest::shownWindowsOf(surface), true);
    }
};

} // namespace floating

// A control floating over the screens (the phone's menu tab) covering a row's text or icon is a
// finding; the tab's clear touch area over the text, a slim tab before it, a tab over the dimmed
// content or over text outside the rows, a tab in a hidden layer and a button on a bar pass.
TEST(LayoutChecks, AFloatingControlCoveringARowsTextOrIconIsAFinding) {
    const QString text = u"a floating control covering a row's text \"S/MIME\""_s;
    const QString icon = u"a floating control covering a row's image"_s;
    struct Case {
        const char* name;
        std::function<void(floating::Layered&)> build;
        std::vector<QString> faults;
    } cases[] = {
        {"TabOverARowsText",
         [](floating::Layered& l) {
             l.row(100, u"S/MIME"_s);
             l.tab(*l.layerRoot->view(), 100, 22);
         },
         {text}},
        {"TabOverARowsIcon",
         [](floating::Layered& l) {
             l.row(100, u"Junk"_s, true);
             l.tab(*l.layerRoot->view(), 100, 22);
         },
         {icon}},
        {"TabsTouchAreaOverTheTextItsSlimImageBeforeIt",
         [](floating::Layered& l) {
             l.row(100, u"S/MIME"_s);
             l.row(144, u"Junk"_s, true);
             l.tab(*l.layerRoot->view(), 120, 5);
         },
         {}},
        {"TabBesideTheRowsItDoesNotReach",
         [](floating::Layered& l) {
             l.row(100, u"S/MIME"_s);
             l.tab(*l.layerRoot->view(), 300, 22);
         },
         {}},
        {"TabOverTheDimmedContent",
         [](floating::Layered& l) {
             l.row(100, u"S/MIME"_s);
             auto overlay = std::make_shared<ui::View>(QRectF(0, 0, 375, 667));
             overlay->setBackgroundColor(Qt::black);
             overlay->setAlpha(0.75);
             l.layerRoot->view()->addSubview(overlay);
             l.tab(*l.layerRoot->view(), 100, 22);
         },
         {}},
        {"TabInAHiddenLayer",
         [](floating::Layered& l) {
             l.row(100, u"S/MIME"_s);
             l.tab(*l.layerRoot->view(), 100, 22);
             l.layer->setAlpha(0);
         },
         {}},
        {"TabOverTextOutsideTheRows",
         [](floating::Layered& l) {
             auto heading = std::make_shared<ui::Label>(QRectF(15, 100, 200, 44));
             heading->setText(u"Settings"_s);
             l.root->view()->addSubview(heading);
             l.tab(*l.layerRoot->view(), 100, 22);
         },
         {}},
        {"ButtonOnABarOverTheRows",
         [](floating::Layered& l) {
             l.row(100, u"S/MIME"_s);
             auto bar = std::make_shared<ui::View>(QRectF(0, 100, 375, 44));
             bar->setBackgroundColor(Qt::white);
             l.layerRoot->view()->addSubview(bar);
             l.tab(*bar, 0, 22);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        floating::Layered layered;
        c.build(layered);
        const auto findings = layered.findings();
        EXPECT_EQ(faultsOf(findings), c.faults) << uitest::describe(findings).toStdString();
        for (const auto& finding : findings)
            EXPECT_EQ(finding.view, u"GrabTab"_s);
    }

    // In one window: a clear window's tab drawn after the rows is read by the window's own checks.
    floating::Layered layered;
    auto clear = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
    clear->setBackgroundColor(Qt::transparent);
    auto clearRoot = std::make_shared<ui::ViewController>();
    clear->setRootViewController(clearRoot);
    clearRoot->view()->setBackgroundColor(Qt::transparent);
    clear->makeKeyAndVisible();
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, u"row"_s);
    cell->setFrame(QRectF(0, 100, 375, 44));
    clearRoot->view()->addSubview(cell);
    cell->layoutIfNeeded();
    auto label = std::make_shared<ui::Label>(QRectF(15, 0, 300, 44));
    label->setText(u"S/MIME"_s);
    cell->contentView()->addSubview(label);
    layered.tab(*clearRoot->view(), 100, 22);
    EXPECT_EQ(faultsOf(uitest::layoutFindings(*clear)), std::vector<QString>{text});
}

} // namespace layout_checks_test
