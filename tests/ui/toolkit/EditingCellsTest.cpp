// The editing rows on a real editing screen: value-controller cells over the editable cell base, the
// text entry helpers (placeholder text view, return key, the text row held above the keyboard), the
// edit menu's items and the collection-view helpers. Typing, taps and pastes are real Qt events;
// screenshots of the screen in both directions.
#include "TestSupport.h"
#include "ToolkitScreen.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TableViewController.h"
#include "ui/toolkit/CollectionViewUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomTableViewCell.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/MenuControllerUtils.h"
#include "ui/toolkit/StringUtils+Measurement.h"
#include "ui/toolkit/TextEntry.h"
#include "ui/toolkit/ValueControllerCells.h"

#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>

namespace editing_cells_test {

using namespace ui;
using toolkit_screen::ScreenFixture;

namespace {

// Passed to waitUntil before frames and scroll offsets are compared. While an animation still runs
// they may hold values from part of the way.
bool settled() {
    return Animation::runningCount() == 0;
}

// A contact-editor-like screen: name fields with a return-key order (the company row hidden), a notes
// row, a switch and a delete row, e-mail rows in edit mode, and filler rows so the table scrolls.
class EditingScreen : public TableViewController, public ViewControllerValueControllerProtocol {
public:
    EditingScreen()
        : TableViewController(TableViewStyle::Plain) {}

    // Indexed by section, then row: four name fields, one notes row, two option rows, two e-mail
    // rows and eight fillers. The vectors hold the cells for the life of the screen, so a
    // reference a test takes stays good until the screen is replaced.
    std::vector<std::shared_ptr<TableViewCell>> rows[5];
    // Reports in the order they arrive, each with the index path the cell gave. Tests check the
    // size as well, which catches a row that reports twice or not at all.
    std::vector<std::pair<QVariant, IndexPath>> values;
    // Three separate routes: deleted is filled by the delete row's own button, committed by the
    // table once a deletion is confirmed, and selected by a tap that counts as a row selection.
    // Tests expect selected to stay empty when a control handled the tap.
    std::vector<IndexPath> deleted, committed, selected;
    std::shared_ptr<ReturnKeyController> returnKeys = std::make_shared<ReturnKeyController>();
    std::shared_ptr<TextViewCellFirstResponderController> notes =
        std::make_shared<TextViewCellFirstResponderController>();
    // A null rectangle until a test sets it. It is read on every height request for the notes row,
    // so it has to be set before editing starts.
    QRectF keyboard;

    void setValueForIndexPath(const QVariant& value, const IndexPath& indexPath) override {
        values.emplace_back(value, indexPath);
    }
    // Answering true is what gives the delete row its button. The Keeper screen further down does
    // not override this, and its cell has no accessory view.
    bool respondsToDeleteIndexPath() const override { return true; }
    void deleteIndexPath(const IndexPath& indexPath) override { deleted.push_back(indexPath); }

