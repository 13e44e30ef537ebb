/*
 * Formats and parses numbers with ICU, and words byte counts in units. Each change of a setting
 * rebuilds one immutable ICU formatter, which formatting calls then share without a lock. Parsing
 * uses a separate, stateful ICU object that is built from the same settings when first needed,
 * used under a mutex, and thrown away by the next rebuild. Byte counts stand apart: they choose a
 * unit first and then make a formatter of their own for that call.
 */
#include "platform/foundation/NumberFormatter.h"

#include "platform/foundation/IcuSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/numsys.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace fnd {

namespace {

namespace number = icu::number;

// The numbering system travels as a locale keyword, so "ar_EG" with "latn" becomes
// "ar_EG@numbers=latn". Formatter and parser both get their locale here and so agree on digits.
icu::Locale formattingLocale(const QString& identifier, const QString& numberingSystem) {
    icu::Locale locale =
        identifier.isEmpty() ? icu::Locale::getDefault() : icu::Locale(identifier.toUtf8().constData());
    if (!numberingSystem.isEmpty()) {
        UErrorCode status = U_ZERO_ERROR;
        locale.setKeywordValue("numbers", numberingSystem.toLatin1().constData(), status);
    }
    return locale;
}

UNumberFormatRoundingMode icuRoundingMode(NumberFormatter::RoundingMode mode) {
    switch (mode) {
    case NumberFormatter::RoundingMode::Ceiling:
        return UNUM_ROUND_CEILING;
    case NumberFormatter::RoundingMode::Floor:
        return UNUM_ROUND_FLOOR;
    case NumberFormatter::RoundingMode::Down:
        return UNUM_ROUND_DOWN;
    case NumberFormatter::RoundingMode::Up:
        return UNUM_ROUND_UP;
    case NumberFormatter::RoundingMode::HalfDown:
        return UNUM_ROUND_HALFDOWN;
    case NumberFormatter::RoundingMode::HalfUp:
        return UNUM_ROUND_HALFUP;
    case NumberFormatter::RoundingMode::HalfEven:
        // Leaves the switch for the shared return at the end.
        break;
    }
    return UNUM_ROUND_HALFEVEN;
}

// If ICU fails, the number is still shown, in Qt's plain form without the locale's digits or
// separators.
QString formatted(const number::LocalizedNumberFormatter& formatter, double value) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
    return U_SUCCESS(status) ? icu_support::toQString(text) : QString::number(value);
}

} // namespace

struct NumberFormatter::Impl {
    Style style = Style::None;
    QString localeIdentifier;
    QString numberingSystem;
    int minimumFractionDigits = 0;
    int maximumFractionDigits = 0;
    bool grouping = false;
    RoundingMode roundingMode = RoundingMode::HalfEven;

    // Rebuilt by every setter; immutable, so formatting needs no lock.
    number::LocalizedNumberFormatter formatter;
    // Parsing goes through the older API, which keeps state: built on first use, under the lock.
    mutable std::mutex parserMutex;
    // Null means that the next parse has to build it.
    mutable std::unique_ptr<icu::NumberFormat> parser;

    // Has to follow every change of a field above; until then formatting and parsing go on with
    // the old settings.
    void rebuild() {
        number::UnlocalizedNumberFormatter unlocalized =
            number::NumberFormatter::with()
                .precision(number::Precision::minMaxFraction(minimumFractionDigits, maximumFractionDigits))
                .roundingMode(icuRoundingMode(roundingMode))
                .grouping(grouping ? UNUM_GROUPING_AUTO : UNUM_GROUPING_OFF);
        // The unit only adds the percent sign; the scale does the multiplying. 0.25 times ten to
        // the power of two is 25, shown as "25%" in en_US.
        if (style == Style::Percent)
            unlocalized = std::move(unlocalized)
                              .unit(icu::MeasureUnit::getPercent())
                              .scale(number::Scale::powerOfTen(2));
        formatter = std::move(unlocalized).locale(formattingLocale(localeIdentifier, numberingSystem));
        // ICU builds the formatter's compiled form on its third use and publishes it with atomics of
        // its own, which the thread checker cannot see. Using it here, before any other thread can,
        // leaves nothing to be built while threads share the formatter.
        for (int use = 0; use < 4; ++use) {
            UErrorCode status = U_ZERO_ERROR;
            (void)formatter.formatDouble(0, status);
        }
        // Dropping the parser makes the next parse pick up the new locale, digits, style and
        // grouping.
        std::lock_guard lock(parserMutex);
        parser.reset();
    }
};

