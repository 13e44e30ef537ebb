/*
 * Holds the defaults behind the calendar views: digit and time formatting that follow the user's
 * language, locale and zone, and base operations that log an error when a view has not overridden
 * them.
 */
#include "ui/calendar/CalendarViewBase.h"

#include "logging/TvnLog.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "util/LocaleUtils.h"
#include "util/StringArabicNumberSupport.h"

namespace {

void mustOverride(const char16_t* operation) {
    TVN_LOG(TVNLOG_ERROR, u"You must override %@ in a subclass", QString::fromUtf16(operation));
}

} // namespace

using namespace Qt::StringLiterals;

QString calendarDigits(const QString& text) {
    return LocaleUtils::isArabic()
               ? StringArabicNumberSupport::replaceIndoArabicNumeralsWithEasternArabicNumerals(text)
               : text;
}

// The returned formatter belongs to the calling thread, so the reference must not be handed to
// another one. The style is set in the callback that prepares a formatter for its key.
const fnd::DateFormatter& shortTimeFormatter() {
    // The key names the locale and the zone: a change of either gives a new formatter.
    return fnd::DateFormatter::threadLocal(
        u"calendar.shortTime."_s + fnd::Locale::current().identifier() + u' ' +
            fnd::TimeZone::systemTimeZone().name(),
        [](fnd::DateFormatter& formatter) { formatter.setTimeStyle(fnd::DateFormatter::Style::Short); });
}

CalendarBaseViewController::CalendarBaseViewController() = default;

// Starts with no pending refresh, so a view made this way is refreshed on a switch only after the
// calendar screen has marked it pending.
CalendarBaseViewController::CalendarBaseViewController(NotPending)
    : hasPendingRefresh_(false) {}

void CalendarBaseViewController::refreshCalendarWithSelectedDateDateSourceUpdated(
    fnd::Date /*date*/, bool /*dataSourceUpdated*/) {
    mustOverride(u"refreshCalendarWithSelectedDate:dateSourceUpdated:");
}

void CalendarBaseViewController::onWeekNumberSettingChanged() {
    mustOverride(u"onWeekNumberSettingChanged");
}

void CalendarBaseViewController::onCalendarContextUpdatedTo(CalendarContext /*context*/) {
    mustOverride(u"onCalendarContextUpdatedTo:");
}

// The delegate is held weakly; once it is gone the picked date is dropped silently.
void CalendarBaseViewController::reportSelectedDate(std::optional<fnd::Date> date, CalendarContext context) {
    if (const auto delegate = dateSelectionDelegate())
        delegate->setSelectedDateWithTriggeringContext(date, context);
}
