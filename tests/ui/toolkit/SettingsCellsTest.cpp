// The image switch, section headers and row views, settings-style cells and the table helpers, in a
// real table on screen: taps and drags through Qt events, frames as laid out, and a screenshot of a
// settings-style screen in both directions.
#include "ui/toolkit/SettingsCells.h"

#include "TestSupport.h"
#include "ToolkitScreen.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewController.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/TableUtils.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

namespace settings_cells_test {

using namespace ui;
using toolkit_screen::ScreenFixture;

namespace {

// A settings screen: a form of text-field rows, switches, check marks and pushes under headers.
class SettingsScreen : public TableViewController {
public:
    SettingsScreen()
        : TableViewController(TableViewStyle::Plain) {}
    // Cells by section, built once when the view loads and kept here: two form rows, three
    // settings rows, two check marks. The test finds a cell by its fixed place, such as rows[1][2]
    // for the Sync row, so a cell inserted before it in the section shifts the lookups.
    std::vector<std::shared_ptr<TableViewCell>> rows[3];
    // Raised by the push switch's callback, so it counts what the switch reports and not what its
    // state is.
    int switchChanges = 0;

    void viewDidLoad() override {
        auto user = std::make_shared<TextFieldCell>();
        user->titleLabel()->setText(u"Username"_qs);
        user->textField()->setPlaceholder(u"Required"_qs);
        user->textField()->setAccessibilityIdentifier(u"Username"_qs);
        user->setTextFieldColumn(100);
        user->setTitleLabelLeftMargin(20);
        user->setGapBetweenTitleLableAndTextField(20);
        auto domain = std::make_shared<TextFieldCell>();
        domain->titleLabel()->setText(u"Domain"_qs);
        domain->setTextFieldColumn(100);
        domain->setTitleLabelLeftMargin(20);
        domain->setGapBetweenTitleLableAndTextField(20);
        domain->textField()->setText(u"EXAMPLE"_qs);
        domain->makeReadOnly();
        rows[0] = {user, domain};
        // The callback holds a plain this pointer, so it must not run once the screen is gone. A
        // shared pointer to the screen would instead tie a cycle: screen, rows, cell, callback,
        // screen.
        auto push = SwitchCell::settingsSwitchCellWithText(u"Push Notifications"_qs, true,
                                                           [this](SwitchView&) { ++switchChanges; });
        push->enabledSwitch()->setAccessibilityIdentifier(u"PushSwitch"_qs);
        auto busy = std::make_shared<ProgressIndicatorCell>();
        busy->textLabel()->setText(u"Checking the server..."_qs);
        busy->textLabel()->setFont(FontUtils::helveticaNeueBody());
        busy->showProgressIndicator(true);
        rows[1] = {push, busy,
                   TableViewCellStyleFactories::settingsPushCellWithTextDetailText(u"Sync"_qs, u"1"_qs)};
        auto chosen = std::make_shared<CheckMarkCell>();
        // One check row gets a callable that does nothing and the other an empty one, so
        // configuring a row with and without a handler are both exercised.
        chosen->configureCellWithName(u"alice@example.test"_qs, [] {});
        chosen->showSelected(true);
        auto other = std::make_shared<CheckMarkCell>();
        other->configureCellWithName(u"alice.smith@example.test"_qs, {});
        rows[2] = {chosen, other};
    }
    qsizetype numberOfSectionsInTableView(TableView&) override { return 3; }
    // The index goes straight into an array of three, so the section count, this array and the
    // header titles must change together.
    qsizetype numberOfRowsInSection(TableView&, qsizetype section) override {
        return qsizetype(rows[section].size());
    }
    // Hands back the stored cell itself, so the switch a test taps is the one on screen and its
    // state stays with the row.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        return rows[ip.section][size_t(ip.row)];
    }
    std::optional<double> heightForHeaderInSection(TableView&, qsizetype) override {
        return TableSectionHeader::heightForStandardHeader();
    }
    std::shared_ptr<View> viewForHeaderInSection(TableView& table, qsizetype section) override {
        static const QString titles[] = {u"CREDENTIALS"_qs, u"SETTINGS"_qs, u"PRIMARY ADDRESS"_qs};
        if (section == 1)
            return std::make_shared<DetailTableSectionHeader>(&table, titles[section], u"3 items"_qs);
        return std::make_shared<TableSectionHeader>(&table, titles[section]);
    }
};

} // namespace

using SettingsScreenTest = ScreenFixture;

