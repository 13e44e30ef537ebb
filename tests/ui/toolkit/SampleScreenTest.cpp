// A sample screen built from the layer and the toolkit, shaped like the diagnostics test screen (a
// grouped table of servers, credentials, a switch, client settings, the repeat count and a Reset
// button under a navigation bar with Diagnose), drawn offscreen and saved as
// "diagnostics-test-screen.png" in the run's screenshot folder.
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

namespace sample_screen_test {

using namespace ui;

namespace {

// Also what the pixel check at the end looks for: green 163 exceeds red 133 by 30 and blue 63 by
// 100, so a changed value must still clear that check's margins of 20 and 40.
const QColor kGeneric(0x85, 0xA3, 0x3F);

// A titled text-field row: the title in a fixed column, the field after it.
class TitledFieldCell : public TableViewCell {
public:
    // column is the width kept for the title; server rows pass 0 and an empty title, which also
    // leaves their field with an empty accessibility identifier.
    TitledFieldCell(const QString& title, const QString& text, const QString& placeholder, double column,
                    bool secure)
        : column_(column) {
        setSelectionStyle(TableViewCellSelectionStyle::None);
        textLabel()->setText(title);
        textLabel()->setFont(Font::fontWithName(QStringLiteral("HelveticaNeue"), 17));
        textLabel()->setTextColor(ColorUtils::settingsCellTextLabelTextColor());
        field = std::make_shared<TextField>();
        field->setFont(Font::fontWithName(QStringLiteral("HelveticaNeue"), 17));
        field->setText(text);
        field->setSecureTextEntry(secure);
        field->setAttributedPlaceholder(AttributedString(
            placeholder,
            TextAttributes{.font = FontUtils::helveticaNeue14(),
                           .foregroundColor = ColorUtils::accountSettingsTextFieldPlaceHolderTextColor()}));
        field->setAccessibilityIdentifier(title);
        contentView()->addSubview(field);
    }
    void layoutSubviews() override {
        TableViewCell::layoutSubviews();
        const QRectF b = contentView()->bounds();
        textLabel()->setFrame(QRectF(20, 0, column_, b.height()));
        // The field starts 20 after the title column and ends 20 before the right edge. With a
        // content width of 375, column 90 gives x 130 and width 225, column 0 gives x 40 and width
        // 315. The clamp keeps the width from going negative in a narrow cell.
        field->setFrame(QRectF(20 + column_ + 20, 0, std::max(0.0, b.width() - column_ - 60), b.height()));
    }
    std::shared_ptr<TextField> field;

private:
    double column_;
};

class SampleTestScreen : public TableViewController {
public:
    SampleTestScreen()
        : TableViewController(TableViewStyle::Grouped) {}

    // The empty last entry makes the row that shows the "Add New Server" placeholder.
    QStringList servers{QStringLiteral("mail.example.com"), QStringLiteral("user@example.org"), QString()};
    // Owned by the screen rather than by a cell alone, so its on or off state survives when the
    // cell is built again, and the test can reach it directly.
    std::shared_ptr<Switch> acceptAll = std::make_shared<Switch>();
    int diagnoseTaps = 0;

    void viewDidLoad() override {
        setTitle(QStringLiteral("EAS Test"));
        auto diagnose = std::make_shared<Button>(ButtonType::Custom);
        diagnose->setTitle(QStringLiteral("Diagnose"));
        diagnose->setTitleColor(kGeneric);
        diagnose->setFont(Font::fontWithName(QStringLiteral("HelveticaNeue"), 17));
        // The size is taken from the title and font, so both must be set before.
        diagnose->sizeToFit();
        // Captures the bare this, so the button, which the screen's own navigation item holds,
        // does not keep the screen alive in turn.
        diagnose->addAction(ControlEventTouchUpInside, [this](Control&) { ++diagnoseTaps; });
        navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(diagnose));
        tableView()->setTableFooterView(std::make_shared<View>());
    }
    // The count must agree with the rows table below and with the cases in cellForRowAtIndexPath,
    // where section 5 is handled by default.
    qsizetype numberOfSectionsInTableView(TableView&) override { return 6; }
    qsizetype numberOfRowsInSection(TableView&, qsizetype section) override {
        // The 0 for section 0 is never returned, because that count comes from servers.
        static const qsizetype rows[] = {0, 3, 1, 3, 1, 1};
        return section == 0 ? servers.size() : rows[section];
    }
    QString titleForHeaderInSection(TableView&, qsizetype section) override {
        switch (section) {
        case 0:
            return QStringLiteral("SERVERS");
        case 1:
            return QStringLiteral("CREDENTIAL");
        case 3:
            return QStringLiteral("CLIENT OS");
        default:
            return {};
        }
    }
    // Builds a new cell on each call instead of reusing one, so anything that must last has to
    // live in the screen.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        const Font font = Font::fontWithName(QStringLiteral("HelveticaNeue"), 17);
        switch (ip.section) {
        case 0: {
            auto cell = std::make_shared<TitledFieldCell>(QString(), servers[ip.row],
                                                          QStringLiteral("Add New Server"), 0, false);
            cell->textLabel()->setHidden(true);
            if (ip.row == 0)
                cell->field->setTextColor(kGeneric);
            return cell;
        }
        case 1: {
            // Indexed by row in parallel with texts, so both need one entry for each of the three
            // rows of section 1.
            static const QString titles[] = {QStringLiteral("Username"), QStringLiteral("Domain"),
                                             QStringLiteral("Password")};
            static const QString texts[] = {QStringLiteral("jsmith"), QString(), QStringLiteral("secret")};
            const QString placeholder =
                ip.row == 1 ? QStringLiteral("(Optional for Domino server)") : QStringLiteral("Required");
            return std::make_shared<TitledFieldCell>(titles[ip.row], texts[ip.row], placeholder, 90,
                                                     ip.row == 2);
        }
        case 2: {
            auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1);
            cell->setSelectionStyle(TableViewCellSelectionStyle::None);
            cell->textLabel()->setText(QStringLiteral("Accept All Certificates"));
            cell->textLabel()->setFont(font);
            cell->setAccessoryView(acceptAll);
            return cell;
        }
        case 3: {
            auto cell = std::make_shared<TableViewCell>(ip.row == 2 ? TableViewCellStyle::Value1
                                                                    : TableViewCellStyle::Default);
            cell->textLabel()->setFont(font);
            if (ip.row == 0) {
                cell->textLabel()->setText(QStringLiteral("Automatic"));
                cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
            } else if (ip.row == 1) {
                cell->textLabel()->setText(QStringLiteral("iOS / iPhone OS / iPhone"));
                cell->textLabel()->setTextColor(Qt::gray);
                cell->setSelectionStyle(TableViewCellSelectionStyle::None);
            } else {
                cell->textLabel()->setText(QStringLiteral("User Agent"));
                cell->detailTextLabel()->setText(QStringLiteral("Vesquor/1.0"));
            }
            return cell;
        }
        case 4: {
            auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1);
            cell->textLabel()->setText(QStringLiteral("Repeat Count"));
            cell->textLabel()->setFont(font);
            cell->detailTextLabel()->setText(QStringLiteral("1"));
            cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
            return cell;
        }
        default: {
            auto cell = std::make_shared<TableViewCell>();
            cell->setSelectionStyle(TableViewCellSelectionStyle::None);
            auto reset = std::make_shared<Button>(ButtonType::Custom);
            reset->setTitle(QStringLiteral("Reset"));
            reset->setTitleColor(Qt::red);
            reset->setFont(font);
            // Centres the button by the table's width at the time the cell is built: (375 - 250) /
            // 2 = 62.5. The flexible margins on the next line share out later changes of width
            // between both sides.
            reset->setFrame(QRectF((tableView()->bounds().width() - 250) / 2, 0, 250, 44));
            reset->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin);
            cell->contentView()->addSubview(reset);
            return cell;
        }
        }
    }
};

} // namespace

