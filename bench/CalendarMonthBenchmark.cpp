// The calendar's month view over a month holding about 2,000 occurrences (65 daily series, each
// expanded into stored occurrences for every day of the month, as a sync stores them), in the same
// run as a plain widget painting the same month; the ratio is reported, not asserted. Ours: the
// calendar screen made in the month context, its month's items fetched, the grid's tiles laid out and
// the window drawn once. The reference: a QWidget of the screen's size that is given the bare
// occurrence starts of the month (the series' rules expanded once, before its timing: no store, no
// model, no objects), sorts them into the days and paints what the month screen shows: the weekday
// names, the six weeks of tiles with their day numbers (bold on a day with events, grey outside the
// month, a filled circle on the selected day, a ring on today) and the selected day's events (subject,
// time and location a row) below the grid. Until now the reference was the series' occurrences made
// as objects, as the store makes them when a series is synced; it is still measured and printed beside
// ("expansion"), and so is the expansion of the bare starts alone. Each side is measured in several
// passes made in turn, their medians compared.
// Aim: at most 3x.
#include "CalendarBenchServices.h"
#include "ScreenBenchmark.h"
#include "calendar/CalendarItem.h"
#include "calendar/MeetingRecurrence.h"
#include "calendar/RecurrenceProcessor.h"
#include "platform/foundation/DateFormatter.h"
#include "ui/calendar/CalendarViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "util/CalendarSharedCalendar.h"
#include "util/UserDefaultsTKUtils.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

