#include "util/DateParser.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/TimeZone.h"
#include "util/DateCategory.h"

#include <functional>
#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;
using fnd::Date;
using fnd::DateFormatter;

namespace {

// A formatter shared by every thread. Its own lock serialises formatting (a formatter serves one
// thread at a time); holding it through a shared pointer keeps it alive for a caller that is
// formatting while a locale change drops it from the cache.
struct SharedFormatter {
    std::mutex mutex;
    DateFormatter formatter;

    QString stringFromDate(Date date) {
        // Taken before the zone is checked, because setting the zone changes the formatter that
        // other threads may be using.
        std::lock_guard lock(mutex);
        // Dates are shown in the device's zone of the moment, also after it changed.
        const fnd::TimeZone zone = fnd::TimeZone::localTimeZone();
        if (!(formatter.timeZone() == zone))
            formatter.setTimeZone(zone);
        return formatter.stringFromDate(date);
    }
};
using SharedFormatterPtr = std::shared_ptr<SharedFormatter>;

// The class-wide formatters and the class lock that guards making them.
struct Cache {
    // Guards the three pointers below, not the formatters they point to. It is released before
    // formatting starts, so a thread that is formatting does not hold up one fetching another
    // formatter.
    std::mutex classLock;
    SharedFormatterPtr dateToTimeFormatter;
    SharedFormatterPtr dateToDayNameAndMonthDayAndYearFormatter;
    SharedFormatterPtr weekDayDateFormatter;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

// The pointer to member picks the slot, so one function serves all three. `setUp` runs with the
// class lock held: other threads cannot fetch a half-configured formatter, but `setUp` must not
// ask for a cached formatter itself, as the mutex is not recursive and the thread would deadlock.
SharedFormatterPtr cachedFormatter(SharedFormatterPtr Cache::*slot,
                                   const std::function<void(DateFormatter&)>& setUp) {
    Cache& c = cache();
    std::lock_guard lock(c.classLock);
    SharedFormatterPtr& formatter = c.*slot;
    if (!formatter) {
        formatter = std::make_shared<SharedFormatter>();
        setUp(formatter->formatter);
    }
    return formatter;
}

SharedFormatterPtr dateToTimeFormatter() {
    return cachedFormatter(&Cache::dateToTimeFormatter, [](DateFormatter& formatter) {
        formatter.setLocale(fnd::Locale::current());
        formatter.setDateStyle(DateFormatter::Style::None);
        formatter.setTimeStyle(DateFormatter::Style::Short);
    });
}

SharedFormatterPtr dateToDayNameAndMonthDayAndYearFormatter() {
    return cachedFormatter(&Cache::dateToDayNameAndMonthDayAndYearFormatter, [](DateFormatter& formatter) {
        const fnd::Locale locale = fnd::Locale::current();
        formatter.setLocale(locale);
        QString format = DateFormatter::dateFormatFromTemplate(u"EEEE, MMMM d yyyy"_s, locale);
        // The template only names the fields; the locale decides their order and punctuation. An
        // English pattern "EEEE, MMMM d, yyyy" becomes "EEEE, MMMM d yyyy", and a pattern without
        // "d," is left as it is.
        formatter.setDateFormat(format.replace(u"d,"_s, u"d"_s));
    });
}

SharedFormatterPtr weekDayDateFormatter() {
    return cachedFormatter(&Cache::weekDayDateFormatter, [](DateFormatter& formatter) {
        const fnd::Locale locale = fnd::Locale::current();
        formatter.setLocale(locale);
        formatter.setDateFormat(DateFormatter::dateFormatFromTemplate(u"EEEE"_s, locale));
    });
}

} // namespace

DateParser& DateParser::sharedInstance() {
    static DateParser instance;
    return instance;
}

void DateParser::createSharedInstance() {
    sharedInstance();
}

DateParser::DateParser() {
    initSharedInstance();
}

void DateParser::initSharedInstance() {
    // The handler captures `this`, so the destructor has to remove the observer, registered under
    // the same pointer.
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, QString::fromUtf16(fnd::kCurrentLocaleDidChangeNotification), nullptr,
        [this](const fnd::Notification& notification) { onLocaleChanged(notification); });
}

