// Tab and Shift+Tab in a text field (real key events on its editor): the keyboard moves along the
// fields of the screen in reading order, mirrored right to left, through a table's rows (those out
// of sight scrolled in) and round; no tab is typed; delegates may keep or refuse the keyboard.
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace key_view_loop_test {

using namespace ui;

namespace {

std::shared_ptr<TextField> makeField(const QString& name, const QRectF& frame) {
    auto field = std::make_shared<TextField>(frame);
    field->setAccessibilityIdentifier(name);
    field->setText(name);
    return field;
}

// Keeps or refuses the keyboard as told.
class Gatekeeper : public TextFieldDelegate {
public:
    QString refuseBegin;
    QString refuseEnd;
    bool shouldBeginEditing(TextField& field) override {
        return field.accessibilityIdentifier() != refuseBegin;
    }
    bool shouldEndEditing(TextField& field) override { return field.accessibilityIdentifier() != refuseEnd; }
};

// Twenty rows of 44 points in a 200-point table: even rows hold a field ("row0", "row2", ...), odd
// rows only a label. Cells are kept per row, so each field stays the same object.
class Rows : public TableViewController {
public:
    std::weak_ptr<TextFieldDelegate> delegate;
    std::map<qsizetype, std::shared_ptr<TableViewCell>> cells;
    qsizetype numberOfRowsInSection(TableView&, qsizetype) override { return 20; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        auto& cell = cells[ip.row];
        if (!cell) {
            cell = std::make_shared<TableViewCell>();
            if (ip.row % 2 == 0) {
                auto field = makeField(QStringLiteral("row%1").arg(ip.row), QRectF(15, 4, 300, 36));
                field->setDelegate(delegate);
                cell->contentView()->addSubview(field);
            } else {
                cell->textLabel()->setText(QStringLiteral("label %1").arg(ip.row));
            }
        }
        return cell;
    }
};

struct KeyViewLoop : ::testing::Test {
    void SetUp() override {
        window = std::make_shared<Window>(QRectF(0, 0, 375, 667));
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        View& view = *root->view();
        rows->delegate = gatekeeper;
        // A line of two fields of different heights, their middles on one line.
        for (auto field : {makeField(QStringLiteral("top"), QRectF(20, 20, 330, 44)),
                           makeField(QStringLiteral("trailing"), QRectF(200, 84, 150, 36)),
                           makeField(QStringLiteral("leading"), QRectF(20, 80, 150, 44)),
                           makeField(QStringLiteral("bottom"), QRectF(20, 400, 330, 44))}) {
            field->setDelegate(gatekeeper);
            view.addSubview(field);
        }
        auto hidden = makeField(QStringLiteral("hidden"), QRectF(20, 460, 330, 44));
        hidden->setHidden(true);
        auto disabled = makeField(QStringLiteral("disabled"), QRectF(20, 520, 330, 44));
        disabled->setEnabled(false);
        view.addSubview(hidden);
        view.addSubview(disabled);
        rows->tableView()->setFrame(QRectF(0, 150, 375, 200));
        view.addSubview(rows->sharedView());
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    void TearDown() override {
        Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
        window.reset();
        QCoreApplication::sendPostedEvents();
    }
    TextField* focused() const { return dynamic_cast<TextField*>(window->firstResponder()); }
    QString focusedName() const { return focused() ? focused()->accessibilityIdentifier() : QString(); }
    TextField* field(const QString& name) const { return window->findChild<TextField*>(name); }
    // Presses the key in the focused field's editor; the field then focused, having checked that
    // the field left kept its text.
    QString press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        TextField* from = focused();
        if (!from)
            return QStringLiteral("(none)");
        const QString name = from->accessibilityIdentifier();
        QTest::keyClick(from->editor(), key, modifiers);
        window->layoutIfNeeded();
        EXPECT_EQ(from->text(), name) << "no tab typed";
        return focusedName();
    }

    std::shared_ptr<Gatekeeper> gatekeeper = std::make_shared<Gatekeeper>();
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
};

QStringList tableFields() {
    QStringList names;
    for (int row = 0; row < 20; row += 2)
        names << QStringLiteral("row%1").arg(row);
    return names;
}

} // namespace

TEST_F(KeyViewLoop, TabWalksReadingOrderThroughTheTableAndRound) {
    const QStringList forward =
        QStringList{u"leading"_qs, u"trailing"_qs} + tableFields() + QStringList{u"bottom"_qs, u"top"_qs};
    uitest::tap(*field(u"top"_qs));
    ASSERT_EQ(focusedName(), u"top"_qs);
    QStringList visited;
    for (qsizetype i = 0; i < forward.size(); ++i) {
        visited << press(Qt::Key_Tab);
        if (visited.back().startsWith(u"row"_qs)) {
            // The row taken is in sight in its table.
            const QRectF inTable = focused()->convertRectToView(focused()->bounds(), rows->tableView());
            EXPECT_TRUE(rows->tableView()->bounds().contains(inTable)) << visited.back().toStdString();
        }
    }
    EXPECT_EQ(visited, forward);

    // Backwards: the reverse, starting from the last field (the table scrolled to its last row).
    QStringList back;
    for (qsizetype i = 0; i < forward.size(); ++i)
        back << press(Qt::Key_Backtab);
    QStringList expected = forward;
    std::reverse(expected.begin(), expected.end());
    expected.removeFirst();
    expected << u"top"_qs;
    EXPECT_EQ(back, expected);
    // Shift+Tab is Backtab.
    EXPECT_EQ(press(Qt::Key_Tab, Qt::ShiftModifier), u"bottom"_qs);
}

// Right to left the line reads from the right; a table left behind keeps its offset.
TEST_F(KeyViewLoop, RightToLeftMirrorsALineAndTablesLeftKeepTheirOffset) {
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::RightToLeft);
    uitest::tap(*field(u"top"_qs));
    EXPECT_EQ(press(Qt::Key_Tab), u"trailing"_qs);
    EXPECT_EQ(press(Qt::Key_Tab), u"leading"_qs);
    EXPECT_EQ(press(Qt::Key_Tab), u"row0"_qs);
    EXPECT_EQ(rows->tableView()->contentOffset().y(), 0);
    EXPECT_EQ(press(Qt::Key_Backtab), u"leading"_qs);
    // From the bottom field backwards, the table scrolls to its last field; forward again, out of
    // the table past the label row, the table goes back to where it was.
    uitest::tap(*field(u"bottom"_qs));
    EXPECT_EQ(press(Qt::Key_Backtab), u"row18"_qs);
    const double shown = rows->tableView()->contentOffset().y();
    EXPECT_GT(shown, 0);
    EXPECT_EQ(press(Qt::Key_Tab), u"bottom"_qs);
    EXPECT_EQ(rows->tableView()->contentOffset().y(), shown);
}

TEST_F(KeyViewLoop, DelegatesKeepOrRefuseTheKeyboard) {
    uitest::tap(*field(u"top"_qs));
    gatekeeper->refuseBegin = u"leading"_qs;
    EXPECT_EQ(press(Qt::Key_Tab), u"trailing"_qs) << "a field that refuses is passed over";
    gatekeeper->refuseEnd = u"trailing"_qs;
    EXPECT_EQ(press(Qt::Key_Tab), u"trailing"_qs) << "a field that keeps the keyboard keeps it";
    EXPECT_TRUE(field(u"trailing"_qs)->isEditing());
    // No other field to take it: the field left gets it back.
    gatekeeper->refuseEnd.clear();
    for (const QString& name : {u"top"_qs, u"leading"_qs, u"bottom"_qs})
        field(name)->setEnabled(false);
    rows->tableView()->setHidden(true);
    EXPECT_EQ(press(Qt::Key_Tab), u"trailing"_qs);
    EXPECT_TRUE(field(u"trailing"_qs)->isEditing());
}

} // namespace key_view_loop_test