    void viewDidLoad() override {
        // shared_from_this needs a shared_ptr that already owns the screen, so the rows are built
        // here and not in the constructor, where the call would throw. The fixture always creates
        // the screen with make_shared.
        auto self = std::dynamic_pointer_cast<ViewControllerValueControllerProtocol>(shared_from_this());
        returnKeys->setTableView(tableView());
        // The hidden row {0, 2} is listed on purpose: skipping it is the controller's job, and the
        // tests check that {0, 1} leads to {0, 3}.
        returnKeys->setNextIndexPathOrder({{0, 0}, {0, 1}, {0, 2}, {0, 3}});
        notes->setTableView(tableView());
        const QString names[] = {u"First name"_qs, u"Phone"_qs, u"Company"_qs, u"Title"_qs};
        const QString values[] = {u"Anna"_qs, u""_qs, u"Example Ltd"_qs, u""_qs};
        // r indexes both arrays and is the row of the index path, so a new name needs its value at
        // the same position. The company row gets a full cell like the others; only its height
        // hides it.
        for (int r = 0; r < 4; ++r) {
            auto cell = std::make_shared<SimpleTextFieldValueControllerCell>(TableViewCellStyle::Value1);
            cell->configureWithLabel(names[r], values[r]);
            cell->setReturnKeyController(returnKeys);
            // This is the row's position when it is built. Once rows are inserted above, the cell
            // has to report its current position, which has its own test below.
            cell->setDataController(self, {0, r});
            cell->detailTextField()->setAccessibilityIdentifier(names[r]);
            rows[0].push_back(cell);
        }
        // Row 1 is the phone row because "Phone" is names[1]. The static_cast is unchecked and
        // relies on the loop above having filled section 0 with text field cells.
        static_cast<TextFieldValueControllerCell&>(*rows[0][1])
            .detailTextField()
            ->setKeyboardType(KeyboardType::PhonePad);
        auto note = std::make_shared<EditTextViewValueControllerCell>();
        note->configureWithLabel(u"Notes"_qs, u"Call back on Monday"_qs);
        note->setDataController(self, {1, 0});
        note->setFirstResponderController(notes);
        note->setEditing(false, false); // the row's mode, as the table tells every row
        rows[1] = {note};
        // The switch starts on, so the first tap in a test must report false.
        auto allDay = std::make_shared<SwitchValueControllerCell>();
        allDay->configureWithLabel(u"All day"_qs, true);
        allDay->setDataController(self, {2, 0});
        auto remove = std::make_shared<DeleteValueControllerCell>();
        remove->configureWithLabel(u"Bob Example"_qs, {});
        remove->setDataController(self, {2, 1});
        rows[2] = {allDay, remove};
        for (const auto& [label, value] :
             {std::pair{u"work"_qs, u"anna@example.test"_qs}, std::pair{u"home"_qs, u"anna@home.test"_qs}}) {
            auto cell = std::make_shared<TextFieldValueControllerCell>(TableViewCellStyle::Value1);
            cell->configureWithLabel(label, value);
            // The size is read before the cell is pushed, so it equals the row the cell is about
            // to take: 0 for "work", 1 for "home".
            cell->setDataController(self, {3, qsizetype(rows[3].size())});
            // Edit mode is set on these two cells and not on the whole table, so no other section
            // shows a badge. Without animation the frames are final at the first layout.
            cell->setEditing(true, false);
            rows[3].push_back(cell);
        }
        // Headers take 5 x 32 = 160 points and the rows of 44 points, fillers included, 15 x 44 =
        // 660. That makes 820 even without the notes row, more than the 667-point screen, so the
        // table has room to scroll.
        for (int r = 0; r < 8; ++r) {
            auto filler = std::make_shared<TableViewCell>();
            filler->textLabel()->setText(u"Row %1"_qs.arg(r));
            rows[4].push_back(filler);
        }
    }
    qsizetype numberOfSectionsInTableView(TableView&) override { return 5; }
    qsizetype numberOfRowsInSection(TableView&, qsizetype section) override {
        return qsizetype(rows[section].size());
    }
    // Hands out the stored cell itself, with no reuse queue between. The cell a test reads through
    // cell<C>() is therefore the one on screen.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        return rows[ip.section][size_t(ip.row)];
    }
    QString titleForHeaderInSection(TableView&, qsizetype section) override {
        static const QString titles[] = {u"NAME"_qs, u"NOTES"_qs, u"OPTIONS"_qs, u"EMAIL"_qs, u"MORE"_qs};
        return titles[section];
    }
    // The notes test counts on this height: the edited row fills what the header and the keyboard
    // leave, 667 - 260 - 32 = 375.
    std::optional<double> heightForHeaderInSection(TableView&, qsizetype) override { return 32; }
    std::optional<double> heightForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        // Zero height is all that hides the row. It still counts in numberOfRowsInSection, so the
        // title row stays at {0, 3}.
        if (ip == IndexPath{0, 2})
            return 0; // the hidden company row
        if (ip.section == 1) {
            // The controller answers 0 unless this row is being edited, and 0 here means "no
            // opinion": the row then falls back to the height of its text. While it is edited, the
            // controller's height wins.
            if (const double h = notes->cellHeightForIndexPath(ip, keyboard); h > 0)
                return h;
            return TextViewValueControllerCell::heightForCellEditing(false, u"Call back on Monday"_qs,
                                                                     table.bounds().width());
        }
        return 44;
    }
    // Records the path and leaves rows as it is, so the table and its data source still agree
    // afterwards and the test can go on using the same cell.
    void commitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath& ip) override {
        committed.push_back(ip);
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { selected.push_back(ip); }
    // The notes controller learns of scrolling only through this call. Without it, an offset
    // changed during editing would not be pulled back to the section header.
    void scrollViewDidScroll(ScrollView& scrollView) override { notes->scrollViewDidScroll(scrollView); }

    // A cell of another type makes the reference cast throw std::bad_cast, so a wrong index path
    // fails the test at once. The section and row themselves are not range-checked.
    template <class C> C& cell(qsizetype section, qsizetype row) {
        return dynamic_cast<C&>(*rows[section][size_t(row)]);
    }
};

// Puts a fresh EditingScreen in the fixture's window for each test, so the recorded values,
// deletions and selections start empty.
struct EditingCells : ScreenFixture {
    void SetUp() override {
        // The base has to run first, since the window used below comes from it.
        ScreenFixture::SetUp();
        screen = std::make_shared<EditingScreen>();
        window->setRootViewController(screen);
        // Lays the table out now, so tests can read frames and tap rows without first waiting for
        // an event loop pass.
        window->layoutIfNeeded();
    }
    void TearDown() override {
        // The old root goes back before the screen is released, so the window no longer shows it
        // when the base fixture is torn down.
        window->setRootViewController(root);
        screen.reset();
        ScreenFixture::TearDown();
    }
    // Sets the direction first and then builds a new screen, so its cells are created and laid out
    // in that direction from the start. The previous screen is dropped with its records, and
    // references to its cells must not be used after this call.
    void setDirection(bool rtl) {
        Application::sharedApplication().setUserInterfaceLayoutDirection(rtl ? LayoutDirection::RightToLeft
                                                                             : LayoutDirection::LeftToRight);
        window->setRootViewController(root);
        screen = std::make_shared<EditingScreen>();
        window->setRootViewController(screen);
        window->layoutIfNeeded();
    }
    // The Qt widget behind a name field, which is where the key events have to be sent. The row
    // counts within section 0, hidden row included, so the title field is 3.
    QLineEdit* editor(qsizetype row) {
        return screen->cell<SimpleTextFieldValueControllerCell>(0, row).detailTextField()->editor();
    }
    std::shared_ptr<EditingScreen> screen;
};

} // namespace