NumberFormatter::NumberFormatter(Style style, const QString& localeIdentifier)
    : impl_(std::make_unique<Impl>()) {
    impl_->style = style;
    impl_->localeIdentifier = localeIdentifier;
    impl_->maximumFractionDigits = style == Style::Decimal ? 3 : 0;
    impl_->grouping = style != Style::None;
    // The fields set above reach ICU only through this call.
    impl_->rebuild();
}

// Defined here, where Impl is a complete type, as the unique_ptr needs. A moved-from formatter has
// no Impl, so it may only be destroyed or assigned to.
NumberFormatter::~NumberFormatter() = default;
NumberFormatter::NumberFormatter(NumberFormatter&&) noexcept = default;
NumberFormatter& NumberFormatter::operator=(NumberFormatter&&) noexcept = default;

NumberFormatter::Style NumberFormatter::style() const {
    return impl_->style;
}
const QString& NumberFormatter::localeIdentifier() const {
    return impl_->localeIdentifier;
}

void NumberFormatter::setMinimumFractionDigits(int digits) {
    impl_->minimumFractionDigits = std::clamp(digits, 0, 100);
    // Raises the maximum if needed, since ICU requires minimum <= maximum: a Decimal formatter
    // starts at 0 and 3, and a minimum of 5 makes it 5 and 5.
    impl_->maximumFractionDigits = std::max(impl_->maximumFractionDigits, impl_->minimumFractionDigits);
    impl_->rebuild();
}

void NumberFormatter::setMaximumFractionDigits(int digits) {
    impl_->maximumFractionDigits = std::clamp(digits, 0, 100);
    // The reverse case: with a minimum of 2, a maximum of 0 pulls the minimum down to 0.
    impl_->minimumFractionDigits = std::min(impl_->minimumFractionDigits, impl_->maximumFractionDigits);
    impl_->rebuild();
}

int NumberFormatter::minimumFractionDigits() const {
    return impl_->minimumFractionDigits;
}
int NumberFormatter::maximumFractionDigits() const {
    return impl_->maximumFractionDigits;
}

void NumberFormatter::setUsesGroupingSeparator(bool uses) {
    impl_->grouping = uses;
    impl_->rebuild();
}

bool NumberFormatter::usesGroupingSeparator() const {
    return impl_->grouping;
}

void NumberFormatter::setRoundingMode(RoundingMode mode) {
    impl_->roundingMode = mode;
    impl_->rebuild();
}

NumberFormatter::RoundingMode NumberFormatter::roundingMode() const {
    return impl_->roundingMode;
}

Status NumberFormatter::setNumberingSystem(const QString& name) {
    if (!name.isEmpty()) {
        UErrorCode status = U_ZERO_ERROR;
        const QByteArray latin = name.toLatin1();
        // Converting to Latin-1 replaces characters it cannot hold, so comparing the text
        // converted back catches them. Such names, and those longer than 8 characters, skip the
        // lookup and end in the same error as an unknown one.
        const std::unique_ptr<icu::NumberingSystem> system(
            name.size() <= 8 && QString::fromLatin1(latin) == name
                ? icu::NumberingSystem::createInstanceByName(latin.constData(), status)
                : nullptr);
        // A system ICU knows can still be refused: "roman" is algorithmic and has no ten digits to
        // substitute.
        if (U_FAILURE(status) || !system || system->isAlgorithmic() || system->getRadix() != 10) {
            return Error::withDescription(
                QString::fromUtf16(kCocoaErrorDomain), kInvalidNumberingSystemError,
                QStringLiteral("\u201c%1\u201d is not a decimal numbering system.").arg(name));
        }
    }
    // Stored only after the checks, so a failure leaves both the setting and the formatter as they
    // were.
    impl_->numberingSystem = name;
    impl_->rebuild();
    return Status::success();
}

const QString& NumberFormatter::numberingSystem() const {
    return impl_->numberingSystem;
}

QString NumberFormatter::stringFromNumber(double value) const {
    return formatted(impl_->formatter, value);
}

QString NumberFormatter::stringFromNumber(qint64 value) const {
    UErrorCode status = U_ZERO_ERROR;
    // Formatted as an integer, not through double, which cannot hold every whole number above
    // 2^53: 9007199254740993 keeps its last digit.
    const icu::UnicodeString text = impl_->formatter.formatInt(value, status).toString(status);
    return U_SUCCESS(status) ? icu_support::toQString(text) : QString::number(value);
}