namespace {

constexpr int kSeries = 65;

struct Store : benchsupport::ScreenStore {
    std::shared_ptr<Folder> calendar;
    std::vector<CalendarItemPtr> series;
    fnd::Date monthStart;
    fnd::Date monthEnd;
    int occurrences = 0;
};

void fill(Store& s) {
    // The screen as it opens after its first showing: the personal calendar's prompt was answered.
    UserDefaultsTKUtils::setEnablePersonalCalendarOverlayAlertShown(true);
    auto context = s.stack->managedObjectContext();
    s.calendar = s.addFolder(u"Calendar"_qs, u"calendar"_qs, FolderTypeCalendar);
    // This month, in local time: the screen opens on today.
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    s.monthStart = fnd::Date::fromMSecsSinceEpoch(first.startOfDay().toMSecsSinceEpoch());
    s.monthEnd = fnd::Date::fromMSecsSinceEpoch(first.addMonths(1).startOfDay().toMSecsSinceEpoch());
    const int days = first.daysInMonth();
    for (int i = 0; i < kSeries; ++i) {
        auto item = CalendarItem::insertInManagedObjectContext(context);
        const QDateTime start(first, QTime(7 + (i % 12), (i / 12) * 10));
        item->setItemId(u"series-%1"_qs.arg(i));
        item->setUid(u"uid-series-%1"_qs.arg(i));
        item->setSubject(u"Daily check-in %1"_qs.arg(i));
        item->setLocation(u"Room %1"_qs.arg(i % 9));
        item->setStart(fnd::Date::fromMSecsSinceEpoch(start.toMSecsSinceEpoch()));
        item->setEnd(fnd::Date::fromMSecsSinceEpoch(start.addSecs(1800).toMSecsSinceEpoch()));
        item->setResponseType(1);
        item->setMeetingStatus(0);
        auto recurrence = MeetingRecurrence::insertInManagedObjectContext(context);
        recurrence->setMeetingReccurrenceType(0); // daily
        recurrence->setInterval(1);
        recurrence->setOccurences(days);
        item->setRecurrence(recurrence);
        item->setExchangeAccount(s.account);
        item->setFolder(s.calendar);
        item->generateOccurrences();
        s.series.push_back(item);
    }
    s.saveAndLogOn("series");
}

double monthViewMs(Store& s, QImage* shot = nullptr) {
    QElapsedTimer timer;
    timer.start();
    benchsupport::ScreenWindow window;
    auto calendar = std::make_shared<CalendarViewController>(CalendarContextMonth, s.account->accountId(),
                                                             benchsupport::calendarServices());
    window.show(std::make_shared<AppNavigationController>(calendar));
    const double ms = benchsupport::elapsedMs(timer);
    if (shot)
        *shot = window.image();
    // What the screen queued for the main thread runs before the next pass, as an event loop would.
    QCoreApplication::sendPostedEvents();
    int shown = 0;
    for (const auto& item : calendar->monthlyItems())
        if (item->start() && *item->start() >= s.monthStart && *item->start() < s.monthEnd &&
            item->isOccurrence())
            ++shown;
    if (shown != s.occurrences) {
        std::fprintf(stderr, "the month view holds %d of the month's %d occurrences\n", shown, s.occurrences);
        std::exit(1);
    }
    return ms;
}

// The expansion as the store makes it: every series' occurrences for the month made as objects in a
// context of their own (not saved), from the series' rule.
double expansionMs(Store& s, int* count) {
    const auto context = ManagedObjectContextUtils::createContext();
    std::vector<CalendarItemPtr> series;
    for (const auto& item : s.series)
        series.push_back(
            std::dynamic_pointer_cast<CalendarItem>(context->existingObjectWithID(item->objectID())));
    const size_t before = context->insertedObjects().size();
    QElapsedTimer timer;
    timer.start();
    for (const auto& item : series)
        item->generateOccurrences();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *count = int(context->insertedObjects().size() - before);
    return ms;
}

// The occurrence starts alone, without objects.
double startsMs(Store& s) {
    QElapsedTimer timer;
    timer.start();
    size_t total = 0;
    for (const auto& item : s.series)
        total += RecurrenceProcessor::generateMeetingOccurrenceStartDatesForMeetingFromDateToDate(
                     *item, s.monthStart, s.monthEnd)
                     .size();
    benchmark::DoNotOptimize(total);
    return double(timer.nsecsElapsed()) / 1e6;
}

// The month as the plain widget paints it: what it is given besides the starts (the weekday names in
// the calendar's order, the title, the time format), the days that hold events, the selected day's
// events.
struct PlainMonth {
    QDate first;
    QDate today;
    QString title;
    QString dayTitle;
    QStringList weekdays;
    int firstWeekday = 1; // 1: Sunday, as fnd::Calendar counts
    // Events per day of the month (index 0: the first).
    std::vector<int> eventsOnDay;
    struct Row {
        QString time, subject, duration;
    };
    std::vector<Row> selectedDay;
};

class PlainMonthWidget : public QWidget {
public:
    explicit PlainMonthWidget(const PlainMonth& month)
        : month_(month) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Qt::white);
        const double w = width();
        const QColor grey(0x66, 0x66, 0x66);
        const QColor accent(0x6b, 0x2f, 0xa8);
        // The title bar and the weekday names.
        QFont title = font();
        title.setPixelSize(17);
        painter.setFont(title);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, w, 44), Qt::AlignCenter, month_.title);
        QFont small = font();
        small.setPixelSize(12);
        painter.setFont(small);
        painter.setPen(grey);
        const double column = w / 7;
        for (int i = 0; i < 7; ++i)
            painter.drawText(QRectF(i * column, 44, column, 24), Qt::AlignCenter, month_.weekdays.value(i));
        // The weeks of tiles from the week of the first, as many as the month needs.
        const int lead = (month_.first.dayOfWeek() % 7 + 1 - month_.firstWeekday + 7) % 7;
        const QDate start = month_.first.addDays(-lead);
        const int weeks = (lead + month_.first.daysInMonth() + 6) / 7;
        QFont light = font();
        light.setPixelSize(18);
        light.setWeight(QFont::Light);
        QFont bold = light;
        bold.setWeight(QFont::Bold);
        const double top = 68;
        const double rowHeight = column;
        for (int i = 0; i < weeks * 7; ++i) {
            const QDate day = start.addDays(i);
            const QRectF tile(int(i % 7) * column, top + int(i / 7) * rowHeight, column, rowHeight);
            const QRectF badge(tile.center().x() - 15, tile.center().y() - 15, 30, 30);
            const bool inMonth = day.month() == month_.first.month();
            const bool marked = inMonth && month_.eventsOnDay[size_t(day.day() - 1)] > 0;
            const bool selected = day == month_.today;
            QColor text = inMonth ? QColor(0x33, 0x33, 0x33) : QColor(0xaa, 0xaa, 0xaa);
            if (marked)
                text = accent;
            if (selected) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(accent);
                painter.drawEllipse(badge);
                text = Qt::white;
            }
            if (day == month_.today) {
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(accent, 1));
                painter.drawEllipse(badge.adjusted(-1.5, -1.5, 1.5, 1.5));
            }
            painter.setFont(marked ? bold : light);
            painter.setPen(text);
            painter.drawText(badge, Qt::AlignCenter, QString::number(day.day()));
        }
        // The selected day's title and its events below the grid, a row each while they fit, above
        // the toolbar.
        double y = top + weeks * rowHeight + 2;
        painter.setPen(QColor(0xdd, 0xdd, 0xdd));
        painter.drawLine(QPointF(0, y), QPointF(w, y));
        painter.setFont(small);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(16, y, w - 32, 28), Qt::AlignLeft | Qt::AlignVCenter, month_.dayTitle);
        y += 30;
        const double bottom = height() - 44;
        QFont time = font();
        time.setPixelSize(22);
        QFont subject = font();
        subject.setPixelSize(15);
        for (const PlainMonth::Row& row : month_.selectedDay) {
            if (y >= bottom)
                break;
            const double h = std::min(96.0, bottom - y);
            painter.fillRect(QRectF(16, y + 4, 3, h - 8), accent);
            painter.setFont(time);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(24, y + 8, w - 120, 30), Qt::AlignLeft | Qt::AlignVCenter, row.time);
            painter.setFont(small);
            painter.setPen(grey);
            painter.drawText(QRectF(w - 100, y + 8, 84, 30), Qt::AlignRight | Qt::AlignVCenter, row.duration);
            painter.setFont(subject);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(24, y + 40, w - 40, 22), Qt::AlignLeft | Qt::AlignVCenter, row.subject);
            y += 97;
        }
        // The toolbar.
        painter.fillRect(QRectF(0, bottom, w, 44), QColor(0xf7, 0xf7, 0xf7));
        painter.setFont(small);
        painter.setPen(grey);
        painter.drawText(QRectF(0, bottom, w, 44), Qt::AlignCenter,
                         QStringLiteral("Pull to refresh this folder."));
    }

