// Numbers as text: decimal and percent formatting and parsing for a locale, digits of other numbering
// systems, and byte counts as the platform writes file and memory sizes.
//
// Locales are given by identifier ("en_US", "de_DE", "ar_EG"; "" is the process's default locale,
// which ICU takes from LC_ALL, LC_MESSAGES or LANG).
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <memory>
#include <optional>

namespace fnd {

// Formats and parses numbers. Configure first, then use: the const members may be called from any
// number of threads at once, the setters only while no other thread uses the formatter.
class NumberFormatter {
public:
    enum class Style {
        None,    // whole numbers, no grouping separators
        Decimal, // up to 3 fraction digits, grouping separators as the locale writes them
        Percent, // the number times 100, no fraction digits, with the locale's percent sign
    };
    enum class RoundingMode { Ceiling, Floor, Down, Up, HalfEven, HalfDown, HalfUp };

    explicit NumberFormatter(Style style = Style::None, const QString& localeIdentifier = {});
    ~NumberFormatter();
    NumberFormatter(NumberFormatter&&) noexcept;
    NumberFormatter& operator=(NumberFormatter&&) noexcept;

    Style style() const;
    const QString& localeIdentifier() const;

    // Fraction digits, clamped to 0...100; the maximum never falls below the minimum (setting one moves
    // the other when needed). Defaults: 0 and 0 (None, Percent), 0 and 3 (Decimal).
    void setMinimumFractionDigits(int digits);
    void setMaximumFractionDigits(int digits);
    int minimumFractionDigits() const;
    int maximumFractionDigits() const;
    // Grouping separators ("1,234"): off for None, on for Decimal and Percent by default.
    void setUsesGroupingSeparator(bool uses);
    bool usesGroupingSeparator() const;
    // Default HalfEven.
    void setRoundingMode(RoundingMode mode);
    RoundingMode roundingMode() const;
    // Digits of an ICU numbering system in place of the locale's own: "latn" (0-9), "arab"
    // (Arabic-Indic, U+0660...), "arabext", "deva", "thai", ...; "" returns to the locale's digits.
    // An unknown or non-decimal system leaves the setting unchanged and fails with
    // kCocoaErrorDomain / kInvalidNumberingSystemError.
    Status setNumberingSystem(const QString& name);
    const QString& numberingSystem() const;
    static constexpr qint64 kInvalidNumberingSystemError = 2048;

    QString stringFromNumber(double value) const;
    QString stringFromNumber(qint64 value) const;
    QString stringFromNumber(int value) const { return stringFromNumber(static_cast<qint64>(value)); }
    // The number the WHOLE text denotes in this formatter's locale, style and digits ("1,234.5" in
    // en_US, "25%" for Percent, giving 0.25); nothing for empty text, trailing or leading garbage,
    // or white space around the number.
    std::optional<double> numberFromString(const QString& text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// `text` with every decimal digit of any script (Arabic-Indic, Devanagari, full-width, ...) replaced by
// the ASCII digit of the same value; other characters unchanged.
QString convertDigitsToAscii(const QString& text);

class ByteCountFormatter {
public:
    enum class CountStyle {
        File = 0,    // units of 1000 bytes
        Memory = 1,  // units of 1024 bytes
        Decimal = 2, // as File
        Binary = 3,  // as Memory
    };

    // A byte count as the platform shows sizes: "Zero KB", "1 byte", "999 bytes", "1 KB", "235 KB",
    // "12.3 MB", "1.25 GB". Kilobytes have no fraction digits, megabytes at most one, larger units at
    // most two (no trailing zeros); the unit is chosen so that the rounded number stays below 1000
    // (1024 for memory styles). Numbers follow the locale's separators and digits; unit words are
    // English.
    static QString stringFromByteCount(qint64 byteCount, CountStyle style = CountStyle::File,
                                       const QString& localeIdentifier = {});
};

} // namespace fnd