std::optional<double> NumberFormatter::numberFromString(const QString& text) const {
    if (text.isEmpty())
        return std::nullopt;
    // Held until the result is read, because concurrent callers share the one parser and parsing
    // may change its state.
    std::lock_guard lock(impl_->parserMutex);
    if (!impl_->parser) {
        UErrorCode status = U_ZERO_ERROR;
        // None and Decimal both parse as decimal. Fraction digits and rounding mode are not passed
        // on, so they affect formatting only.
        impl_->parser.reset(icu::NumberFormat::createInstance(
            formattingLocale(impl_->localeIdentifier, impl_->numberingSystem),
            impl_->style == Style::Percent ? UNUM_PERCENT : UNUM_DECIMAL, status));
        if (U_FAILURE(status) || !impl_->parser) {
            // Clears whatever a failed creation left, so the next call tries again.
            impl_->parser.reset();
            return std::nullopt;
        }
        impl_->parser->setLenient(false);
        impl_->parser->setGroupingUsed(impl_->grouping);
    }
    const icu::UnicodeString input = icu_support::aliasUnicode(text);
    icu::Formattable result;
    icu::ParsePosition position(0);
    impl_->parser->parse(input, result, position);
    // ICU stops at the first character it cannot use and still reports success. For "12abc" the
    // index is 2 while the length is 5, so the text is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const double value = result.getDouble(status);
    return U_SUCCESS(status) ? std::optional<double>(value) : std::nullopt;
}

QString convertDigitsToAscii(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text.at(i).unicode();
        qsizetype length = 1;
        // Some digits lie outside the basic plane and take two UTF-16 units: U+1D7CE is read as a
        // pair and written as a single "0". A lone surrogate is no digit and is copied as it
        // stands.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            length = 2;
        }
        if (u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER)
            out += QChar(u'0' + u_charDigitValue(static_cast<UChar32>(c)));
        else
            out += QStringView(text).mid(i, length);
        // Steps over both halves of a pair, so the second is not looked at alone.
        i += length;
    }
    return out;
}

QString ByteCountFormatter::stringFromByteCount(qint64 byteCount, CountStyle style,
                                                const QString& localeIdentifier) {
    // A fixed text for all styles and locales; the steps below see only non-zero counts.
    if (byteCount == 0)
        return QStringLiteral("Zero KB");
    const bool binary = style == CountStyle::Memory || style == CountStyle::Binary;
    const double base = binary ? 1024.0 : 1000.0;
    const icu::Locale locale = formattingLocale(localeIdentifier, {});

    // |byteCount| as double is exact enough: below the base it is exact, above it kilobytes are the
    // smallest unit shown.
    const double magnitude = std::fabs(static_cast<double>(byteCount));
    // The magnitude is taken in double, so the most negative qint64 needs no integer negation. The
    // signed count is what gets printed: -1 gives "-1 byte", and 1000 in a memory style gives
    // "1,000 bytes" in en_US.
    if (magnitude < base) {
        const QString count =
            formatted(number::NumberFormatter::withLocale(locale).precision(number::Precision::integer()),
                      static_cast<double>(byteCount));
        return count + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    }

    // EB is enough for any qint64: the largest is about 9.22 EB in units of 1000 and 8 EB in units
    // of 1024.
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    constexpr int kLastUnit = static_cast<int>(std::size(kUnits)) - 1;
    int unit = 0;
    double value = magnitude / base;
    // The first division already happened, so unit 0 is KB. For 1234567 in File style, 1234.567 is
    // divided once more to 1.234567 with unit 1, shown as "1.2 MB" in en_US.
    while (value >= base && unit < kLastUnit) {
        value /= base;
        ++unit;
    }
    // Rounding can carry the number up to the base ("999.96 KB"): then the next unit shows it.
    const auto fractionDigits = [](int u) { return u == 0 ? 0 : u == 1 ? 1 : 2; };
    // Must round as the formatter below does, or the carry check would judge a different number.
    // std::nearbyint rounds halves to even in the default floating-point mode.
    const auto rounded = [&](double v, int u) {
        const double scale = std::pow(10.0, fractionDigits(u));
        return std::nearbyint(v * scale) / scale;
    };
    // For 999960 bytes the value is 999.96 KB, which rounds to 1000 without fraction digits. It
    // becomes 0.99996 MB and prints as "1 MB".
    if (rounded(value, unit) >= base && unit < kLastUnit) {
        value /= base;
        ++unit;
    }
    const number::LocalizedNumberFormatter formatter =
        number::NumberFormatter::withLocale(locale)
            .precision(number::Precision::maxFraction(fractionDigits(unit)))
            .roundingMode(UNUM_ROUND_HALFEVEN);
    // The sign returns only now, because the unit search compares magnitudes: -1500 bytes goes
    // through 1.5 KB and prints as "-2 KB" in en_US, the half rounding to even.
    const double signedValue = byteCount < 0 ? -value : value;
    return formatted(formatter, signedValue) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

} // namespace fnd
