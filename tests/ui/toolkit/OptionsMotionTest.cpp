// The option list screen, animation operations and the slide transition, the keyboard resizer, and
// the action sheet and status overlay laid out right to left.
#include "TestSupport.h"
#include "ToolkitScreen.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "ui/toolkit/AnimationOperation.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/CustomActionSheetAction.h"
#include "ui/toolkit/DynamicTypePromptAction.h"
#include "ui/toolkit/DynamicTypeTruncatingLabel.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/NavigationTitles.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/ResizeViewForKeyboard.h"
#include "ui/toolkit/SelectOptionsViewController.h"
#include "ui/toolkit/StatusViews.h"
#include "ui/toolkit/ToolbarControllers.h"

#include <gtest/gtest.h>

namespace options_motion_test {

using namespace ui;
using toolkit_screen::ScreenFixture;

void setRightToLeft(bool rtl) {
    // The direction is held by the shared application object. Both tests that call this do so
    // before they build the views they check.
    Application::sharedApplication().setUserInterfaceLayoutDirection(rtl ? LayoutDirection::RightToLeft
                                                                         : LayoutDirection::LeftToRight);
}

// Pixels of `image` within `rect` that stand out from `background` (text, a spinner's stroke).
bool isInk(const QColor& pixel, const QColor& background) {
    // Lightness runs from 0 to 255, and the difference counts in both directions, so dark marks on
    // light and light marks on dark are found alike. Against a background of 255 a pixel of 190 is
    // ink (65) and one of 200 is not (55), which leaves out faint smoothed edges.
    return std::abs(pixel.lightness() - background.lightness()) > 60;
}

// Counts the pixels one by one. QRect's bottom() and right() are the last row and column inside
// it, hence the "<=" in both loops. Positions outside the image are skipped, so a rectangle that
// reaches past the edge is counted for the part that lies within.
int inkWithin(const QImage& image, const QRect& rect, const QColor& background) {
    int ink = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.rect().contains(x, y) && isInk(image.pixelColor(x, y), background))
                ++ink;
    return ink;
}

// The first mark (glyph) on the left of the last line of text in `rect`: the height of its ink,
// against the height of the line's ink (a full stop is far lower than a capital letter).
std::pair<int, int> lastLineFirstMark(const QImage& image, const QRect& rect, const QColor& background) {
    // The search narrows in steps: the last line's rows, then the columns of its first mark, then
    // that mark's own rows. Both small helpers ask for ink in a strip one pixel thick.
    auto rowHasInk = [&](int y) {
        return inkWithin(image, QRect(rect.left(), y, rect.width(), 1), background) > 0;
    };
    // Walking up from the bottom finds the lowest inked row, and the next loop climbs until a row
    // without ink. This separates lines only where at least one blank row lies between them.
    int bottom = rect.bottom();
    while (bottom >= rect.top() && !rowHasInk(bottom))
        --bottom;
    int top = bottom;
    while (top > rect.top() && rowHasInk(top - 1))
        --top;
    // Columns are tested over the last line's rows only, so text in the lines above cannot hide a
    // gap between two marks.
    auto columnHasInk = [&](int x) {
        return inkWithin(image, QRect(x, top, 1, bottom - top + 1), background) > 0;
    };
    int left = rect.left();
    while (left <= rect.right() && !columnHasInk(left))
        ++left;
    // The mark ends at the first column without ink, so letters that touch each other count as one
    // mark.
    int end = left;
    while (end < rect.right() && columnHasInk(end + 1))
        ++end;
    // The limits start crossed over, top below bottom, so that the first inked row found sets both
    // of them.
    int markTop = bottom + 1;
    int markBottom = top - 1;
    for (int y = top; y <= bottom; ++y)
        if (inkWithin(image, QRect(left, y, end - left + 1, 1), background) > 0) {
            markTop = std::min(markTop, y);
            markBottom = std::max(markBottom, y);
        }
    // Both heights include their end rows, hence the + 1. If the rectangle holds no ink, top and
    // bottom both rest on the row above it and the line's height comes out as 1, which a caller
    // can tell from real text.
    return {markBottom - markTop + 1, bottom - top + 1};
}

// Holds a device idiom for one scope. The destructor clears the setting and does not restore an
// earlier one, so these objects should follow one another and not be nested.
struct Idiom {
    explicit Idiom(UserInterfaceIdiom idiom) { Device::currentDevice().setUserInterfaceIdiom(idiom); }
    ~Idiom() { Device::currentDevice().setUserInterfaceIdiom(std::nullopt); }
};

struct OptionsMotion : ScreenFixture {
    void TearDown() override {
        // Running animations are waited for before the base class takes the screen down, so none
        // is still working on views that are about to go.
        ASSERT_TRUE(testsupport::waitUntil([] { return Animation::runningCount() == 0; }));
        ScreenFixture::TearDown();
    }
    // A navigation controller showing `screen` above a plain first screen.
    std::shared_ptr<NavigationController> push(const std::shared_ptr<ViewController>& screen) {
        // The plain screen gives the navigation controller something to return to: without it the
        // screen under test would be the bottom one and could not be popped.
        auto first = std::make_shared<ViewController>();
        first->navigationItem().setTitle(u"Event"_qs);
        auto navigation = std::make_shared<NavigationController>(first);
        // Under the application's window, whose accent its bars take (AppDelegate::appWindow).
        window->setTintColor(ColorUtils::AppPrimaryActionColor());
        window->setRootViewController(navigation);
        // Pushed without animation and laid out at once, so that callers can read frames and cells
        // as soon as this returns.
        navigation->pushViewController(screen, false);
        window->layoutIfNeeded();
        return navigation;
    }
};