// Follows one pass through the name fields, 0 to 1 to 3. Each field reports once, when Return ends
// its editing, which gives three values by the end.
TEST_F(EditingCells, TextFieldRowsTypeMoveOnReturnAndReportTheirValues) {
    auto& first = screen->cell<SimpleTextFieldValueControllerCell>(0, 0);
    auto& phone = screen->cell<SimpleTextFieldValueControllerCell>(0, 1);
    auto& title = screen->cell<SimpleTextFieldValueControllerCell>(0, 3);
    auto& work = screen->cell<TextFieldValueControllerCell>(3, 0);
    // Next where a later visible row exists (the hidden company row is skipped), else Done; a row
    // without a return-key controller gets Done.
    EXPECT_EQ(first.detailTextField()->returnKeyType(), ReturnKeyType::Next);
    EXPECT_EQ(phone.detailTextField()->returnKeyType(), ReturnKeyType::Next);
    EXPECT_EQ(title.detailTextField()->returnKeyType(), ReturnKeyType::Done);
    EXPECT_EQ(work.detailTextField()->returnKeyType(), ReturnKeyType::Done);
    // From {0, 1} the next entry in the order is {0, 2}, whose height is 0, so the search goes on
    // to {0, 3}.
    EXPECT_EQ(screen->returnKeys->nextVisibleIndexPathFromIndexPath({0, 1}), (IndexPath{0, 3}));
    // {3, 0} is not in the order at all, so there is no row to go on to.
    EXPECT_EQ(screen->returnKeys->returnKeyTypeForIndexPath({3, 0}), ReturnKeyType::Done);
    // The simple cell's field is the whole row, shown outside edit mode too.
    EXPECT_FALSE(first.detailTextField()->isHidden());
    // 16 points are left free on each side and the full row height is used: a 375-point row gives
    // a field 343 wide.
    EXPECT_EQ(first.detailTextField()->frame(), QRectF(16, 0, first.bounds().width() - 32, 44));
    EXPECT_TRUE(first.detailTextLabel()->isHidden());

    uitest::tap(*first.detailTextField());
    ASSERT_TRUE(first.isFirstResponder());
    // The tap may leave the caret anywhere in "Anna", and the new text has to go after it.
    QTest::keyClick(editor(0), Qt::Key_End);
    QTest::keyClicks(editor(0), u" Maria"_qs);
    QTest::keyClick(editor(0), Qt::Key_Return);
    // Asserted and not just expected, because the next lines index into the vector.
    ASSERT_EQ(screen->values.size(), 1u);
    EXPECT_EQ(screen->values[0].first.toString(), u"Anna Maria"_qs);
    EXPECT_EQ(screen->values[0].second, (IndexPath{0, 0}));
    ASSERT_TRUE(phone.isFirstResponder());

    // The phone pad lets phone-number characters in, typed or pasted; anything else is refused whole.
    QTest::keyClicks(editor(1), u"+1 (555) 010-9x.9"_qs);
    // Each typed key is judged alone: the "x" and the "." are dropped and the two nines around
    // them stay, which gives "010-99".
    EXPECT_EQ(phone.detailTextField()->text(), u"+1 (555) 010-99"_qs);
    struct Paste {
        QString text;
        bool accepted;
    };
    // A paste is judged as one piece. "555.0100" is nearly all digits, yet its single "." keeps
    // the whole text out, while ";", "*", "#", "," and the space all pass.
    for (const Paste& paste : {Paste{u"555.0100"_qs, false}, Paste{u"ext 12"_qs, false},
                               Paste{u";*#,22"_qs, true}, Paste{u" 44 20"_qs, true}}) {
        // Taken anew on each pass, because accepted pastes add up: after the last one the field
        // ends in ";*#,22 44 20".
        const QString before = phone.detailTextField()->text();
        QGuiApplication::clipboard()->setText(paste.text);
        QTest::keyClick(editor(1), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(phone.detailTextField()->text(), paste.accepted ? before + paste.text : before)
            << paste.text.toStdString();
    }
    // A deletion has to get past the phone filter too. It removes the final 0 of "44 20", so the
    // text then ends in 2.
    QTest::keyClick(editor(1), Qt::Key_Backspace);
    EXPECT_TRUE(phone.detailTextField()->text().endsWith(u"2"_qs));

    // Return skips the hidden row; return on the last row ends editing.
    QTest::keyClick(editor(1), Qt::Key_Return);
    ASSERT_TRUE(title.isFirstResponder());
    QTest::keyClicks(editor(3), u"Dr. a.b"_qs); // any other keyboard takes everything
    QTest::keyClick(editor(3), Qt::Key_Return);
    EXPECT_FALSE(title.isFirstResponder());
    // Editing really ended: the keyboard focus did not just move to some other view.
    EXPECT_EQ(window->firstResponder(), nullptr);
    ASSERT_EQ(screen->values.size(), 3u);
    EXPECT_EQ(screen->values[1].second, (IndexPath{0, 1}));
    EXPECT_EQ(screen->values[2].first.toString(), u"Dr. a.b"_qs);
    EXPECT_EQ(screen->values[2].second, (IndexPath{0, 3}));
}

TEST_F(EditingCells, TheNotesRowRisesAboveTheKeyboardAndItsCircularButtonEndsEditing) {
    auto& note = screen->cell<EditTextViewValueControllerCell>(1, 0);
    TableView& table = *screen->tableView();
    // Set before the tap, because the row's new height is worked out as editing starts. The
    // keyboard covers the lowest 260 points, so its top edge is at 407.
    screen->keyboard = QRectF(0, 667 - 260, 375, 260);
    EXPECT_FALSE(note.detailTextView()->isHidden());
    EXPECT_TRUE(note.textLabel()->isHidden());
    // Margins of 16 at the sides and 6 above and below. The two sixes are the 12 points that the
    // row height adds to the height of the text.
    EXPECT_EQ(note.detailTextView()->frame(),
              QRectF(16, 6, note.contentView()->bounds().width() - 32, note.bounds().height() - 12));
    EXPECT_EQ(screen->notes->cellHeightForIndexPath({1, 0}, screen->keyboard), 0); // not editing

    uitest::tap(*note.detailTextView());
    ASSERT_TRUE(note.detailTextView()->isEditing());
    EXPECT_EQ(screen->notes->indexPathForTextViewFirstResponder(), (IndexPath{1, 0}));
    // Scrolling is switched off while the row is edited and has to be back on at the end of this
    // test.
    EXPECT_FALSE(table.isScrollEnabled());
    // The table is still moving the row into place at this point, so offset and height are
    // compared only after the animations finish.
    ASSERT_TRUE(testsupport::waitUntil(settled));
    window->layoutIfNeeded();
    // The section's header at the top; the row reaches down to the keyboard.
    EXPECT_EQ(table.contentOffset().y(), table.rectForHeaderInSection(1).y());
    // The keyboard's top edge at 407 less the 32-point header gives 375.
    EXPECT_EQ(screen->notes->cellHeightForIndexPath({1, 0}, screen->keyboard), 667 - 260 - 32);
    EXPECT_EQ(screen->notes->cellHeightForIndexPath({1, 0}, QRectF()), 667 - 32); // no keyboard
    // Only the row being edited gets a height from the controller; for any other it answers 0.
    EXPECT_EQ(screen->notes->cellHeightForIndexPath({0, 0}, screen->keyboard), 0);
    // Shows that the table asked for the height again when editing began. The earlier checks
    // questioned the controller alone.
    EXPECT_EQ(table.rectForRowAtIndexPath({1, 0}).height(), 667 - 260 - 32);
    // A scroll away is pulled back while the row is edited.
    table.setContentOffset(QPointF(0, 10));
    // The offset of 10 goes through scrollViewDidScroll to the notes controller, which puts back
    // 164: the first header of 32 and three visible rows of 44.
    EXPECT_EQ(table.contentOffset().y(), table.rectForHeaderInSection(1).y());
    // The circular button: 44 x 44 at the bottom centre.
    Button* release = note.existingEditButton();
    ASSERT_NE(release, nullptr);
    EXPECT_FALSE(release->isHidden());
    // In a row 375 wide and 375 high this is x = 165.5 and y = 331.
    EXPECT_EQ(release->frame(),
              QRectF((note.bounds().width() - 44) / 2, note.bounds().height() - 44, 44, 44));
    EXPECT_EQ(release->imageView()->cornerRadius(), 11); // a circle round the 22-point arrow
    EXPECT_EQ(release->imageView()->borderColor(), ColorUtils::AppPrimaryActionColor());
    // Control and End together go to the end of the whole text. End alone would stop at the end of
    // the current line if the note had wrapped.
    QTest::keyClick(note.detailTextView()->editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(note.detailTextView()->editor(), u" or Tuesday"_qs);
    saveScreenshot(u"editing-cells-notes-ltr"_qs);

    uitest::tap(*release);
    EXPECT_FALSE(note.detailTextView()->isEditing());
    ASSERT_EQ(screen->values.size(), 1u);
    EXPECT_EQ(screen->values[0].first.toString(), u"Call back on Monday or Tuesday"_qs);
    EXPECT_EQ(screen->values[0].second, (IndexPath{1, 0}));
    // The block exists only while the row is edited. Once it is cleared the cell may have no
    // button or a hidden badge, so the next check accepts both.
    EXPECT_FALSE(note.releaseFirstResponderBlock());
    EXPECT_TRUE(note.existingEditButton() == nullptr || note.existingEditButton()->isHidden());
    EXPECT_TRUE(table.isScrollEnabled());
    ASSERT_TRUE(testsupport::waitUntil(settled));
    EXPECT_EQ(table.contentOffset().y(), 0); // back where editing began
}

TEST_F(EditingCells, SwitchAndDeleteRowsReportToTheScreen) {
    auto& allDay = screen->cell<SwitchValueControllerCell>(2, 0);
    EXPECT_TRUE(allDay.enabledSwitch()->isOn()); // configured: nothing reported
    EXPECT_TRUE(screen->values.empty());
    // Starts from the configured true, so exactly one report of false is due.
    uitest::tap(*allDay.enabledSwitch());
    ASSERT_EQ(screen->values.size(), 1u);
    EXPECT_EQ(screen->values[0].first, QVariant(false));
    EXPECT_EQ(screen->values[0].second, (IndexPath{2, 0}));

    auto& remove = screen->cell<DeleteValueControllerCell>(2, 1);
    ASSERT_EQ(remove.accessoryView().get(), remove.accessoryViewDelete());
    uitest::tap(*remove.accessoryViewDelete());
    EXPECT_EQ(screen->deleted, (std::vector<IndexPath>{{2, 1}}));
    // The button keeps the tap to itself: the row beneath is not selected as well.
    EXPECT_TRUE(screen->selected.empty());

    // A screen that deletes no rows gets no delete button.
    struct Keeper : ViewControllerValueControllerProtocol {
        // The only method this screen overrides. It says nothing about deletion, and that alone
        // must be enough to leave the button out.
        void setValueForIndexPath(const QVariant&, const IndexPath&) override {}
    };
    auto kept = std::make_shared<DeleteValueControllerCell>();
    kept->setDataController(std::make_shared<Keeper>(), {0, 0});
    EXPECT_EQ(kept->accessoryView(), nullptr);
}

TEST_F(EditingCells, ACellReportsTheRowItShowsNowNotTheOneItWasGiven) {
    // A row inserted above the switch after it was configured for (2, 0).
    auto& allDay = screen->cell<SwitchValueControllerCell>(2, 0);
    auto added = std::make_shared<TableViewCell>();
    added->textLabel()->setText(u"Reminder"_qs);
    // The data changes before the table is told, so that the section already has three rows when
    // the table asks for the count after the insertion.
    screen->rows[2].insert(screen->rows[2].begin(), added);
    screen->tableView()->insertRowsAtIndexPaths({{2, 0}}, TableViewRowAnimation::Top);
    window->layoutIfNeeded();
    uitest::tap(*allDay.enabledSwitch());
    ASSERT_EQ(screen->values.size(), 1u);
    // The switch was configured with {2, 0} and now stands one row lower. Reporting the stored
    // path would name the new "Reminder" row instead.
    EXPECT_EQ(screen->values[0].second, (IndexPath{2, 1}));
    auto& remove = screen->cell<DeleteValueControllerCell>(2, 2);
    uitest::tap(*remove.accessoryViewDelete());
    EXPECT_EQ(screen->deleted, (std::vector<IndexPath>{{2, 2}}));
}

TEST_F(EditingCells, TheDeleteBadgeSlidesTheRowAsideAndCommitsTheDeletion) {
    // setDirection replaces the screen, so each pass takes its references again and starts with
    // empty records.
    for (const bool rtl : {false, true}) {
        setDirection(rtl);
        auto& work = screen->cell<TextFieldValueControllerCell>(3, 0);
        const double W = work.bounds().width(), H = work.bounds().height();
        // Edit mode, alignment 0: a 44-point badge column at the leading edge, the content beside it.
        EXPECT_TRUE(work.isEditing());
        EXPECT_FALSE(work.detailTextField()->isHidden());
        EXPECT_TRUE(work.detailTextLabel()->isHidden());
        Button* badge = work.existingEditButton();
        ASSERT_NE(badge, nullptr);
        // The badge keeps to the leading edge: x = 0 from left to right, and in a 375-point row x
        // = 331 from right to left.
        EXPECT_EQ(badge->frame(), QRectF(rtl ? W - 44 : 0, 0, 44, H));
        EXPECT_EQ(work.contentView()->frame(), QRectF(rtl ? 0 : 44, 0, W - 44, H));
        // The cell gives the width itself, so the frames below are written in terms of d and not
        // as fixed numbers.
        const double d = work.deleteButtonWidth();
        EXPECT_GT(d, 32);

        // An edited field ends its editing (and reports) when the confirmation comes up.
        ASSERT_TRUE(work.becomeFirstResponder());
        EXPECT_TRUE(work.detailTextField()->isEditing());
        // Counted just before the tap, so the one extra value can only come from the tap on the
        // badge.
        const size_t reported = screen->values.size();
        uitest::tap(*badge);
        // This state and the end of the field's editing are checked before the wait, because they
        // must change at once and not when the slide finishes.
        EXPECT_TRUE(work.showingDeleteConfirmation());
        EXPECT_TRUE(work.transitioningState());
        EXPECT_FALSE(work.detailTextField()->isEditing());
        ASSERT_EQ(screen->values.size(), reported + 1);
        EXPECT_EQ(screen->values.back().second, (IndexPath{3, 0}));
        ASSERT_TRUE(testsupport::waitUntil(settled));
        EXPECT_FALSE(work.transitioningState());
        // The content moves by d towards the leading edge. With d = 80 from left to right its x
        // goes from 44 to -36, and its right edge lands on W - 80, exactly where the delete button
        // begins.
        EXPECT_EQ(work.contentView()->frame(), QRectF(rtl ? d : 44 - d, 0, W - 44, H));
        EXPECT_EQ(work.deleteButton()->frame(), QRectF(rtl ? 0 : W - d, 0, d, H));
        EXPECT_FALSE(work.deleteButton()->isHidden());
        // The field does not begin editing while the confirmation shows.
        EXPECT_FALSE(work.detailTextField()->becomeFirstResponder());
        saveScreenshot(rtl ? u"editing-cells-rtl"_qs : u"editing-cells-ltr"_qs);

        // A tap elsewhere on the row only slides it back.
        uitest::tapAt(*window, work.convertPointToView(QPointF(rtl ? W - 150 : 150, H / 2), nullptr));
        EXPECT_FALSE(work.showingDeleteConfirmation());
        ASSERT_TRUE(testsupport::waitUntil(settled));
        // The tap that closes the confirmation is used up by it and does not select the row too.
        EXPECT_TRUE(screen->selected.empty());
        EXPECT_EQ(work.contentView()->frame(), QRectF(rtl ? 0 : 44, 0, W - 44, H));

        uitest::tap(*badge);
        // The delete button slides in with the animation, so it is tapped only once it has reached
        // its place.
        ASSERT_TRUE(testsupport::waitUntil(settled));
        uitest::tap(*work.deleteButton());
        // One path in each direction: the confirmation that was dismissed earlier must not have
        // committed anything.
        EXPECT_EQ(screen->committed, (std::vector<IndexPath>{{3, 0}}));

        // Setting the mode the cell already has starts nothing.
        work.setEditing(true, true);
        EXPECT_FALSE(work.transitioningState());
    }
}

// The cell has two kinds of edit button: a circular one while a release block is set, and a delete
// badge otherwise. Changing the block within a kind keeps the button, changing the kind replaces
// it. The cell is tested alone, without a table.
TEST_F(EditingCells, TheEditButtonIsRebuiltOnlyWhenItsKindChanges) {
    auto shared = std::make_shared<CustomTableViewCell>(TableViewCellStyle::Default);
    CustomTableViewCell& cell = *shared;
    cell.setFrame(QRectF(0, 0, 320, 60));
    // Alignment 1 puts the circular button at the bottom centre: (320 - 44) / 2 = 138 across and
    // 60 - 44 = 16 down.
    cell.setEditAlignment(1);
    EXPECT_EQ(cell.existingEditButton(), nullptr);
    int released = 0;
    cell.setReleaseFirstResponderBlock([&] { ++released; });
    Button* circular = cell.existingEditButton();
    ASSERT_NE(circular, nullptr);
    cell.layoutIfNeeded();
    EXPECT_FALSE(circular->isHidden()); // shown though the cell is not editing
    EXPECT_EQ(circular->frame(), QRectF(138, 16, 44, 44));
    // The tag tells the kinds apart: 2 for the circular button here, 512 for the badge further
    // down.
    EXPECT_EQ(circular->tag(), 1 << 1);
    // Adds 10 where the first block added 1, so the total shows which one ran: 10 means only the
    // new block, 1 only the old, 11 both.
    cell.setReleaseFirstResponderBlock([&] { released += 10; });
    EXPECT_EQ(cell.existingEditButton(), circular); // same kind: kept
    cell.releaseFirstResponder();
    EXPECT_EQ(released, 10);
    // An empty block takes away the reason for the circular button, so the badge comes in its
    // place, hidden because the cell is not in edit mode.
    cell.setReleaseFirstResponderBlock({});
    Button* badge = cell.existingEditButton();
    ASSERT_NE(badge, nullptr);
    EXPECT_NE(badge, circular);
    EXPECT_TRUE(badge->isHidden());
    EXPECT_EQ(badge->tag(), 1 << 9);
    // With no editing style and no block there is no kind left to show, so the cell has no button
    // at all.
    cell.setEditingStyle(TableViewCellEditingStyle::None);
    EXPECT_EQ(cell.editButton(), nullptr);

    // A text-field row of a style without a detail label has no field: it never takes the keyboard.
    auto bare = std::make_shared<TextFieldValueControllerCell>(TableViewCellStyle::Default);
    // Edit mode is switched on so that the refusal below can only come from the missing field.
    bare->setEditing(true, false);
    EXPECT_EQ(bare->detailTextField(), nullptr);
    EXPECT_FALSE(bare->canBecomeFirstResponder());
    EXPECT_FALSE(bare->becomeFirstResponder());
}

TEST(EditingCellHeights, TextRowHeightsFollowTheText) {
    // One line measured in the row's own font, at the row width less the two 16-point side
    // margins. Measuring it here keeps the expected heights independent of the fonts installed.
    const double line = StringUtils::textSizeConstrainedToSize(
                            u"Short"_qs, QSizeF(320 - 32, 0), LineBreakMode::WordWrap, TextAlignment::Left,
                            TextViewValueControllerCell::detailViewFont().qfont())
                            .height();
    const QString longText = u"A note long enough to wrap onto a good number of lines at a narrow width"_qs;
    struct Case {
        bool editing;
        std::optional<QString> text;
        double width;
        double expected;
    };
    // Without a text the height is 0 in either mode. With one, a row at rest is as high as the
    // text plus 12, while an editing row gets a fixed 256 however short the text is.
    for (const Case& c : {Case{false, std::nullopt, 320, 0}, Case{true, std::nullopt, 320, 0},
                          Case{false, u"Short"_qs, 320, line + 12}, Case{true, u"Short"_qs, 320, 256}}) {
        EXPECT_EQ(TextViewValueControllerCell::heightForCellEditing(c.editing, c.text, c.width), c.expected);
    }
    const double wrapped = TextViewValueControllerCell::heightForCellEditing(false, longText, 120);
    // Where the lines break depends on the font, so only bounds are checked: more than three
    // lines, yet under 200 points.
    EXPECT_GT(wrapped, 3 * line + 12);
    EXPECT_LT(wrapped, 200);
}

using PlaceHolder = ScreenFixture;

TEST_F(PlaceHolder, ThePlaceholderShowsExactlyWhileTheTextIsEmpty) {
    struct Secondary : TextViewDelegate {
        int began = 0, changes = 0;
        // Stands for a caller's own veto: a typed "#" must not reach the text. The view handles
        // its placeholder itself and still has to ask this delegate.
        bool shouldChangeTextInRange(TextView&, fnd::Range, const QString& replacement) override {
            return replacement != u"#"_qs;
        }
        void didBeginEditing(TextView&) override { ++began; }
        void didChange(TextView&) override { ++changes; }
    };
    auto secondary = std::make_shared<Secondary>();
    auto view = std::make_shared<PlaceHolderTextView>(QRectF(20, 100, 300, 120));
    // Together with the padding this fixes where text begins: 5 + 5 = 10 across and 8 down. The
    // label loses 10 on each side, 300 - 20 = 280, and so covers the same place as the first typed
    // line.
    view->setTextContainerInset({8, 5, 8, 5});
    view->setLineFragmentPadding(5);
    view->setFont(FontUtils::helveticaNeueBody());
    view->setPlaceholder(u"Enter your feedback here"_qs);
    view->setDelegate(secondary);
    add(view);
    DynamicTypeLabel* label = view->placeHolderLabel();
    EXPECT_EQ(label->tag(), 999);
    EXPECT_EQ(static_cast<View*>(view->viewWithTag(999)), label);
    EXPECT_FALSE(label->isHidden());
    // Where the first character goes.
    EXPECT_EQ(label->frame().topLeft(), QPointF(10, 8));
    EXPECT_EQ(label->frame().width(), 300 - 20);
    EXPECT_EQ(view->editor()->geometry().topLeft(), QPoint(10, 8));

    uitest::tap(*view);
    EXPECT_EQ(secondary->began, 1);
    QTest::keyClicks(view->editor(), u"a"_qs);
    EXPECT_TRUE(label->isHidden());
    QTest::keyClicks(view->editor(), u"#"_qs); // refused by the secondary delegate
    EXPECT_EQ(view->text(), u"a"_qs);
    // Removes the only character. The label has to return on a user's deletion as well as when
    // code empties the text.
    QTest::keyClick(view->editor(), Qt::Key_Backspace);
    EXPECT_FALSE(label->isHidden());
    // The "a" and the backspace count; the refused "#" changed nothing and so was not announced.
    EXPECT_EQ(secondary->changes, 2);
    saveScreenshot(u"placeholder-text-view"_qs);
    view->setText(u"Set by code"_qs);
    EXPECT_TRUE(label->isHidden());
    EXPECT_EQ(secondary->changes, 2); // code changes are not the user's
    view->setText({});
    EXPECT_FALSE(label->isHidden());
    // The text is empty here, but so is the placeholder, and the label then stays hidden.
    view->setPlaceholder({});
    EXPECT_TRUE(label->isHidden());
}

TEST(TextEntryFactories, FieldsAndViewsComeConfigured) {
    auto field = TextEntryUtils::textField<DynamicTypeTextField>(
        u"x"_qs, u"Server"_qs, FontUtils::helveticaNeueBody(), Qt::darkGray, KeyboardType::URL,
        ReturnKeyType::Go, TextAutocorrectionType::No, TextAutocapitalizationType::None);
    EXPECT_EQ(field->text(), u"x"_qs);
    EXPECT_EQ(field->placeholder(), u"Server"_qs);
    // Not among the arguments: the factory sets this clear button mode by itself.
    EXPECT_EQ(field->clearButtonMode(), TextFieldViewMode::WhileEditing);
    EXPECT_EQ(field->keyboardType(), KeyboardType::URL);
    EXPECT_EQ(field->returnKeyType(), ReturnKeyType::Go);
    EXPECT_EQ(field->autocapitalizationType(), TextAutocapitalizationType::None);
    int changed = 0;
    // Sets up the existing field a second time, and the new placeholder has to replace "Server".
    TextEntryUtils::setTextField(*field, {}, u"Domain"_qs, FontUtils::helveticaNeueBody(), Qt::black,
                                 KeyboardType::Default, ReturnKeyType::Next, TextAutocorrectionType::Default,
                                 TextAutocapitalizationType::Words, [&](Control&) { ++changed; });
    EXPECT_EQ(field->placeholder(), u"Domain"_qs);
    auto view = TextEntryUtils::textViewWithFont(FontUtils::helveticaNeueBody(), Qt::black, false, false);
    EXPECT_FALSE(view->isEditable());
    EXPECT_FALSE(view->isScrollEnabled());
}

using EditMenu = ScreenFixture;

TEST_F(EditMenu, CustomItemsAreAddedOnceAndRemovedByTitle) {
    // The menu is one shared object for the whole process. Its items are copied and cleared here
    // and put back at the end, so other tests do not see the ones added below.
    auto& menu = MenuController::sharedMenuController();
    const auto saved = menu.menuItems();
    menu.setMenuItems({});
    MenuControllerUtils::addMenuItemWithTitle(menu, u"Look Up"_qs, u"lookUp:"_qs);
    MenuControllerUtils::addMenuItemWithTitle(menu, u"Share"_qs, u"share:"_qs);
    MenuControllerUtils::addMenuItemWithTitle(menu, u"Look Up"_qs, u"other:"_qs); // kept as it was
    ASSERT_EQ(menu.menuItems().size(), 2u);
    EXPECT_EQ(MenuControllerUtils::itemWithTitle(menu, u"Look Up"_qs)->action, u"lookUp:"_qs);
    EXPECT_FALSE(MenuControllerUtils::itemWithTitle(menu, u"Define"_qs));
    // Removing a title that is not there changes nothing.
    MenuControllerUtils::removeMenuItemWithTitle(menu, u"Define"_qs);
    EXPECT_EQ(menu.menuItems().size(), 2u);
    // addItem does not compare titles as the helper does, so this is the way to get two items
    // called "Share".
    menu.addItem({u"Share"_qs, u"shareAgain:"_qs}); // a second item of the same title, added directly
    MenuControllerUtils::removeMenuItemWithTitle(menu, u"Share"_qs);
    ASSERT_EQ(menu.menuItems().size(), 2u);
    EXPECT_EQ(menu.menuItems()[1].action, u"shareAgain:"_qs); // only the first went

    // The menu as shown over a text, in both directions.
    struct Target : MenuTarget {
        // Agrees to every action, so no item is left out of the menu on the target's account.
        bool canPerformAction(const QString&) override { return true; }
        void performAction(const QString& action) override { performed << action; }
        QStringList performed;
    } target;
    for (const bool rtl : {false, true}) {
        Application::sharedApplication().setUserInterfaceLayoutDirection(rtl ? LayoutDirection::RightToLeft
                                                                             : LayoutDirection::LeftToRight);
        auto text = std::make_shared<TextView>(QRectF(20, 80, 335, 120));
        text->setText(u"Select a word to look it up"_qs);
        add(text);
        // The position is in global coordinates, hence the mapping from a point inside the text
        // view.
        menu.showMenu(text.get(), text->mapToGlobal(QPoint(40, 20)), &target);
        QMenu* shown = menu.visibleMenu();
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown->isVisible(); }));
        QStringList titles;
        for (QAction* action : shown->actions())
            titles << action->text();
        // "Copy" was never added by the test: the menu puts it ahead of the custom items. The
        // order is the same in both directions, so index 1 is "Look Up" each time.
        EXPECT_EQ(titles, (QStringList{u"Copy"_qs, u"Look Up"_qs, u"Share"_qs}));
        const QImage image = shown->grab().toImage();
        uitest::saveScreenshot(image, rtl ? u"edit-menu-rtl"_qs : u"edit-menu-ltr"_qs);
        shown->actions()[1]->trigger();
        menu.setMenuVisible(false);
        text->removeFromSuperview();
    }
    // One "Look Up" for each direction, sent with the action of the item that was added first.
    EXPECT_EQ(target.performed, (QStringList{u"lookUp:"_qs, u"lookUp:"_qs}));
    menu.setMenuItems(saved);
}

