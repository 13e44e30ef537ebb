// The toolkit's date and search pieces: the directed date picker as the input view of a date row
// being edited (the picked date rewrites the field), the date picker's default height by the
// window's traits, and the standard search bar with its looks, driven through a search display at
// the largest text size. Real taps, drags and keys offscreen; screenshots of the docked date row
// picker on a phone, right to left, and of the standard bar at the largest text size.
#include "TestSupport.h"
#include "ToolkitScreen.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TableViewController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DirectedDatePicker.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SearchBarUtils.h"
#include "ui/toolkit/ValueControllerCells.h"
#include "ui/toolkit/ViewUtils.h"

#include <QtWidgets/QLineEdit>

namespace date_search_toolkit_test {

using namespace ui;
using toolkit_screen::ScreenFixture;

namespace {

fnd::TimeZone berlin() {
    return *fnd::TimeZone::withName(u"Europe/Berlin"_qs);
}

// A date row as the contact screen lays its value cells out: the label, and the field beside it.
class DateRowCell : public TextFieldValueControllerCell {
public:
    using TextFieldValueControllerCell::TextFieldValueControllerCell;
    void layoutSubviews() override {
        TextFieldValueControllerCell::layoutSubviews();
        const QRectF b = contentView()->bounds();
        const bool rtl = Application::sharedApplication().isRightToLeft();
        textLabel()->setFrame(QRectF(rtl ? b.width() - 116 : 16, 0, 100, b.height()));
        if (TextField* field = detailTextField())
            field->setFrame(QRectF(rtl ? 16 : 124, 0, b.width() - 140, b.height()));
    }
};

// A contact-like screen with one date row in edit mode whose field the directed picker edits.
class DateRowScreen : public TableViewController, public ViewControllerValueControllerProtocol {
public:
    std::shared_ptr<DateRowCell> row;
    std::shared_ptr<DirectedDatePicker> picker;
    std::shared_ptr<fnd::DateFormatter> formatter = std::make_shared<fnd::DateFormatter>();
    std::vector<QVariant> values;
    QString initial;

    void setValueForIndexPath(const QVariant& value, const IndexPath&) override { values.push_back(value); }
    void viewDidLoad() override {
        formatter->setLocale(fnd::Locale(u"en_US"_qs));
        formatter->setTimeZone(berlin());
        formatter->setDateFormat(u"MMM d, yyyy"_qs);
        picker = std::make_shared<DirectedDatePicker>();
        picker->setLocale(fnd::Locale(u"en_US"_qs));
        picker->setDatePickerMode(DatePickerMode::Date);
        picker->setDateFormatter(formatter);
        row = std::make_shared<DateRowCell>(TableViewCellStyle::Value1);
        row->configureWithLabel(u"Birthday"_qs, initial);
        row->setDataController(sharedAs<ViewControllerValueControllerProtocol>(), {0, 0});
        row->setDirectDatePicker(picker);
        row->setEditing(true, false);
    }
    qsizetype numberOfRowsInSection(TableView&, qsizetype) override { return 1; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override {
        return row;
    }
};

struct DateSearch : ScreenFixture {
    void TearDown() override {
        Application::sharedApplication().setPreferredContentSizeCategory(
            QString::fromUtf16(kContentSizeCategoryLarge));
        Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
        ScreenFixture::TearDown();
    }
    void showScreen(const std::shared_ptr<ViewController>& screen) {
        root = screen;
        window->setRootViewController(root);
        window->layoutIfNeeded();
    }
};

View* wheelNamed(DatePicker& picker, const QString& name) {
    for (qsizetype c = 0; c < picker.pickerView()->numberOfComponents(); ++c)
        if (View* wheel = picker.pickerView()->wheelForComponent(c); wheel->accessibilityIdentifier() == name)
            return wheel;
    return nullptr;
}

} // namespace

// Editing a date row: the picker takes the keyboard's place, starts at the field's date (today for a
// text that is no date), and every date picked rewrites the whole field, which the screen gets when
// editing ends. Screenshots on a phone, in both directions.
TEST_F(DateSearch, DirectedPickerEditsTheDateRow) {
    for (const auto direction : {LayoutDirection::LeftToRight, LayoutDirection::RightToLeft}) {
        Application::sharedApplication().setUserInterfaceLayoutDirection(direction);
        auto screen = std::make_shared<DateRowScreen>();
        screen->initial = u"Mar 14, 1990"_qs;
        showScreen(screen);
        TextField* field = screen->row->detailTextField();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->inputView(), screen->picker);
        uitest::tap(*field);
        ASSERT_TRUE(field->isEditing());
        EXPECT_EQ(screen->picker->superview(), window->inputViewHost());
        EXPECT_EQ(screen->picker->firstResponder(), field);
        EXPECT_EQ(screen->formatter->stringFromDate(screen->picker->date()), u"Mar 14, 1990");

        // Two days on (once the picker is in place): the field says so at once.
        ASSERT_TRUE(testsupport::waitUntil([] { return Animation::runningCount() == 0; }));
        View* days = wheelNamed(*screen->picker, u"DatePickerDayWheel"_qs);
        const QPointF from = days->convertPointToView(days->bounds().center(), nullptr);
        {
            uitest::Finger finger(*window, from);
            finger.moveTo(from - QPointF(0, 2 * PickerView::kDefaultRowHeight), 6, 16);
            QTest::lastMouseTimestamp += 150; // the finger rests before it lets go: no speed left
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return field->text() == u"Mar 16, 1990"; }));
        ASSERT_TRUE(testsupport::waitUntil([] { return Animation::runningCount() == 0; }));
        uitest::saveScreenshot(*window, direction == LayoutDirection::RightToLeft ? u"date_row_picker_rtl"_qs
                                                                                  : u"date_row_picker"_qs);
        field->resignFirstResponder();
        EXPECT_EQ(screen->picker->firstResponder(), nullptr);
        ASSERT_FALSE(screen->values.empty());
        EXPECT_EQ(screen->values.back().toString(), u"Mar 16, 1990");
        root->view()->removeFromSuperview();
    }

    // Not a date: the picker starts today.
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
    auto screen = std::make_shared<DateRowScreen>();
    screen->initial = u"sometime in spring"_qs;
    showScreen(screen);
    uitest::tap(*screen->row->detailTextField());
    EXPECT_LT(std::abs(screen->picker->date().timeIntervalSinceNow()), 60);
    EXPECT_EQ(screen->row->detailTextField()->text(), u"sometime in spring")
        << "unchanged until a date is picked";
    screen->row->detailTextField()->resignFirstResponder();
}