TEST(SampleScreen, DiagnosticsTestScreenRendersAndSavesAScreenshot) {
    Device::currentDevice().setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    auto window = std::make_shared<Window>(QRectF(0, 0, 375, 667));
    auto screen = std::make_shared<SampleTestScreen>();
    auto nav = std::make_shared<NavigationController>(screen);
    nav->navigationBar()->setBarTintColor(Qt::white);
    // An opaque bar shows its tint colour unblended, which the exact white comparison below
    // depends on.
    nav->navigationBar()->setTranslucent(false);
    nav->navigationBar()->setHairlineColor(kGeneric);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // Forces layout now, so the table has built its cells before the test asks for one.
    window->layoutIfNeeded();

    // What is shown.
    EXPECT_EQ(nav->navigationBar()->displayedTitle(), u"EAS Test"_qs);
    TableView* table = screen->tableView();
    EXPECT_EQ(table->numberOfSections(), 6);
    // The cast gives null if the row has no cell or one of another type; the assertion below stops
    // the test before the pointer is used.
    auto* password = dynamic_cast<TitledFieldCell*>(table->cellForRowAtIndexPath({1, 2}));
    ASSERT_NE(password, nullptr);
    EXPECT_TRUE(password->field->isSecureTextEntry());
    auto* diagnose = dynamic_cast<Button*>(screen->navigationItem().rightBarButtonItem()->customView().get());
    ASSERT_NE(diagnose, nullptr);
    uitest::tap(*diagnose);
    EXPECT_EQ(screen->diagnoseTaps, 1);
    uitest::tap(*screen->acceptAll);
    EXPECT_TRUE(screen->acceptAll->isOn());

    const QImage image = window->snapshot();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), int(375 * Screen::mainScreen().scale()));
    uitest::saveScreenshot(image, QStringLiteral("diagnostics-test-screen"));

    // The bar is white, the grouped background grey, the Diagnose title green.
    const double s = Screen::mainScreen().scale();
    // Positions are in points and the image in pixels, hence the factor s: point (5, 5) falls in
    // the bar and (5, 50) below it.
    EXPECT_EQ(image.pixelColor(int(5 * s), int(5 * s)), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(int(5 * s), int(50 * s)), QColor(0xEF, 0xEF, 0xF4));
    int green = 0;
    // A null target view gives window coordinates, which match the snapshot's; toAlignedRect
    // widens to whole points.
    const QRect diagnoseRect = diagnose->convertRectToView(diagnose->bounds(), nullptr).toAlignedRect();
    for (int y = diagnoseRect.top(); y < diagnoseRect.bottom(); ++y)
        for (int x = diagnoseRect.left(); x < diagnoseRect.right(); ++x) {
            // Reads one pixel per point, so at scale 2 one in four is sampled.
            const QColor c = image.pixelColor(int(x * s), int(y * s));
            // Smoothed glyph edges mostly drop out: half kGeneric on white is about (194, 209,
            // 159), where green leads red by only 15. Pure white has no lead at all.
            if (c.green() > c.red() + 20 && c.green() > c.blue() + 40)
                ++green;
        }
    EXPECT_GT(green, 20);
    // Passing nullopt removes the forced Phone idiom from the shared device, so later tests don't
    // inherit it.
    Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
}

} // namespace sample_screen_test