DateParser::~DateParser() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

void DateParser::onLocaleChanged(const fnd::Notification&) {
    // Runs later, so a text requested between the notification and this block can still come from
    // an old formatter. The block captures nothing and reaches the cache through cache(), so it
    // does not depend on the DateParser object.
    fnd::DispatchQueue::main()->async([] {
        Cache& c = cache();
        std::lock_guard lock(c.classLock);
        c.dateToTimeFormatter.reset();
        c.dateToDayNameAndMonthDayAndYearFormatter.reset();
        c.weekDayDateFormatter.reset();
    });
}

QString DateParser::dateToTimeString(std::optional<Date> date) {
    TVN_LOG(TVNLOG_DETAIL, u"%s BEGINS...", __func__);
    if (!date)
        return u""_s;
    return dateToTimeFormatter()->stringFromDate(*date);
}

QString DateParser::stringFromDateUsingFormatString(std::optional<Date> date, const QString& formatTemplate) {
    TVN_LOG(TVNLOG_DETAIL, u"%s BEGINS...", __func__);
    if (!date)
        return u""_s;
    // Local to the call, so it needs no lock and picks up the current locale without any cache to
    // empty.
    DateFormatter formatter;
    formatter.setDateFormat(DateFormatter::dateFormatFromTemplate(formatTemplate, fnd::Locale::current()));
    return formatter.stringFromDate(*date);
}

QString DateParser::dateToDayNameAndMonthDayString(std::optional<Date> date) {
    return stringFromDateUsingFormatString(date, u"EEE, MMM d"_s);
}

QString DateParser::dateToMonthDayAndYearString(std::optional<Date> date) {
    return stringFromDateUsingFormatString(date, u"MMMM d, yyyy"_s);
}

QString DateParser::dateToMonthDayString(std::optional<Date> date) {
    return stringFromDateUsingFormatString(date, u"MMMM d"_s);
}

QString DateParser::dateToDayNameAndMonthDayAndYearString(std::optional<Date> date) {
    TVN_LOG(TVNLOG_DETAIL, u"%s BEGINS...", __func__);
    if (!date)
        return u""_s;
    return dateToDayNameAndMonthDayAndYearFormatter()->stringFromDate(*date);
}

QString DateParser::dateToDayNameAndMonthDayAndShortTimeString(std::optional<Date> date) {
    if (!date)
        return u""_s;
    // The day comes from a template and the time from a style, hence two formatters. The texts are
    // always joined day first with one space, whatever the locale's own order.
    DateFormatter dayFormatter;
    dayFormatter.setDateFormat(
        DateFormatter::dateFormatFromTemplate(u"EEE, MMM d"_s, fnd::Locale::current()));
    DateFormatter timeFormatter;
    timeFormatter.setTimeStyle(DateFormatter::Style::Short);
    timeFormatter.setDateStyle(DateFormatter::Style::None);
    return fnd::format(u"%@ %@", dayFormatter.stringFromDate(*date), timeFormatter.stringFromDate(*date));
}

QString DateParser::stringForDistinguishedRepresentationOfDate(std::optional<Date> date) {
    if (!date)
        return u""_s;
    switch (DateCategory::dateType(*date)) {
    case DateCategory::kDateTypeToday:
        return fnd::localized(u"TODAY"_s);
    case DateCategory::kDateTypeTomorrow:
        return fnd::localized(u"TOMORROW"_s);
    case DateCategory::kDateTypeYesterday:
        return fnd::localized(u"YESTERDAY"_s);
    default:
        break;
    }
    // Any other day gives the weekday alone, so dates a week apart read the same. Only this text
    // is put in capitals here; the three above appear as their translations spell them.
    return weekDayDateFormatter()->stringFromDate(*date).toUpper();
}

// Styles, formats or zones set on this object have no effect, since the static function makes its
// own formatters.
QString dateToDayNameAndMonthDayAndShortTimeFormatter::stringFromDate(Date date) const {
    return DateParser::dateToDayNameAndMonthDayAndShortTimeString(date);
}