// 216 points, 162 where the height is compact (a phone in landscape).
TEST_F(DateSearch, DatePickerDefaultHeightFollowsTheTraits) {
    struct Case {
        UserInterfaceIdiom idiom;
        QSizeF size;
        double height;
    };
    const Case cases[] = {
        {UserInterfaceIdiom::Phone, QSizeF(375, 667), 216},
        {UserInterfaceIdiom::Phone, QSizeF(667, 375), 162},
        {UserInterfaceIdiom::Pad, QSizeF(1024, 768), 216},
        {UserInterfaceIdiom::Pad, QSizeF(320, 768), 216},
    };
    for (const Case& c : cases) {
        Device::currentDevice().setUserInterfaceIdiom(c.idiom);
        window->setFrame(QRectF(QPointF(), c.size));
        auto picker = std::make_shared<DatePicker>();
        add(picker);
        EXPECT_EQ(DatePickerUtils::defaultHeight(*picker), c.height)
            << c.size.width() << "x" << c.size.height();
        picker->removeFromSuperview();
    }
}

// The standard bar: its looks and its delegate; a toolkit bar gives the bordered look its own
// meaning; disabled, it takes no touch and fades to half. Then a search at the largest text size.
TEST_F(DateSearch, StandardSearchBarLooksAndSearches) {
    struct Delegate : SearchBarDelegate {
        int began = 0;
        void textDidBeginEditing(SearchBar&) override { ++began; }
    };
    auto delegate = std::make_shared<Delegate>();
    auto plain = SearchBarUtils::stockSearchBarWithDelegate(delegate);
    EXPECT_EQ(plain->frame(), QRectF(0, 0, 320, 44));
    EXPECT_EQ(plain->delegate(), delegate);
    EXPECT_EQ(plain->placeholder(), u"Search");
    EXPECT_EQ(plain->tintColor(), ColorUtils::AppPrimaryActionColor());
    EXPECT_EQ(plain->barTintColor(), ColorUtils::searchBarTintColor());
    EXPECT_EQ(plain->backgroundColor(), ColorUtils::searchBarBackgroundColor());
    EXPECT_EQ(plain->searchBarStyle(), SearchBarStyle::Prominent);
    EXPECT_EQ(plain->borderWidth(), 1);
    EXPECT_EQ(plain->borderColor(), ColorUtils::searchBarTintColor());

    struct EdgedBar : DynamicTypeSearchBar {
        using DynamicTypeSearchBar::DynamicTypeSearchBar;
        int resets = 0;
        void resetBorderWidthToNonZero() override { ++resets; }
    };
    auto edged = SearchBarUtils::stockSearchBarWithDelegate<EdgedBar>();
    EXPECT_EQ(edged->resets, 1);
    EXPECT_EQ(edged->borderWidth(), 0);

    add(plain);
    SearchBarUtils::animateToEnabledState(*plain, false);
    EXPECT_FALSE(plain->isUserInteractionEnabled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return std::abs(plain->alpha() - 0.5) < 1e-6; }));
    uitest::tapAt(*window, QPointF(160, 22));
    EXPECT_EQ(delegate->began, 0);
    SearchBarUtils::animateToEnabledState(*plain, true);
    uitest::tapAt(*window, QPointF(160, 22));
    EXPECT_EQ(delegate->began, 1);
    plain->resignFirstResponder();
    plain->removeFromSuperview();

    // At the largest text size, over a list: the field's text grows with it.
    Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(kContentSizeCategoryAccessibilityExtraExtraExtraLarge));
    struct List : TableViewController {
        qsizetype numberOfRowsInSection(TableView&, qsizetype) override { return 6; }
        std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& path) override {
            auto cell = std::make_shared<TableViewCell>();
            cell->textLabel()->setText(u"Message %1"_qs.arg(path.row + 1));
            cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
            return cell;
        }
    };
    auto list = std::make_shared<List>();
    showScreen(list);
    auto bar = SearchBarUtils::stockSearchBarWithDelegate<DynamicTypeSearchBar>();
    bar->setFrame(QRectF(0, 0, 375, 44));
    list->tableView()->setTableHeaderView(bar);
    auto display = std::make_shared<SearchDisplayController>(bar, list);
    window->layoutIfNeeded();
    EXPECT_GT(bar->searchField()->font().pointSize(), 12) << "larger than at the standard size";
    uitest::tap(*bar->searchField());
    ASSERT_TRUE(display->isActive());
    uitest::typeText(bar->searchField()->editor(), u"quarterly"_qs);
    ASSERT_TRUE(testsupport::waitUntil([] { return Animation::runningCount() == 0; }));
    uitest::saveScreenshot(*window, u"search_bar_stock_largest_text"_qs);
    uitest::tap(*bar->cancelButton());
    EXPECT_FALSE(display->isActive());
}

} // namespace date_search_toolkit_test