// The screen is built anew for each direction, so in both passes the switch starts on and the
// change count starts at 0.
TEST_F(SettingsScreenTest, FormRowsSwitchesAndChecksRespondToRealInput) {
    for (bool rtl : {false, true}) {
        Application::sharedApplication().setUserInterfaceLayoutDirection(rtl ? LayoutDirection::RightToLeft
                                                                             : LayoutDirection::LeftToRight);
        auto screen = std::make_shared<SettingsScreen>();
        window->setRootViewController(screen);
        // Has to come before the next lines: rows is empty until viewDidLoad has run, and the
        // frames compared below are those of a finished layout.
        window->layoutIfNeeded();
        auto* user = dynamic_cast<TextFieldCell*>(screen->rows[0][0].get());
        ASSERT_NE(user, nullptr);
        // Column 100, gap 20, margin 20 in the content view's width.
        const double w = user->contentView()->frame().width();
        if (!rtl) {
            // The field starts at 100 + 20 = 120 and ends 20 short of the right edge. In a content
            // view 320 wide it would be 180 wide and end at 300.
            EXPECT_EQ(user->textField()->frame(),
                      QRectF(120, 0, w - 140, user->contentView()->frame().height()));
            uitest::tap(*user->textField());
            // Keys go to the inner Qt editor while the text is read back from the field, so this
            // passes only if typing reaches the field's own text.
            QTest::keyClicks(user->textField()->editor(), u"jsmith"_qs);
            EXPECT_EQ(user->textField()->text(), u"jsmith"_qs);
        } else {
            // Mirrored: the 20 points left free at the right edge in the other direction now lie
            // at the left.
            EXPECT_EQ(user->textField()->frame().x(), 20);
        }
        auto* push = dynamic_cast<SwitchCell*>(screen->rows[1][0].get());
        ASSERT_TRUE(push->enabledSwitch()->isOn());
        uitest::tap(*push->enabledSwitch());
        EXPECT_FALSE(push->enabledSwitch()->isOn());
        EXPECT_EQ(screen->switchChanges, 1);
        // The detail "1" is widened to 32 points, its right edge kept.
        auto* sync = dynamic_cast<SettingsPushCell*>(screen->rows[1][2].get());
        EXPECT_EQ(sync->detailTextLabel()->frame().width(), 32);
        screen->view()->layoutIfNeeded();
        saveScreenshot(rtl ? u"settings-cells-rtl"_qs : u"settings-cells-ltr"_qs);
        // The fixture's own root controller goes back in, so the next pass starts from the same
        // window as the first.
        window->setRootViewController(root);
    }
}

using Switches = ScreenFixture;

