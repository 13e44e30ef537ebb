// The disabled-features screen in a navigation controller on an offscreen window: rows, header and
// a change of the text size, with a screenshot.
#include "ScreenHarness.h"
#include "UiTestSupport.h"
#include "management_screens/DisabledFeaturesViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/TableUtils.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace DisabledFeaturesTest {

// Holds the window and the controller for the length of a test. present() keeps no reference of
// its own to the navigation controller, so that one is reached through the window.
struct Screen {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<DisabledFeaturesViewController> controller;
};

// Builds the screen in the order window, root controller, visible, layout, so that a caller can
// read cells and frames as soon as it returns. The default size is that of a narrow phone; the
// wide-window test passes its own.
Screen present(const QStringList& keys, const QSizeF& size = QSizeF(375, 667)) {
    Screen screen;
    screen.window = std::make_shared<ui::Window>(QRectF(QPointF(0, 0), size));
    screen.controller = std::make_shared<DisabledFeaturesViewController>(keys);
    auto navigation = std::make_shared<ui::NavigationController>(screen.controller);
    screen.window->setRootViewController(navigation);
    screen.window->makeKeyAndVisible();
    screen.window->layoutIfNeeded();
    return screen;
}

// Gives a null string when the table has no cell for the row, so a missing row fails the text
// comparison instead of crashing the test.
QString rowText(DisabledFeaturesViewController& controller, qsizetype row) {
    auto* cell = controller.tableView()->cellForRowAtIndexPath({0, row});
    return cell ? cell->textLabel()->text() : QString();
}

TEST(DisabledFeatures, RowsInOrderWithTheirNamesUnderTheHeader) {
    // One key with a display name and one without cover both the translated and the fallback text;
    // the rows are expected in the order of this list.
    auto screen = present({u"dqp-2621-personal-calendar-overlay"_s, u"dqp-unknown-flag"_s});
    auto& controller = *screen.controller;
    EXPECT_EQ(controller.title(), u"Disabled Features"_s);
    ui::TableView* table = controller.tableView();
    EXPECT_EQ(table->numberOfSections(), 1);
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(rowText(controller, 0), u"Personal Calendar Overlay"_s);
    EXPECT_EQ(rowText(controller, 1), u"dqp-unknown-flag"_s); // no translation: the key
    EXPECT_DOUBLE_EQ(table->rowHeight(), FontDynamicType::defaultScaledRowHeight());
    // A controller that gives no height yields 0 here and fails the next check, which needs more
    // than 16 + 20 = 36 points.
    const double header = controller.heightForHeaderInSection(*table, 0).value_or(0);
    EXPECT_GT(header, 16 + 20);

    const QImage image = screen.window->snapshot();
    uitest::saveScreenshot(image, u"disabled-features"_s);

    // A larger text size while the screen is shown: taller rows, reloaded.
    const double before = table->rowHeight();
    ui::Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(ui::kContentSizeCategoryAccessibilityExtraLarge));
    // Posted after the new category is set, because whoever handles the notification computes row
    // heights from the category in force at that moment.
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(TovrinAppsNotification_ScaleDynamicType));
    screen.window->layoutIfNeeded();
    EXPECT_GT(table->rowHeight(), before);
    EXPECT_EQ(rowText(controller, 0), u"Personal Calendar Overlay"_s);
    // The application object is shared by the tests of the process, so the size is put back. The
    // checks after the change are EXPECTs, which do not return early, so this line is still
    // reached when one of them fails.
    ui::Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(ui::kContentSizeCategoryLarge));
}

TEST(DisabledFeatures, AnEmptyListShowsTheHeaderAndNoRows) {
    auto screen = present({});
    EXPECT_EQ(screen.controller->tableView()->numberOfRowsInSection(0), 0);
    // The header is asked of the controller directly, without a table layout. The raw pointer
    // taken from it below is valid only while this variable holds the view.
    auto header = screen.controller->viewForHeaderInSection(*screen.controller->tableView(), 0);
    auto* info = dynamic_cast<InfoTextHeader*>(header.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->textLabel()->text(), DisabledFeaturesViewController::headerText());
}

// On a wide window the rows keep the standard margin: the screen turns off margins that follow the
// readable width. The same table with them on keeps its rows to the centred readable column.
TEST(DisabledFeatures, RowsKeepTheStandardMarginOnAWideWindow) {
    auto screen = present({u"dqp-2621-personal-calendar-overlay"_s}, QSizeF(1024, 768));
    ui::TableView* table = screen.controller->tableView();
    EXPECT_FALSE(table->cellLayoutMarginsFollowReadableWidth());
    auto* cell = table->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(cell, nullptr);
    EXPECT_DOUBLE_EQ(cell->textLabel()->frame().left(), 15);
    // With a table 1024 wide the label ends at 1024 - 15 = 1009, so it fills the row between the
    // two margins.
    EXPECT_DOUBLE_EQ(cell->textLabel()->frame().right(), table->bounds().width() - 15);

    uitest::saveScreenshot(*screen.window, u"disabled-features-wide"_s);

    struct Case {
        double width;
        bool follow;
        double margin;
    };
    // The readable column is 672 wide. At 1024 it leaves (1024 - 672) / 2 = 176 on each side and
    // at 800 it leaves 64. At 702 it leaves exactly 15, the standard margin, and at 375 the column
    // does not fit, so the margin stays at 15.
    for (const Case& c : {Case{1024, true, (1024 - 672) / 2.0}, Case{1024, false, 15}, Case{702, true, 15},
                          Case{800, true, 64}, Case{375, true, 15}}) {
        screen.window->setFrame(QRectF(0, 0, c.width, 768));
        TableViewUtils::setEnableCellLayoutMarginsForReadableWidth(*table, c.follow);
        screen.window->layoutIfNeeded();
        // The expected margins are worked out from the window's width, so they hold only if the
        // table fills the window.
        ASSERT_DOUBLE_EQ(table->bounds().width(), c.width);
        // Fetched again for each case, since a cell pointer from before the resize need not be the
        // row's cell any more.
        cell = table->cellForRowAtIndexPath({0, 0});
        ASSERT_NE(cell, nullptr);
        // The label's frame is set by the cell's own layout, which has to run before the frame is
        // read.
        cell->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(cell->layoutMargin(), c.margin) << c.width << " " << c.follow;
        EXPECT_DOUBLE_EQ(cell->textLabel()->frame().left(), c.margin) << c.width << " " << c.follow;
        EXPECT_DOUBLE_EQ(cell->textLabel()->frame().right(), c.width - c.margin) << c.width;
    }
}

} // namespace DisabledFeaturesTest