std::vector<RowOption> availability() {
    // Each option's value equals its position in the list, so in the tests below the value 2 also
    // means the third row, "Busy".
    return {RowOption::optionWithText(u"Free"_qs, 0), RowOption::optionWithText(u"Tentative"_qs, 1),
            RowOption::optionWithText(u"Busy"_qs, 2), RowOption::optionWithText(u"Out of Office"_qs, 3)};
}

TEST_F(OptionsMotion, OptionListMarksTheChoiceAndReportsItWhenPopped) {
    auto options = std::make_shared<SelectOptionsViewController>();
    options->navigationItem().setTitle(u"Show As"_qs);
    options->setRowOptions(availability());
    options->setSelectedIndex(1); // before the view exists: only stored
    int pops = 0;
    QVariant popped;
    SelectOptionsViewController* poppedScreen = nullptr;
    // The value is read inside the callback, through the screen handed to it, so the test sees
    // what an owner would see at that moment and not a later state.
    options->setPopTarget({}, [&](SelectOptionsViewController& screen) {
        ++pops;
        poppedScreen = &screen;
        popped = screen.valueForSelectedIndex();
    });
    auto navigation = push(options);
    TableView* table = options->tableView();
    auto accessory = [&](qsizetype row) {
        return table->cellForRowAtIndexPath(IndexPath::forRowInSection(row, 0))->accessoryType();
    };
    EXPECT_EQ(accessory(1), TableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(accessory(2), TableViewCellAccessoryType::None);
    EXPECT_EQ(*options->heightForHeaderInSection(*table, 0), 0); // no header text
    // The preferred width is a fixed 320, while the height follows the table's content, so it
    // changes with the number of rows.
    EXPECT_EQ(options->preferredContentSize(), QSizeF(320, table->contentSize().height()));

    // A tap moves the mark; tapping the selected row keeps it while deselecting is not allowed.
    uitest::tap(*table->cellForRowAtIndexPath(IndexPath::forRowInSection(2, 0)));
    EXPECT_EQ(accessory(1), TableViewCellAccessoryType::None);
    EXPECT_EQ(accessory(2), TableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(options->valueForSelectedIndex(), QVariant(2));
    uitest::tap(*table->cellForRowAtIndexPath(IndexPath::forRowInSection(2, 0)));
    EXPECT_EQ(accessory(2), TableViewCellAccessoryType::Checkmark);
    // The same tap on the same row now clears the mark. With nothing selected the value is an
    // invalid QVariant, which callers must tell apart from the valid value 0 of the first row.
    options->setAllowDeselect(true);
    uitest::tap(*table->cellForRowAtIndexPath(IndexPath::forRowInSection(2, 0)));
    EXPECT_EQ(accessory(2), TableViewCellAccessoryType::None);
    EXPECT_FALSE(options->valueForSelectedIndex().isValid());
    options->setAllowDeselect(false);
    // Selecting from code after the taps makes the final choice differ from the last tapped row,
    // so the callback has to report 3 and not 2.
    options->setSelectedIndex(3);

    // The back button of the list shows no title.
    EXPECT_EQ(navigation->viewControllers().front()->navigationItem().backBarButtonItem()->title(),
              QString());
    // None of the taps has reported anything: the choice is delivered once, when the screen is
    // popped. The pop is not animated, so the report must have arrived by the next line.
    EXPECT_EQ(pops, 0);
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(pops, 1);
    EXPECT_EQ(poppedScreen, options.get());
    EXPECT_EQ(popped, QVariant(3));
}

TEST_F(OptionsMotion, OptionListWithHeaderInBothDirections) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl);
        // Set before the list is created, so that the header and the cells are laid out for this
        // direction from the start.
        setRightToLeft(rtl);
        auto options = std::make_shared<SelectOptionsViewController>();
        options->navigationItem().setTitle(u"Show As"_qs);
        options->setRowOptions(availability());
        options->setOptionsHeaderText(u"Others see this when they look at your calendar."_qs);
        options->setSelectedIndex(2);
        push(options);
        TableView* table = options->tableView();
        PaddedLabel* header = options->optionsHeader();
        // Asserted because the header is dereferenced below. It is expected here since a header
        // text was set, unlike in the previous test, where the header's height is 0.
        ASSERT_NE(header, nullptr);
        // The header is the padded text: at least one line plus 8 above and below.
        EXPECT_GE(header->frame().height(), 16 + header->font().lineHeight() - 0.5);
        // The height announced to the table and the header's real height must agree. The next
        // check relies on that too: the first row starts exactly where the header ends.
        EXPECT_DOUBLE_EQ(*options->heightForHeaderInSection(*table, 0), header->frame().height());
        EXPECT_DOUBLE_EQ(header->frame().width(), table->frame().width());
        const QRectF first = table->rectForRowAtIndexPath(IndexPath::forRowInSection(0, 0));
        EXPECT_DOUBLE_EQ(first.top(), header->frame().height());
        TableViewCell* selected = table->cellForRowAtIndexPath(IndexPath::forRowInSection(2, 0));
        EXPECT_EQ(selected->accessoryType(), TableViewCellAccessoryType::Checkmark);
        const QImage shot = saveScreenshot(rtl ? u"option_list_rtl"_qs : u"option_list_ltr"_qs);
        // The English text runs left to right in either layout: its full stop ends the last line on
        // the right, not before its first word.
        const QRect headerRect = header->convertRectToView(header->bounds(), nullptr).toAlignedRect();
        // The header's rectangle has been converted to the window's coordinates, because the
        // screenshot is searched by pixel position and not by the header's own coordinates.
        const auto [mark, line] = lastLineFirstMark(shot, headerRect, header->backgroundColor());
        // This check comes first as it proves that text was found at all: an empty header would
        // give a line height of 1.
        EXPECT_GT(line, 8);
        EXPECT_GT(mark * 2, line) << "the line starts with a letter, not with the full stop";

        // Mode 1: every row holds the check image, only the selected one opaque.
        options->setSelectOptionDisplayMode(SelectOptionsViewController::DisplayModeCheckImage);
        // The rows are laid out again before they are inspected, since the new mode replaces the
        // accessory mark with an image.
        window->layoutIfNeeded();
        for (qsizetype row = 0; row < 4; ++row) {
            TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRowInSection(row, 0));
            EXPECT_EQ(cell->accessoryType(), TableViewCellAccessoryType::None);
            EXPECT_FALSE(cell->imageView()->image().isNull());
            // The image is present in all four rows, so only its opacity tells the choice. Row 2
            // is the index selected before the screen was pushed.
            EXPECT_EQ(cell->imageView()->alpha(), row == 2 ? 1 : 0);
        }
    }
}