private:
    const PlainMonth& month_;
};

// The bare starts of every series in the month, with the series they belong to, and what the plain
// widget is given besides: the month's texts in the calendar's locale.
struct BareStarts {
    std::vector<std::pair<const CalendarItem*, fnd::Date>> starts;
    PlainMonth month;
};

BareStarts bareStarts(Store& s) {
    BareStarts bare;
    const QDate today = QDate::currentDate();
    bare.month.first = QDate(today.year(), today.month(), 1);
    bare.month.today = today;
    bare.month.firstWeekday = CalendarSharedCalendar::sharedCalendar().firstWeekday();
    const QStringList symbols = fnd::DateFormatter().shortWeekdaySymbols();
    for (int k = 0; k < 7; ++k)
        bare.month.weekdays << symbols.value((bare.month.firstWeekday - 1 + k) % 7);
    bare.month.title = QLocale(QLocale::English).toString(today, u"MMM yyyy"_qs);
    bare.month.dayTitle = QLocale(QLocale::English).toString(today, u"dddd, MMMM d"_qs).toUpper();
    for (const auto& item : s.series)
        for (const fnd::Date& start :
             RecurrenceProcessor::generateMeetingOccurrenceStartDatesForMeetingFromDateToDate(
                 *item, s.monthStart, s.monthEnd))
            if (start < s.monthEnd)
                bare.starts.emplace_back(item.get(), start);
    return bare;
}