// One counter runs through the whole test: 1 after the tap, 2 after the first drag, 4 after the
// next two, still 4 after the changes by code, 5 after the right-to-left drag and 5 at the end. A
// user change added in the middle shifts the later numbers.
TEST_F(Switches, TapsAndDragsReportOnlyUserChanges) {
    auto view = std::make_shared<SwitchView>();
    // Keeps the switch's own size of 51 by 31, so it covers x 100 to 151. The drag points at x 105
    // and 145 lie near its two ends.
    view->setFrame(QRectF(QPointF(100, 100), view->frame().size()));
    add(view);
    int changes = 0;
    view->addAction(ControlEventValueChanged, [&](Control&) { ++changes; });
    EXPECT_EQ(view->frame().size(), QSizeF(51, 31));

    uitest::tap(*view);
    EXPECT_TRUE(view->isOn());
    EXPECT_EQ(changes, 1);
    // Off-side to on-side and back before lifting: nothing reported.
    const QPointF left(105, 115), right(145, 115);
    uitest::drag(*window, right, left);
    EXPECT_FALSE(view->isOn());
    EXPECT_EQ(changes, 2);
    // Lifts at x 140, short of the far point but past the middle at 125.5, and still ends on the
    // on side. That is change 3; the drag back to x 105 is change 4.
    uitest::drag(*window, left, QPointF(140, 115), 4);
    uitest::drag(*window, right, left, 4);
    EXPECT_EQ(changes, 3 + 1); // on, then off again: each drag ends on a new side
    // Code never reports; a state set by code, animated or not, counts as reported.
    view->setOn(true, true);
    view->setOn(false);
    view->setOn(true, true);
    EXPECT_EQ(changes, 4);
    // Code has already turned the switch on, so a drag that ends on the on side brings no new
    // state and the count stays at 4.
    uitest::drag(*window, left, right);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(view->accessibilityValue(), u"On"_qs);

    // Right to left: the on knob sits at the left edge, dragging left turns it on.
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::RightToLeft);
    // Set by code, so not counted. The layout pass moves the knob before its centre is compared
    // with the middle, 25.5.
    view->setOn(false);
    view->layoutIfNeeded();
    EXPECT_GT(view->knob()->center().x(), view->bounds().width() / 2);
    // The same movement that turned the switch off at the start of the test turns it on here.
    uitest::drag(*window, right, left);
    EXPECT_TRUE(view->isOn());
    EXPECT_EQ(changes, 5);

    // Disabled: dimmed (the on bar paler than when enabled), and a tap changes nothing.
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
    view->setOn(true);
    window->layoutIfNeeded();
    // Twelve points in from the switch's left edge. With the switch on in a left-to-right layout
    // the knob is at the right, so this pixel shows the bar; in the other direction the knob would
    // be at this end.
    const QPointF onBar(112, 115);
    const QColor enabledBar = uitest::pixelAt(window->snapshot(), onBar);
    view->setEnabled(false);
    window->layoutIfNeeded();
    const QColor disabledBar = uitest::pixelAt(window->snapshot(), onBar);
    // QColor gives lightness from 0 to 255. A bar at 100 when enabled must be above 130 when
    // disabled, so a slight rendering difference does not pass as dimming.
    EXPECT_GT(disabledBar.lightness(), enabledBar.lightness() + 30)
        << enabledBar.name().toStdString() << " " << disabledBar.name().toStdString();
    // The snapshot is of the window, so the knob's centre is converted from the switch's
    // coordinates before its pixel is read.
    const QPointF knobCentre = view->convertPointToView(view->knob()->center(), window.get());
    EXPECT_GT(uitest::pixelAt(window->snapshot(), knobCentre).lightness(), 235) << "the knob stays opaque";
    saveScreenshot(u"switch-disabled"_qs);
    uitest::tap(*view);
    EXPECT_TRUE(view->isOn());
    EXPECT_EQ(changes, 5);
    view->setEnabled(true);
    EXPECT_EQ(uitest::pixelAt(window->snapshot(), onBar), enabledBar);
}

