#include "ui/calendar/CalendarViewBase.h"

#include "logging/TvnLog.h"
#include "util/LocaleUtils.h"
#include "util/StringArabicNumberSupport.h"

namespace {

void mustOverride(const char16_t* operation) {
    TVN_LOG(TVNLOG_ERROR, u"You must override %@ in a subclass", QString::fromUtf16(operation));
}

} // namespace

QString calendarDigits(const QString& text) {
    return LocaleUtils::isArabic()
               ? StringArabicNumberSupport::replaceIndoArabicNumeralsWithEasternArabicNumerals(text)
               : text;
}

CalendarBaseViewController::CalendarBaseViewController() = default;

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

void CalendarBaseViewController::reportSelectedDate(std::optional<fnd::Date> date, CalendarContext context) {
    if (const auto delegate = dateSelectionDelegate())
        delegate->setSelectedDateWithTriggeringContext(date, context);
}