// A collection's items, counted from a vector the test changes.
struct Items : CollectionViewDataSource {
    // The count is read from the vector at each call. A test must therefore change the names
    // before it tells the collection about an insertion, or the two counts would disagree.
    qsizetype numberOfItemsInSection(CollectionView&, qsizetype) override { return qsizetype(names.size()); }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view,
                                                               const IndexPath& path) override {
        auto cell = view.dequeueReusableCellWithReuseIdentifier(u"item"_qs, path);
        // The object name records which entry a cell was made for. The row indexes the vector
        // directly, so it must be below the count reported above.
        cell->setObjectName(names[size_t(path.row)]);
        return cell;
    }
    QStringList names;
};

TEST_F(OptionsMotion, AnimationOperationsOnTheMainQueuePlayOneAfterAnother) {
    auto items = std::make_shared<Items>();
    items->names = {u"a"_qs, u"b"_qs};
    auto collection = std::make_shared<CollectionView>(QRectF(0, 0, 375, 300));
    collection->setDataSource(items);
    add(collection);

    QStringList log;
    std::vector<fnd::OperationPtr> operations;
    for (const QString& name : {u"c"_qs, u"d"_qs, u"e"_qs}) {
        // The index is taken before the operation is appended, so the first one gets 0. Index and
        // name are captured by value because both change with the loop, while the list is captured
        // by reference and is complete by the time the blocks run.
        const size_t index = operations.size();
        auto op = AnimationOperation::operationForCollectionView(collection, [&, name, index] {
            // The previous batch has ended (its animation and completion) before this one begins.
            log << u"begin "_qs + name;
            // The first operation has no predecessor to look at, so only the later ones check that
            // the one before them has finished.
            if (index > 0) {
                EXPECT_TRUE(operations[index - 1]->isFinished()) << name.toStdString();
            }
            // At the start of each block the collection and its data must agree. The count here is
            // 2, then 3, then 4, as each earlier insertion has been taken in.
            EXPECT_EQ(collection->numberOfItemsInSection(0), items->names.size());
            // The data changes first and the collection is told afterwards. The new name goes to
            // the front, which matches the inserted position 0 in section 0.
            items->names.prepend(name);
            collection->insertItemsAtIndexPaths({IndexPath{0, 0}});
        });
        operations.push_back(op);
    }
    // A cancelled one finishes without touching its view.
    auto cancelled = AnimationOperation::operationForCollectionView(collection, [&] { log << u"never"_qs; });
    // Cancelled before it is queued. It still has to count as finished, because the wait below
    // asks that of each operation in the list.
    cancelled->cancel();
    operations.push_back(cancelled);
    // A table operation without a block still runs its update and finishes.
    auto table = std::make_shared<TableView>(QRectF(0, 300, 375, 300));
    add(table);
    operations.push_back(AnimationOperation::operationForTableView(table, {}));
    // A plain view animation.
    auto box = std::make_shared<View>(QRectF(0, 0, 10, 10));
    add(box);
    // The block works on the box through a reference to a local variable, which is sound because
    // the test waits for this operation before it returns.
    operations.push_back(AnimationOperation::operationWithDuration(
        0.1, [&](Animation& animation) { animation.frame(*box, QRectF(50, 60, 10, 10)); }));

    // The operations run on the main queue, so the call must not block here: "false" returns at
    // once, and the wait below polls until they are done.
    fnd::OperationQueue::mainQueue().addOperationsWaitUntilFinished(operations, false);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return std::all_of(operations.begin(), operations.end(),
                           [](const auto& op) { return op->isFinished(); });
    }));
    EXPECT_EQ(log, (QStringList{u"begin c"_qs, u"begin d"_qs, u"begin e"_qs}));
    EXPECT_FALSE(log.contains(u"never"_qs));
    // Two items at the start and three insertions make five; the cancelled operation and the
    // table's operation add nothing to this collection.
    EXPECT_EQ(collection->numberOfItemsInSection(0), 5);
    EXPECT_EQ(box->frame(), QRectF(50, 60, 10, 10));
}