TEST(SectionHeaders, GroupedPlainDetailAndValueRows) {
    Screen::mainScreen().setScale(2);
    TableView grouped(QRectF(0, 0, 320, 400), TableViewStyle::Grouped);
    TableSectionHeader bare(&grouped, u"GROUPED"_qs);
    EXPECT_EQ(bare.backgroundBrush().style(), Qt::NoBrush);
    // The border view exists here too, but a grouped header leaves it out of its tree; its
    // superview tells whether it is in use.
    EXPECT_EQ(bare.topBorder()->superview(), nullptr);
    TableSectionHeader plain(nullptr, u"PLAIN"_qs);
    plain.setFrame(QRectF(0, 0, 320, 32));
    plain.layoutIfNeeded();
    EXPECT_EQ(plain.backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(plain.bottomBorder()->frame(), QRectF(0, 31.5, 320, 0.5));
    EXPECT_EQ(plain.topBorder()->superview(), &plain);
    EXPECT_LE(TableSectionHeader::heightForStandardHeader(), 32);

    DetailTableSectionHeader detail(nullptr, u"CONVERSATION"_qs, u"12 items"_qs);
    detail.setFrame(QRectF(0, 0, 320, 32));
    detail.layoutIfNeeded();
    const double f = detail.detailLabel()->frame().width();
    EXPECT_EQ(f, std::ceil(f));
    EXPECT_DOUBLE_EQ(detail.detailLabel()->frame().right(), 320 - 16);
    // For a detail 50 wide: it covers 254 to 304, the gap of 8 begins at 246, and the title gets
    // 320 - 32 - 8 - 50 = 230.
    EXPECT_DOUBLE_EQ(detail.textLabel()->frame().width(), 320 - 32 - 8 - f);

    BottomLineTableSectionHeader odd(BottomLineTableSectionHeader::Title{}, 16);
    EXPECT_TRUE(odd.textLabel()->text().isEmpty());

    // Empty rows take no room; long texts share the overflow and meet without overlapping.
    Value1RowView row(QRectF(0, 0, 320, 44));
    row.layoutIfNeeded();
    EXPECT_EQ(row.textLabel()->frame().width(), 0);
    EXPECT_EQ(row.detailTextLabel()->frame().width(), 0);
    row.setText(u"A classification title long enough to share"_qs);
    row.setDetailText(u"Confidential, internal use only"_qs);
    row.layoutIfNeeded();
    EXPECT_LE(row.textLabel()->frame().right(), row.detailTextLabel()->frame().left() + 0.01);
    EXPECT_EQ(row.detailTextLabel()->frame().right(), 304);

    TableCellAccessoryView accessory(ButtonType::Custom, QRectF(5, 5, 30, 20));
    accessory.sizeForTouchGuidelines();
    // The height grows from 20 to 44, while the width of 30 and the origin stay as they were.
    EXPECT_EQ(accessory.frame(), QRectF(5, 5, 30, 44));
    int imported = 0;
    auto import = TableCellAccessoryView::importAccessoryViewWithBlock([&] { ++imported; });
    import->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(imported, 1);
    EXPECT_EQ(import->accessibilityIdentifier(), u"contactImportButtonIdentifier"_qs);
    Screen::mainScreen().setScale(std::nullopt);
}

TEST(TableHelpers, RunsBoldingSlidingAndDragging) {
    const qsizetype counts[] = {5, 2, 2, 2};
    const auto run = CollectionViewUtils::indexPathsFromIndexPath(IndexPath{0, 3}, IndexPath{3, 1},
                                                                  [&](qsizetype s) { return counts[s]; });
    // Both ends come first, in the order given, then what lies between them: the last row of
    // section 0, sections 1 and 2 in full, and row 0 of section 3. That makes 2 + 1 + 4 + 1 = 8
    // paths.
    const std::vector<IndexPath> expected = {{0, 3}, {3, 1}, {0, 4}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}};
    EXPECT_EQ(run, expected);
    // With no path to start from there is no run, and the end path comes back alone.
    const auto single = CollectionViewUtils::indexPathsFromIndexPath(std::nullopt, IndexPath{1, 1},
                                                                     [](qsizetype) { return 3; });
    EXPECT_EQ(single, std::vector<IndexPath>({IndexPath{1, 1}}));

    const Font base = FontUtils::helveticaNeueBody();
    // Case is ignored: "ann" matches at 0 in "Anna" and at 5 in "Annabel". Index 3, the last
    // letter of "Anna", lies outside the match and carries no font. A name without a match gives
    // an empty result, not unstyled text.
    const auto bolded =
        TableViewCellUtils::contactCellAttributedStringForString(u"Anna Annabel"_qs, u"ann"_qs, base);
    ASSERT_TRUE(bolded);
    EXPECT_TRUE(bolded->attributesAtIndex(0).font && bolded->attributesAtIndex(0).font->isBold());
    EXPECT_TRUE(bolded->attributesAtIndex(5).font && bolded->attributesAtIndex(5).font->isBold());
    EXPECT_FALSE(bolded->attributesAtIndex(3).font);
    EXPECT_FALSE(TableViewCellUtils::contactCellAttributedStringForString(u"Anna"_qs, u"bob"_qs, base));

    TableViewCell cell;
    cell.setFrame(QRectF(0, 0, 320, 44));
    auto slider = TableViewCellUtils::scrollView(cell);
    // Scrolling by 40 moves the cell itself to x -40, and the offset must still read 40
    // afterwards.
    slider->setContentOffset(QPointF(40, 0));
    EXPECT_EQ(cell.frame().x(), -40);
    EXPECT_EQ(slider->contentOffset(), QPointF(40, 0));
    TableViewCellUtils::addSeparator(cell);
    // The second call must add nothing: the loop below counts the subviews with the separator's
    // tag and expects one.
    TableViewCellUtils::addSeparator(cell);
    int lines = 0;
    for (const auto& subview : cell.contentView()->subviews())
        lines += subview->tag() == TableViewCellUtils::kSeparatorTag;
    EXPECT_EQ(lines, 1);
    TableViewCellUtils::showActivityIndicator(cell);
    EXPECT_TRUE(dynamic_cast<IndeterminateProgressView*>(cell.accessoryView().get()));
    TableViewCellUtils::hideActivityIndicator(cell);
    EXPECT_EQ(cell.accessoryView(), nullptr);

    struct Grab : View, DragGestureProtocol {
        int dragOrientation() const override { return 1; }
        std::optional<double> dragGestureMaxX() const override { return 200; }
    } grab;
    grab.setFrame(QRectF(0, 50, 20, 20));
    GestureUtils::handleDragGesture(grab, QPointF(300, 400));
    // The centre starts at (10, 60). The drag to x 300 is held at the maximum of 200, and with
    // orientation 1 the y of 400 is not taken, so y stays 60.
    EXPECT_EQ(grab.center(), QPointF(200, 60));
}

} // namespace settings_cells_test
