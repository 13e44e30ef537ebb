/*
 * Both overloads format through one shared formatter, so whole and fractional input come out in
 * the same form.
 */
#include "util/NumberArabicSupport.h"

using namespace Qt::StringLiterals;

namespace NumberArabicSupport {

const fnd::NumberFormatter& detail::easternArabicFormatter() {
    // Made once, on first use, and thread-safe as a local static. The lambda allows the digits to
    // be set before the formatter becomes const.
    static const fnd::NumberFormatter formatter = [] {
        fnd::NumberFormatter made(fnd::NumberFormatter::Style::None, u"ar_AW"_s);
        // The locale alone does not fix the digits (several Arabic regions write 0-9).
        (void)made.setNumberingSystem(u"arab"_s);
        return made;
    }();
    return formatter;
}

QString covertIndoArabicNumberToEasternArabic(qint64 number) {
    return detail::easternArabicFormatter().stringFromNumber(number);
}

QString covertIndoArabicNumberToEasternArabic(double number) {
    return detail::easternArabicFormatter().stringFromNumber(number);
}

} // namespace NumberArabicSupport
