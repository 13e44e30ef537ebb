/*
 * Counts the leading names that a one-line recipient field can show before its tail text. Both
 * public overloads answer for the shortest lists themselves, then hand the width left after the
 * label to one helper.
 */
#include "platform/foundation/Bundle.h"
#include "ui/toolkit/StringMailUtils+Measurement.h"

#include <QtGui/QFontMetricsF>

namespace StringMailUtils {

namespace {

int namesThatFit(const QStringList& names, const QFontMetricsF& metrics, qreal available,
                 const QString& moreText) {
    const qreal separatorWidth = metrics.horizontalAdvance(QStringLiteral(", "));
    const qreal moreWidth = metrics.horizontalAdvance(moreText);
    qreal total = 0;
    int count = 0;
    for (const QString& name : names) {
        // Each name is charged a separator, the first included, and the tail's room is kept even
        // if all names fit. With 200 points free, a tail of 60, separators of 8 and names of 50,
        // the sums are 118, 176 and 234: two fit.
        total += separatorWidth + metrics.horizontalAdvance(name);
        if (!(moreWidth + total < available))
            break;
        ++count;
    }
    return count;
}

} // namespace

int visibleCountForRecipients(const QStringList& names, const QFont& font, const QString& labelText,
                              qreal fieldWidth) {
    if (names.isEmpty())
        return 1;
    const QFontMetricsF metrics(font);
    return namesThatFit(names, metrics, fieldWidth - metrics.horizontalAdvance(labelText),
                        fnd::localized(QStringLiteral("& %i More")));
}

int visibleCountForRecipients(const QStringList& names, const QFont& font, const QString& labelText,
                              qreal fieldWidth, const QString& moreText, qreal margin) {
    if (names.size() < 2)
        return 1;
    const QFontMetricsF metrics(font);
    return namesThatFit(names, metrics, fieldWidth - metrics.horizontalAdvance(labelText) - margin, moreText);
}

} // namespace StringMailUtils
