// Text measurement for the screens: the size of a text in a box, and how many recipients fit a
// collapsed field.
#include "ui/toolkit/StringMailUtils+Measurement.h"
#include "ui/toolkit/StringUtils+Measurement.h"

#include <QtGui/QFontMetricsF>
#include <cmath>
#include <gtest/gtest.h>

namespace text_measurement_test {

using ui::LineBreakMode;
using ui::TextAlignment;

namespace {

// Reads up to the terminating null, so a text with a null inside would be cut there.
QString s(const char16_t* text) {
    return QString::fromUtf16(text);
}

} // namespace

// Sizes are compared with Qt's own metrics for the same font and not with fixed numbers, so the
// checks hold for whatever font file the family name resolves to.
TEST(TextMeasurement, TextSizeFollowsTheConstraints) {
    const QFont font(s(u"DejaVu Sans"), 14);
    const QFontMetricsF metrics(font);
    const QString sentence = s(u"The quick brown fox jumps over the lazy dog again and again");
    // A zero means no limit in that direction; the wrapped case below limits the width alone with
    // a height of 0.
    const QSizeF unlimited(0, 0);

    // An empty text measures zero by zero, not the height of an empty line.
    EXPECT_EQ(StringUtils::textSizeConstrainedToSize(QString(), QSizeF(100, 100), LineBreakMode::WordWrap,
                                                     TextAlignment::Left, font),
              QSizeF(0, 0));

    const QSizeF line = StringUtils::textSizeConstrainedToSize(sentence, unlimited, LineBreakMode::WordWrap,
                                                               TextAlignment::Left, font);
    // Results are whole points, rounded up, so a box of that size does not cut the last fraction.
    EXPECT_EQ(line.width(), std::ceil(line.width()));
    EXPECT_EQ(line.height(), std::ceil(line.height()));
    // The lower bounds are floored to allow for a fraction of a point between the text layout and
    // the plain metrics.
    EXPECT_GE(line.width(), std::floor(metrics.horizontalAdvance(sentence)));
    EXPECT_GE(line.height(), std::floor(metrics.height()));
    EXPECT_LT(line.height(), 2 * metrics.lineSpacing());

    // A third of the one-line width needs at least three lines, since breaking at words can leave
    // part of a line empty.
    const qreal narrow = line.width() / 3;
    const QSizeF wrapped = StringUtils::textSizeConstrainedToSize(
        sentence, QSizeF(narrow, 0), LineBreakMode::WordWrap, TextAlignment::Center, font);
    // The limit is rounded up like the result: for a limit of 133.4 an answer of 134 is still
    // right.
    EXPECT_LE(wrapped.width(), std::ceil(narrow));
    EXPECT_GE(wrapped.height(), 3 * std::floor(metrics.lineSpacing()));

    // A height of one and a half lines keeps one line.
    const QSizeF cut =
        StringUtils::textSizeConstrainedToSize(sentence, QSizeF(narrow, 1.5 * metrics.lineSpacing()),
                                               LineBreakMode::WordWrap, TextAlignment::Left, font);
    EXPECT_EQ(cut.height(), std::ceil(metrics.lineSpacing()));

    // Truncating modes keep the paragraph on one line, cut to the width.
    const QSizeF truncated = StringUtils::textSizeConstrainedToSize(
        sentence, QSizeF(narrow, 0), LineBreakMode::TruncateTail, TextAlignment::Left, font);
    EXPECT_LE(truncated.width(), std::ceil(narrow));
    EXPECT_EQ(truncated.height(), line.height());
}

// The widths below repeat the sum the count is made from, so that the checks can stand exactly on
// its limits.
TEST(TextMeasurement, VisibleCountOfRecipients) {
    const QFont font(s(u"DejaVu Sans"), 14);
    const QFontMetricsF metrics(font);
    const QString label = s(u"To:");
    const QStringList names{s(u"Alice Archer"), s(u"Bob"), s(u"Carol Cunningham")};
    // The "& %i More" text is measured with its placeholder as it stands; putting a number in
    // would shift the limits tested below.
    const qreal base = metrics.horizontalAdvance(label) + metrics.horizontalAdvance(s(u"& %i More"));
    const qreal separator = metrics.horizontalAdvance(s(u", "));
    // A separator is charged for the first name too, not just between names.
    const qreal first = base + separator + metrics.horizontalAdvance(names[0]);
    const qreal second = first + separator + metrics.horizontalAdvance(names[1]);

    // No recipients count as 1, even in a width of 10 that is too narrow for the label.
    EXPECT_EQ(StringMailUtils::visibleCountForRecipients({}, font, label, 10), 1);
    EXPECT_EQ(StringMailUtils::visibleCountForRecipients(names, font, label, 10000), 3);
    EXPECT_EQ(StringMailUtils::visibleCountForRecipients(names, font, label, 1), 0);
    // A name counts only while the total stays strictly below the width.
    EXPECT_EQ(StringMailUtils::visibleCountForRecipients(names, font, label, first), 0);
    EXPECT_EQ(StringMailUtils::visibleCountForRecipients(names, font, label, first + 0.5), 1);
    EXPECT_EQ(StringMailUtils::visibleCountForRecipients(names, font, label, second + 0.5), 2);
}

} // namespace text_measurement_test