namespace {
// This class and the next are empty because only their types matter: the helpers derive the reuse
// identifier from the class, and two classes must not share one.
class GridCell : public CollectionViewCell {};
class OtherCell : public CollectionViewCell {};
class Grid : public CollectionViewDataSource {
public:
    // Sections of different lengths, so a run of items has to take each section's own count into
    // account.
    std::vector<qsizetype> counts{5, 2, 2, 2};
    qsizetype numberOfSectionsInCollectionView(CollectionView&) override { return qsizetype(counts.size()); }
    qsizetype numberOfItemsInSection(CollectionView&, qsizetype section) override {
        return counts[size_t(section)];
    }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view,
                                                               const IndexPath& ip) override {
        return CollectionViewUtils::dequeueReusableCellFromCollectionView<GridCell>(view, ip);
    }
};
} // namespace

TEST(CollectionHelpers, CellsByClassItemsUnderAFingerAndRunsOfItems) {
    auto layout = std::make_shared<CollectionViewFlowLayout>();
    // Three items and two gaps fill the view's width exactly: 3 x 100 + 2 x 10 = 320.
    layout->setItemSize({100, 40});
    auto view = std::make_shared<CollectionView>(QRectF(0, 0, 320, 400), layout);
    auto grid = std::make_shared<Grid>();
    // Has to come before the layout below, because the data source dequeues a GridCell by class as
    // soon as the view asks for cells.
    CollectionViewUtils::registerForReuseInCollectionView<GridCell>(*view);
    view->setDataSource(grid);
    view->layoutIfNeeded();
    ASSERT_NE(dynamic_cast<GridCell*>(view->cellForItemAtIndexPath({0, 0})), nullptr);
    EXPECT_NE(CollectionViewUtils::dequeueReusableCellFromCollectionView<GridCell>(*view, {0, 0}), nullptr);
    // OtherCell was never registered, and the helper answers with null instead of a cell of
    // another class.
    EXPECT_EQ(CollectionViewUtils::dequeueReusableCellFromCollectionView<OtherCell>(*view, {0, 0}), nullptr);
    EXPECT_NE(CollectionViewUtils::reuseIdentifierForClass<GridCell>(),
              CollectionViewUtils::reuseIdentifierForClass<OtherCell>());

    // Rows of three 100-point items 10 apart; a finger left of the content still finds its item.
    struct Case {
        QPointF point;
        std::optional<IndexPath> expected;
    };
    // x = 105 falls in the gap between 100 and 110, so nothing is found, while negative x values
    // count as the left edge. y = 70 lies in the second row, from 50 to 90, which starts with item
    // 3, and y = 400 is below the last item.
    for (const Case& c :
         {Case{{-5, 20}, IndexPath{0, 0}}, Case{{150, 20}, IndexPath{0, 1}}, Case{{105, 20}, std::nullopt},
          Case{{-40, 70}, IndexPath{0, 3}}, Case{{50, 400}, std::nullopt}}) {
        EXPECT_EQ(CollectionViewUtils::indexPathForGestureLocation(*view, c.point), c.expected)
            << c.point.x() << "," << c.point.y();
    }

    const std::vector<IndexPath> run =
        CollectionViewUtils::indexPathsFromIndexPath(*view, IndexPath{0, 3}, IndexPath{3, 1});
    // The two ends come first, then the items between them in order. Section 0 adds only {0, 4}
    // after the start because it has five items, and section 3 stops before the end item.
    EXPECT_EQ(run, (std::vector<IndexPath>{{0, 3}, {3, 1}, {0, 4}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}}));
    // Without a starting item the run is just the end item.
    EXPECT_EQ(CollectionViewUtils::indexPathsFromIndexPath(*view, std::nullopt, IndexPath{2, 1}),
              (std::vector<IndexPath>{{2, 1}}));
}

} // namespace editing_cells_test
