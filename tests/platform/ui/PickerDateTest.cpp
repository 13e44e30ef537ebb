// Picker wheels and the date picker, turned by real mouse events (drags, flicks, taps, the mouse
// wheel) in an offscreen window; text fields whose input view is a date picker, docked by the
// window in the keyboard's place with the keyboard notices. Screenshots of the date picker docked
// on a phone, inline on a tablet and right to left.
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Device.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace picker_date_test {

using namespace ui;

namespace {

struct PickerDate : ::testing::Test {
    void SetUp() override { show(QSizeF(375, 667)); }
    void TearDown() override {
        if (window && window->firstResponder())
            window->firstResponder()->resignFirstResponder();
        root.reset();
        window.reset();
        Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
        Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
        testsupport::drainMainQueue();
    }
    void show(const QSizeF& size) {
        window = std::make_shared<Window>(QRectF(QPointF(), size));
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void add(const std::shared_ptr<View>& view) {
        root->view()->addSubview(view);
        window->layoutIfNeeded();
    }
    QPointF centreOf(View& view) { return view.convertPointToView(view.bounds().center(), nullptr); }
    // A slow drag of `rows` rows (up: later rows come into the band) that rests before letting go.
    void turnSlowly(View& wheel, double rows, double rowHeight = PickerView::kDefaultRowHeight) {
        const QPointF from = centreOf(wheel);
        uitest::Finger finger(*window, from);
        finger.moveTo(from - QPointF(0, rows * rowHeight), 6, 16);
        QTest::lastMouseTimestamp += 150; // the finger rests before it lets go: no speed left
        finger.release();
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
};

// Rows given as titles per component; records the delegate's selections.
struct Wheels : PickerViewDataSource, PickerViewDelegate {
    std::vector<QStringList> rows;
    std::vector<std::pair<qsizetype, qsizetype>> selected; // (row, component)
    qsizetype numberOfComponentsInPickerView(PickerView&) override { return qsizetype(rows.size()); }
    qsizetype numberOfRowsInComponent(PickerView&, qsizetype c) override { return rows[size_t(c)].size(); }
    std::optional<QString> titleForRow(PickerView&, qsizetype r, qsizetype c) override {
        return rows[size_t(c)].value(r);
    }
    void didSelectRow(PickerView&, qsizetype r, qsizetype c) override { selected.push_back({r, c}); }
};

QStringList numbered(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QString::number(i);
    return list;
}

fnd::TimeZone berlin() {
    return *fnd::TimeZone::withName(u"Europe/Berlin"_qs);
}

fnd::Date at(int year, int month, int day, int hour, int minute, int second = 0) {
    fnd::Calendar calendar(fnd::Locale(u"en_US"_qs), berlin());
    fnd::DateComponents c;
    c.year = year;
    c.month = month;
    c.day = day;
    c.hour = hour;
    c.minute = minute;
    c.second = second;
    return *calendar.dateFromComponents(c);
}

QString text(fnd::Date date) {
    fnd::DateFormatter f;
    f.setLocale(fnd::Locale(u"en_US"_qs));
    f.setTimeZone(berlin());
    f.setDateFormat(u"yyyy-MM-dd HH:mm:ss"_qs);
    return f.stringFromDate(date);
}

std::shared_ptr<DatePicker> picker(DatePickerMode mode, const QString& locale = u"en_US"_qs) {
    auto p = std::make_shared<DatePicker>();
    p->setLocale(fnd::Locale(locale));
    p->setTimeZone(berlin());
    p->setDatePickerMode(mode);
    return p;
}

QStringList wheelNames(DatePicker& p) {
    QStringList names;
    for (qsizetype c = 0; c < p.pickerView()->numberOfComponents(); ++c)
        names << p.pickerView()->wheelForComponent(c)->accessibilityIdentifier().remove(u"DatePicker"_qs);
    return names;
}

View* wheelNamed(DatePicker& p, const QString& name) {
    for (qsizetype c = 0; c < p.pickerView()->numberOfComponents(); ++c)
        if (View* wheel = p.pickerView()->wheelForComponent(c); wheel->accessibilityIdentifier() == name)
            return wheel;
    return nullptr;
}

} // namespace

// A slow drag moves the wheel by as many rows as the finger went; a quick flick runs on and still
// settles on a whole row; a tap below the band brings that row in; the mouse wheel steps a row.
// Only the user's turns are reported, once each, after the wheel settled.
TEST_F(PickerDate, WheelsTurnSettleAndReportUserTurnsOnly) {
    auto wheels = std::make_shared<Wheels>();
    wheels->rows = {numbered(40), numbered(3)};
    auto pickerView = std::make_shared<PickerView>(QRectF(0, 100, 375, 216));
    pickerView->setDataSource(wheels);
    pickerView->setDelegate(wheels);
    add(pickerView);
    View* first = pickerView->wheelForComponent(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pickerView->selectedRowInComponent(0), 0);

    turnSlowly(*first, 2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return wheels->selected.size() == 1; }));
    EXPECT_EQ(wheels->selected.back(), (std::pair<qsizetype, qsizetype>{2, 0}));
    EXPECT_EQ(pickerView->selectedRowInComponent(0), 2);

    // A flick of three rows in 48 ms runs on well past them and stops on a row.
    {
        const QPointF from = centreOf(*first);
        uitest::Finger finger(*window, from);
        finger.moveTo(from - QPointF(0, 3 * PickerView::kDefaultRowHeight), 3, 16);
        finger.release();
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return wheels->selected.size() == 2; }));
    const qsizetype flung = pickerView->selectedRowInComponent(0);
    EXPECT_GT(flung, 2 + 3);
    EXPECT_EQ(wheels->selected.back().first, flung);
    View* inBand = pickerView->viewForRow(flung, 0);
    ASSERT_NE(inBand, nullptr);
    EXPECT_NEAR(inBand->frame().center().y(), first->bounds().height() / 2, 1.0);

    // A tap one row below the band.
    uitest::tapAt(*window, centreOf(*first) + QPointF(0, PickerView::kDefaultRowHeight));
    ASSERT_TRUE(testsupport::waitUntil([&] { return wheels->selected.size() == 3; }));
    EXPECT_EQ(pickerView->selectedRowInComponent(0), flung + 1);

    // The mouse wheel, one notch up: the row before.
    QWheelEvent notch(first->mapFromGlobal(window->mapToGlobal(centreOf(*first).toPoint())).toPointF(),
                      window->mapToGlobal(centreOf(*first)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(first, &notch);
    ASSERT_TRUE(testsupport::waitUntil([&] { return wheels->selected.size() == 4; }));
    EXPECT_EQ(pickerView->selectedRowInComponent(0), flung);

    // In code: no report. Past the end: the last row.
    pickerView->selectRow(39, 0, false);
    pickerView->selectRow(1, 1, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return pickerView->selectedRowInComponent(1) == 1; }));
    turnSlowly(*first, -1);
    turnSlowly(*pickerView->wheelForComponent(1), 5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return wheels->selected.size() == 6; }));
    EXPECT_EQ(pickerView->selectedRowInComponent(0), 38);
    EXPECT_EQ(pickerView->selectedRowInComponent(1), 2);
}