TEST_F(OptionsMotion, SlideTransitionBringsTheFirstScreenBackOpaque) {
    auto container = std::make_shared<View>(QRectF(0, 0, 375, 667));
    add(container);
    auto first = std::make_shared<View>(QRectF(0, 0, 375, 667));
    auto second = std::make_shared<View>(QRectF(0, 0, 375, 667));
    auto toolbar = std::make_shared<View>(QRectF(0, 623, 375, 44));
    container->addSubview(first);
    container->addSubview(toolbar);
    int completed = 0;

    ViewControllerSlideAnimationController push(2); // from the right
    // The braces hold the container, the outgoing view, the incoming view, the outgoing toolbar,
    // the incoming toolbar and the completion. This push has no outgoing toolbar. Adding the bool
    // raises the count only when the transition reports success.
    push.animateTransition(
        {container, first, second, nullptr, toolbar, [&](bool done) { completed += done; }});
    // Read right after the start, before the animation has moved anything. The incoming screen
    // waits one width to the right at 375, and its toolbar two widths away at 750.
    EXPECT_EQ(second->frame().x(), 375);
    EXPECT_EQ(toolbar->frame().x(), 750);
    ASSERT_TRUE(testsupport::waitUntil([&] { return completed == 1; }));
    EXPECT_EQ(second->frame(), QRectF(0, 0, 375, 667));
    EXPECT_EQ(toolbar->frame().x(), 0);
    // The outgoing view leaves the container but lives on through the test's pointer. It keeps its
    // dimmed opacity of 0.2, so whoever shows it again has to restore it.
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_DOUBLE_EQ(first->alpha(), 0.2);

    ViewControllerSlideAnimationController pop(1); // from the left
    // The way back swaps the two screens, and the toolbar is now the outgoing one, in the fourth
    // place.
    pop.animateTransition(
        {container, second, first, toolbar, nullptr, [&](bool done) { completed += done; }});
    // Coming from the left, the first screen starts one width outside at -375, the mirror of the
    // push.
    EXPECT_EQ(first->frame().x(), -375);
    ASSERT_TRUE(testsupport::waitUntil([&] { return completed == 2; }));
    EXPECT_EQ(first->frame(), QRectF(0, 0, 375, 667));
    // The push left this view at 0.2, so full opacity here has been set by the second transition
    // and did not simply remain.
    EXPECT_DOUBLE_EQ(first->alpha(), 1);
    EXPECT_DOUBLE_EQ(toolbar->alpha(), 0.2);
    // The toolbar slides out one width to the right and keeps the dimming of an outgoing view.
    EXPECT_EQ(toolbar->frame().x(), 375);
    EXPECT_EQ(second->superview(), nullptr);
}

// A screen that only records what it is told. It changes no frame itself, so in the test below a
// change to the text view comes from the resizer.
struct KeyboardScreen : ViewController, ResizeForKeyboard {
    void keyboardDidShow(const QRectF& frame) override { shown.push_back(frame); }
    void keyboardWillHide() override { ++hidden; }
    std::vector<QRectF> shown;
    int hidden = 0;
};