// The plain widget's pass: the starts sorted into the days, the selected day's rows made (its events
// in the order of their starts), the widget made, shown and painted once into an image. `events`:
// how many starts fell into the month's days.
double plainMonthMs(const BareStarts& bare, int* events, QImage* shot = nullptr) {
    QElapsedTimer timer;
    timer.start();
    PlainMonth month = bare.month;
    const QDate today = month.today;
    month.eventsOnDay.assign(size_t(month.first.daysInMonth()), 0);
    std::vector<std::pair<qint64, const CalendarItem*>> todays;
    int counted = 0;
    for (const auto& [item, start] : bare.starts) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(start.msecsSinceEpoch());
        if (local.date().year() != today.year() || local.date().month() != today.month())
            continue;
        ++month.eventsOnDay[size_t(local.date().day() - 1)];
        ++counted;
        if (local.date() == today)
            todays.emplace_back(start.msecsSinceEpoch(), item);
    }
    std::sort(todays.begin(), todays.end());
    for (const auto& [start, item] : todays) {
        const qint64 minutes =
            item->start() && item->end()
                ? (item->end()->msecsSinceEpoch() - item->start()->msecsSinceEpoch()) / 60000
                : 0;
        month.selectedDay.push_back({QDateTime::fromMSecsSinceEpoch(start).time().toString(u"h:mm AP"_qs),
                                     item->subject(), QString::number(minutes) + u" min"_qs});
    }
    PlainMonthWidget widget(month);
    widget.resize(benchsupport::kPhoneScreen);
    widget.show();
    QImage image(benchsupport::kPhoneScreen, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    widget.render(&painter);
    painter.end();
    const double ms = benchsupport::elapsedMs(timer);
    *events = counted;
    if (shot)
        *shot = image;
    return ms;
}

Store* gStore = nullptr;

void BM_MonthViewOf2000OccurrencesAgainstTheExpansion(benchmark::State& state) {
    expansionMs(*gStore, &gStore->occurrences);
    if (gStore->occurrences < 2000) {
        std::fprintf(stderr, "the month holds %d occurrences\n", gStore->occurrences);
        std::exit(1);
    }
    // The bare starts, made once: the plain widget is given them.
    const BareStarts bare = bareStarts(*gStore);
    // A first pass of each warms the caches (fonts, the store's pages), then the measured ones.
    QImage ours, plain;
    (void)monthViewMs(*gStore, &ours);
    int painted = 0;
    (void)plainMonthMs(bare, &painted, &plain);
    benchsupport::saveScreenImage(ours, u"month_view"_qs);
    benchsupport::saveScreenImage(plain, u"month_view_plain_widget"_qs);
    if (painted != gStore->occurrences) {
        std::fprintf(stderr, "the plain widget painted %d of the month's %d occurrences\n", painted,
                     gStore->occurrences);
        std::exit(1);
    }
    std::vector<double> months, plains, expansions, startTimes;
    int count = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < benchsupport::kFirstScreenPasses; ++pass) {
            months.push_back(monthViewMs(*gStore));
            plains.push_back(plainMonthMs(bare, &painted));
            expansions.push_back(expansionMs(*gStore, &count));
            startTimes.push_back(startsMs(*gStore));
        }
    }
    const double month = benchsupport::median(months);
    const double plainMs = benchsupport::median(plains);
    const double expansion = benchsupport::median(expansions);
    const double starts = benchsupport::median(startTimes);
    state.counters["occurrences"] = count;
    state.counters["month_view_ms"] = month;
    state.counters["plain_widget_ms"] = plainMs;
    state.counters["expansion_ms"] = expansion;
    state.counters["starts_only_ms"] = starts;
    state.counters["ratio"] = plainMs > 0 ? month / plainMs : 0;
    state.counters["ratio_to_expansion"] = expansion > 0 ? month / expansion : 0;
    benchsupport::addSummaryLine(
        "Month of %d occurrences: month view %.2f ms, plain widget painting the same tiles from the bare "
        "starts %.2f ms, ratio %.2f (aim: at most 3); against the expansion into objects (the reference "
        "until now) %.2f ms, ratio %.2f; the bare starts alone %.2f ms.",
        count, month, plainMs, plainMs > 0 ? month / plainMs : 0, expansion,
        expansion > 0 ? month / expansion : 0, starts);
}
BENCHMARK(BM_MonthViewOf2000OccurrencesAgainstTheExpansion)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runScreenBenchmarks(argc, argv, gStore, fill);
}
