// The disabled-features screen in a navigation controller on an offscreen window: rows, header and
// a change of the text size, with a screenshot.
#include "UiTestSupport.h"
#include "management_screens/DisabledFeaturesViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/FontDynamicType.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace DisabledFeaturesTest {

struct Screen {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<DisabledFeaturesViewController> controller;
};

Screen present(const QStringList& keys) {
    Screen screen;
    screen.window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
    screen.controller = std::make_shared<DisabledFeaturesViewController>(keys);
    auto navigation = std::make_shared<ui::NavigationController>(screen.controller);
    screen.window->setRootViewController(navigation);
    screen.window->makeKeyAndVisible();
    screen.window->layoutIfNeeded();
    return screen;
}

QString rowText(DisabledFeaturesViewController& controller, qsizetype row) {
    auto* cell = controller.tableView()->cellForRowAtIndexPath({0, row});
    return cell ? cell->textLabel()->text() : QString();
}

TEST(DisabledFeatures, RowsInOrderWithTheirNamesUnderTheHeader) {
    auto screen = present({u"dqp-2621-personal-calendar-overlay"_s, u"dqp-unknown-flag"_s});
    auto& controller = *screen.controller;
    EXPECT_EQ(controller.title(), u"Disabled Features"_s);
    ui::TableView* table = controller.tableView();
    EXPECT_EQ(table->numberOfSections(), 1);
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(rowText(controller, 0), u"Personal Calendar Overlay"_s);
    EXPECT_EQ(rowText(controller, 1), u"dqp-unknown-flag"_s); // no translation: the key
    EXPECT_DOUBLE_EQ(table->rowHeight(), FontDynamicType::defaultScaledRowHeight());
    const double header = controller.heightForHeaderInSection(*table, 0).value_or(0);
    EXPECT_GT(header, 16 + 20);

    const QImage image = screen.window->snapshot();
    const QString folder = QDir::current().filePath(u"screenshots"_s);
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(QDir(folder).filePath(u"disabled-features.png"_s)));

    // A larger text size while the screen is shown: taller rows, reloaded.
    const double before = table->rowHeight();
    ui::Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(ui::kContentSizeCategoryAccessibilityExtraLarge));
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(TovrinAppsNotification_ScaleDynamicType));
    screen.window->layoutIfNeeded();
    EXPECT_GT(table->rowHeight(), before);
    EXPECT_EQ(rowText(controller, 0), u"Personal Calendar Overlay"_s);
    ui::Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(ui::kContentSizeCategoryLarge));
}

TEST(DisabledFeatures, AnEmptyListShowsTheHeaderAndNoRows) {
    auto screen = present({});
    EXPECT_EQ(screen.controller->tableView()->numberOfRowsInSection(0), 0);
    auto header = screen.controller->viewForHeaderInSection(*screen.controller->tableView(), 0);
    auto* info = dynamic_cast<InfoTextHeader*>(header.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->textLabel()->text(), DisabledFeaturesViewController::headerText());
}

} // namespace DisabledFeaturesTest