TEST_F(OptionsMotion, KeyboardResizerFollowsTheKeyboardOnlyWhileListening) {
    auto screen = std::make_shared<KeyboardScreen>();
    auto navigation = push(screen);
    // The toolbar is shown because the resizer's behaviour after the keyboard hides is measured
    // against it.
    navigation->setToolbarHidden(false);
    window->layoutIfNeeded();
    auto text = std::make_shared<View>(QRectF(0, 100, 375, 500));
    screen->view()->addSubview(text);
    ResizeViewForKeyboardController resizer;
    resizer.setViewController(screen);
    resizer.setResizeView(text);

    std::vector<QRectF> posted;
    // This separate observer shows that the notification really goes out while the resizer is not
    // listening. Without it, an unchanged text view could also mean that nothing was posted. It
    // writes into a local vector, so it is removed before the test ends.
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, QString::fromUtf16(kKeyboardWillShowNotification), nullptr,
        [&](const fnd::Notification& n) { posted.push_back(Keyboard::frameEnd(n.userInfo)); });
    // The keyboard reaches from 451 to 451 + 216 = 667, the bottom edge of the screen.
    const QRectF keyboard(0, 451, 375, 216);
    Keyboard::simulateShow(keyboard);
    EXPECT_EQ(posted, std::vector<QRectF>{keyboard});
    EXPECT_EQ(text->frame().height(), 500); // not listening yet

    resizer.addObserver();
    Keyboard::simulateShow(keyboard);
    // The keyboard's frame is given in window coordinates and the text view's frame in those of
    // its superview, so one must be converted before the edges can be compared.
    const QRectF inSuperview = text->superview()->convertRectFromView(keyboard, nullptr);
    EXPECT_DOUBLE_EQ(text->frame().bottom(), inSuperview.top());
    ASSERT_EQ(screen->shown.size(), 1u);
    // The screen's callback gets the frame converted to the coordinates of its own view, not the
    // window frame that was posted.
    EXPECT_EQ(screen->shown.front(), screen->view()->convertRectFromView(keyboard, nullptr));

    // After hiding, the text view ends at the top of the toolbar; its earlier height of 500 is not
    // what is restored.
    Keyboard::simulateHide();
    const QRectF bar =
        navigation->view()->convertRectToView(navigation->toolbar()->frame(), text->superview());
    EXPECT_DOUBLE_EQ(text->frame().bottom(), bar.top());
    EXPECT_EQ(screen->hidden, 1);

    // The keyboard now comes up to 300, higher than before, so a resizer that still listened would
    // give the text view another frame. The hide count must stay at 1 as well.
    resizer.removeObserver();
    const QRectF before = text->frame();
    Keyboard::simulateShow(QRectF(0, 300, 375, 367));
    Keyboard::simulateHide();
    EXPECT_EQ(text->frame(), before);
    EXPECT_EQ(screen->hidden, 1);
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(OptionsMotion, ActionSheetAndStatusOverlayRightToLeft) {
    setRightToLeft(true);
    // The overlay's spinner has the normal (dark) frames: the blurred screen under it is light.
    root->view()->setBackgroundColor(Qt::white);
    // Six rows of 44 from 80 down to 344 put some content behind the sheet and the overlay, so the
    // screenshots show how they cover it.
    for (int i = 0; i < 6; ++i) {
        auto row = LabelUtils::labelWithText(QStringLiteral("رسالة %1").arg(i + 1),
                                             FontUtils::helveticaNeue16(), Qt::black);
        row->setTextAlignment(TextAlignment::Right);
        row->setFrame(QRectF(16, 80 + 44 * i, 343, 44));
        add(row);
    }
    {
        Idiom phone(UserInterfaceIdiom::Phone);
        auto sheet = CustomActionSheet::alertControllerWithTitle(u"Move the message"_qs, {});
        sheet->addAction(CustomActionSheetAction::actionWithTitle(u"Inbox"_qs, 0, {}));
        sheet->addAction(CustomActionSheetAction::actionWithTitle(u"Archive"_qs, 0, {}));
        sheet->addAction(
            CustomActionSheetAction::actionWithTitle(u"Cancel"_qs, CustomActionSheetAction::StyleCancel, {}));
        sheet->showInView(*root->view());
        // The sheet fades in, so its frames and the screenshot are taken only once it is fully
        // opaque.
        ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->alpha() == 1.0; }));
        window->layoutIfNeeded();
        const QRectF content = sheet->content()->frame();
        // The sheet's content must end at the bottom of the 667-point screen, and the cancel
        // button must be as wide as that content.
        EXPECT_NEAR(content.bottom(), 667, 0.5);
        EXPECT_NEAR(sheet->cancelButton()->frame().width(), content.width(), 0.5);
        saveScreenshot(u"action_sheet_in_view_rtl"_qs);
        sheet->cancelActionSheet();
        // Dismissal is animated too. Waiting until the sheet has left its superview keeps it out
        // of the next block, which changes the idiom and the window's size.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet->superview(); }));
    }
    {
        Idiom pad(UserInterfaceIdiom::Pad);
        // The window is enlarged for the popover and put back to 375 by 667 at the end of the
        // block, because the status overlay further down takes its size from the root view.
        window->setFrame(QRectF(0, 0, 1024, 768));
        window->layoutIfNeeded();
        auto anchor = std::make_shared<View>(QRectF(200, 100, 80, 40));
        anchor->setBackgroundColor(Qt::darkGray);
        add(anchor);
        auto sheet = CustomActionSheet::alertControllerWithTitle(u"Reply"_qs, {});
        sheet->addAction(CustomActionSheetAction::actionWithTitle(u"Reply All"_qs, 0, {}));
        sheet->addAction(CustomActionSheetAction::actionWithTitle(u"Forward"_qs, 0, {}));
        // Shown without animation, so the popover's frame can be checked at once.
        sheet->showFromCenterOfView(*anchor, PopoverArrowDirectionAny, false);
        auto popover = sheet->popoverController();
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        const QRectF box = popover->popoverView()->frame();
        // The anchor spans 200 to 280 across and 100 to 140 down. The popover is centred on its
        // middle, 240, and begins at its lower edge, 140, so it opens below.
        EXPECT_NEAR(box.center().x(), 240, 0.5);
        EXPECT_NEAR(box.top(), 140, 0.5);
        saveScreenshot(u"action_sheet_popover_rtl"_qs);
        popover->dismissPopoverAnimated(false);
        window->setFrame(QRectF(0, 0, 375, 667));
        anchor->removeFromSuperview();
    }
    auto status = std::make_shared<StatusView>();
    status->setFrame(root->view()->bounds());
    add(status);
    // The progress text is Arabic and the layout runs right to left, yet both the spinner and the
    // text must stay centred on the overlay.
    status->showBusyWithProgressText(u"جارٍ التصدير..."_qs);
    window->layoutIfNeeded();
    EXPECT_EQ(status->busyIndicator()->center(), status->frame().center());
    EXPECT_NEAR(status->progressLabel()->center().x(), status->frame().center().x(), 0.5);
    const QImage shot = saveScreenshot(u"status_overlay_rtl"_qs);
    const QRect spinner = status->busyIndicator()
                              ->convertRectToView(status->busyIndicator()->bounds(), nullptr)
                              .toAlignedRect();
    // One pixel, 12 to the left of the spinner at its middle height, serves as the local
    // background. It must lie outside the strokes, or the ink count below would be measured
    // against the spinner itself.
    const QColor around = shot.pixelColor(spinner.left() - 12, spinner.center().y());
    EXPECT_GT(around.lightness(), 180) << "the blurred screen is light";
    // The spinner passes if more than 20 pixels differ clearly from that sample, so the check
    // depends neither on its exact shape nor on the frame it happens to show.
    EXPECT_GT(inkWithin(shot, spinner, around), 20) << "the spinner stands out from the overlay";
}