// Components stand left to right, mirrored right to left; a repeating component turns past its
// last row to the first.
TEST_F(PickerDate, ComponentsMirrorAndRepeatingWheelsWrap) {
    auto wheels = std::make_shared<Wheels>();
    wheels->rows = {numbered(4), numbered(4)};
    for (const auto direction : {LayoutDirection::LeftToRight, LayoutDirection::RightToLeft}) {
        Application::sharedApplication().setUserInterfaceLayoutDirection(direction);
        auto pickerView = std::make_shared<PickerView>(QRectF(0, 100, 375, 216));
        pickerView->setDataSource(wheels);
        pickerView->setDelegate(wheels);
        pickerView->setRepeatsRows(1, true);
        add(pickerView);
        const bool rtl = direction == LayoutDirection::RightToLeft;
        EXPECT_EQ(pickerView->wheelForComponent(0)->frame().center().x() <
                      pickerView->wheelForComponent(1)->frame().center().x(),
                  !rtl);
        pickerView->selectRow(3, 1, false);
        turnSlowly(*pickerView->wheelForComponent(1), 2);
        ASSERT_TRUE(testsupport::waitUntil([&] { return pickerView->selectedRowInComponent(1) == 1; }));
        // The non-repeating wheel stops at its last row.
        turnSlowly(*pickerView->wheelForComponent(0), 6);
        ASSERT_TRUE(testsupport::waitUntil([&] { return pickerView->selectedRowInComponent(0) == 3; }));
        pickerView->removeFromSuperview();
    }
}