TEST_F(OptionsMotion, TruncatingLabelAbridgesThenCountsWhatItDrops) {
    auto line = std::make_shared<DynamicTypeTruncatingLabel>();
    line->setFont(FontUtils::helveticaNeue16());
    add(line);
    // The metrics come from the label's own font, so the widths in the cases follow the font and
    // need no fixed numbers.
    const QFontMetricsF metrics = line->font().metrics();
    auto w = [&](const QString& text) { return metrics.horizontalAdvance(text); };
    const QStringList full = {u"anna@example.com"_qs, u"ben@example.com"_qs, u"carl@example.com"_qs,
                              u"dora@example.com"_qs, u"emil@example.com"_qs};
    const QStringList abridged = {u"Anna"_qs, u"Ben"_qs, u"Carl"_qs, u"Dora"_qs, u"Emil"_qs};
    line->addData(full, abridged, u"To:"_qs);
    // Asserted because the cases below build their widths and expected texts on exactly this
    // string.
    ASSERT_EQ(line->abridgedString(), u"To: Anna, Ben, Carl, Dora, Emil"_qs);
    // A case is a view width and the text it must produce. The first three widths are the measured
    // text plus room for the " More" part and 1 point of slack. "Two of five" leaves three out,
    // hence "& 3 More". At 20 points the first name is shown all the same and four are counted; at
    // no width there is no text.
    const struct {
        const char* what;
        double width;
        QString text;
    } cases[] = {
        {"fits in full", w(line->fullString()) + w(u" More"_qs) + 1, line->fullString()},
        {"fits abridged", w(line->abridgedString()) + w(u" More"_qs) + 1, line->abridgedString()},
        {"two of five", w(u"To: Anna, Ben "_qs) + w(u"& 3 More"_qs) + 1, u"To: Anna, Ben & 3 More"_qs},
        {"not even one", 20, u"To: Anna & 4 More"_qs},
        {"no width", 0, QString()},
    };
    for (const auto& c : cases) {
        // Setting the frame alone must make the label choose its text again, so one label goes
        // through all the cases, from wide to narrow.
        line->setFrame(QRectF(0, 0, c.width, 30));
        EXPECT_EQ(line->text(), c.text) << c.what;
        // The label is one line high and no wider than the view or its text.
        EXPECT_LE(line->label()->frame().width(), std::max(0.0, std::floor(c.width))) << c.what;
        // The height is the line height rounded up to a whole point, even in the case without any
        // width.
        EXPECT_DOUBLE_EQ(line->label()->frame().height(), std::ceil(line->font().lineHeight()));
    }

    // One item that does not fit: abridged, then " More". Groups follow each other after a space.
    line->resetData();
    line->addData({u"someone.with.a.long.address@example.com"_qs}, {u"Someone"_qs}, u"Cc:"_qs);
    line->setFrame(QRectF(0, 0, 60, 30));
    EXPECT_EQ(line->text(), u"Cc: Someone More"_qs);
    line->resetData();
    // A group without entries leaves nothing behind, not even its prompt: "Empty:" is absent from
    // the joined text.
    line->addData({}, {}, u"Empty:"_qs);
    line->addData({u"a"_qs, u"b"_qs}, {u"a"_qs, u"b"_qs}, u"L1"_qs);
    line->addData({u"c"_qs}, {u"c"_qs}, u"L2"_qs);
    EXPECT_EQ(line->fullString(), u"L1 a, b L2 c"_qs);
    // Each offset lies just past an entry in "L1 a, b L2 c": "L1 a" is 4 long, "L1 a, b" is 7 and
    // the whole text 12. Cutting there ends on a complete entry.
    EXPECT_EQ(line->abridgedBreakOffsets(), (std::vector<qsizetype>{4, 7, 12}));
}

TEST_F(OptionsMotion, PromptAndActionSideBySideOrStacked) {
    auto line = std::make_shared<DynamicTypePromptAction>(QRectF(0, 100, 375, 60));
    line->setFont(FontUtils::helveticaNeue16());
    line->setPromptText(u"This message could not be verified."_qs);
    line->setActionText(u"Details"_qs);
    int taps = 0;
    // The target is set on the surrounding control, while the tap further down goes to the inner
    // button, so the button has to pass its taps on.
    line->addTarget([&](Control&) { ++taps; });
    add(line);
    window->layoutIfNeeded();
    const QRectF prompt = line->prompt()->frame();
    const QRectF button = line->action()->frame();
    // One row, centred as a pair, the button one point lower, its title a space after the prompt.
    EXPECT_DOUBLE_EQ(button.left(), prompt.right());
    EXPECT_GE(line->action()->titleLabel()->frame().left(),
              FontUtils::helveticaNeue16().metrics().horizontalAdvance(u' ') - 0.5);
    EXPECT_DOUBLE_EQ(button.top(), 1);
    // Equal margins on both sides show that prompt and button are centred together, not each on
    // its own.
    EXPECT_NEAR(prompt.left(), 375 - button.right(), 0.01);
    // In one row the taller part decides the height. The button's offset of one point is not
    // added.
    EXPECT_DOUBLE_EQ(line->sizeThatFits(QSizeF(375, 0)).height(), std::max(prompt.height(), button.height()));
    uitest::tap(*line->action());
    EXPECT_EQ(taps, 1);

    // Narrower than both together: stacked, each centred, the heights added.
    const double narrow = prompt.width() + button.width() - 20;
    // Twenty points less than both parts need side by side is enough to force the second
    // arrangement.
    line->setFrame(QRectF(0, 100, narrow, 60));
    window->layoutIfNeeded();
    EXPECT_NEAR(line->prompt()->frame().center().x(), narrow / 2, 0.01);
    EXPECT_NEAR(line->action()->frame().center().x(), narrow / 2, 0.01);
    EXPECT_DOUBLE_EQ(line->action()->frame().top(), line->prompt()->frame().bottom());
    // The measured height must follow the arrangement for the given width: stacked, it is the sum
    // of both heights and no longer the larger one.
    EXPECT_DOUBLE_EQ(line->sizeThatFits(QSizeF(narrow, 0)).height(),
                     line->prompt()->frame().height() + line->action()->frame().height());
}

TEST_F(OptionsMotion, NavigationTitleWithCountsAndASecondLine) {
    NavigationItem item;
    // Creating the control also installs it as the item's title view, so no separate assignment is
    // needed.
    auto title = NavigationItemTitleControl::forNavigationItem(item);
    EXPECT_EQ(item.titleView(), title);
    title->setTitle(u"Inbox"_qs, 0);
    title->setFrame(QRectF(0, 0, 240, 44));
    add(title);
    title->layoutIfNeeded();
    const QRectF alone = title->majorLabel()->frame();
    EXPECT_NEAR(alone.center().x(), 120 - 5, 0.5); // the empty count still keeps its 10-point gap
    // A count of zero is shown as no text at all and not as "0".
    EXPECT_EQ(title->majorCountLabel()->text(), QString());

    title->setTitle(u"Inbox"_qs, 37);
    title->setFrame(QRectF(0, 0, 240, 44));
    title->layoutIfNeeded();
    const QRectF major = title->majorLabel()->frame();
    const QRectF count = title->majorCountLabel()->frame();
    EXPECT_EQ(title->majorCountLabel()->text(), u"37"_qs);
    EXPECT_DOUBLE_EQ(count.left(), major.right() + 10);
    // The two labels may use different fonts, so their tops can differ: the count's top is
    // computed to put both on one baseline.
    EXPECT_DOUBLE_EQ(count.top(), FontUtils::originYForMatchingBaseLineLabel(title->majorCountLabel()->font(),
                                                                             *title->majorLabel()));
    EXPECT_NEAR(major.left(), 240 - count.right(), 0.01); // centred as a pair
    // Natural size, and a narrower width taken as given.
    const QSizeF natural = title->sizeThatFits(QSizeF());
    EXPECT_NEAR(natural.width(), major.width() + 10 + count.width(), 0.01);
    EXPECT_DOUBLE_EQ(natural.height(), FontUtils::viewHeight(title->majorLabel()->font()));
    EXPECT_DOUBLE_EQ(title->sizeThatFits(QSizeF(40, 0)).width(), 40);
    // A title wider than the room shrinks to it and never below zero; the count keeps its width.
    const QSizeF countSize(30, 20);
    // The room left for the title is the width less the gap of 10 and the count's 30. A width of
    // 30 would give -10, which is held at 0, and 60 gives 20.
    EXPECT_DOUBLE_EQ(title->majorWidthForSize(QSizeF(30, 44), countSize), 0);
    EXPECT_DOUBLE_EQ(title->majorWidthForSize(QSizeF(60, 44), countSize), 20);

    // A second line fades in and the major title takes the smaller navigation font.
    title->setMinorTitle(u"VIP"_qs, 3);
    EXPECT_TRUE(title->layoutWithMinor());
    EXPECT_FALSE(title->minorLabel()->isHidden());
    // The flag and the font change at once, before the fade has ended, so a layout in the meantime
    // already uses the two-line arrangement.
    EXPECT_EQ(title->majorLabel()->font().pointSize(), FontUtils::navigationItemMajorTitleFont().pointSize());
    // The second line is no longer hidden from the start of the fade, but reaches full opacity
    // only at its end, which has to be waited for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return title->minorLabel()->alpha() == 1; }));
    // Both lines are laid out for the second line and lie within the control.
    title->layoutIfNeeded();
    EXPECT_GE(title->majorLabel()->frame().top(), 0);
    EXPECT_LE(title->minorLabel()->frame().bottom(), title->bounds().height() + 0.01);
    EXPECT_GE(title->minorLabel()->frame().top(), title->majorLabel()->frame().bottom() - 0.01);
    title->setMinorTitle(QString(), 0);
    EXPECT_FALSE(title->layoutWithMinor());
    EXPECT_EQ(title->majorLabel()->font().pointSize(), FontUtils::navigationItemTitleFont().pointSize());
    // On the way out the order is reversed: the control returns to one line and the larger font
    // immediately, while the second label is hidden only when its fade is over.
    ASSERT_TRUE(testsupport::waitUntil([&] { return title->minorLabel()->isHidden(); }));

    // The two-line plain title is as wide as its wider line.
    auto twoLines = std::make_shared<SuperTitleSubTitleView>(u"New"_qs, u"Encrypted and signed"_qs);
    SuperTitleSubTitleView& two = *twoLines;
    EXPECT_DOUBLE_EQ(two.bounds().width(), two.subTitleView()->frame().width());
    EXPECT_DOUBLE_EQ(two.bounds().height(),
                     two.superTitleView()->frame().height() + two.subTitleView()->frame().height());
}

// Writes all four callbacks into one list, so a test can compare their order as well as their
// number.
struct EditLog : EditToolbarControllerDelegate {
    void editToolbarEdit(EditToolbarController&) override { calls << u"edit"_qs; }
    void editToolbarCancel(EditToolbarController&) override { calls << u"cancel"_qs; }
    void editToolbarSelectAll(EditToolbarController&) override { calls << u"all"_qs; }
    void editToolbarClearAll(EditToolbarController&) override { calls << u"clear"_qs; }
    QStringList calls;
};