// The wheels follow the locale: their order and the 12- or 24-hour clock.
TEST_F(PickerDate, DatePickerWheelsFollowModeAndLocale) {
    struct Case {
        DatePickerMode mode;
        QString locale;
        QStringList wheels;
    };
    const Case cases[] = {
        {DatePickerMode::Time, u"en_US"_qs, {u"HourWheel"_qs, u"MinuteWheel"_qs, u"AmPmWheel"_qs}},
        {DatePickerMode::Time, u"de_DE"_qs, {u"HourWheel"_qs, u"MinuteWheel"_qs}},
        {DatePickerMode::Time, u"ko_KR"_qs, {u"AmPmWheel"_qs, u"HourWheel"_qs, u"MinuteWheel"_qs}},
        {DatePickerMode::Date, u"en_US"_qs, {u"MonthWheel"_qs, u"DayWheel"_qs, u"YearWheel"_qs}},
        {DatePickerMode::Date, u"de_DE"_qs, {u"DayWheel"_qs, u"MonthWheel"_qs, u"YearWheel"_qs}},
        {DatePickerMode::Date, u"ja_JP"_qs, {u"YearWheel"_qs, u"MonthWheel"_qs, u"DayWheel"_qs}},
        {DatePickerMode::DateAndTime, u"en_GB"_qs, {u"DateWheel"_qs, u"HourWheel"_qs, u"MinuteWheel"_qs}},
    };
    for (const Case& c : cases) {
        auto p = picker(c.mode, c.locale);
        EXPECT_EQ(wheelNames(*p), c.wheels) << c.locale.toStdString();
    }
    // The titles in the band: a 12-hour clock says "10" and "AM"; the date wheel says "Today".
    auto time = picker(DatePickerMode::DateAndTime);
    time->setDate(fnd::Date::now());
    time->setFrame(QRectF(0, 100, 375, 216));
    add(time);
    auto titleInBand = [&](const QString& wheel) {
        View* w = wheelNamed(*time, wheel);
        for (const auto& row : w->subviews())
            if (!row->isHidden() && std::abs(row->frame().center().y() - w->bounds().height() / 2) < 1)
                return static_cast<Label*>(row.get())->text();
        return QString();
    };
    EXPECT_EQ(titleInBand(u"DatePickerDateWheel"_qs), u"Today");
    time->setDate(at(2024, 3, 12, 22, 5));
    EXPECT_EQ(titleInBand(u"DatePickerDateWheel"_qs), u"Tue, Mar 12");
    EXPECT_EQ(titleInBand(u"DatePickerHourWheel"_qs), u"10");
    EXPECT_EQ(titleInBand(u"DatePickerMinuteWheel"_qs), u"05");
    EXPECT_EQ(titleInBand(u"DatePickerAmPmWheel"_qs), u"PM");
}