TEST_F(OptionsMotion, ToolbarBasesSpreadItemsRunEditModeAndReportOutcomes) {
    // Spreading: 320 wide, three items: A = 276, share 92; the wide one keeps 200, the others share 76.
    auto bar = std::make_shared<View>(QRectF(0, 0, 320, 44));
    std::vector<std::shared_ptr<View>> views;
    BarButtonItems items;
    for (double w : {40.0, 200.0, 30.0}) {
        views.push_back(std::make_shared<View>(QRectF(0, 0, w, 30)));
        items.push_back(BarButtonItem::withCustomView(views.back()));
    }
    // The room is 276, a third of it 92. The view of 200 exceeds that and keeps its width, leaving
    // 76 for the other two: 38 each, whatever their own widths of 40 and 30 were.
    ToolbarController::resizeToEvenlySpaceToolbar(*bar, items);
    EXPECT_DOUBLE_EQ(views[0]->frame().width(), 38);
    EXPECT_DOUBLE_EQ(views[1]->frame().width(), 200);
    EXPECT_DOUBLE_EQ(views[2]->frame().width(), 38);
    // Now 38 + 260 + 38 = 336 is more than the bar's 320, so there is no free room to share out
    // and the widths stay.
    views[1]->setFrame(QRectF(0, 0, 260, 30)); // now they fill the bar: nothing changes
    ToolbarController::resizeToEvenlySpaceToolbar(*bar, items);
    EXPECT_DOUBLE_EQ(views[0]->frame().width(), 38);

    auto screen = std::make_shared<ViewController>();
    auto navigation = push(screen);
    EditToolbarController toolbar;
    toolbar.setNavigationController(navigation);
    // The same controller is set twice on purpose: the dividing line is added to its toolbar at
    // the first call and must not be added again at the second.
    toolbar.setNavigationController(navigation);
    int lines = 0;
    for (const auto& sub : navigation->toolbar()->subviews())
        lines += dynamic_cast<EmbossedLine*>(sub.get()) != nullptr;
    EXPECT_EQ(lines, 1);
    auto log = std::make_shared<EditLog>();
    toolbar.setDelegate(log);
    std::vector<bool> locks;
    // The callback writes to a local list. That list is declared after the toolbar and so is
    // destroyed before it, which is why the callback is cleared again below.
    toolbar.setSwitchLock([&](bool locked) { locks.push_back(locked); });
    toolbar.editButton()->trigger();
    toolbar.selectAllButton()->trigger();
    toolbar.clearAllButton()->trigger();
    toolbar.cancelButton()->trigger();
    EXPECT_EQ(log->calls, (QStringList{u"edit"_qs, u"all"_qs, u"clear"_qs, u"cancel"_qs}));
    // Entering edit mode locks and cancelling unlocks. Selecting all and clearing all happen
    // within edit mode and do not touch the lock.
    EXPECT_EQ(locks, (std::vector<bool>{true, false}));
    toolbar.setSwitchLock({});
    EXPECT_EQ(toolbar.selectAllButton()->title(), u"Select all"_qs);

    // Bulk work: busy over the navigation controller, then a fading success, or an alert.
    bool ran = false;
    // The work is run inside this call, so its effect is visible on the next line, while the busy
    // status stays up until the operation is reported as finished.
    toolbar.startOperation([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(toolbar.statusView()->superview(), navigation->view());
    EXPECT_TRUE(toolbar.statusView()->hasBusyIndicator());
    toolbar.finishOperation(true, u"Moved"_qs, u"Can't Move"_qs);
    // A success keeps the status on screen for a while to show its message. It then removes
    // itself, so the wait has a longer limit than the others.
    EXPECT_EQ(toolbar.statusView()->superview(), navigation->view());
    ASSERT_TRUE(testsupport::waitUntil([&] { return toolbar.statusView()->superview() == nullptr; }, 8));
    // An empty block is accepted: the status is shown all the same and the operation can be
    // finished as usual.
    toolbar.startOperation({});
    toolbar.finishOperation(false, u"The server refused."_qs, u"Can't Move"_qs);
    // A failure takes the status away at once, without a fade, because the alert gives the
    // message. The third argument is the alert's title.
    EXPECT_EQ(toolbar.statusView()->superview(), nullptr);
    const auto alerts = AlertView::visibleAlertViews();
    // The number is asserted before the first alert is used, as front() on an empty list is
    // undefined.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->title(), u"Can't Move"_qs);

    // The status line sits between two flexible spaces.
    FolderStatusToolbarController status;
    const auto& statusItems = status.toolbarItems();
    ASSERT_EQ(statusItems.size(), 3u);
    EXPECT_EQ(statusItems[1], status.statusLabel());
    status.setStatusSyncMessage(u"Updated Just Now"_qs);
    // The status item wraps a Label. The helper's result is asserted before use because it is a
    // pointer that may be null.
    Label* line = ToolbarController::uiLabelFromNavLabel(*status.statusLabel());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), u"Updated Just Now"_qs);
    EXPECT_GT(line->frame().width(), 0);
    // The width must be a whole number of points, also after the message has changed the label's
    // size.
    EXPECT_EQ(line->frame().width(), std::round(line->frame().width()));

    // Secondary targets: in order, not after release or removal.
    MultiActionBarButtonItem multi;
    QStringList heard;
    // The two integers serve only as owners whose lifetime can be ended; their values are not
    // used.
    auto a = std::make_shared<int>(1), b = std::make_shared<int>(2);
    multi.addSecondaryTarget(a, u"refresh"_qs, [&](MultiActionBarButtonItem&) { heard << u"a"_qs; });
    multi.addSecondaryTarget(b, u"refresh"_qs, [&](MultiActionBarButtonItem&) { heard << u"b"_qs; });
    multi.notifySecondaryTargets();
    EXPECT_EQ(heard, (QStringList{u"a"_qs, u"b"_qs}));
    // Releasing the owner is enough to end its interest: the item holds no share in it, so the
    // registration is dead although it is still stored.
    b.reset();
    // The action name does not match the one a registered, so a stays. The released b is cleared
    // out during the same call, which takes the count from 2 to 1.
    multi.removeSecondaryTarget(a, u"other"_qs); // drops the released one only
    EXPECT_EQ(multi.secondaryTargetCount(), 1);
    multi.removeSecondaryTarget(a, u"refresh"_qs);
    EXPECT_EQ(multi.secondaryTargetCount(), 0);
}

} // namespace options_motion_test