// Dragging the minute wheel two rows moves the time two steps of the minute interval, with one
// change report; the seconds go; a day turned past the month's end comes back to its last day; the
// date mode keeps the time of day.
TEST_F(PickerDate, DatePickerStepsAndReportsEachSettle) {
    struct Case {
        int interval;
        double rows;
        QString expected;
    };
    const Case cases[] = {
        {1, 2, u"2024-03-10 10:09:00"_qs},
        {5, 2, u"2024-03-10 10:15:00"_qs},  // 10:07 shows as 10:05; two steps on
        {30, 1, u"2024-03-10 10:30:00"_qs}, // 10:00, one step on
        {5, -3, u"2024-03-10 10:50:00"_qs}, // minutes turn round; the hour stays
    };
    for (const Case& c : cases) {
        auto p = picker(DatePickerMode::Time, u"de_DE"_qs);
        p->setMinuteInterval(c.interval);
        p->setDate(at(2024, 3, 10, 10, 7, 42));
        p->setFrame(QRectF(0, 200, 375, 216));
        int changes = 0;
        p->addAction(ControlEventValueChanged, [&changes](Control&) { ++changes; });
        add(p);
        EXPECT_EQ(text(p->date()), u"2024-03-10 10:07:42") << "kept until the user turns a wheel";
        turnSlowly(*wheelNamed(*p, u"DatePickerMinuteWheel"_qs), c.rows);
        ASSERT_TRUE(testsupport::waitUntil([&] { return changes == 1; })) << c.interval;
        EXPECT_EQ(text(p->date()), c.expected) << c.interval;
        p->removeFromSuperview();
    }

    auto date = picker(DatePickerMode::Date);
    date->setDate(at(2023, 1, 31, 9, 45, 12));
    date->setFrame(QRectF(0, 200, 375, 216));
    int changes = 0;
    date->addAction(ControlEventValueChanged, [&changes](Control&) { ++changes; });
    add(date);
    turnSlowly(*wheelNamed(*date, u"DatePickerMonthWheel"_qs), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(text(date->date()), u"2023-02-28 09:45:12");
    // The day wheel turned back to the 28th.
    ASSERT_TRUE(testsupport::waitUntil([&] { return date->pickerView()->selectedRowInComponent(1) == 27; }));
}

// Rows out of range are grey; a wheel let go there turns back and the date is the limit; the
// limit set in code moves the date without a report.
TEST_F(PickerDate, DatePickerKeepsWithinItsLimits) {
    auto p = picker(DatePickerMode::DateAndTime, u"de_DE"_qs);
    p->setMinuteInterval(5);
    p->setDate(at(2024, 5, 20, 12, 0));
    int changes = 0;
    p->addAction(ControlEventValueChanged, [&changes](Control&) { ++changes; });
    p->setMinimumDate(at(2024, 5, 20, 11, 30));
    p->setMaximumDate(at(2024, 5, 21, 18, 0));
    p->setFrame(QRectF(0, 200, 375, 216));
    add(p);
    EXPECT_EQ(changes, 0);
    auto colourOfRow = [&](const QString& wheel, qsizetype row) {
        View* view =
            p->pickerView()->viewForRow(row, wheelNames(*p).indexOf(QString(wheel).remove(u"DatePicker"_qs)));
        auto* label = dynamic_cast<Label*>(view);
        return label ? label->attributedText().attributesAtIndex(0).foregroundColor : QColor();
    };
    EXPECT_EQ(colourOfRow(u"DatePickerHourWheel"_qs, 10), QColor(0xB4, 0xB4, 0xB4)); // 10:xx is before 11:30
    EXPECT_EQ(colourOfRow(u"DatePickerHourWheel"_qs, 11), QColor(Qt::black));

    // Back two hours: 10:00 is before the minimum, so the picker settles on 11:30.
    turnSlowly(*wheelNamed(*p, u"DatePickerHourWheel"_qs), -2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(text(p->date()), u"2024-05-20 11:30:00");
    ASSERT_TRUE(testsupport::waitUntil([&] { return p->pickerView()->selectedRowInComponent(1) == 11; }));

    // Three days on: past the maximum, the maximum.
    turnSlowly(*wheelNamed(*p, u"DatePickerDateWheel"_qs), 3);
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes == 2; }));
    EXPECT_EQ(text(p->date()), u"2024-05-21 18:00:00");

    // No limit any more: the date stays; a minimum later than the date moves it, silently.
    p->setMaximumDate(std::nullopt);
    p->setMinimumDate(at(2024, 6, 1, 8, 0));
    EXPECT_EQ(text(p->date()), u"2024-06-01 08:00:00");
    EXPECT_EQ(changes, 2);
}

// A field whose input view is a date picker: tapped, the window docks the picker at its bottom
// edge in the keyboard's place (with the accessory above it) and posts the keyboard notices with
// that frame; another field without one takes it away again. Screenshots on a phone, on a tablet
// and right to left.
TEST_F(PickerDate, InputViewsDockWhereTheKeyboardWouldBe) {
    std::vector<std::pair<QString, QRectF>> notices;
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto shown = center.addObserverForName(
        QString::fromUtf16(kKeyboardWillShowNotification), nullptr, nullptr, [&](const fnd::Notification& n) {
            notices.push_back({u"show"_qs, Keyboard::frameEnd(n.userInfo)});
        });
    auto hidden = center.addObserverForName(
        QString::fromUtf16(kKeyboardWillHideNotification), nullptr, nullptr, [&](const fnd::Notification& n) {
            notices.push_back({u"hide"_qs, Keyboard::frameEnd(n.userInfo)});
        });
    for (const uitest::Look& look : uitest::kPhoneTabletAndRightToLeft) {
        notices.clear();
        const uitest::LookSetUp scoped(look);
        show(look.screenSize());
        const double width = look.screenSize().width();
        auto dateField = std::make_shared<TextField>(QRectF(16, 100, width - 32, 36));
        dateField->setBorderStyle(TextBorderStyle::RoundedRect);
        dateField->setText(u"20.05.2024 12:00"_qs);
        auto datePicker = picker(DatePickerMode::DateAndTime, u"de_DE"_qs);
        datePicker->setMinuteInterval(5);
        datePicker->setDate(at(2024, 5, 20, 12, 0));
        datePicker->setBackgroundColor(QColor(0xF7, 0xF7, 0xF7));
        dateField->setInputView(datePicker);
        auto accessory = std::make_shared<View>(QRectF(0, 0, 10, 44));
        accessory->setBackgroundColor(QColor(0xD1, 0xD5, 0xDB));
        accessory->setAccessibilityIdentifier(u"Accessory"_qs);
        dateField->setInputAccessoryView(accessory);
        auto plainField = std::make_shared<TextField>(QRectF(16, 150, width - 32, 36));
        plainField->setBorderStyle(TextBorderStyle::RoundedRect);
        add(dateField);
        add(plainField);

        uitest::tap(*dateField);
        ASSERT_TRUE(dateField->isEditing());
        const QRectF docked(0, look.screenSize().height() - 216 - 44, width, 260);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], (std::pair<QString, QRectF>{u"show"_qs, docked}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return window->inputViewHost()->frame() == docked; }));
        EXPECT_EQ(datePicker->window(), window.get());
        EXPECT_EQ(datePicker->frame(), QRectF(0, 44, width, 216));
        EXPECT_EQ(accessory->frame(), QRectF(0, 0, width, 44));
        // The docked picker works as any other: a wheel turned reaches the field's screen.
        int changes = 0;
        datePicker->addAction(ControlEventValueChanged, [&changes](Control&) { ++changes; });
        turnSlowly(*wheelNamed(*datePicker, u"DatePickerMinuteWheel"_qs), 2);
        ASSERT_TRUE(testsupport::waitUntil([&] { return changes == 1; }));
        EXPECT_EQ(text(datePicker->date()), u"2024-05-20 12:10:00");
        uitest::saveScreenshot(*window, u"date_picker_input_"_qs + look.name());

        // The keyboard's field: the picker goes.
        uitest::tap(*plainField);
        ASSERT_TRUE(plainField->isEditing());
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_EQ(notices[1].first, u"hide");
        EXPECT_EQ(window->inputViewHost(), nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return datePicker->window() == nullptr; }));
        plainField->resignFirstResponder();
    }
}

} // namespace picker_date_test
